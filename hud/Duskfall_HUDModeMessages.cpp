// What the HUD does with the DFHM_ messages, and the checks that refuse a bad one when it is addressed to the
// HUD, so that a broken script line fails where it is read rather than when it would be shown.

#include "hud/Duskfall_HUDMode.h"

#include "audio/X_AudioMessage.h"
#include "control/Duskfall_ControlBindings.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_MessageReceiver.h"
#include "modes/Duskfall_GameInfo.h"
#include "modes/Duskfall_HUDTips.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBStringTable.h"

#include "O_Exception.h"
#include "O_String.h"
#include "O_System.h"

// Each registration pairs a message with its handler and the check run when it is addressed. A
// null check belongs to a message without a string identifier or slot to refuse.
X_REGISTER_MESSAGE_RECEIVER(Duskfall_HUDMode, Duskfall_HUDModeMessage_PrintDirect, &Duskfall_HUDMode::onPrintDirect,
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_HUDMode, Duskfall_HUDModeMessage_Print, &Duskfall_HUDMode::onPrint,
                            &Duskfall_HUDMode::checkPrint);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_HUDMode, Duskfall_HUDModeMessage_PrintIfSaved, &Duskfall_HUDMode::onPrintIfSaved,
                            &Duskfall_HUDMode::checkPrintIfSaved);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_HUDMode, Duskfall_HUDModeMessage_PrintInventory,
                            &Duskfall_HUDMode::onPrintInventory, &Duskfall_HUDMode::checkPrintInventory);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_HUDMode, Duskfall_HUDModeMessage_PrintObjective,
                            &Duskfall_HUDMode::onPrintObjective, &Duskfall_HUDMode::checkPrintObjective);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_HUDMode, Duskfall_HUDModeMessage_PrintTip, &Duskfall_HUDMode::onPrintTip,
                            &Duskfall_HUDMode::checkTip<Duskfall_HUDModeMessage_PrintTip>);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_HUDMode, Duskfall_HUDModeMessage_PrintTipAlways,
                            &Duskfall_HUDMode::onPrintTipAlways,
                            &Duskfall_HUDMode::checkTip<Duskfall_HUDModeMessage_PrintTipAlways>);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_HUDMode, Duskfall_HUDModeMessage_PrintTipNYM, &Duskfall_HUDMode::onPrintTipNYM,
                            &Duskfall_HUDMode::checkTip<Duskfall_HUDModeMessage_PrintTipNYM>);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_HUDMode, Duskfall_HUDModeMessage_PrintBulletTimeTip,
                            &Duskfall_HUDMode::onPrintBulletTimeTip,
                            &Duskfall_HUDMode::checkTip<Duskfall_HUDModeMessage_PrintBulletTimeTip>);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_HUDMode, Duskfall_HUDModeMessage_PrintShootDodgeTip,
                            &Duskfall_HUDMode::onPrintShootDodgeTip,
                            &Duskfall_HUDMode::checkTip<Duskfall_HUDModeMessage_PrintShootDodgeTip>);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_HUDMode, Duskfall_HUDModeMessage_FadeToColor, &Duskfall_HUDMode::onFadeToColor,
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_HUDMode, Duskfall_HUDModeMessage_ShowObjectives,
                            &Duskfall_HUDMode::onShowObjectives, nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_HUDMode, Duskfall_HUDModeMessage_FlashToColor, &Duskfall_HUDMode::onFlashToColor,
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_HUDMode, Duskfall_HUDModeMessage_ChangeHUDVisibility,
                            &Duskfall_HUDMode::onChangeHUDVisibility, &Duskfall_HUDMode::checkChangeHUDVisibility);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_HUDMode, Duskfall_HUDModeMessage_EnableHUD, &Duskfall_HUDMode::onEnableHUD,
                            nullptr);

// The checks call this for its exception alone and drop the text; the handlers look it up again
// when the message arrives. A missing database and a database without a table are refused alike.
const char* Duskfall_HUDMode::lookUpText(const std::os& identifier) const
{
    const X_SharedDBStringTable* table = m_sharedDB ? m_sharedDB->getStringTable() : nullptr;
    if (!table) {
        O_Exception::raise<X_SharedDBException_UndefinedStringIdentifier>(
            "Undefined string identifier \"%s\": the HUD has no string table", o_printable(identifier).c_str());
    }
    return table->getString(identifier.c_str());
}

// The verbose output gets the text whole and once, whether or not it was broken into lines or
// there was a display to show it.
void Duskfall_HUDMode::printLine(const std::os& text, bool toTipArea)
{
    if (m_displays) {
        // An empty text still comes back as one empty line if the area has lines, because the
        // first round of breakIntoLines finds nothing left to fit and pushes it. A long text
        // brings at most as many lines as the area has.
        for (const std::os& line : m_displays->breakIntoLines(text.c_str(), toTipArea)) {
            m_displays->printLine(line.c_str(), toTipArea);
        }
    }
    Sys.verbose("HUD: %s\n", o_printable(text).c_str());
}

void Duskfall_HUDMode::onPrintDirect(const Duskfall_HUDModeMessage_PrintDirect& message)
{
    printLine(message.getText(), false);
}

// Without an identifier this prints an empty line rather than nothing.
void Duskfall_HUDMode::onPrint(const Duskfall_HUDModeMessage_Print& message)
{
    printLine(message.hasIdentifier() ? std::os(lookUpText(message.getIdentifier())) : std::os(), false);
}

// Without game information this counts as having no saved game. An empty identifier for the case
// found prints nothing, unlike onPrint, so a script can speak in one case and stay silent in the
// other.
void Duskfall_HUDMode::onPrintIfSaved(const Duskfall_HUDModeMessage_PrintIfSaved& message)
{
    const bool saved = m_gameInfo && m_gameInfo->hasSavedGameToLoad();
    const std::os& identifier = saved ? message.getSavedIdentifier() : message.getUnsavedIdentifier();
    if (!identifier.empty()) {
        printLine(std::os(lookUpText(identifier)), false);
    }
}

// Both identifiers are looked up, because which of them is printed is decided only when the
// message is handled.
void Duskfall_HUDMode::checkPrintIfSaved(const Duskfall_HUDModeMessage_PrintIfSaved& message)
{
    for (const std::os* identifier : {&message.getSavedIdentifier(), &message.getUnsavedIdentifier()}) {
        if (!identifier->empty()) {
            lookUpText(*identifier);
        }
    }
}

namespace {
constexpr const char* kHUDTotalTimeToken = "#TOTALTIME#";

// Hours unpadded, minutes and seconds in two digits, each cut toward zero.
std::os formatHUDTotalTime(float seconds)
{
    const int hours = static_cast<int>(seconds / 3600.0f);
    // Whole hours come off before the minutes are cut, and both before the seconds. 3725.9 seconds
    // give 1 hour, 62.1 - 60 cut to 2 minutes, and 3725.9 - 3600 - 120 cut to 5 seconds, written
    // as 1:02:05.
    const int minutes = static_cast<int>(seconds / 60.0f - static_cast<float>(hours) * 60.0f);
    const int rest =
        static_cast<int>(seconds - static_cast<float>(hours) * 3600.0f - static_cast<float>(minutes) * 60.0f);
    return O_STR("%d:%02d:%02d", hours, minutes, rest);
}
} // namespace

// The handlers below decide whether a tip is shown and whether it sounds. A message without an
// identifier prints an empty line into the tip area, with no sound.
void Duskfall_HUDMode::printTip(const Duskfall_HUDModeMessage_PrintTip& message, bool withSound)
{
    if (!message.hasIdentifier()) {
        printLine(std::os(), true);
        return;
    }
    // The sound belongs to the displays, so a HUD without a renderer has none to send.
    if (withSound && m_displays) {
        X_MessageQueue::send(m_displays->soundPrintTip.get(), X_ObjectID());
    }
    std::os text = Duskfall_ControlBindings::expandControlTokens(lookUpText(message.getIdentifier()));
    const std::os token(kHUDTotalTimeToken);
    // The time written holds no token, so the search always ends.
    for (std::size_t at = text.find(token); at != std::os::npos; at = text.find(token)) {
        // Each round replaces one token, so a text may hold several. Without game information the
        // time is 0, written as 0:00:00.
        text.replace(at, token.size(), formatHUDTotalTime(m_gameInfo ? m_gameInfo->getPlayTime() : 0.0f));
    }
    printLine(text, true);
}

// While tips are off the message leaves no line, no sound and no verbose output.
void Duskfall_HUDMode::onPrintTip(const Duskfall_HUDModeMessage_PrintTip& message)
{
    if (areTipsEnabled()) {
        printTip(message, true);
    }
}

// Does not ask areTipsEnabled, so the tip shows even while tips are off.
void Duskfall_HUDMode::onPrintTipAlways(const Duskfall_HUDModeMessage_PrintTipAlways& message)
{
    printTip(message, true);
}

// Shown in timed mode alone and without a sound; whether tips are enabled is not asked.
void Duskfall_HUDMode::onPrintTipNYM(const Duskfall_HUDModeMessage_PrintTipNYM& message)
{
    if (m_gameInfo && m_gameInfo->isTimedMode()) {
        printTip(message, false);
    }
}

// Without game information the tip is not shown. The game information is asked before the tip
// setting, so also while tips are off.
void Duskfall_HUDMode::onPrintBulletTimeTip(const Duskfall_HUDModeMessage_PrintBulletTimeTip& message)
{
    if (m_gameInfo && m_gameInfo->shouldShowBulletTimeTip() && areTipsEnabled()) {
        printTip(message, true);
    }
}

void Duskfall_HUDMode::onPrintShootDodgeTip(const Duskfall_HUDModeMessage_PrintShootDodgeTip& message)
{
    if (m_gameInfo && m_gameInfo->shouldShowShootDodgeTip() && areTipsEnabled()) {
        printTip(message, true);
    }
}

void Duskfall_HUDMode::checkPrint(const Duskfall_HUDModeMessage_Print& message)
{
    if (message.hasIdentifier()) {
        lookUpText(message.getIdentifier());
    }
}

void Duskfall_HUDMode::onPrintInventory(const Duskfall_HUDModeMessage_PrintInventory& message)
{
    const int slot = message.getSlot();
    // A slot out of range is refused by the check when addressed; a message never addressed is not ours to act on.
    if (!m_displays || slot < 0 || slot >= Duskfall_HUDModeMessage_PrintInventory::kSlotCount) {
        return;
    }
    Duskfall_HUDText& display = *m_displays->inventory[static_cast<std::size_t>(slot)];
    // An identifier puts a new text into the slot. Without one the slot shows the text it already
    // holds.
    if (message.hasIdentifier()) {
        display.print(lookUpText(message.getIdentifier()));
    } else {
        display.setShown(true);
    }
}

void Duskfall_HUDMode::checkPrintInventory(const Duskfall_HUDModeMessage_PrintInventory& message)
{
    const int slot = message.getSlot();
    // The slot is judged before the identifier, so a message wrong in both is reported for its
    // slot. The range in the error text is written out and must be changed together with
    // kSlotCount.
    if (slot < 0 || slot >= Duskfall_HUDModeMessage_PrintInventory::kSlotCount) {
        O_Exception::raise<Duskfall_HUDModeException_InventorySlotOutOfRange>(
            "DFHM_PrintInventory slot %d out of range [0-2]", slot);
    }
    if (message.hasIdentifier()) {
        lookUpText(message.getIdentifier());
    }
}

void Duskfall_HUDMode::onPrintObjective(const Duskfall_HUDModeMessage_PrintObjective& message)
{
    const int slot = message.getSlot();
    if (!m_displays || slot < 0 || slot >= Duskfall_HUDModeMessage_PrintObjective::kSlotCount) {
        return; // refused by the check when addressed
    }
    // Kept out of sight until the objectives are shown together.
    Duskfall_HUDText& display = *m_displays->objectives[static_cast<std::size_t>(slot)];
    // Without an identifier the slot is emptied. Hiding comes after printing, as in load, so that
    // printing cannot leave the line in sight.
    display.print(message.hasIdentifier() ? lookUpText(message.getIdentifier()) : "");
    display.setShown(false);
}

void Duskfall_HUDMode::checkPrintObjective(const Duskfall_HUDModeMessage_PrintObjective& message)
{
    const int slot = message.getSlot();
    if (slot < 0 || slot >= Duskfall_HUDModeMessage_PrintObjective::kSlotCount) {
        O_Exception::raise<Duskfall_HUDModeException_ObjectiveSlotOutOfRange>(
            "DFHM_PrintObjective slot %d out of range [0-2]", slot);
    }
    if (message.hasIdentifier()) {
        lookUpText(message.getIdentifier());
    }
}

void Duskfall_HUDMode::onFadeToColor(const Duskfall_HUDModeMessage_FadeToColor& message)
{
    // Without a renderer there is no layer, and the fade is dropped rather than kept for later.
    if (m_fadeLayer) {
        m_fadeLayer->fadeToColor(message.getFromColor(), message.getToColor(), message.getTime(),
                                 message.getTimeUpdate());
    }
}

void Duskfall_HUDMode::onShowObjectives(const Duskfall_HUDModeMessage_ShowObjectives&)
{
    if (m_displays) {
        for (const auto& objective : m_displays->objectives) {
            objective->hold(true);
        }
    }
}

void Duskfall_HUDMode::onFlashToColor(const Duskfall_HUDModeMessage_FlashToColor& message)
{
    if (m_fadeLayer) {
        m_fadeLayer->flashToColor(message.getColor(), message.getFadeInTime(), message.getStayInTime(),
                                  message.getFadeOutTime(), message.getTimeUpdate());
    }
}

void Duskfall_HUDMode::onChangeHUDVisibility(const Duskfall_HUDModeMessage_ChangeHUDVisibility& message)
{
    VisibilityFade& fade = m_visibility;
    // With no time the visibility jumps here, because update runs a blend only while time is left.
    // The duration of 0 is then not divided by.
    if (message.getTime() == 0.0f) {
        fade.current = message.getVisibility();
    }
    fade.target = message.getVisibility();
    fade.duration = message.getTime();
    fade.timeLeft = message.getTime();
    // Taken after a jump, or from wherever a running blend has got to, so a new blend begins
    // without a visible step. From 0.4 to 1 over 2 seconds, halfway gives 0.5 * 1 + 0.5 * 0.4 =
    // 0.7.
    fade.start = fade.current;
}

void Duskfall_HUDMode::checkChangeHUDVisibility(const Duskfall_HUDModeMessage_ChangeHUDVisibility& message)
{
    // A time of 0 passes and means a jump. Keeping the target within 0 to 1 keeps the whole blend
    // there, since it mixes two values of that range.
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
    // Acts through displayWeight, so it takes the displays to weight 0 while the fade layer and
    // the bands are still drawn. A running visibility blend goes on meanwhile.
    m_enabled = message.isEnabled();
}
