// The game's statistics overlay: read from statistics/statistics.txt, its game lines from the game information,
// the profile table of the last frame and its reset, its DFSM_ switches, and the errors of a broken description.

#include "menus/Duskfall_StatisticsMode.h"
#include "audio/X_AudioImplementation.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "modes/Duskfall_GameInfo.h"
#include "tests/menus/StatisticsTestFiles.h"
#include "tests/modes/FakeGame.h"
#include "tests/modes/ModeSwitchFixture.h"
#include "tests/support/AllocationCounts.h"
#include "tests/support/ManualClock.h"

#include "O_File.h"
#include "O_Profile.h"
#include "O_Script.h"
#include "P_BitmapInterface.h"
#include "P_Text.h"
#include "S_Test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
using GameText = Duskfall_StatisticsMode::GameText;
using Strings = std::vector<std::string>;

constexpr int kProfileTexts = Duskfall_StatisticsMode::kProfileTexts;

// Shared setup for the overlay's tests. O_Profile is global state, so the constructor points it at
// the manual clock with profiling on and no old records, and the destructor undoes that. The
// overlay itself does not exist until a test calls start() or fills m_mode; mode() dereferences
// the pointer unchecked.
class DuskfallStatisticsModeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The last argument 0 keeps a value already in the environment, so a run can still choose
        // other drivers from outside.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }

    DuskfallStatisticsModeTest()
    {
        S_Test::useManualMixing(2, 8000);
        m_info.setGameMode(&m_game);
        // The clock goes in before the reset, so that the records start out on manual time. From
        // here on, time moves only when a test advances m_clock.
        O_Profile::setClock(&m_clock);
        O_Profile::enableProfiling(true);
        O_Profile::reset();
    }
    ~DuskfallStatisticsModeTest() override
    {
        // The overlay goes first, while profiling, the manual clock and the game information it
        // was given are all still in place.
        m_mode.reset();
        O_Profile::disableProfiling();
        O_Profile::reset();
        // O_Profile holds a pointer to m_clock, which dies right after this body; left installed,
        // it would dangle into the next test.
        O_Profile::setClock(nullptr);
    }

    // Writes the description and builds a new overlay from it. When the constructor throws, the
    // exception passes through to the caller and m_mode stays null, so mode() must not be used
    // after a failed start.
    Duskfall_StatisticsMode& start(const std::string& script = StatisticsTestFiles::general() +
                                                               StatisticsTestFiles::duskfall())
    {
        m_files.writeScript(script);
        // Without this the old overlay would live until the assignment below, after the new one
        // has been built, and two would exist at once under the same object names.
        m_mode.reset();
        m_mode = std::make_unique<Duskfall_StatisticsMode>(m_renderer.get(), &m_audio, nullptr, nullptr, &m_info);
        return *m_mode;
    }
    Duskfall_StatisticsMode& mode() { return *m_mode; }
    // The texts come in the order of the GameText values, so index 0 is the time scale and index 1
    // the player's name.
    Strings gameTexts()
    {
        Strings texts;
        for (int i = 0; i < Duskfall_StatisticsMode::kGameTexts; ++i) {
            texts.push_back(mode().getGameText(GameText(i))->getText());
        }
        return texts;
    }
    Strings profileTexts()
    {
        Strings texts;
        for (int i = 0; i < kProfileTexts; ++i) {
            texts.push_back(mode().getProfileText(i)->getText());
        }
        return texts;
    }
    // A profile frame of 0.1 s holding what the sections do.
    void profileFrame(const std::function<void()>& sections)
    {
        O_Profile::startFrame();
        sections();
        // Fills the frame up to 0.1 s whatever the sections used: after 0.045 s of sections the
        // clock moves another 0.055 s. The sections must stay within 0.1 s together, or the clock
        // would be moved backwards.
        m_clock.advance(0.1 - (m_clock.now() - m_frameStart));
        O_Profile::endFrame();
        // The next frame counts from here, so the clock must not be advanced between two calls of
        // profileFrame.
        m_frameStart = m_clock.now();
    }
    void section(const char* name, double seconds)
    {
        // The section lasts as long as this object, so it needs a name: an unnamed temporary would
        // end before the clock advances and measure nothing.
        const O_Profile profile(name);
        m_clock.advance(seconds);
    }
    // Sends a script line as a message. It has taken effect on return; tests read a switch's
    // result directly afterwards, with no update between.
    static void send(const std::string& line)
    {
        const X_MessagePointer message(X_Message::parseText(line.c_str()));
        X_MessageQueue::send(message.get(), X_ObjectID());
    }

    StatisticsTestFiles m_files;
    // Must stand after m_files, whose root it reads while the members are initialised in order.
    // Being destroyed in reverse order, it also goes before the files do.
    const O_FileDirectoryChange m_root{m_files.root().string().c_str()};
    std::unique_ptr<X_RendererImplementation> m_renderer = makeRecordingRenderer();
    X_AudioImplementation m_audio{nullptr, nullptr};
    FakeCharacter m_player;
    FakeGameMode m_game;
    Duskfall_GameInfo m_info;
    ManualClock m_clock;
    // Reads m_clock, so it has to be declared after it.
    double m_frameStart = m_clock.now();
    std::unique_ptr<Duskfall_StatisticsMode> m_mode;
};

TEST_F(DuskfallStatisticsModeTest, theGameLinesShowTheTimeScaleAlwaysAndThePlayerWhileThereIsOne)
{
    start(StatisticsTestFiles::general() +
          StatisticsTestFiles::duskfall("PlayerHealthPosition = (100, 200, 0)\nProfilePosition = (630, 12, 0)\n"));
    EXPECT_FLOAT_EQ(mode().getGameText(GameText::Health)->getX(), 100.0f);
    EXPECT_FLOAT_EQ(mode().getGameText(GameText::Health)->getY(), 200.0f);
    EXPECT_EQ(mode().getGameText(GameText::Health)->getReferencePoint(), P_BitmapInterface::REFERENCE_BOTTOM_LEFT);
    for (int i = 0; i < Duskfall_StatisticsMode::kGameTexts; ++i) {
        EXPECT_TRUE(mode().getGameText(GameText(i))->isVisible()) << "new texts show until a switch says otherwise";
    }

    mode().update(0.02f);
    EXPECT_EQ(gameTexts(), (Strings{"Time 0.50x", "Player --", "Health --", "Skin --", "Vel --", "Gravity Vel --",
                                    "Animation Vel --"}));
    m_game.player = &m_player;
    mode().update(0.02f);
    // The last number of a velocity is its length: (1, 2, 3) gives the square root of 14, printed
    // as 3.74.
    EXPECT_EQ(gameTexts(),
              (Strings{"Time 0.50x", "Player \"Max\"", "Health 80.00", "Skin 7", "vel(1.00,2.00,3.00)=3.74",
                       "Grav.vel(0.00,-9.00,0.00)=9.00", "Anim.vel(0.50,0.00,0.00)=0.50"}));
    // The fake game still has its player, yet the player's line must fall back to dashes, because
    // the player is reached only through the game mode.
    m_info.setGameMode(nullptr);
    mode().update(0.02f);
    EXPECT_EQ(gameTexts().front(), "Time 0.00x") << "written without a game as well";
    EXPECT_EQ(gameTexts()[1], "Player --");

    m_info.setGameMode(&m_game);
    send("Duskfall_StatisticsMode->DFSM_EnableGameInformation( 0 );");
    // Game and player are both back, so a hidden line that was still written would now read "Mona"
    // instead of the dashes left by the update without a game.
    m_player.name = "Mona";
    mode().update(0.02f);
    EXPECT_FALSE(mode().getGameText(GameText::PlayerName)->isVisible());
    EXPECT_EQ(gameTexts()[1], "Player --") << "a hidden line is not written";
    send("Duskfall_StatisticsMode->DFSM_EnableGameInformation( 1 );");
    mode().update(0.02f);
    EXPECT_EQ(gameTexts()[1], "Player \"Mona\"");
}

TEST_F(DuskfallStatisticsModeTest, theVelocityLengthComesFromTheTableWithinATenthOfAPercent)
{
    start();
    m_game.player = &m_player;
    // Large, mixed, small and zero vectors, with negative components among them, so that the
    // relative error is checked over different magnitudes.
    const M_Vector3Template<float> velocities[] = {
        {300.0f, 400.0f, 0.0f}, {12.0f, -7.0f, 3.5f}, {-0.6f, 0.8f, 0.0f}, {1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 0.0f},
    };
    for (const M_Vector3Template<float>& v : velocities) {
        m_player.velocity = v;
        mode().update(0.02f);
        const std::string text = mode().getGameText(GameText::Velocity)->getText();
        SCOPED_TRACE(text);
        const float shown = std::stof(text.substr(text.find('=') + 1));
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // The first part allows the table's error, the second the rounding to two decimals. For
        // (300, 400, 0) that is 500 with 0.505 to spare; for the zero vector only 0.005 remains,
        // so 0.01 would already fail.
        EXPECT_NEAR(shown, length, length * 0.001f + 0.005f) << "the line prints two decimals";
        if (length == 0.0f) {
            EXPECT_EQ(text, "vel(0.00,0.00,0.00)=0.00");
        }
    }
}

TEST_F(DuskfallStatisticsModeTest, theCameraPlanesLineReadsTheGamesCamera)
{
    start();
    // The switch is addressed by the base class's object name, to which this overlay answers as
    // well.
    send("X_StatisticsMode->SM_EnableObjectStatistics( 1 );");
    m_renderer->beginScene();
    mode().render();
    EXPECT_EQ(mode().getLine(X_StatisticsMode::Line::CameraPlanes)->getText(), "Front 0.10, Back 500.00, FOV 68.75");
    // With the camera gone the line must show zeros and not keep the values of the render before.
    m_game.hasCamera = false;
    mode().render();
    m_renderer->endScene();
    EXPECT_EQ(mode().getLine(X_StatisticsMode::Line::CameraPlanes)->getText(), "Front 0.00, Back 0.00, FOV 0.00");
}

// Sections sorted by name without regard to case; a field of 0 is blanks of its width; what the sections leave of
// the frame is "Unclassified", then the totals, while there are texts left.
TEST_F(DuskfallStatisticsModeTest, theProfileTableListsTheSectionsOfTheLastFrameByNameWithTheRestAndTheTotals)
{
    start(StatisticsTestFiles::general() + StatisticsTestFiles::duskfall("ProfilePosition = (630, 12, 0)\n"));
    EXPECT_EQ(mode().getProfileText(3)->getReferencePoint(), P_BitmapInterface::REFERENCE_BOTTOM_RIGHT);
    EXPECT_FLOAT_EQ(mode().getProfileText(3)->getX(), 630.0f);
    // Row 3 stands 30 below the 12 of ProfilePosition, which makes 10 for each row.
    EXPECT_FLOAT_EQ(mode().getProfileText(3)->getY(), 42.0f);
    EXPECT_EQ(mode().getProfileText(2)->getColor().g, 255.0f);
    EXPECT_EQ(mode().getProfileText(3)->getColor().r, 96.0f) << "every other line in its own colour";

    // No sections: the whole frame is unclassified.
    profileFrame([] {});
    mode().updateProfileDisplay();
    Strings expected(kProfileTexts);
    expected[0] = "Unclassified     100.00ms 100.0%                            ";
    expected[1] = "Total     100.00ms          0  0                     ";
    EXPECT_EQ(profileTexts(), expected);

    // Three sections, one nested in another that allocates; the first frame makes the sections' slots.
    const auto three = [this] {
        {
            // The braces around this section end it before "Alpha" starts; otherwise "Alpha" would
            // count as nested in it.
            const O_Profile beta("beta");
            m_clock.advance(0.01);
            section("gamma", 0.02);
            // Two allocations and two frees fall into "beta": reserve and make_unique allocate,
            // pop_back frees the int, and the vector frees its buffer at the closing brace. It is
            // declared after beta and so destroyed before that section ends. Without the reserve
            // the count would depend on how the vector grows.
            std::vector<std::unique_ptr<int>> made;
            made.reserve(2);
            made.push_back(std::make_unique<int>(1));
            made.pop_back();
            m_clock.advance(0.01);
        }
        section("Alpha", 0.005);
    };
    // Two equal frames, but the table covers only the last, so the call counts below are 1 and not
    // 2.
    profileFrame(three);
    profileFrame(three);
    mode().updateProfileDisplay();
    expected = Strings(kProfileTexts);
    expected[0] = "Alpha   1   5.00ms   5.0%        /                   ";
    // Under a sanitizer the library counts no allocations: the counters' columns are blank then.
    const bool counted = allocationsAreCounted();
    // "beta" lasts 10 + 20 + 10 = 40 ms including "gamma". Behind the slash stands what is nested
    // in it, one call of 20 ms; "Alpha" and "gamma" contain no section and are blank there.
    expected[1] = counted ? "beta   1  40.00ms  40.0%   2  2 /   1  20.00ms      "
                          : "beta   1  40.00ms  40.0%        /   1  20.00ms      ";
    expected[2] = "gamma   1  20.00ms  20.0%        /                   ";
    // 100 ms less "beta" with 40 and "Alpha" with 5 leaves 35. "gamma" is not taken off again,
    // since its 20 ms are already inside "beta".
    expected[3] = "Unclassified      35.00ms  35.0%                            ";
    expected[4] = counted ? "Total     100.00ms          2  2                     "
                          : "Total     100.00ms          0  0                     ";
    EXPECT_EQ(profileTexts(), expected);
    mode().updateProfileDisplay();
    EXPECT_EQ(profileTexts(), expected) << "each display walks the records from the first";
}

TEST_F(DuskfallStatisticsModeTest, theProfileTableShowsTheFirst49SectionsByNameAndCutsALongName)
{
    start();
    // Made from 59 down to 0, so the order of the calls is the reverse of the expected one. The
    // changing capital would put all odd numbers first in a comparison that minds case. Static
    // storage keeps the characters given to O_Profile alive beyond the test body and the fixture's
    // destructor.
    static const Strings names = [] {
        Strings made;
        for (int i = 59; i >= 0; --i) {
            char name[32];
            std::snprintf(name, sizeof name, i % 2 ? "Section %02d" : "section %02d", i);
            made.push_back(name);
        }
        made.push_back(std::string(300, 'z'));
        return made;
    }();
    profileFrame([&] {
        // 61 sections of 1 ms use 61 ms, which fits into the frame's 100.
        for (const std::string& name : names) {
            section(name.c_str(), 0.001);
        }
    });
    mode().updateProfileDisplay();
    const Strings texts = profileTexts();
    for (int i = 0; i < kProfileTexts - 1; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, i % 2 ? "Section %02d" : "section %02d", i);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix; the figures after the name do not matter.
        EXPECT_EQ(texts[static_cast<std::size_t>(i)].rfind(name, 0), 0u) << texts[static_cast<std::size_t>(i)];
    }
    EXPECT_EQ(texts.back().rfind("Unclassified ", 0), 0u) << "the last text; no room for the totals";

    // Drops the other sections, so the long name, which sorts last, comes into the first text.
    O_Profile::reset();
    profileFrame([&] { section(names.back().c_str(), 0.001); });
    mode().updateProfileDisplay();
    // Of the 300 letters 255 remain, and they use up the whole text: no column follows the name.
    EXPECT_EQ(mode().getProfileText(0)->getText(), names.back().substr(0, 255));
}

// Every hide of the overlay and every DFSM_ResetProfileInformation resets the profile once, at the next display.
TEST_F(DuskfallStatisticsModeTest, aHideOrTheResetMessageResetsTheProfileOnceAtTheNextDisplay)
{
    const struct
    {
        const char* name;
        std::function<void(Duskfall_StatisticsMode&)> request;
    } rows[] = {
        {"hidden", [](Duskfall_StatisticsMode& m) { m.deactivate(); }},
        {"DFSM_ResetProfileInformation",
         [](Duskfall_StatisticsMode&) { send("Duskfall_StatisticsMode->DFSM_ResetProfileInformation();"); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        profileFrame([this] { section("Rendering", 0.01); });
        mode().updateProfileDisplay();
        EXPECT_NE(O_Profile::request(), nullptr) << "no reset without a request";
        // request() hands out one record per call and null after the last, moving a position
        // shared with the display. Reading on to null finishes the walk that the check above
        // began.
        while (O_Profile::request()) {
        }

        row.request(mode());
        EXPECT_TRUE(mode().isProfileResetPending());
        // This one display has to do both in order: write the table from the old records, then
        // reset them and clear the request.
        mode().updateProfileDisplay();
        EXPECT_EQ(mode().getProfileText(0)->getText().rfind("Rendering", 0), 0u) << "shown before the reset";
        EXPECT_FALSE(mode().isProfileResetPending());
        EXPECT_EQ(O_Profile::request(), nullptr) << "the records are gone";

        // Records a new frame after the reset; a request that was still in force would wipe it at
        // the next display.
        profileFrame([this] { section("Rendering", 0.01); });
        mode().updateProfileDisplay();
        EXPECT_NE(O_Profile::request(), nullptr) << "one reset only";
        while (O_Profile::request()) {
        }
    }
}

TEST_F(DuskfallStatisticsModeTest, withoutProfilingTheTableStaysEmpty)
{
    start();
    mode().update(0.02f);
    EXPECT_EQ(profileTexts(), Strings(kProfileTexts));
    // No profile frame has run, so the texts are empty strings, but empty is not hidden: only the
    // switch below takes their visibility away.
    EXPECT_TRUE(mode().getProfileText(0)->isVisible());
    send("Duskfall_StatisticsMode->DFSM_EnableProfileInformation( 0 );");
    for (int i = 0; i < kProfileTexts; ++i) {
        EXPECT_FALSE(mode().getProfileText(i)->isVisible());
    }
}

// A description the overlay cannot use stops its start with an error naming statistics.txt; nothing of the overlay
// stays behind and the current directory is the one before.
TEST_F(DuskfallStatisticsModeTest, aBrokenDescriptionIsRefusedNamingTheFileAndLeavesNothingBehind)
{
    // Every fragment of a row must occur in the error message, so that it names the file and also
    // the block, key or picture at fault.
    const struct
    {
        const char* name;
        std::string script;
        Strings fragments;
    } rows[] = {
        {"no general block", StatisticsTestFiles::duskfall(), {"statistics.txt", "general"}},
        {"two duskfall blocks",
         StatisticsTestFiles::general() + StatisticsTestFiles::duskfall() + StatisticsTestFiles::duskfall(),
         {"statistics.txt", "duskfall"}},
        {"too many averaged frames",
         StatisticsTestFiles::general("AveragedFrames = 10001\n") + StatisticsTestFiles::duskfall(),
         {"statistics.txt", "AveragedFrames", "[general]"}},
        {"a font picture that is missing",
         StatisticsTestFiles::general("filename = missing.tga\n") + StatisticsTestFiles::duskfall(),
         {"statistics.txt", "filename", "missing.tga"}},
    };
    const std::filesystem::path before = std::filesystem::current_path();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            start(row.script);
            ADD_FAILURE() << "started";
        } catch (O_Exception* e) {
            for (const std::string& fragment : row.fragments) {
                EXPECT_NE(std::string(e->getErrorMessage()).find(fragment), std::string::npos) << e->getErrorMessage();
            }
        }
        EXPECT_EQ(std::filesystem::current_path(), before);
        // Both names are looked up because the overlay is registered under its base class's name
        // as well as its own; either one left over would show a half-built object.
        X_ObjectID id;
        EXPECT_FALSE(X_ObjectIDImplementationBase::getObjectID("X_StatisticsMode", id));
        EXPECT_FALSE(X_ObjectIDImplementationBase::getObjectID("Duskfall_StatisticsMode", id));
    }
    // Runs in the same fixture after all the failures, so leftovers from them would show here too.
    start();
    EXPECT_TRUE(mode().isLoaded()) << "a good description after the broken ones";
}

// The shipped description: both blocks, every line placed on the screen, the font's cut beside it.
TEST_F(DuskfallStatisticsModeTest, theSampleDescriptionPlacesEveryLineOnTheScreen)
{
    // Leads the relative path of the description to the shipped files instead of the fixture's.
    // For the same reason the overlay is built directly, since start() would write a test script
    // first.
    const O_FileDirectoryChange data(DF_CONTENT_DIR "/data");
    m_mode = std::make_unique<Duskfall_StatisticsMode>(m_renderer.get(), &m_audio, nullptr, nullptr, &m_info);
    std::vector<P_Text*> texts;
    for (int i = 0; i < X_StatisticsMode::kLineCount; ++i) {
        texts.push_back(mode().getLine(X_StatisticsMode::Line(i)));
    }
    texts.push_back(mode().getCoderLine(0));
    texts.push_back(mode().getSoundLine(0));
    for (int i = 0; i < Duskfall_StatisticsMode::kGameTexts; ++i) {
        texts.push_back(mode().getGameText(GameText(i)));
    }
    texts.push_back(mode().getProfileText(0));
    // The bounds are strict on a 640 by 480 screen, so a line left at coordinate 0 fails just like
    // one outside. Of the coder, sound and profile lines only the first is checked.
    for (const P_Text* text : texts) {
        EXPECT_GT(text->getX(), 0.0f) << text->getText();
        EXPECT_LT(text->getX(), 640.0f) << text->getText();
        EXPECT_GT(text->getY(), 0.0f) << text->getText();
        EXPECT_LT(text->getY(), 480.0f) << text->getText();
    }
    send("X_StatisticsMode->SM_EnableRuntimeObject( 1 );");
    EXPECT_GT(mode().getRuntimeLine(0)->getY(), 0.0f);
    EXPECT_GT(mode().getFPSRingCapacity(), 1);
}
} // namespace
