/*
 * Ties a test receiver to the message system and logs what reaches it. Registrations map four
 * message classes to handlers, which pass the message on to one recording function together with
 * its lag. The receiver holds an object ID from construction to destruction, under the name that
 * script lines address.
 */
#include "tests/scripting/ScriptTestReceiver.h"

#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "scripting/X_LevelItemMessage.h"
#include "scripting/X_LevelRuntimeTriggerMessage.h"

X_REGISTER_MESSAGE_RECEIVER(ScriptTestReceiver, ScriptTestLagged, &ScriptTestReceiver::onLagged, nullptr);
X_REGISTER_MESSAGE_RECEIVER(ScriptTestReceiver, ScriptTestPlain, &ScriptTestReceiver::onPlain, nullptr);
X_REGISTER_MESSAGE_RECEIVER(ScriptTestReceiver, X_LevelRuntimeTriggerMessage_Enable, &ScriptTestReceiver::onEnable,
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(ScriptTestReceiver, X_LevelItemMessage_RemoveLevelItem, &ScriptTestReceiver::onRemove,
                            nullptr);

ScriptTestReceiver::ScriptTestReceiver(const char* name) : m_name(name)
{
    auto& pool = X_ObjectIDImplementation<ScriptTestReceiver>::instance();
    // The ID comes first, since the pool files the name under its object number.
    m_id = pool.allocateID(this);
    pool.setName(m_id.getObjectNumber(), name);
}

ScriptTestReceiver::~ScriptTestReceiver()
{
    X_ObjectIDImplementation<ScriptTestReceiver>::instance().freeID(m_id);
}

std::vector<ScriptTestDelivery>& ScriptTestReceiver::journal()
{
    static std::vector<ScriptTestDelivery> deliveries;
    return deliveries;
}

void ScriptTestReceiver::record(const X_Message& message, float lag)
{
    char arguments[300];
    message.printArguments(arguments, sizeof arguments);
    journal().push_back({m_name, std::string(message.getName()) + "(" + arguments + ")", lag});
    // The entry is written before the hook runs, so deliveries caused by the hook stand after the
    // one that triggered it.
    if (m_hook) {
        m_hook(message);
    }
}

void ScriptTestReceiver::onLagged(const ScriptTestLagged& message)
{
    record(message, message.getTimeUpdate().getDelta());
}

void ScriptTestReceiver::onPlain(const ScriptTestPlain& message)
{
    // ScriptTestPlain derives directly from X_Message and has no time update to read.
    record(message, -1.0f);
}

void ScriptTestReceiver::onEnable(const X_LevelRuntimeTriggerMessage_Enable& message)
{
    record(message, message.getTimeUpdate().getDelta());
}

void ScriptTestReceiver::onRemove(const X_LevelItemMessage_RemoveLevelItem& message)
{
    record(message, message.getTimeUpdate().getDelta());
}
