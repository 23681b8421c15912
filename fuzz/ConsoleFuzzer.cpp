// The developer console as a player meets it: the input is console.txt, then a line "%%", then what is typed. The
// console is built from the script (beside a font and the scroll-bar pictures written once) and every typed byte
// goes through it as a key: a line break is Enter, control bytes are the editing, scrolling and completion keys,
// other bytes are characters. Any input must end in a console that took the keys, or in an exception of ours.

#include "FuzzScratch.h"

#include "audio/X_AudioImplementation.h"
#include "control/X_InputDeviceKeyboard.h"
#include "control/X_InputSystem.h"
#include "menus/Duskfall_ConsoleMode.h"
#include "menus/X_ScrollingTextWindow.h"
#include "messages/X_Dump.h"
#include "messages/X_ObjectID.h"

#include "G_Image.h"
#include "O_Exception.h"
#include "O_File.h"
#include "O_System.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace {
// The font (every printable character 6 pixels wide, 8 high) and the scroll bar's pictures, written once under the
// names of the seeds and of the sample console.txt.
void writeConsoleFolder()
{
    static const bool written = [] {
        const std::filesystem::path folder = std::filesystem::path(FuzzScratch::folder()) / "console";
        std::filesystem::create_directories(folder);
        G_Image font(128, 128);
        for (int c = ' '; c < 256; ++c) {
            for (int y = 1; y < 7; ++y) {
                for (int x = 0; x < 5; ++x) {
                    unsigned char* p = font.getPixel((c % 16) * 8 + x, (c / 16) * 8 + y);
                    p[0] = p[1] = p[2] = p[3] = 255;
                }
            }
        }
        for (const char* name : {"font.tga", "Font.tga"}) {
            font.save((folder / name).string().c_str());
        }
        const G_Image bar(4, 16);
        for (const char* name : {"bar.tga", "ScrollBar.tga", "ScrollBarBackground.tga"}) {
            bar.save((folder / name).string().c_str());
        }
        return true;
    }();
    (void)written;
}

// The keys a control byte stands for: editing, history, scrolling, completion, Shift.
constexpr int kKeys[] = {8, 9, 16, 27, 33, 34, 35, 36, 37, 38, 39, 40, 46};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Sys.setVerboseCallback([](const char*) {});
    writeConsoleFolder();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find("\n%%\n");
    const std::string_view script = input.substr(0, split);
    const std::string_view typed = split == std::string_view::npos ? std::string_view() : input.substr(split + 4);
    FuzzScratch::write("console/console.txt", reinterpret_cast<const std::uint8_t*>(script.data()), script.size());

    const O_FileDirectoryChange root(FuzzScratch::folder().c_str());
    static X_AudioImplementation audio(nullptr, nullptr);
    const X_ObjectID owner;
    try {
        Duskfall_ConsoleMode console(nullptr, &audio, nullptr, nullptr, &owner);
        X_Dump::setSink(console.getVerboseInterface());
        console.acquireInput();
        int pending = 0;
        for (const char c : typed) {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '\n') {
                X_InputSystem::typeKey(13, '\r');
            } else if (byte < 32) {
                X_InputSystem::typeKey(kKeys[byte % std::size(kKeys)], 0);
            } else {
                X_InputSystem::typeKey('A', byte);
            }
            // The ring keeps the newest 31 keys; each frame's update makes them readable.
            if (++pending == X_InputDeviceKeyboard::kTypedKeyRingSize - 1) {
                X_InputSystem::update(0.02f);
                console.update(0.02f);
                pending = 0;
            }
        }
        X_InputSystem::update(0.02f);
        console.update(0.02f);
        console.getWindow()->update();
        X_Dump::setSink(nullptr);
    } catch (O_Exception*) {
        X_Dump::setSink(nullptr);
    }
    X_InputDeviceKeyboard::flushTypedKeys();
    return 0;
}
