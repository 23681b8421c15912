// A crowd's frame of animation messages: a hundred owners, each with its own player and its own name table, over
// one shared list of thirty messages (one per frame of a 30-frame loop at 30 frames a second), stepped by a 60 Hz
// frame, so about every second update sends a message through the queue to its owner. Goal: well under a
// millisecond for the hundred updates.

#include "animationmessages/X_AnimationMessagePlayer.h"
#include "animationmessages/X_AnimationMessages.h"
#include "messages/X_LaggedMessage.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_MessageTemplate.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_TimeUpdate.h"
#include "shareddb/X_SharedDBAnimationSet.h"

#include "O_Script.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

class BenchStepFamily : public X_MessageFamily<X_LaggedMessage>
{
};

class BenchStep final : public X_MessageTemplate<BenchStep, BenchStepFamily, "B_Step", "%d">
{
public:
    int m_frame = 0;
    X_MESSAGE_ARGUMENTS(&BenchStep::m_frame)
};

class BenchOwner
{
public:
    BenchOwner()
    {
        m_id = X_ObjectIDImplementation<BenchOwner>::instance().allocateID(this);
        m_names.bind(m_id, "this");
    }
    ~BenchOwner() { X_ObjectIDImplementation<BenchOwner>::instance().freeID(m_id); }
    BenchOwner(const BenchOwner&) = delete;
    BenchOwner& operator=(const BenchOwner&) = delete;

    void onStep(const BenchStep&) { ++m_received; }

    X_ObjectID m_id;
    X_MessageNameTable m_names;
    long long m_received = 0;
};

X_REGISTER_MESSAGE_RECEIVER(BenchOwner, BenchStep, &BenchOwner::onStep, nullptr);

namespace {
constexpr int kOwners = 100;
constexpr int kFrames = 30;
constexpr float kRate = 30.0f;

std::unique_ptr<X_SharedDBAnimationSet> thirtyMessages()
{
    std::string text = "[Set]\n{\n[animation]\n{\nindex = 1\nFilename = walk.kf\n}\n[properties]\n{\n";
    for (int f = 0; f < kFrames; ++f) {
        text +=
            "[message]\n{\nFrame = " + std::to_string(f) + "\nString = this->B_Step(" + std::to_string(f) + ");\n}\n";
    }
    O_Script script("bench.txt", text + "}\n}\n");
    O_ScriptLock lock(script, "Set");
    return std::make_unique<X_SharedDBAnimationSet>(&script);
}

void BM_HundredPlayersOverThirtyMessages(benchmark::State& state)
{
    const auto set = thirtyMessages();
    std::vector<std::unique_ptr<BenchOwner>> owners;
    std::vector<std::unique_ptr<X_AnimationMessages>> messages;
    std::vector<std::unique_ptr<X_AnimationMessagePlayer>> players;
    for (int i = 0; i < kOwners; ++i) {
        owners.push_back(std::make_unique<BenchOwner>());
        messages.push_back(std::make_unique<X_AnimationMessages>(*set, "Bench", owners.back()->m_names));
        auto player = std::make_unique<X_AnimationMessagePlayer>();
        player->setOwnerID(owners.back()->m_id);
        player->setOwner(&owners.back()->m_names);
        // Spread over the loop so that the sends fall on different frames.
        player->setAnimationAt(messages.back().get(), static_cast<float>(i) * 0.0137f, 1, kFrames / kRate, 0.0f, kRate,
                               static_cast<float>(kFrames));
        players.push_back(std::move(player));
    }
    constexpr float kStep = 1.0f / 60.0f;
    X_TimeUpdate frame(kStep, 0.0f, 1.0f);
    for (auto _ : state) {
        for (auto& player : players) {
            player->update(frame, kStep);
        }
        frame.advance(kStep);
    }
    long long sent = 0;
    for (const auto& owner : owners) {
        sent += owner->m_received;
    }
    state.counters["messages per update"] =
        static_cast<double>(sent) / static_cast<double>(state.iterations() * kOwners);
    state.SetItemsProcessed(state.iterations() * kOwners);
}
BENCHMARK(BM_HundredPlayersOverThirtyMessages);
} // namespace
