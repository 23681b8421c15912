// The statistics overlays as the program builds them: the input is statistics.txt, read beside a font written once.
// Any input must give an overlay that then runs frames with every group on and displays a profile, or an exception
// of ours.

#include "FuzzScratch.h"

#include "audio/X_AudioImplementation.h"
#include "menus/Duskfall_StatisticsMode.h"
#include "modes/Duskfall_GameInfo.h"
#include "tests/menus/ConsoleTestFiles.h"

#include "O_Exception.h"
#include "O_File.h"
#include "O_Profile.h"
#include "O_System.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Sys.setVerboseCallback([](const char*) {});
    static const bool fontWritten = [] {
        const std::filesystem::path folder = std::filesystem::path(FuzzScratch::folder()) / "statistics";
        // The seeds' name and the sample's.
        ConsoleTestFiles::writeFont(folder / "font.tga");
        ConsoleTestFiles::writeFont(folder / "Font.tga");
        O_Profile::enableProfiling(true);
        return true;
    }();
    (void)fontWritten;
    FuzzScratch::write("statistics/statistics.txt", data, size);

    const O_FileDirectoryChange root(FuzzScratch::folder().c_str());
    static X_AudioImplementation audio(nullptr, nullptr);
    static Duskfall_GameInfo gameInfo;
    try {
        Duskfall_StatisticsMode statistics(nullptr, &audio, nullptr, nullptr, &gameInfo);
        for (int group = 0; group <= static_cast<int>(X_StatisticsMode::Group::RuntimeObjects); ++group) {
            statistics.enableGroup(X_StatisticsMode::Group(group), true);
        }
        O_Profile::startFrame();
        for (const float delta : {0.02f, 0.0f, 0.00001f, 0.5f}) {
            const O_Profile section("Statistics frame");
            statistics.update(delta);
            statistics.render();
        }
        O_Profile::endFrame();
        statistics.updateProfileDisplay();
    } catch (O_Exception*) {
    }
    return 0;
}
