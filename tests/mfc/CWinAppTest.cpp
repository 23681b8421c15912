/*
 * Checks how CWinApp keeps profile values in an ini file and how it splits a command line. The
 * fixture points the store's folder variable at a fresh scratch directory, so values written by
 * one test do not reach another. SetRegistryKey has to come before the first write: the key names
 * the folder and the application name the file, and without a key a write is refused and a read
 * gives the default.
 */
#include <afxwin.h>

#include "Win32_ProfileStore.h"

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
class CWinAppTest : public ::testing::Test
{
protected:
    ScratchDir m_dir;
    // Declared after m_dir because its initialiser needs the path; it is also destroyed first, so
    // the variable is let go before the folder.
    ScopedEnvironment m_env{Win32_ProfileStore::kFolderVariable, m_dir.path().c_str()};
    CWinApp m_app{"Duskfall"};
};

TEST_F(CWinAppTest, profileValuesRoundTripUnderTheRegistryKey)
{
    EXPECT_EQ(AfxGetApp(), &m_app);
    m_app.SetRegistryKey("Orrery Entertainment");
    EXPECT_TRUE(m_app.WriteProfileInt("Video Settings", "CPU Driver", -1));
    EXPECT_TRUE(m_app.WriteProfileString("Video Settings", "Driver", "Software"));
    EXPECT_TRUE(m_app.WriteProfileInt("Input Settings", " 0 Slider type", 3));

    // Names match whatever their case. GetProfileInt returns an unsigned value, so the stored -1
    // needs the cast to compare as -1.
    EXPECT_EQ(static_cast<int>(m_app.GetProfileInt("video settings", "cpu driver", 7)), -1);
    EXPECT_EQ(m_app.GetProfileString("VIDEO SETTINGS", "DRIVER"), "Software");
    EXPECT_EQ(m_app.GetProfileInt("Input Settings", " 0 slider TYPE", 0), 3u);
    EXPECT_EQ(m_app.GetProfileInt("Input Settings", "0 Slider type", 9), 9u) << "leading blanks are part of the name";
    EXPECT_NE(m_dir.read("Orrery Entertainment/Duskfall.ini").find("\" 0 Slider type\" = 3"), std::string::npos);
}

TEST_F(CWinAppTest, absentOrMistypedEntriesGiveTheDefault)
{
    m_app.SetRegistryKey("Orrery Entertainment");
    m_app.WriteProfileString("S", "Text", "12");
    m_app.WriteProfileInt("S", "Number", 12);
    EXPECT_EQ(m_app.GetProfileInt("S", "Text", 5), 5u) << "a text is not an integer";
    EXPECT_EQ(m_app.GetProfileString("S", "Number", "dflt"), "dflt") << "an integer is not a text";
    EXPECT_EQ(m_app.GetProfileString("S", "Missing"), "");
    EXPECT_EQ(m_app.GetProfileInt("Missing", "Missing", 42), 42u);
    EXPECT_FALSE(m_app.WriteProfileString("S", "Text", nullptr));
}

TEST_F(CWinAppTest, withoutARegistryKeyNothingIsStored)
{
    EXPECT_FALSE(m_app.WriteProfileInt("S", "Number", 1));
    EXPECT_EQ(m_app.GetProfileInt("S", "Number", 2), 2u);
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.path()));
}

struct Seen
{
    std::string param;
    BOOL flag;
    BOOL last;
    bool operator==(const Seen&) const = default;
};

class RecordingLine : public CCommandLineInfo
{
public:
    void ParseParam(const char* param, BOOL flag, BOOL last) override
    {
        // Recorded before the base class acts on it, so the list shows exactly what the parser
        // passed in.
        seen.push_back({param, flag, last});
        CCommandLineInfo::ParseParam(param, flag, last);
    }
    std::vector<Seen> seen;
};

TEST_F(CWinAppTest, commandLineMarksFlagsByDashOnly)
{
    const char* argv[] = {"/usr/games/duskfall", "-Window", "/home/p/save.dfs", "nodialog", "/developer"};
    AfxSetCommandLine(5, argv);
    RecordingLine line;
    m_app.ParseCommandLine(line);
    // The program path in argv[0] is not reported. A dash is stripped, so "-Window" becomes
    // "Window", while "/developer" keeps its slash; the last mark is set on the final entry alone.
    const std::vector<Seen> expected = {
        {"Window", TRUE, FALSE},
        {"/home/p/save.dfs", FALSE, FALSE},
        {"nodialog", FALSE, FALSE},
        {"/developer", FALSE, TRUE},
    };
    EXPECT_EQ(line.seen, expected);
    EXPECT_EQ(line.m_strFileName, "/home/p/save.dfs") << "the first plain parameter names the file";
    // The command line is global state, while argv ends with this test.
    AfxSetCommandLine(0, nullptr);
}
} // namespace
