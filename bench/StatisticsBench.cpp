// The game's statistics overlay from the sample statistics.txt and its font, drawn on the recording render driver:
// the profile display with 60 sections of the last frame, which runs every frame while the program profiles (goal
// under 50 microseconds of CPU), and one frame of the overlay with every group on, its update and its render
// (goal under 0.1 ms).

#include "app/X_RendererImplementation.h"
#include "audio/X_AudioImplementation.h"
#include "menus/Duskfall_StatisticsMode.h"
#include "modes/Duskfall_GameInfo.h"
#include "tests/engine/recording_driver/RecordingDriver.h"

#include "O_File.h"
#include "O_Profile.h"
#include "P_Driver.h"
#include "S_Test.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {
struct Overlay
{
    Overlay()
    {
        S_Test::useManualMixing(12, 22050);
        RecordingConfig::reset();
        RecordingLog::instance().setEnabled(false);
        {
            const DriverPathScope path(RecordingEngine::pluginPath());
            renderer = std::make_unique<X_RendererImplementation>(nullptr);
        }
        renderer->selectPlatform("Recording Adapter", 1, P_Driver::HWACCELERATION_HAL_TNL);
        renderer->setWindowMode(640, 480, 0);
        const O_FileDirectoryChange data(DF_CONTENT_DIR "/data");
        statistics = std::make_unique<Duskfall_StatisticsMode>(renderer.get(), &audio, nullptr, nullptr, &gameInfo);
    }
    ~Overlay()
    {
        statistics.reset();
        renderer.reset();
        RecordingLog::instance().setEnabled(true);
        RecordingConfig::reset();
    }

    std::unique_ptr<X_RendererImplementation> renderer;
    X_AudioImplementation audio{nullptr, nullptr};
    Duskfall_GameInfo gameInfo;
    std::unique_ptr<Duskfall_StatisticsMode> statistics;
};

// A closed profile frame of 60 sections, named as a frame's stages are.
void profileSixtySections()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> made;
        for (int i = 0; i < 60; ++i) {
            made.push_back((i % 2 ? "Game stage " : "render stage ") + std::to_string(59 - i));
        }
        return made;
    }();
    O_Profile::enableProfiling(true);
    O_Profile::reset();
    O_Profile::startFrame();
    for (const std::string& name : names) {
        const O_Profile section(name.c_str());
        benchmark::DoNotOptimize(name.size());
    }
    O_Profile::endFrame();
}

void profileDisplayOfSixtySections(benchmark::State& state)
{
    Overlay overlay;
    profileSixtySections();
    for (auto _ : state) {
        overlay.statistics->updateProfileDisplay();
    }
    O_Profile::disableProfiling();
    O_Profile::reset();
}
BENCHMARK(profileDisplayOfSixtySections)->Unit(benchmark::kMicrosecond);

void overlayFrameWithEveryGroup(benchmark::State& state)
{
    Overlay overlay;
    for (int group = 0; group <= static_cast<int>(X_StatisticsMode::Group::RuntimeObjects); ++group) {
        overlay.statistics->enableGroup(X_StatisticsMode::Group(group), true);
    }
    for (auto _ : state) {
        overlay.statistics->update(0.01f);
        overlay.renderer->beginScene();
        overlay.statistics->render();
        overlay.renderer->endScene();
    }
}
BENCHMARK(overlayFrameWithEveryGroup)->Unit(benchmark::kMicrosecond);
} // namespace
