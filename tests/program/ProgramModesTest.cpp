// The game's mode switch with the program's real modes, built on the staged sample content.

#include "app/Duskfall_ProgramModeFactory.h"
#include "app/X_RendererImplementation.h"
#include "modes/Duskfall_ModeSwitch.h"
#include "tests/engine/recording_driver/RecordingDriver.h"

#include "O_File.h"
#include "O_Memory.h"
#include "O_System.h"
#include "P_Driver.h"
#include "S_Test.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
std::vector<std::string>& verboseLines()
{
    static std::vector<std::string> lines;
    return lines;
}

void keepLine(const char* text)
{
    verboseLines().emplace_back(text);
}

TEST(ProgramModesTest, buildsEveryModeOnTheSampleContentAndEndsInTheMenu)
{
    S_Test::useManualMixing(2, 8000);
    RecordingConfig::reset();
    const DriverPathScope path(RecordingEngine::pluginPath());
    auto renderer = std::make_unique<X_RendererImplementation>(nullptr);
    renderer->selectPlatform("Recording Adapter", 1, P_Driver::HWACCELERATION_HAL_TNL);
    renderer->setWindowMode(640, 480, 0);

    const O_FileDirectoryChange root(DF_CONTENT_DIR);
    Duskfall_ProgramModeFactory factory;
    verboseLines().clear();
    const auto previous = Sys.setVerboseCallback(&keepLine);
    {
        Duskfall_ModeSwitch modeSwitch(renderer.get(), nullptr, nullptr, nullptr, &factory);
        for (const std::string& line : verboseLines()) {
            std::fprintf(stderr, "%s", line.c_str());
        }
        EXPECT_EQ(modeSwitch.getCurrentModeName(), "menu");
    }
    Sys.setVerboseCallback(previous);
    RecordingConfig::reset();
}
} // namespace
