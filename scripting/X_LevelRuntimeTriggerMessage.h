#pragma once

// The messages of triggers (T_): switch a trigger on or off, or fire it as if it had been touched. Script lines
// address them to the trigger's full record name (the one ending in ".TRIGGER").

#include "messages/X_LaggedMessage.h"
#include "messages/X_MessageTemplate.h"

class X_LevelRuntimeTriggerMessage : public X_MessageFamily<X_LaggedMessage>
{
};

// Any value other than 0 enables; printed back as 1.
class X_LevelRuntimeTriggerMessage_Enable final
    : public X_MessageTemplate<X_LevelRuntimeTriggerMessage_Enable, X_LevelRuntimeTriggerMessage, "T_Enable", "%d">
{
public:
    bool getEnable() const { return m_enable; }
    X_MESSAGE_ARGUMENTS(&X_LevelRuntimeTriggerMessage_Enable::m_enable)

private:
    bool m_enable = false;
};

class X_LevelRuntimeTriggerMessage_Activate final
    : public X_MessageTemplate<X_LevelRuntimeTriggerMessage_Activate, X_LevelRuntimeTriggerMessage, "T_Activate", "">
{
};
