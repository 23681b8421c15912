/*
 * Runs a list of states in priority order, each pairing an entry and a yield condition with an
 * action and two message lists. Building or copying a machine copies its states, registers its
 * name and resets it, so a clone runs on its own actions and timers. An update tests conditions
 * against two timers, runs one action and then moves the timers on. The current index ties the
 * methods together: a value of the state count plus one means that nothing is selected. A state
 * change sends only messages that were parsed beforehand.
 */
#include "aiengine/Duskfall_AIStateMachine.h"

#include "aiengine/Duskfall_AIException.h"
#include "aiengine/Duskfall_AIStateMachineRegistry.h"

#include "messages/X_Dump.h"
#include "messages/X_SavedNumbers.h"

#include "O_ChunkVersions.h"
#include "O_Memory.h"
#include "O_MemoryFile.h"
#include "O_String.h"

#include <cstdio>

// The state owns a clone of the action, so the caller's action may be a temporary.
Duskfall_AIState::Duskfall_AIState(const Duskfall_AICondition& entry, const Duskfall_AIActionOutputInterface& action,
                                   const Duskfall_AICondition& yield)
    : m_entry(entry), m_action(action.clone()), m_yield(yield)
{}

Duskfall_AIState::Duskfall_AIState(const Duskfall_AICondition& entry, const Duskfall_AIActionOutputInterface& action,
                                   const Duskfall_AICondition& yield, const Duskfall_AIMessageList& onEntry,
                                   const Duskfall_AIMessageList& onExit)
    : Duskfall_AIState(entry, action, yield)
{
    // Message lists cannot be copied, so only their texts are taken over; the new state sends
    // nothing until its own lists are parsed.
    m_onEntry.appendTexts(onEntry);
    m_onExit.appendTexts(onExit);
}

Duskfall_AIState::Duskfall_AIState(const Duskfall_AIState& other)
    : Duskfall_AIState(other.m_entry, *other.m_action, other.m_yield, other.m_onEntry, other.m_onExit)
{}

Duskfall_AIStateMachine::Duskfall_AIStateMachine(std::string_view name, std::span<const Duskfall_AIState* const> states)
    : m_name(name)
{
    // Checked before the name is registered: a constructor that throws never runs the destructor,
    // so a count taken earlier would not be given back.
    if (states.empty() || states.size() > kMaxStates) {
        O_Exception::raise<Duskfall_AIException_BadDefinition>(
            "AI behaviour \"%s\": %zu states, a behaviour has 1 to %zu", o_printable(m_name).c_str(), states.size(),
            kMaxStates);
    }
    m_states.reserve(states.size());
    for (const Duskfall_AIState* state : states) {
        m_states.push_back(std::make_unique<Duskfall_AIState>(*state));
    }
    // Comes after the states are filled, because the first machine of a name is cloned on the spot
    // to become the prototype, and an earlier clone would have no states.
    Duskfall_AIStateMachineRegistry::registerMachine(m_name, *this);
    stop();
}

Duskfall_AIStateMachine::Duskfall_AIStateMachine(const Duskfall_AIStateMachine& other)
    : Duskfall_AIActionOutputInterface(), m_name(other.m_name), m_behaviourTimer(other.m_behaviourTimer),
      m_stateTimer(other.m_stateTimer), m_current(other.m_current)
{
    const O_MemoryScope scope("Duskfall AI");
    m_states.reserve(other.m_states.size());
    for (const std::unique_ptr<Duskfall_AIState>& state : other.m_states) {
        m_states.push_back(std::make_unique<Duskfall_AIState>(*state));
    }
    // While a name is registered for the first time its entry is already in the map, so this call
    // from the prototype's copy only raises the count and does not clone again.
    Duskfall_AIStateMachineRegistry::registerMachine(m_name, *this);
    // The current index was the original's: stop must not stop an action this copy never ran.
    m_current = static_cast<std::int32_t>(m_states.size()) + 1;
    stop();
}

Duskfall_AIStateMachine::~Duskfall_AIStateMachine()
{
    // Needs the name intact, so it comes before the clear; for an empty name the registry returns
    // at once and the count would stay.
    Duskfall_AIStateMachineRegistry::unregisterMachine(m_name);
    m_name.clear();
    m_current = -1;
    m_states.clear();
}

// Nested machines are reached through their parent's action. No sender is set here, so a later
// parseAll parses lists without one again.
void Duskfall_AIStateMachine::bindMessages(const X_MessageNameTable& names)
{
    for (const std::unique_ptr<Duskfall_AIState>& state : m_states) {
        state->getOnEntry().parse(names);
        state->getOnExit().parse(names);
        state->getAction().bindMessages(names);
    }
}

// Once "this" is bound to a valid object, parseAll passes these lists over and they keep the
// messages parsed here.
void Duskfall_AIStateMachine::bindMessagesAndSender(const X_MessageNameTable& names)
{
    for (const std::unique_ptr<Duskfall_AIState>& state : m_states) {
        state->getOnEntry().parseAndBindSender(names);
        state->getOnExit().parseAndBindSender(names);
        state->getAction().bindMessagesAndSender(names);
    }
}

void Duskfall_AIStateMachine::stop()
{
    if (hasCurrentState()) {
        m_states[static_cast<std::size_t>(m_current)]->getAction().stop();
    }
    // One past the count, so that execute's bound of current minus one covers every state: with
    // three states this is 4, and the bound is 3.
    m_current = getStateCount() + 1;
    m_behaviourTimer.reset();
    m_stateTimer.reset();
}

void Duskfall_AIStateMachine::execute(const X_TimeUpdate& timeUpdate, Duskfall_AIOutputInterface& output,
                                      Duskfall_AIConditionEvaluationInterface& conditions)
{
    const int count = getStateCount();
    // Without a yield only states below this bound can interrupt: with current state 3 the bound
    // is 2, so states 0 and 1 are tried.
    int bound = m_current - 1;
    if (hasCurrentState() && m_states[static_cast<std::size_t>(m_current)]->getYieldCondition().evaluate(
                                 m_behaviourTimer, m_stateTimer, conditions)) {
        // A yielding state opens the search to the whole list, itself included. If its own entry
        // condition wins, nothing counts as changed; if no entry condition holds, it keeps
        // running.
        bound = count;
    }
    int selected = -1;
    for (int i = 0; i < bound && i < count; ++i) {
        if (m_states[static_cast<std::size_t>(i)]->getEntryCondition().evaluate(m_behaviourTimer, m_stateTimer,
                                                                                conditions)) {
            selected = i;
            break;
        }
    }
    if (selected >= 0) {
        Duskfall_AIState& next = *m_states[static_cast<std::size_t>(selected)];
        const bool changed = selected != m_current;
        if (changed) {
            // Reset only after the conditions were tested, since they measure the time in the
            // state being left.
            m_stateTimer.reset();
        }
        // On a change the new action runs first, then the old state's exit messages go out and its
        // action stops, and the entry messages come last.
        next.getAction().execute(m_behaviourTimer, output, conditions);
        if (changed) {
            if (hasCurrentState()) {
                Duskfall_AIState& left = *m_states[static_cast<std::size_t>(m_current)];
                left.getOnExit().send();
                left.getAction().stop();
            }
            next.getOnEntry().send();
        }
        // Set last, because the steps above still need the index of the state being left.
        m_current = selected;
    } else if (hasCurrentState()) {
        // Every behaviour ends with a state entered always, so without a current state something is selected.
        m_states[static_cast<std::size_t>(m_current)]->getAction().execute(m_behaviourTimer, output, conditions);
    }
    // Advanced at the end, so the first update after a reset tests its conditions at the reset
    // time.
    m_behaviourTimer.advanceByGameDelta(timeUpdate.getDelta());
    m_stateTimer.advanceByGameDelta(timeUpdate.getDelta());
}

std::unique_ptr<Duskfall_AIActionOutputInterface> Duskfall_AIStateMachine::clone() const
{
    return cloneMachine();
}

std::unique_ptr<Duskfall_AIStateMachine> Duskfall_AIStateMachine::cloneMachine() const
{
    const O_MemoryScope scope("Duskfall AI");
    // The copy constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<Duskfall_AIStateMachine>(new Duskfall_AIStateMachine(*this));
}

void Duskfall_AIStateMachine::dump(const char* prefix) const
{
    if (hasCurrentState()) {
        X_Dump::printf("%sState machine: %s\n%s  Current state:  %d\n", prefix, o_printable(m_name).c_str(), prefix,
                       m_current);
        char inner[256];
        // Each nesting level indents by two more spaces; snprintf cuts a prefix that would
        // overflow the buffer.
        std::snprintf(inner, sizeof inner, "%s  ", prefix);
        m_states[static_cast<std::size_t>(m_current)]->getAction().dump(inner);
    } else {
        X_Dump::printf("%sState machine: %s\n%s  Current state:  not selected\n", prefix, o_printable(m_name).c_str(),
                       prefix);
    }
    X_Dump::printf("\n");
}

void Duskfall_AIStateMachine::save(O_MemoryFile& file) const
{
    file.createChunk(kChunk, kVersion);
    file << m_name;
    m_behaviourTimer.save(file);
    m_stateTimer.save(file);
    file << static_cast<int>(m_current);
    // Every state's action is written, not just the current one, because readChunk expects one for
    // each state in the same order.
    for (const std::unique_ptr<Duskfall_AIState>& state : m_states) {
        state->getAction().save(file);
    }
    file.closeChunk();
}

void Duskfall_AIStateMachine::load(O_MemoryFile& file)
{
    // Read once into a scratch copy, which refuses what is wrong, then again into this machine, which cannot
    // fail on the same bytes: a refused chunk leaves the machine running as it was.
    const unsigned at = file.getPosition();
    unsigned version = 0;
    try {
        version = file.peekChunk().getVersion();
        // The scratch copy has its own actions, so a failure halfway leaves this machine's
        // untouched. It counts in the registry until the try block ends.
        Duskfall_AIStateMachine scratch(*this);
        scratch.readChunk(file);
    } catch (O_MemoryFileException* e) {
        O_Exception::raiseWrapping<O_MemoryFileException_WrongChunk>(
            *e, "%s: Duskfall_AIStateMachine chunk at byte %u, version %u, cannot be read: %s", file.getFilename(), at,
            version, e->getErrorMessage());
    }
    // Steps back to the start of the chunk: from byte 340 to a chunk at 100 the offset is -240.
    file.seek(static_cast<int>(at) - static_cast<int>(file.getPosition()), O_MemoryFile::kSeekCurrent);
    readChunk(file);
}

void Duskfall_AIStateMachine::readChunk(O_MemoryFile& file)
{
    const unsigned at = file.getPosition();
    O_ChunkVersions::only(kVersion).open<O_MemoryFileException_WrongChunk>(file, kChunk,
                                                                           "Duskfall_AIStateMachine chunk");
    // The chunk of this very behaviour: another one's state and actions would be read into the wrong states.
    const std::os lacking = O_STR("which is not \"%s\"", o_printable(m_name).c_str());
    X_SavedValues<O_MemoryFileException_WrongChunk>(file, "Duskfall_AIStateMachine chunk")
        .readName(
            "behaviour", [this](const std::os& name) { return o_strlower(name) == o_strlower(m_name); },
            lacking.c_str());
    X_TimeUpdate behaviourTimer;
    X_TimeUpdate stateTimer;
    behaviourTimer.load(file);
    stateTimer.load(file);
    int current = 0;
    file >> current;
    // With three states 0, 1, 2 and 4 are accepted, while 3 and negative values are refused.
    if (current < 0 || (current >= getStateCount() && current != getStateCount() + 1)) {
        O_Exception::raise<O_MemoryFileException_WrongChunk>(
            "%s: Duskfall_AIStateMachine chunk at byte %u of \"%s\" has current state %d, the behaviour has %d",
            file.getFilename(), at, o_printable(m_name).c_str(), current, getStateCount());
    }
    for (std::size_t i = 0; i < m_states.size(); ++i) {
        if (!file.peekChunk().isValid()) {
            O_Exception::raise<O_MemoryFileException_WrongChunk>(
                "%s: Duskfall_AIStateMachine chunk at byte %u of \"%s\" ends before the action of state %zu",
                file.getFilename(), at, o_printable(m_name).c_str(), i);
        }
        // Loads straight into the live action, which is why load tries the chunk on a scratch copy
        // first. A nested machine does the same again, so one level down the chunk is read four
        // times.
        m_states[i]->getAction().load(file);
    }
    file.skipChunk();
    // Timers and index were held in locals until here, so a refusal above leaves these members as
    // they were.
    m_behaviourTimer = behaviourTimer;
    m_stateTimer = stateTimer;
    m_current = current;
}
