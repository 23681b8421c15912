// The player dead in the docks, through the program's real modes and the window's keys: the lines its death
// printed stay in the print area for as long as it lies dead, also once the menu it was told to open is left by
// Resume; its weapon keys change nothing the HUD shows of its weapons; and a quick save asked for in the frame of the
// death is not written. In the duskfall program itself, a weapon-selection panel open as the player dies goes with
// the death, F5 pressed through a lost fight writes nothing after the death, and a save that holds the player dead
// is refused however it is loaded.

#include "tests/hud/HudShownText.h"
#include "tests/program/PlayScript.h"
#include "tests/program/ProgramRunningDocks.h"
#include "tests/program/ProgramSaveGameFixture.h"

#include "hud/Duskfall_HUDMode.h"
#include "weapons/X_WeaponArsenal.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Nothing is saved in these tests' folders: the lines point to the menu.
const std::vector<std::string> kDeathLines = {"You are dead", "Press Esc, then New game or Load game"};

class ProgramDeadPlayerTest : public ProgramSaveGameFixture
{
protected:
    // The docks with the intro skipped and the Thugs idle.
    void enterDocks()
    {
        ASSERT_NO_FATAL_FAILURE(startDocks(m_game));
        m_hud = dynamic_cast<Duskfall_HUDMode*>(modeSwitch().findMode("HUD"));
        ASSERT_NE(m_hud, nullptr);
    }
    // The player killed, and played until it lies dead.
    void kill()
    {
        m_game->getPlayer()->die();
        for (int i = 0; i < 25; ++i) {
            frame();
        }
        ASSERT_TRUE(m_game->getPlayer()->isDyingOrDead());
    }
    // The print area's lines in sight and not fading, top to bottom.
    std::vector<std::string> printLines() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : hudShownLines(m_hud->getDisplays()->print)) {
            for (const auto& text : m_hud->getDisplays()->print.lines) {
                if (line == text->getText().c_str() && !text->getTimer().isFadingOut() &&
                    text->getTimer().getAlpha() > 0.0f) {
                    lines.push_back(line);
                    break;
                }
            }
        }
        return lines;
    }
    // Whether the last lines of the print area are the death's.
    bool showsDeathLines() const
    {
        const std::vector<std::string> lines = printLines();
        return lines.size() >= kDeathLines.size() &&
               std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(kDeathLines.size()), lines.end()) ==
                   kDeathLines;
    }

    Duskfall_GameMode* m_game = nullptr;
    Duskfall_HUDMode* m_hud = nullptr;
};

TEST_F(ProgramDeadPlayerTest, theDeathLinesStayWhileThePlayerLiesDeadAndComeBackWhenTheMenuIsLeftByResume)
{
    ASSERT_NO_FATAL_FAILURE(enterDocks());
    ASSERT_NO_FATAL_FAILURE(kill());
    EXPECT_TRUE(showsDeathLines()) << ::testing::PrintToString(printLines());
    // Three times the print area's 4 s.
    for (int i = 0; i < 600; ++i) {
        frame();
    }
    EXPECT_TRUE(showsDeathLines()) << "well past the print area's time: " << ::testing::PrintToString(printLines());

    // Escape as the line says, a while on the menu's root page (New game, Resume, ...), then Resume.
    press(VK_ESCAPE);
    for (int i = 0; i < 100; ++i) {
        frame();
    }
    ASSERT_EQ(modeSwitch().getCurrentModeName(), "menu");
    for (int i = 0; i < 300; ++i) {
        frame();
    }
    press(VK_DOWN);
    press(VK_RETURN);
    for (int i = 0; i < 100; ++i) {
        frame();
    }
    ASSERT_EQ(modeSwitch().getCurrentModeName(), "game");
    ASSERT_TRUE(m_game->getPlayer()->isDyingOrDead());
    EXPECT_TRUE(showsDeathLines()) << "back over the dead scene: " << ::testing::PrintToString(printLines());
    for (int i = 0; i < 300; ++i) {
        frame();
    }
    EXPECT_TRUE(showsDeathLines()) << ::testing::PrintToString(printLines());
}

// The lines stay for the dead player only: a new game started from the menu opens without them, while a line
// printed for the new game shows.
TEST_F(ProgramDeadPlayerTest, aNewGameStartedFromTheMenuOpensWithoutTheDeathLines)
{
    ASSERT_NO_FATAL_FAILURE(enterDocks());
    ASSERT_NO_FATAL_FAILURE(kill());
    for (int i = 0; i < 300; ++i) {
        frame();
    }
    ASSERT_TRUE(showsDeathLines());
    // The menu's root page opens on New game, whose page opens on Normal.
    press(VK_ESCAPE);
    for (int i = 0; i < 100; ++i) {
        frame();
    }
    ASSERT_EQ(modeSwitch().getCurrentModeName(), "menu");
    press(VK_RETURN);
    for (int i = 0; i < 30; ++i) {
        frame();
    }
    press(VK_RETURN);
    // A new game opens on the level's intro flight.
    for (int i = 0; i < 300 && !m_game->isCameraPathRunning(); ++i) {
        frame();
    }
    ASSERT_TRUE(m_game->isCameraPathRunning());
    ASSERT_EQ(modeSwitch().getCurrentModeName(), "game");
    ASSERT_FALSE(m_game->getPlayer()->isDyingOrDead());
    for (int i = 0; i < 5; ++i) {
        frame();
        for (const std::string& line : hudShownLines(m_hud->getDisplays()->print)) {
            EXPECT_TRUE(std::find(kDeathLines.begin(), kDeathLines.end(), line) == kDeathLines.end())
                << line << " at frame " << i << " of the new game";
        }
    }
    send("Duskfall_HUDMode->DFHM_Print( \"TutorialMove\" );");
    frame();
    frame();
    EXPECT_EQ(printLines(), std::vector<std::string>{"Walk with the movement keys and look around with the mouse"});
}

// F5 is handled in one frame and its save written at the next update. Killed in between, the player is dead when
// the save would be written: it is refused then as F5 refuses it at a death, saying so on the HUD, and the quick save
// taken before stays whole.
TEST_F(ProgramDeadPlayerTest, aQuickSaveAskedForInTheFrameOfTheDeathIsNotWritten)
{
    ASSERT_NO_FATAL_FAILURE(enterDocks());
    press(0x74); // F5
    for (int i = 0; i < 5; ++i) {
        frame();
    }
    const std::string file =
        modeSwitch().getSaveGames()->getSlotFileName(Duskfall_SaveGameInterface::getQuickSaveSlot()).c_str();
    const std::string before = readText(file);
    ASSERT_FALSE(before.empty()) << file;

    const HWND window = app().getGameWindow()->m_hWnd;
    Win32_Test::pushKey(window, 0x74, true);
    Win32_Test::pushKey(window, 0x74, false);
    // The key reaches the game at the next frame, whose end has the save asked for.
    for (int i = 0; i < 5 && m_game->getPendingOperation() == 0; ++i) {
        frame();
    }
    ASSERT_EQ(m_game->getPendingOperation(), Duskfall_GameModeInterface::kOperationSave) << "F5 asked for the save";
    m_game->getPlayer()->die();
    for (int i = 0; i < 25; ++i) {
        frame();
    }
    ASSERT_TRUE(m_game->getPlayer()->isDyingOrDead());
    EXPECT_TRUE(readText(file) == before) << "the quick save taken before";
    const std::vector<std::string> lines = printLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Cannot save now"), lines.end()) << ::testing::PrintToString(lines);
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Game saved"), lines.end()) << ::testing::PrintToString(lines);
}

// The duskfall program in a new game of the docks, the player walked a little way onto the quay, where the Guard
// kills it, and F5 pressed every other frame from then on, starting on either frame: whichever frame the death comes
// in, no save is written after it (the HUD says "Cannot save now" instead of "Game saved"), and the quick save left
// loads into the living player it holds.
TEST(ProgramDeadPlayerFightTest, f5PressedThroughALostFightWritesNoSaveAfterTheDeath)
{
    for (const int first : {330, 331}) {
        SCOPED_TRACE(first);
        const ProgramSession session;
        // Space ends the intro's clip; the console goes; New game, Normal; the use key skips the intro flight.
        std::string events = "clip10:press:0x20;clip12:release:0x20;20:press:0x7B;22:release:0x7B;80:press:0x0D;"
                             "82:release:0x0D;100:press:0x0D;102:release:0x0D;250:press:0x45;252:release:0x45;"
                             "260:motion:-65,0;270:press:0x57;320:release:0x57";
        for (int frame = first; frame < 900; frame += 2) {
            events += ";" + std::to_string(frame) + ":press:0x74;" + std::to_string(frame + 1) + ":release:0x74";
        }
        ProgramRun fight(session, {"-nodialog", "-developer"},
                         session.environment("", {"DUSKFALL_INPUT_EVENTS=" + events, "DUSKFALL_QUIT_FRAME=920",
                                                  "DUSKFALL_FRAME_SECONDS=0.02"}));
        ASSERT_TRUE(fight.started());
        ASSERT_EQ(fight.exitCode(), 0) << fight.output();
        const std::string output = fight.output();
        const std::size_t death = output.find("HUD: You are dead");
        ASSERT_NE(death, std::string::npos) << "the fight was lost\n" << output;
        EXPECT_NE(output.rfind("HUD: Game saved", death), std::string::npos) << output;
        EXPECT_EQ(output.find("HUD: Game saved", death), std::string::npos) << output;
        EXPECT_NE(output.find("HUD: Cannot save now", death), std::string::npos) << output;

        const std::filesystem::path save = session.profile().path() / "Duskfall Savegames" / "savegame001.dfs";
        ASSERT_TRUE(std::filesystem::is_regular_file(save));
        ProgramRun load(session, {"-nodialog", "-developer", "-skipstartup", save.string()},
                        session.environment("", {"DUSKFALL_QUIT_FRAME=60", "DUSKFALL_FRAME_SECONDS=0.02"}));
        ASSERT_TRUE(load.started());
        EXPECT_EQ(load.exitCode(), 0) << load.output();
        EXPECT_NE(load.output().find("HUD: Game loaded"), std::string::npos) << load.output();
        EXPECT_EQ(load.output().find("cannot be loaded"), std::string::npos) << load.output();
    }
}

// What the HUD shows of the dead player's weapons: the weapon-selection panel, the active weapon and its counts.
struct WeaponsShown
{
    bool panel = false;
    int activeWeapon = -1;
    std::string pocket;
    std::string clips;
    bool operator==(const WeaponsShown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const WeaponsShown& shown)
{
    return out << "panel " << shown.panel << ", weapon " << shown.activeWeapon << ", counts " << shown.pocket << " / "
               << shown.clips;
}

TEST_F(ProgramDeadPlayerTest, aDeadPlayersWeaponKeysOpenNoPanelAndChangeNeitherTheWeaponNorTheCountsShown)
{
    ASSERT_NO_FATAL_FAILURE(enterDocks());
    // The shotgun and a few shells in the pocket besides the pistol in hand: a key has a weapon to change to.
    send("player->C_PickupWeapon( Shotgun );");
    send("player->C_PickupAmmo( Shotgun, 6 );");
    for (int i = 0; i < 10; ++i) {
        frame();
    }
    ASSERT_NO_FATAL_FAILURE(kill());
    const auto shown = [this]() {
        const Duskfall_HUDDisplays& hud = *m_hud->getDisplays();
        WeaponsShown now;
        for (const auto& window : hud.frames) {
            now.panel = now.panel || window->getTimer().isActive();
        }
        now.activeWeapon = m_game->getPlayer()->getWeaponArsenal()->getActiveWeaponID();
        now.pocket = hud.ammoInPocket->getText().c_str();
        now.clips = hud.ammoInClips->getText().c_str();
        return now;
    };
    DInput_Test::setFocus(true);
    X_InputSystem::enableAll();
    for (int i = 0; i < 100; ++i) {
        frame();
    }
    const WeaponsShown dead = shown();
    EXPECT_FALSE(dead.panel);

    // The default keys: 1 to 3 the first slots, [ and ] the weapon cycle (virtual keys 0xDB and 0xDD), G the best.
    const struct
    {
        const char* name;
        int virtualKey;
    } keys[] = {
        {"the pistol's slot", '1'}, {"the shotgun's slot", '2'},   {"the painkillers' slot", '3'},
        {"the next weapon", 0xDB},  {"the previous weapon", 0xDD}, {"the best weapon", 'G'},
    };
    for (const auto& key : keys) {
        SCOPED_TRACE(key.name);
        press(key.virtualKey);
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(shown(), dead) << "frame " << i;
            frame();
        }
        EXPECT_EQ(shown(), dead);
    }
    DInput_Test::setFocus(false);
}

// The pixels of the weapon-selection panel's place (hud.txt: its frame 240 x 120 from (200, 352)) in which two shots
// differ.
int panelPixelsChanged(const G_Image& a, const G_Image& b)
{
    int changed = 0;
    for (int y = 352; y < 472; ++y) {
        for (int x = 200; x < 440; ++x) {
            const unsigned char* p = a.getPixel(x, y);
            const unsigned char* q = b.getPixel(x, y);
            bool differs = false;
            for (int c = 0; c < 3; ++c) {
                differs = differs || std::abs(int(p[c]) - int(q[c])) > 12;
            }
            changed += differs ? 1 : 0;
        }
    }
    return changed;
}

class ProgramDeadPlayerRunTest : public ProgramRunningDocksTest
{
};

// The duskfall program on a save of the docks with the shotgun carried, the panel opened by the shotgun's key and the
// player killed by damage while it is open, as a Thug's shots kill it: 20 frames after the death the panel is gone
// from the picture, which then shows the dead scene as it is long after, when the panel would be gone on any timer;
// before the death the panel stood there.
TEST_F(ProgramDeadPlayerRunTest, aWeaponPanelOpenAtTheDeathGoesWithIt)
{
    std::string saveFile;
    ASSERT_NO_FATAL_FAILURE(writeDocksQuickSave(saveFile, [](Duskfall_GameMode&) {
        send("player->C_PickupWeapon( Shotgun );");
        send("player->C_PickupAmmo( Shotgun, 6 );");
    }));
    // F12 sends the developer's console away; the shotgun's key opens the panel, which stays open while nothing
    // closes it. F12 shows the console with its input over the open panel; the damage kills the player as Enter sends
    // it, and F12 twice sends the console away again.
    std::string events = keyTap(10, "0x7B") + keyTap(100, "2") + keyTap(120, "0x7B");
    const int death = typeStatement(events, 140, "player->C_CauseDamage( 100000 );");
    events += keyTap(death + 2, "0x7B") + keyTap(death + 8, "0x7B");
    // Long after the panel would have gone on its own timer, the console again for the player's dump.
    const int longDead = death + 130;
    events += keyTap(longDead + 5, "0x7B");
    const int dumped = typeStatement(events, longDead + 15, "player->C_Dump();");
    typeStatement(events, dumped, consoleDumpStatement());
    enum Shot
    {
        kOpen,
        kDead,
        kLongDead,
        kShotCount
    };
    const std::string output = play(saveFile, events, dumped + 20,
                                    {"DUSKFALL_FRAME_SECONDS=0.02",
                                     "DUSKFALL_SCREENSHOT_FRAMES=115," + std::to_string(death + 20) + "," +
                                         std::to_string(longDead)});
    const CharacterState dead = characterState(lastDump(consoleLines(), "player->C_Dump();"));
    EXPECT_EQ(dead.dead, 1) << consoleLines();

    const std::vector<ProgramShot> taken = shots(output);
    ASSERT_EQ(taken.size(), std::size_t(kShotCount)) << output;
    std::vector<std::unique_ptr<G_Image>> pictures;
    for (const ProgramShot& shot : taken) {
        pictures.push_back(std::make_unique<G_Image>(shot.file.c_str()));
    }
    EXPECT_GT(panelPixelsChanged(*pictures[kOpen], *pictures[kLongDead]), 240 * 120 / 4) << "the panel, open";
    EXPECT_LT(panelPixelsChanged(*pictures[kDead], *pictures[kLongDead]), 240 * 120 / 50) << "gone at the death";
}

// A save holding the docks' player dead, as earlier builds wrote one when F5 met the death, left the last saved game:
// named on the command line it leaves no level and the menu shows why; in a new game the player killed and F9
// pressed, it is refused on the HUD and the dead docks stay as they were, their lines still there; chosen on the Load
// page it is refused at the page's foot. Each refusal reaches standard error whole; nothing says the game loaded.
TEST_F(ProgramDeadPlayerRunTest, aSaveHoldingThePlayerDeadIsRefusedFromTheCommandLineByF9AndOnTheLoadPage)
{
    Duskfall_GameMode* game = nullptr;
    ASSERT_NO_FATAL_FAILURE(standInDocks(game, false));
    game->getPlayer()->die();
    for (int i = 0; i < 25; ++i) {
        frame();
    }
    ASSERT_TRUE(game->getPlayer()->isDyingOrDead());
    // Written as earlier builds wrote it: past the check that now refuses a save of a dead player.
    Duskfall_SaveGameInterface& saves = *modeSwitch().getSaveGames();
    saves.save(Duskfall_SaveGameInterface::getQuickSaveSlot(), "Docks", false);
    const std::filesystem::path written = saves.getSlotFileName(Duskfall_SaveGameInterface::getQuickSaveSlot()).c_str();
    ASSERT_EQ(quitAndRun(), 0);
    // The program's documents folder is its home, the profile's folder.
    const std::filesystem::path folder = m_session.profile().path() / "Duskfall Savegames";
    std::filesystem::create_directories(folder);
    const std::filesystem::path dead = folder / "savegame003.dfs";
    std::filesystem::copy_file(written, dead);
    m_session.profile().write("Orrery Entertainment/Duskfall.ini",
                              "[\"Save Game\"]\n\"Last Saved Game Filename\" = \"" + dead.string() + "\"\n");

    // The console goes at once; the menu shows the refusal. New game, Normal; the intro flight skipped.
    std::string events = keyTap(10, "0x7B") + keyTap(60, "0x0D") + keyTap(80, "0x0D") + keyTap(230, "E");
    // The player killed from the console, which goes again; F9 then loads at once.
    events += keyTap(300, "0x7B");
    const int death = typeStatement(events, 340, "player->C_CauseDamage( 100000 );");
    events += keyTap(death + 2, "0x7B") + keyTap(death + 8, "0x7B");
    const int f9 = death + 60;
    events += keyTap(f9, "0x78");
    // The menu over the dead docks, on New game: Resume, then Load game (no save of a dead player, so Save game is
    // passed over); its page on slot 1, the dead save.
    const int menu = f9 + 100;
    events += keyTap(menu, "0x1B") + keyTap(menu + 40, "0x28") + keyTap(menu + 50, "0x28") + keyTap(menu + 70, "0x0D") +
              keyTap(menu + 110, "0x0D");
    enum Shot
    {
        kCommandLineRefused,
        kDead,
        kF9Refused,
        kLoadPageRefused,
        kShotCount
    };
    const std::string output =
        play(dead.string(), events, menu + 230,
             {"DUSKFALL_FRAME_SECONDS=0.02", "DUSKFALL_SCREENSHOT_FRAMES=40," + std::to_string(f9 - 10) + "," +
                                                 std::to_string(f9 + 40) + "," + std::to_string(menu + 220)});

    const auto count = [&output](const std::string& text) { return occurrences(output, text); };
    EXPECT_EQ(count("savegame003.dfs: the level's player \"player\" is dead in it: a dead player's game cannot go on"),
              3u)
        << "reported whole three times\n"
        << output;
    EXPECT_EQ(count("HUD: savegame003.dfs cannot be loaded: the level's player 'player' is dead in it"), 1u)
        << "F9's on the HUD\n"
        << output;
    EXPECT_EQ(count("HUD: Game loaded"), 0u) << output;
    EXPECT_EQ(count("Mode switch: menu is the current mode"), 3u) << "the start, Escape and the refusal\n" << output;
    EXPECT_EQ(count("HUD: You are dead"), 1u) << output;

    const std::vector<ProgramShot> taken = shots(output);
    ASSERT_EQ(taken.size(), std::size_t(kShotCount)) << output;
    std::vector<std::unique_ptr<G_Image>> pictures;
    for (const ProgramShot& shot : taken) {
        pictures.push_back(std::make_unique<G_Image>(shot.file.c_str()));
    }
    EXPECT_GT(litAlongTheFoot(*pictures[kCommandLineRefused]), 60) << "the refusal at the menu's foot";
    EXPECT_GT(litAlongTheFoot(*pictures[kLoadPageRefused]), 60) << "the refusal at the Load page's foot";
    // After F9 the dead docks are drawn as before it, below the print lines.
    EXPECT_LT(meanDifference(*pictures[kDead], *pictures[kF9Refused], 160, 480), 2.0) << "the dead docks as they were";
}

} // namespace
