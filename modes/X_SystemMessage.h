#pragma once

// The system messages: what menus, the game mode, the graphic novel, the console, level scripts and the
// developer keys ask of the mode switch. The S_* messages go to X_ModeSwitch (object name "X_ModeSwitch"),
// the DFS_* messages to the game's own mode switch (object name "Duskfall_ModeSwitch"). X_GameModeMessage is
// the family base of the game mode's messages.

#include "messages/X_MessageTemplate.h"

#include "O_String.h"

class X_SystemMessage : public X_MessageFamily<X_Message>
{
};

// A mode name, lower-cased when parsed, so that "Menu" in a script names the menu.
class X_SystemMessage_ModeSwitch final
    : public X_MessageTemplate<X_SystemMessage_ModeSwitch, X_SystemMessage, "S_ModeSwitch", "%s">
{
public:
    static constexpr std::size_t kStringCapacity = 260;

    X_SystemMessage_ModeSwitch() = default;
    explicit X_SystemMessage_ModeSwitch(const std::os& modeName);

    const std::os& getModeName() const { return m_modeName; }
    void parseArguments(const char* text) override;
    X_MESSAGE_ARGUMENTS(&X_SystemMessage_ModeSwitch::m_modeName)

private:
    std::os m_modeName;
};

class X_SystemMessage_ModeSwitchToPreviousMode final
    : public X_MessageTemplate<X_SystemMessage_ModeSwitchToPreviousMode, X_SystemMessage, "S_ModeSwitchToPreviousMode",
                               "">
{
};

class X_SystemMessage_LoadGame final
    : public X_MessageTemplate<X_SystemMessage_LoadGame, X_SystemMessage, "S_LoadGame", "%i">
{
public:
    X_SystemMessage_LoadGame() = default;
    explicit X_SystemMessage_LoadGame(int slot);

    int getSlot() const { return m_slot; }
    X_MESSAGE_ARGUMENTS(&X_SystemMessage_LoadGame::m_slot)

private:
    int m_slot = 0;
};

class X_SystemMessage_SaveGame final
    : public X_MessageTemplate<X_SystemMessage_SaveGame, X_SystemMessage, "S_SaveGame", "%i">
{
public:
    X_SystemMessage_SaveGame() = default;
    explicit X_SystemMessage_SaveGame(int slot);

    int getSlot() const { return m_slot; }
    X_MESSAGE_ARGUMENTS(&X_SystemMessage_SaveGame::m_slot)

private:
    int m_slot = 0;
};

// A save file's name, lower-cased when parsed (the file layer finds it in any letter case); a name set by code
// keeps its case.
class X_SystemMessage_LoadGameFromFile final
    : public X_MessageTemplate<X_SystemMessage_LoadGameFromFile, X_SystemMessage, "S_LoadGameFromFile", "%s">
{
public:
    static constexpr std::size_t kStringCapacity = 260;

    const std::os& getFileName() const { return m_fileName; }
    // Replaces the argument and the addressing: the message is as newly built, then holds the name.
    void setFileName(const std::os& fileName);
    void parseArguments(const char* text) override;
    X_MESSAGE_ARGUMENTS(&X_SystemMessage_LoadGameFromFile::m_fileName)

private:
    std::os m_fileName;
};

// An image file's name, kept as written.
class X_SystemMessage_AutoSaveGame final
    : public X_MessageTemplate<X_SystemMessage_AutoSaveGame, X_SystemMessage, "S_AutoSaveGame", "%s">
{
public:
    static constexpr std::size_t kStringCapacity = 260;

    const std::os& getImageFileName() const { return m_imageFileName; }
    X_MESSAGE_ARGUMENTS(&X_SystemMessage_AutoSaveGame::m_imageFileName)

private:
    std::os m_imageFileName;
};

class X_SystemMessage_LoadLastSavedGame final
    : public X_MessageTemplate<X_SystemMessage_LoadLastSavedGame, X_SystemMessage, "S_LoadLastSavedGame", "">
{
};

class X_SystemMessage_Quit final : public X_MessageTemplate<X_SystemMessage_Quit, X_SystemMessage, "S_Quit", "">
{
};

class Duskfall_SystemMessage : public X_MessageFamily<X_SystemMessage>
{
};

class Duskfall_SystemMessage_ConsoleModeToggle final
    : public X_MessageTemplate<Duskfall_SystemMessage_ConsoleModeToggle, Duskfall_SystemMessage,
                               "DFS_ConsoleModeToggle", "">
{
};

class Duskfall_SystemMessage_SaveScreenShot final
    : public X_MessageTemplate<Duskfall_SystemMessage_SaveScreenShot, Duskfall_SystemMessage, "DFS_SaveScreenShot", "">
{
};

class Duskfall_SystemMessage_StatisticsModeToggle final
    : public X_MessageTemplate<Duskfall_SystemMessage_StatisticsModeToggle, Duskfall_SystemMessage,
                               "DFS_StatisticsModeToggle", "">
{
};

class X_GameModeMessage : public X_MessageFamily<X_Message>
{
};
