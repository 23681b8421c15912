// The application object running the program's real modes on the staged sample content, driven through its game
// window as a player drives it: keys pressed in the window reach the mode that has the input, closing the window
// ends the program cleanly through its own frame loop, and the developer console opens, takes typed statements and
// is drawn through the render-driver plug-in, and so is the statistics overlay.

#include "tests/app/DuskfallAppFixture.h"
#include "tests/support/ProgramSession.h"

#include "app/CDuskfallGameWindow.h"
#include "app/X_RendererImplementation.h"
#include "cameras/X_CameraImplementation.h"
#include "cameras/X_CameraPath.h"
#include "characters/X_Character.h"
#include "characters/X_Crosshair.h"
#include "weapons/X_WeaponArsenal.h"
#include "weapons/X_WeaponInventoryEntry.h"
#include "control/X_InputSystem.h"
#include "gamemode/Duskfall_GameMode.h"
#include "hud/Duskfall_GraphicNovelMode.h"
#include "hud/Duskfall_GraphicNovelPage.h"
#include "hud/Duskfall_HUDDisplays.h"
#include "hud/Duskfall_HUDMode.h"
#include "levelitems/X_LevelItemImplementation.h"
#include "menus/Duskfall_StatisticsMode.h"
#include "menus/X_ConsoleMode.h"
#include "menus/X_MenuLine.h"
#include "menus/X_MenuModeBase.h"
#include "menus/X_MenuPage.h"
#include "menus/X_ScrollingTextWindow.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "modes/Duskfall_HUDModeMessage.h"
#include "modes/Duskfall_ModeSwitch.h"
#include "modes/X_OverlaidModeBase.h"
#include "program/Duskfall_ProgramModeServices.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "scripting/X_LevelItem.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBGraphicNovelPage.h"

#include "ClipWriter.h"
#include "G_Image.h"
#include "O_File.h"
#include "O_Profile.h"
#include "O_Script.h"
#include "O_System.h"
#include "P_Text.h"
#include "dinputtest.h"
#include "dshowtest.h"
#include "win32test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace {
class ProgramWindowTest : public DuskfallAppFixture
{
protected:
    ProgramWindowTest() { Duskfall_ModeServices::install(&m_programServices); }
    // The application object outlives this fixture's members: from here on it reaches the fixture's services.
    ~ProgramWindowTest() override { Duskfall_ModeServices::install(&m_services); }

    // Starts with the options and runs a first frame, so that the menu has the input. The start-up video is
    // skipped unless the options name none of the switches and the test asks for it.
    void startWith(std::vector<std::string> options, bool startupVideo = false)
    {
        options.insert(options.begin(), "-nodialog");
        if (!startupVideo) {
            options.insert(options.begin(), "-skipstartup");
        }
        commandLine(options);
        ASSERT_TRUE(start());
        frame();
    }
    void frame()
    {
        m_clock.advance(0.02);
        ASSERT_TRUE(app().frame());
    }
    // A key pressed and let go in the game window, then the frames that hand it on and let the modes read it.
    void press(int virtualKey, const char* text = nullptr)
    {
        const HWND window = app().getGameWindow()->m_hWnd;
        Win32_Test::pushKey(window, virtualKey, true, text);
        Win32_Test::pushKey(window, virtualKey, false);
        frame();
        frame();
    }
    // A key held down in the game window: its press, an auto-repeat in each of the next frames as the platform
    // delivers one while the key stays down, then its release.
    void hold(int virtualKey, int repeats, const char* text = nullptr)
    {
        const HWND window = app().getGameWindow()->m_hWnd;
        Win32_Test::pushKey(window, virtualKey, true, text);
        frame();
        for (int i = 0; i < repeats; ++i) {
            Win32_Test::pushKeyRepeat(window, virtualKey, text);
            frame();
        }
        Win32_Test::pushKey(window, virtualKey, false);
        frame();
        frame();
    }
    void fadeOut(const char* overlay)
    {
        for (int i = 0; i < 100 && status(overlay) != X_OverlaidModeBase::kHidden; ++i) {
            frame();
        }
        ASSERT_EQ(status(overlay), X_OverlaidModeBase::kHidden);
    }
    Duskfall_ModeSwitch& modeSwitch() { return *static_cast<Duskfall_ModeSwitch*>(app().getModeSwitch()); }
    // Frames until the mode is current and fully faded in.
    void settleOn(const X_ModeBase* mode)
    {
        for (int i = 0; i < 200 && (modeSwitch().getCurrentMode() != mode ||
                                    modeSwitch().getTransitionState() != X_ModeSwitch::kTransitionDone);
             ++i) {
            frame();
        }
    }
    int status(const char* overlay)
    {
        return dynamic_cast<X_OverlaidModeBase*>(modeSwitch().findMode(overlay))->getStatus();
    }
    // Starts with the options, then the docks as a new game from the level command, until the game mode is current
    // and faded in.
    void startDocks(std::vector<std::string> options, Duskfall_GameMode*& game)
    {
        ASSERT_NO_FATAL_FAILURE(startWith(std::move(options)));
        for (const char* line : {"Duskfall_GameMode->GM_SetGameLevel( Normal );",
                                 "Duskfall_GameMode->GM_Init( Docks );", "X_ModeSwitch->S_ModeSwitch( game );"}) {
            const X_MessagePointer message(X_Message::parseText(line));
            X_MessageQueue::send(message.get(), X_ObjectID());
        }
        game = dynamic_cast<Duskfall_GameMode*>(modeSwitch().findMode("game"));
        ASSERT_NE(game, nullptr);
        for (int i = 0; i < 500 && !game->isLevelRunning(); ++i) {
            frame();
        }
        ASSERT_TRUE(game->isLevelRunning());
        settleOn(game);
        ASSERT_EQ(modeSwitch().getCurrentMode(), game);
    }

    Duskfall_ProgramModeServices m_programServices;
    // After the fixture's own folder: the program's modes read the staged content.
    O_FileDirectoryChange m_stagedContent{DF_CONTENT_DIR};
};

TEST_F(ProgramWindowTest, closingTheWindowEndsTheProgramThroughItsFrameLoopWithNoReport)
{
    startWith({"-window"});
    ASSERT_EQ(modeSwitch().getCurrentModeName(), "menu");
    Win32_Test::pushClose(app().getGameWindow()->m_hWnd);
    EXPECT_EQ(app().Run(), 0);
    // No box at all: the sample level that thinks ships its movement network, and the closed window gave its
    // display mode back, so the teardown needs none.
    EXPECT_TRUE(boxes().empty()) << (boxes().empty() ? "" : boxes()[0]);
    EXPECT_EQ(app().getModeSwitch(), nullptr);
}

TEST_F(ProgramWindowTest, theDeveloperKeysPressedInTheWindowReachTheModeWithTheInput)
{
    startWith({"-developer", "-developerkeys"});
    ASSERT_EQ(status("console"), X_OverlaidModeBase::kShownWithoutFocus) << "a developer's start shows the console";
    press(VK_F12);
    EXPECT_EQ(status("console"), X_OverlaidModeBase::kFadingOut) << "the menu passed the console key on";
    fadeOut("console");
    press(VK_F12);
    EXPECT_EQ(status("console"), X_OverlaidModeBase::kShownWithFocus);
    press(VK_F12);
    EXPECT_EQ(status("console"), X_OverlaidModeBase::kShownWithoutFocus) << "the console itself passed it on";

    ASSERT_EQ(status("statistics"), X_OverlaidModeBase::kHidden);
    press(VK_F11);
    EXPECT_EQ(status("statistics"), X_OverlaidModeBase::kShownWithoutFocus);

    EXPECT_EQ(quitAndRun(), 0);
}

TEST_F(ProgramWindowTest, theDeveloperKeysWithoutTheirOptionsDoNothing)
{
    startWith({});
    press(VK_F12);
    press(VK_F11);
    EXPECT_EQ(status("console"), X_OverlaidModeBase::kHidden);
    EXPECT_EQ(status("statistics"), X_OverlaidModeBase::kHidden);
    EXPECT_EQ(quitAndRun(), 0);
}

TEST_F(ProgramWindowTest, aHeldConsoleKeyTogglesTheConsoleOnceAndAKeyWithAltHeldIsTheDesktops)
{
    startWith({"-developer"});
    press(VK_F12);
    fadeOut("console");
    hold(VK_F12, 3);
    EXPECT_EQ(status("console"), X_OverlaidModeBase::kShownWithFocus) << "toggled once";
    hold(VK_F12, 3);
    EXPECT_EQ(status("console"), X_OverlaidModeBase::kShownWithoutFocus) << "and once more by the console";

    Win32_Test::pushKey(app().getGameWindow()->m_hWnd, VK_MENU, true);
    press(VK_F12);
    Win32_Test::pushKey(app().getGameWindow()->m_hWnd, VK_MENU, false);
    frame();
    EXPECT_EQ(status("console"), X_OverlaidModeBase::kShownWithoutFocus);
    EXPECT_EQ(quitAndRun(), 0);
}

// Keys held in the menu and the console, each a press, three auto-repeats and the release: what steps (the
// selection, a slider, the cursor and the text of a line being edited) goes on with every repeat; what chooses,
// leaves or ends the editing acts once per press.
TEST_F(ProgramWindowTest, heldKeysRepeatWhereTheyStepOrEditAndActOnceWhereTheyChooseOrLeave)
{
    startWith({"-developer"});
    press(VK_F12); // the developer's start shows the console
    fadeOut("console");
    auto* menu = dynamic_cast<X_MenuModeBase*>(modeSwitch().findMode("menu"));
    ASSERT_NE(menu, nullptr);
    const auto page = [menu] { return menu->getCurrentPage(); };
    const auto depth = [&page] {
        int pages = 0;
        for (const X_MenuPage* p = page(); p->getParent(); p = p->getParent()) {
            ++pages;
        }
        return pages;
    };
    // From the root page, the lines chosen with Enter page by page, then the line selected on the last.
    const auto open = [&](std::vector<int> chosen, int line) {
        menu->setCurrentPage(menu->getRootPage());
        chosen.push_back(line);
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            for (int step = 0; step < page()->getLineCount() && page()->getSelectedIndex() != chosen[i]; ++step) {
                page()->moveSelection(1);
            }
            ASSERT_EQ(page()->getSelectedIndex(), chosen[i]);
            if (i + 1 < chosen.size()) {
                press(VK_RETURN);
            }
        }
    };
    const auto note = [&page] {
        return dynamic_cast<X_MenuInputField*>(page()->getSelectedLine());
    };
    X_ScrollingTextWindow* console =
        dynamic_cast<X_ConsoleMode*>(modeSwitch().findMode("console"))->getWindow();
    // Root page: New game, Resume, Save game, Load game, Options, Developer, Quit. Options: Controls, Audio, Mouse,
    // Video, Game, Back. Audio: Music, Effects, Default volumes, Back. Developer: Training room, Note, Back.
    constexpr int kOptions = 4;
    constexpr int kAudio = 1;
    constexpr int kDeveloper = 5;
    constexpr int kNote = 1;
    struct Row
    {
        const char* name;
        std::function<void()> setUp;
        int key;
        const char* text;
        std::function<long()> measure;
        long onePress; // what one press changes
        bool repeats;  // held, the key acts again on each of its three repeats; else once
    };
    const Row rows[] = {
        {"Right steps the music slider", [&] { open({kOptions, kAudio}, 0); }, VK_RIGHT, nullptr,
         [menu] { return std::lround(menu->getSliderValue(1) * 190.0f); }, 10, true},
        {"Left steps it back", [] {}, VK_LEFT, nullptr,
         [menu] { return std::lround(menu->getSliderValue(1) * 190.0f); }, -10, true},
        {"Down steps the selection", [&] { open({kOptions}, 0); }, VK_DOWN, nullptr,
         [&page] { return static_cast<long>(page()->getSelectedIndex()); }, 1, true},
        {"Enter opens the page chosen", [&] { open({}, kOptions); }, VK_RETURN, nullptr,
         [&depth] { return static_cast<long>(depth()); }, 1, false},
        {"Escape goes back a page", [&] { open({kOptions, kAudio}, 0); }, VK_ESCAPE, nullptr,
         [&depth] { return static_cast<long>(depth()); }, -1, false},
        {"Backspace on a page goes back a page", [&] { open({kOptions, kAudio}, 0); }, VK_BACK, nullptr,
         [&depth] { return static_cast<long>(depth()); }, -1, false},
        {"a letter types into the field being edited",
         [&] {
             open({kDeveloper}, kNote);
             press(VK_RETURN);
         },
         'X', "x", [&note] { return static_cast<long>(note()->getEditedText().size()); }, 1, true},
        {"Backspace deletes in it", [] {}, VK_BACK, nullptr,
         [&note] { return static_cast<long>(note()->getEditedText().size()); }, -1, true},
        {"Enter ends the editing", [] {}, VK_RETURN, nullptr,
         [&note] { return static_cast<long>(note()->isEditing()); }, -1, false},
        {"a letter types into the console's command line", [&] { press(VK_F12); }, 'X', "x",
         [console] { return static_cast<long>(console->getInputLine().getText().size()); }, 1, true},
        {"Left steps its cursor", [] {}, VK_LEFT, nullptr,
         [console] { return static_cast<long>(console->getInputLine().getCursor()); }, -1, true},
        {"Delete deletes in it", [] {}, VK_DELETE, nullptr,
         [console] { return static_cast<long>(console->getInputLine().getText().size()); }, -1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(row.setUp());
        const long before = row.measure();
        hold(row.key, 3, row.text);
        EXPECT_EQ(row.measure() - before, row.onePress * (row.repeats ? 4 : 1));
    }
    EXPECT_EQ(quitAndRun(), 0);
}

TEST_F(ProgramWindowTest, theGameModeTakesItsQuickLoadAndEscapeKeysFromTheWindow)
{
    startWith({});
    const X_MessagePointer toGame(X_Message::parseText("X_ModeSwitch->S_ModeSwitch( \"game\" );"));
    X_MessageQueue::send(toGame.get(), X_ObjectID());
    auto* game = dynamic_cast<Duskfall_GameMode*>(modeSwitch().findMode("game"));
    ASSERT_NE(game, nullptr);
    settleOn(game);
    ASSERT_EQ(modeSwitch().getCurrentMode(), game);

    press(0x78); // F9
    EXPECT_TRUE(game->isQuickLoadQueryShown());
    EXPECT_TRUE(game->isPaused());
    press(0x1B); // Escape closes the query only
    EXPECT_FALSE(game->isPaused());
    EXPECT_EQ(modeSwitch().getCurrentMode(), game);
    press(0x1B);
    X_BasicModeBase* menu = dynamic_cast<X_BasicModeBase*>(modeSwitch().findMode("menu"));
    settleOn(menu);
    EXPECT_EQ(modeSwitch().getCurrentMode(), menu) << "the second Escape left for the menu";
    EXPECT_EQ(quitAndRun(), 0);
}
// The game's keys held, with their repeats: F9 asks once whether to load (a repeat would answer the question it
// asked), Escape held closes the question only, and held again leaves for the menu, whose root page does not take
// the repeats for its own Escape back to the game.
TEST_F(ProgramWindowTest, theGameModesKeysHeldActOncePerPress)
{
    startWith({});
    const X_MessagePointer toGame(X_Message::parseText("X_ModeSwitch->S_ModeSwitch( \"game\" );"));
    X_MessageQueue::send(toGame.get(), X_ObjectID());
    auto* game = dynamic_cast<Duskfall_GameMode*>(modeSwitch().findMode("game"));
    ASSERT_NE(game, nullptr);
    settleOn(game);
    ASSERT_EQ(modeSwitch().getCurrentMode(), game);

    hold(0x78, 3); // F9
    EXPECT_TRUE(game->isQuickLoadQueryShown());
    EXPECT_TRUE(game->isPaused());
    hold(0x1B, 3);
    EXPECT_FALSE(game->isQuickLoadQueryShown());
    EXPECT_FALSE(game->isPaused());
    EXPECT_EQ(modeSwitch().getCurrentMode(), game);
    hold(0x1B, 40);
    X_BasicModeBase* menu = dynamic_cast<X_BasicModeBase*>(modeSwitch().findMode("menu"));
    settleOn(menu);
    EXPECT_EQ(modeSwitch().getCurrentMode(), menu);
    EXPECT_EQ(quitAndRun(), 0);
}
// The docks started as a new game: the level's script flies the camera from the quay into the warehouse, the
// overview follows, and then the follow camera trails the player; the use control skips the intro (and with it
// the overview), and a developer's C key hands the view to the fly camera, which the arrow keys move.
class ProgramCameraTest : public ProgramWindowTest
{
protected:
    ProgramCameraTest() { DInput_Test::reset(); }
    ~ProgramCameraTest() override { DInput_Test::setFocus(false); }

    void startDocks(std::vector<std::string> options)
    {
        ASSERT_NO_FATAL_FAILURE(ProgramWindowTest::startDocks(std::move(options), m_game));
        // The devices read held keys while the program has the focus.
        DInput_Test::setFocus(true);
        X_InputSystem::enableAll();
    }
    // A key held in the window for the frames, then let go.
    void hold(int virtualKey, int frames)
    {
        const HWND window = app().getGameWindow()->m_hWnd;
        Win32_Test::pushKey(window, virtualKey, true);
        for (int i = 0; i < frames; ++i) {
            frame();
        }
        Win32_Test::pushKey(window, virtualKey, false);
        frame();
        frame();
    }
    std::string pathName() const
    {
        const X_CameraPath* path = m_game->getCameras()->getCurrentPath();
        if (path == nullptr) {
            return "none";
        }
        for (const char* name : {"LevelIntro", "LevelOverview", "PauseCamera"}) {
            if (m_game->getCameras()->findPath(name) == path) {
                return name;
            }
        }
        return "another";
    }
    std::string probeRoom() const
    {
        const X_LevelRuntimeRoom* room = m_game->getCameras()->getProbeRoom();
        return room ? room->getName()->c_str() : "none";
    }

    Duskfall_GameMode* m_game = nullptr;
};

TEST_F(ProgramCameraTest, aNewGameInTheDocksFliesTheIntroAndTheOverviewThenFollowsBehindThePlayer)
{
    startDocks({});
    EXPECT_EQ(pathName(), "LevelIntro");
    EXPECT_EQ(probeRoom(), "Quay");
    // The intro lasts 4 s on the game's clock, the overview 1 s more; the frames are 0.02 s.
    for (int i = 0; i < 210 && pathName() == "LevelIntro"; ++i) {
        frame();
    }
    EXPECT_EQ(pathName(), "LevelOverview");
    EXPECT_EQ(probeRoom(), "Warehouse") << "through the door";
    for (int i = 0; i < 80 && m_game->isCameraPathRunning(); ++i) {
        frame();
    }
    ASSERT_FALSE(m_game->isCameraPathRunning());
    frame();

    ASSERT_EQ(m_game->getCamera(), &m_game->getPlayerCamera());
    const X_Character& player = *m_game->getPlayer();
    const Duskfall_PlayerCamera& camera = m_game->getPlayerCamera();
    ASSERT_EQ(camera.getRoom(), player.getRoom());
    using V3 = M_Vector3Template<float>;
    const V3 facing = player.getMatrix().R.row[2];
    const V3 fromPlayer = camera.getPosition() - player.getPosition();
    EXPECT_LT(fromPlayer.dot(facing), -0.5f) << "behind the player";
    EXPECT_GT(fromPlayer.y, 0.0f) << "above its centre";
    EXPECT_LT(fromPlayer.length(), 5.0f);
    EXPECT_GT(camera.getMatrix().R.row[2].dot(facing), 0.9f) << "looking along the player's aim";

    // A new game puts its characters in the scene: the camera has drawn the player (it marks only what hands it a
    // mesh to draw), and the guard holds its mesh as well.
    EXPECT_GE(player.getLastRenderedFrame(), 0) << "the player drawn";
    const Duskfall_GameMode::CharacterInLevel* guard = m_game->findCharacterByName("Guard");
    ASSERT_NE(guard, nullptr);
    EXPECT_NE(guard->character->getMesh(), nullptr);
    EXPECT_EQ(quitAndRun(), 0);
}

TEST_F(ProgramCameraTest, theUseKeySkipsTheIntroAndTheDevelopersCKeyGivesTheFlyCameraTheArrowKeysMove)
{
    startDocks({"-developer", "-developerkeys"});
    // Long enough into the intro for it to have hidden the HUD.
    for (int i = 0; i < 40; ++i) {
        frame();
    }
    ASSERT_EQ(pathName(), "LevelIntro");
    const auto* hud = dynamic_cast<Duskfall_HUDMode*>(modeSwitch().findMode("HUD"));
    ASSERT_NE(hud, nullptr);
    ASSERT_EQ(hud->getTargetVisibility(), 0.0f);
    hold('E', 1);
    EXPECT_FALSE(m_game->isCameraPathRunning()) << "a skipped intro starts no overview";
    EXPECT_EQ(hud->getTargetVisibility(), 1.0f) << "the HUD comes back";
    EXPECT_EQ(m_game->getCamera(), &m_game->getPlayerCamera());

    press(Duskfall_GameMode::kCameraKey);
    Duskfall_FlyCamera& fly = m_game->getFlyCamera();
    ASSERT_EQ(m_game->getCamera(), &fly);
    const M_Vector3Template<float> start = fly.getPosition();
    const M_Vector3Template<float> forward = fly.getMatrix().R.row[2];
    const M_Vector3Template<float> playerAt = m_game->getPlayer()->getPosition();
    hold(VK_UP, 25);
    EXPECT_GT((fly.getPosition() - start).dot(forward), 1.0f) << "flown forward";
    EXPECT_EQ(m_game->getPlayer()->getPosition(), playerAt) << "the player stands while the camera flies";

    press(Duskfall_GameMode::kCameraKey); // the camera frozen, the player's controls back
    const M_Vector3Template<float> frozen = fly.getPosition();
    hold(VK_UP, 5);
    EXPECT_EQ(fly.getPosition(), frozen);
    press(Duskfall_GameMode::kCameraKey);
    EXPECT_EQ(m_game->getCamera(), &m_game->getPlayerCamera());
    EXPECT_EQ(quitAndRun(), 0);
}

// A developer's new game shows the console's lines: the intro's flight hands over to the overview without a word,
// whether it plays out or the player skips it.
TEST_F(ProgramCameraTest, aDevelopersNewGamePrintsNoCameraPathWarningWhetherTheIntroPlaysOutOrIsSkipped)
{
    startDocks({"-developer"});
    const auto* console = dynamic_cast<X_ConsoleMode*>(modeSwitch().findMode("console"));
    ASSERT_NE(console, nullptr);
    const auto consoleText = [console]() {
        const X_ScrollingTextWindow* window = console->getWindow();
        std::string text;
        for (int i = window->getStoredLineCount() - 1; i >= 0; --i) {
            text += window->getStoredLine(i);
        }
        return text;
    };
    for (int i = 0; i < 300 && m_game->isCameraPathRunning(); ++i) {
        frame();
    }
    ASSERT_FALSE(m_game->isCameraPathRunning());

    // The level's own start line again, the flight skipped halfway.
    const X_MessagePointer intro(X_Message::parseText("player->CAM_AnimateAbsolute( LevelIntro, Quay );"));
    X_MessageQueue::send(intro.get(), X_ObjectID());
    for (int i = 0; i < 100; ++i) {
        frame();
    }
    ASSERT_EQ(pathName(), "LevelIntro");
    hold('E', 1);
    EXPECT_FALSE(m_game->isCameraPathRunning()) << "a skipped intro starts no overview";

    const std::string lines = consoleText();
    EXPECT_EQ(lines.find("Absolute path was not active"), std::string::npos) << lines;
    EXPECT_EQ(quitAndRun(), 0);
}

// The player's weapons as the pickups read them: its arsenal. With the pistol selected and in hand the player owns
// it; a box of pistol rounds it walks onto is left lying while the pocket has no room (the docks give the pistol
// rounds without end), and taken once the pocket is an ordinary one with room.
TEST_F(ProgramCameraTest, pistolRoundsThePlayerWalksOntoAreTakenOnlyWhileItsPocketHasRoom)
{
    startDocks({});
    for (int i = 0; i < 40; ++i) {
        frame();
    }
    hold('E', 1); // the intro skipped
    ASSERT_FALSE(m_game->isCameraPathRunning());
    X_Character& player = *m_game->getPlayer();
    X_WeaponArsenal& arsenal = *player.getWeaponArsenal();
    const int pistol = arsenal.getWeaponIDByName("Pistol");
    if (!arsenal.hasActiveWeapon()) {
        player.selectStartWeapon(pistol);
    }
    for (int i = 0; i < 10; ++i) {
        frame();
    }
    ASSERT_TRUE(arsenal.hasActiveWeapon());
    ASSERT_EQ(arsenal.getActiveWeaponID(), pistol);
    EXPECT_TRUE(player.hasWeapon(pistol)) << "the pistol in hand is owned";
    EXPECT_TRUE(m_game->getPlayerCharacter()->hasWeapon(pistol));

    X_WeaponInventoryEntry& pocket = *arsenal.getInventoryEntry(pistol);
    ASSERT_TRUE(pocket.isInfinite());
    ASSERT_FALSE(player.canTakeAmmo(pistol)) << "no room in a pocket without end";
    // A box of the sample's pistol rounds placed on the quay a step and a half before the player, who walks over it
    // (the sample skeleton walks forward only).
    using V3 = M_Vector3Template<float>;
    const auto walkOverRounds = [&](const char* placement) {
        const V3 start = player.getPosition();
        const V3 ahead = start + player.getMatrix().R.row[2] * 1.5f + V3(0.0f, -0.4f, 0.0f);
        m_game->getLevelItems()->createPlacedItem(
            "PistolAmmo", player.getRoom(), M_Matrix4x3Template<float>(M_Matrix3Template<float>(), ahead), placement);
        X_LevelItem* rounds = m_game->getLevelItems()->findPlacedItem(placement);
        hold('W', 40);
        EXPECT_GT((player.getPosition() - start).length(), 2.0f) << "walked over the box";
        return rounds;
    };
    const int endless = arsenal.getTotalAmmo(pistol);
    const X_LevelItem* lying = walkOverRounds("FirstRounds");
    ASSERT_NE(lying, nullptr);
    EXPECT_TRUE(lying->isInRoom()) << "left lying: the pocket has no room";
    EXPECT_EQ(arsenal.getTotalAmmo(pistol), endless);

    pocket.setInfinite(false);
    pocket.useAmmo(pocket.getAmmo());
    ASSERT_TRUE(player.canTakeAmmo(pistol));
    const int before = arsenal.getTotalAmmo(pistol);
    const X_LevelItem* taken = walkOverRounds("SecondRounds");
    ASSERT_NE(taken, nullptr);
    EXPECT_FALSE(taken->isInRoom()) << "taken into a pocket with room";
    EXPECT_EQ(arsenal.getTotalAmmo(pistol), before + 24) << "the box's 24 rounds";
    EXPECT_EQ(quitAndRun(), 0);
}

// The start-up video, the sample content's generated intro, as the start plays it in the game window: read on a
// clock that moves a twentieth of a second at each look, so that the play goes the same way on any machine.
class ProgramStartupVideoTest : public ProgramWindowTest
{
protected:
    ProgramStartupVideoTest()
    {
        DShow_Test::clear();
        DShow_Test::setClockStep(kReadingStep);
    }
    ~ProgramStartupVideoTest() override
    {
        DShow_Test::setClockStep(-1);
        DShow_Test::setOnPicture(nullptr);
        DShow_Test::captureScreen(false);
    }
    static long positionReads()
    {
        return std::count_if(DShow_Test::calls().begin(), DShow_Test::calls().end(),
                             [](const char* call) { return std::string(call) == "position read"; });
    }
    static constexpr LONGLONG kReadingStep = 500'000;
};

TEST_F(ProgramStartupVideoTest, theIntroPlaysInTheGameWindowToItsEndShowingItsPictures)
{
    DShow_Test::captureScreen(true);
    startWith({}, true);
    const ClipShape intro = ClipWriter::introShape();
    std::vector<int> every(static_cast<std::size_t>(intro.frameCount));
    std::iota(every.begin(), every.end(), 0);
    EXPECT_EQ(DShow_Test::shownPictures(), every);
    // Its length read a twentieth of a second at a time: the reading at its end stops it, not one before.
    const long expectedReads = intro.frameCount * (10'000'000 / intro.framesPerSecond) / kReadingStep;
    EXPECT_EQ(positionReads(), expectedReads);

    // The screen at the last picture: the generated frame, as large as the window allows with its shape kept.
    int width = 0;
    int height = 0;
    std::vector<unsigned char> screen;
    ASSERT_TRUE(DShow_Test::lastScreen(width, height, screen));
    std::vector<std::uint8_t> frame(std::size_t(intro.width) * intro.height * 3);
    ClipWriter::drawIntroFrame(intro.frameCount - 1, frame);
    const double scale = std::min(double(width) / intro.width, double(height) / intro.height);
    const int left = (width - int(intro.width * scale + 0.5)) / 2;
    const int top = (height - int(intro.height * scale + 0.5)) / 2;
    int compared = 0;
    int matching = 0;
    // The middle of every 4 x 4 block of the picture (the title's letters are drawn in such blocks).
    for (int y = 2; y < intro.height; y += 4) {
        for (int x = 2; x < intro.width; x += 4) {
            const std::uint8_t* expected = &frame[(std::size_t(y) * intro.width + x) * 3];
            const int sx = left + int((x + 0.5) * scale);
            const int sy = top + int((y + 0.5) * scale);
            const unsigned char* seen = &screen[(std::size_t(sy) * width + sx) * 3];
            bool near = true;
            for (int c = 0; c < 3; ++c) {
                near = near && std::abs(int(seen[c]) - int(expected[c])) <= 40;
            }
            ++compared;
            matching += near ? 1 : 0;
        }
    }
    EXPECT_GE(matching * 100, compared * 95) << matching << " of " << compared << " points match the frame";
    if (top > 0) {
        const unsigned char* bar = &screen[(std::size_t(top / 2) * width + width / 2) * 3];
        EXPECT_LT(bar[0] + bar[1] + bar[2], 10) << "black above the picture";
    }
    EXPECT_EQ(modeSwitch().getCurrentModeName(), "menu") << "the start went on";
    EXPECT_EQ(quitAndRun(), 0);
}

TEST_F(ProgramStartupVideoTest, aKeyPressedInTheGameWindowEndsTheIntroAfterOneMoreLookAndIsTaken)
{
    long readsAtKey = -1;
    DShow_Test::setOnPicture([&](int number) {
        if (number == 3) {
            readsAtKey = positionReads();
            Win32_Test::pushKey(app().getGameWindow()->m_hWnd, VK_SPACE, true);
        }
    });
    commandLine({"-nodialog"});
    ASSERT_TRUE(start());
    ASSERT_GT(readsAtKey, 0);
    EXPECT_EQ(DShow_Test::shownPictures(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(positionReads(), readsAtKey + 1) << "one pause after the key, then the end";
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE)) << "the key was taken";
    // Let go of it, or the keyboard's state would hold Space down for the tests after this one.
    Win32_Test::pushKey(app().getGameWindow()->m_hWnd, VK_SPACE, false);
    EXPECT_EQ(quitAndRun(), 0);
}

TEST_F(ProgramStartupVideoTest, theSkipStartupSwitchSkipsTheIntro)
{
    startWith({});
    EXPECT_TRUE(DShow_Test::calls().empty());
    EXPECT_TRUE(DShow_Test::shownPictures().empty());
    EXPECT_EQ(quitAndRun(), 0);
}

// As ProgramWindowTest, drawing through the render-driver plug-in beside the program, headless, so that the front
// buffer holds what a player would see.
class ProgramConsoleTest : public ProgramWindowTest
{
protected:
    // Each character as the key that typed it.
    void type(const std::string& text)
    {
        const HWND window = app().getGameWindow()->m_hWnd;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char typed[2] = {text[i], '\0'};
            Win32_Test::pushKey(window, 'A', true, typed);
            Win32_Test::pushKey(window, 'A', false);
            if (i % 16 == 15) {
                frame();
            }
        }
        // The keys reach the typed buffer in one frame and the console in the next.
        frame();
        frame();
    }
    X_ConsoleMode& console() { return *dynamic_cast<X_ConsoleMode*>(modeSwitch().findMode("console")); }
    std::string consoleText()
    {
        const X_ScrollingTextWindow* window = console().getWindow();
        std::string text;
        for (int i = window->getStoredLineCount() - 1; i >= 0; --i) {
            text += window->getStoredLine(i);
        }
        return text;
    }
    G_Image screen()
    {
        G_Image image;
        app().getRenderer()->getScreenShot(image);
        return image;
    }
    // Pixels of the rows y0 to y1 (exclusive) that are much brighter than in the picture before: the console's
    // text over the menu's dark background.
    static int newTextPixels(const G_Image& before, const G_Image& after, int y0, int y1)
    {
        const auto brightness = [](const G_Image& image, int x, int y) {
            const unsigned char* p = image.getPixel(x, y);
            return p[0] + p[1] + p[2];
        };
        int count = 0;
        for (int y = y0; y < y1 && y < after.getHeight(); ++y) {
            for (int x = 0; x < after.getWidth(); ++x) {
                count += brightness(after, x, y) > brightness(before, x, y) + 150 ? 1 : 0;
            }
        }
        return count;
    }
    // Of the new text pixels of the rows y0 to y1 (exclusive), those whose colour leans to the strong channel
    // over the weak one by a margin (channels 0 red, 1 green, 2 blue).
    static int leaningTextPixels(const G_Image& before, const G_Image& after, int y0, int y1, int strong, int weak)
    {
        const auto brightness = [](const unsigned char* p) { return p[0] + p[1] + p[2]; };
        int count = 0;
        for (int y = y0; y < y1 && y < after.getHeight(); ++y) {
            for (int x = 0; x < after.getWidth(); ++x) {
                const unsigned char* p = after.getPixel(x, y); // B, G, R, A
                const bool text = brightness(p) > brightness(before.getPixel(x, y)) + 150;
                count += text && p[2 - strong] > p[2 - weak] + 30 ? 1 : 0;
            }
        }
        return count;
    }

    // New text pixels inside the text's rectangle on the screen.
    static int newTextPixels(const G_Image& before, const G_Image& after, const P_Text& text)
    {
        const auto brightness = [](const G_Image& image, int x, int y) {
            const unsigned char* p = image.getPixel(x, y);
            return p[0] + p[1] + p[2];
        };
        int count = 0;
        const int left = static_cast<int>(text.getLeft());
        const int top = static_cast<int>(text.getTop());
        for (int y = std::max(top, 0); y < top + static_cast<int>(text.getHeight()) && y < after.getHeight(); ++y) {
            for (int x = std::max(left, 0); x < left + static_cast<int>(text.getWidth()) && x < after.getWidth(); ++x) {
                count += brightness(after, x, y) > brightness(before, x, y) + 150 ? 1 : 0;
            }
        }
        return count;
    }

    DriverPathScope m_renderDriver{DF_D3D8DRIVER_PLUGIN};
};

TEST_F(ProgramConsoleTest, f12OpensTheConsoleWhoseTypedStatementsReachTheirReceiversAndShowOnTheScreen)
{
    startWith({"-developer", "-profile", "-enableloadingstats", "-window"});
    ASSERT_EQ(status("console"), X_OverlaidModeBase::kShownWithoutFocus);
    const std::string startLines = consoleText();
    EXPECT_FALSE(startLines.empty()) << "the start's developer lines are in the console";
    EXPECT_FALSE(console().getWindow()->isCommandLineVisible());
    press(VK_F12);
    fadeOut("console");
    frame();
    const G_Image without = screen();

    press(VK_F12);
    ASSERT_EQ(status("console"), X_OverlaidModeBase::kShownWithFocus);
    EXPECT_TRUE(console().getWindow()->isCommandLineVisible());
    EXPECT_EQ(consoleText().substr(0, startLines.size()), startLines) << "kept while hidden";

    type("X_ConsoleMode->CM_Help();");
    EXPECT_EQ(console().getWindow()->getInputLine().getText(), "X_ConsoleMode->CM_Help();");
    press(VK_RETURN);
    std::string text = consoleText();
    EXPECT_NE(text.find("> X_ConsoleMode->CM_Help();\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Messages:\n"), std::string::npos) << text;
    EXPECT_NE(text.find("S_ModeSwitch( %s );\n"), std::string::npos) << "the program's messages are listed";
    EXPECT_NE(text.find("Aliases:\ncls : X_ConsoleMode->CM_Clear();\n\nhelp : X_ConsoleMode->CM_Help();\n"),
              std::string::npos)
        << text;

    type("Nobody->CM_Clear();");
    press(VK_RETURN);
    text = consoleText();
    EXPECT_NE(text.find("> Nobody->CM_Clear();\nError: "), std::string::npos) << text;
    type("help");
    press(VK_RETURN);
    text = consoleText();
    EXPECT_NE(text.find("Messages:\n", text.find("> X_ConsoleMode->CM_Help();\n", text.find("Error: "))),
              std::string::npos)
        << "the alias stands for its statement: " << text;

    frame();
    const G_Image with = screen();
    ASSERT_EQ(with.getWidth(), 640);
    ASSERT_EQ(with.getHeight(), 480);
    EXPECT_GT(newTextPixels(without, with, 0, 240), 2000) << "the window's rows carry text";
    EXPECT_GT(newTextPixels(without, with, 242, 254), 10) << "the prompt row carries the prompt and the cursor";
    EXPECT_EQ(newTextPixels(without, with, 300, 480), 0) << "nothing below the console";
    // The statements' words keep the console's colours on the screen: receivers yellow, aliases green. White
    // text over the purple background never leans to green; the aliases are only a few thin glyphs.
    constexpr int red = 0, green = 1, blue = 2;
    EXPECT_GT(leaningTextPixels(without, with, 0, 240, red, blue), 100) << "yellow receivers";
    EXPECT_GT(leaningTextPixels(without, with, 0, 240, green, red), 20) << "green aliases";

    press(VK_F12);
    EXPECT_EQ(status("console"), X_OverlaidModeBase::kShownWithoutFocus) << "the focus goes back to the menu";
    EXPECT_FALSE(console().getWindow()->isCommandLineVisible());
    frame();
    EXPECT_EQ(newTextPixels(without, screen(), 242, 254), 0) << "the prompt row is empty again";
    EXPECT_EQ(quitAndRun(), 0);
}

// A developer's docks: the network calculated at the level start from the console's line, then F8 held in the
// game window draws every node as a small cross in the hue of its openness, from red (closed) through green to
// blue (open), over the rooms; let go, the crosses are gone.
TEST_F(ProgramConsoleTest, f8HeldOverTheCalculatedDocksNetworkDrawsItsNodesInTheirOpennessHues)
{
    const ProgramSession copy{kDocksNetwork};
    const O_FileDirectoryChange inside(copy.content().string().c_str());
    startWith({"-developer", "-developerkeys", "-window"});
    for (const char* line : {"Duskfall_GameMode->GM_SetGameLevel( Normal );",
                             "Duskfall_GameMode->GM_InitAndCalcAI( Docks );", "X_ModeSwitch->S_ModeSwitch( game );"}) {
        const X_MessagePointer message(X_Message::parseText(line));
        X_MessageQueue::send(message.get(), X_ObjectID());
    }
    auto* game = dynamic_cast<Duskfall_GameMode*>(modeSwitch().findMode("game"));
    ASSERT_NE(game, nullptr);
    for (int i = 0; i < 500 && !game->isLevelRunning(); ++i) {
        frame();
    }
    ASSERT_TRUE(game->isLevelRunning());
    ASSERT_TRUE(std::filesystem::exists(copy.content() / kDocksNetwork)) << "the network was calculated";
    // The intro's flight moves the view from frame to frame: skipped, the camera follows the standing player.
    game->getCameras()->abortPath();
    settleOn(game);
    // The HUD's bars follow the player from frame to frame; hidden, only the crosses can change the picture.
    const X_MessagePointer hideHud(X_Message::parseText("Duskfall_HUDMode->DFHM_EnableHUD( 0 );"));
    X_MessageQueue::send(hideHud.get(), X_ObjectID());
    // The chimney's smoke moves from frame to frame: stopped and left to die out, it changes nothing either. The
    // six seconds also see the tutorial line the intro's end printed fade in, stand and go.
    const X_MessagePointer stopSmoke(X_Message::parseText("Chimney->PS_StopAllEmissions( \"\" );"));
    X_MessageQueue::send(stopSmoke.get(), X_ObjectID());
    for (int i = 0; i < 300; ++i) {
        frame();
    }

    const HWND window = app().getGameWindow()->m_hWnd;
    frame();
    frame();
    const G_Image without = screen();
    Win32_Test::pushKey(window, VK_F8, true);
    frame();
    frame();
    const G_Image with = screen();
    Win32_Test::pushKey(window, VK_F8, false);
    frame();
    frame();
    const G_Image released = screen();
    ASSERT_EQ(with.getWidth(), 640);
    ASSERT_EQ(with.getHeight(), 480);

    // A node's openness is the free run along its four slots over three spacings, each run at most two: twelfths
    // from 0 to 8, their hues 20 degrees apart from red to a green leaning to blue.
    const std::uint32_t hues[] = {0xff0000, 0xff5500, 0xffaa00, 0xffff00, 0xaaff00,
                                  0x55ff00, 0x00ff00, 0x00ff55, 0x00ffaa};
    // Per hue, the pixels of the picture in that colour that the picture before did not have there.
    const auto newPixels = [&hues](const G_Image& before, const G_Image& after) {
        std::map<std::uint32_t, int> counts;
        int others = 0;
        for (int y = 0; y < after.getHeight(); ++y) {
            for (int x = 0; x < after.getWidth(); ++x) {
                const unsigned char* p = after.getPixel(x, y); // B, G, R, A
                const unsigned char* q = before.getPixel(x, y);
                if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) {
                    continue;
                }
                const std::uint32_t colour = std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
                if (std::find(std::begin(hues), std::end(hues), colour) != std::end(hues)) {
                    ++counts[colour];
                } else {
                    ++others;
                }
            }
        }
        return std::make_pair(counts, others);
    };
    const auto [shown, othersShown] = newPixels(without, with);
    int crossPixels = 0;
    for (const auto& [colour, count] : shown) {
        crossPixels += count;
    }
    EXPECT_GT(crossPixels, 1000) << "the crosses of the nodes in view";
    EXPECT_GE(shown.size(), 3u) << "nodes of several opennesses, each in its own hue";
    EXPECT_LT(othersShown, crossPixels / 20) << "nothing else changed on the screen but the crosses";
    EXPECT_TRUE(newPixels(without, released).first.empty()) << "let go, no cross stays";
    EXPECT_EQ(quitAndRun(), 0);
}

// F11 shows the statistics overlay over the menu: the frame rate and the game's lines where statistics.txt puts
// them; its message switches on the profile table of the last frame; F11 again hides it, and the profile restarts
// at the next display.
TEST_F(ProgramConsoleTest, f11ShowsTheStatisticsOverlayWithTheFrameRateTheGamesLinesAndTheProfileTable)
{
    startWith({"-developerkeys", "-profile", "-window"});
    frame();
    const G_Image without = screen();
    press(VK_F11);
    ASSERT_EQ(status("statistics"), X_OverlaidModeBase::kShownWithoutFocus);
    for (int i = 0; i < 6; ++i) {
        frame();
    }
    auto* statistics = dynamic_cast<Duskfall_StatisticsMode*>(modeSwitch().findMode("statistics"));
    ASSERT_NE(statistics, nullptr);

    O_Script script(DF_CONTENT_DIR "/data/statistics/statistics.txt");
    float fps[3] = {};
    float game[Duskfall_StatisticsMode::kGameTexts][3] = {};
    const O_Script::Variables general[] = {{"fpsPosition", fps, nullptr, O_Script::t_float3}, {}};
    script.parse(general, "general", 0, false);
    const O_Script::Variables duskfall[] = {
        {"TimeMultiplierPosition", game[0], nullptr, O_Script::t_float3},
        {"PlayerNamePosition", game[1], nullptr, O_Script::t_float3},
        {"PlayerHealthPosition", game[2], nullptr, O_Script::t_float3},
        {"PlayerSkinIndexPosition", game[3], nullptr, O_Script::t_float3},
        {"PlayerVelocityPosition", game[4], nullptr, O_Script::t_float3},
        {"PlayerGravityVelocityPosition", game[5], nullptr, O_Script::t_float3},
        {"PlayerAnimationVelocityPosition", game[6], nullptr, O_Script::t_float3},
        {},
    };
    script.parse(duskfall, "duskfall", 0, false);

    const G_Image with = screen();
    const P_Text& rate = *statistics->getLine(X_StatisticsMode::Line::Fps);
    EXPECT_EQ(rate.getText().rfind("FPS: ", 0), 0u) << rate.getText();
    EXPECT_EQ(rate.getX(), fps[0]);
    EXPECT_EQ(rate.getY(), fps[1]);
    EXPECT_GT(newTextPixels(without, with, rate), 20) << rate.getText();
    for (int i = 0; i < Duskfall_StatisticsMode::kGameTexts; ++i) {
        const P_Text& text = *statistics->getGameText(Duskfall_StatisticsMode::GameText(i));
        SCOPED_TRACE(text.getText());
        EXPECT_EQ(text.getX(), game[i][0]);
        EXPECT_EQ(text.getY(), game[i][1]);
        EXPECT_GT(newTextPixels(without, with, text), 20);
    }
    EXPECT_EQ(statistics->getGameText(Duskfall_StatisticsMode::GameText::PlayerName)->getText(), "Player --")
        << "the menu runs no level";

    const X_MessagePointer showProfile(
        X_Message::parseText("Duskfall_StatisticsMode->DFSM_EnableProfileInformation( 1 );"));
    X_MessageQueue::send(showProfile.get(), X_ObjectID());
    frame();
    const G_Image profiled = screen();
    const P_Text* rendering = nullptr;
    for (int i = 0; i < Duskfall_StatisticsMode::kProfileTexts; ++i) {
        const P_Text* text = statistics->getProfileText(i);
        if (text->getText().rfind("Rendering ", 0) == 0) {
            rendering = text;
        }
    }
    ASSERT_NE(rendering, nullptr) << "the frame's sections are listed";
    EXPECT_GT(newTextPixels(without, profiled, *rendering), 20);

    press(VK_F11);
    EXPECT_EQ(status("statistics"), X_OverlaidModeBase::kFadingOut);
    for (int i = 0; i < 3 && statistics->isProfileResetPending(); ++i) {
        frame();
    }
    EXPECT_FALSE(statistics->isProfileResetPending());
    EXPECT_EQ(O_Profile::request(), nullptr) << "the display after the hide reset the profile";
    fadeOut("statistics");
    frame();
    EXPECT_EQ(newTextPixels(without, screen(), rate), 0) << "hidden again";
    EXPECT_EQ(quitAndRun(), 0);
}

// The graphic novel between levels, played in the game window: a note picked up by a script plays when the story
// switches to the novel, the window's keys stop it and return to the game, and a page left alone ends by itself.
// The HUD draws its fade layer over the running docks: a fade to opaque black sent as a script line covers the
// whole frame once its second is over.
TEST_F(ProgramConsoleTest, aFadeToBlackSentToTheHudCoversTheRunningDocks)
{
    Duskfall_GameMode* game = nullptr;
    ASSERT_NO_FATAL_FAILURE(startDocks({"-window"}, game));
    const auto litPixels = [](const G_Image& image) {
        int lit = 0;
        for (int y = 0; y < image.getHeight(); ++y) {
            for (int x = 0; x < image.getWidth(); ++x) {
                const unsigned char* p = image.getPixel(x, y); // B, G, R, A
                lit += std::max({p[0], p[1], p[2]}) > 8 ? 1 : 0;
            }
        }
        return lit;
    };
    frame();
    ASSERT_GT(litPixels(screen()), 10000) << "the docks are seen";

    const X_MessagePointer fade(
        X_Message::parseText("Duskfall_HUDMode->DFHM_FadeToColor( 0x00000000, 0x000000ff, 1 );"));
    X_MessageQueue::send(fade.get(), X_ObjectID());
    for (int i = 0; i < 60; ++i) {
        frame();
    }
    EXPECT_EQ(litPixels(screen()), 0) << "the frame is black";
    EXPECT_EQ(quitAndRun(), 0);
}

// The HUD over the running docks: the bullet-time bar in its colour inside the rectangle hud.txt gives it, the
// pistol's picture and its ammunition; with the HUD switched off the same places show the level.
TEST_F(ProgramConsoleTest, theHudShowsTheBulletTimeBarAndThePistolOverTheRunningDocks)
{
    startWith({"-window"});
    for (const char* line : {"Duskfall_GameMode->GM_SetGameLevel( Normal );", "Duskfall_GameMode->GM_Init( Docks );",
                             "X_ModeSwitch->S_ModeSwitch( game );"}) {
        const X_MessagePointer message(X_Message::parseText(line));
        X_MessageQueue::send(message.get(), X_ObjectID());
    }
    auto* game = dynamic_cast<Duskfall_GameMode*>(modeSwitch().findMode("game"));
    ASSERT_NE(game, nullptr);
    for (int i = 0; i < 500 && !game->isLevelRunning(); ++i) {
        frame();
    }
    ASSERT_TRUE(game->isLevelRunning());
    settleOn(game);
    for (int i = 0; i < 10; ++i) {
        frame();
    }
    // Pixels of a rectangle (x0, y0)-(x1, y1) in the bar's yellow (0xe0c040 over the grey picture), which the
    // docks' greys are not.
    const auto barColoured = [](const G_Image& image, int x0, int y0, int x1, int y1) {
        int count = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const unsigned char* p = image.getPixel(x, y); // B, G, R, A
                count += p[2] - p[0] > 40 && p[1] - p[0] > 30 ? 1 : 0;
            }
        }
        return count;
    };
    const auto differing = [](const G_Image& a, const G_Image& b, int x0, int y0, int x1, int y1) {
        int count = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const unsigned char* p = a.getPixel(x, y);
                const unsigned char* q = b.getPixel(x, y);
                count += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24 ? 1 : 0;
            }
        }
        return count;
    };
    const G_Image withHud = screen();
    ASSERT_EQ(withHud.getWidth(), 640);
    // The bar stands on (52, 460), 24 wide; its lowest 16 lines are drawn whatever bullet time is left.
    const int barArea = 20 * 14;
    EXPECT_GT(barColoured(withHud, 54, 444, 74, 458), barArea * 3 / 4) << "the bar in its normal colour";
    EXPECT_LT(barColoured(withHud, 100, 444, 120, 458), barArea / 4) << "not beside it";

    const X_MessagePointer off(X_Message::parseText("Duskfall_HUDMode->DFHM_EnableHUD( 0 );"));
    X_MessageQueue::send(off.get(), X_ObjectID());
    frame();
    frame();
    const G_Image withoutHud = screen();
    EXPECT_LT(barColoured(withoutHud, 54, 444, 74, 458), barArea / 4) << "the bar goes with the HUD";
    EXPECT_GT(differing(withHud, withoutHud, 514, 434, 550, 462), 36 * 28 / 2) << "the pistol's picture";
    EXPECT_GT(differing(withHud, withoutHud, 560, 440, 600, 456), 8) << "the ammunition in the pocket";
    EXPECT_EQ(quitAndRun(), 0);
}

// F9 over the running docks asks first: the question stands within the screen, its last characters drawn inside it.
TEST_F(ProgramConsoleTest, theQuickLoadQuestionOverTheRunningDocksIsDrawnWhollyOnTheScreen)
{
    Duskfall_GameMode* game = nullptr;
    ASSERT_NO_FATAL_FAILURE(startDocks({"-window"}, game));
    const X_MessagePointer hudOn(X_Message::parseText("Duskfall_HUDMode->DFHM_ChangeHUDVisibility( 1, 0 );"));
    X_MessageQueue::send(hudOn.get(), X_ObjectID());
    frame();
    const G_Image without = screen();
    press(0x78); // F9
    ASSERT_TRUE(game->isQuickLoadQueryShown());
    for (int i = 0; i < 20; ++i) {
        frame(); // the question's fade-in
    }
    const G_Image with = screen();
    ASSERT_EQ(with.getWidth(), 640);
    const auto* hud = dynamic_cast<Duskfall_HUDMode*>(modeSwitch().findMode("HUD"));
    ASSERT_NE(hud, nullptr);
    const P_Text& question =
        hud->getDisplays()->inventory[Duskfall_HUDModeMessage_PrintInventory::kPauseSlot]->getEngineText();
    ASSERT_EQ(question.getText().rfind("Load the last saved game?", 0), 0u) << question.getText();
    const float left = question.getLeft();
    const float right = left + question.getWidth();
    EXPECT_GE(left, 0.0f);
    EXPECT_LE(right, 640.0f) << "the question ends past the screen's right edge";
    // The text's last 5 %: "playing." in the sample, as drawn.
    int ending = 0;
    const int from = static_cast<int>(right - question.getWidth() * 0.05f);
    const int top = static_cast<int>(question.getTop());
    for (int y = std::max(top, 0); y < top + static_cast<int>(question.getHeight()) && y < 480; ++y) {
        for (int x = std::max(from, 0); x < static_cast<int>(right) && x < 640; ++x) {
            const unsigned char* p = with.getPixel(x, y);
            const unsigned char* q = without.getPixel(x, y);
            ending += p[0] + p[1] + p[2] > q[0] + q[1] + q[2] + 60 ? 1 : 0;
        }
    }
    EXPECT_GT(ending, 10) << "the question's end is drawn";
    EXPECT_EQ(quitAndRun(), 0);
}

// The player's crosshair over the running docks: the pistol's white crosshair mesh where the cast stops, drawn by the
// camera through the render driver; not while the intro's flight runs, nor with the crosshair switched off.
TEST_F(ProgramConsoleTest, thePlayersCrosshairMeshIsDrawnAtTheCastsEndButNotDuringTheIntro)
{
    Duskfall_GameMode* game = nullptr;
    ASSERT_NO_FATAL_FAILURE(startDocks({"-window"}, game));
    const X_MessagePointer hideHud(X_Message::parseText("Duskfall_HUDMode->DFHM_EnableHUD( 0 );"));
    X_MessageQueue::send(hideHud.get(), X_ObjectID());
    // Pixels bright and white with the crosshair that were not so without it, and their bounds.
    struct Shown
    {
        int count = 0;
        int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    };
    const auto crosshairPixels = [](const G_Image& with, const G_Image& without) {
        Shown shown;
        for (int y = 0; y < with.getHeight(); ++y) {
            for (int x = 0; x < with.getWidth(); ++x) {
                const unsigned char* p = with.getPixel(x, y); // B, G, R, A
                const unsigned char* q = without.getPixel(x, y);
                const bool white = std::min({p[0], p[1], p[2]}) > 200;
                if (white && p[0] + p[1] + p[2] > q[0] + q[1] + q[2] + 90) {
                    ++shown.count;
                    shown.left = std::min(shown.left, x);
                    shown.right = std::max(shown.right, x);
                    shown.top = std::min(shown.top, y);
                    shown.bottom = std::max(shown.bottom, y);
                }
            }
        }
        return shown;
    };
    // One frame with the crosshair switched on and one without, the world otherwise still.
    const auto shotsWithAndWithout = [&]() {
        X_Crosshair::setEnabled(true);
        frame();
        const G_Image with = screen();
        X_Crosshair::setEnabled(false);
        frame();
        const G_Image without = screen();
        X_Crosshair::setEnabled(true);
        return crosshairPixels(with, without);
    };

    ASSERT_TRUE(game->isCameraPathRunning());
    EXPECT_EQ(shotsWithAndWithout().count, 0) << "no crosshair during the intro's flight";

    game->getCameras()->abortPath();
    for (int i = 0; i < 10; ++i) {
        frame();
    }
    ASSERT_FALSE(game->isCameraPathRunning());
    // The pistol the level gave is taken up as a level start takes up the player's weapon: the pickup alone does
    // not put it in hand yet.
    X_Character& player = *game->getPlayer();
    X_WeaponArsenal& arsenal = *player.getWeaponArsenal();
    player.selectStartWeapon(arsenal.getWeaponIDByName("Pistol"));
    // The chimney's white smoke moves from frame to frame: stopped and left to die out, and the tutorial line the
    // intro's end printed gone, only the crosshair tells the two shots apart.
    const X_MessagePointer stopSmoke(X_Message::parseText("Chimney->PS_StopAllEmissions( \"\" );"));
    X_MessageQueue::send(stopSmoke.get(), X_ObjectID());
    for (int i = 0; i < 300; ++i) {
        frame();
    }
    ASSERT_TRUE(arsenal.hasActiveWeapon());
    ASSERT_EQ(arsenal.getActiveWeaponName(), "Pistol");
    ASSERT_TRUE(player.getCrosshair().isVisible()) << "the player has the controls";
    ASSERT_NE(player.getCrosshair().getMesh(), nullptr) << "the pistol's crosshair mesh";
    const Shown shown = shotsWithAndWithout();
    EXPECT_GT(shown.count, 200) << "the crosshair's triangle";
    EXPECT_LT(shown.right - shown.left, 640 / 8) << "small on the screen";
    EXPECT_LT(shown.bottom - shown.top, 480 / 8);
    // The camera looks along the aim from behind the player: the cast's end lies near the middle of the view.
    EXPECT_LT(std::abs((shown.left + shown.right) / 2 - 320), 640 / 4);
    EXPECT_LT(std::abs((shown.top + shown.bottom) / 2 - 240), 480 / 4);
    EXPECT_EQ(quitAndRun(), 0);
}

class ProgramGraphicNovelTest : public ProgramConsoleTest
{
protected:
    // Nothing held: the novel reads keys held down, and a test before may have left one down.
    ProgramGraphicNovelTest() { DInput_Test::reset(); }
    ~ProgramGraphicNovelTest() override
    {
        X_MessageQueue::clearSentTraceSink();
        DInput_Test::setFocus(false);
    }

    Duskfall_GraphicNovelMode& novel()
    {
        return *dynamic_cast<Duskfall_GraphicNovelMode*>(modeSwitch().findMode("graphicnovel"));
    }
    void sendLine(const char* line)
    {
        const X_MessagePointer message(X_Message::parseText(line));
        X_MessageQueue::send(message.get(), X_ObjectID());
    }
    // The note picked up, then the switch to the novel, until it has faded in.
    void playNote()
    {
        sendLine("Duskfall_GraphicNovelMode->DFGNM_PickUpNote( \"TheCall\" );");
        sendLine("X_ModeSwitch->S_ModeSwitch( \"graphicnovel\" );");
        settleOn(&novel());
    }
    // A key held in the window over two frames, then let go, as the modes read keys held down.
    void hold(int virtualKey)
    {
        const HWND window = app().getGameWindow()->m_hWnd;
        Win32_Test::pushKey(window, virtualKey, true);
        frame();
        frame();
        Win32_Test::pushKey(window, virtualKey, false);
        frame();
        frame();
    }
    X_BasicModeBase* game() { return dynamic_cast<X_BasicModeBase*>(modeSwitch().findMode("game")); }

    class SentLines final : public X_MessageQueueVerbose
    {
    public:
        void print(const char* text) override { lines += text; }
        std::string lines;
    };
    SentLines m_sent;
};

std::string& novelVerboseText()
{
    static std::string text;
    return text;
}

TEST_F(ProgramGraphicNovelTest, aPickedUpNotePlaysInTheWindowSpaceStopsItAndEscapeReturnsToTheGame)
{
    startWith({});
    X_MessageQueue::setSentTraceSink(&m_sent);
    // The page's scene is read from the pages' script, beside the other pages and inside the page's own blocks:
    // nothing of them is reported as unknown in the verbose output a developer's run shows.
    novelVerboseText().clear();
    const bool ceased = Sys.isVerboseCeased();
    Sys.ceaseVerbose(0);
    const O_System::VerboseCallback previous =
        Sys.setVerboseCallback([](const char* text) { novelVerboseText() += text; });
    playNote();
    Sys.setVerboseCallback(previous);
    Sys.ceaseVerbose(ceased ? 1 : 0);
    EXPECT_EQ(novelVerboseText().find("unknown"), std::string::npos) << novelVerboseText();
    ASSERT_EQ(modeSwitch().getCurrentMode(), &novel());
    int theCall = -1;
    ASSERT_TRUE(modeSwitch().getSharedDB()->getGraphicNovelPages()->findIndex("TheCall", theCall));
    EXPECT_EQ(novel().getCurrentPage(), theCall);
    EXPECT_TRUE(novel().isPlaying());
    EXPECT_NE(m_sent.lines.find("A_PlayMusic(Menu"), std::string::npos) << "the page's start message: " << m_sent.lines;

    frame();
    const G_Image shown = screen();
    ASSERT_EQ(shown.getWidth(), 640);
    const auto colourAt = [&shown](int x, int y) {
        const unsigned char* p = shown.getPixel(x, y); // B, G, R, A
        return std::array<int, 3>{p[2], p[1], p[0]};
    };
    const std::array<int, 3> card = colourAt(60, 60);
    EXPECT_GT(card[2], card[0] + 60) << "the page's blue card fills the view";
    EXPECT_GT(card[2], card[1] + 30);
    const std::array<int, 3> bar = colourAt(4, 476);
    EXPECT_LT(bar[0] + bar[1] + bar[2], 250) << "the dark button bar along the bottom";
    EXPECT_GT(bar[0] + bar[1] + bar[2], 30);
    const std::array<int, 3> stop = colourAt(312, 444);
    EXPECT_GT(stop[0], 120) << "the Stop button, yellow while the page plays";
    EXPECT_GT(stop[1], 110);
    EXPECT_LT(stop[2], stop[0]);

    // The devices read held keys while the program has the focus, whichever window the tests before left focused.
    DInput_Test::setFocus(true);
    X_InputSystem::enableAll();
    hold(VK_SPACE);
    EXPECT_FALSE(novel().isPlaying()) << "Space pressed Stop and its release stopped the page";
    EXPECT_EQ(modeSwitch().getCurrentMode(), &novel());
    hold(VK_ESCAPE);
    settleOn(game());
    EXPECT_EQ(modeSwitch().getCurrentMode(), game()) << "Escape went back to the game";
    EXPECT_EQ(quitAndRun(), 0);
}

TEST_F(ProgramGraphicNovelTest, aPageLeftAloneEndsAndTheNovelSwitchesToTheGameByItself)
{
    startWith({});
    playNote();
    ASSERT_TRUE(novel().isPlaying());
    for (int i = 0; i < 400 && modeSwitch().getCurrentMode() == &novel(); ++i) {
        frame();
    }
    settleOn(game());
    EXPECT_EQ(modeSwitch().getCurrentMode(), game());
    EXPECT_TRUE(novel().getPage(novel().getCurrentPage()).isRead());
    EXPECT_EQ(quitAndRun(), 0);
}
} // namespace
