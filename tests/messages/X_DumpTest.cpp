/*
 * Checks the text that X_Dump hands to its sink: indentation, cutting of long lines, and the
 * profile table. The fixture installs a collecting sink before each test and resets the shared
 * dump state afterwards. The profile tests drive O_Profile with a manual clock, so the times and
 * percentages in the expected tables are exact.
 */
#include "messages/X_Dump.h"

#include "tests/messages/MessageTestClasses.h"
#include "tests/support/ManualClock.h"

#include "O_Profile.h"

#include <gtest/gtest.h>

#include <string>

namespace {
class XDumpTest : public ::testing::Test
{
protected:
    void SetUp() override { X_Dump::setSink(&m_sink); }
    void TearDown() override
    {
        // The indentation is kept outside the fixture and would carry over into the next test;
        // adding its negative brings it to zero.
        X_Dump::indent(-X_Dump::getIndentation());
        // m_sink dies with the fixture, so X_Dump must let go of it first.
        X_Dump::setSink(nullptr);
    }
    MessageTestSink m_sink;
};

TEST_F(XDumpTest, printIndentsTheFormattedText)
{
    X_Dump::indent(4);
    X_Dump::printf("%s\n", "abc");
    X_Dump::indent(-4);
    EXPECT_EQ(X_Dump::getIndentation(), 0);
    // The indentation stays at 0 instead of going to -2, which is why "x1" comes out unindented.
    X_Dump::indent(-2); // more undents than indents count as none
    X_Dump::printf("x%d", 1);
    X_Dump::text("  as it is");
    EXPECT_EQ(m_sink.m_texts, (std::vector<std::string>{"    abc\n", "x1", "  as it is"}));
}

TEST_F(XDumpTest, longTextsAreCutToTheLineAndAHugeIndentationLeavesAnEmptyText)
{
    const std::string long5000(5000, 'z');
    X_Dump::indent(10);
    X_Dump::printf("%s", long5000.c_str());
    // A line holds 4096 characters including the terminator, so 10 spaces leave room for 4085 of
    // the 5000 letters.
    EXPECT_EQ(m_sink.m_texts.back(), std::string(10, ' ') + std::string(4096 - 1 - 10, 'z'));
    // Adds to the 10 already set. The resulting 5010 exceeds the 4095 usable characters, so spaces
    // fill the line and "lost" is dropped.
    X_Dump::indent(5000);
    X_Dump::printf("%s", "lost");
    EXPECT_EQ(m_sink.m_texts.back(), std::string(4095, ' '));
}

TEST_F(XDumpTest, withoutASinkNothingIsPrinted)
{
    X_Dump::setSink(nullptr);
    X_Dump::printf("%s", "nowhere");
    X_Dump::text("nowhere");
    EXPECT_TRUE(m_sink.m_texts.empty());
}

TEST_F(XDumpTest, theProfileTableListsEntriesThenUnclassifiedAndTotal)
{
    ManualClock clock;
    O_Profile::setClock(&clock);
    O_Profile::reset();
    O_Profile::enableProfiling(true);
    // The frame lasts 2.0 seconds: 0.5 inside "Load", or 25%, and 1.5 outside any section, or 75%.
    // The inner block ends the section before the clock moves on.
    O_Profile::startFrame();
    {
        const O_Profile section("Load");
        clock.advance(0.5);
    }
    clock.advance(1.5);
    O_Profile::endFrame();
    O_Profile::disableProfiling();
    // The percent sign in the title has to come out unchanged, not be taken as a format.
    X_Dump::profileTable("100% level init statistics:");
    O_Profile::reset();
    // The clock is a local object, so O_Profile must drop it before the test returns.
    O_Profile::setClock(nullptr);

    EXPECT_EQ(m_sink.joined(), "\n100% level init statistics:\n"
                               "  0.50s  25.0% x     1 (n:     0 d:     0  +0.000MB)  Load\n"
                               "  1.50s  75.0%                                        Unclassified\n"
                               "  2.00s 100.0%         (n:     0 d:     0  +0.000MB)  Total\n"
                               "\n");
}

TEST_F(XDumpTest, anEmptyProfileGivesTheWholeFrameToUnclassified)
{
    ManualClock clock;
    O_Profile::setClock(&clock);
    O_Profile::reset();
    // No section is opened in this frame, so its whole second goes to Unclassified.
    O_Profile::startFrame();
    clock.advance(1.0);
    O_Profile::endFrame();
    X_Dump::profileTable("Game init statistics:");
    O_Profile::reset();
    O_Profile::setClock(nullptr);
    EXPECT_EQ(m_sink.joined(), "\nGame init statistics:\n"
                               "  1.00s 100.0%                                        Unclassified\n"
                               "  1.00s 100.0%         (n:     0 d:     0  +0.000MB)  Total\n"
                               "\n");
}
} // namespace
