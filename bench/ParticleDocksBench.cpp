// One game frame's particle work in the sample docks: 40 looping effects standing in a block on the quay, in view
// of a level camera on the quay, 10,000 live particles between them. The frame is each owner's particle-system
// part updated (systems follow the owner and those drawn in the last frame are simulated), then every scene the
// camera hands out drawn on the recording driver that keeps no log. Goal: under 2 ms of CPU per frame.

#include "effects/X_ParticleSystem.h"
#include "effects/X_ParticleSystemImplementation.h"
#include "effects/X_ParticleSystemMessage.h"
#include "effects/X_ParticleSystemReceiver.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeObjectBase.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "shareddb/X_SharedDBParticle.h"
#include "tests/cameras/CameraTestSupport.h"
#include "tests/level/SampleLevelRunner.h"
#include "tools/particlewriter/ParticleWriter.h"

#include "O_Exception.h"
#include "O_File.h"
#include "P_Scene.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using V3 = M_Vector3Template<float>;
using M43 = M_Matrix4x3Template<float>;

constexpr int kEffects = 40;
constexpr int kParticlesEach = 250; // 10,000 in all

// Stands where the benchmark puts it, in the quay.
class DocksEffectOwner final : public X_ParticleSystemReceiver
{
public:
    DocksEffectOwner(X_LevelRuntimeRoom* room, const V3& position) : m_room(room), m_place(M_Matrix3Template<float>(), position) {}
    bool hasAttachmentPoint(const char* name) override { return !name[0]; }
    void getReceiverPlacement(X_LevelRuntimeRoom*& room, M43& transform) override
    {
        room = m_room;
        transform = m_place;
    }

private:
    X_LevelRuntimeRoom* m_room;
    M43 m_place;
};

// A particle list of one looping effect, "Column": a six-second emitter of 250 particles a second, each living one
// second, rising from a small disc; written into a private folder with its particle file.
class ColumnDefinitions
{
public:
    explicit ColumnDefinitions(const X_SharedDBSurfaceMaterialContainer& materials)
        : m_folder(std::filesystem::temp_directory_path() / ("particle_docks_bench_" + std::to_string(getpid())))
    {
        using namespace particlewriter;
        std::filesystem::create_directories(m_folder / "Particles");
        ConfigurationDesc file;
        file.maxParticles = kParticlesEach + 16;
        EmissionDesc e;
        e.particle.variants = {VariantDesc{
            {{solidImage("puff.tga", 16, 16, 180, 180, 180), solidImage("puff_alpha.tga", 16, 16, 120, 120, 120)}}}};
        e.particle.element = {-0.1f, 1, 0, 0.2f};
        e.particle.sizeCurve = ramp({0.1f}, {0.4f});
        e.particle.alphaCurve = ramp({200.0f}, {0.0f});
        e.particle.colourCurve = ramp({180.0f, 180.0f, 180.0f}, {120.0f, 120.0f, 120.0f});
        e.particle.rotationCurve = ramp({0.0f}, {90.0f});
        EmitterDesc& emitter = e.emitter.emitter;
        emitter.lifetimeBase = 6.0f;
        emitter.emissionRateCurve = constant({static_cast<float>(kParticlesEach), static_cast<float>(kParticlesEach)});
        emitter.particleLifetimeCurve = constant({1.0f, 1.0f});
        emitter.speedCurve = constant({0.5f, 1.0f});
        emitter.shape = 1;
        emitter.outerRadius = 0.3f;
        file.system.emissions = {e};
        save((m_folder / "Particles" / "column.ps").string().c_str(), file);
        std::FILE* list = std::fopen((m_folder / "Particles" / "Particles.txt").string().c_str(), "wb");
        if (!list) {
            throw std::runtime_error("particle_docks_bench: no particle list");
        }
        std::fputs("[Column]\n{\n[Properties]\n{\nSorting = 0\nLooping = 1\nInitialUpdateLength = 1.0\n"
                   "InvisibleTimeout = 2.0\nAdultContent = 0\nAvailableInDetailLevels = 0\n}\n"
                   "[Default]\n{\nFilename = column.ps\nItemsToCache = 0\n}\n}\n",
                   list);
        std::fclose(list);
        const O_FileDirectoryChange into(m_folder.string().c_str());
        m_container = std::make_unique<X_SharedDBParticleContainer>("Particles", "Particles.txt", materials);
    }
    ~ColumnDefinitions()
    {
        m_container.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    ColumnDefinitions(const ColumnDefinitions&) = delete;
    ColumnDefinitions& operator=(const ColumnDefinitions&) = delete;

    const X_SharedDBParticleContainer* container() const { return m_container.get(); }

private:
    std::filesystem::path m_folder;
    std::unique_ptr<X_SharedDBParticleContainer> m_container;
};

int liveParticles(const std::vector<std::unique_ptr<DocksEffectOwner>>& owners)
{
    int live = 0;
    for (const auto& owner : owners) {
        for (X_ParticleSystem* s = owner->getFirstSystem(); s; s = s->getNextSibling()) {
            live += static_cast<int>(s->getAliveParticleCount());
        }
    }
    return live;
}

void particleFrameInTheDocks(benchmark::State& state)
{
    // The particle detail setting at high, where every effect shows.
    X_SharedDBParticle::setParticleDetailLevel(2);
    try {
        leveltest::SampleLevelRunner runner(DF_CONTENT_DIR, "Docks");
        X_LevelRuntimeRoom* quay = runner.level().getRoomContainer()->findRoomByName("Quay");
        const ColumnDefinitions columns(*runner.sharedDB()->getSurfaceMaterials());
        std::unique_ptr<X_ParticleSystemImplementation> service;
        {
            const O_FileDirectoryChange data(DF_CONTENT_DIR "/data");
            service = std::make_unique<X_ParticleSystemImplementation>(columns.container(),
                                                                       "Particles/Combination.rps", false);
        }
        X_ParticleSystemMessage_PlayAnimation start;
        start.parseArguments("Column, \"\"");
        start.setMaterialName("default");
        // Eight by five, a metre apart, from 6 m ahead of the camera.
        std::vector<std::unique_ptr<DocksEffectOwner>> owners;
        for (int i = 0; i < kEffects; ++i) {
            const V3 at(18.0f + static_cast<float>(i / 8), 1.0f, 6.0f + static_cast<float>(i % 8));
            owners.push_back(std::make_unique<DocksEffectOwner>(quay, at));
            owners.back()->setService(service.get());
            owners.back()->checkStartEffect(start);
            owners.back()->receiveStartEffect(start);
        }
        cameratest::TestCamera camera;
        cameratest::setUp(camera, quay, {12, 2, 10}, {1, 0, 0});
        camera.setFOV(1.3089969f);
        int frame = 1;
        float time = 0.0f;
        const auto gameFrame = [&] {
            setGameFrameNumber(++frame);
            const X_TimeUpdate step(1.0f / 60.0f, time, 1.0f);
            time += 1.0f / 60.0f;
            for (const auto& owner : owners) {
                owner->update(step, true);
            }
            P_Camera* engineCamera = camera.getCamera();
            for (P_Scene* scene = camera.getFirstScene(); scene; scene = camera.getNextScene()) {
                scene->render(engineCamera);
            }
            camera.endScenes();
        };
        // Two seconds for the columns to fill.
        for (int i = 0; i < 120; ++i) {
            gameFrame();
        }
        if (liveParticles(owners) < kEffects * kParticlesEach * 9 / 10) {
            state.SkipWithError("the effects did not fill");
        }
        for (auto _ : state) {
            gameFrame();
        }
        state.counters["effects"] = 0;
        for (const auto& owner : owners) {
            state.counters["effects"] += owner->getCount();
        }
        state.counters["particles"] = liveParticles(owners);
        for (const auto& owner : owners) {
            owner->removeAll();
        }
    } catch (O_Exception* e) {
        state.SkipWithError(e->getErrorMessage());
    }
}
BENCHMARK(particleFrameInTheDocks)->Unit(benchmark::kMicrosecond);

} // namespace
