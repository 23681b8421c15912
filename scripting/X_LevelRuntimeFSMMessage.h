#pragma once

// The messages of level state machines (FSM_): run a command's handler, switch to a state, or switch to a state
// chosen at random. Script lines address them to the state machine's object name; X_LevelRuntimeFSM receives
// them.

#include "messages/X_LaggedMessage.h"
#include "messages/X_MessageTemplate.h"

#include "O_String.h"

#include <cstddef>

class X_LevelRuntimeFSMMessage : public X_MessageFamily<X_LaggedMessage>
{
};

// Command names and state names are scanned into 260 bytes: 259 characters at most.
class X_LevelRuntimeFSMMessage_Send final
    : public X_MessageTemplate<X_LevelRuntimeFSMMessage_Send, X_LevelRuntimeFSMMessage, "FSM_Send", "%s">
{
public:
    static constexpr std::size_t kStringCapacity = 260;

    const std::os& getCommandName() const { return m_commandName; }
    X_MESSAGE_ARGUMENTS(&X_LevelRuntimeFSMMessage_Send::m_commandName)

private:
    std::os m_commandName;
};

class X_LevelRuntimeFSMMessage_Switch final
    : public X_MessageTemplate<X_LevelRuntimeFSMMessage_Switch, X_LevelRuntimeFSMMessage, "FSM_Switch", "%s">
{
public:
    static constexpr std::size_t kStringCapacity = 260;

    // As written in the line: the machine keeps this spelling as its current state.
    const std::os& getStateName() const { return m_stateName; }
    X_MESSAGE_ARGUMENTS(&X_LevelRuntimeFSMMessage_Switch::m_stateName)

private:
    std::os m_stateName;
};

class X_LevelRuntimeFSMMessage_Randomize final
    : public X_MessageTemplate<X_LevelRuntimeFSMMessage_Randomize, X_LevelRuntimeFSMMessage, "FSM_Randomize", "">
{
};
