/*
 * Checks the text output and the clock of the global Sys object. The fixture routes verbose text
 * through captureLine() into a vector that belongs to the running test, and afterwards gives Sys
 * its earlier callback back.
 */
#include "O_System.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::vector<std::string>* g_lines = nullptr;
void captureLine(const char* text)
{
    g_lines->push_back(text);
}

class OSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_lines = &m_lines;
        m_previous = Sys.setVerboseCallback(captureLine);
    }
    void TearDown() override
    {
        // The callback goes before g_lines is cleared, because captureLine() would follow the null
        // pointer. Verbose text is switched on again in case a test stopped while it was off.
        Sys.setVerboseCallback(m_previous);
        Sys.ceaseVerbose(0);
        g_lines = nullptr;
    }

    std::vector<std::string> m_lines;
    O_System::VerboseCallback m_previous = nullptr;
};

TEST_F(OSystemTest, verboseTextReachesTheCallbackOnceFormatted)
{
    Sys.verbose("loading %s (%d rooms)\n", "demo.lvl", 3);
    ASSERT_EQ(m_lines.size(), 1u);
    EXPECT_EQ(m_lines[0], "loading demo.lvl (3 rooms)\n");
    EXPECT_EQ(Sys.setVerboseCallback(captureLine), captureLine) << "the previous callback comes back";
}

TEST_F(OSystemTest, ceasedVerboseDropsTextButReportsStillPass)
{
    Sys.ceaseVerbose(1);
    Sys.verbose("dropped\n");
    // output() gets through while verbose() is silenced, and the text dropped in between is not
    // delivered later.
    Sys.output("asked for\n");
    Sys.ceaseVerbose(0);
    Sys.verbose("back\n");
    EXPECT_EQ(m_lines, (std::vector<std::string>{"asked for\n", "back\n"}));
}

TEST_F(OSystemTest, appAgeGrowsFromStartUp)
{
    const double a = Sys.getAppAge();
    const double b = Sys.getAppAge();
    EXPECT_GE(a, 0.0);
    // Equality is allowed because two readings in a row may fall on the same tick.
    EXPECT_GE(b, a);
    EXPECT_GE(Sys.getProcessorSpeed(), 0);
}
} // namespace
