// One frame of the HUD on the sample hud.txt over a fake game, drawn on the silent recording render driver: the
// mode's update for 1/60 s and its render, with a player, the weapon selection open, three print lines, a tip and
// two flashes under way. Goal: under 0.1 ms of CPU.

#include "audio/X_AudioImplementation.h"
#include "hud/Duskfall_HUDMode.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "modes/Duskfall_GameInfo.h"
#include "shareddb/X_SharedDB.h"
#include "tests/modes/FakeGame.h"
#include "tests/modes/RecordingRenderer.h"

#include "O_File.h"
#include "S_Test.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {
struct HudFrame
{
    HudFrame()
    {
        S_Test::useManualMixing(12, 22050);
        renderer = makeRecordingRenderer();
        RecordingLog::instance().setEnabled(false);
        game.player = &player;
        game.selectionAccepted = false;
        game.selectionClosed = false;
        game.wideScreen = 1.0f;
        info.setGameMode(&game);
        const O_FileDirectoryChange data(DF_CONTENT_DIR "/data");
        hud = std::make_unique<Duskfall_HUDMode>(renderer.get(), &audio, nullptr, nullptr, &info, &sharedDB);
    }
    ~HudFrame()
    {
        hud.reset();
        renderer.reset();
        RecordingLog::instance().setEnabled(true);
        RecordingConfig::reset();
    }

    // The lines and flashes run out over the seconds measured: they are sent again outside the measured time.
    void fill()
    {
        for (const char* line :
             {"Duskfall_HUDMode->DFHM_PrintDirect( \"one\" );", "Duskfall_HUDMode->DFHM_PrintDirect( \"two\" );",
              "Duskfall_HUDMode->DFHM_PrintDirect( \"three\" );",
              "Duskfall_HUDMode->DFHM_PrintTipAlways( \"TipJump\" );",
              "Duskfall_HUDMode->DFHM_FlashToColor( 0xff000080, 0.5, 1, 0.5 );",
              "Duskfall_HUDMode->DFHM_FlashToColor( 0xffffff40, 0.5, 1, 0.5 );"}) {
            X_Message* message = X_Message::parseText(line);
            X_MessageQueue::send(message, X_ObjectID());
            X_Message::release(message);
        }
    }

    std::unique_ptr<X_RendererImplementation> renderer;
    X_SharedDB sharedDB{DF_CONTENT_DIR "/data/SharedDB"};
    X_AudioImplementation audio{sharedDB.getSoundCategories(), sharedDB.getMusic()};
    FakeCharacter player;
    FakeGameMode game;
    Duskfall_GameInfo info;
    std::unique_ptr<Duskfall_HUDMode> hud;
};

void frameWithTheWeaponSelectionOpen(benchmark::State& state)
{
    HudFrame frame;
    frame.fill();
    int frames = 0;
    for (auto _ : state) {
        if (++frames == 60) {
            state.PauseTiming();
            frames = 0;
            frame.fill();
            state.ResumeTiming();
        }
        frame.hud->update(1.0f / 60.0f);
        frame.renderer->beginScene();
        frame.hud->render();
        frame.renderer->endScene();
    }
}
BENCHMARK(frameWithTheWeaponSelectionOpen)->Unit(benchmark::kMicrosecond);
} // namespace
