// The duskfall program headless on the sample docks: a Thug that keeps up its fire past its first clip. An AI
// character has no reload of its own in its fighting behaviours; its input reloads an emptied gun, and the reload's
// clip is what puts the pocket's rounds into the gun.

#include "tests/support/ProgramSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What one of the Guard's dumps says about its fight and its pistol: the behaviour on top of its stack and the rounds
// in the gun.
struct GuardRound
{
    std::string behaviour;
    int clip = -1;
};

std::vector<GuardRound> guardRounds(const std::string& lines)
{
    std::vector<GuardRound> found;
    const std::string marker = "> Guard->C_Dump();";
    for (std::size_t at = lines.find(marker); at != std::string::npos; at = lines.find(marker, at + 1)) {
        const std::size_t end = lines.find("\n> ", at + marker.size());
        const std::string dump = lines.substr(at, end == std::string::npos ? std::string::npos : end - at);
        GuardRound round;
        std::smatch match;
        if (std::regex_search(dump, match, std::regex(R"(\n  (\w+) \(current\)\n)"))) {
            round.behaviour = match[1];
        }
        if (std::regex_search(dump, match, std::regex(R"(Right Hand Weapon Set\n-+\n(?:.*\n)*? Bullets left: +([0-9]+))"))) {
            round.clip = std::stoi(match[1]);
        }
        found.push_back(round);
    }
    return found;
}

// A new game in the docks, the Watchman and the Foreman stood down and the player made invulnerable, so that only
// the Guard fights and it never runs out of a target. Ordered to the player, the Guard fights it from its own
// mercenary bands with the pistol and the rounds its record gave it; over a few hundred frames it empties its clip,
// reloads and fires on.
TEST(ProgramThugReloadTest, theGuardReloadsFromItsPocketAndFiresOnPastItsFirstClip)
{
    const ProgramSession session;

    std::string events = keyTap(30, "0x7B") + keyTap(50, "0x7B");
    int frame = 55;
    for (const char* line : {"Duskfall_GameMode->GM_SetGameLevel( normal );", "Duskfall_GameMode->GM_Init( Docks );",
                             "X_ModeSwitch->S_ModeSwitch( game );"}) {
        frame = typeStatement(events, frame, line);
    }
    frame = 205;
    for (const char* line : {"player->C_SetInvulnerable( 1 );", "Watchman->C_SetStateMachine( Idle );",
                             "Foreman->C_SetStateMachine( Idle );", "Guard->C_GoToPlayer( 1 );"}) {
        frame = typeStatement(events, frame, line);
    }
    // The game takes the keys while the Guard comes and fights; then the console comes back with its input.
    events += keyTap(frame + 2, "0x7B") + keyTap(frame + 60, "0x7B") + keyTap(frame + 85, "0x7B");
    frame += 90;
    constexpr int kRounds = 10;
    for (int i = 0; i < kRounds; ++i) {
        frame = typeStatement(events, frame, "Guard->C_Dump();");
        frame += 60;
    }
    frame = typeStatement(events, frame, consoleDumpStatement());

    const ConsoleScriptRun run = runConsoleScript(session, events, frame + 5);
    ASSERT_TRUE(run.started);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string& lines = run.lines;

    const std::vector<GuardRound> rounds = guardRounds(lines);
    ASSERT_EQ(rounds.size(), std::size_t(kRounds)) << lines;
    for (const GuardRound& round : rounds) {
        EXPECT_EQ(round.behaviour.rfind("MercCombat", 0), 0u) << "fighting in its own bands: " << round.behaviour;
        ASSERT_GE(round.clip, 0) << lines;
    }
    // The gun's rounds fall as it fires; they rise only through a reload; and after the reload they fall again.
    std::size_t reloaded = 0;
    for (std::size_t i = 1; i < rounds.size() && reloaded == 0; ++i) {
        if (rounds[i].clip > rounds[i - 1].clip) {
            reloaded = i;
        }
    }
    ASSERT_GT(reloaded, 0u) << "the emptied gun was loaded again\n" << lines;
    EXPECT_LT(rounds[reloaded - 1].clip, rounds.front().clip) << "it had fired before";
    bool firedOn = false;
    for (std::size_t i = reloaded + 1; i < rounds.size(); ++i) {
        firedOn = firedOn || rounds[i].clip < rounds[reloaded].clip;
    }
    EXPECT_TRUE(firedOn) << "it fired on from the new clip\n" << lines;
}

} // namespace
