// The frame of eight enemies' movement targets in the sample docks, read with their movement network: each tests
// its line of fire and perceives the player standing in view, its sight probed every fifth of a second. Goal: under
// 0.2 ms a frame for all eight together.

#include "ai/navigation/Duskfall_AIMovementTarget.h"
#include "ai/navigation/X_GlobalAIObject.h"
#include "ai/network/X_MovementNode.h"
#include "ai/network/X_MovementNodeArray.h"
#include "ai/network/X_RoomMovementNetwork.h"
#include "characters/X_Character.h"
#include "level/Duskfall_Level.h"
#include "messages/X_TimeUpdate.h"
#include "tests/level/SampleLevelRunner.h"
#include "tests/support/SampleCharacters.h"

#include "O_Exception.h"
#include "O_Random.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int kBenchEnemies = 8;

class DocksEnemies
{
public:
    DocksEnemies() : m_docks(DF_CONTENT_DIR, "Docks")
    {
        try {
            m_ai.init(&m_docks.level(), m_docks.level().getSharedLevel(), nullptr, 0.3f, 1.8f, 0.3f, true, false);
        } catch (O_Exception* error) {
            std::fprintf(stderr, "AIMovementTargetBench: %s\n", error->getErrorMessage());
            std::exit(1);
        }
        m_sample = std::make_unique<SampleCharacters>();
        // Everyone on nodes of the first room's grid: the player on one, the enemies on others spread over it.
        X_MovementNodeArray* grid = m_ai.getRoomNetwork(0)->getRoomGrid();
        X_LevelRuntimeRoom* room = grid->getRoom();
        const int count = grid->getNodeCount();
        int placed = 0;
        for (int n = 0; n < count && placed <= kBenchEnemies; n += count / (3 * (kBenchEnemies + 1)) + 1) {
            const X_Character::V3 p = grid->getNode(n)->getPosition();
            X_Character& character = placed == 0 ? m_player : m_enemies[static_cast<std::size_t>(placed - 1)];
            try {
                const std::string name = placed == 0 ? "BenchPlayer" : "BenchThug" + std::to_string(placed);
                m_sample->place(character, name.c_str(), room, {p.x, p.y + 0.3f, p.z}, X_Character::M3(), placed == 0);
                ++placed;
            } catch (O_Exception*) {
                // A node too close to a wall for a capsule: the next one.
            }
        }
        if (placed <= kBenchEnemies) {
            std::fprintf(stderr, "AIMovementTargetBench: room for %d characters only\n", placed);
            std::exit(1);
        }
        O_Random::seed(1);
        for (std::size_t i = 0; i < m_targets.size(); ++i) {
            m_enemies[i].getProperties().setAIVisualPerceivingRadius(100.0f);
            m_targets[i] = std::make_unique<Duskfall_AIMovementTarget>();
            m_targets[i]->setGlobalAIObject(&m_ai);
            m_targets[i]->setCharacter(&m_enemies[i]);
            m_targets[i]->setTargetCharacter(&m_player);
        }
    }
    ~DocksEnemies() { m_ai.release(); }
    DocksEnemies(const DocksEnemies&) = delete;
    DocksEnemies& operator=(const DocksEnemies&) = delete;

    void frame(const X_TimeUpdate& timeUpdate)
    {
        for (const auto& target : m_targets) {
            target->update(timeUpdate);
        }
    }

private:
    leveltest::SampleLevelRunner m_docks;
    X_GlobalAIObject m_ai;
    std::unique_ptr<SampleCharacters> m_sample;
    X_Character m_player;
    std::array<X_Character, kBenchEnemies> m_enemies;
    std::array<std::unique_ptr<Duskfall_AIMovementTarget>, kBenchEnemies> m_targets; // go first
};

void BM_UpdateEightMovementTargets(benchmark::State& state)
{
    DocksEnemies docks;
    const X_TimeUpdate frame(1.0f / 60.0f, 0.0f, 1.0f);
    for (auto _ : state) {
        docks.frame(frame);
    }
}
BENCHMARK(BM_UpdateEightMovementTargets)->Unit(benchmark::kMicrosecond);

} // namespace
