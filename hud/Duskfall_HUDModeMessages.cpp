// What the HUD does with the DFHM_ messages, and the checks that refuse a bad one when it is addressed to the
// HUD, so that a broken script line fails where it is read rather than when it would be shown.

#include "hud/Duskfall_HUDMode.h"

#include "messages/X_MessageReceiver.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBStringTable.h"

#include "O_Exception.h"
#include "O_System.h"

X_REGISTER_MESSAGE_RECEIVER(Duskfall_HUDMode, Duskfall_HUDModeMessage_PrintDirect, &Duskfall_HUDMode::onPrintDirect,
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_HUDMode, Duskfall_HUDModeMessage_Print, &Duskfall_HUDMode::onPrint,
                            &Duskfall_HUDMode::checkPrint);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_HUDMode, Duskfall_HUDModeMessage_PrintInventory,
                            &Duskfall_HUDMode::onPrintInventory, &Duskfall_HUDMode::checkPrintInventory);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_HUDMode, Duskfall_HUDModeMessage_ShowObjectives,
                            &Duskfall_HUDMode::onShowObjectives, nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_HUDMode, Duskfall_HUDModeMessage_FlashToColor, &Duskfall_HUDMode::onFlashToColor,
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_HUDMode, Duskfall_HUDModeMessage_ChangeHUDVisibility,
                            &Duskfall_HUDMode::onChangeHUDVisibility, &Duskfall_HUDMode::checkChangeHUDVisibility);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_HUDMode, Duskfall_HUDModeMessage_EnableHUD, &Duskfall_HUDMode::onEnableHUD,
                            nullptr);

const char* Duskfall_HUDMode::lookUpText(const std::os& identifier) const
{
    const X_SharedDBStringTable* table = m_sharedDB ? m_sharedDB->getStringTable() : nullptr;
    if (!table) {
        O_Exception::raise<X_SharedDBException_UndefinedStringIdentifier>(
            "Undefined string identifier \"%s\": the HUD has no string table", identifier.c_str());
    }
    return table->getString(identifier.c_str());
}

void Duskfall_HUDMode::printLine(const std::os& text)
{
    if (m_lines.size() == kKeptLines) {
        m_lines.pop_front();
    }
    m_lines.push_back(text);
    Sys.verbose("HUD: %s\n", text.c_str());
}

void Duskfall_HUDMode::onPrintDirect(const Duskfall_HUDModeMessage_PrintDirect& message)
{
    printLine(message.getText());
}

void Duskfall_HUDMode::onPrint(const Duskfall_HUDModeMessage_Print& message)
{
    printLine(message.hasIdentifier() ? std::os(lookUpText(message.getIdentifier())) : std::os());
}

void Duskfall_HUDMode::checkPrint(const Duskfall_HUDModeMessage_Print& message)
{
    if (message.hasIdentifier()) {
        lookUpText(message.getIdentifier());
    }
}

const std::os& Duskfall_HUDMode::getInventoryText(int slot) const
{
    static const std::os kNone;
    return slot >= 0 && slot < static_cast<int>(m_inventory.size()) ? m_inventory[static_cast<std::size_t>(slot)]
                                                                    : kNone;
}

void Duskfall_HUDMode::onPrintInventory(const Duskfall_HUDModeMessage_PrintInventory& message)
{
    const int slot = message.getSlot();
    if (slot < 0 || slot >= static_cast<int>(m_inventory.size())) {
        return; // refused by the check when addressed; a message never addressed is not ours to act on
    }
    m_inventory[static_cast<std::size_t>(slot)] =
        message.hasIdentifier() ? std::os(lookUpText(message.getIdentifier())) : std::os();
}

void Duskfall_HUDMode::checkPrintInventory(const Duskfall_HUDModeMessage_PrintInventory& message)
{
    const int slot = message.getSlot();
    if (slot < 0 || slot >= Duskfall_HUDModeMessage_PrintInventory::kSlotCount) {
        O_Exception::raise<Duskfall_HUDModeException_InventorySlotOutOfRange>(
            "DFHM_PrintInventory slot %d out of range [0-2]", slot);
    }
    if (message.hasIdentifier()) {
        lookUpText(message.getIdentifier());
    }
}

void Duskfall_HUDMode::onShowObjectives(const Duskfall_HUDModeMessage_ShowObjectives&)
{
    ++m_showObjectivesCount;
}

void Duskfall_HUDMode::onFlashToColor(const Duskfall_HUDModeMessage_FlashToColor& message)
{
    if (m_flashes.size() == kKeptFlashes) {
        m_flashes.pop_front();
    }
    m_flashes.push_back(
        {message.getColor(), message.getFadeInTime(), message.getStayInTime(), message.getFadeOutTime()});
}

void Duskfall_HUDMode::onChangeHUDVisibility(const Duskfall_HUDModeMessage_ChangeHUDVisibility& message)
{
    VisibilityFade& fade = m_visibility;
    if (message.getTime() == 0.0f) {
        fade.current = message.getVisibility();
    }
    fade.target = message.getVisibility();
    fade.duration = message.getTime();
    fade.timeLeft = message.getTime();
    fade.start = fade.current;
}

void Duskfall_HUDMode::checkChangeHUDVisibility(const Duskfall_HUDModeMessage_ChangeHUDVisibility& message)
{
    const float visibility = message.getVisibility();
    const float time = message.getTime();
    // Written to refuse a value that is no number as well.
    if (!(visibility >= 0.0f && visibility <= 1.0f && time >= 0.0f)) {
        O_Exception::raise<Duskfall_HUDModeException_InvalidHUDVisibilityMessage>(
            "DFHM_ChangeHUDVisibility parametes must be 0-1, >0 (%2.2f, %2.2f)", static_cast<double>(visibility),
            static_cast<double>(time));
    }
}

void Duskfall_HUDMode::onEnableHUD(const Duskfall_HUDModeMessage_EnableHUD& message)
{
    m_enabled = message.isEnabled();
}
