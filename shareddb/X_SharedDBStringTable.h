#pragma once

// The texts the game shows or writes outside its menu, HUD and dialog scripts, by identifier: one top-level
// block of "StringTable.txt" per text, the block name being the identifier and its key "String" the text
// (at most 1024 characters). Identifiers are found regardless of letter case. The last container the
// database creates; the HUD and the save-game interface read it.

#include "shareddb/X_SharedDBException.h"

#include "O_String.h"

#include <map>

class X_SharedDBException_UndefinedStringIdentifier final : public X_SharedDBException
{
};

class X_SharedDBStringTable
{
public:
    static constexpr unsigned kMaxText = 1024;

    // fileName: relative to the current directory. Throws the base library's errors for a file that cannot be
    // read, a block without "String" or a text above kMaxText characters (naming file and identifier).
    explicit X_SharedDBStringTable(const char* fileName);
    virtual ~X_SharedDBStringTable() = default;
    X_SharedDBStringTable(const X_SharedDBStringTable&) = delete;
    X_SharedDBStringTable& operator=(const X_SharedDBStringTable&) = delete;

    // Replaces the whole table once the file has opened. On failure the table is unloaded and keeps its texts:
    // the earlier ones if the file did not open, else those read before the fault.
    void load(const char* fileName);
    // Keeps the texts until the next load or the destructor.
    void unload();

    // The text of the identifier in any letter case, valid while the table lives. Throws
    // X_SharedDBException_UndefinedStringIdentifier, naming the identifier as asked and the file.
    const char* getString(const char* identifier) const;

    bool isLoaded() const { return m_loaded; }
    int getCount() const { return static_cast<int>(m_texts.size()); }

private:
    bool m_loaded = false;
    std::map<std::os, std::os> m_texts; // lower-cased identifier -> text
    std::os m_fileName;
};
