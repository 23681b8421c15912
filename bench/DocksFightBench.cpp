// The whole game frame in the docks fight, as the program runs it, drawn through the render-driver plug-in on
// llvmpipe: the mode switch with every mode of the program, a new game at normal difficulty started by the menu's
// own messages, the intro flight skipped. Eight characters: the player and seven Thugs (the docks' Guard, Watchman
// and Foreman, the office door opened for the last, and four more on the quay in the follow camera's view), each Thug
// with a pistol that never runs dry and driven by its AI: ordered to the player, then crouching and shooting at it. The
// player is invulnerable and healed by C_AddHealth every 50 frames. One iteration is one frame of the program's loop:
// the mode switch's update of 0.02 s (game, HUD, console and statistics overlays, sounds) and its render, presented,
// then the sound listener's update. The CPU column of the plain run is the game thread's; the process-time run adds
// llvmpipe's rasterising threads, which stand in for the graphics card. Goal: 1 ms of game-thread CPU per frame.
// Counters: the game thread's CPU per frame in the update and in the render and its page faults per frame, the
// characters drawn in the last frame, the characters aiming, the most bullets in flight at once. The plain run then
// prints the program's profile sections over 200 more frames.
// The character curve runs the same fight with 1 to 32 characters (the player alone, then Thugs taken away or added
// on the quay), so that the update's growth with the crowd shows.
// DUSKFALL_DRIVER_PATH names another render driver (the recording driver that draws nothing:
// build/test_plugins/libsilentrecordingplugin.so), so that the game's own frame shows without the drawing.

#include "ai/input/Duskfall_ArtificialPlayerInput.h"
#include "app/X_RendererImplementation.h"
#include "cameras/X_CameraImplementation.h"
#include "characters/X_Character.h"
#include "gamemode/Duskfall_GameMode.h"
#include "level/Duskfall_Level.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_TimeUpdate.h"
#include "modes/Duskfall_ModeSwitch.h"
#include "program/Duskfall_ProgramModeServices.h"
#include "projectiles/X_ProjectileImplementation.h"
#include "projectiles/X_ProjectilePool.h"
#include "settings/DuskfallCommandLine.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBSkin.h"

#include "O_Exception.h"
#include "O_File.h"
#include "O_Memory.h"
#include "O_Profile.h"
#include "O_System.h"
#include "P_Device.h"
#include "P_Driver.h"
#include "S_Listener.h"

#include "d3d8test.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The process is set up as the program sets itself up (program/DuskfallProgram.cpp).
[[maybe_unused]] const bool kFreedMemoryKept = (O_Memory::keepFreedMemory(), true);

// Thugs beyond the docks' own three, standing on the quay ahead of the player's entry: the first four in the follow
// camera's view, the others spread over the quay (20 m square, a bollard at (4, 14)) for the character curve.
constexpr float kFightExtraThugs[][2] = {
    {5, 9},   {7, 10},  {9, 11},  {4, 12}, {3, 7},   {6, 7},   {12, 7},  {15, 7},  {18, 7}, {11, 9},
    {13, 9},  {15, 9},  {17, 9},  {2, 11}, {13, 11}, {15, 11}, {17, 11}, {7, 13},  {9, 13}, {11, 13},
    {13, 13}, {15, 13}, {17, 13}, {2, 15}, {7, 15},  {12, 15}, {14, 15}, {16, 15},
};
// The docks' own Thugs, in the order the curve takes them away for fewer than four characters.
constexpr const char* kDocksThugs[] = {"Guard", "Watchman", "Foreman"};
constexpr int kDocksCharacters = 4; // the player and the docks' three Thugs

void sendLine(const std::string& line)
{
    const X_MessagePointer message(X_Message::parseText(line.c_str()));
    X_MessageQueue::send(message.get(), X_ObjectID());
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

long threadPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// The program's frame, with the game thread's CPU time of the update and of the render added up apart.
class FightFrames
{
public:
    explicit FightFrames(Duskfall_ModeServices::ModeSwitch& modeSwitch) : m_switch(modeSwitch) {}
    void run(int count)
    {
        for (int i = 0; i < count; ++i) {
            m_time += 0.02f;
            const X_TimeUpdate frame(0.02f, m_time, 1.0f);
            const long faults = threadPageFaults();
            const double start = threadCpuSeconds();
            m_switch.update(frame, 0.02f);
            const double updated = threadCpuSeconds();
            m_switch.render();
            S_Listener::update();
            m_updateSeconds += updated - start;
            m_renderSeconds += threadCpuSeconds() - updated;
            m_pageFaults += threadPageFaults() - faults;
            if (++m_frames % 50 == 0) {
                sendLine("player->C_AddHealth( 100 );");
            }
        }
    }
    void resetTimes()
    {
        m_updateSeconds = m_renderSeconds = 0.0;
        m_pageFaults = 0;
    }
    double updateSeconds() const { return m_updateSeconds; }
    double renderSeconds() const { return m_renderSeconds; }
    long pageFaults() const { return m_pageFaults; }

private:
    Duskfall_ModeServices::ModeSwitch& m_switch;
    float m_time = 0.0f;
    long m_frames = 0;
    double m_updateSeconds = 0.0;
    double m_renderSeconds = 0.0;
    long m_pageFaults = 0;
};

// Where the frame's time goes: the program's profile sections over some more frames, wall time in ms per frame
// (sections nest, so a section's time includes those inside it), printed to standard error.
void printProfile(FightFrames& frames, int count)
{
    std::map<std::string, std::pair<double, int>> sections;
    O_Profile::enableProfiling(true);
    O_Profile::startFrame();
    for (int i = 0; i < count; ++i) {
        frames.run(1);
        O_Profile::endFrame();
        while (const O_ProfileRecord* record = O_Profile::request()) {
            auto& [seconds, calls] = sections[record->name];
            seconds += record->seconds;
            calls += record->callCount;
        }
        O_Profile::startFrame();
    }
    O_Profile::disableProfiling();
    O_Profile::reset();
    std::vector<std::pair<double, std::string>> order;
    for (const auto& [name, figures] : sections) {
        order.emplace_back(figures.first, name);
    }
    std::sort(order.rbegin(), order.rend());
    std::fprintf(stderr, "Profile sections of the docks fight, ms a frame (wall time, nested sections included):\n");
    for (const auto& [seconds, name] : order) {
        if (seconds * 1000.0 / count >= 0.01) {
            std::fprintf(stderr, "  %8.3f  %s\n", seconds * 1000.0 / count, name.c_str());
        }
    }
}

using ExtraInputs = std::vector<std::unique_ptr<Duskfall_ArtificialPlayerInput>>;

// The fight's Thugs for that many characters in all: the docks' own taken away below four, Thugs added on the quay
// above, each added one driven by an AI input of its own (in extraInputs). Answers the Thugs' names.
std::vector<std::string> placeThugs(Duskfall_GameMode& game, int characters, ExtraInputs& extraInputs)
{
    std::vector<std::string> thugs;
    for (int i = 0; i < kDocksCharacters - 1; ++i) {
        if (i + 1 < characters) {
            thugs.emplace_back(kDocksThugs[i]);
        } else if (Duskfall_GameMode::CharacterInLevel* node = game.findCharacterByName(kDocksThugs[i])) {
            game.removeCharacter(node, true);
        }
    }
    int thug = 0;
    game.getSharedDB()->getSkins()->findIndex("Thug", thug);
    X_LevelRuntimeRoom* quay = game.getLevel().getRoom(0);
    for (int i = 0; i + kDocksCharacters < characters && i < static_cast<int>(std::size(kFightExtraThugs)); ++i) {
        thugs.push_back("Thug" + std::to_string(thugs.size()));
        M_Matrix4x3Template<float> at;
        at.t = M_Vector3Template<float>(kFightExtraThugs[i][0], 0.0f, kFightExtraThugs[i][1]);
        auto& input = extraInputs.emplace_back(std::make_unique<Duskfall_ArtificialPlayerInput>(game.getGlobalAI()));
        Duskfall_GameMode::CharacterInLevel* node =
            game.addCharacterToScene(thug, quay, at, nullptr, thugs.back().c_str(), nullptr, input.get());
        input->attachCharacter(node->character);
        input->setTargetCharacter(game.getPlayer());
    }
    return thugs;
}

// The docks fight with that many characters, the frames measured as the state runs them; with profile, the profile
// sections of 200 more frames are printed.
void runDocksFight(benchmark::State& state, int characters, bool profile)
{
    Sys.ceaseVerbose(1);
    DuskfallCommandLine::resetOptions();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("DUSKFALL_DRIVER_PATH", DF_D3D8DRIVER_PLUGIN, 0);
    const HWND window = D3D8_Test::createWindow(0, 0, 640, 480);
    try {
        auto renderer = std::make_unique<X_RendererImplementation>(window);
        P_Driver* driver = renderer->getDevice()->getFirstDriver();
        if (!driver) {
            state.SkipWithError("the plug-in did not load");
            D3D8_Test::destroyWindow(window);
            return;
        }
        renderer->selectPlatform(driver->getName(), 1, P_Driver::HWACCELERATION_HAL_TNL);
        renderer->setWindowMode(640, 480, 0);
        {
            const O_FileDirectoryChange root(DF_CONTENT_DIR);
            // The extra Thugs' inputs outlive the level the mode switch tears down.
            ExtraInputs extraInputs;
            Duskfall_ProgramModeServices services;
            auto modeSwitch = services.createModeSwitch(renderer.get(), nullptr, nullptr, nullptr, nullptr);
            auto& modes = static_cast<Duskfall_ModeSwitch&>(*modeSwitch);
            auto* game = dynamic_cast<Duskfall_GameMode*>(modes.findMode("game"));
            FightFrames frames(*modeSwitch);
            // As the menu's New game, Normal line starts it.
            for (const char* line : {"Duskfall_GameMode->GM_SetGameLevel( normal );",
                                     "Duskfall_GameMode->GM_Init( Docks );", "X_ModeSwitch->S_ModeSwitch( game );"}) {
                sendLine(line);
            }
            for (int i = 0; i < 500 && !(game->isLevelRunning() && modes.getCurrentMode() == game); ++i) {
                frames.run(1);
            }
            if (!game->isLevelRunning()) {
                state.SkipWithError("the docks level does not run");
                return;
            }
            game->getCameras()->abortPath(); // the intro flight
            const std::vector<std::string> thugs = placeThugs(*game, characters, extraInputs);
            if (game->getCharacters().size() != static_cast<std::size_t>(characters)) {
                state.SkipWithError("the docks do not hold the characters asked for");
                return;
            }
            // Seven guns kill the player between heals: it is made invulnerable, so the fight goes on.
            sendLine("player->C_SetInvulnerable( 1 );");
            sendLine("Door->FSM_Send( \"Open\" );");
            for (const std::string& name : thugs) {
                sendLine(name + "->C_RemoveAllWeapons( Pistol );");
                sendLine(name + "->C_SetInfiniteAmmo( Pistol, 1 );");
                sendLine(name + "->C_GoToPlayer( 1 );");
            }
            frames.run(300);
            for (const std::string& name : thugs) {
                sendLine(name + "->C_SetStateMachine( CrouchAndShoot );");
            }
            frames.run(100); // into the fight
            frames.resetTimes();
            for (auto _ : state) {
                frames.run(1);
            }
            const double iterations = static_cast<double>(state.iterations());
            state.counters["update_ms"] = frames.updateSeconds() * 1000.0 / iterations;
            state.counters["render_ms"] = frames.renderSeconds() * 1000.0 / iterations;
            state.counters["faults"] = static_cast<double>(frames.pageFaults()) / iterations;
            if (profile) {
                printProfile(frames, 200);
            }
            int drawn = 0;
            int aiming = 0;
            for (const Duskfall_GameMode::CharacterInLevel& node : game->getCharacters()) {
                drawn += node.character->getLastRenderedFrame() >= 0 ? 1 : 0;
                aiming += node.character->getProperties().isAiming() ? 1 : 0;
            }
            state.counters["drawn"] = drawn;
            state.counters["aiming"] = aiming;
            state.counters["bullets"] = game->getProjectiles()->findPool("PistolBullet")->getPeakLive();
            state.counters["player_alive"] = game->getPlayer()->getHealth() > 0.0f ? 1 : 0;
        }
        renderer.reset();
    } catch (O_Exception* error) {
        state.SkipWithError(error->getErrorMessage());
    }
    D3D8_Test::destroyWindow(window);
}

void BM_DocksFightFrame(benchmark::State& state)
{
    runDocksFight(state, 8, true);
}
void BM_DocksFightFrameProcessTime(benchmark::State& state)
{
    runDocksFight(state, 8, false);
}
// The character curve: the argument is the number of characters.
void BM_DocksFightCharacters(benchmark::State& state)
{
    runDocksFight(state, static_cast<int>(state.range(0)), false);
}

// A fixed number of frames: the fight must first be set up (about 400 frames), which a benchmark's own repetitions
// would repeat each time.
BENCHMARK(BM_DocksFightFrame)->Unit(benchmark::kMillisecond)->Iterations(2000);
BENCHMARK(BM_DocksFightFrameProcessTime)->Unit(benchmark::kMillisecond)->Iterations(2000)->MeasureProcessCPUTime();
BENCHMARK(BM_DocksFightCharacters)->Unit(benchmark::kMillisecond)->Iterations(500)->RangeMultiplier(2)->Range(1, 32);

} // namespace
