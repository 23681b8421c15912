/*
 * Fills in message arguments: constructors and setFileName store a value given by code and mark it
 * present, since no parser does so for them, while the parseArguments overrides fold parsed names
 * to lower case.
 */
#include "modes/X_SystemMessage.h"

#include "O_Compat.h"

namespace {
void lowerCase(std::os& text)
{
    for (char& c : text) {
        c = o_asciiLower(c);
    }
}
} // namespace

// Keeps the letter case as given; only parsing folds it.
X_SystemMessage_ModeSwitch::X_SystemMessage_ModeSwitch(const std::os& modeName) : m_modeName(modeName)
{
    setArgumentPresent(true);
}

void X_SystemMessage_ModeSwitch::parseArguments(const char* text)
{
    // Has to run first, as it stores the name that is then lower-cased.
    X_MessageTemplate::parseArguments(text);
    lowerCase(m_modeName);
}

X_SystemMessage_LoadGame::X_SystemMessage_LoadGame(int slot) : m_slot(slot)
{
    setArgumentPresent(true);
}

X_SystemMessage_SaveGame::X_SystemMessage_SaveGame(int slot) : m_slot(slot)
{
    setArgumentPresent(true);
}

void X_SystemMessage_LoadGameFromFile::setFileName(const std::os& fileName)
{
    copy(X_SystemMessage_LoadGameFromFile()); // a plain reset would leave the class levels marked unbuilt
    m_fileName = fileName;
    // Comes after the copy, which would otherwise overwrite the mark with the fresh message's
    // state.
    setArgumentPresent(true);
}

void X_SystemMessage_LoadGameFromFile::parseArguments(const char* text)
{
    X_MessageTemplate::parseArguments(text);
    lowerCase(m_fileName);
}
