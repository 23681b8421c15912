#pragma once

// What the particle tests share: an engine on the recording driver whose textures are at most 256 x 256 (or
// square only), particle files written from descriptions into a scratch folder and loaded by name, a seeded
// random generator, and the verbose output collected.

#include "effects/PS_ParticleSystem.h"
#include "effects/PS_System.h"
#include "effects/PS_TextureCombiner.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/engine/recording_driver/RecordingGeometry.h"
#include "tests/support/ScratchDir.h"
#include "tools/particlewriter/ParticleWriter.h"

#include "O_Exception.h"
#include "O_Random.h"
#include "O_System.h"
#include "P_DriverCaps.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace particletest {
using namespace particlewriter;

inline std::string& verboseText()
{
    static std::string text;
    return text;
}

inline void collectVerbose(const char* text)
{
    verboseText() += text;
}

// A cell of a colour image of that size in one colour and, for colour mode 0, its alpha image
// "<name>_alpha.tga" of the same size.
inline CellDesc cellOf(const std::string& name, int width, int height, int colourMode = 0, unsigned char red = 200)
{
    CellDesc cell{solidImage(name + ".tga", width, height, red, 100, 50), {}};
    if (colourMode == 0) {
        cell.alpha = solidImage(name + "_alpha.tga", width, height, 128, 128, 128);
    }
    return cell;
}

// One emission of one variant whose frames are the cells.
inline EmissionDesc emissionOf(std::vector<CellDesc> cells, int colourMode = 0)
{
    EmissionDesc e;
    e.particle.colourMode = colourMode;
    e.particle.variants = {VariantDesc{std::move(cells)}};
    return e;
}

inline ConfigurationDesc fileOf(std::vector<EmissionDesc> emissions, unsigned maxParticles = 64)
{
    ConfigurationDesc file;
    file.maxParticles = maxParticles;
    file.system.emissions = std::move(emissions);
    return file;
}

class ParticleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        verboseText().clear();
        m_previousVerbose = Sys.setVerboseCallback(collectVerbose);
        O_Random::seed(1);
        startEngine(256, false);
    }
    void TearDown() override
    {
        m_systems.clear();
        m_engine.reset();
        RecordingConfig::reset();
        Sys.setVerboseCallback(m_previousVerbose);
        PS_TextureCombiner::setSavePages(false);
        PS_TextureCombiner::setOutputDirectory("");
        EXPECT_EQ(PS_TextureCombiner::find(), nullptr) << "the combiner goes with the last system";
    }

    // A fresh engine whose driver takes textures up to maximum on each side; no system may be alive.
    void startEngine(int maximum, bool squareOnly)
    {
        m_systems.clear();
        m_engine.reset();
        RecordingConfig::reset();
        RecordingLog::instance().clear();
        RecordingConfig::current().capabilities = [maximum, squareOnly](P_DriverCaps& caps,
                                                                        const RecordingLevel& level) {
            RecordingConfig::defaultCapabilities(caps, level);
            caps.m_maxTextureWidth = caps.m_maxTextureHeight = static_cast<std::uint32_t>(maximum);
            caps.m_squareOnly = squareOnly;
        };
        m_engine = std::make_unique<RecordingEngine>();
    }

    // The file written into the scratch folder under that name; its path.
    std::string write(const ConfigurationDesc& file, const std::string& name)
    {
        const std::string path = (m_folder.path() / name).string();
        EXPECT_TRUE(save(path.c_str(), file));
        return path;
    }
    std::string writeBytes(const Bytes& bytes, const std::string& name)
    {
        return m_folder.write(name, std::string(bytes.begin(), bytes.end())).string();
    }

    // A system loaded from the file, kept by the fixture until the test ends.
    PS_ParticleSystem& load(const ConfigurationDesc& file, const std::string& name = "test.ps")
    {
        m_systems.push_back(
            std::make_unique<PS_ParticleSystem>(write(file, name).c_str(), PS_ParticleSystem::kGravity));
        return *m_systems.back();
    }

    // The text of the PS_Exception (or other O_Exception) loading the file throws; empty when it loads.
    template <class E> std::string refusalOf(const std::string& path)
    {
        try {
            PS_ParticleSystem system(path.c_str(), PS_ParticleSystem::kGravity);
        } catch (O_Exception* e) {
            EXPECT_NE(dynamic_cast<E*>(e), nullptr) << "another exception: " << e->getErrorMessage();
            return e->getErrorMessage();
        }
        ADD_FAILURE() << path << " loaded";
        return {};
    }

    static PS_TextureCombiner& combiner() { return *PS_TextureCombiner::find(); }

    // The draw records the system handed to the engine in its last update, material after material.
    static std::vector<P_ParticleBuffer::ParticleData> drawn(const PS_ParticleSystem& system)
    {
        std::vector<P_ParticleBuffer::ParticleData> records;
        for (int i = 0; i < system.getPrimitiveCount(); ++i) {
            const auto* buffer = static_cast<const RecordingParticleBuffer*>(
                static_cast<P_ParticlePrimitive*>(system.getPrimitive(i))->getParticleBuffer());
            for (unsigned k = 0; k < buffer->getUsedCount(); ++k) {
                records.push_back(buffer->getParticle(k));
            }
        }
        return records;
    }

    static std::vector<int> alive(const PS_ParticleSystem& system)
    {
        std::vector<int> indices;
        for (int i = system.getFirstAliveParticle(); i != -1; i = system.getNextAliveParticle(i)) {
            indices.push_back(i);
        }
        return indices;
    }

    ScratchDir m_folder;
    std::unique_ptr<RecordingEngine> m_engine;
    std::vector<std::unique_ptr<PS_ParticleSystem>> m_systems;

private:
    void (*m_previousVerbose)(const char*) = nullptr;
};

} // namespace particletest
