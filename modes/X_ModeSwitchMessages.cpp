/*
 * Binds the S_* messages to X_ModeSwitch methods: a registration pairs a message type with the
 * handler that carries it out and, for arguments that can be refused, a check. The handlers keep
 * no state of their own; they pass the argument to the subclass's pure operations, to requestMode
 * or to the quit handler. A check returns quietly when it accepts the argument and otherwise
 * raises its own exception type. A null check means the argument reaches the handler unexamined.
 */
#include "modes/X_ModeSwitch.h"

#include "messages/X_MessageReceiver.h"
#include "modes/X_SystemMessage.h"

#include "G_Image.h"
#include "O_Exception.h"
#include "O_File.h"
#include "O_String.h"

#include <algorithm>
#include <string>

X_REGISTER_MESSAGE_RECEIVER(X_ModeSwitch, X_SystemMessage_ModeSwitch, &X_ModeSwitch::onModeSwitch,
                            &X_ModeSwitch::checkModeSwitch);
X_REGISTER_MESSAGE_RECEIVER(X_ModeSwitch, X_SystemMessage_ModeSwitchToPreviousMode,
                            &X_ModeSwitch::onModeSwitchToPreviousMode, nullptr);
// No check here, so loadGame receives whatever int the message carries, even a slot that
// getSaveSlots does not list.
X_REGISTER_MESSAGE_RECEIVER(X_ModeSwitch, X_SystemMessage_LoadGame, &X_ModeSwitch::onLoadGame, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_ModeSwitch, X_SystemMessage_SaveGame, &X_ModeSwitch::onSaveGame,
                            &X_ModeSwitch::checkSaveGame);
X_REGISTER_MESSAGE_RECEIVER(X_ModeSwitch, X_SystemMessage_LoadGameFromFile, &X_ModeSwitch::onLoadGameFromFile,
                            &X_ModeSwitch::checkLoadGameFromFile);
X_REGISTER_MESSAGE_RECEIVER(X_ModeSwitch, X_SystemMessage_AutoSaveGame, &X_ModeSwitch::onAutoSaveGame,
                            &X_ModeSwitch::checkAutoSaveGame);
X_REGISTER_MESSAGE_RECEIVER(X_ModeSwitch, X_SystemMessage_LoadLastSavedGame, &X_ModeSwitch::onLoadLastSavedGame,
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_ModeSwitch, X_SystemMessage_Quit, &X_ModeSwitch::onQuit, nullptr);

void X_ModeSwitch::onModeSwitch(const X_SystemMessage_ModeSwitch& message)
{
    // Overlay names pass the check and are ignored here.
    if (findBasicMode(message.getModeName())) {
        requestMode(message.getModeName());
    }
}

// Accepts what findMode knows, which is wider than what onModeSwitch acts on, while the text lists
// only the full-screen modes. With basic modes "menu" and "game" it ends in "Legal mode names are:
// menu, game."
void X_ModeSwitch::checkModeSwitch(const X_SystemMessage_ModeSwitch& message)
{
    if (findMode(message.getModeName())) {
        return;
    }
    std::os legal = "Legal mode names are: ";
    for (unsigned i = 0; i < getBasicModeCount(); ++i) {
        if (i > 0) {
            legal += ", ";
        }
        legal += getBasicModeName(i);
    }
    legal += ".";
    O_Exception::raise<X_MessageCheckSyntax_ModeSwitchException_InvalidModeName>(
        "Invalid mode name: '%s'. %s", o_printable(message.getModeName()).c_str(), legal.c_str());
}

void X_ModeSwitch::onModeSwitchToPreviousMode(const X_SystemMessage_ModeSwitchToPreviousMode&)
{
    // The name is empty as long as no earlier mode is recorded; the message then does nothing.
    if (!m_previousModeName.empty()) {
        requestMode(m_previousModeName);
    }
}

void X_ModeSwitch::onLoadGame(const X_SystemMessage_LoadGame& message)
{
    loadGame(message.getSlot());
}

void X_ModeSwitch::onSaveGame(const X_SystemMessage_SaveGame& message)
{
    saveGame(message.getSlot());
}

// Every slot becomes a file of its own: a typed line must not write savegame-2147483648.dfs or one the menu never
// shows.
void X_ModeSwitch::checkSaveGame(const X_SystemMessage_SaveGame& message)
{
    const std::vector<int> slots = getSaveSlots();
    // The list may have gaps, so the slot is searched for, not compared with a range. With slots
    // 0, 5 and 6, slot 5 passes and 1 raises "Invalid save slot: 1. The slots are 0, 5, 6."
    if (std::find(slots.begin(), slots.end(), message.getSlot()) != slots.end()) {
        return;
    }
    std::os legal = "The slots are ";
    for (std::size_t i = 0; i < slots.size(); ++i) {
        legal += i == 0 ? "" : ", ";
        legal += std::to_string(slots[i]).c_str();
    }
    legal += ".";
    O_Exception::raise<X_MessageCheckSyntax_ModeSwitchException_InvalidSaveSlot>("Invalid save slot: %d. %s",
                                                                                  message.getSlot(), legal.c_str());
}

void X_ModeSwitch::onLoadGameFromFile(const X_SystemMessage_LoadGameFromFile& message)
{
    loadGameFromFile(message.getFileName());
}

void X_ModeSwitch::checkLoadGameFromFile(const X_SystemMessage_LoadGameFromFile& message)
{
    // The subclass answers with a plain yes or no, so the text has to name both possible causes.
    if (!isValidSaveGameFile(message.getFileName())) {
        O_Exception::raise<X_MessageCheckSyntax_ModeSwitchException_InvalidSaveGameFile>(
            "Unable to load save game \"%s\".  File does not exist or it is not a valid savegame file.",
            o_printable(message.getFileName()).c_str());
    }
}

void X_ModeSwitch::onAutoSaveGame(const X_SystemMessage_AutoSaveGame& message)
{
    autoSaveGame(message.getImageFileName());
}

void X_ModeSwitch::checkAutoSaveGame(const X_SystemMessage_AutoSaveGame& message)
{
    const char* const name = message.getImageFileName().c_str();
    bool readable = true;
    try {
        // Only whether this throws matters; the format itself is dropped. The catch turns the
        // library's exception into a flag, so that an unknown format and a missing file both leave
        // through the raise below.
        G_Image::determineImageFormat(name);
    } catch (O_Exception*) {
        readable = false;
    }
    if (!readable || !File.exists(name)) {
        O_Exception::raise<X_MessageCheckSyntax_ModeSwitchException_InvalidImageFile>("Invalid image file: '%s'.",
                                                                                      o_printable(name).c_str());
    }
}

void X_ModeSwitch::onLoadLastSavedGame(const X_SystemMessage_LoadLastSavedGame&)
{
    loadLastSavedGame();
}

void X_ModeSwitch::onQuit(const X_SystemMessage_Quit&)
{
    if (m_quitHandler) {
        m_quitHandler->quit();
    }
}
