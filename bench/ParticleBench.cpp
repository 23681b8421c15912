// One particle system with 10,000 live particles: one update (ageing, moving with drag, drawing the records, the
// emitter trying to start more into a full store) on the recording driver that keeps no log, and the same update
// drawn through the render-driver plug-in and the Direct3D 8 stand-in, headless. Goal for the update: under
// 1.5 ms of CPU.

#include "effects/PS_ParticleSystem.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tools/particlewriter/ParticleWriter.h"

#include "O_Random.h"
#include "P_CPUDriver.h"
#include "P_Camera.h"
#include "P_Device.h"
#include "P_DisplayMode.h"
#include "P_Driver.h"
#include "P_Scene.h"

#include "G_Color.h"

#include "d3d8test.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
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

const P_Driver::P_HWAccelerationLevel* levelOf(const P_Driver& driver, int id)
{
    for (auto* l = driver.getFirstHWAccelerationLevel(); l; l = driver.getNextHWAccelerationLevel(l)) {
        if (l->getID() == id) {
            return l;
        }
    }
    return nullptr;
}

void BM_UpdateAndFrameOf10000ParticlesThroughThePlugIn(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("DUSKFALL_DRIVER_PATH", DF_D3D8DRIVER_PLUGIN, 1);
    auto device = std::make_unique<P_Device>();
    P_Driver* driver = device->getFirstDriver();
    if (!driver) {
        state.SkipWithError("the plug-in did not load");
        return;
    }
    driver->init(levelOf(*driver, P_Driver::HWACCELERATION_HAL_TNL));
    HWND window = D3D8_Test::createWindow(0, 0, 640, 480);
    driver->setWindowMode(window, 640, 480, nullptr, false, P_DisplayMode::MULTISAMPLE_NONE, true);
    P_CPUDriver::getD3DCPUDriver()->init();
    {
        P_Scene scene;
        P_Camera camera;
        std::unique_ptr<PS_ParticleSystem> system = fullSystem(state);
        system->setPosition(0.0f, 0.0f, 20.0f);
        system->invalidateMatrices();
        system->addTo(&scene);
        for (auto _ : state) {
            system->update(0.001f);
            driver->beginScene();
            driver->clearScreen(P_Driver::CLEAR_COLOR_AND_DEPTH, G_Color(0, 0, 0, 255));
            scene.render(&camera);
            driver->endScene();
            driver->swapScreen();
        }
        state.SetItemsProcessed(state.iterations() * kParticles);
    }
    device.reset();
    D3D8_Test::destroyWindow(window);
}
BENCHMARK(BM_UpdateAndFrameOf10000ParticlesThroughThePlugIn)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
