/*
 * Drives the application object from start to teardown and checks what its modes, its message
 * boxes and the profile file see of it. A test goes through the program's entry, or starts the
 * application and steps single frames on a clock it moves by hand, or calls InitInstance and Run
 * on an application of its own. The recorded mode switch is both probe and lever: it counts
 * updates, renders and screens, and its callbacks write settings, raise signals, throw or quit
 * from inside a frame. Command line options, environment variables and FPU modes outlive an
 * application object, so tests that loop over rows set them afresh for each row.
 */
#include "tests/app/DuskfallAppFixture.h"

#include "app/CDuskfallGameWindow.h"
#include "app/X_RendererImplementation.h"
#include "control/X_InputSystem.h"
#include "levelimport/X_LevelDBImportStaticMesh.h"
#include "settings/DuskfallCommandLine.h"

#include "P_Driver.h"
#include "P_Map.h"

#include "M_FPUControl.h"
#include "Win32_InstanceLink.h"

#include "tests/support/FileReplacementCounter.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {
class CDuskfallAppTest : public DuskfallAppFixture
{
protected:
    // Runs the program's entry with this fixture's application object.
    int runProgram()
    {
        // The entry receives the arguments and no application object, so app() is called first for
        // its effect alone and its result is dropped.
        app();
        return AfxWinMain(static_cast<int>(programArguments().size()), programArguments().data());
    }
    std::vector<const char*>& programArguments()
    {
        // The list is static and handed out by reference, so a change made through it would last
        // for later tests in the same process.
        static std::vector<const char*> argv = {"duskfall", "-nodialog"};
        return argv;
    }
    // One frame taking `seconds` of the clock.
    bool frame(double seconds)
    {
        // The clock moves before the frame runs, so the frame measures `seconds` as the time since
        // the frame before it, plus whatever that one waited at its end.
        m_clock.advance(seconds);
        return app().frame();
    }
};

TEST_F(CDuskfallAppTest, startsWithNoDialogRunsFramesAndEndsOnTheQuitHandler)
{
    // Updates are numbered from 1: a quit asked for in update 3 still lets that frame finish,
    // which leaves three recorded frame times and no fourth. The callback runs inside the entry's
    // own loop, where the test has no other way to step in.
    m_modeSwitch.onUpdate = [this](int frame) {
        if (frame == 3) {
            m_modeSwitch.quitHandler->quit();
        }
    };
    EXPECT_EQ(runProgram(), 0);
    EXPECT_EQ(m_modeSwitch.created, 1);
    EXPECT_EQ(m_modeSwitch.deltas.size(), 3u) << "the quit ends the loop at the frame's messages";
    EXPECT_EQ(m_modeSwitch.deleted, 1);
    EXPECT_EQ(m_modeSwitch.shutdownScreens, 1) << "the teardown shows its progress while a driver is up";
    EXPECT_EQ(m_modeSwitch.loadingScreensEnded, 1);
    EXPECT_NE(m_modeSwitch.window, nullptr);
    EXPECT_EQ(m_modeSwitch.shell, static_cast<Duskfall_ShellInterface*>(&app())) << "the modes ask the application";
    EXPECT_FALSE(IsWindow(m_modeSwitch.window)) << "the game window is gone after the teardown";
    EXPECT_TRUE(boxes().empty());
    EXPECT_STREQ(app().m_pszAppName, "Duskfall") << "the title comes from the program's string resource";
}

// A menu that closes writes every setting within one frame, and the teardown writes them all again: each time the
// profile file is written once, whole, when the frame or the teardown ends.
TEST_F(CDuskfallAppTest, settingsWrittenInAFrameOrInTheTeardownReachTheProfileInOneFileWriteEach)
{
    using Counts = std::map<std::string, int>;
    writeProfileInt("Input Settings", "Setting 0", 0); // the profile's folder, to watch
    FileReplacementCounter replacements(m_profile.path() / "Orrery Entertainment");
    ASSERT_TRUE(replacements.watching());
    // One hundred separate writes go through the framework's own profile call, so a file written
    // per setting would show up as a count of about 100 instead of 1.
    const auto writeSettings = [](int value) {
        for (int i = 0; i < 100; ++i) {
            AfxGetApp()->WriteProfileInt("Input Settings", ("Setting " + std::to_string(i)).c_str(), value);
        }
    };
    Counts duringFrame;
    Counts afterFrame;
    m_modeSwitch.onUpdate = [&](int frame) {
        if (frame == 1) {
            replacements.take(); // the start's own
        } else if (frame == 2) {
            writeSettings(2);
            // Taken straight after the writes, still inside update 2, so that the write at the
            // frame's end falls into the next count. take() answers what has gathered since the
            // call before it, which is why the start's share is dropped in frame 1 and frame 3
            // sees frame 2's single write alone.
            duringFrame = replacements.take();
        } else if (frame == 3) {
            afterFrame = replacements.take();
            EXPECT_EQ(AfxGetApp()->GetProfileInt("Input Settings", "Setting 99", 0), 2u);
            m_modeSwitch.quitHandler->quit();
        }
    };
    // Deleting the modes is part of the teardown, after the last frame has ended, so these values
    // can reach the file only if the teardown writes the profile once more.
    m_modeSwitch.onDelete = [&] { writeSettings(3); };
    EXPECT_EQ(runProgram(), 0);
    EXPECT_EQ(duringFrame, Counts{}) << "nothing is written while the frame runs";
    EXPECT_EQ(afterFrame, (Counts{{"Duskfall.ini", 1}}));
    EXPECT_EQ(replacements.take(), (Counts{{"Duskfall.ini", 1}})) << "the teardown's writes";
    // The file itself is read here, not the profile calls, which could answer from memory. The
    // first and the last setting holding 3 show that the one write carried the whole batch.
    const std::string text = m_profile.read("Orrery Entertainment/Duskfall.ini");
    EXPECT_NE(text.find("\"Setting 0\" = 3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Setting 99\" = 3\n"), std::string::npos) << text;
}

TEST_F(CDuskfallAppTest, sigtermEndsTheProgramTheOrderlyWayWithExitCodeZero)
{
    // The signal arrives in the middle of an update, and a handler has returned by the time
    // raise() does. Left to its default action, SIGTERM would kill the test process on the spot;
    // here the second frame ends, no third begins, and the modes are deleted as after an ordinary
    // quit.
    m_modeSwitch.onUpdate = [](int frame) {
        if (frame == 2) {
            std::raise(SIGTERM);
        }
    };
    EXPECT_EQ(runProgram(), 0);
    EXPECT_EQ(m_modeSwitch.deltas.size(), 2u);
    EXPECT_EQ(m_modeSwitch.deleted, 1);
}

TEST_F(CDuskfallAppTest, theFrameTimeIsClampedAndAveragedOverTheRing)
{
    ASSERT_TRUE(start());
    // A ring of six that holds four frames tells a mean over the frames present from one over the
    // capacity: 4 * 0.02 / 4 gives 0.02, while dividing by six would give about 0.013.
    app().getFrameTimeRing()->reset(6);
    for (int i = 0; i < 4; ++i) {
        frame(0.02);
    }
    EXPECT_FLOAT_EQ(m_modeSwitch.deltas.back(), 0.02f) << "four frames of 0.02 s in a ring of six";
    // The clamp comes before the averaging. The ring takes 0.1 for the 2 s, so the mean is (0.08 +
    // 0.1) / 5 = 0.036; averaging the raw time would give 0.416.
    frame(2.0);
    EXPECT_FLOAT_EQ(m_modeSwitch.deltas.back(), (4 * 0.02f + 0.1f) / 5) << "a frame of 2 s counts as 0.1 s";
    EXPECT_FLOAT_EQ(m_modeSwitch.rawDeltas.back(), 2.0f) << "the raw frame time is not clamped";
    // Six frames are the fewest that push the long one out. After five the ring would still hold
    // 0.1 beside five times 0.05, a mean of about 0.058.
    for (int i = 0; i < 6; ++i) {
        frame(0.05);
    }
    EXPECT_FLOAT_EQ(m_modeSwitch.deltas.back(), 0.05f) << "the long frame has left the ring";
    // Game time is the sum of the smoothed frame times the modes were given, not of the clock's
    // raw ones, so the 2 s frame adds 0.036 to it and not 2.
    float total = 0.0f;
    for (const float d : m_modeSwitch.deltas) {
        total += d;
    }
    EXPECT_FLOAT_EQ(app().getGameTime(), total);

    // The reset empties the ring and the game time but keeps the capacity of six. The next mean
    // therefore covers a single frame, and 0.04 comes through without any trace of the earlier
    // 0.05.
    app().resetFrameTiming();
    EXPECT_EQ(app().getGameTime(), 0.0f);
    EXPECT_EQ(app().getFrameTimeRing()->count, 0);
    EXPECT_EQ(app().getFrameTimeRing()->capacity(), 6);
    frame(0.04);
    EXPECT_FLOAT_EQ(m_modeSwitch.deltas.back(), 0.04f);
    // Tests that step frames by hand never enter Run(), which would end with the teardown, so they
    // call ExitInstance() themselves.
    app().ExitInstance();
}

TEST_F(CDuskfallAppTest, focusDrivesRenderingTheModesTheTimerAndInput)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(app().hasFocus()) << "the shown game window took the focus; its activation came with the placement";
    EXPECT_TRUE(X_InputSystem::isEnabled());
    frame(0.02);
    EXPECT_EQ(m_modeSwitch.renders, 1);
    EXPECT_EQ(app().getIdleFrames(), 0u) << "a frame that draws is paced by its drawing";

    // SendMessage returns after the window procedure has handled the message, so focus, input,
    // modes and timer can be checked at once, without a frame in between.
    app().getGameWindow()->SendMessage(WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_FALSE(app().hasFocus());
    EXPECT_FALSE(X_InputSystem::isEnabled());
    EXPECT_EQ(m_modeSwitch.deactivations, 1);
    EXPECT_TRUE(app().getTimer().isPaused());
    frame(0.02);
    EXPECT_EQ(m_modeSwitch.renders, 1) << "no drawing without focus";
    EXPECT_EQ(m_modeSwitch.deltas.size(), 2u) << "updates go on";
    EXPECT_EQ(app().getIdleFrames(), 1u) << "a frame that draws nothing gives the processor back";

    // Coming back undoes each step of the deactivation. The idle count is a running total, so it
    // stays at 1 from here on while the frames draw again.
    app().getGameWindow()->SendMessage(WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_EQ(m_modeSwitch.activations, 1);
    EXPECT_FALSE(app().getTimer().isPaused());
    frame(0.02);
    EXPECT_EQ(m_modeSwitch.renders, 2);
    EXPECT_EQ(app().getIdleFrames(), 1u);
    app().ExitInstance();
}

// A minimised window shows nothing, in full screen too, even while it keeps the focus: the frame draws nothing and
// gives the processor back for a display refresh period; restored, it draws again.
TEST_F(CDuskfallAppTest, aMinimisedFullScreenWindowWithTheFocusDrawsNothing)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(app().getRenderer()->isFullscreen());
    frame(0.02);
    EXPECT_EQ(m_modeSwitch.renders, 1);
    // Minimising leaves hasFocus() true, so focus alone cannot decide whether a frame draws; the
    // window's own state has to count as well.
    app().getGameWindow()->ShowWindow(SW_MINIMIZE);
    frame(0.02);
    EXPECT_TRUE(app().hasFocus());
    EXPECT_EQ(m_modeSwitch.renders, 1) << "nothing is drawn for a minimised window";
    EXPECT_EQ(m_modeSwitch.deltas.size(), 2u) << "updates go on";
    EXPECT_EQ(app().getIdleFrames(), 1u);
    ASSERT_EQ(m_clock.waits().size(), 1u);
    EXPECT_NEAR(m_clock.waits()[0], 1.0 / 60.0, 1e-9) << "the frame gives the processor back for a refresh period";
    app().getGameWindow()->ShowWindow(SW_RESTORE);
    frame(0.02);
    EXPECT_EQ(m_modeSwitch.renders, 2);
    app().ExitInstance();
}

// A screen that waits on the player (a menu, a pause) is held to the display's refresh rate, 60 frames a second
// where the display names none: a frame drawn in 4 ms waits out the rest of its period, and the next frame counts the
// wait in its time. A frame slower than the period waits nothing; the game in play and a run a test scripts by frame
// counts are never held.
TEST_F(CDuskfallAppTest, aScreenWaitingOnThePlayerIsHeldToTheRefreshRateAndPlayIsNot)
{
    ASSERT_TRUE(start());
    EXPECT_EQ(app().getFramePacer().getRefreshRate(), 60) << "the offscreen display names no refresh rate";
    const double period = 1.0 / 60.0;
    m_modeSwitch.playing = false;
    // At 60 frames a second a period lasts about 16.67 ms. The first 4 ms frame has no earlier
    // frame to measure from; the second waits 16.67 - 4 = 12.67 ms. The wait moves the same clock,
    // so the third frame measures 12.67 + 4 ms, one whole period, and then waits again.
    frame(0.004);
    EXPECT_TRUE(m_clock.waits().empty()) << "the first frame of the screen starts the count";
    frame(0.004);
    ASSERT_EQ(m_clock.waits().size(), 1u);
    EXPECT_NEAR(m_clock.waits()[0], period - 0.004, 1e-9);
    frame(0.004);
    EXPECT_NEAR(m_modeSwitch.rawDeltas.back(), period, 1e-6) << "the frame after a wait took a whole period";
    EXPECT_EQ(m_clock.waits().size(), 2u);
    // 30 ms already exceed the period of 16.67 ms, so nothing is left to wait for and the count of
    // waits stays at 2.
    frame(0.03);
    EXPECT_EQ(m_clock.waits().size(), 2u) << "a slow frame is not held";

    m_modeSwitch.playing = true;
    for (int i = 0; i < 3; ++i) {
        frame(0.004);
    }
    EXPECT_EQ(m_clock.waits().size(), 2u) << "play runs as fast as its frames come";

    m_modeSwitch.playing = false;
    {
        // The variable is set long after the start, so it has to be looked at while frames run.
        // Three frames are run because the first may do no more than start the count again; a hold
        // would show from the second on. 1000 lies far above the ten frames this test draws.
        const ScopedEnvironment scripted{"DUSKFALL_QUIT_FRAME", "1000"};
        for (int i = 0; i < 3; ++i) {
            frame(0.004);
        }
    }
    EXPECT_EQ(m_clock.waits().size(), 2u) << "a run scripted by frame counts is never held";
    EXPECT_EQ(app().getPacedFrames(), 2u);
    EXPECT_EQ(m_modeSwitch.renders, 10);
    app().ExitInstance();
}

TEST_F(CDuskfallAppTest, aBadFloatingPointStateAtAFrameIsAFatalReport)
{
    struct Case
    {
        int precision;
        int rounding;
        const char* text;
    };
    // Each row spoils one of the two settings and leaves the other right, so the text of the box
    // shows which check fired.
    for (const Case& row : {Case{M_FPUControl::kPrecision64, M_FPUControl::kRoundNearest,
                                 "Exception:\nFPU precision is assumed to be 53 bits\n\nClosing..."},
                            Case{M_FPUControl::kPrecision53, M_FPUControl::kRoundUp,
                                 "Exception:\nFPU rounding is assumed to be 'near'\n\nClosing..."}}) {
        SCOPED_TRACE(row.text);
        // Run() tears its application down, so a row needs an application of its own. The FPU
        // state is spoilt after InitInstance(), so that the start succeeds and a running frame is
        // what finds it.
        CDuskfallApp running(&m_clock);
        ASSERT_TRUE(running.InitInstance());
        M_FPUControl::setPrecision(row.precision);
        M_FPUControl::setRounding(row.rounding);
        EXPECT_EQ(running.Run(), -1);
        ASSERT_FALSE(boxes().empty());
        EXPECT_EQ(boxes().back(), row.text);
        // The mode switch keeps counting from row to row, so the deletions are held against the
        // creations and not against 1. The boxes pile up the same way, hence back().
        EXPECT_EQ(m_modeSwitch.deleted, m_modeSwitch.created) << "the teardown ran";
        // The FPU modes are set through static functions and do not go away with the application,
        // so they are put back before the next row starts.
        M_FPUControl::setPrecision(M_FPUControl::kPrecision53);
        M_FPUControl::setRounding(M_FPUControl::kRoundNearest);
    }
}

TEST_F(CDuskfallAppTest, anExceptionInAWindowProcedureShowsOneFatalBoxAndEndsWithExitCodeMinusOne)
{
    m_modeSwitch.onUpdate = [this](int frame) {
        if (frame == 1) {
            // The modes fail while the game window handles its activation.
            m_modeSwitch.failActivation = true;
            // Posted and not sent: the message loop dispatches it after the update has returned,
            // so the exception leaves the window procedure. SendMessage would run that procedure
            // inside the update callback, and the failure would come out of the update instead.
            PostMessageA(m_modeSwitch.window, WM_ACTIVATEAPP, TRUE, 0);
        }
    };
    EXPECT_EQ(runProgram(), -1);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Exception:\ndata/levels/broken.lvl: chunk missing\n\nClosing..."}))
        << "one box: the report gave the display mode back, so the teardown shows no loading screen";
    // An ordinary quit shows this screen once, as the first test checks. Here the fatal report has
    // already given up the display mode, and the teardown still has to delete the modes without
    // it.
    EXPECT_EQ(m_modeSwitch.shutdownScreens, 0);
    EXPECT_EQ(m_modeSwitch.deleted, 1) << "the teardown ran";
    EXPECT_FALSE(IsWindow(m_modeSwitch.window));
}

// A failure of a mode that is not the system's own, a standard library's exception, ends the program as the
// system's own do, whether it leaves a frame's update, its render or a window procedure: one box naming it, the
// display mode given back before the teardown, the teardown run, and -1 for the exit code (255 for the process).
TEST_F(CDuskfallAppTest, aStandardExceptionOutOfAModesFrameOrAWindowProcedureIsAFatalReportNamingIt)
{
    enum Where
    {
        kUpdate,
        kRender,
        kWindowProcedure // the modes' activation, as the game window handles its WM_ACTIVATEAPP
    };
    // A row names the place where the failure happens, the throw itself and the text the box must
    // quote. The text of std::bad_alloc differs between standard libraries, so it is asked of an
    // exception object and not spelt out.
    const struct
    {
        Where where;
        std::function<void()> fail;
        std::string what;
    } rows[] = {
        {kUpdate,
         [] { throw std::out_of_range("basic_string::substr: __pos (which is 13) > this->size() (which is 12)"); },
         "basic_string::substr: __pos (which is 13) > this->size() (which is 12)"},
        {kRender, [] { throw std::length_error("vector::reserve"); }, "vector::reserve"},
        {kWindowProcedure, [] { throw std::bad_alloc(); }, std::bad_alloc().what()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh record sets the counts back to zero and drops the callbacks of the row before,
        // among them an onActivation that would throw again during this row's start.
        m_modeSwitch = RecordedModeSwitch{};
        m_boxes.clear();
        m_modeSwitch.onUpdate = [this, &row](int frame) {
            // Failing in the second update lets one whole frame pass first, so the failure meets a
            // running loop and not the start.
            if (frame == 2 && row.where == kUpdate) {
                row.fail();
            }
            if (frame == 2 && row.where == kWindowProcedure) {
                m_modeSwitch.onActivation = row.fail;
                PostMessageA(m_modeSwitch.window, WM_ACTIVATEAPP, TRUE, 0);
            }
            if (frame == 5) {
                m_modeSwitch.quitHandler->quit(); // nothing failed: the run ends by itself
            }
        };
        // Renders carry a number of their own, separate from the number of the update, and the
        // callback compares against that one.
        m_modeSwitch.onRender = [&row](int render) {
            if (render == 2 && row.where == kRender) {
                row.fail();
            }
        };
        // It starts as true so that the check below also fails if onDelete never runs. In the
        // callback, no initialised driver at all counts as closed too.
        bool displayModeOpenAtTeardown = true;
        m_modeSwitch.onDelete = [&displayModeOpenAtTeardown] {
            const P_Driver* driver = P_Driver::m_initializedDriver;
            displayModeOpenAtTeardown = driver && driver->getState() == P_Driver::STATE_DISPLAY_MODE;
        };
        CDuskfallApp running(&m_clock);
        ASSERT_TRUE(running.InitInstance());
        // The game window of an earlier row's application took the focus: this one's is given it, so that it draws.
        if (!running.hasFocus()) {
            running.getGameWindow()->SendMessage(WM_ACTIVATEAPP, TRUE, 0);
        }
        ASSERT_TRUE(running.hasFocus());
        EXPECT_EQ(running.Run(), -1);
        EXPECT_EQ(boxes(), std::vector<std::string>{"Exception:\n" + row.what + "\n\nClosing..."});
        EXPECT_EQ(m_modeSwitch.deleted, 1) << "the teardown ran";
        EXPECT_FALSE(displayModeOpenAtTeardown);
        EXPECT_FALSE(IsWindow(m_modeSwitch.window));
    }
}

TEST_F(CDuskfallAppTest, aFailedEngineInitEndsTheProgramWithNoDialogAndShowsTheDialogAgainWithout)
{
    // The modes fail while they are being created, which makes start() answer false. One box and
    // one dialog are the whole count; without the switch the same failure brings the dialog back,
    // as a later test shows.
    m_modeSwitch.failCreation = true;
    EXPECT_FALSE(start());
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Exception in engineInit: globalconfig.txt: broken on purpose\n"}));
    EXPECT_EQ(m_dialogs.dialogsShown().size(), 1u);
    app().ExitInstance();
}

// Stored video settings complete enough for nodialog to skip the dialog, which then end the start: the one box
// that ends it starts with its own text and adds the settings file and the keys at fault, so that the player
// knows what to change or delete.
class CDuskfallAppStoredSettingsTest : public CDuskfallAppTest
{
protected:
    // Stores all six video values, so that the start takes them without asking, and expects it to
    // fail. `box` must open the message, and `note` must follow the settings file's path directly,
    // which is why the notes begin with a colon. No dialog and no created modes show that the
    // start ended before the engine's modes came up.
    void expectEndWithBox(const char* driver, int width, const char* box, const std::string& note)
    {
        writeProfileString("Video Settings", "Driver", driver);
        writeProfileInt("Video Settings", "Display Width", width);
        writeProfileInt("Video Settings", "Display Height", 480);
        writeProfileInt("Video Settings", "Display Bits Per Pixel", 32);
        writeProfileInt("Video Settings", "CPU Driver", 1);
        writeProfileInt("Video Settings", "HW Acceleration Level", 4);
        EXPECT_FALSE(start());
        ASSERT_EQ(boxes().size(), 1u);
        const std::string text = boxes()[0];
        // rfind() with position 0 can match only at the very beginning, so this tests that the
        // text starts with `box`.
        EXPECT_EQ(text.rfind(box, 0), 0u) << text;
        const std::string file = (m_profile.path() / "Orrery Entertainment" / "Duskfall.ini").string();
        EXPECT_NE(text.find("\n\n" + file + note), std::string::npos) << text;
        EXPECT_TRUE(m_dialogs.dialogsShown().empty());
        EXPECT_EQ(m_modeSwitch.created, 0);
        app().ExitInstance();
    }
};

// Settings stored by a run with another render driver name an adapter the loaded one does not offer; choosing the
// adapter is the dialog's job: the start ends with the box that sends the player there, rather than playing on an
// adapter nobody chose.
TEST_F(CDuskfallAppStoredSettingsTest, anAdapterNoDriverOffersEndsWithTheSelectPlatformBoxNamingTheKey)
{
    expectEndWithBox("Another Driver's Adapter", 640,
                     "You have to select a platform from the Duskfall startup dialog.\n\n",
                     ": \"Driver\" in section \"Video Settings\" is \"Another Driver's Adapter\", which no render "
                     "driver offers.");
}

TEST_F(CDuskfallAppStoredSettingsTest, aDisplayModeNoAdapterOffersEndsWithTheEnginesRefusalNamingTheKeys)
{
    // The width of -1 counts as stored, so the dialog is skipped, yet no adapter has such a mode.
    // Profile integers are read back unsigned, so the box shows -1 as 2^32 - 1 = 4294967295.
    expectEndWithBox("Recording Adapter", -1, "An error has occured in the graphics engine.",
                     ": section \"Video Settings\" holds \"Display Width\" = 4294967295, \"Display Height\" = 480 and "
                     "\"Display Bits Per Pixel\" = 32.");
}

TEST_F(CDuskfallAppTest, withoutNoDialogTheDialogComesBackAfterEachFailure)
{
    commandLine({});
    m_modeSwitch.failCreation = true;
    // An OK tries the engine again and earns one box for its failure; Cancel ends the start
    // without another try. That makes two boxes for three dialogs.
    m_dialogs.click(IDOK).click(IDCANCEL);
    EXPECT_FALSE(start());
    EXPECT_EQ(m_dialogs.dialogsShown().size(), 3u) << "OK, OK, then Cancel";
    EXPECT_EQ(boxes().size(), 2u);
    app().ExitInstance();
}

// One way for the start to fail: the variable that leads it to an empty folder, and the complete
// list of boxes it must show.
struct StartFailure
{
    const char* name;
    const char* variable; // made to name an empty folder
    std::vector<std::string> boxes;
};

TEST_F(CDuskfallAppTest, startUpFailuresAreReportedAndTornDown)
{
    const StartFailure failures[] = {
        {"no render driver",
         "DUSKFALL_DRIVER_PATH",
         {"Duskfall requires a DirectX 8 compatible display adapter. Please consult the troubleshooting readme in "
          "the installation folder."}},
        {"no Direct3D",
         "DUSKFALL_MODULE_PATH",
         {"Duskfall requires Microsoft DirectX 8.0 or later. Please consult the troubleshooting readme in the "
          "installation folder."}},
    };
    // The framework makes up a class name from the class's properties, so asking with the same
    // styles as the game window gives the name under which FindWindowA() would find one left over.
    const char* className = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW);
    for (const StartFailure& row : failures) {
        SCOPED_TRACE(row.name);
        const ScratchDir empty;
        const ScopedEnvironment variable(row.variable, empty.path().c_str());
        // The whole list of boxes is compared below, so those of the row before must be gone.
        m_boxes.clear();
        {
            CDuskfallApp failing(&m_clock);
            EXPECT_FALSE(failing.InitInstance());
            failing.ExitInstance(); // after the failed start's own teardown: nothing twice
        }
        EXPECT_EQ(boxes(), row.boxes);
        EXPECT_EQ(FindWindowA(className, nullptr), nullptr) << "no game window left";
    }
}

TEST_F(CDuskfallAppTest, aSecondStartBringsTheFirstToTheFrontAndEndsSilently)
{
    std::vector<char> requests;
    // This link plays the program that is already running: it listens under the game window's
    // class name, where the second start looks for it. That start finds it, leaves its request and
    // answers false.
    Win32_InstanceLink first(AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW),
                             [&requests](char c) { requests.push_back(c); });
    ASSERT_TRUE(first.isListening());
    EXPECT_FALSE(start());
    EXPECT_TRUE(boxes().empty()) << "silent";
    EXPECT_TRUE(m_dialogs.dialogsShown().empty());
    // Requests reach the callback when the listener polls, so the list stays empty until this
    // call. The comparison after it allows exactly one request, the one to come to the front.
    first.poll();
    EXPECT_EQ(requests, (std::vector<char>{Win32_InstanceLink::kRaise}));
    app().ExitInstance();
}

TEST_F(CDuskfallAppTest, aDoubleClickedSaveGameBringsTheStoredAdditionalParameters)
{
    // The two stored texts differ by a leading blank alone, and with it neither switch takes
    // effect. The saved game's path, a bare argument, is taken in both rows.
    for (const auto& [stored, applied] :
         {std::pair{"-developer -window", true}, std::pair{" -developer -window", false}}) {
        SCOPED_TRACE(stored);
        // The options are static: without this, the -developer and -window of the first row would
        // still be set when the second row expects them to be off.
        DuskfallCommandLine::resetOptions();
        commandLine({"-nodialog", "/home/player/savegame001.dfs"});
        writeProfileString("Save Game", "Additional Parameters", stored);
        m_dialogs.click(IDOK);
        CDuskfallApp starting(&m_clock);
        ASSERT_TRUE(starting.InitInstance());
        EXPECT_STREQ(DuskfallCommandLine::getSaveGameFile(), "/home/player/savegame001.dfs");
        EXPECT_EQ(DuskfallCommandLine::isDeveloper(), applied);
        EXPECT_EQ(DuskfallCommandLine::isWindow(), applied);
        starting.ExitInstance();
    }
}

TEST_F(CDuskfallAppTest, cdIniNamesTheSecondArchivePathByItsFirstLineOf255Characters)
{
    const ScratchDir install;
    std::filesystem::create_directories(install.path() / "data");
    // The start below runs with the scratch folder as its current directory, so the dialog texts
    // it reads by relative path have to lie there.
    std::filesystem::copy_file(DF_SOURCE_DIR "/content/data/dialogtexts.txt", install.path() / "data/dialogtexts.txt",
                               std::filesystem::copy_options::overwrite_existing);
    const std::string base = (install.path() / "disc").string() + "/";
    ASSERT_LT(base.size(), 250u);
    // Pads the folder's path to exactly 255 characters: a base of 40 takes 215 letters. The check
    // above it leaves room for at least six, so the padding is never empty.
    const std::string disc = base + std::string(255 - base.size(), 'd');
    std::filesystem::create_directories(disc);
    const O_FileDirectoryChange here(install.path().c_str());
    const std::string insertDisc =
        "You are running the minimum installation of Duskfall which requires the Duskfall CD "
        "to be inserted into the CD drive.\n\nPlease insert the Duskfall CD into the CD "
        "drive to continue...";

    // The first line runs on past the 255th character, and the longer path does not exist. The
    // start stays silent only if it cuts the line there and ignores the second line.
    install.write("cd.ini", disc + "/and what follows the 255th character\r\nsecond line");
    {
        CDuskfallApp first(&m_clock);
        ASSERT_TRUE(first.InitInstance());
        first.ExitInstance();
    }
    EXPECT_TRUE(boxes().empty()) << "the first 255 characters name the folder";

    install.write("cd.ini", "/nowhere/disc\n");
    // The folder is missing both times it is looked for: Retry looks again and brings the same
    // box, Cancel gives up on the disc. Two equal boxes and a start that still succeeds follow
    // from that.
    m_boxAnswers = {IDRETRY, IDCANCEL};
    m_dialogs.click(IDOK);
    {
        CDuskfallApp second(&m_clock);
        EXPECT_TRUE(second.InitInstance()) << "Cancel goes on without the path";
        second.ExitInstance();
    }
    EXPECT_EQ(boxes(), (std::vector<std::string>{insertDisc, insertDisc}));
}

TEST_F(CDuskfallAppTest, theStartUpSettingsReachTheEngineAndTheLevelBuilder)
{
    // The second option is written without a dash, as a bare word, and still has to be recognised
    // as an option.
    commandLine({"-nodialog", "disable3dpreloads"});
    ASSERT_TRUE(start());
    EXPECT_FALSE(X_LevelDBImportStaticMesh::isPreloadGeometry());
    EXPECT_FLOAT_EQ(X_LevelDBImportStaticMesh::getTessellationRatio(), 1.0f) << "Tesselation 1 by default";
    ASSERT_EQ(m_modeSwitch.halfResolutions.size(), 1u);
    EXPECT_EQ(P_Map::m_scalingCallback, &X_RendererImplementation::sm_mapScalingCallback);
    EXPECT_EQ(app().m_pMainWnd, app().getGameWindow());
    app().ExitInstance();
    // The window is destroyed in the teardown, so the framework's pointer to it must be cleared
    // too, or later code would follow it to a dead window.
    EXPECT_EQ(app().m_pMainWnd, nullptr);
}

} // namespace
