#pragma once

// The console's own commands, received by the console under the name "X_ConsoleMode" and typed like every other
// message: "X_ConsoleMode->CM_Help();". None is broadcast.

#include "messages/X_MessageTemplate.h"

#include "O_String.h"

#include <cstddef>

class X_ConsoleModeMessage : public X_MessageFamily<X_Message>
{
};

// The engine's maps with their sizes, then the base library's allocation counts: level 0 with every memory
// scope and its bytes, 1 the totals only, 2 the scopes; above 2 counts as 2, below 0 lists the maps only.
class X_ConsoleModeMessage_MemoryDump final
    : public X_MessageTemplate<X_ConsoleModeMessage_MemoryDump, X_ConsoleModeMessage, "CM_MemoryDump", "%d">
{
public:
    int getLevel() const { return m_level; }
    void parseArguments(const char* text) override;
    X_MESSAGE_ARGUMENTS(&X_ConsoleModeMessage_MemoryDump::m_level)

private:
    int m_level = 0;
};

// The window's stored lines into a file below the data folder.
class X_ConsoleModeMessage_ConsoleFileDump final
    : public X_MessageTemplate<X_ConsoleModeMessage_ConsoleFileDump, X_ConsoleModeMessage, "CM_DumpToFile", "%s">
{
public:
    static constexpr std::size_t kStringCapacity = 260;
    const std::os& getFileName() const { return m_fileName; }
    X_MESSAGE_ARGUMENTS(&X_ConsoleModeMessage_ConsoleFileDump::m_fileName)

private:
    std::os m_fileName;
};

// Leaves the messages sent by objects of the class out of the traces; the class must exist.
class X_ConsoleModeMessage_AddMessageVerboseFilter final
    : public X_MessageTemplate<X_ConsoleModeMessage_AddMessageVerboseFilter, X_ConsoleModeMessage,
                               "CM_AddMessageVerboseFilter", "%s">
{
public:
    static constexpr std::size_t kStringCapacity = 260;
    const std::os& getClassName() const { return m_className; }
    X_MESSAGE_ARGUMENTS(&X_ConsoleModeMessage_AddMessageVerboseFilter::m_className)

private:
    std::os m_className;
};

class X_ConsoleModeMessage_MessageMapDump final
    : public X_MessageTemplate<X_ConsoleModeMessage_MessageMapDump, X_ConsoleModeMessage, "CM_MessageMapDump", "">
{
};

// Traces of sent messages into the console, on or off.
class X_ConsoleModeMessage_MessageVerboseToggle final
    : public X_MessageTemplate<X_ConsoleModeMessage_MessageVerboseToggle, X_ConsoleModeMessage,
                               "CM_MessageVerboseToggle", "">
{
};

class X_ConsoleModeMessage_Help final
    : public X_MessageTemplate<X_ConsoleModeMessage_Help, X_ConsoleModeMessage, "CM_Help", "">
{
};

class X_ConsoleModeMessage_Clear final
    : public X_MessageTemplate<X_ConsoleModeMessage_Clear, X_ConsoleModeMessage, "CM_Clear", "">
{
};

class X_ConsoleModeMessage_RemoveAllMessageVerboseFilters final
    : public X_MessageTemplate<X_ConsoleModeMessage_RemoveAllMessageVerboseFilters, X_ConsoleModeMessage,
                               "CM_RemoveAllMessageVerboseFilters", "">
{
};
