// The console as the text sink of the diagnostics and the receiver of its memory report, and the statistics
// overlay's profile display.

#include "audio/X_AudioImplementation.h"
#include "menus/Duskfall_ConsoleMode.h"
#include "menus/Duskfall_StatisticsMode.h"
#include "messages/X_Dump.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"

#include "O_Profile.h"
#include "S_Test.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class MenusTest : public ::testing::Test
{
protected:
    MenusTest() { S_Test::useManualMixing(2, 8000); }

    std::string textOf(const X_ConsoleMode& console) const
    {
        std::string text;
        for (const std::os& line : console.getLines()) {
            text += line + "\n";
        }
        return text + console.getOpenLine();
    }

    X_AudioImplementation m_audio{nullptr, nullptr};
    const X_ObjectID m_owner;
};

TEST_F(MenusTest, theConsoleTakesTheQueuesWarningsWhileItLivesAndKeepsItsLatestLines)
{
    {
        Duskfall_ConsoleMode console(nullptr, &m_audio, nullptr, nullptr, &m_owner);
        X_Dump::setSink(console.getVerboseInterface());
        EXPECT_TRUE(X_MessageQueue::hasWarningSink());
        X_MessageQueue::warn("a receiver is gone");
        EXPECT_EQ(textOf(console), "a receiver is gone\n");

        for (std::size_t i = 0; i < X_ConsoleMode::kKeptLines + 5; ++i) {
            console.print("line\n");
        }
        console.print("open");
        EXPECT_EQ(console.getLines().size(), X_ConsoleMode::kKeptLines);
        EXPECT_EQ(console.getOpenLine(), "open");
        X_Dump::setSink(nullptr);
    }
    EXPECT_FALSE(X_MessageQueue::hasWarningSink()) << "the sinks go with the console";
}

TEST_F(MenusTest, theMemoryReportListsTheMapsAndTheCountsInTheConsole)
{
    Duskfall_ConsoleMode console(nullptr, &m_audio, nullptr, nullptr, &m_owner);
    X_Dump::setSink(console.getVerboseInterface());
    X_Message* dump = X_Message::parseText("X_ConsoleMode->CM_MemoryDump( 7 );");
    EXPECT_EQ(static_cast<X_ConsoleModeMessage_MemoryDump*>(dump)->getLevel(), 2) << "levels above 2 count as 2";
    X_MessageQueue::send(dump, X_ObjectID());
    X_Message::release(dump);
    X_Dump::setSink(nullptr);
    const std::string text = textOf(console);
    EXPECT_EQ(text.rfind("Memory dump of Kiln maps:\n", 0), 0u) << text;
    EXPECT_NE(text.find("Total 0 maps = 0.000MB\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Memory: "), std::string::npos) << text;
}

TEST_F(MenusTest, theProfileDisplayShowsAtMostFiftySectionsOfTheLastFrame)
{
    Duskfall_StatisticsMode statistics(nullptr, &m_audio, nullptr, nullptr, nullptr);
    static std::vector<std::string> names;
    for (int i = 0; i < 60; ++i) {
        names.push_back("section " + std::to_string(i));
    }
    O_Profile::enableProfiling(true);
    O_Profile::reset();
    O_Profile::startFrame();
    for (const std::string& name : names) {
        const O_Profile section(name.c_str());
    }
    O_Profile::endFrame();
    statistics.updateProfileDisplay();
    ASSERT_EQ(statistics.getProfileLines().size(), Duskfall_StatisticsMode::kProfileLines);
    EXPECT_EQ(statistics.getProfileLines().front().rfind("section 0: ", 0), 0u) << statistics.getProfileLines().front();
    const std::vector<std::os> first = statistics.getProfileLines();
    statistics.updateProfileDisplay();
    EXPECT_EQ(statistics.getProfileLines(), first) << "each display walks the records from the first";
    O_Profile::disableProfiling();
}
} // namespace
