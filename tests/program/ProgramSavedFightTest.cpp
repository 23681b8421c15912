// A fight saved along the way goes on as the same fight unsaved. The duskfall program plays the docks' first two
// fights twice from the same script, headless at fixed frames: a new game from the menu, the guard shot from the
// entry in bullet time, then the run across the quay and the shoot-dodge into the warehouse at the watchman. The
// second run presses the quick-save key along the way: before the first shot, in bullet time, among the shots, on
// the run, in the shoot-dodge and among the aimed shots. Both runs end with a quick save at the same frame.

#include "tests/program/PlayScript.h"
#include "tests/support/ProgramSession.h"

#include "O_MemoryFile.h"
#include "O_String.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* kQuickSaveKey = "0x74"; // F5

// Every dump the fights are compared by: the game's and each character's.
const std::vector<std::string> kDumps = {"Duskfall_GameMode->GM_Dump();", "Guard->C_Dump();", "Watchman->C_Dump();",
                                         "Foreman->C_Dump();", "player->C_Dump();"};

struct FightRun
{
    std::string output;
    std::string afterGuard;    // the console's lines after the guard's fight
    std::string afterWatchman; // and after the watchman's
    std::vector<unsigned char> state;
    int quickSaves = 0; // the presses of the quick-save key before the last one
};

// The save's bytes from the game mode's chunk to the end of the file but for two nested chunks whose bytes differ
// between two runs of one script anyway: the level's state (its machines count their idle time on the wall clock,
// and its items are written in the order of their places in memory) and the decals' (their rooms likewise). The
// header chunk goes too: it holds the time of day. In the game mode's chunk, the level's name and the input flag
// come first, then the characters' chunk, the level's, the projectiles' and the decals'.
std::vector<unsigned char> comparableState(const std::filesystem::path& file)
{
    const std::string bytes = readText(file);
    O_MemoryFile save(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size()));
    save.peekChunk();
    save.skipChunk();
    const unsigned stateAt = save.getPosition();
    save.openChunk(save.peekChunk().getID());
    std::os levelName;
    bool inputUnbound = false;
    save >> levelName >> inputUnbound;
    const auto skipNested = [&save] {
        save.peekChunk();
        save.skipChunk();
        return save.getPosition();
    };
    skipNested(); // the characters
    const unsigned levelAt = save.getPosition();
    const unsigned levelEnd = skipNested();
    const unsigned decalsAt = skipNested(); // after the projectiles
    const unsigned decalsEnd = skipNested();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::vector<unsigned char> kept(data + stateAt, data + levelAt);
    kept.insert(kept.end(), data + levelEnd, data + decalsAt);
    kept.insert(kept.end(), data + decalsEnd, data + bytes.size());
    return kept;
}

// The fights as the play-through plays them, every dump taken after each; with quickSaving, F5 pressed along the
// way. Each fight's dumps are stored in a file of their own.
FightRun playFights(bool quickSaving)
{
    const ProgramSession session;
    PlayScript play;
    std::vector<int> quickSaves;
    play.raw("clip10:press:0x20;clip10:release:0x20;clip14:press:0x20;clip14:release:0x20");
    play.tap(20, PlayScript::kConsoleKey); // the developer's start shows the console
    play.tap(80, "0x0D");                  // New game
    play.tap(100, "0x0D");                 // Normal
    play.tap(250, "E");                    // the intro flight skipped
    quickSaves.push_back(257);
    play.turn(300, 68, 10);
    play.click(330, 1);
    quickSaves.push_back(335);
    for (int i = 0; i < 6; ++i) {
        play.click(340 + 12 * i, 0);
    }
    quickSaves.push_back(367);
    // The play-through's own statements, typed in as many frames, so that the watchman's fight comes at its frames.
    int frame = play.console(
        420, {"Duskfall_GameMode->GM_Dump();", "Guard->C_Dump();", "player->C_SetHealth( 0.5 );", "player->C_Dump();"},
        "guard.txt");
    play.turn(frame + 10, 110, 0);
    play.hold(frame + 20, frame + 140, "W");
    quickSaves.push_back(frame + 80);
    frame += 145;
    play.turn(frame, -2, 0);
    play.hold(frame + 10, frame + 25, "W");
    play.click(frame + 12, 1);
    quickSaves.push_back(frame + 14);
    for (int i = 0; i < 6; ++i) {
        play.click(frame + 17 + 10 * i, 0);
    }
    for (int i = 0; i < 3; ++i) {
        play.click(frame + 80 + 12 * i, 0);
    }
    quickSaves.push_back(frame + 86);
    frame = play.console(frame + 130, kDumps, "watchman.txt");
    if (quickSaving) {
        for (const int at : quickSaves) {
            play.tap(at, kQuickSaveKey);
        }
    }
    play.tap(frame, kQuickSaveKey);

    ProgramRun run(
        session, {"-nodialog", "-developer"},
        session.environment("", {session.documentsVariable(), "DUSKFALL_INPUT_EVENTS=" + play.text(),
                                 "DUSKFALL_FRAME_SECONDS=0.02", "DUSKFALL_QUIT_FRAME=" + std::to_string(frame + 20)}));
    FightRun fight;
    EXPECT_TRUE(run.started());
    if (!run.started()) {
        return fight;
    }
    EXPECT_EQ(run.exitCode(), 0) << run.output();
    fight.output = run.output();
    fight.afterGuard = readText(session.content() / "data" / "guard.txt");
    fight.afterWatchman = readText(session.content() / "data" / "watchman.txt");
    fight.quickSaves = quickSaving ? static_cast<int>(quickSaves.size()) : 0;
    const std::filesystem::path quickSave = session.documents() / "Duskfall Savegames" / "savegame001.dfs";
    EXPECT_TRUE(std::filesystem::is_regular_file(quickSave)) << fight.output;
    if (std::filesystem::is_regular_file(quickSave)) {
        fight.state = comparableState(quickSave);
    }
    return fight;
}

int occurrences(const std::string& text, const std::string& part)
{
    int found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

TEST(ProgramSavedFightTest, aFightQuickSavedAlongTheWayGoesOnAsTheSameFightUnsaved)
{
    const FightRun unsaved = playFights(false);
    const FightRun saved = playFights(true);
    ASSERT_FALSE(unsaved.afterWatchman.empty()) << unsaved.output;
    ASSERT_FALSE(saved.afterWatchman.empty()) << saved.output;

    // Every press made a save, and none was refused.
    EXPECT_EQ(occurrences(unsaved.output, "HUD: Game saved"), 1) << unsaved.output;
    EXPECT_EQ(occurrences(saved.output, "HUD: Game saved"), saved.quickSaves + 1) << saved.output;
    EXPECT_EQ(occurrences(saved.output, "HUD: Cannot save now"), 0) << saved.output;

    // The fights were fought: the guard fell, then the watchman, whose shots hit the player, who stands.
    EXPECT_EQ(characterState(lastDump(unsaved.afterGuard, "Guard->C_Dump();")).dead, 1) << unsaved.afterGuard;
    EXPECT_EQ(characterState(lastDump(unsaved.afterWatchman, "Watchman->C_Dump();")).dead, 1) << unsaved.afterWatchman;
    const CharacterState player = characterState(lastDump(unsaved.afterWatchman, "player->C_Dump();"));
    EXPECT_EQ(player.dead, 0) << unsaved.afterWatchman;
    EXPECT_GT(player.health, 0.0f) << unsaved.afterWatchman;
    EXPECT_LT(player.health, 0.5f) << "hit after the health was halved\n" << unsaved.afterWatchman;
    EXPECT_LT(player.bulletsInHand, 12) << unsaved.afterWatchman;

    // The saved fights went the same way, to the last digit every dump prints and to the byte of the last save.
    for (const std::string& dump : kDumps) {
        SCOPED_TRACE(dump); // after the guard's fight, only the game's, the guard's and the player's
        EXPECT_EQ(lastDump(saved.afterGuard, dump), lastDump(unsaved.afterGuard, dump));
        EXPECT_EQ(lastDump(saved.afterWatchman, dump), lastDump(unsaved.afterWatchman, dump));
    }
    ASSERT_FALSE(unsaved.state.empty());
    ASSERT_EQ(saved.state.size(), unsaved.state.size());
    // The length of the bytes both read alike from the start.
    const auto alike = static_cast<std::size_t>(
        std::mismatch(saved.state.begin(), saved.state.end(), unsaved.state.begin()).first - saved.state.begin());
    EXPECT_EQ(alike, saved.state.size()) << "the last quick saves differ";
}

} // namespace
