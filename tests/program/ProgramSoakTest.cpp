// The duskfall program left running in the docks for a long stretch, headless through the render-driver plug-in:
// a new game from the menu, the enemies armed and set on the player through the developer console, the player kept
// alive by the console's own C_AddHealth every four seconds of game time. The frame-sample hook reports the
// allocations outstanding, the resident memory and the game thread's CPU per frame every 1,000 frames; the samples
// after the level has settled must not grow beyond the bounds below, nothing may print a warning, and the teardown
// must release every allocation.
//
// DF_SOAK_FRAMES sets the length (10,000 frames by default, which CI runs; scripts/soak.sh runs 100,000). Every
// frame counts as 0.02 s of game time, so the schedule below plays the same however loaded the machine is.

#include "tests/support/ProgramSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kSoakHealFrames = 200;
// The frame-sample hook reports this often; a long run's program must say something well within the two minutes of
// silence after which a run counts as hung.
constexpr int kSoakSampleFrames = 1000;
// Samples from this frame on are compared: the level has settled and the fight is on.
constexpr unsigned long kSoakSettledFrame = 2000;

// Growth allowed from the first sample taken in the fight to the last. The allocations outstanding may wander with
// what is in flight (bullets, decals, sounds playing) but must not climb with the frames; the resident memory may
// settle in the allocator's pools. The game thread's CPU per frame is only bounded in the long run (scripts/soak.sh
// sets DF_SOAK_CPU_CHECK): a CI machine's load moves it too much for a test.
constexpr long long kAllocationsSlack = 500;
constexpr long kResidentSlackKilobytes = 8 * 1024;
constexpr double kCpuGrowthFactor = 1.5;
constexpr double kCpuSlackMilliseconds = 0.5;

struct FrameSample
{
    unsigned long frame = 0;
    long long allocations = 0;
    long residentKilobytes = 0;
    double cpuMilliseconds = 0.0;
};

std::vector<FrameSample> frameSamples(const std::string& output)
{
    std::vector<FrameSample> samples;
    const std::regex line("Frame sample: frame ([0-9]+), (-?[0-9]+) allocations outstanding, ([0-9]+) kB resident, "
                          "([0-9.]+) ms game thread CPU a frame, [0-9]+ frames held to the display's rate\n");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it) {
        samples.push_back({std::stoul((*it)[1]), std::stoll((*it)[2]), std::stol((*it)[3]), std::stod((*it)[4])});
    }
    return samples;
}

// A new game at normal difficulty from the menu, the intro skipped, the console opened with its input; both Thugs
// armed with a pistol and its ammunition that never runs dry and ordered to the player, then, once they have come
// near, set on it: the Guard crouching and shooting, the Watchman crouching, waiting for a sight of the player and
// shooting. Their shots hit, and two guns kill the player within a few seconds, well inside a heal's interval: the
// player is made invulnerable first. Every kSoakHealFrames the player is healed as well, the Guard, whose behaviour
// has no reload of its own, reloads, and the console's stored lines are cleared.
// Once the run's frames are over the characters are dumped into the console and its lines written to
// the session's console file.
std::string soakEvents(int frames)
{
    std::string events = "0:motion:0,0;";
    events += keyTap(80, "0x0D", 2);  // New game: its page opens on Normal
    events += keyTap(100, "0x0D", 2); // Normal: the docks start behind the loading screen
    events += keyTap(250, "E", 2);    // the use control skips the intro flight
    // The developer's start shows the console without the input: F12 fades it out, the next shows it with the input.
    events += keyTap(300, "0x7B", 2);
    events += keyTap(320, "0x7B", 2);
    int frame = 345;
    for (const char* statement :
         {"player->C_SetInvulnerable( 1 );", "Guard->C_RemoveAllWeapons( Pistol );", "Watchman->C_RemoveAllWeapons( Pistol );",
          "Guard->C_PickupAmmo( Pistol, 48 );", "Watchman->C_PickupAmmo( Pistol, 48 );",
          "Guard->C_SetInfiniteAmmo( Pistol, 1 );", "Watchman->C_SetInfiniteAmmo( Pistol, 1 );",
          "Guard->C_GoToPlayer( 1 );", "Watchman->C_GoToPlayer( 1 );"}) {
        frame = typeStatement(events, frame, statement);
    }
    frame = std::max(frame, 900);
    for (const char* statement :
         {"Guard->C_SetStateMachine( CrouchAndShoot );", "Watchman->C_SetStateMachine( CrouchWaitAndShoot );"}) {
        frame = typeStatement(events, frame, statement);
    }
    // After the last sample, so that the dumps' lines are not counted as growth.
    const int dumpAt = frames + 20;
    // One line of three statements: the list must fit one environment string (128 kB) over 100,000 frames. The
    // console keeps up to 4000 lines by design; cleared, its echoes are not taken for the game's growth.
    for (int heal = 1000; heal < frames; heal += kSoakHealFrames) {
        typeStatement(events, heal, "player->C_AddHealth( 100 ); Guard->C_Reload(); X_ConsoleMode->CM_Clear();");
    }
    frame = dumpAt;
    for (const char* statement : {"player->C_Dump();", "Guard->C_Dump();", "Watchman->C_Dump();"}) {
        frame = typeStatement(events, frame, statement);
    }
    typeStatement(events, frame, consoleDumpStatement());
    return events;
}

// A whole number of samples, at least three settled ones.
int soakFrames()
{
    const char* text = std::getenv("DF_SOAK_FRAMES");
    const int frames = text ? std::atoi(text) : 10000;
    return std::max(frames / kSoakSampleFrames, 4) * kSoakSampleFrames;
}

// The text of the dump that begins at the first line holding header from 'from' on, up to the next empty line.
std::string dumpAfter(const std::string& lines, const std::string& header, std::size_t from = 0)
{
    const std::size_t at = lines.find(header, from);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t end = lines.find("->", at + header.size());
    return lines.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

} // namespace

TEST(ProgramSoakTest, theDocksFightRunsWithoutGrowthWarningsOrLeaks)
{
    const int frames = soakFrames();
    const ProgramSession session;
    std::vector<std::string> environment = session.environment("", {session.documentsVariable()});
    environment.push_back("DUSKFALL_FRAME_SECONDS=0.02");
    const std::string events = soakEvents(frames);
    ASSERT_LT(events.size(), 120u * 1024u) << "the input hook's list must fit one environment string";
    environment.push_back("DUSKFALL_INPUT_EVENTS=" + events);
    environment.push_back("DUSKFALL_SAMPLE_FRAMES=" + std::to_string(kSoakSampleFrames));
    environment.push_back("DUSKFALL_QUIT_FRAME=" + std::to_string(frames + 200));
    ProgramRun run(session, {"-nodialog", "-developer", "-skipstartup", "-debugmem"}, environment);
    ASSERT_TRUE(run.started());
    ASSERT_EQ(run.exitCode(), 0) << run.output();
    const std::string& output = run.output();

    // The figures at every tenth of the run, for the soak's report.
    const std::vector<FrameSample> samples = frameSamples(output);
    for (const FrameSample& s : samples) {
        if (s.frame % static_cast<unsigned long>(frames / 10) == 0) {
            std::printf("frame %7lu: %9lld allocations outstanding, %8ld kB resident, %.3f ms game thread CPU a frame\n",
                        s.frame, s.allocations, s.residentKilobytes, s.cpuMilliseconds);
        }
    }
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(frames / kSoakSampleFrames)) << output;

    // Nothing complained: no warning, and no statement typed was refused.
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::string lower = line;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_EQ(lower.find("warning"), std::string::npos) << line;
        EXPECT_EQ(lower.find("error"), std::string::npos) << line;
        EXPECT_EQ(lower.find("exception"), std::string::npos) << line;
    }

    // The fight really ran: the dumps at the end show both Thugs in their combat behaviour, each aiming or, for the
    // Watchman, crouched in its reload (its state 2: weapons empty), which it holds for 20 s once its clip has run
    // out, or, for the Guard, whose behaviour has no reload of its own, with the clip it was given by the console's
    // last reload (4 s before) fired empty; and the player alive.
    const std::string console = session.consoleLines();
    ASSERT_FALSE(console.empty()) << output;
    struct Thug
    {
        const char* name;
        const char* behaviour;
        const char* reloadState; // none for a behaviour without a reload of its own
        bool reloadedByTheConsole;
    };
    for (const Thug& thug :
         {Thug{"Guard", "CrouchAndShoot", nullptr, true}, Thug{"Watchman", "CrouchWaitAndShoot", "2", false}}) {
        const std::string dump = dumpAfter(console, std::string(thug.name) + "->C_Dump();");
        EXPECT_NE(dump.find(std::string("State machine: ") + thug.behaviour + "\n"), std::string::npos)
            << thug.name << "\n"
            << console;
        const bool aiming = std::regex_search(dump, std::regex("\n Is aiming:\\s+1\n"));
        const bool reloading =
            thug.reloadState &&
            std::regex_search(dump, std::regex(std::string("\n  Current state:\\s+") + thug.reloadState + "\n"));
        const bool firedEmpty =
            thug.reloadedByTheConsole &&
            std::regex_search(dump, std::regex("Right Hand Weapon Set\n-+\n( [^\n]*\n){2} Bullets left:\\s+0\n"));
        EXPECT_TRUE(aiming || reloading || firedEmpty) << thug.name << "\n" << dump;
    }
    const std::string player = dumpAfter(console, "player->C_Dump();");
    std::smatch health;
    ASSERT_TRUE(std::regex_search(player, health, std::regex("\\n Health:\\s+([0-9.]+)"))) << player;
    EXPECT_GT(std::stod(health[1]), 0.0) << player;
    EXPECT_TRUE(std::regex_search(player, std::regex("\n Enemy aiming:\\s+1\n"))) << player;

    // From the settled sample on nothing climbs beyond its bound.
    const auto settled = std::find_if(samples.begin(), samples.end(),
                                      [](const FrameSample& s) { return s.frame >= kSoakSettledFrame; });
    ASSERT_NE(settled, samples.end());
    const FrameSample& first = *settled;
    for (auto it = settled + 1; it != samples.end(); ++it) {
        const FrameSample& s = *it;
        EXPECT_LE(s.allocations, first.allocations + kAllocationsSlack) << "frame " << s.frame;
        EXPECT_LE(s.residentKilobytes, first.residentKilobytes + kResidentSlackKilobytes) << "frame " << s.frame;
    }
    if (std::getenv("DF_SOAK_CPU_CHECK")) {
        const FrameSample& last = samples.back();
        EXPECT_LE(last.cpuMilliseconds, first.cpuMilliseconds * kCpuGrowthFactor + kCpuSlackMilliseconds);
    }

    // The teardown released everything the run allocated.
    std::smatch report;
    ASSERT_TRUE(std::regex_search(
        output, report, std::regex("debugmem: ([0-9]+) allocations outstanding at start, ([0-9]+) after teardown")))
        << output;
    EXPECT_EQ(report[1], report[2]) << output;
}
