// The duskfall program headless on the sample content, drawing through the render-driver plug-in beside it: the
// docks started from the console as the menu's new game starts them, the player walked along the quay by the input
// hook, and the thug in the warehouse fighting it. What the level did is read from the dumps the console stored and
// from the program's own screenshots.

#include "tests/support/ProgramSession.h"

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

struct Place
{
    std::string room;
    float x = 0.0f;
    float z = 0.0f;
};

// What one round of dumps says: where the player and the thug stand, in the level's common axes, what the thug
// knows and does (the behaviour it runs and that behaviour's state), and the player's health.
struct Round
{
    Place player;
    Place thug;
    int seen = -1;
    int perceived = -1;
    std::string behaviour;
    int state = -1;
    float playerHealth = -1.0f;
};

// Positions are dumped in their room's frame. The quay's is the level's own; the warehouse's is turned a quarter
// about the vertical and stands at x 20, so that its x runs against the level's z and its z along the level's x;
// the office's stands at (20, 0, 20), not turned.
Place placeIn(const std::string& room, float x, float z)
{
    if (room == "Warehouse") {
        return {room, 20.0f + z, -x};
    }
    if (room == "Office") {
        return {room, 20.0f + x, 20.0f + z};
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

// The rounds of dumps among the console's lines: the game's, the thug's and the player's, in that order.
std::vector<Round> rounds(const std::string& lines, const std::string& thugName)
{
    std::vector<Round> found;
    const std::string marker = "> Duskfall_GameMode->GM_Dump();";
    std::size_t at = lines.find(marker);
    while (at != std::string::npos) {
        const std::size_t next = lines.find(marker, at + marker.size());
        const std::string text = lines.substr(at, next == std::string::npos ? std::string::npos : next - at);
        Round round;
        round.player = placeAfter(text, text.find("Player:\n"));
        const std::size_t thug = text.find("  Name: " + thugName + "\n");
        if (thug != std::string::npos) {
            round.thug = placeAfter(text, thug);
        }
        const std::size_t thugDump = text.find("> " + thugName + "->C_Dump();");
        const std::size_t playerDump = text.find("> player->C_Dump();");
        if (thugDump != std::string::npos && playerDump != std::string::npos) {
            const std::string mine = text.substr(thugDump, playerDump - thugDump);
            round.seen = numberAfter(mine, "Enemy seen: ");
            round.perceived = numberAfter(mine, "Enemy perceived: ");
            std::smatch machine;
            if (std::regex_search(mine, machine,
                                  std::regex(R"(\nState machine: (\w+)\n  Current state: +([0-9]+)\n)"))) {
                round.behaviour = machine[1];
                round.state = std::stoi(machine[2]);
            }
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
    const ProgramSession session;

    // The developer's start shows the console without the input: F12 fades it out, and once it has gone F12 shows
    // it with the input; a later F12 leaves it showing its lines without the input, the game having the keys.
    std::string events = keyTap(30, "0x7B") + keyTap(50, "0x7B");
    int frame = 55;
    for (const char* line : {"Duskfall_GameMode->GM_SetGameLevel( normal );", "Duskfall_GameMode->GM_Init( Docks );",
                             "X_ModeSwitch->S_ModeSwitch( game );"}) {
        frame = typeStatement(events, frame, line);
    }
    // The level up (its record has armed the thug), the console shows its lines without the input.
    events += keyTap(215, "0x7B");
    // The use control skips the intro; the mouse turns the player east (250 counts are a quarter turn), W runs it
    // along the quay to just short of the warehouse's wall, south of the way in, and the mouse turns it back to
    // look north along that wall.
    events += "360:motion:250,0;400:press:W;527:release:W;532:motion:-250,0;";
    // The console fades out (the shot of the quiet view), comes back with the input, and the dumps follow.
    events += keyTap(550, "0x7B") + keyTap(575, "0x7B");
    frame = 580;
    constexpr int kRounds = 8;
    for (int i = 0; i < kRounds; ++i) {
        frame = typeStatement(events, frame, "Duskfall_GameMode->GM_Dump();");
        frame = typeStatement(events, frame, "Watchman->C_Dump();");
        frame = typeStatement(events, frame, "player->C_Dump();");
        frame += 25;
    }
    frame = typeStatement(events, frame, consoleDumpStatement());
    // The console hidden again for the last shot.
    events += keyTap(frame + 2, "0x7B") + keyTap(frame + 4, "0x7B");
    const int lastShot = frame + 30;

    ProgramRun run(session, {"-nodialog", "-developer", "-debugmem"},
                   session.environment("", {"DUSKFALL_INPUT_EVENTS=" + events, "DUSKFALL_FRAME_SECONDS=0.02",
                                            "DUSKFALL_SCREENSHOT_FRAMES=570," + std::to_string(lastShot)}));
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

    const std::string lines = session.consoleLines();
    const std::vector<Round> dumps = rounds(lines, "Watchman");
    ASSERT_EQ(dumps.size(), std::size_t(kRounds)) << lines;

    // First it hears the player without seeing it and goes after it, from the warehouse.
    const Round& first = dumps.front();
    EXPECT_EQ(first.player.room, "Quay") << lines;
    EXPECT_EQ(first.thug.room, "Warehouse") << lines;
    EXPECT_EQ(first.perceived, 1) << lines;
    EXPECT_EQ(first.seen, 0) << lines;
    EXPECT_EQ(first.behaviour, "StandAndShoot") << lines;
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
    EXPECT_EQ(last.behaviour, "StandAndShoot");
    EXPECT_GE(last.state, 2) << "standing and shooting";
    EXPECT_GE(last.playerHealth, 0.0f);
    EXPECT_LT(last.playerHealth, 1.0f) << lines;

    // The quiet view before it came and the same view at the end: the thug's colours are there only in the second.
    const std::vector<std::filesystem::path> shots = session.screenshots();
    ASSERT_EQ(shots.size(), 2u);
    const G_Image quiet(shots[0].string().c_str());
    const G_Image fought(shots[1].string().c_str());
    EXPECT_GE(thugPixels(fought) - thugPixels(quiet), 40) << "the thug stands in the view";
}

// The docks as shipped, a new game started from the console, its intro skipped: each Thug runs the behaviour its
// record sets, on top of the idle it was made with. The Guard and the Watchman are then idled, so that whatever
// hurts the player is the Foreman's; the office door is opened and the player sent to the warehouse's aisle, turned
// toward that door and run to a few steps short of it. The Foreman, facing the door from the office, sees the player, comes out to the door
// after it and shoots: its distance to the player falls from where it stood, and the player's health with it.
TEST(ProgramEnemyTest, eachDocksThugRunsItsOwnBehaviourAndTheForemanRushesThePlayerAtTheOfficeDoor)
{
    const ProgramSession session;

    std::string events = keyTap(30, "0x7B") + keyTap(50, "0x7B");
    int frame = 55;
    for (const char* line : {"Duskfall_GameMode->GM_SetGameLevel( normal );", "Duskfall_GameMode->GM_Init( Docks );",
                             "X_ModeSwitch->S_ModeSwitch( game );"}) {
        frame = typeStatement(events, frame, line);
    }
    // The level up, F12 leaves the console showing its lines without the input, the game having the keys: the use
    // control skips the intro, so that its flight plays no part in what follows. F12 fades the console out and
    // brings it back with the input.
    events += keyTap(150, "0x7B") + keyTap(160, "E") + keyTap(170, "0x7B") + keyTap(190, "0x7B");
    frame = 205;
    for (const char* line :
         {"Guard->C_Dump();", "Watchman->C_Dump();", "Foreman->C_Dump();", "Guard->C_SetStateMachine( Idle );",
          "Watchman->C_SetStateMachine( Idle );", "Door->FSM_Send( \"Open\" );", "player->C_Teleport( Aisle );"}) {
        frame = typeStatement(events, frame, line);
    }
    // The game takes the keys: the aisle's waypoint faces the player along the warehouse; the mouse turns it a
    // quarter, toward the door, and W runs it for 60 frames. Then the console comes back with its
    // input for the dumps.
    events += keyTap(frame + 2, "0x7B");
    events += std::to_string(frame + 10) + ":motion:-250,0;" + std::to_string(frame + 20) + ":press:W;" +
              std::to_string(frame + 80) + ":release:W;";
    events += keyTap(frame + 90, "0x7B") + keyTap(frame + 115, "0x7B");
    frame += 120;
    constexpr int kRounds = 4;
    for (int i = 0; i < kRounds; ++i) {
        for (const char* line : {"Duskfall_GameMode->GM_Dump();", "Foreman->C_Dump();", "player->C_Dump();"}) {
            frame = typeStatement(events, frame, line);
        }
        frame += 25;
    }
    frame = typeStatement(events, frame, consoleDumpStatement());

    const ConsoleScriptRun run = runConsoleScript(session, events, frame + 5);
    ASSERT_TRUE(run.started);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string& lines = run.lines;

    // Each on its own behaviour, pushed on the idle it was made with (and running it, or one of its own bands).
    for (const auto& [thug, behaviour] :
         {std::pair{"Guard", "MercCombat"}, {"Watchman", "StandAndShoot"}, {"Foreman", "MobsterCombat"}}) {
        const std::size_t dump = lines.find(std::string("> ") + thug + "->C_Dump();");
        ASSERT_NE(dump, std::string::npos) << thug << "\n" << lines;
        const std::size_t stack = lines.find("State machine stack:\n", dump);
        ASSERT_NE(stack, std::string::npos) << thug << "\n" << lines;
        const std::string own = std::string("State machine stack:\n  Idle\n  ") + behaviour + "( \\(current\\)|\n  " +
                                behaviour + "_\\w+ \\(current\\))\n\n";
        EXPECT_TRUE(std::regex_search(lines.substr(stack, lines.find("\n\n", stack) + 2 - stack), std::regex(own)))
            << thug << "\n"
            << lines.substr(stack, 200);
    }

    const std::vector<Round> dumps = rounds(lines, "Foreman");
    ASSERT_EQ(dumps.size(), std::size_t(kRounds)) << lines;
    const Round& first = dumps.front();
    EXPECT_EQ(first.player.room, "Warehouse") << lines;
    EXPECT_LT(distance(first.player, {"", 30.0f, 20.0f}), 5.0f) << "a few steps short of the door";
    EXPECT_EQ(first.seen, 1) << "the Foreman sees the player through the open door\n" << lines;
    EXPECT_EQ(first.behaviour.rfind("MobsterCombat", 0), 0u) << "a band of its own fight: " << first.behaviour;
    const Round& last = dumps.back();
    // Where the level stands it, facing the door from the back of the office.
    const Place inTheOffice{"Office", 33.0f, 25.0f};
    EXPECT_LT(distance(last.thug, last.player), distance(inTheOffice, first.player) - 2.0f)
        << "it came out after the player\n"
        << lines;
    EXPECT_LT(distance(last.thug, {"", 30.0f, 20.0f}), 2.0f) << "to the door";
    EXPECT_GE(first.playerHealth, 0.0f) << lines;
    EXPECT_LT(last.playerHealth, first.playerHealth) << "shot\n" << lines;
}

} // namespace
