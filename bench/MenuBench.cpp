// One frame of the game's menu on the sample root page, as the program builds it from the shipped menu.txt, on the
// recording render driver with its log off: the update with one typed key (Down, so the selection moves and the
// page redraws its labels) and the render. Goal: under 0.1 ms of CPU.

#include "app/DuskfallCommandLine.h"
#include "app/X_RendererImplementation.h"
#include "control/X_InputSystem.h"
#include "menus/Duskfall_MenuMode.h"
#include "modes/Duskfall_ModeSwitch.h"
#include "program/Duskfall_ProgramModeServices.h"
#include "tests/engine/recording_driver/RecordingDriver.h"

#include "O_File.h"
#include "P_Driver.h"
#include "S_Test.h"
#include "dinputtest.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {
constexpr int kMenuBenchDown = 0x28;

void menuFrameWithOneKey(benchmark::State& state)
{
    S_Test::useManualMixing(12, 22050);
    DuskfallCommandLine::resetOptions();
    RecordingConfig::reset();
    RecordingLog::instance().setEnabled(false);
    std::unique_ptr<X_RendererImplementation> renderer;
    {
        const DriverPathScope path(RecordingEngine::pluginPath());
        renderer = std::make_unique<X_RendererImplementation>(nullptr);
    }
    renderer->selectPlatform("Recording Adapter", 1, P_Driver::HWACCELERATION_HAL_TNL);
    renderer->setWindowMode(640, 480, 0);
    {
        const O_FileDirectoryChange root(DF_CONTENT_DIR);
        Duskfall_ProgramModeServices services;
        auto modeSwitch = services.createModeSwitch(renderer.get(), nullptr, nullptr, nullptr);
        auto* menu = dynamic_cast<Duskfall_MenuMode*>(static_cast<Duskfall_ModeSwitch&>(*modeSwitch).findMode("menu"));
        DInput_Test::setFocus(true);
        X_InputSystem::enableAll();
        menu->acquireInput();
        menu->fadeIn(0.0f);
        for (auto _ : state) {
            X_InputSystem::typeKey(kMenuBenchDown, 0);
            X_InputSystem::update(0.02f);
            menu->update(0.02f);
            menu->render();
        }
        DInput_Test::setFocus(false);
        DInput_Test::reset();
    }
    renderer.reset();
    RecordingLog::instance().setEnabled(true);
    RecordingConfig::reset();
}
BENCHMARK(menuFrameWithOneKey)->Unit(benchmark::kMicrosecond);
} // namespace
