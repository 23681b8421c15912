#pragma once

// An enemy's behaviour: a named, ordered list of states, one of them current. Every frame the machine picks its
// current state by priority from the states' conditions, runs that state's action and sends the state's message
// lists when the current state changes. A machine is itself something a state can run, so behaviours nest.
// Named machines are registered by name (Duskfall_AIStateMachineRegistry); each enemy runs its own clone of the
// registered prototype. Main thread only.

#include "aiengine/Duskfall_AIAction.h"
#include "aiengine/Duskfall_AICondition.h"
#include "aiengine/Duskfall_AIMessageList.h"

#include "messages/X_TimeUpdate.h"

#include "O_String.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

class Duskfall_AIState
{
public:
    // Keeps its own copies: the conditions token by token, a clone of the action, the lists' texts.
    Duskfall_AIState(const Duskfall_AICondition& entry, const Duskfall_AIActionOutputInterface& action,
                     const Duskfall_AICondition& yield);
    Duskfall_AIState(const Duskfall_AICondition& entry, const Duskfall_AIActionOutputInterface& action,
                     const Duskfall_AICondition& yield, const Duskfall_AIMessageList& onEntry,
                     const Duskfall_AIMessageList& onExit);
    // Copies the same way; parsed messages stay behind.
    Duskfall_AIState(const Duskfall_AIState& other);
    Duskfall_AIState& operator=(const Duskfall_AIState&) = delete;

    const Duskfall_AICondition& getEntryCondition() const { return m_entry; }
    const Duskfall_AICondition& getYieldCondition() const { return m_yield; }
    Duskfall_AIActionOutputInterface& getAction() const { return *m_action; }
    Duskfall_AIMessageList& getOnEntry() { return m_onEntry; }
    Duskfall_AIMessageList& getOnExit() { return m_onExit; }
    const Duskfall_AIMessageList& getOnEntry() const { return m_onEntry; }
    const Duskfall_AIMessageList& getOnExit() const { return m_onExit; }

private:
    Duskfall_AICondition m_entry;
    std::unique_ptr<Duskfall_AIActionOutputInterface> m_action;
    Duskfall_AICondition m_yield;
    Duskfall_AIMessageList m_onEntry;
    Duskfall_AIMessageList m_onExit;
};

class Duskfall_AIStateMachine final : public Duskfall_AIActionOutputInterface
{
public:
    static constexpr unsigned kChunk = 0;
    static constexpr unsigned kVersion = 1;
    static constexpr std::size_t kMaxStates = 8;

    // One to eight states, state 0 first (the highest priority). A non-empty name registers the machine; the
    // machine starts reset. Throws Duskfall_AIException_BadDefinition for another count of states.
    Duskfall_AIStateMachine(std::string_view name, std::span<const Duskfall_AIState* const> states);
    ~Duskfall_AIStateMachine() override;
    Duskfall_AIStateMachine& operator=(const Duskfall_AIStateMachine&) = delete;

    void bindMessages(const X_MessageNameTable& names) override;
    void bindMessagesAndSender(const X_MessageNameTable& names) override;
    // The reset: the current state's action stops (a nested machine resets), no state is selected, both timers
    // start again. Sends nothing.
    void stop() override;
    // One update: picks the state, runs its action, sends the lists of a change, then advances both timers by the
    // time update's delta. A nested machine is given its parent's behaviour timer.
    void execute(const X_TimeUpdate& timeUpdate, Duskfall_AIOutputInterface& output,
                 Duskfall_AIConditionEvaluationInterface& conditions) override;
    // A reset copy, registered under the same name, with unparsed message lists.
    [[nodiscard]] std::unique_ptr<Duskfall_AIActionOutputInterface> clone() const override;
    [[nodiscard]] std::unique_ptr<Duskfall_AIStateMachine> cloneMachine() const;
    void dump(const char* prefix) const override;
    // Chunk 0, version 1: the name, the two timers, the current index, each state's action in order. Conditions
    // and texts come from the definition. load refuses with O_MemoryFileException_WrongChunk (naming the file,
    // the class and the byte) a version below 1, a name other than this machine's (letter case aside) and an
    // index that is neither a state nor "not selected"; with the memory file's and the timers' exceptions for a
    // short chunk. The machine changes only once the whole chunk was read.
    void load(O_MemoryFile& file) override;
    void save(O_MemoryFile& file) const override;

    const std::os& getName() const { return m_name; }
    const Duskfall_AIState& getState(int index) const { return *m_states[static_cast<std::size_t>(index)]; }
    int getStateCount() const { return static_cast<int>(m_states.size()); }
    // The current state's index, or getStateCount() + 1 when none is selected.
    int getCurrentState() const { return m_current; }
    bool hasCurrentState() const { return m_current >= 0 && m_current < getStateCount(); }
    const X_TimeUpdate& getBehaviourTimer() const { return m_behaviourTimer; }
    const X_TimeUpdate& getStateTimer() const { return m_stateTimer; }

private:
    Duskfall_AIStateMachine(const Duskfall_AIStateMachine& other);
    void readChunk(O_MemoryFile& file);

    std::os m_name;
    X_TimeUpdate m_behaviourTimer;
    X_TimeUpdate m_stateTimer;
    std::int32_t m_current = -1;
    std::vector<std::unique_ptr<Duskfall_AIState>> m_states;
};
