/*
 * Gives the behaviour tests a message receiver that stands in for an enemy. Two registrations
 * route the character messages to member functions, which append one line of text each to the
 * received list. The constructor takes an object ID from the pool and the destructor gives it
 * back.
 */
#include "tests/aiengine/AIBehaviourTestSupport.h"

#include "characters/X_CharacterMessage.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"

X_REGISTER_MESSAGE_RECEIVER(BehaviourTestReceiver, X_CharacterMessage_RequestStateMachineChange,
                            &BehaviourTestReceiver::onRequest, nullptr);
X_REGISTER_MESSAGE_RECEIVER(BehaviourTestReceiver, X_CharacterMessage_KeepOrientationToPlayer,
                            &BehaviourTestReceiver::onKeepOrientation, nullptr);

BehaviourTestReceiver::BehaviourTestReceiver(const char* name)
{
    auto& pool = X_ObjectIDImplementation<BehaviourTestReceiver>::instance();
    m_id = pool.allocateID(this);
    if (name) {
        pool.setName(m_id.getObjectNumber(), name);
    }
}

BehaviourTestReceiver::~BehaviourTestReceiver()
{
    X_ObjectIDImplementation<BehaviourTestReceiver>::instance().freeID(m_id);
}

X_MessageNameTable BehaviourTestReceiver::names() const
{
    X_MessageNameTable table;
    table.bind(m_id, "this");
    return table;
}

void BehaviourTestReceiver::onRequest(const X_CharacterMessage_RequestStateMachineChange& message)
{
    // BehaviourStackRun::update matches this prefix and cuts off the closing parenthesis, so
    // "C_RequestStateMachineChange(Crouch)" pushes Crouch, and empty parentheses pop.
    received.push_back("C_RequestStateMachineChange(" + message.getStateMachineName() + ")");
}

void BehaviourTestReceiver::onKeepOrientation(const X_CharacterMessage_KeepOrientationToPlayer& message)
{
    received.push_back(std::string("C_KeepOrientationToPlayer(") + (message.isEnabled() ? "1" : "0") + ")");
}
