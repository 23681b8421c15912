#pragma once

// The HUD as the sample skins' death lines address it ("Duskfall_HUDMode->DFHM_Print", DFHM_PrintIfSaved), for test
// programs without the HUD: the message classes and a receiver of that name, which writes down what it was asked to
// print (as if a saved game waited for F9) and flash.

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

class SampleHudPrintIfSavedMessage final
    : public X_MessageTemplate<SampleHudPrintIfSavedMessage, X_Message, "DFHM_PrintIfSaved", "%s, %s">
{
public:
    X_MESSAGE_ARGUMENTS(&SampleHudPrintIfSavedMessage::m_saved, &SampleHudPrintIfSavedMessage::m_unsaved)
    const std::os& getSaved() const { return m_saved; }

private:
    std::os m_saved;
    std::os m_unsaved;
};

class SampleHudFlashMessage final
    : public X_MessageTemplate<SampleHudFlashMessage, X_Message, "DFHM_FlashToColor", "0x%x, %f, %f, %f">
{
public:
    unsigned color = 0;
    float fadeIn = 0.0f;
    float stayIn = 0.0f;
    float fadeOut = 0.0f;
    X_MESSAGE_ARGUMENTS(&SampleHudFlashMessage::color, &SampleHudFlashMessage::fadeIn, &SampleHudFlashMessage::stayIn,
                        &SampleHudFlashMessage::fadeOut)
};

class SampleHud
{
public:
    SampleHud();
    ~SampleHud();
    SampleHud(const SampleHud&) = delete;
    SampleHud& operator=(const SampleHud&) = delete;

    void onPrint(const SampleHudPrintMessage& message) { printed.push_back(message.getText()); }
    void onPrintIfSaved(const SampleHudPrintIfSavedMessage& message)
    {
        if (!message.getSaved().empty()) {
            printed.push_back(message.getSaved());
        }
    }
    void onFlash(const SampleHudFlashMessage& flash)
    {
        flashes.push_back({flash.color, flash.fadeIn, flash.stayIn, flash.fadeOut});
    }
    const X_ObjectID& getID() const { return m_id; }

    std::vector<std::string> printed;
    // The damage flashes a character sent.
    struct Flash
    {
        unsigned color;
        float fadeIn, stayIn, fadeOut;
    };
    std::vector<Flash> flashes;

private:
    X_ObjectID m_id;
};
