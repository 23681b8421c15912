// One frame of the game's menu as the program builds it from the shipped menu.txt, on the recording render driver
// with its log off: the update with one typed key (Down, so the selection moves and the page redraws its labels)
// and the render; on the root page, on the options' mouse page (sliders and toggles), on a page of key bindings, and
// on the load page with a save folder of its own whose first slot holds 64 MiB of zeros (its lines ask for their
// slots at every frame). Goal: under 0.1 ms of CPU.

#include "app/X_RendererImplementation.h"
#include "control/X_InputSystem.h"
#include "menus/Duskfall_MenuMode.h"
#include "menus/X_MenuPage.h"
#include "modes/Duskfall_ModeSwitch.h"
#include "program/Duskfall_ProgramModeServices.h"
#include "settings/DuskfallCommandLine.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchDir.h"

#include "O_File.h"
#include "P_Driver.h"
#include "P_Text.h"
#include "S_Test.h"
#include "dinputtest.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>

namespace {
constexpr int kMenuBenchDown = 0x28;

// The page reached from the root through the lines of these labels.
X_MenuPage* menuBenchPage(X_MenuPage* page, std::initializer_list<const char*> labels)
{
    for (const char* label : labels) {
        for (int i = 0; i < page->getLineCount(); ++i) {
            if (auto* sub = dynamic_cast<X_MenuPage*>(page->getLine(i));
                sub && std::string(sub->getText()->getText().c_str()) == label) {
                page = sub;
                break;
            }
        }
    }
    return page;
}

void menuFrameWithOneKey(benchmark::State& state, std::initializer_list<const char*> labels)
{
    const ScratchDir documents;
    const std::filesystem::path slot = documents.path() / "Duskfall Savegames" / "savegame003.dfs";
    std::filesystem::create_directories(slot.parent_path());
    std::ofstream{slot};
    std::filesystem::resize_file(slot, 64u << 20);
    const ScopedEnvironment documentsVariable("XDG_DOCUMENTS_DIR", documents.path().c_str());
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
        auto modeSwitch = services.createModeSwitch(renderer.get(), nullptr, nullptr, nullptr, nullptr);
        auto* menu = dynamic_cast<Duskfall_MenuMode*>(static_cast<Duskfall_ModeSwitch&>(*modeSwitch).findMode("menu"));
        DInput_Test::setFocus(true);
        X_InputSystem::enableAll();
        menu->acquireInput();
        menu->fadeIn(0.0f);
        menu->setCurrentPage(menuBenchPage(menu->getRootPage(), labels));
        if (labels.size() > 0 && menu->getCurrentPage() == menu->getRootPage()) {
            state.SkipWithError("no such page");
        }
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
BENCHMARK_CAPTURE(menuFrameWithOneKey, root, {})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(menuFrameWithOneKey, mouseOptions, {"Options", "Mouse"})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(menuFrameWithOneKey, weaponKeys, {"Options", "Controls", "Weapon keys"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(menuFrameWithOneKey, loadPage, {"Load game"})->Unit(benchmark::kMicrosecond);
} // namespace
