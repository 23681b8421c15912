#include "shareddb/X_SharedDBStringTable.h"

#include "shareddb/X_SharedDBUtility.h"

#include "O_Script.h"
#include "O_String.h"

#include <cstring>
#include <memory>

X_SharedDBStringTable::X_SharedDBStringTable(const char* fileName)
{
    load(fileName);
}

void X_SharedDBStringTable::load(const char* fileName)
{
    unload();
    m_loaded = true;
    try {
        m_fileName = fileName ? fileName : "";
        O_Script script(m_fileName.c_str());
        // Only now that the file has opened do the old texts go: a reload from a file that cannot be opened
        // leaves the game its texts.
        m_texts.clear();
        // One byte for the terminator, so a text of the full length keeps it.
        const auto text = std::make_unique<char[]>(kMaxText + 1);
        const O_Script::Variables table[] = {
            {"String", text.get(), nullptr, O_Script::t_string, kMaxText + 1},
            {},
        };
        const int count = script.count();
        for (int i = 0; i < count; ++i) {
            std::memset(text.get(), 0, kMaxText + 1);
            script.parse(table, i, true);
            m_texts[X_SharedDBLowerCase(script.getBlockName(i))] = text.get();
        }
    } catch (...) {
        unload();
        throw;
    }
}

void X_SharedDBStringTable::unload()
{
    if (!m_loaded) {
        return;
    }
    m_loaded = false;
    m_fileName.clear();
}

const char* X_SharedDBStringTable::getString(const char* identifier) const
{
    const auto it = m_texts.find(X_SharedDBLowerCase(identifier ? identifier : ""));
    if (it == m_texts.end()) {
        O_Exception::raise<X_SharedDBException_UndefinedStringIdentifier>(
            "Undefined string identifier \"%s\" in file \"%s\"", o_printable(identifier ? identifier : "").c_str(),
            m_fileName.c_str());
    }
    return it->second.c_str();
}
