#pragma once

// Text scripts: named, nested blocks of "key = value" lines (docs/script-format.md). Every settings file, the
// shared database, menus, HUD and console texts are read through it. A script keeps a current block: lock
// descends into a sub-block, unlock returns. Block and key names match regardless of letter case. Every
// failure throws an O_ScriptException_* whose text starts with the file name and names the block path, the key
// and the line.

#include "O_Exception.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class O_ScriptException : public O_Exception
{
};
class O_ScriptException_Syntax final : public O_ScriptException
{
};
class O_ScriptException_MissingKey final : public O_ScriptException
{
};
class O_ScriptException_ValueTooLong final : public O_ScriptException
{
};
// A value (or a table's default text) that does not read as its format.
class O_ScriptException_BadValue final : public O_ScriptException
{
};
// A variables table entry with an unknown format or without destination.
class O_ScriptException_BadTable final : public O_ScriptException
{
};
class O_ScriptException_BlockCount final : public O_ScriptException
{
};
class O_ScriptException_BlockNotFound final : public O_ScriptException
{
};

class O_Script
{
public:
    // A fixed underlying type, so a table entry holding any other number is well-defined and reported.
    enum Format : int
    {
        t_int,      // int: decimal, optional sign
        t_unsigned, // unsigned: decimal
        t_hex,      // unsigned: hexadecimal, "0x" optional
        t_float,    // float
        t_float3,   // three consecutive floats, written "(x, y, z)"
        t_string,   // char array of capacity bytes, terminator included
    };

    // One key of a parse table; the table ends with an entry whose key is null. defaultText (in the key's own
    // syntax, e.g. "(0,0,0)") is taken when the key is absent; without one an absent key is an error.
    struct Variables
    {
        const char* key = nullptr;
        void* destination = nullptr;
        const char* defaultText = nullptr;
        Format format = t_int;
        unsigned capacity = 0; // bytes of a t_string destination; unused otherwise
    };

    // One sub-block name with its allowed count; the table ends with an entry whose name is null.
    struct Blocks
    {
        const char* name = nullptr;
        int minimum = 0;
        int maximum = 0; // kAny: no upper limit
    };
    static constexpr int kAny = 2147483647;

    // Reads the file through O_File's path resolution. Throws O_FileException_* when it cannot be read and
    // O_ScriptException_Syntax when it is malformed.
    explicit O_Script(const char* fileName);
    // A script from text already in memory; name stands for the file in error texts.
    O_Script(const char* name, std::string_view text);
    ~O_Script();
    O_Script(const O_Script&) = delete;
    O_Script& operator=(const O_Script&) = delete;

    const char* getScriptName() const { return m_name.c_str(); }

    // Makes the index-th sub-block (or the index-th sub-block of that name) of the current block current.
    // Names may be written in square brackets ("[MainDialog]"). Throws O_ScriptException_BlockNotFound.
    void lock(int index);
    void lock(const char* name, int index = 0);
    // Returns to the block that was current before the matching lock; nothing at the top level.
    void unlock();

    // Sub-blocks of the current block: all, or those of a name.
    int count() const;
    int count(const char* name) const;
    // The current block's name, or that of its index-th sub-block, as written ("" at the top level).
    const char* getBlockName() const;
    const char* getBlockName(int index) const;
    // Position among all sub-blocks of the index-th sub-block of that name; -1 when there is none.
    int getBlockIndex(const char* name, int index) const;

    // Lines of the current block in file order: their count (or the count of one key's lines), and each
    // line's key and value (null beyond the last line).
    int countLvalues() const;
    int countLvalues(const char* key) const;
    const char* getLvalue(int index) const;
    const char* getAssignment(int index) const;

    // The path of the current block, e.g. "[Weapons][Pistol]"; "" at the top level. Valid until the next lock
    // or unlock.
    const char* staticNesting() const { return m_nesting.c_str(); }

    // Stores each table key's value from the current block, its index-th sub-block, or the index-th sub-block
    // of that name. A key given twice takes its last value. All values are checked before any destination is
    // written, so a failure leaves every destination unchanged. reportUnknown: keys in the block that the
    // table lacks are reported as verbose warnings (never an error).
    void parse(const Variables* variables, bool reportUnknown);
    void parse(const Variables* variables, int index, bool reportUnknown);
    void parse(const Variables* variables, const char* name, int index, bool reportUnknown);

    // Checks the count of each named sub-block of the current block; throws O_ScriptException_BlockCount.
    // reportUnknown: sub-blocks that the table does not name are reported as verbose warnings.
    void blockCheck(const Blocks* blocks, bool reportUnknown) const;

    struct Block;

private:
    const Block& current() const { return *m_stack.back(); }
    const Block& child(int index) const;
    const Block& child(const char* name, int index) const;
    void parseBlock(const Block& block, const Variables* variables, bool reportUnknown) const;
    void updateNesting();

    std::string m_name;
    std::unique_ptr<Block> m_root;
    std::vector<const Block*> m_stack; // the root first, the current block last
    std::string m_nesting;
};

// Locks a sub-block for its lifetime and unlocks it on every exit path.
class O_ScriptLock
{
public:
    O_ScriptLock(O_Script& script, int index) : m_script(script) { script.lock(index); }
    O_ScriptLock(O_Script& script, const char* name, int index = 0) : m_script(script) { script.lock(name, index); }
    O_ScriptLock(O_Script* script, int index) : O_ScriptLock(*script, index) {}
    O_ScriptLock(O_Script* script, const char* name, int index = 0) : O_ScriptLock(*script, name, index) {}
    ~O_ScriptLock() { m_script.unlock(); }
    O_ScriptLock(const O_ScriptLock&) = delete;
    O_ScriptLock& operator=(const O_ScriptLock&) = delete;

private:
    O_Script& m_script;
};
