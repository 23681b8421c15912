// The duskfall program headless on the sample content, drawing through the render-driver plug-in beside it: the
// training level started from the console, the player given a weapon there, what it holds read from the dumps the
// console stored, and the weapon fired and reloaded by the player's own keys and mouse.

#include "tests/support/ProgramSession.h"

#include <gtest/gtest.h>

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

} // namespace
