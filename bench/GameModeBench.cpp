// One frame of the game mode on the sample docks level with the player standing at its entry: the frame's update
// of 1/60 s, then the mode's render through the renderer on the silent recording driver. The goal is under 1 ms
// of CPU per frame.

#include "gamemode/Duskfall_GameMode.h"

#include "app/Duskfall_GlobalConfig.h"
#include "app/X_RendererImplementation.h"
#include "audio/X_AudioImplementation.h"
#include "hud/Duskfall_HUDMode.h"
#include "shareddb/X_SharedDB.h"
#include "tests/engine/recording_driver/RecordingDriver.h"

#include "O_Exception.h"
#include "O_File.h"
#include "O_Script.h"
#include "P_Driver.h"
#include "S_Test.h"

#include <afxwin.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

void BM_GameModeFrame(benchmark::State& state)
{
    S_Test::useManualMixing(2, 8000);
    RecordingConfig::reset();
    RecordingLog::instance().setEnabled(false);
    std::unique_ptr<X_RendererImplementation> renderer;
    {
        const DriverPathScope path(RecordingEngine::pluginPath());
        renderer = std::make_unique<X_RendererImplementation>(nullptr);
        renderer->selectPlatform("Recording Adapter", 1, P_Driver::HWACCELERATION_HAL_TNL);
        renderer->setWindowMode(640, 480, 0);
    }
    CWinApp app("Duskfall");
    const O_FileDirectoryChange data(DF_CONTENT_DIR "/data");
    try {
        X_SharedDB sharedDB("SharedDB");
        Duskfall_HUDMode hud(nullptr, nullptr, nullptr, nullptr, nullptr, &sharedDB);
        O_Script script("globalconfig.txt");
        Duskfall_GlobalConfig config(script);
        X_AudioImplementation audio(sharedDB.getSoundCategories(), sharedDB.getMusic());
        const X_ObjectID owner;
        Duskfall_GameMode game(renderer.get(), &audio, nullptr, nullptr, &sharedDB, &owner, &owner, &owner, nullptr,
                               config);
        game.levelInit("Docks", false, false);
        if (!game.isLevelRunning()) {
            state.SkipWithError("the docks level does not run");
            return;
        }
        for (auto _ : state) {
            game.update(1.0f / 60.0f);
            renderer->beginScene();
            game.render();
            renderer->endScene();
        }
        game.release();
    } catch (O_Exception* error) {
        state.SkipWithError(error->getErrorMessage());
    }
    RecordingConfig::reset();
}
BENCHMARK(BM_GameModeFrame)->Unit(benchmark::kMicrosecond);

} // namespace
