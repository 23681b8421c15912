#pragma once

// What the tests of the level's particle effects share: the particle tests' engine, a scratch content folder
// made current with a surface-material list, particle files whose length is set by their emitter's life, a
// particle list written from blocks, the combination file the service reads, and the game frame number, put
// back when the test ends.

#include "effects/X_ParticleSystem.h"
#include "runtime/X_LevelRuntimeObjectBase.h"
#include "shareddb/X_SharedDBParticle.h"
#include "shareddb/X_SharedDBSurfaceMaterial.h"
#include "tests/effects/ParticleTestSupport.h"
#include "tests/shareddb/SharedDBTestSupport.h"

#include <filesystem>
#include <memory>
#include <string>

namespace particletest {

// The settings of one particle definition.
struct EffectSettings
{
    int sorting = 0;
    int looping = 0;
    float initialUpdateLength = 0.0f;
    float invisibleTimeout = 1.0f;
    int adultContent = 0;
    int availableInDetailLevels = 0;
};

inline std::string entryOf(const char* block, const char* material, const char* file, int itemsToCache)
{
    std::string text = std::string("[") + block + "]\n{\n";
    if (material) {
        text += std::string("Name = ") + material + "\n";
    }
    return text + "Filename = " + file + "\nItemsToCache = " + std::to_string(itemsToCache) + "\n}\n";
}

inline std::string effectOf(const std::string& name, const EffectSettings& s, const std::string& entries)
{
    return "[" + name + "]\n{\n[Properties]\n{\nSorting = " + std::to_string(s.sorting) +
           "\nLooping = " + std::to_string(s.looping) +
           "\nInitialUpdateLength = " + std::to_string(s.initialUpdateLength) +
           "\nInvisibleTimeout = " + std::to_string(s.invisibleTimeout) +
           "\nAdultContent = " + std::to_string(s.adultContent) +
           "\nAvailableInDetailLevels = " + std::to_string(s.availableInDetailLevels) + "\n}\n" + entries + "}\n";
}

// One emitter of the given life emitting rate particles a second, each living particleLife seconds.
inline ConfigurationDesc emitterFile(float life, float rate = 20.0f, float particleLife = 0.2f, bool light = false)
{
    EmissionDesc emission = emissionOf({cellOf("dot", 8, 8)});
    emission.emitter.emitter.lifetimeBase = life;
    emission.emitter.emitter.emissionRateCurve = constant({rate, rate});
    emission.emitter.emitter.particleLifetimeCurve = constant({particleLife, particleLife});
    if (light) {
        emission.emitter.lightEnabled = 1;
        emission.emitter.lightColourCurve = constant({255.0f, 200.0f, 100.0f});
        emission.emitter.lightRangeCurve = constant({4.0f});
    }
    return fileOf({emission});
}

class ParticleWorldTest : public ParticleTest
{
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        m_previousFrame = getGameFrameNumber();
        m_previousDetail = X_SharedDBParticle::getParticleDetailLevel();
        X_SharedDBParticle::setParticleDetailLevel(2);
        m_db.write("Materials.txt", materialBlock("default") + materialBlock("metal") + materialBlock("glass"));
        m_materials = std::make_unique<X_SharedDBSurfaceMaterialContainer>(".", "Materials.txt");
        writeParticles(emitterFile(1.0f), "Combination.rps");
    }
    void TearDown() override
    {
        m_particles.reset();
        setGameFrameNumber(m_previousFrame);
        X_SharedDBParticle::setParticleDetailLevel(m_previousDetail);
        ParticleTest::TearDown();
    }

    // Relative to the content folder ("Particles/a.ps").
    void writeParticles(const ConfigurationDesc& file, const std::string& relative)
    {
        const std::filesystem::path path = std::filesystem::path(m_db.path()) / relative;
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(save(path.string().c_str(), file));
    }
    // The particle list of "Particles" from its blocks; the files it names must be written first.
    const X_SharedDBParticleContainer& definitions(const std::string& text)
    {
        m_particles.reset();
        m_db.write("Particles/Particles.txt", text);
        m_particles = std::make_unique<X_SharedDBParticleContainer>("Particles", "Particles.txt", *m_materials);
        return *m_particles;
    }
    const X_SharedDBParticle& definition(const char* name) const { return *m_particles->find(name); }

    // The next game frame; systems drawn in the frame before count as seen.
    static void nextFrame() { setGameFrameNumber(getGameFrameNumber() + 1); }

    ScratchDatabase m_db;
    std::unique_ptr<X_SharedDBSurfaceMaterialContainer> m_materials;
    std::unique_ptr<X_SharedDBParticleContainer> m_particles;

private:
    int m_previousFrame = 1;
    int m_previousDetail = -1;
};

} // namespace particletest
