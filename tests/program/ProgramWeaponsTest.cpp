// The duskfall program headless on the sample content, drawing through the render-driver plug-in beside it: the
// training level started from the console, the player given a weapon there, what it holds read from the dumps the
// console stored, and the weapon fired and reloaded by the player's own keys and mouse; in the docks, the shotgun
// and its shells walked over and the shotgun taken in hand with its weapon key.

#include "tests/support/ProgramSession.h"

#include "G_Image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The text of each of the player's dumps in the console's lines, in order.
std::vector<std::string> playerDumps(const std::string& lines)
{
    std::vector<std::string> dumps;
    const std::string marker = "> player->C_Dump();";
    for (std::size_t at = lines.find(marker); at != std::string::npos;) {
        const std::size_t next = lines.find(marker, at + marker.size());
        dumps.push_back(lines.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return dumps;
}

// What one of the player's dumps says about its hands.
struct Hands
{
    std::string activeWeapon;
    int upperBody = -1;
    std::string rightMesh;
    int currentWeaponID = -1;
};

std::vector<Hands> playerHands(const std::string& lines)
{
    std::vector<Hands> found;
    for (const std::string& text : playerDumps(lines)) {
        Hands hands;
        std::smatch m;
        if (std::regex_search(text, m, std::regex(R"( Active Weapon: +(\w+))"))) {
            hands.activeWeapon = m[1];
        }
        if (std::regex_search(text, m, std::regex(R"( Upper body:\s+(-?[0-9]+))"))) {
            hands.upperBody = std::stoi(m[1]);
        }
        if (std::regex_search(text, m,
                              std::regex(R"(Right Hand Weapon Set\n-+\n[^\n]*\n Weapon Mesh acquired: +(\w+))"))) {
            hands.rightMesh = m[1];
        }
        if (std::regex_search(text, m, std::regex(R"( Current weapon ID:\s+(-?[0-9]+))"))) {
            hands.currentWeaponID = std::stoi(m[1]);
        }
        found.push_back(hands);
    }
    return found;
}

// The training level gives the player nothing. With the automatic weapon choice on in the settings, a pistol and
// its rounds picked up (as the levels' scripts give them) are taken in hand at once, with no holster first: a few
// frames after, the right hand holds the pistol's mesh; three seconds on the draw has ended, the upper body stands
// again (12) with the pistol still in hand.
TEST(ProgramWeaponsTest, inTheTrainingLevelAPistolPickedUpWithEmptyHandsIsTakenInHandAndTheDrawEnds)
{
    const ProgramSession session;
    session.profile().write("Orrery Entertainment/Duskfall.ini",
                            "[\"Other Settings\"]\n\"Other Settings Version\" = 2\n\"AutoWeaponSelect Toggle\" = 1\n");

    // The developer's start shows the console without the input; F12 fades it out and F12 brings it back with it.
    std::string events = keyTap(30, "0x7B") + keyTap(50, "0x7B");
    int frame = 55;
    for (const char* line : {"Duskfall_GameMode->GM_Init( Tutorial );", "X_ModeSwitch->S_ModeSwitch( game );"}) {
        frame = typeStatement(events, frame, line);
    }
    // The level up, what the player holds before, just after and three seconds after the pick-up.
    frame = typeStatement(events, 205, "player->C_Dump();");
    frame = typeStatement(events, frame, "player->C_PickupWeapon( Pistol );");
    frame = typeStatement(events, frame, "player->C_PickupAmmo( Pistol, 12 );");
    frame = typeStatement(events, frame, "player->C_Dump();");
    frame = typeStatement(events, frame + 150, "player->C_Dump();");
    frame = typeStatement(events, frame, consoleDumpStatement());

    const ConsoleScriptRun run = runConsoleScript(session, events, frame + 10);
    ASSERT_TRUE(run.started);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string& lines = run.lines;
    const std::vector<Hands> dumps = playerHands(lines);
    ASSERT_EQ(dumps.size(), 3u) << lines;

    EXPECT_EQ(dumps[0].activeWeapon, "None") << lines;
    EXPECT_EQ(dumps[0].rightMesh, "no");

    EXPECT_EQ(dumps[1].activeWeapon, "Pistol") << "in hand at once\n" << lines;
    EXPECT_EQ(dumps[1].rightMesh, "yes");
    // The draw (45) plays the stand's animation and may be over by then.
    EXPECT_TRUE(dumps[1].upperBody == 45 || dumps[1].upperBody == 12) << "nothing to holster (46) first\n" << lines;

    EXPECT_EQ(dumps[2].activeWeapon, "Pistol") << lines;
    EXPECT_EQ(dumps[2].rightMesh, "yes");
    EXPECT_EQ(dumps[2].upperBody, 12) << "the draw has ended";
    EXPECT_EQ(dumps[2].currentWeaponID, dumps[1].currentWeaponID);
}

// What one of the player's dumps says about the pistol's rounds: in the clip and left in the pocket.
struct Rounds
{
    int inClip = -1;
    int inPocket = -1;
};

std::vector<Rounds> pistolRounds(const std::string& lines)
{
    std::vector<Rounds> found;
    for (const std::string& text : playerDumps(lines)) {
        Rounds rounds;
        std::smatch m;
        if (std::regex_search(text, m, std::regex(R"(Right Hand Weapon Set\n-+\n.*\n.*\n Bullets left: +([0-9]+))"))) {
            rounds.inClip = std::stoi(m[1]);
        }
        if (std::regex_search(text, m, std::regex(R"( Pistol - Ammo: ([0-9]+))"))) {
            rounds.inPocket = std::stoi(m[1]);
        }
        found.push_back(rounds);
    }
    return found;
}

// The reload key refills the pistol's clip from the pocket through the reload's own animation, and only that: with
// the clip full it does nothing, in particular it fires nothing; after five shots it puts back five rounds, taken
// from the pocket. Each dump is taken with the console shown over the game and hidden again for the keys.
TEST(ProgramWeaponsTest, theReloadKeyRefillsThePistolsClipFromThePocketAndFiresNothing)
{
    const ProgramSession session;
    session.profile().write("Orrery Entertainment/Duskfall.ini",
                            "[\"Other Settings\"]\n\"Other Settings Version\" = 2\n\"AutoWeaponSelect Toggle\" = 1\n");

    std::string events = keyTap(30, "0x7B") + keyTap(50, "0x7B");
    int frame = 55;
    for (const char* line : {"Duskfall_GameMode->GM_Init( Tutorial );", "X_ModeSwitch->S_ModeSwitch( game );"}) {
        frame = typeStatement(events, frame, line);
    }
    frame = typeStatement(events, 205, "player->C_PickupWeapon( Pistol );");
    frame = typeStatement(events, frame, "player->C_PickupAmmo( Pistol, 40 );");
    // The draw ends in the meantime.
    frame = typeStatement(events, frame + 100, "player->C_Dump();");
    // From shown with the input: F12 leaves the console without it, F12 fades it out; shown again with the input
    // by F12 from hidden.
    const auto hideConsole = [&events](int at) {
        events += keyTap(at, "0x7B") + keyTap(at + 6, "0x7B");
        return at + 40;
    };
    const auto dumpPlayer = [&events](int at) {
        events += keyTap(at, "0x7B");
        return typeStatement(events, at + 40, "player->C_Dump();");
    };
    // R with the clip full.
    frame = hideConsole(frame);
    events += keyTap(frame, "R");
    frame = hideConsole(dumpPlayer(frame + 80));
    // Five shots, each well after the last one's animation.
    for (int i = 0; i < 5; ++i) {
        events += std::to_string(frame + 25 * i) + ":button:0,1;" + std::to_string(frame + 25 * i + 2) + ":button:0,0;";
    }
    frame = hideConsole(dumpPlayer(frame + 150));
    events += keyTap(frame, "R");
    frame = dumpPlayer(frame + 100);
    frame = typeStatement(events, frame, consoleDumpStatement());

    const ConsoleScriptRun run = runConsoleScript(session, events, frame + 10);
    ASSERT_TRUE(run.started);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string& lines = run.lines;
    const std::vector<Rounds> dumps = pistolRounds(lines);
    ASSERT_EQ(dumps.size(), 4u) << lines;

    EXPECT_EQ(dumps[0].inClip, 12) << "the clip filled at the pick-up\n" << lines;
    const int pocket = dumps[0].inPocket;
    EXPECT_GT(pocket, 5) << lines;
    EXPECT_EQ(dumps[1].inClip, 12) << "R with a full clip fires nothing\n" << lines;
    EXPECT_EQ(dumps[1].inPocket, pocket) << lines;
    EXPECT_EQ(dumps[2].inClip, 7) << "five shots\n" << lines;
    EXPECT_EQ(dumps[2].inPocket, pocket) << lines;
    EXPECT_EQ(dumps[3].inClip, 12) << "R refills the clip\n" << lines;
    EXPECT_EQ(dumps[3].inPocket, pocket - 5) << "from the pocket\n" << lines;
}

// Pixels inside [x0, x1) x [y0, y1) of the shot that the test counts (pixels in B, G, R, A order).
template <class Test> int countPixels(const G_Image& shot, int x0, int y0, int x1, int y1, Test test)
{
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            count += test(shot.getPixel(x, y)) ? 1 : 0;
        }
    }
    return count;
}

// A new game in the docks with the automatic weapon choice off and the thugs stood down: walked from the entry, the
// player runs over the shotgun and a box of its shells and carries both, the pistol still in hand.
// The shotgun's weapon key opens the weapon-selection panel at the bottom of the screen; the fire button takes the
// shotgun in hand, the HUD shows the shotgun's own picture in the pistol's place and counts its rounds in the
// pocket where the pistol's endless pocket reads "--".
TEST(ProgramWeaponsTest, inTheDocksTheShotgunAndShellsWalkedOverAreTakenInHandByTheWeaponKeyAndTheirRoundsCounted)
{
    const ProgramSession session;
    session.profile().write("Orrery Entertainment/Duskfall.ini",
                            "[\"Other Settings\"]\n\"Other Settings Version\" = 2\n\"AutoWeaponSelect Toggle\" = 0\n");

    std::string events = keyTap(30, "0x7B") + keyTap(50, "0x7B");
    int frame = 55;
    for (const char* line : {"Duskfall_GameMode->GM_SetGameLevel( normal );", "Duskfall_GameMode->GM_Init( Docks );",
                             "X_ModeSwitch->S_ModeSwitch( game );"}) {
        frame = typeStatement(events, frame, line);
    }
    frame = 205;
    for (const char* line : {"player->C_SetInvulnerable( 1 );", "Guard->C_SetStateMachine( Idle );",
                             "Watchman->C_SetStateMachine( Idle );", "Foreman->C_SetStateMachine( Idle );"}) {
        frame = typeStatement(events, frame, line);
    }
    // From shown with the input: F12 leaves the console without it, F12 fades it out; shown again with the input
    // by F12 from hidden.
    const auto hideConsole = [&events](int at) {
        events += keyTap(at, "0x7B") + keyTap(at + 6, "0x7B");
        return at + 40;
    };
    const auto dumpPlayer = [&events](int at) {
        events += keyTap(at, "0x7B");
        return typeStatement(events, at + 40, "player->C_Dump();");
    };
    frame = hideConsole(frame);
    // The use control skips the level's intro flight; then the player turns a little to the left and walks over both
    // items.
    events += keyTap(frame, "E");
    events += std::to_string(frame + 10) + ":motion:-65,0;";
    events += keyTap(frame + 20, "W", 50);
    frame += 100;
    const int walked = frame;
    frame = hideConsole(dumpPlayer(frame + 5));
    events += keyTap(frame, "3");
    const int choosing = frame + 10;
    events += std::to_string(frame + 20) + ":button:0,1;" + std::to_string(frame + 22) + ":button:0,0;";
    // The change (holster and draw) is over well within two seconds.
    const int holding = frame + 120;
    frame = dumpPlayer(holding + 5);
    frame = typeStatement(events, frame, consoleDumpStatement());

    ProgramRun run(session, {"-nodialog", "-developer"},
                   session.environment("", {"DUSKFALL_INPUT_EVENTS=" + events,
                                            "DUSKFALL_QUIT_FRAME=" + std::to_string(frame + 10),
                                            "DUSKFALL_SCREENSHOT_FRAMES=" + std::to_string(walked) + "," +
                                                std::to_string(choosing) + "," + std::to_string(holding),
                                            "DUSKFALL_FRAME_SECONDS=0.02"}));
    ASSERT_TRUE(run.started());
    ASSERT_EQ(run.exitCode(), 0) << run.output();
    const std::string output = run.output();
    const std::string lines = session.consoleLines();
    EXPECT_NE(output.find("HUD: Picked up a shotgun"), std::string::npos) << output;
    EXPECT_NE(output.find("HUD: Picked up ammunition"), std::string::npos) << output;

    const std::vector<std::string> dumps = playerDumps(lines);
    const std::vector<Hands> hands = playerHands(lines);
    ASSERT_EQ(dumps.size(), 2u) << lines;
    const std::regex shotgunPocket(R"( Shotgun - Ammo: ([0-9]+))");
    std::smatch m;
    // Walked over: the shotgun with its 6 shells and the box's 12 are carried; the pistol is still in hand.
    EXPECT_EQ(hands[0].activeWeapon, "Pistol") << dumps[0];
    ASSERT_TRUE(std::regex_search(dumps[0], m, shotgunPocket)) << "the shotgun is owned\n" << dumps[0];
    EXPECT_EQ(std::stoi(m[1]), 18) << dumps[0];
    // The weapon key and the fire button: the shotgun in hand, its clip of 6 loaded from the pocket.
    EXPECT_EQ(hands[1].activeWeapon, "Shotgun") << dumps[1];
    ASSERT_TRUE(std::regex_search(dumps[1], m, shotgunPocket)) << dumps[1];
    EXPECT_EQ(std::stoi(m[1]), 12) << dumps[1];
    EXPECT_TRUE(std::regex_search(dumps[1], std::regex(R"(Right Hand Weapon Set\n-+\n.*\n.*\n Bullets left: +6\n)")))
        << dumps[1];

    const std::vector<std::filesystem::path> files = session.screenshots();
    ASSERT_EQ(files.size(), 3u);
    const G_Image before(files[0].string().c_str());
    const G_Image panel(files[1].string().c_str());
    const G_Image after(files[2].string().c_str());
    ASSERT_EQ(before.getWidth(), 640);
    // The panel's frame (hud.txt: 240 x 120 from (200, 352)) over the view that the shot before it shows bare.
    int changed = 0;
    for (int y = 352; y < 472; ++y) {
        for (int x = 200; x < 440; ++x) {
            const unsigned char* p = before.getPixel(x, y);
            const unsigned char* q = panel.getPixel(x, y);
            bool differs = false;
            for (int c = 0; c < 3; ++c) {
                differs = differs || std::abs(int(p[c]) - int(q[c])) > 12;
            }
            changed += differs ? 1 : 0;
        }
    }
    EXPECT_GT(changed, 240 * 120 / 4) << "the weapon-selection panel";
    // The pocket's count at (560, 440): the pistol's two dashes, the shotgun's two digits.
    const auto lit = [](const unsigned char* c) { return c[0] > 150 && c[1] > 150 && c[2] > 150; };
    const int dashes = countPixels(before, 556, 436, 600, 460, lit);
    const int digits = countPixels(after, 556, 436, 600, 460, lit);
    EXPECT_GT(dashes, 0) << "the pistol's endless pocket";
    EXPECT_GT(digits, 2 * dashes) << "the shotgun's rounds counted";
    // The active weapon's picture (hud.txt: 40 x 32 at (512, 432)): the pistol's a plain light bar, the shotgun's
    // a light long gun on a dark ground, darker over most of it.
    const auto bright = [](const unsigned char* c) { return c[0] + c[1] + c[2] > 3 * 120; };
    const int pistolBright = countPixels(before, 512, 432, 552, 464, bright);
    const int shotgunBright = countPixels(after, 512, 432, 552, 464, bright);
    EXPECT_GT(pistolBright, 40 * 32 / 3) << "the pistol's picture";
    EXPECT_GT(shotgunBright, 0) << "the shotgun's shape";
    EXPECT_LT(shotgunBright, pistolBright / 2) << "the shotgun's picture of its own";
}

} // namespace
