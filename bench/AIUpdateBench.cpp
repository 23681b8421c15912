// The frame of eight enemies' inputs in the sample docks, each chasing the player through the docks' movement
// network: perception, the behaviour (a chase, "GotoPlayer" without its hand-back list), the chase's plan, steering and the turn limits; standing where
// they are, they also run the path-blocked probe every 1.5 s. Goal: under 0.5 ms a frame for all eight together,
// nothing allocated per frame (the counter "allocations" is the frame's average once running).
// The same eight fighting the player on the quay, in sight of it: MercCombat, MobsterCombat and StandAndShoot in
// turn (a behaviour not built into this program runs as StandAndShoot; the counter "mix" says how many of the eight
// run the behaviour asked for). Goal: under 0.5 ms a frame for all eight together.

#include "ai/input/Duskfall_ArtificialPlayerInput.h"
#include "ai/navigation/X_GlobalAIObject.h"
#include "ai/network/X_MovementNode.h"
#include "ai/network/X_MovementNodeArray.h"
#include "ai/network/X_RoomMovementNetwork.h"
#include "aiengine/Duskfall_AIBehaviourDefinition.h"
#include "aiengine/Duskfall_AIStateMachine.h"
#include "aiengine/Duskfall_AIStateMachineRegistry.h"
#include "characters/X_Character.h"
#include "level/Duskfall_Level.h"
#include "messages/X_TimeUpdate.h"
#include "player/Duskfall_LocalCharacterInput.h"
#include "tests/level/SampleLevelRunner.h"
#include "tests/support/SampleCharacters.h"

#include "O_Exception.h"
#include "O_Memory.h"
#include "O_Random.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int kUpdateBenchEnemies = 8;

const std::unique_ptr<Duskfall_AIStateMachine> sUpdateBenchChase = Duskfall_AIBehaviourText::build({
    "UpdateBenchChase",
    {{"always", "ChaseTarget", "always"}},
});

// What the eight run: the chase out of the last room, or a fight on the player's own room.
enum class DocksRun
{
    kChase,
    kFight,
};

constexpr std::array<const char*, 3> kFightingBehaviours = {"MercCombat", "MobsterCombat", "StandAndShoot"};

class DocksChasers
{
public:
    explicit DocksChasers(DocksRun run = DocksRun::kChase) : m_docks(DF_CONTENT_DIR, "Docks")
    {
        try {
            m_ai.init(&m_docks.level(), m_docks.level().getSharedLevel(), nullptr, 0.3f, 1.8f, 0.3f, true, false);
        } catch (O_Exception* error) {
            std::fprintf(stderr, "AIUpdateBench: %s\n", error->getErrorMessage());
            std::exit(1);
        }
        m_sample = std::make_unique<SampleCharacters>();
        // The player on a node of the first room's grid, the enemies on nodes of the last room's, a walk apart.
        const int rooms = m_ai.getRoomNetworkCount();
        if (run == DocksRun::kFight) {
            placeOnGrid(m_ai.getRoomNetwork(0)->getRoomGrid(), 0, kUpdateBenchEnemies + 1);
        } else {
            placeOnGrid(m_ai.getRoomNetwork(0)->getRoomGrid(), 0, 1);
            placeOnGrid(m_ai.getRoomNetwork(rooms - 1)->getRoomGrid(), 1, kUpdateBenchEnemies + 1);
        }
        O_Random::seed(1);
        for (std::size_t i = 0; i < m_inputs.size(); ++i) {
            X_Character& enemy = m_enemies[i];
            m_inputs[i] = std::make_unique<Duskfall_ArtificialPlayerInput>(&m_ai);
            m_inputs[i]->attach(&enemy.getProperties(), enemy.getWeaponArsenal());
            // The fighting behaviours change behaviour through their character's messages, which need its input.
            m_locals[i].bind(m_inputs[i].get(), 0.5f);
            enemy.setInputObject(&m_locals[i]);
            m_inputs[i]->attachCharacter(&enemy);
            m_inputs[i]->setTargetCharacter(&m_player);
            if (run == DocksRun::kFight) {
                const char* wanted = kFightingBehaviours[i % kFightingBehaviours.size()];
                const bool built = Duskfall_AIStateMachineRegistry::exists(wanted);
                m_mix += built ? 1 : 0;
                m_inputs[i]->setStateMachine(built ? wanted : "StandAndShoot", enemy.getLocalNames());
            } else {
                m_inputs[i]->setStateMachine("UpdateBenchChase", enemy.getLocalNames());
                m_inputs[i]->goToPlayer(1.0f);
            }
        }
    }
    // How many of the eight run the fighting behaviour they were given.
    int mix() const { return m_mix; }
    ~DocksChasers()
    {
        for (std::size_t i = 0; i < m_inputs.size(); ++i) {
            m_enemies[i].setInputObject(nullptr);
            m_inputs[i].reset();
        }
        m_ai.release();
    }
    DocksChasers(const DocksChasers&) = delete;
    DocksChasers& operator=(const DocksChasers&) = delete;

    void frame(const X_TimeUpdate& timeUpdate)
    {
        for (const auto& input : m_inputs) {
            input->evaluate(timeUpdate);
        }
    }

private:
    void placeOnGrid(X_MovementNodeArray* grid, int first, int end)
    {
        X_LevelRuntimeRoom* room = grid->getRoom();
        const int count = grid->getNodeCount();
        int placed = first;
        for (int n = 0; n < count && placed < end; n += count / (3 * (end - first)) + 1) {
            const X_Character::V3 p = grid->getNode(n)->getPosition();
            X_Character& character = placed == 0 ? m_player : m_enemies[static_cast<std::size_t>(placed - 1)];
            try {
                const std::string name = placed == 0 ? "UpdateBenchPlayer" : "UpdateBenchThug" + std::to_string(placed);
                m_sample->place(character, name.c_str(), room, {p.x, p.y + 0.3f, p.z}, X_Character::M3(), placed == 0);
                ++placed;
            } catch (O_Exception*) {
                // A node too close to a wall for a capsule: the next one.
            }
        }
        if (placed < end) {
            std::fprintf(stderr, "AIUpdateBench: room for %d characters only\n", placed - first);
            std::exit(1);
        }
    }

    leveltest::SampleLevelRunner m_docks;
    X_GlobalAIObject m_ai;
    std::unique_ptr<SampleCharacters> m_sample;
    X_Character m_player;
    std::array<X_Character, kUpdateBenchEnemies> m_enemies;
    std::array<Duskfall_LocalCharacterInput, kUpdateBenchEnemies> m_locals;
    std::array<std::unique_ptr<Duskfall_ArtificialPlayerInput>, kUpdateBenchEnemies> m_inputs; // go first
    int m_mix = 0;
};

void BM_UpdateEightChasingEnemies(benchmark::State& state)
{
    DocksChasers docks;
    const X_TimeUpdate frame(1.0f / 60.0f, 0.0f, 1.0f);
    // Running first: the chase planned, the scratch lists grown.
    for (int i = 0; i < 240; ++i) {
        docks.frame(frame);
    }
    const auto before = O_Memory::getNewCount();
    std::int64_t frames = 0;
    for (auto _ : state) {
        docks.frame(frame);
        ++frames;
    }
    const auto allocations = O_Memory::getNewCount() - before;
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(frames > 0 ? frames : 1));
}
BENCHMARK(BM_UpdateEightChasingEnemies)->Unit(benchmark::kMicrosecond);

void BM_UpdateEightFightingEnemies(benchmark::State& state)
{
    DocksChasers docks(DocksRun::kFight);
    const X_TimeUpdate frame(1.0f / 60.0f, 0.0f, 1.0f);
    // Fighting first: the player perceived, the bands chosen, the scratch lists grown.
    for (int i = 0; i < 240; ++i) {
        docks.frame(frame);
    }
    const auto before = O_Memory::getNewCount();
    std::int64_t frames = 0;
    for (auto _ : state) {
        docks.frame(frame);
        ++frames;
    }
    const auto allocations = O_Memory::getNewCount() - before;
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(frames > 0 ? frames : 1));
    state.counters["mix"] = docks.mix();
}
BENCHMARK(BM_UpdateEightFightingEnemies)->Unit(benchmark::kMicrosecond);

} // namespace
