#pragma once

// The HUD as the sample skins' death lines address it ("Duskfall_HUDMode->DFHM_Print"), for test programs without
// the HUD: the message class and a receiver of that name, which writes down what it was asked to print.

#include "messages/X_MessageTemplate.h"
#include "messages/X_ObjectID.h"

#include "O_String.h"

#include <string>
#include <vector>

class SampleHudPrintMessage final : public X_MessageTemplate<SampleHudPrintMessage, X_Message, "DFHM_Print", "%s">
{
public:
    X_MESSAGE_ARGUMENTS(&SampleHudPrintMessage::m_text)
    const std::os& getText() const { return m_text; }

private:
    std::os m_text;
};

class SampleHud
{
public:
    SampleHud();
    ~SampleHud();
    SampleHud(const SampleHud&) = delete;
    SampleHud& operator=(const SampleHud&) = delete;

    void onPrint(const SampleHudPrintMessage& message) { printed.push_back(message.getText()); }

    std::vector<std::string> printed;

private:
    X_ObjectID m_id;
};
