// One frame of the game mode on the sample docks level: the frame's update of 1/60 s, then the mode's render
// through the renderer on the silent recording driver. BM_GameModeFrame has the player standing at its entry;
// BM_GameModeFrameEightCharacters the player and seven Thugs (the docks' three and four more on the quay, in the
// follow camera's view), each with the pistol in hand, one Thug holding its trigger and so aiming and firing.
// BM_GameModeFrameEightFightingEnemies has the same seven on the quay facing the invulnerable player, each driven by
// its AI in a fighting behaviour: the docks' own (the Guard's MercCombat, the Watchman's StandAndShoot, the Foreman's
// MobsterCombat, the last two brought out onto the quay) and the four more in MercCombat, MobsterCombat and
// StandAndShoot in turn, all with ammunition that never runs dry. The counters: the characters aiming at the end,
// the most bullets in flight at once, the characters ever drawn. The goal is under 1 ms of CPU per frame.

#include "gamemode/Duskfall_GameMode.h"

#include "ai/input/Duskfall_ArtificialPlayerInput.h"
#include "app/X_RendererImplementation.h"
#include "audio/X_AudioImplementation.h"
#include "cameras/X_CameraImplementation.h"
#include "characters/X_Character.h"
#include "hud/Duskfall_HUDMode.h"
#include "level/Duskfall_Level.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "projectiles/X_ProjectileImplementation.h"
#include "projectiles/X_ProjectilePool.h"
#include "settings/Duskfall_CharacterConfig.h"
#include "settings/Duskfall_GlobalConfig.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBSkin.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/player/FakePlayerInput.h"
#include "weapons/X_WeaponArsenal.h"

#include "O_Exception.h"
#include "O_File.h"
#include "O_Script.h"
#include "P_Driver.h"
#include "S_Test.h"

#include <afxwin.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <list>
#include <memory>
#include <string>

namespace {

// Thugs beyond the docks' own three, standing on the quay ahead of the player's entry, in the follow camera's view.
constexpr float kExtraThugs[][2] = {{5, 9}, {7, 10}, {9, 11}, {4, 12}};
// Where the fight brings the Watchman and the Foreman out onto the quay, in that view too.
constexpr float kFightPlaces[][2] = {{11, 9}, {12, 12}};
constexpr const char* kFightingBehaviours[] = {"MercCombat", "MobsterCombat", "StandAndShoot"};

void sendLine(const std::string& line)
{
    const X_MessagePointer message(X_Message::parseText(line.c_str()));
    X_MessageQueue::send(message.get(), X_ObjectID());
}

// Who is in the docks' frame besides the player.
enum class DocksCast
{
    kPlayerOnly,
    // Seven Thugs holding pistols: the aiming Thugs hold their trigger through inputs of their own, the first of
    // them shooting.
    kArmed,
    // Seven Thugs fighting the player through their AI.
    kFighting,
};

void runDocksFrames(benchmark::State& state, DocksCast cast)
{
    const bool armed = cast != DocksCast::kPlayerOnly;
    S_Test::useManualMixing(2, 8000);
    RecordingConfig::reset();
    RecordingLog::instance().setEnabled(false);
    std::unique_ptr<X_RendererImplementation> renderer;
    {
        const DriverPathScope path(RecordingEngine::pluginPath());
        renderer = std::make_unique<X_RendererImplementation>(nullptr);
        renderer->selectPlatform("Recording Adapter", 1, P_Driver::HWACCELERATION_HAL_TNL);
        renderer->setWindowMode(640, 480, 0);
    }
    CWinApp app("Duskfall");
    const O_FileDirectoryChange data(DF_CONTENT_DIR "/data");
    try {
        // The extra fighters' inputs outlive the game, which tears its characters down.
        std::vector<std::unique_ptr<Duskfall_ArtificialPlayerInput>> fighterInputs;
        X_SharedDB sharedDB("SharedDB");
        Duskfall_HUDMode hud(nullptr, nullptr, nullptr, nullptr, nullptr, &sharedDB);
        O_Script script("globalconfig.txt");
        Duskfall_GlobalConfig config(script);
        X_AudioImplementation audio(sharedDB.getSoundCategories(), sharedDB.getMusic());
        const X_ObjectID owner;
        Duskfall_GameMode game(renderer.get(), &audio, nullptr, nullptr, &sharedDB, &owner, &owner, &owner, nullptr,
                               config);
        // As the mode switch starts the game: the services' sounds (the decals' impacts among them) are cached.
        game.startServices();
        game.levelInit("Docks", false, false);
        if (!game.isLevelRunning()) {
            state.SkipWithError("the docks level does not run");
            return;
        }
        std::list<FakePlayerInput> inputs;
        if (armed) {
            // The intro flight would hold the view away from the quay.
            game.getCameras()->abortPath();
            int thug = 0;
            sharedDB.getSkins()->findIndex("Thug", thug);
            X_LevelRuntimeRoom* quay = game.getLevel().getRoom(0);
            std::vector<std::string> names{"Guard", "Watchman", "Foreman"};
            const bool fighting = cast == DocksCast::kFighting;
            // Fighters face the player at the entry, behind them to the south.
            M_Matrix3Template<float> facingTheEntry;
            facingTheEntry.setRotation(M_Vector3Template<float>(0, 1, 0), 3.14159265f);
            for (const auto& place : kExtraThugs) {
                names.push_back("Thug" + std::to_string(names.size()));
                M_Matrix4x3Template<float> at;
                at.t = M_Vector3Template<float>(place[0], 0.0f, place[1]);
                X_PlayerInputInterface* controls = nullptr;
                if (fighting) {
                    at.R = facingTheEntry;
                    controls =
                        fighterInputs.emplace_back(std::make_unique<Duskfall_ArtificialPlayerInput>(game.getGlobalAI()))
                            .get();
                }
                Duskfall_GameMode::CharacterInLevel* node =
                    game.addCharacterToScene(thug, quay, at, nullptr, names.back().c_str(), nullptr, controls);
                if (fighting) {
                    fighterInputs.back()->attachCharacter(node->character);
                    fighterInputs.back()->setTargetCharacter(game.getPlayer());
                }
            }
            if (fighting) {
                for (std::size_t i = 0; i < 2; ++i) {
                    X_Character& thugOut = *game.findCharacterByName(names[i + 1].c_str())->character;
                    thugOut.setInitialPosition(
                        quay, M_Vector3Template<float>(kFightPlaces[i][0], 0.9f, kFightPlaces[i][1]), facingTheEntry);
                }
                sendLine("player->C_SetInvulnerable( 1 );");
                for (std::size_t i = 0; i < names.size(); ++i) {
                    sendLine(names[i] + "->C_SetInfiniteAmmo( Pistol, 1 );");
                    if (i >= 3) {
                        sendLine(names[i] + "->C_RemoveAllWeapons( Pistol );");
                        sendLine(names[i] + "->C_SetStateMachine( " + kFightingBehaviours[(i - 3) % 3] + " );");
                    }
                }
            }
            for (const std::string& name : fighting ? std::vector<std::string>() : names) {
                Duskfall_GameMode::CharacterInLevel* node = game.findCharacterByName(name.c_str());
                sendLine(name + "->C_RemoveAllWeapons( Pistol );");
                FakePlayerInput& input = inputs.emplace_back();
                input.shootDown = input.shootPressed = inputs.size() == 1;
                node->localInput.bind(&input, config.getCharacter().getTurningThresholdValue());
                node->character->setInputObject(&node->localInput);
            }
            if (game.getCharacters().size() != 8u) {
                state.SkipWithError("not eight characters in the docks");
                return;
            }
        }
        const auto frame = [&] {
            game.update(1.0f / 60.0f);
            renderer->beginScene();
            game.render();
            renderer->endScene();
            for (FakePlayerInput& input : inputs) {
                input.calls.clear(); // the record of the forwarded calls, which the bench does not read
            }
        };
        // Into the fight first: the player perceived, the bands chosen.
        for (int i = 0; cast == DocksCast::kFighting && i < 300; ++i) {
            frame();
        }
        for (auto _ : state) {
            frame();
        }
        if (armed) {
            // What the frames did: how many hold their aim, and how many bullets flew at once.
            int aiming = 0;
            int drawn = 0;
            for (const Duskfall_GameMode::CharacterInLevel& node : game.getCharacters()) {
                aiming += node.character->getProperties().isAiming() ? 1 : 0;
                drawn += node.character->getLastRenderedFrame() >= 0 ? 1 : 0;
            }
            state.counters["aiming"] = aiming;
            state.counters["drawn"] = drawn;
            state.counters["bullets"] = game.getProjectiles()->findPool("PistolBullet")->getPeakLive();
        }
        game.release();
    } catch (O_Exception* error) {
        state.SkipWithError(error->getErrorMessage());
    }
    RecordingConfig::reset();
}

void BM_GameModeFrame(benchmark::State& state)
{
    runDocksFrames(state, DocksCast::kPlayerOnly);
}

void BM_GameModeFrameEightCharacters(benchmark::State& state)
{
    runDocksFrames(state, DocksCast::kArmed);
}

void BM_GameModeFrameEightFightingEnemies(benchmark::State& state)
{
    runDocksFrames(state, DocksCast::kFighting);
}
BENCHMARK(BM_GameModeFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameModeFrameEightCharacters)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameModeFrameEightFightingEnemies)->Unit(benchmark::kMicrosecond);

} // namespace
