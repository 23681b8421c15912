// The characters' part of a game frame: eight sample thugs in the scene, each driven by a scripted input that walks
// it round in a circle, in one room they are all seen from, updated in full every frame. One iteration is one frame
// of 1/30 s for all eight. Once in a wide empty test room; once on the sample docks' quay, where they meet each
// other, the walls, the bollard and the door into the warehouse.

#include "characters/X_Character.h"

#include "levelimport/X_LevelDBImportLevel.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "tests/characters/ScriptedCharacterInput.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/runtime_level/SampleLevelRunner.h"
#include "tests/support/SampleCharacters.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"

#include "O_Exception.h"

#include <benchmark/benchmark.h>

#include <array>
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

} // namespace
