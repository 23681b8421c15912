// One frame of the graphic novel on the sample content while a page plays, drawn on the recording render driver:
// the mode's update for 1/60 s (the page's clock, its nodes' alpha with the fade mesh locked, the buttons and the
// input) and its render. Goal: under 0.2 ms of CPU.

#include "app/X_RendererImplementation.h"
#include "audio/X_AudioImplementation.h"
#include "hud/Duskfall_GraphicNovelMode.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "shareddb/X_SharedDB.h"
#include "tests/engine/recording_driver/RecordingDriver.h"

#include "O_File.h"
#include "P_Driver.h"
#include "S_Test.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {
struct Novel
{
    Novel()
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
        mode = std::make_unique<Duskfall_GraphicNovelMode>(renderer.get(), &audio, nullptr, nullptr, &none, &none,
                                                           sharedDB.getGraphicNovelPages());
        X_Message* pickUp = X_Message::parseText("Duskfall_GraphicNovelMode->DFGNM_PickUpNote( \"TheCall\" );");
        X_MessageQueue::send(pickUp, X_ObjectID());
        X_Message::release(pickUp);
        mode->onActivated(false);
        mode->fadeIn(1.0f);
    }
    ~Novel()
    {
        mode.reset();
        renderer.reset();
        RecordingLog::instance().setEnabled(true);
        RecordingConfig::reset();
    }

    std::unique_ptr<X_RendererImplementation> renderer;
    // The database's sound categories: the buttons' sounds are checked against them.
    X_SharedDB sharedDB{DF_CONTENT_DIR "/data/SharedDB"};
    X_AudioImplementation audio{sharedDB.getSoundCategories(), sharedDB.getMusic()};
    const X_ObjectID none;
    std::unique_ptr<Duskfall_GraphicNovelMode> mode;
};

void frameWithAPagePlaying(benchmark::State& state)
{
    Novel novel;
    for (auto _ : state) {
        if (!novel.mode->isPlaying()) {
            // The page has ended: it plays again, outside the measured time.
            state.PauseTiming();
            novel.mode->pressButton(Duskfall_GraphicNovelMode::kPlay);
            novel.mode->activateButton(Duskfall_GraphicNovelMode::kPlay);
            state.ResumeTiming();
        }
        novel.mode->updateWithInput(1.0f / 60.0f, {});
        novel.renderer->beginScene();
        novel.mode->render();
        novel.renderer->endScene();
    }
}
BENCHMARK(frameWithAPagePlaying)->Unit(benchmark::kMicrosecond);
} // namespace
