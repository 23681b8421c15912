// One frame of crosshair casts: eight characters standing about a room, each casting its crosshair from its centre
// toward the character across from it, as the 2D aiming and the AI's line of fire cast them. One iteration is the
// whole frame.

#include "characters/X_Character.h"

#include "levelimport/X_LevelDBImportLevel.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

namespace {

constexpr int kCrosshairBenchCharacters = 8;

void BM_CrosshairCastsOfEightCharacters(benchmark::State& state)
{
    using V3 = X_Character::V3;
    RecordingEngine engine;
    testworld::LoadedWorld world(testworld::dynamicBox(), testworld::sampleSharedDB());
    X_LevelRuntimeRoomContainer rooms;
    rooms.build(&world.level(), {0, 1, 0});
    X_LevelRuntimeRoom* room = rooms.findRoomByName("A");
    std::array<X_Character, kCrosshairBenchCharacters> characters;
    for (int i = 0; i < kCrosshairBenchCharacters; ++i) {
        // On a circle of radius 3.5 about the crate.
        const float angle = 6.2831853f * static_cast<float>(i) / kCrosshairBenchCharacters;
        const V3 at(5.0f + 3.5f * std::cos(angle), 0.9f, 5.0f + 3.5f * std::sin(angle));
        characters[static_cast<std::size_t>(i)].init("Guard", 0.35f, V3(0.0f, 0.55f, 0.0f), room, at, X_Character::M3(),
                                                     i == 0);
    }
    int hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < kCrosshairBenchCharacters; ++i) {
            X_Character& character = characters[static_cast<std::size_t>(i)];
            const X_Character& across = characters[static_cast<std::size_t>((i + 3) % kCrosshairBenchCharacters)];
            V3 direction = across.getPosition() - character.getPosition();
            direction.normalize();
            X_Crosshair& crosshair = character.getCrosshair();
            crosshair.place(room, character.getPosition(), character.getPosition(), direction);
            hits += crosshair.hasHitCharacter() ? 1 : 0;
        }
    }
    state.counters["capsules hit per frame"] =
        static_cast<double>(hits) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
}
BENCHMARK(BM_CrosshairCastsOfEightCharacters);

} // namespace
