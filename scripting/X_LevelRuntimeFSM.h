#pragma once

// The level state machine, script side: the parsed message lists of its handlers and how they are sent when a
// command arrives (FSM_Send), the state changes (FSM_Switch, FSM_Randomize), the level starts (OnInit) or a
// trigger or dynamic object raises an event. Its definition is a state-machine record of the level database,
// which outlives it. Triggers and dynamic objects derive from it. Main thread only, and re-entrant: a message of
// a list may reach the same machine again before the list ends.

#include "messages/X_Message.h"
#include "messages/X_ObjectID.h"

#include "O_Exception.h"
#include "O_String.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

class X_LevelDBFSM;
class X_LevelRuntimeFSMMessage_Randomize;
class X_LevelRuntimeFSMMessage_Send;
class X_LevelRuntimeFSMMessage_Switch;
class X_LevelRuntimeRoom;
class X_MessageNameTable;
struct X_LevelDBFSMHandler;

using X_MessageList = std::vector<X_MessagePointer>;

// One handler: the list sent always first, the lists sent only in one state (keyed by the lower-cased state
// name), and the list sent always last.
struct X_LevelRuntimeFSMHandler
{
    X_MessageList alwaysBefore;
    std::map<std::os, X_MessageList, o_stril> onState;
    X_MessageList alwaysAfter;

    // Releases every message, each list from its last message to its first.
    void clear();
};

class X_LevelRuntimeFSMException : public O_Exception
{
};
class X_LevelRuntimeFSMException_StateNotFound final : public X_LevelRuntimeFSMException
{
};
class X_LevelRuntimeFSMException_CommandNotFound final : public X_LevelRuntimeFSMException
{
};
class X_LevelRuntimeFSMException_HandlerNotFound final : public X_LevelRuntimeFSMException
{
};
class X_LevelRuntimeFSMException_TooManySwitchRecursions final : public X_LevelRuntimeFSMException
{
};

class X_LevelRuntimeFSM
{
public:
    // State changes nest at most this deep; the next one throws TooManySwitchRecursions.
    static constexpr int kMaxSwitchDepth = 32;

    X_LevelRuntimeFSM() = default;
    virtual ~X_LevelRuntimeFSM();
    X_LevelRuntimeFSM(const X_LevelRuntimeFSM&) = delete;
    X_LevelRuntimeFSM& operator=(const X_LevelRuntimeFSM&) = delete;

    // Takes an object number from the X_LevelRuntimeFSM pool, registers a non-empty name as its object name,
    // keeps the room and the definition (observed; both outlive the machine) and starts in the lower-cased
    // default state, with no lists built. A second call releases first.
    void init(const std::os& name, X_LevelRuntimeRoom* room, const X_LevelDBFSM* definition);
    // Releases every list and gives the number back; nothing when not set up.
    void release();

    // (Re)parses every handler of the definition with the name table (observed, may be null), replacing what
    // was built. A line that does not parse throws X_MessageException_General naming the line and the machine;
    // the handler being built then stays partly filled.
    virtual void buildMessageLists(const X_MessageNameTable* names);
    void clearMessageLists();

    // Sends the OnInit handler: current state, no lag, no activator.
    void runOnInit();
    // Sends the handler's always-before list, the list of stateKey (letter case ignored), then the always-after
    // list; lagged messages get the lag (seconds). With an activator, messages whose receiver resolved to the
    // object that the name table binds to "activator" go to that activator instead, for this call only.
    void executeHandler(const X_LevelRuntimeFSMHandler& handler, std::os stateKey, float lag,
                        const X_ObjectID* activator);
    // Sends each message of the list in order, from this machine. The tables are used only when both are given.
    void sendMessageList(const X_MessageList& list, float lag, const X_MessageNameTable* names,
                         const X_MessageNameTable* activatorNames);

    // The handler of the command, state or event, letter case ignored; throws CommandNotFound, StateNotFound or
    // HandlerNotFound naming this machine.
    const X_LevelRuntimeFSMHandler& findCommand(std::string_view name) const;
    const X_LevelRuntimeFSMHandler& findState(std::string_view name) const;
    const X_LevelRuntimeFSMHandler& findHandler(std::string_view name) const;

    int getStateCount() const;
    const std::os& getStateName(int index) const; // 0 <= index < getStateCount()
    const std::os& getName() const { return m_name; }
    const std::os& getCurrentState() const { return m_currentState; }
    X_ObjectID getObjectID() const { return m_id; }
    static std::int32_t getClassID();
    X_LevelRuntimeRoom* getInitialRoom() const { return m_initialRoom; }
    const X_LevelDBFSM* getDefinition() const { return m_definition; }

    // The FSM_ handlers; the check runs when a line is addressed to this machine, the others on delivery.
    void onSend(const X_LevelRuntimeFSMMessage_Send& message);
    void checkSwitch(const X_LevelRuntimeFSMMessage_Switch& message);
    void onSwitch(const X_LevelRuntimeFSMMessage_Switch& message);
    void onRandomize(const X_LevelRuntimeFSMMessage_Randomize& message);

private:
    using HandlerTable = std::map<std::os, std::unique_ptr<X_LevelRuntimeFSMHandler>, o_stril>;

    void buildTable(HandlerTable& table, const std::map<std::os, X_LevelDBFSMHandler>& texts);
    void buildHandler(X_LevelRuntimeFSMHandler& handler, const X_LevelDBFSMHandler& texts);
    void parseList(X_MessageList& list, const std::vector<std::os>& texts, const char* senderName);
    void enterSwitch(const std::os& stateName);

    bool m_initialised = false;
    std::os m_name;
    X_ObjectID m_id;
    const X_LevelDBFSM* m_definition = nullptr;
    X_LevelRuntimeRoom* m_initialRoom = nullptr;
    std::os m_currentState;
    const X_MessageNameTable* m_nameTable = nullptr;
    X_LevelRuntimeFSMHandler m_onInit;
    HandlerTable m_commands;
    HandlerTable m_states;
    HandlerTable m_eventHandlers;
    int m_switchDepth = 0;
};
