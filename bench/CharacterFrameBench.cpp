// The characters' part of a game frame: eight sample thugs in the scene, each driven by a scripted input that walks
// it round in a circle, in one room they are all seen from, updated in full every frame. One iteration is one frame
// of 1/30 s for all eight. Once in a wide empty test room; once on the sample docks' quay, where they meet each
// other, the walls, the bollard and the door into the warehouse. Once more on the quay with the stages that follow
// the characters' update in a game frame: each holds the pistol, casts its crosshair at the one across from it,
// aims and places its gun there, and lays two foot shadows; against the quay frame without them, that is the cost
// of the casts, the weapon placement and the sixteen shadows.

#include "characters/X_Character.h"
#include "characters/X_CharacterShadow.h"

#include "levelimport/X_LevelDBImportLevel.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "tests/characters/ScriptedCharacterInput.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/level/SampleLevelRunner.h"
#include "tests/support/SampleCharacters.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"

#include "weapons/X_WeaponArsenal.h"
#include "weapons/X_WeaponInventoryEntry.h"

#include "O_Exception.h"
#include "P_Primitive.h"

#include <benchmark/benchmark.h>

#include <array>
#include <stdexcept>
#include <string>

namespace {

constexpr int kFrameBenchCharacters = 8;

void BM_CharacterFrameEightCharacters(benchmark::State& state)
{
    RecordingEngine engine;
    testworld::LoadedWorld world(testworld::wideRoom(40.0f), testworld::sampleSharedDB());
    X_LevelRuntimeRoomContainer rooms;
    rooms.build(&world.level(), {0, 1, 0});
    SampleCharacters sample;
    std::array<ScriptedCharacterInput, kFrameBenchCharacters> inputs;
    std::array<X_Character, kFrameBenchCharacters> characters;
    for (int i = 0; i < kFrameBenchCharacters; ++i) {
        const std::string name = "Walker" + std::to_string(i);
        sample.place(characters[i], name.c_str(), rooms.findRoomByName("Wide"),
                     X_Character::V3(3.0f + 4.5f * static_cast<float>(i), 0.91f, 5.0f));
        inputs[i].turn = 0.02f;
        inputs[i].lowerState = 1; // the walk, whose root motion moves them through the room
        characters[i].setInputObject(&inputs[i]);
        characters[i].attachToScene();
    }
    X_TimeUpdate clock(0.0f, 0.0f, 1.0f);
    for (auto _ : state) {
        clock.advance(1.0f / 30.0f);
        for (X_Character& character : characters) {
            character.setLastRenderedFrame(getGameFrameNumber() - 1);
            character.update(clock);
        }
    }
    for (X_Character& character : characters) {
        character.release();
    }
}
BENCHMARK(BM_CharacterFrameEightCharacters);

void BM_CharacterFrameEightCharactersInTheDocks(benchmark::State& state)
{
    try {
        leveltest::SampleLevelRunner runner(DF_CONTENT_DIR, "Docks");
        X_LevelRuntimeRoom* quay = runner.level().getRoomContainer()->findRoomByName("Quay");
        SampleCharacters sample;
        std::array<ScriptedCharacterInput, kFrameBenchCharacters> inputs;
        std::array<X_Character, kFrameBenchCharacters> characters;
        // Two rows of four across the quay (0..20 square), clear of the bollard at x 4..5, z 14..15; walking their
        // circles of about 2 m radius they meet their neighbours and the walls.
        for (int i = 0; i < kFrameBenchCharacters; ++i) {
            const std::string name = "Walker" + std::to_string(i);
            sample.place(characters[i], name.c_str(), quay,
                         X_Character::V3(3.0f + 4.5f * static_cast<float>(i % 4), 0.91f,
                                         5.0f + 6.0f * static_cast<float>(i / 4)));
            inputs[i].turn = i % 2 ? 0.02f : -0.02f;
            inputs[i].lowerState = 1;
            characters[i].setInputObject(&inputs[i]);
            characters[i].attachToScene();
        }
        X_TimeUpdate clock(0.0f, 0.0f, 1.0f);
        for (auto _ : state) {
            clock.advance(1.0f / 30.0f);
            for (X_Character& character : characters) {
                character.setLastRenderedFrame(getGameFrameNumber() - 1);
                character.update(clock);
            }
        }
        // Walking into walls and each other, none may have left the rooms (and been killed for it).
        for (const X_Character& character : characters) {
            if (character.isDyingOrDead() || !character.getRoom()) {
                state.SkipWithError("a walker left the rooms");
                break;
            }
        }
        for (X_Character& character : characters) {
            character.release();
        }
    } catch (O_Exception* e) {
        state.SkipWithError(e->getErrorMessage());
    }
}
BENCHMARK(BM_CharacterFrameEightCharactersInTheDocks)->Unit(benchmark::kMicrosecond);

void BM_CharacterFrameEightArmedCharactersInTheDocks(benchmark::State& state)
{
    using V3 = X_Character::V3;
    try {
        leveltest::SampleLevelRunner runner(DF_CONTENT_DIR, "Docks");
        X_LevelRuntimeRoom* quay = runner.level().getRoomContainer()->findRoomByName("Quay");
        // The sample settings' foot shadows.
        X_CharacterShadow::initClass(DF_CONTENT_DIR "/data/Textures/Shadows/FootShadow.tga",
                                     DF_CONTENT_DIR "/data/Textures/Shadows/FootShadowAlpha.tga", 0.25f, true);
        {
            SampleCharacters sample;
            sample.setShadowDetail(2);
            std::array<ScriptedCharacterInput, kFrameBenchCharacters> inputs;
            std::array<X_Character, kFrameBenchCharacters> characters;
            for (int i = 0; i < kFrameBenchCharacters; ++i) {
                const std::string name = "Gunman" + std::to_string(i);
                X_Character& character = characters[i];
                sample.place(character, name.c_str(), quay,
                             V3(3.0f + 4.5f * static_cast<float>(i % 4), 0.91f, 5.0f + 6.0f * static_cast<float>(i / 4)));
                X_WeaponArsenal& arsenal = *character.getWeaponArsenal();
                const int pistol = arsenal.getWeaponIDByName("Pistol");
                arsenal.getInventoryEntry(pistol)->addWeapon(pistol, true);
                arsenal.addAmmo(pistol, 10);
                character.selectStartWeapon(pistol);
                if (!arsenal.getActiveWeapon()) {
                    throw std::runtime_error("the pistol was not taken up");
                }
                character.setCrosshairVisible(true);
                inputs[i].turn = i % 2 ? 0.02f : -0.02f;
                inputs[i].lowerState = 1;
                character.setInputObject(&inputs[i]);
                character.attachToScene();
            }
            X_TimeUpdate clock(0.0f, 0.0f, 1.0f);
            long triangles = 0;
            int aimedAt = 0;
            for (auto _ : state) {
                clock.advance(1.0f / 30.0f);
                for (X_Character& character : characters) {
                    character.setLastRenderedFrame(getGameFrameNumber() - 1);
                    character.update(clock);
                }
                for (int i = 0; i < kFrameBenchCharacters; ++i) {
                    X_Character& character = characters[i];
                    const X_Character& across = characters[(i + 5) % kFrameBenchCharacters];
                    // From a camera a metre and a half behind and above the shooter, at the one across.
                    V3 forward = across.getPosition() - character.getPosition();
                    forward.normalize();
                    const V3 camera = character.getPosition() - forward * 1.5f + V3(0.0f, 1.5f, 0.0f);
                    forward = across.getPosition() - camera;
                    forward.normalize();
                    character.update2DAiming(camera, forward);
                    character.getProperties().setAiming(true);
                    character.updateWeapons(clock);
                    aimedAt += character.getCrosshair().hasHitCharacter() ? 1 : 0;
                    for (int s = 0; s < 2; ++s) {
                        if (const X_CharacterShadow* shadow = character.getShadow(s)) {
                            triangles += shadow->getShadowMesh()->getTriangleCount();
                        }
                    }
                }
            }
            const double frames = static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
            state.counters["capsules hit per frame"] = static_cast<double>(aimedAt) / frames;
            state.counters["shadow triangles per frame"] = static_cast<double>(triangles) / frames;
            for (const X_Character& character : characters) {
                if (character.isDyingOrDead() || !character.getRoom()) {
                    state.SkipWithError("a gunman left the rooms");
                    break;
                }
            }
            for (X_Character& character : characters) {
                character.release();
            }
        }
        X_CharacterShadow::deinitClass();
    } catch (O_Exception* e) {
        X_CharacterShadow::deinitClass();
        state.SkipWithError(e->getErrorMessage());
    } catch (const std::exception& e) {
        X_CharacterShadow::deinitClass();
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_CharacterFrameEightArmedCharactersInTheDocks)->Unit(benchmark::kMicrosecond);

} // namespace
