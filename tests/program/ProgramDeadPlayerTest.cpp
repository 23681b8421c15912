// The player dead in the docks, through the program's real modes and the window's keys: the lines its death
// printed stay in the print area for as long as it lies dead, also once the menu it was told to open is left by
// Resume; and its weapon keys change nothing the HUD shows of its weapons.

#include "tests/hud/HudShownText.h"
#include "tests/program/ProgramSaveGameFixture.h"

#include "hud/Duskfall_HUDMode.h"
#include "weapons/X_WeaponArsenal.h"

#include <algorithm>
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

} // namespace
