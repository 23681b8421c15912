// Parse-and-dispatch of script lines to a receiver that only counts: the whole path of a line from text to
// handler (parse, receiver look-up, syntax check, send, clone, delivery, release). Goal: above 1,000,000 lines a
// second on one core.

#include "messages/X_Message.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_MessageTemplate.h"
#include "messages/X_ObjectIDImplementation.h"

#include <benchmark/benchmark.h>

#include <string>

// The format "%d" pairs with the one member listed in the arguments, so "B_Count( 5 )" arrives
// with m_amount at 5.
class BenchMessage_Count final : public X_MessageTemplate<BenchMessage_Count, X_Message, "B_Count", "%d">
{
public:
    int m_amount = 0;
    X_MESSAGE_ARGUMENTS(&BenchMessage_Count::m_amount)
};

// Members are listed in the order of the format: the string goes to m_text, the float to m_volume.
class BenchMessage_Say final : public X_MessageTemplate<BenchMessage_Say, X_Message, "B_Say", "%s, %f">
{
public:
    char m_text[256] = "";
    float m_volume = 0.0f;
    X_MESSAGE_ARGUMENTS(&BenchMessage_Say::m_text, &BenchMessage_Say::m_volume)
};

// A receiver that exists under an ID and the global name "Counter" for as long as it lives.
// Copying is deleted because a copy would free the same ID a second time.
class BenchCounter
{
public:
    BenchCounter()
    {
        auto& pool = X_ObjectIDImplementation<BenchCounter>::instance();
        // The ID comes first, since the name is attached to its object number.
        m_id = pool.allocateID(this);
        pool.setName(m_id.getObjectNumber(), "Counter");
    }
    ~BenchCounter() { X_ObjectIDImplementation<BenchCounter>::instance().freeID(m_id); }
    BenchCounter(const BenchCounter&) = delete;
    BenchCounter& operator=(const BenchCounter&) = delete;

    void onCount(const BenchMessage_Count& m) { m_total += m.m_amount; }
    // Does nothing, but gives B_Count a check handler to call; B_Say is registered with nullptr in
    // that place.
    void checkCount(const BenchMessage_Count&) {}
    // Adds the first character's code, 79 for the "O" of "Open the gate, now", so the delivered
    // text is really read.
    void onSay(const BenchMessage_Say& m) { m_total += m.m_text[0]; }

    X_ObjectID m_id;
    long long m_total = 0;
};

X_REGISTER_MESSAGE_RECEIVER(BenchCounter, BenchMessage_Count, &BenchCounter::onCount, &BenchCounter::checkCount);
X_REGISTER_MESSAGE_RECEIVER(BenchCounter, BenchMessage_Say, &BenchCounter::onSay, nullptr);

namespace {
// Sending leaves the message with the caller, so each iteration releases the one it parsed. The
// name table may be null when the line uses no local name.
void parseAndDispatch(benchmark::State& state, const std::string& line, const X_MessageNameTable* names)
{
    for (auto _ : state) {
        X_Message* message = X_Message::parse(line.c_str(), names);
        X_MessageQueue::send(message, X_ObjectID());
        X_Message::release(message);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_LineToGlobalName(benchmark::State& state)
{
    BenchCounter counter;
    parseAndDispatch(state, "Counter->B_Count( 5 );", nullptr);
    benchmark::DoNotOptimize(counter.m_total);
}
BENCHMARK(BM_LineToGlobalName);

void BM_LineToClassAndNumber(benchmark::State& state)
{
    BenchCounter counter;
    // The number is known only once the counter has its ID; with number 3 the line reads
    // "BenchCounter:3->B_Count( 5 );".
    parseAndDispatch(state, "BenchCounter:" + std::to_string(counter.m_id.getObjectNumber()) + "->B_Count( 5 );",
                     nullptr);
    benchmark::DoNotOptimize(counter.m_total);
}
BENCHMARK(BM_LineToClassAndNumber);

void BM_LineToLocalNameWithStringAndFloat(benchmark::State& state)
{
    BenchCounter counter;
    X_MessageNameTable names;
    names.bind(counter.m_id, "this");
    // The comma inside the quotes belongs to the text and must not end the argument.
    parseAndDispatch(state, "this->B_Say( \"Open the gate, now\", 75% );", &names);
    benchmark::DoNotOptimize(counter.m_total);
}
BENCHMARK(BM_LineToLocalNameWithStringAndFloat);

// A line parsed once at load time and sent every frame, the common case in the game.
void BM_SendParsedLine(benchmark::State& state)
{
    BenchCounter counter;
    // The counter is created before this so that its name exists when the line is parsed. One
    // message serves every iteration, so it is released only after the loop.
    X_Message* message = X_Message::parseText("Counter->B_Count( 5 );");
    for (auto _ : state) {
        X_MessageQueue::send(message, X_ObjectID());
    }
    X_Message::release(message);
    state.SetItemsProcessed(state.iterations());
    benchmark::DoNotOptimize(counter.m_total);
}
BENCHMARK(BM_SendParsedLine);
} // namespace
