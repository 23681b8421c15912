// The duskfall program headless on the sample content, drawing through the render-driver plug-in beside it: the
// docks started from the console as the menu's new game starts them, the player walked along the quay by the input
// hook, and the thug in the warehouse fighting it. What the level did is read from the dumps the console stored and
// from the program's own screenshots.

#include "tests/program/ProgramConsoleInput.h"
#include "tests/program/ProgramRun.h"
#include "tests/program/StagedContentCopy.h"
#include "tests/support/ScratchDir.h"

#include "G_Image.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kConsoleFile = "data/consolelines.txt";
constexpr const char* kShotsFolder = "data/screenshots";

std::string tap(int frame, const char* key)
{
    return std::to_string(frame) + ":press:" + key + ";" + std::to_string(frame + 1) + ":release:" + key + ";";
}

struct Place
{
    std::string room;
    float x = 0.0f;
    float z = 0.0f;
};

// What one round of dumps says: where the player and the thug stand, in the level's common axes, what the thug
// knows and does, and the player's health.
struct Round
{
    Place player;
    Place thug;
    int seen = -1;
    int perceived = -1;
    int state = -1;
    float playerHealth = -1.0f;
};

// Positions are dumped in their room's frame. The quay's is the level's own; the warehouse's is turned a quarter
// about the vertical and stands at x 20, so that its x runs against the level's z and its z along the level's x.
Place placeIn(const std::string& room, float x, float z)
{
    if (room == "Warehouse") {
        return {room, 20.0f + z, -x};
    }
    return {room, x, z};
}

Place placeAfter(const std::string& text, std::size_t from)
{
    const std::regex at(R"(Position: +([-0-9.]+) +[-0-9.]+ +([-0-9.]+)\n +Room name \[index\]: (\w+) )");
    std::smatch found;
    const std::string rest = text.substr(from);
    if (!std::regex_search(rest, found, at)) {
        return {};
    }
    return placeIn(found[3], std::stof(found[1]), std::stof(found[2]));
}

int numberAfter(const std::string& text, const std::string& label)
{
    const std::size_t at = text.find(label);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + label.size());
}

std::vector<Round> rounds(const std::string& lines)
{
    std::vector<Round> found;
    const std::string marker = "> Duskfall_GameMode->GM_Dump();";
    std::size_t at = lines.find(marker);
    while (at != std::string::npos) {
        const std::size_t next = lines.find(marker, at + marker.size());
        const std::string text = lines.substr(at, next == std::string::npos ? std::string::npos : next - at);
        Round round;
        round.player = placeAfter(text, text.find("Player:\n"));
        const std::size_t thug = text.find("  Name: Watchman\n");
        if (thug != std::string::npos) {
            round.thug = placeAfter(text, thug);
        }
        const std::size_t thugDump = text.find("> Watchman->C_Dump();");
        const std::size_t playerDump = text.find("> player->C_Dump();");
        if (thugDump != std::string::npos && playerDump != std::string::npos) {
            const std::string mine = text.substr(thugDump, playerDump - thugDump);
            round.seen = numberAfter(mine, "Enemy seen: ");
            round.perceived = numberAfter(mine, "Enemy perceived: ");
            round.state = numberAfter(mine, "State machine: StandAndShoot\n  Current state: ");
            const std::string theirs = text.substr(playerDump);
            const std::size_t health = theirs.find("Normalized health:");
            if (health != std::string::npos) {
                round.playerHealth = std::stof(theirs.substr(health + 18));
            }
        }
        found.push_back(round);
        at = next;
    }
    return found;
}

float distance(const Place& a, const Place& b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}

// Pixels of the shot in the thug's lit texture colours: the flat grey of its clothes and their shade, each channel
// within 6 of it.
int thugPixels(const G_Image& shot)
{
    static const int colours[2][3] = {{123, 121, 123}, {82, 81, 82}};
    int count = 0;
    for (int y = 0; y < shot.getHeight(); ++y) {
        for (int x = 0; x < shot.getWidth(); ++x) {
            const unsigned char* p = shot.getPixel(x, y); // B, G, R, A
            for (const auto& c : colours) {
                if (std::abs(p[2] - c[0]) <= 6 && std::abs(p[1] - c[1]) <= 6 && std::abs(p[0] - c[2]) <= 6) {
                    ++count;
                    break;
                }
            }
        }
    }
    return count;
}

// New game at normal difficulty as the console starts it; the player run east along the quay past the warehouse's
// way in, which the camera looks through. The thug inside, its back to the way in, does
// not see the player but hears it run and comes out after it; out on the quay it sees the player and shoots it.
TEST(ProgramEnemyTest, theWarehouseThugHearsThePlayerComesOutUnseenThroughTheExitAndShootsIt)
{
    const ScratchDir profile;
    const ScratchDir content;
    linkContentBut(content.path(), kShotsFolder);
    std::filesystem::create_directories(content.path() / kShotsFolder);

    // The developer's start shows the console without the input: F12 fades it out, and once it has gone F12 shows
    // it with the input; a later F12 leaves it showing its lines without the input, the game having the keys.
    std::string events = tap(30, "0x7B") + tap(50, "0x7B");
    int frame = 55;
    for (const char* line : {"Duskfall_GameMode->GM_SetGameLevel( normal );", "Duskfall_GameMode->GM_Init( Docks );",
                             "X_ModeSwitch->S_ModeSwitch( game );"}) {
        frame = typeStatement(events, frame, line);
    }
    // The level up, the thug is given the pistol and its rounds; then the console shows its lines without the input.
    frame = typeStatement(events, 205, "Watchman->C_RemoveAllWeapons( Pistol );");
    frame = typeStatement(events, frame, "Watchman->C_PickupAmmo( Pistol, 48 );");
    events += tap(frame + 2, "0x7B");
    // The use control skips the intro; the mouse turns the player east (250 counts are a quarter turn), W runs it
    // along the quay to just short of the warehouse's wall, south of the way in, and the mouse turns it back to
    // look north along that wall.
    events += "360:motion:250,0;400:press:W;527:release:W;532:motion:-250,0;";
    // The console fades out (the shot of the quiet view), comes back with the input, and the dumps follow.
    events += tap(550, "0x7B") + tap(575, "0x7B");
    frame = 580;
    constexpr int kRounds = 8;
    for (int i = 0; i < kRounds; ++i) {
        frame = typeStatement(events, frame, "Duskfall_GameMode->GM_Dump();");
        frame = typeStatement(events, frame, "Watchman->C_Dump();");
        frame = typeStatement(events, frame, "player->C_Dump();");
        frame += 25;
    }
    frame = typeStatement(events, frame, std::string("X_ConsoleMode->CM_DumpToFile( \"") + (kConsoleFile + 5) +
                                             "\" );");
    // The console hidden again for the last shot.
    events += tap(frame + 2, "0x7B") + tap(frame + 4, "0x7B");
    const int lastShot = frame + 30;

    std::vector<std::string> environment = headless(profile, "");
    environment.push_back("DUSKFALL_INPUT_EVENTS=" + events);
    environment.push_back("DUSKFALL_FRAME_SECONDS=0.02");
    environment.push_back("DUSKFALL_SCREENSHOT_FRAMES=570," + std::to_string(lastShot));
    ProgramRun run(content.path().string(), {"-nodialog", "-developer", "-debugmem"}, environment);
    ASSERT_TRUE(run.started());
    const auto shotsSaved = [&run] {
        std::size_t count = 0;
        for (std::size_t at = run.output().find("Screenshot saved as "); at != std::string::npos;
             at = run.output().find("Screenshot saved as ", at + 1)) {
            ++count;
        }
        return count;
    };
    ASSERT_TRUE(run.waitUntil([&] { return shotsSaved() == 2; })) << run.output();
    run.signal(SIGTERM);
    ASSERT_EQ(run.exitCode(), 0) << run.output();
    EXPECT_EQ(run.output().find("Missing"), std::string::npos) << "no box about a missing network\n" << run.output();
    std::smatch memory;
    ASSERT_TRUE(std::regex_search(run.output(), memory,
                                  std::regex("debugmem: ([0-9]+) allocations outstanding at start, ([0-9]+) after "
                                             "teardown")))
        << run.output();
    EXPECT_EQ(memory[1], memory[2]) << "everything the fight allocated is released";

    std::ifstream in(content.path() / kConsoleFile);
    std::ostringstream stored;
    stored << in.rdbuf();
    const std::string lines = stored.str();
    const std::vector<Round> dumps = rounds(lines);
    ASSERT_EQ(dumps.size(), std::size_t(kRounds)) << lines;

    // First it hears the player without seeing it and goes after it, from the warehouse.
    const Round& first = dumps.front();
    EXPECT_EQ(first.player.room, "Quay") << lines;
    EXPECT_EQ(first.thug.room, "Warehouse") << lines;
    EXPECT_EQ(first.perceived, 1) << lines;
    EXPECT_EQ(first.seen, 0) << lines;
    EXPECT_EQ(first.state, 1) << "the chase";
    // It comes out through the way in, nearer each round until it is out; in the way in itself it may already
    // see the player past the wall's end.
    std::size_t out = 0;
    while (out < dumps.size() && dumps[out].thug.room == "Warehouse") {
        if (out > 0) {
            EXPECT_LT(distance(dumps[out].thug, dumps[out].player), distance(dumps[out - 1].thug, dumps[out - 1].player))
                << "round " << out;
        }
        ++out;
    }
    ASSERT_LT(out, dumps.size()) << "it reached the quay\n" << lines;
    EXPECT_EQ(dumps[out].thug.room, "Quay");
    EXPECT_LT(distance(dumps[out].thug, dumps[out].player), distance(first.thug, first.player));
    // On the quay it sees the player, turns toward it and fires: the player is hurt.
    const Round& last = dumps.back();
    EXPECT_EQ(last.seen, 1) << lines;
    EXPECT_GE(last.state, 2) << "standing and shooting";
    EXPECT_GE(last.playerHealth, 0.0f);
    EXPECT_LT(last.playerHealth, 1.0f) << lines;

    // The quiet view before it came and the same view at the end: the thug's colours are there only in the second.
    std::vector<std::filesystem::path> shots;
    for (const auto& entry : std::filesystem::directory_iterator(content.path() / kShotsFolder)) {
        shots.push_back(entry.path());
    }
    std::sort(shots.begin(), shots.end());
    ASSERT_EQ(shots.size(), 2u);
    const G_Image quiet(shots[0].string().c_str());
    const G_Image fought(shots[1].string().c_str());
    EXPECT_GE(thugPixels(fought) - thugPixels(quiet), 40) << "the thug stands in the view";
}

} // namespace
