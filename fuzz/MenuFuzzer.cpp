// The menu built from menu.txt on the recording driver, beside fonts and pictures written once under the sample's
// names. Any input must give a menu whose pages then take keys and the mouse and show, or an exception of ours.

#include "FuzzEngine.h"
#include "FuzzScratch.h"

#include "audio/X_AudioImplementation.h"
#include "menus/X_MenuModeBase.h"
#include "menus/X_MenuPage.h"
#include "tests/menus/ConsoleTestFiles.h"

#include "G_Image.h"
#include "O_Exception.h"
#include "O_File.h"
#include "O_System.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace {
void writeMenuFiles()
{
    const std::filesystem::path root(FuzzScratch::folder());
    const std::filesystem::path folder = root / "menu";
    for (const char* font : {"Normal.tga", "Selected.tga", "ToolTip.tga"}) {
        ConsoleTestFiles::writeFont(folder / font);
    }
    const G_Image picture(8, 8);
    for (const char* name :
         {"Cursor.tga", "CursorAlpha.tga", "SliderBackground.tga", "SliderMarker.tga", "SliderMarkerAlpha.tga",
          "InputBackground.tga", "ToggleOn.tga", "ToggleOff.tga", "ConfigBackground.tga", "OptionsBackground.tga"}) {
        picture.save((folder / name).string().c_str());
    }
    std::filesystem::create_directories(root / "Pictures");
    G_Image(300, 20).save((root / "Pictures" / "MenuBackground.tga").string().c_str());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Sys.setVerboseCallback([](const char*) {});
    static const bool prepared = [] {
        fuzzEngine();
        writeMenuFiles();
        return true;
    }();
    (void)prepared;
    FuzzScratch::write("menu/menu.txt", data, size);

    const O_FileDirectoryChange root(FuzzScratch::folder().c_str());
    static X_AudioImplementation audio(nullptr, nullptr);
    try {
        X_MenuModeBase menu(nullptr, &audio, nullptr, nullptr, true);
        menu.fadeIn(0.0f);
        // Down, Enter, Up, Delete, Left, Escape, Enter again and a click in the middle.
        for (const int key : {40, 13, 38, 46, 37, 27, 13}) {
            menu.getCurrentPage()->handlePageKey(key, 0);
            menu.getCurrentPage()->show(0.02f);
        }
        menu.getCurrentPage()->handleMouse(320.0f, 240.0f, true, true);
        menu.update(0.02f);
        menu.leave();
    } catch (O_Exception*) {
    }
    return 0;
}
