/*
 * Turns the script texts of a state-machine definition into message objects once, then sends those
 * same objects each time a handler runs. buildMessageLists fills the handler tables; until it has
 * run they are empty and a command or switch ends in a not-found exception. An arriving FSM_
 * message looks up its handler, and executeHandler sends that handler's lists with the message's
 * lag passed on. Sending can lead back into the same machine, which is why state changes are
 * counted and the state key and activator table belong to a single run.
 */
#include "scripting/X_LevelRuntimeFSM.h"

#include "audio/X_Receiver3DSoundRegistration.h"
#include "effects/X_ParticleSystemMessage.h"
#include "leveldb/X_LevelDBFSM.h"
#include "messages/X_LaggedMessage.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_TimeUpdate.h"
#include "scripting/X_LevelRuntimeFSMMessage.h"
#include "weapons/X_ProjectileMessage.h"

#include "O_Exception.h"
#include "O_Random.h"
#include "O_String.h"

#include <utility>

// No check is given for this message, so an unknown command comes to light only on delivery, when
// findCommand throws.
X_REGISTER_MESSAGE_RECEIVER(X_LevelRuntimeFSM, X_LevelRuntimeFSMMessage_Send, &X_LevelRuntimeFSM::onSend, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_LevelRuntimeFSM, X_LevelRuntimeFSMMessage_Switch, &X_LevelRuntimeFSM::onSwitch,
                            &X_LevelRuntimeFSM::checkSwitch);
X_REGISTER_MESSAGE_RECEIVER(X_LevelRuntimeFSM, X_LevelRuntimeFSMMessage_Randomize, &X_LevelRuntimeFSM::onRandomize,
                            nullptr);
X_REGISTER_3D_SOUND_MESSAGES(X_LevelRuntimeFSM);
X_REGISTER_MESSAGE_RECEIVER(X_LevelRuntimeFSM, X_ParticleSystemMessage_PlayAnimation,
                            &X_ParticleSystemReceiver::receiveStartEffect, &X_ParticleSystemReceiver::checkStartEffect);
X_REGISTER_MESSAGE_RECEIVER(X_LevelRuntimeFSM, X_ParticleSystemMessage_StopEmission,
                            &X_ParticleSystemReceiver::receiveStopAllEmissions,
                            &X_ParticleSystemReceiver::checkStopAllEmissions);

namespace {
// A state machine fires with no owner from where it stands, along its own axes.
void createFSMProjectile(X_LevelRuntimeFSM& machine, const X_ProjectileMessage_CreateProjectile& message)
{
    // A machine outside the rooms has nowhere to put the projectile, so the message does nothing.
    if (machine.isInRoom()) {
        machine.createOwnerlessProjectile(message, machine.getRoom(), machine.getPosition(), machine.getPosition(),
                                          machine.getMatrix().R);
    }
}
void checkFSMProjectile(X_LevelRuntimeFSM& machine, const X_ProjectileMessage_CreateProjectile& message)
{
    machine.checkCreateProjectile(message);
}
} // namespace

X_REGISTER_MESSAGE_RECEIVER(X_LevelRuntimeFSM, X_ProjectileMessage_CreateProjectile, &createFSMProjectile,
                            &checkFSMProjectile);

namespace {
void releaseFSMList(X_MessageList& list)
{
    // Popping from the back fixes the order of release; the standard leaves the order of
    // std::vector::clear open.
    while (!list.empty()) {
        list.pop_back();
    }
}

// Counts one state change in progress for as long as it lives, so that an exception leaving a handler (the
// recursion error itself, or any failure of a sent message) cannot leave the machine refusing every later switch.
class SwitchDepthScope
{
public:
    // The count includes the change just begun, so the outermost switch runs at depth 1. The
    // counter is held by reference and must outlive the scope.
    explicit SwitchDepthScope(int& depth) : m_depth(depth) { ++m_depth; }
    ~SwitchDepthScope() { --m_depth; }
    // A copy would lower the counter a second time for one increment.
    SwitchDepthScope(const SwitchDepthScope&) = delete;
    SwitchDepthScope& operator=(const SwitchDepthScope&) = delete;

private:
    int& m_depth;
};

float lagOf(const X_LaggedMessage& message)
{
    return message.getTimeUpdate().getDelta();
}
} // namespace

void X_LevelRuntimeFSMHandler::clear()
{
    releaseFSMList(alwaysBefore);
    for (auto& [state, list] : onState) {
        releaseFSMList(list);
    }
    onState.clear();
    releaseFSMList(alwaysAfter);
}

void X_LevelRuntimeFSM::clearMessageLists()
{
    m_onInit.clear();
    // Each handler is cleared before the table drops it, so its messages go in the fixed order.
    // This must not run while one of these handlers is being sent, because executeHandler and
    // sendMessageList hold references into the tables.
    for (HandlerTable* table : {&m_commands, &m_states, &m_eventHandlers}) {
        for (auto& [key, handler] : *table) {
            handler->clear();
        }
        table->clear();
    }
}

void X_LevelRuntimeFSM::buildMessageLists(const X_MessageNameTable* names)
{
    m_nameTable = names;
    // The old lists go even when there is no definition, which leaves such a machine with empty
    // tables.
    clearMessageLists();
    if (!m_definition) {
        return;
    }
    buildHandler(m_onInit, m_definition->getOnInitHandler());
    buildTable(m_commands, m_definition->getSendHandlers());
    buildTable(m_states, m_definition->getSwitchHandlers());
    buildTable(m_eventHandlers, m_definition->getOtherHandlers());
}

void X_LevelRuntimeFSM::buildTable(HandlerTable& table, const std::map<std::os, X_LevelDBFSMHandler>& texts)
{
    for (const auto& [name, handlerTexts] : texts) {
        // A name equal to an earlier one but for letter case keeps the earlier key and takes this handler.
        std::unique_ptr<X_LevelRuntimeFSMHandler>& slot = table[o_strlower(name)];
        // The texts come in key order, so with "Open" and "open" both present, "open" sorts later
        // in ASCII and its handler is the one that stays.
        if (slot) {
            slot->clear();
        }
        slot = std::make_unique<X_LevelRuntimeFSMHandler>();
        buildHandler(*slot, handlerTexts);
    }
}

void X_LevelRuntimeFSM::buildHandler(X_LevelRuntimeFSMHandler& handler, const X_LevelDBFSMHandler& texts)
{
    const char* senderName = X_ObjectIDImplementationBase::getObjectName(m_id);
    parseList(handler.alwaysBefore, texts.alwaysBefore, senderName);
    parseList(handler.alwaysAfter, texts.alwaysAfter, senderName);
    // Only lists stored under exactly the lower-cased spelling of a listed state are taken; "Open" never is.
    for (const std::os& state : m_definition->getStateNames()) {
        std::os key = o_strlower(state);
        const auto found = texts.perState.find(key);
        if (found != texts.perState.end()) {
            // When two listed states differ only in letter case, the second pass empties and
            // refills the same list, so no message is doubled.
            parseList(handler.onState[std::move(key)], found->second, senderName);
        }
    }
}

void X_LevelRuntimeFSM::parseList(X_MessageList& list, const std::vector<std::os>& texts, const char* senderName)
{
    releaseFSMList(list);
    // With the room reserved, emplace_back needs no new allocation that could fail while the
    // parsed message is still held by a bare pointer.
    list.reserve(texts.size());
    for (const std::os& text : texts) {
        X_Message* message = m_nameTable ? X_Message::parseOrReportWithNames(text.c_str(), *m_nameTable, senderName)
                                         : X_Message::parseOrReport(text.c_str(), senderName);
        list.emplace_back(message);
    }
}

void X_LevelRuntimeFSM::runOnInit()
{
    executeHandler(m_onInit, m_currentState, 0.0f, nullptr);
}

// The state key is taken by value because a message in the first list may switch this machine. A
// command that arrives in "closed" and first switches to "open" still sends its "closed" list
// afterwards.
void X_LevelRuntimeFSM::executeHandler(const X_LevelRuntimeFSMHandler& handler, std::os stateKey, float lag,
                                       const X_ObjectID* activator)
{
    // Each run with an activator binds a table of its own: a nested run for another activator must not rebind
    // the one that the rest of this handler still sends with.
    X_MessageNameTable activatorNames;
    const X_MessageNameTable* activatorTable = nullptr;
    if (activator) {
        activatorNames.bind(*activator, "activator");
        activatorTable = &activatorNames;
    }
    sendMessageList(handler.alwaysBefore, lag, m_nameTable, activatorTable);
    const auto found = handler.onState.find(stateKey);
    // A state without a list of its own is normal: only the two common lists are sent then.
    if (found != handler.onState.end()) {
        sendMessageList(found->second, lag, m_nameTable, activatorTable);
    }
    sendMessageList(handler.alwaysAfter, lag, m_nameTable, activatorTable);
}

void X_LevelRuntimeFSM::sendMessageList(const X_MessageList& list, float lag, const X_MessageNameTable* names,
                                        const X_MessageNameTable* activatorNames)
{
    // Rebinding compares what one table names with what the other supplies, so a single table is
    // of no use and both are passed as null.
    const bool rebind = names && activatorNames;
    for (const auto& message : list) {
        if (auto* lagged = dynamic_cast<X_LaggedMessage*>(message.get())) {
            // The message objects are reused, so the lag is written anew on each send and replaces
            // the one left from the run before.
            lagged->setLag(X_TimeUpdate(lag, 0.0f, 1.0f));
        }
        X_MessageQueue::send(message.get(), m_id, rebind ? names : nullptr, rebind ? activatorNames : nullptr);
    }
}

const X_LevelRuntimeFSMHandler& X_LevelRuntimeFSM::findCommand(std::string_view name) const
{
    const auto found = m_commands.find(name);
    if (found == m_commands.end()) {
        O_Exception::raise<X_LevelRuntimeFSMException_CommandNotFound>(
            "FSM \"%s\"' does not have command \"%s\"", o_printable(m_name).c_str(), o_printable(name).c_str());
    }
    // The reference holds only until the lists are cleared or rebuilt.
    return *found->second;
}

const X_LevelRuntimeFSMHandler& X_LevelRuntimeFSM::findState(std::string_view name) const
{
    const auto found = m_states.find(name);
    // The table holds only states that have a switch handler, so a listed state can pass
    // checkSwitch and still fail here.
    if (found == m_states.end()) {
        O_Exception::raise<X_LevelRuntimeFSMException_StateNotFound>(
            "FSM \"%s\"' does not have state \"%s\"", o_printable(m_name).c_str(), o_printable(name).c_str());
    }
    return *found->second;
}

const X_LevelRuntimeFSMHandler& X_LevelRuntimeFSM::findHandler(std::string_view name) const
{
    const auto found = m_eventHandlers.find(name);
    if (found == m_eventHandlers.end()) {
        O_Exception::raise<X_LevelRuntimeFSMException_HandlerNotFound>(
            "FSM \"%s\"' does not have handler \"%s\"", o_printable(m_name).c_str(), o_printable(name).c_str());
    }
    return *found->second;
}

int X_LevelRuntimeFSM::getStateCount() const
{
    // Zero without a definition keeps the loops over state names from reaching getStateName, which
    // needs one.
    return m_definition ? static_cast<int>(m_definition->getStateNames().size()) : 0;
}

const std::os& X_LevelRuntimeFSM::getStateName(int index) const
{
    return m_definition->getStateNames().at(static_cast<std::size_t>(index));
}

bool X_LevelRuntimeFSM::hasState(std::string_view name) const
{
    if (!m_definition) {
        return name.empty();
    }
    // The default state is tried on its own because it need not be among the listed ones;
    // checkSwitch accepts listed states only.
    if (o_striequal(name, m_definition->getDefaultState())) {
        return true;
    }
    for (int i = 0; i < getStateCount(); ++i) {
        if (o_striequal(getStateName(i), name)) {
            return true;
        }
    }
    return false;
}

void X_LevelRuntimeFSM::onSend(const X_LevelRuntimeFSMMessage_Send& message)
{
    executeHandler(findCommand(message.getCommandName()), m_currentState, lagOf(message), nullptr);
}

void X_LevelRuntimeFSM::checkSwitch(const X_LevelRuntimeFSMMessage_Switch& message)
{
    const std::os& state = message.getStateName();
    for (int i = 0; i < getStateCount(); ++i) {
        if (o_striequal(getStateName(i), state)) {
            return;
        }
    }
    O_Exception::raise<X_LevelRuntimeFSMException_StateNotFound>(
        "FSM \"%s\"' does not have state \"%s\"", o_printable(m_name).c_str(), o_printable(state).c_str());
}

void X_LevelRuntimeFSM::onSwitch(const X_LevelRuntimeFSMMessage_Switch& message)
{
    // The scope spans the whole handler run, since nested switches arrive while its messages are
    // being sent. It must come before enterSwitch, which tests the raised counter.
    const SwitchDepthScope depth(m_switchDepth);
    enterSwitch(message.getStateName());
    // The new state is taken before its handler runs, so the handler's per-state lists are the new state's; when
    // the state has no switch handler, the machine stays in it and the failure names it.
    m_currentState = message.getStateName();
    executeHandler(findState(m_currentState), m_currentState, lagOf(message), nullptr);
}

void X_LevelRuntimeFSM::onRandomize(const X_LevelRuntimeFSMMessage_Randomize& message)
{
    const int count = getStateCount();
    // Also keeps the remainder below from dividing by zero.
    if (count == 0) {
        return;
    }
    // With 3 states, a random value of 7 picks index 1. The present state may be drawn again, and
    // its switch handler then runs as for any other.
    std::os state = o_strlower(getStateName(O_Random::rand() % count));
    const SwitchDepthScope depth(m_switchDepth);
    enterSwitch(state);
    // Unlike FSM_Switch, the per-state lists are chosen by the state being left.
    executeHandler(findState(state), m_currentState, lagOf(message), nullptr);
    // Set after the handler has run, so the drawn state replaces one that a nested switch set
    // meanwhile; when the handler throws, the old state stays.
    m_currentState = std::move(state);
}

void X_LevelRuntimeFSM::enterSwitch(const std::os& stateName)
{
    // The counter is already raised: the 32nd nested change passes because 32 > 32 is false, and
    // the 33rd throws before the state changes.
    if (m_switchDepth > kMaxSwitchDepth) {
        O_Exception::raise<X_LevelRuntimeFSMException_TooManySwitchRecursions>(
            "FSM \"%s\"' is recursively switching to state \"%s\" (this causes an infinite loop)",
            o_printable(m_name).c_str(), o_printable(stateName).c_str());
    }
}
