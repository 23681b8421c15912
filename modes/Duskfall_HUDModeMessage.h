#pragma once

// The DFHM_ script messages: how level scripts, items, characters, the game mode and the settings' message lists
// talk to the HUD under the receiver name "Duskfall_HUDMode". They live beside the modes, not in the HUD, so
// that the game mode and the menus can send them without linking the HUD. All are lagged, so that a sender inside a
// frame can pass the rest of that frame along. Texts named by an identifier come from the shared database's string
// table; the HUD refuses an unknown identifier when the message is addressed to it, not when it is shown.
// Colours are words 0xRRGGBBAA, written in scripts with lower-case hex digits.

#include "messages/X_LaggedMessage.h"
#include "messages/X_MessageTemplate.h"

#include "O_String.h"

class Duskfall_HUDModeMessage : public X_MessageFamily<X_LaggedMessage>
{
};

// A text shown on the HUD at once.
class Duskfall_HUDModeMessage_PrintDirect final
    : public X_MessageTemplate<Duskfall_HUDModeMessage_PrintDirect, Duskfall_HUDModeMessage, "DFHM_PrintDirect", "%s">
{
public:
    const std::os& getText() const { return m_text; }
    X_MESSAGE_ARGUMENTS(&Duskfall_HUDModeMessage_PrintDirect::m_text)

private:
    std::os m_text;
};

// The string table's text of an identifier printed on the HUD; an empty identifier prints an empty line.
class Duskfall_HUDModeMessage_Print final
    : public X_MessageTemplate<Duskfall_HUDModeMessage_Print, Duskfall_HUDModeMessage, "DFHM_Print", "%s">
{
public:
    const std::os& getIdentifier() const { return m_identifier; }
    bool hasIdentifier() const { return isArgumentPresent() && !m_identifier.empty(); }
    void setIdentifier(const std::os& identifier)
    {
        m_identifier = identifier;
        setArgumentPresent(true);
    }
    X_MESSAGE_ARGUMENTS(&Duskfall_HUDModeMessage_Print::m_identifier)

private:
    std::os m_identifier;
};

// The first identifier's text printed on the HUD when a saved game is there for F9 to load, else the second's; an
// empty identifier prints no line. The hints a dead player reads offer F9 only where it loads something.
class Duskfall_HUDModeMessage_PrintIfSaved final
    : public X_MessageTemplate<Duskfall_HUDModeMessage_PrintIfSaved, Duskfall_HUDModeMessage, "DFHM_PrintIfSaved",
                               "%s, %s">
{
public:
    const std::os& getSavedIdentifier() const { return m_saved; }
    const std::os& getUnsavedIdentifier() const { return m_unsaved; }
    X_MESSAGE_ARGUMENTS(&Duskfall_HUDModeMessage_PrintIfSaved::m_saved,
                        &Duskfall_HUDModeMessage_PrintIfSaved::m_unsaved)

private:
    std::os m_saved;
    std::os m_unsaved;
};

// A tip: the string table's text of an identifier, its control tokens ("#JUMP#") written as the bound keys and
// "#TOTALTIME#" as the time played, printed into the HUD's tip area with the tip sound; only while tips are on
// (areTipsEnabled). An empty identifier prints an empty tip line. The other tip messages derive from it and
// differ only in when they print.
class Duskfall_HUDModeMessage_PrintTip
    : public X_MessageTemplate<Duskfall_HUDModeMessage_PrintTip, Duskfall_HUDModeMessage, "DFHM_PrintTip", "%s">
{
public:
    const std::os& getIdentifier() const { return m_identifier; }
    // An argument given empty is the same as none.
    bool hasIdentifier() const { return !m_identifier.empty(); }
    X_MESSAGE_ARGUMENTS(&Duskfall_HUDModeMessage_PrintTip::m_identifier)

protected:
    std::os m_identifier;
};

// A tip printed whatever the tips setting.
class Duskfall_HUDModeMessage_PrintTipAlways final
    : public X_MessageTemplate<Duskfall_HUDModeMessage_PrintTipAlways, Duskfall_HUDModeMessage_PrintTip,
                               "DFHM_PrintTipAlways", "%s">
{
public:
    X_MESSAGE_ARGUMENTS(&Duskfall_HUDModeMessage_PrintTipAlways::m_identifier)
};

// A tip printed only in the timed mode, whatever the tips setting, and silently.
class Duskfall_HUDModeMessage_PrintTipNYM final
    : public X_MessageTemplate<Duskfall_HUDModeMessage_PrintTipNYM, Duskfall_HUDModeMessage_PrintTip,
                               "DFHM_PrintTipNYM", "%s">
{
public:
    X_MESSAGE_ARGUMENTS(&Duskfall_HUDModeMessage_PrintTipNYM::m_identifier)
};

// A tip about bullet time, printed as DFHM_PrintTip while the game still wants to teach it.
class Duskfall_HUDModeMessage_PrintBulletTimeTip final
    : public X_MessageTemplate<Duskfall_HUDModeMessage_PrintBulletTimeTip, Duskfall_HUDModeMessage_PrintTip,
                               "DFHM_PrintBulletTimeTip", "%s">
{
public:
    X_MESSAGE_ARGUMENTS(&Duskfall_HUDModeMessage_PrintBulletTimeTip::m_identifier)
};

// A tip about the shoot-dodge, printed as DFHM_PrintTip while the game still wants to teach it.
class Duskfall_HUDModeMessage_PrintShootDodgeTip final
    : public X_MessageTemplate<Duskfall_HUDModeMessage_PrintShootDodgeTip, Duskfall_HUDModeMessage_PrintTip,
                               "DFHM_PrintShootDodgeTip", "%s">
{
public:
    X_MESSAGE_ARGUMENTS(&Duskfall_HUDModeMessage_PrintShootDodgeTip::m_identifier)
};

// The text of an identifier in one of the inventory slots (kPauseSlot holds the pause text); an empty identifier
// lets the slot's text fade out.
class Duskfall_HUDModeMessage_PrintInventory final
    : public X_MessageTemplate<Duskfall_HUDModeMessage_PrintInventory, Duskfall_HUDModeMessage, "DFHM_PrintInventory",
                               "%s, %d">
{
public:
    static constexpr int kSlotCount = 4;
    static constexpr int kPauseSlot = 3;

    const std::os& getIdentifier() const { return m_identifier; }
    bool hasIdentifier() const { return isArgumentPresent() && !m_identifier.empty(); }
    int getSlot() const { return m_slot; }
    // For senders that build the message in code: no script line, so no quoting of the identifier.
    void set(const std::os& identifier, int slot)
    {
        m_identifier = identifier;
        m_slot = slot;
        setArgumentPresent(true);
    }
    X_MESSAGE_ARGUMENTS(&Duskfall_HUDModeMessage_PrintInventory::m_identifier,
                        &Duskfall_HUDModeMessage_PrintInventory::m_slot)

private:
    std::os m_identifier;
    int m_slot = 0;
};

// The text of an identifier kept in one of the objective slots, hidden until DFHM_ShowObjectives; an empty
// identifier keeps an empty text.
class Duskfall_HUDModeMessage_PrintObjective final
    : public X_MessageTemplate<Duskfall_HUDModeMessage_PrintObjective, Duskfall_HUDModeMessage, "DFHM_PrintObjective",
                               "%s, %d">
{
public:
    static constexpr int kSlotCount = 3;

    const std::os& getIdentifier() const { return m_identifier; }
    bool hasIdentifier() const { return !m_identifier.empty(); }
    int getSlot() const { return m_slot; }
    X_MESSAGE_ARGUMENTS(&Duskfall_HUDModeMessage_PrintObjective::m_identifier,
                        &Duskfall_HUDModeMessage_PrintObjective::m_slot)

private:
    std::os m_identifier;
    int m_slot = 0;
};

// Shows the objective texts again for their display time.
class Duskfall_HUDModeMessage_ShowObjectives final
    : public X_MessageTemplate<Duskfall_HUDModeMessage_ShowObjectives, Duskfall_HUDModeMessage, "DFHM_ShowObjectives",
                               "">
{
};

// Fades the whole screen from one colour to another over a time in seconds; the last colour stays until the
// next fade. A fade to a transparent colour ends the fade.
class Duskfall_HUDModeMessage_FadeToColor final
    : public X_MessageTemplate<Duskfall_HUDModeMessage_FadeToColor, Duskfall_HUDModeMessage, "DFHM_FadeToColor",
                               "0x%x, 0x%x, %f">
{
public:
    unsigned getFromColor() const { return m_fromColor; }
    unsigned getToColor() const { return m_toColor; }
    float getTime() const { return m_time; }
    X_MESSAGE_ARGUMENTS(&Duskfall_HUDModeMessage_FadeToColor::m_fromColor,
                        &Duskfall_HUDModeMessage_FadeToColor::m_toColor, &Duskfall_HUDModeMessage_FadeToColor::m_time)

private:
    unsigned m_fromColor = 0;
    unsigned m_toColor = 0;
    float m_time = 0.0f;
};

// Flashes the whole screen to a colour and back: fade in, stay, fade out, in seconds.
class Duskfall_HUDModeMessage_FlashToColor final
    : public X_MessageTemplate<Duskfall_HUDModeMessage_FlashToColor, Duskfall_HUDModeMessage, "DFHM_FlashToColor",
                               "0x%x, %f, %f, %f">
{
public:
    unsigned getColor() const { return m_color; }
    float getFadeInTime() const { return m_fadeInTime; }
    float getStayInTime() const { return m_stayInTime; }
    float getFadeOutTime() const { return m_fadeOutTime; }
    void set(unsigned color, float fadeInTime, float stayInTime, float fadeOutTime)
    {
        m_color = color;
        m_fadeInTime = fadeInTime;
        m_stayInTime = stayInTime;
        m_fadeOutTime = fadeOutTime;
        setArgumentPresent(true);
    }
    X_MESSAGE_ARGUMENTS(&Duskfall_HUDModeMessage_FlashToColor::m_color,
                        &Duskfall_HUDModeMessage_FlashToColor::m_fadeInTime,
                        &Duskfall_HUDModeMessage_FlashToColor::m_stayInTime,
                        &Duskfall_HUDModeMessage_FlashToColor::m_fadeOutTime)

private:
    unsigned m_color = 0;
    float m_fadeInTime = 0.0f;
    float m_stayInTime = 0.0f;
    float m_fadeOutTime = 0.0f;
};

// Blends the weight of the whole HUD to a visibility (0 to 1) over a time in seconds; time 0 sets it at once.
class Duskfall_HUDModeMessage_ChangeHUDVisibility final
    : public X_MessageTemplate<Duskfall_HUDModeMessage_ChangeHUDVisibility, X_LaggedMessage, "DFHM_ChangeHUDVisibility",
                               "%f, %f">
{
public:
    float getVisibility() const { return m_visibility; }
    float getTime() const { return m_time; }
    void set(float visibility, float time)
    {
        m_visibility = visibility;
        m_time = time;
        setArgumentPresent(true);
    }
    X_MESSAGE_ARGUMENTS(&Duskfall_HUDModeMessage_ChangeHUDVisibility::m_visibility,
                        &Duskfall_HUDModeMessage_ChangeHUDVisibility::m_time)

private:
    float m_visibility = 0.0f;
    float m_time = 0.0f;
};

// Switches the HUD's displays on or off.
class Duskfall_HUDModeMessage_EnableHUD final
    : public X_MessageTemplate<Duskfall_HUDModeMessage_EnableHUD, X_LaggedMessage, "DFHM_EnableHUD", "%d">
{
public:
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled)
    {
        m_enabled = enabled;
        setArgumentPresent(true);
    }
    X_MESSAGE_ARGUMENTS(&Duskfall_HUDModeMessage_EnableHUD::m_enabled)

private:
    bool m_enabled = false;
};
