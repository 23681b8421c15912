/*
 * Writes small AVI clips to a scratch folder, plays them through Duskfall_MediaPlayer and checks
 * what the playback did. DShow_Test records the calls and shown pictures and supplies the clock,
 * so a one-second clip is measured in position reads and not in real time. That record is shared
 * static state: the fixture clears it before each test, and tests that play several files clear it
 * again between them. Messages posted before play() stand in for the user, and whatever remains
 * queued afterwards shows what the player consumed.
 */
#include "app/Duskfall_MediaPlayer.h"

#include <afxwin.h>
#include <dshowtest.h>

#include "ClipWriter.h"
#include "M_FPUControl.h"
#include "O_File.h"
#include "Win32_ProfileStore.h"
#include "win32test.h"

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {
// DirectShow counts time in units of 100 nanoseconds, so 1,000,000 of them make a tenth of a
// second.
constexpr LONGLONG kTenthOfASecond = 1'000'000;

// A clip of `frames` pictures at 10 a second, each a flat colour that tells its number.
void flatFrame(int frame, std::vector<std::uint8_t>& rgb)
{
    // Written as i + 2 < size() because size() - 2 would wrap around for an empty buffer; a
    // trailing partial pixel is left alone.
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        // Red alone carries the number: picture 9 gets 90. From picture 26 on the product passes
        // 255 and wraps, so longer clips would repeat colours.
        rgb[i] = static_cast<std::uint8_t>(10 * frame);
        rgb[i + 1] = 200;
        rgb[i + 2] = 50;
    }
}

ClipShape clipOf(int frames)
{
    ClipShape shape;
    shape.frameCount = frames;
    return shape;
}

// Gives each test its own folder, profile and freshly written ten-picture clip. Members are built
// in order, so m_dir must stay ahead of the profile and clip path that use it.
class DuskfallMediaPlayerTest : public ::testing::Test
{
protected:
    // The last argument 0 keeps a video driver already chosen in the environment.
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 0); }

    void SetUp() override
    {
        // The thread's message queue outlives a test, and a leftover key or quit message would end
        // the next clip early.
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
        M_FPUControl::setPrecision(M_FPUControl::kPrecision53);
        M_FPUControl::setRounding(M_FPUControl::kRoundNearest);
        DShow_Test::clear();
        // Half a tenth is 0.05 s a step, which is why the one-second clip takes twenty position
        // reads.
        DShow_Test::setClockStep(kTenthOfASecond / 2);
        m_liveBefore = DShow_Test::liveObjects();
        ClipWriter::write(m_clip, clipOf(10), flatFrame);
    }

    void TearDown() override
    {
        // These settings are static and would reach the next test. The picture callback may also
        // hold references to locals of a test that has returned.
        DShow_Test::setClockStep(-1);
        DShow_Test::setOnPicture(nullptr);
        DShow_Test::captureScreen(false);
        // m_player still exists here, so play() itself has to release its interfaces; leaving that
        // to the player's destructor would fail.
        EXPECT_EQ(DShow_Test::liveObjects(), m_liveBefore) << "every interface released";
        EXPECT_EQ(FindWindowA(AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW), nullptr), nullptr)
            << "no window left behind";
        EXPECT_EQ(M_FPUControl::getPrecision(), M_FPUControl::kPrecision53);
    }

    std::vector<std::string> calls() const
    {
        return std::vector<std::string>(DShow_Test::calls().begin(), DShow_Test::calls().end());
    }
    long positionReads() const
    {
        // The copy is named because begin and end must come from the same vector, and each call of
        // calls() builds a new one.
        const std::vector<std::string> seen = calls();
        return std::count(seen.begin(), seen.end(), "position read");
    }
    std::string file(const char* name) const { return (m_dir.path() / name).string(); }
    void writeBytes(const char* name, const std::string& bytes) const
    {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before a test plays it.
        std::ofstream(file(name), std::ios::binary) << bytes;
    }
    std::string clipBytes() const
    {
        std::ifstream in(m_clip, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    const ScratchDir m_dir;
    // A profile of the test's own: other test programs' windows of the same class are then no other instance.
    const ScopedEnvironment m_profile{Win32_ProfileStore::kFolderVariable, m_dir.path().c_str()};
    const std::string m_clip = (m_dir.path() / "clip.avi").string();
    int m_liveBefore = 0;
    Duskfall_MediaPlayer m_player;
};

TEST_F(DuskfallMediaPlayerTest, aClipPlaysFullScreenToItsEndShowingEveryPictureInTurn)
{
    EXPECT_TRUE(m_player.play(m_clip.c_str()));
    const std::vector<std::string> seen = calls();
    // The set-up calls are those ahead of the first position read; their order is checked exactly.
    const std::vector<std::string> before(seen.begin(), std::find(seen.begin(), seen.end(), "position read"));
    EXPECT_EQ(before,
              (std::vector<std::string>{"owner", "style", "message drain", "placed", "full screen", "seek", "run"}));
    EXPECT_EQ(std::vector<std::string>(seen.end() - 3, seen.end()),
              (std::vector<std::string>{"hidden", "stop", "owner cleared"}));
    // One second read every twentieth of a second: the reading at 1.0 s ends it, not one before.
    EXPECT_EQ(positionReads(), 20);
    EXPECT_EQ(DShow_Test::shownPictures(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(DuskfallMediaPlayerTest, aContentPathWithBackslashesInAnyLetterCaseFindsTheClip)
{
    std::filesystem::create_directories(m_dir.path() / "Video");
    std::filesystem::rename(m_clip, m_dir.path() / "Video/Intro.avi");
    const O_FileDirectoryChange into(m_dir.path().c_str());
    EXPECT_TRUE(m_player.play("video\\INTRO.avi"));
    EXPECT_EQ(DShow_Test::shownPictures().size(), 10u);
}

TEST_F(DuskfallMediaPlayerTest, aKeyEndsTheClipAfterOnePauseAndIsTaken)
{
    // Posted before play(), so the key is already waiting when the player first looks at the
    // queue; a null window puts it in the thread's own queue.
    PostMessageA(nullptr, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageA(nullptr, WM_COMMAND, 1, 0);
    EXPECT_TRUE(m_player.play(m_clip.c_str()));
    EXPECT_EQ(positionReads(), 1);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_COMMAND) << "what came after the key waits for the frame loop";
}

TEST_F(DuskfallMediaPlayerTest, aQuitDuringTheClipEndsItAndStaysForTheFrameLoop)
{
    PostQuitMessage(0);
    EXPECT_TRUE(m_player.play(m_clip.c_str()));
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
}

// The picture fills the shown window with its shape kept: a 16:9 clip in the 4:3 window has black bars above and
// below, and its colours in between.
TEST_F(DuskfallMediaPlayerTest, thePicturesFillTheShownWindowWithTheirShapeKept)
{
    CWnd game;
    ASSERT_TRUE(game.CreateEx(0, AfxRegisterWndClass(0), "game", WS_CAPTION, 0, 0, 400, 300, nullptr, nullptr));
    game.ShowWindow(SW_SHOW);
    DShow_Test::captureScreen(true);
    int lastNumber = -1;
    // The captured screen is compared with the colour of picture 9, so the test first makes sure
    // that 9 was the last one shown.
    DShow_Test::setOnPicture([&](int number) { lastNumber = number; });
    EXPECT_TRUE(m_player.play(m_clip.c_str()));
    int width = 0;
    int height = 0;
    std::vector<unsigned char> screen;
    const bool captured = DShow_Test::lastScreen(width, height, screen);
    game.DestroyWindow();
    ASSERT_TRUE(captured);
    ASSERT_EQ(lastNumber, 9);
    ASSERT_EQ(width, 400);
    ASSERT_EQ(height, 300);
    // Three bytes a pixel, row after row: (200, 150) starts at (150 * 400 + 200) * 3 = 180600.
    const auto pixel = [&](int x, int y) { return &screen[(std::size_t(y) * width + x) * 3]; };
    // 400 x 225 in the middle: bars of 37 rows.
    for (const int y : {5, 294}) {
        EXPECT_LT(pixel(200, y)[0] + pixel(200, y)[1] + pixel(200, y)[2], 10) << "bar at row " << y;
    }
    for (const int x : {3, 200, 396}) {
        const unsigned char* p = pixel(x, 150);
        // Red moves by 10 a picture, so a tolerance of 16 cannot tell neighbours apart; the check
        // of lastNumber does that.
        EXPECT_NEAR(p[0], 90, 16) << x;
        EXPECT_NEAR(p[1], 200, 16) << x;
        EXPECT_NEAR(p[2], 50, 16) << x;
    }
}

// Every file that is no playable clip answers false before any window, and leaves nothing behind.
TEST_F(DuskfallMediaPlayerTest, aFileThatIsNoPlayableClipAnswersFalseBeforeAnyWindow)
{
    ClipShape sound;
    sound.video = false;
    sound.toneHz = 440.0;
    sound.soundSeconds = 0.5;
    ClipWriter::write(file("sound.avi"), sound, flatFrame);
    writeBytes("text.avi", "not a clip at all\n");
    writeBytes("empty.avi", "");
    const std::string longName = m_dir.path().string() + "/" + std::string(300, 'n') + ".avi";
    struct Case
    {
        const char* what;
        std::string name;
    };
    const Case cases[] = {
        {"a missing file", file("missing.avi")}, {"an audio-only file", file("sound.avi")},
        {"a text file", file("text.avi")},       {"an empty file", file("empty.avi")},
        {"a folder", m_dir.path().string()},     {"a name longer than a path may be", longName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DShow_Test::clear();
        EXPECT_FALSE(m_player.play(c.name.c_str()));
        EXPECT_TRUE(calls().empty()) << "given up before any window or playing";
        EXPECT_EQ(DShow_Test::liveObjects(), m_liveBefore);
    }
}

// Damaged and odd clips end on their own: each play answers, shows only pictures of the clip in order, and reads
// the position no more often than the whole clip would need.
TEST_F(DuskfallMediaPlayerTest, damagedAndEmptyClipsEndCleanly)
{
    ClipWriter::write(file("none.avi"), clipOf(0), flatFrame);
    const std::string whole = clipBytes();
    writeBytes("truncated.avi", whole.substr(0, whole.size() / 2));
    std::string corrupt = whole;
    // Every 97th byte from 600 on is damaged, while the start of the file stays whole; XOR with a
    // nonzero value changes each byte it touches.
    for (std::size_t i = 600; i < corrupt.size(); i += 97) {
        corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
    }
    writeBytes("corrupt.avi", corrupt);
    std::string headless = whole;
    headless.replace(0, 4, "JUNK");
    writeBytes("noheader.avi", headless);

    for (const char* name : {"none.avi", "truncated.avi", "corrupt.avi", "noheader.avi"}) {
        SCOPED_TRACE(name);
        DShow_Test::clear();
        // The answer is deliberately unchecked: a damaged clip may play or be refused, and the
        // limits below hold for both.
        m_player.play(file(name).c_str());
        EXPECT_LE(positionReads(), 20);
        const std::vector<int>& shown = DShow_Test::shownPictures();
        EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
        EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](int n) { return n >= 0 && n < 10; }));
        EXPECT_EQ(DShow_Test::liveObjects(), m_liveBefore);
    }
}

TEST_F(DuskfallMediaPlayerTest, aClipWithNoPicturesEndsAtTheFirstPositionCheck)
{
    ClipWriter::write(file("none.avi"), clipOf(0), flatFrame);
    // Refusing the empty clip is accepted too; if it does play, a single read must end it.
    if (m_player.play(file("none.avi").c_str())) {
        EXPECT_EQ(positionReads(), 1);
    }
    EXPECT_TRUE(DShow_Test::shownPictures().empty());
}

TEST_F(DuskfallMediaPlayerTest, aClipWithSoundPlaysItsPicturesToTheEnd)
{
    ClipShape shape = clipOf(10);
    shape.toneHz = 220.0;
    ClipWriter::write(file("tone.avi"), shape, flatFrame);
    EXPECT_TRUE(m_player.play(file("tone.avi").c_str()));
    ASSERT_FALSE(DShow_Test::shownPictures().empty());
    EXPECT_EQ(DShow_Test::shownPictures().back(), 9);
    EXPECT_EQ(positionReads(), 20);
}
} // namespace
