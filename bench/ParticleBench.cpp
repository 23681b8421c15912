// One particle system with 10,000 live particles: one update (ageing, moving with drag, drawing the records, the
// emitter trying to start more into a full store) on the recording driver that keeps no log, and the same update
// drawn through the render-driver plug-in and the Direct3D 8 stand-in, headless. Goal for the update: under
// 1.5 ms of CPU.

#include "bench/PlugInDevice.h"
#include "effects/PS_ParticleSystem.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tools/particlewriter/ParticleWriter.h"

#include "G_Color.h"
#include "O_Random.h"
#include "P_Camera.h"
#include "P_Driver.h"
#include "P_Scene.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {
constexpr int kParticles = 10000;

// Sparks that live for a long time, start fast in every direction and slow down with drag under gravity.
std::string writeSparks()
{
    using namespace particlewriter;
    ConfigurationDesc file;
    file.maxParticles = kParticles;
    EmissionDesc e;
    e.particle.variants = {VariantDesc{
        {{solidImage("spark.tga", 16, 8, 255, 220, 160), solidImage("spark_alpha.tga", 16, 8, 200, 200, 200)}}}};
    e.particle.element = {0.2f, 1, 0, 0.05f};
    e.particle.sizeCurve = ramp({0.1f}, {0.05f});
    e.particle.alphaCurve = ramp({255.0f}, {0.0f});
    e.particle.colourCurve = ramp({255.0f, 220.0f, 160.0f}, {255.0f, 80.0f, 20.0f});
    e.particle.rotationCurve = ramp({0.0f}, {360.0f});
    EmitterDesc& emitter = e.emitter.emitter;
    emitter.lifetimeBase = 1000.0f;
    emitter.looping = 1;
    emitter.emissionRateCurve = constant({20000.0f, 20000.0f});
    emitter.particleLifetimeCurve = constant({900.0f, 1000.0f});
    emitter.speedCurve = constant({1.0f, 3.0f});
    emitter.shape = 1;
    emitter.outerRadius = 0.5f;
    file.system.emissions = {e};
    const std::string path =
        (std::filesystem::temp_directory_path() / ("particle_bench_" + std::to_string(getpid()) + ".ps")).string();
    save(path.c_str(), file);
    return path;
}

// The system loaded and run until its store is full.
std::unique_ptr<PS_ParticleSystem> fullSystem(benchmark::State& state)
{
    O_Random::seed(1);
    const std::string path = writeSparks();
    auto system = std::make_unique<PS_ParticleSystem>(path.c_str(), PS_ParticleSystem::kGravity);
    std::filesystem::remove(path);
    for (int i = 0; i < 20 && system->getAliveParticleCount() < kParticles; ++i) {
        system->update(0.1f);
    }
    if (system->getAliveParticleCount() != kParticles) {
        state.SkipWithError("the store did not fill");
    }
    return system;
}

void BM_UpdateOf10000ParticlesOnTheRecordingDriver(benchmark::State& state)
{
    RecordingConfig::reset();
    RecordingLog::instance().setEnabled(false);
    {
        RecordingEngine engine;
        std::unique_ptr<PS_ParticleSystem> system = fullSystem(state);
        for (auto _ : state) {
            system->update(0.001f);
        }
        state.SetItemsProcessed(state.iterations() * kParticles);
    }
    RecordingLog::instance().setEnabled(true);
}
BENCHMARK(BM_UpdateOf10000ParticlesOnTheRecordingDriver)->Unit(benchmark::kMillisecond);

void BM_UpdateAndFrameOf10000ParticlesThroughThePlugIn(benchmark::State& state)
{
    const PlugInDevice plugIn;
    P_Driver* driver = plugIn.driver();
    if (!driver) {
        state.SkipWithError("the plug-in did not load");
        return;
    }
    P_Scene scene;
    P_Camera camera;
    std::unique_ptr<PS_ParticleSystem> system = fullSystem(state);
    system->setPosition(0.0f, 0.0f, 20.0f);
    system->invalidateMatrices();
    system->addTo(&scene);
    const auto frame = [&] {
        system->update(0.001f);
        driver->beginScene();
        driver->clearScreen(P_Driver::CLEAR_COLOR_AND_DEPTH, G_Color(0, 0, 0, 255));
        scene.render(&camera);
        driver->endScene();
        driver->swapScreen();
    };
    // The first frame builds the device's buffers and shaders.
    frame();
    for (auto _ : state) {
        frame();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_UpdateAndFrameOf10000ParticlesThroughThePlugIn)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
