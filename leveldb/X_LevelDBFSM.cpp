/*
 * Carries the definition of a state machine between a memory file and memory, and prints it for
 * debugging. Reading and writing walk the same fields in the same order, so a change to one side
 * needs its twin on the other. Handler tables and the per-state lists nested inside each handler
 * share one layout: a tag, an entry count, then key and value pairs, which readTable takes apart
 * for both. The value reader passed to it is the part that differs.
 */
#include "leveldb/X_LevelDBFSM.h"

#include "leveldb/X_LevelDBLevel.h"

#include "O_MemoryFile.h"
#include "O_String.h"
#include "O_System.h"

namespace {
// A table read twice under one key keeps the first entry: emplace never replaces.
template <class Value, class ReadValue>
void readTable(O_MemoryFile& f, std::map<std::os, Value>& table, unsigned minimumValueSize, const char* what,
               ReadValue readValue)
{
    f.readTag(O_MemoryFile::kTagTable);
    // The least size of one entry is 4 bytes of key plus the smallest value: 4 + 24 = 28 for a
    // handler, 4 + 8 = 12 for a per-state list. The count is read before the clear, so a throw
    // here leaves the old entries in place.
    const int count = X_LevelDBFileCheck::readCount(f, 4 + minimumValueSize, "FSM", what);
    table.clear();
    for (int i = 0; i < count; ++i) {
        std::os key;
        f >> key;
        Value value;
        readValue(value);
        table.emplace(std::move(key), std::move(value));
    }
}

void writeHandlerTable(O_MemoryFile& f, const X_LevelDBFSMHandlerTable& table)
{
    f.writeTag(O_MemoryFile::kTagTable);
    f << static_cast<int>(table.size());
    for (const auto& [key, handler] : table) {
        f << key;
        handler.write(f);
    }
}

void readHandlerTable(O_MemoryFile& f, X_LevelDBFSMHandlerTable& table, const char* what)
{
    // 24 is the smallest handler: an empty list of 8 bytes, an empty table of 8 and another empty
    // list of 8.
    readTable(f, table, 24, what, [&f](X_LevelDBFSMHandler& handler) { handler.read(f); });
}

void dumpTexts(const X_LevelDBMessageList& texts, const char* format)
{
    for (const std::os& text : texts) {
        Sys.verbose(format, o_printable(text).c_str());
    }
}

void dumpHandlerTable(const char* section, const char* head, const X_LevelDBFSMHandlerTable& table)
{
    Sys.verbose("%s", section);
    for (const auto& [key, handler] : table) {
        Sys.verbose(head, o_printable(key).c_str());
        dumpTexts(handler.alwaysBefore, "      %s\n");
        for (const auto& [state, texts] : handler.perState) {
            Sys.verbose("    On state '%s'\n", o_printable(state).c_str());
            dumpTexts(texts, "      %s\n");
        }
        Sys.verbose("    Always after\n");
        dumpTexts(handler.alwaysAfter, "      %s\n");
    }
}
} // namespace

void X_LevelDBFSMHandler::read(O_MemoryFile& f)
{
    f >> alwaysBefore;
    readTable(f, perState, 8, "per-state list", [&f](X_LevelDBMessageList& texts) { f >> texts; });
    f >> alwaysAfter;
}

void X_LevelDBFSMHandler::write(O_MemoryFile& f) const
{
    f << alwaysBefore;
    // Tag and count must stay as readTable expects them, since the handler's read takes this part
    // through it.
    f.writeTag(O_MemoryFile::kTagTable);
    f << static_cast<int>(perState.size());
    for (const auto& [state, texts] : perState) {
        f << state << texts;
    }
    f << alwaysAfter;
}

void X_LevelDBFSM::read(O_MemoryFile& f)
{
    X_LevelDBLevelObject::read(f);
    f >> m_stateNames >> m_defaultState;
    m_onInit.read(f);
    readHandlerTable(f, m_switchHandlers, "switch handler");
    readHandlerTable(f, m_sendHandlers, "send handler");
    readHandlerTable(f, m_otherHandlers, "other handler");
}

void X_LevelDBFSM::write(O_MemoryFile& f)
{
    X_LevelDBLevelObject::write(f);
    f << m_stateNames << m_defaultState;
    m_onInit.write(f);
    writeHandlerTable(f, m_switchHandlers);
    writeHandlerTable(f, m_sendHandlers);
    writeHandlerTable(f, m_otherHandlers);
}

void X_LevelDBFSM::dump()
{
    // The definition does not hold its own name: the key is looked up in the level's container,
    // and without a level or a key the name prints empty.
    const std::os* key = getLevel() ? getLevel()->getFSMContainer()->findKeyOf(this) : nullptr;
    Sys.verbose("X_LevelDBFSM ('%s')\n------------\nDefault state: %s\n\nStates:\n",
                o_printable(key ? *key : std::os()).c_str(), o_printable(m_defaultState).c_str());
    dumpTexts(m_stateNames, "  %s\n");
    Sys.verbose("\nOnInit messages\n");
    dumpTexts(m_onInit.alwaysBefore, "  %s\n");
    dumpHandlerTable("\nFSM_Switch message handlers:\n", "  To state '%s':\n    Always before\n", m_switchHandlers);
    dumpHandlerTable("\nFSM_Send message handlers:\n", "  Message '%s':\n    Always before\n", m_sendHandlers);
    dumpHandlerTable("\nOther message handlers:\n", "  Other handler '%s':\n    Always before\n", m_otherHandlers);
    Sys.verbose("\n");
}
