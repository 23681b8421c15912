/*
 * Loads the dialogs' texts from a script into one map per dialog and answers lookups from those
 * maps. The load walks three levels: the top block, the four dialog blocks, and one sub-block per
 * text, whose name is the identifier and whose "String" line is the text. Names are lower-cased
 * both when stored and when looked up, which is what makes the lookup ignore case. A text that
 * would not fit the dialogs' buffer is shortened on the way in.
 */
#include "settings/Duskfall_DialogTexts.h"

#include "O_Compat.h"
#include "O_Script.h"
#include "O_String.h"
#include "O_System.h"

#include <cstring>

namespace {
// The dialogs show texts through buffers of this size, terminator included.
constexpr std::size_t kTextCapacity = 1024;

std::os lowerCase(const char* identifier)
{
    // A null identifier becomes the empty key, so the lookup can go on without a null check.
    std::os key = identifier ? identifier : "";
    for (char& c : key) {
        // The cast to unsigned char keeps bytes of 0x80 and above from being passed on as negative
        // values.
        c = static_cast<char>(o_asciiLower(static_cast<unsigned char>(c)));
    }
    return key;
}

// The last "String" line of the current block, or null.
const char* rawString(const O_Script& script)
{
    const char* found = nullptr;
    for (int i = 0; i < script.countLvalues(); ++i) {
        if (o_striequal(script.getLvalue(i), "String")) {
            found = script.getAssignment(i);
        }
    }
    return found;
}

// At most kTextCapacity - 1 bytes, not ending inside a UTF-8 sequence.
std::os cut(const char* text)
{
    std::size_t n = kTextCapacity - 1;
    // text[n] is the first byte dropped. While it is a continuation byte, the cut would split a
    // character, so n moves back to the lead byte. With a three-byte character at 1022..1024, n
    // goes from 1023 to 1022 and the whole character is left out. The text must have at least
    // kTextCapacity - 1 bytes, which the caller's length test ensures.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
        --n;
    }
    return std::os(text, n);
}
} // namespace

void Duskfall_DialogTextBlock::load(O_Script& script, const char* label)
{
    const O_ScriptLock block(script, label, 0);
    m_label = label;
    m_fileName = script.getScriptName();
    // Clearing first keeps texts of an earlier load from surviving in the new table.
    m_table.clear();
    for (int i = 0; i < script.count(); ++i) {
        const O_ScriptLock sub(script, i);
        std::os text;
        const char* raw = rawString(script);
        if (raw && std::strlen(raw) >= kTextCapacity) {
            // A display text too long for the dialogs is cut rather than refused.
            Sys.verbose("%s: text \"%s\" in block %s has %zu characters; only the first %zu are shown\n",
                        m_fileName.c_str(), o_printable(script.getBlockName()).c_str(), label, std::strlen(raw),
                        kTextCapacity - 1);
            text = cut(raw);
        } else {
            // The string itself serves as the parse buffer, so its size must match the capacity
            // given in the variable table below. A block without a "String" line also takes this
            // branch.
            text.assign(kTextCapacity, '\0');
            const O_Script::Variables variables[] = {
                {"String", text.data(), nullptr, O_Script::t_string, kTextCapacity},
                {},
            };
            script.parse(variables, true);
            // Drops the unused rest of the buffer; without this the stored string would stay 1024
            // bytes long whatever its text.
            text.resize(std::strlen(text.c_str()));
        }
        // Identifiers that differ only in case share a key, so the later sub-block replaces the
        // earlier text.
        m_table[lowerCase(script.getBlockName())] = text;
    }
}

const char* Duskfall_DialogTextBlock::getText(const char* identifier) const
{
    const auto it = m_table.find(lowerCase(identifier));
    if (it == m_table.end()) {
        O_Exception::raise<Duskfall_DialogTextsException_UndefinedStringIdentifier>(
            "Undefined string identifier \"%s\" in file \"%s\" block \"%s\"", identifier ? identifier : "",
            m_fileName.c_str(), m_label.c_str());
    }
    // The pointer refers to the map's own string, so loading this block again invalidates it.
    return it->second.c_str();
}

Duskfall_DialogTexts::Duskfall_DialogTexts() = default;

Duskfall_DialogTexts::~Duskfall_DialogTexts()
{
    m_loaded = false;
}

void Duskfall_DialogTexts::load(const char* path)
{
    if (m_loaded) {
        m_loaded = false;
        m_fileName.clear();
    }
    m_loaded = true;
    m_fileName = path ? path : "";
    try {
        O_Script script(m_fileName.c_str());
        static const O_Script::Blocks kTop[] = {{"DialogTexts", 1, 1}, {}};
        script.blockCheck(kTop, false);
        const O_ScriptLock texts(script, "DialogTexts", 0);
        static const O_Script::Blocks kDialogs[] = {
            {"MainDialog", 1, 1},
            {"AdvancedDialog", 1, 1},
            {"ParentalLockDialog", 1, 1},
            {"ParentalPasswordDialog", 1, 1},
            {},
        };
        script.blockCheck(kDialogs, false);
        m_main.load(script, "[MainDialog]");
        m_advanced.load(script, "[AdvancedDialog]");
        m_parentalLock.load(script, "[ParentalLockDialog]");
        m_parentalPassword.load(script, "[ParentalPasswordDialog]");
    } catch (...) {
        // The flag was set before reading began and has to be taken back here. Dialog blocks read
        // before the failure keep their new texts, so isLoaded, not the tables, tells whether the
        // load succeeded. The bare throw passes on the original exception.
        m_loaded = false;
        m_fileName.clear();
        throw;
    }
}
