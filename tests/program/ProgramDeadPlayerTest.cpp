// The player dead in the docks, through the program's real modes and the window's keys: the lines its death
// printed stay in the print area for as long as it lies dead, also once the menu it was told to open is left by
// Resume; and its weapon keys change nothing the HUD shows of its weapons. In the duskfall program itself, a
// weapon-selection panel open as the player dies goes with the death.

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

const std::vector<std::string> kDeathLines = {"You are dead", "Press F9 to load the last saved game",
                                              "Press Esc to open the menu"};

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

} // namespace
