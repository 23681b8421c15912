#include "app/Duskfall_MediaPlayer.h"

#include <afxwin.h>
#include <dshowtest.h>

#include "M_FPUControl.h"
#include "Win32_ProfileStore.h"

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
class DuskfallMediaPlayerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 0); }

    void SetUp() override
    {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
        M_FPUControl::setPrecision(M_FPUControl::kPrecision53);
        M_FPUControl::setRounding(M_FPUControl::kRoundNearest);
        DShow_Test::clearCalls();
        m_liveBefore = DShow_Test::liveObjects();
    }

    void TearDown() override
    {
        DShow_Test::setScriptedClip(-1, 0);
        EXPECT_EQ(DShow_Test::liveObjects(), m_liveBefore) << "every interface released";
        EXPECT_EQ(FindWindowA(AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW), nullptr), nullptr)
            << "no window left behind";
        EXPECT_EQ(M_FPUControl::getPrecision(), M_FPUControl::kPrecision53);
    }

    std::vector<std::string> calls() const
    {
        return std::vector<std::string>(DShow_Test::calls().begin(), DShow_Test::calls().end());
    }

    const ScratchDir m_dir{"data/intro.avi"};
    // A profile of the test's own: other test programs' windows of the same class are then no other instance.
    const ScopedEnvironment m_profile{Win32_ProfileStore::kFolderVariable, m_dir.path().c_str()};
    const std::string m_clip = (m_dir.path() / "data/intro.avi").string();
    int m_liveBefore = 0;
    Duskfall_MediaPlayer m_player;
};

TEST_F(DuskfallMediaPlayerTest, aClipThatCannotBePlayedOnlyAnswersFalse)
{
    EXPECT_FALSE(m_player.play((m_dir.path() / "data/missing.avi").string().c_str()));
    EXPECT_FALSE(m_player.play(m_clip.c_str())) << "this system has no decoder";
    EXPECT_TRUE(calls().empty()) << "given up before any window or playing";
}

TEST_F(DuskfallMediaPlayerTest, aClipOfNoLengthEndsAtTheFirstPositionCheck)
{
    DShow_Test::setScriptedClip(0, 0);
    EXPECT_TRUE(m_player.play(m_clip.c_str()));
    EXPECT_EQ(calls(), (std::vector<std::string>{"owner", "style", "message drain", "placed", "full screen", "seek",
                                                 "run", "position read", "hidden", "stop", "owner cleared"}));
}

TEST_F(DuskfallMediaPlayerTest, aKeyEndsTheClipAfterOnePauseAndIsTaken)
{
    DShow_Test::setScriptedClip(10'000'000'000, 1);
    PostMessageA(nullptr, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageA(nullptr, WM_COMMAND, 1, 0);
    EXPECT_TRUE(m_player.play(m_clip.c_str()));
    const std::vector<std::string> seen = calls();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "position read"), 1);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_COMMAND) << "what came after the key waits for the frame loop";
}

TEST_F(DuskfallMediaPlayerTest, aQuitDuringTheClipEndsItAndStaysForTheFrameLoop)
{
    DShow_Test::setScriptedClip(10'000'000'000, 1);
    PostQuitMessage(0);
    EXPECT_TRUE(m_player.play(m_clip.c_str()));
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
}

TEST_F(DuskfallMediaPlayerTest, theClipPlaysToItsEnd)
{
    DShow_Test::setScriptedClip(3, 1);
    EXPECT_TRUE(m_player.play(m_clip.c_str()));
    const std::vector<std::string> seen = calls();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "position read"), 4) << "positions 0, 1, 2, then 3 ends it";
}
} // namespace
