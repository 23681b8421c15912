#pragma once

// A receiver of the scripting tests with its own object-ID pool: it writes every message it gets into one shared
// journal (receiver, message, value, lag) in delivery order, and may run a hook on delivery. Global scope, so
// that its run-time name is plain.

#include "messages/X_LaggedMessage.h"
#include "messages/X_Message.h"
#include "messages/X_MessageTemplate.h"
#include "messages/X_ObjectID.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

class X_LevelItemMessage_RemoveLevelItem;
class X_LevelRuntimeTriggerMessage_Enable;

class ScriptTestLaggedFamily : public X_MessageFamily<X_LaggedMessage>
{
};

// "ST_Lagged": a lagged message with one int.
class ScriptTestLagged final : public X_MessageTemplate<ScriptTestLagged, ScriptTestLaggedFamily, "ST_Lagged", "%d">
{
public:
    int m_value = 0;
    X_MESSAGE_ARGUMENTS(&ScriptTestLagged::m_value)
};

// "ST_Plain": a message without lag, with one int.
class ScriptTestPlain final : public X_MessageTemplate<ScriptTestPlain, X_Message, "ST_Plain", "%d">
{
public:
    int m_value = 0;
    X_MESSAGE_ARGUMENTS(&ScriptTestPlain::m_value)
};

struct ScriptTestDelivery
{
    std::string receiver;
    std::string message; // "ST_Lagged(3)", "T_Enable(1)", ...
    float lag;           // -1 for messages without lag

    bool operator==(const ScriptTestDelivery&) const = default;
};

inline void PrintTo(const ScriptTestDelivery& d, std::ostream* out)
{
    *out << d.receiver << " <- " << d.message << " lag " << d.lag;
}

class ScriptTestReceiver
{
public:
    explicit ScriptTestReceiver(const char* name);
    ~ScriptTestReceiver();
    ScriptTestReceiver(const ScriptTestReceiver&) = delete;
    ScriptTestReceiver& operator=(const ScriptTestReceiver&) = delete;

    X_ObjectID getObjectID() const { return m_id; }

    void onLagged(const ScriptTestLagged& message);
    void onPlain(const ScriptTestPlain& message);
    void onEnable(const X_LevelRuntimeTriggerMessage_Enable& message);
    void onRemove(const X_LevelItemMessage_RemoveLevelItem& message);

    // Everything every receiver got, in order; tests clear it.
    static std::vector<ScriptTestDelivery>& journal();

    // Runs after the delivery is written down.
    std::function<void(const X_Message&)> m_hook;

private:
    void record(const X_Message& message, float lag);

    std::string m_name;
    X_ObjectID m_id;
};
