/*
 * Turns a script text into a tree of blocks and lets callers walk it and read values from it. A
 * constructor has o_readScriptText fill the root block and puts that root at the bottom of a
 * stack; lock pushes a sub-block, unlock pops it, and the lookups and counts work on the current
 * block. parse reads a table of keys into the caller's variables through stage, then store, and
 * blockCheck holds the number of sub-blocks against a table's limits. What breaks a table's rules
 * raises an exception, while unknown keys and blocks are only reported as verbose output.
 */
#include "O_Script.h"

#include "O_FileLoad.h"
#include "O_ScriptText.h"
#include "O_String.h"
#include "O_System.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

namespace {
using Block = O_Script::Block;

// Tables and callers may write block names in square brackets.
std::string_view bareName(const char* name)
{
    std::string_view n = name ? name : "";
    // Both brackets must be there: "[A]" becomes "A" and "[]" an empty name, while "[A" stays as
    // it is.
    if (n.size() >= 2 && n.front() == '[' && n.back() == ']') {
        n = n.substr(1, n.size() - 2);
    }
    return n;
}

// Strips spaces and tabs only. The result is a view into the same characters, so it lives no
// longer than they do.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// Script text quoted in an error message: cut to a readable length, then escaped, so that no control byte of the
// file reaches the player's terminal.
std::string clipScript(std::string_view s)
{
    constexpr std::size_t kShown = 40;
    // A text of 50 characters shows its first 37 and three dots, 40 in all before escaping.
    return o_printable(s.size() <= kShown ? s : s.substr(0, kShown - 3)) + (s.size() <= kShown ? "" : "...");
}

// " (opened at line 12)" for a block, "" for the top level.
std::string opened(const Block& block)
{
    return block.parent ? " (opened at line " + std::to_string(block.line) + ")" : std::string();
}

// "in block [A][B]" or "at the top level"; the block names escaped, as every refusal and warning repeats them.
std::string placeOf(const Block& block)
{
    return block.parent ? "in block " + o_printable(o_scriptBlockPath(block)) : std::string("at the top level");
}

template <class T> std::optional<T> readInteger(std::string_view s, int base)
{
    // std::from_chars takes no leading plus, so it is removed here. "+-5" has to be refused at
    // this point, or the rest would read as -5.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') {
            return std::nullopt;
        }
    }
    T value{};
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    // The whole text must be used up, so "12x" fails although 12 was read. A number too large for
    // T comes back as an error and fails too.
    if (s.empty() || error != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<float> readFloat(std::string_view s)
{
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') {
            return std::nullopt;
        }
    }
    // The cast is needed because isdigit is undefined for negative char values.
    if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s.front())) || s.front() == '-' || s.front() == '.')) {
        return std::nullopt; // also keeps out "inf" and "nan"
    }
    float value = 0.0f;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    // "-inf" gets past the test of the first character because of its minus sign; isfinite stops
    // it here.
    if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// A value as its format reads it, before it is stored.
struct Staged
{
    int i = 0;
    unsigned u = 0;
    float f[3] = {};
    // A view of the line's value or of the table's default text, not a copy: the characters must
    // stay in place until store has run.
    std::string_view text;
};

// The words complete the "is not ..." of the messages in parseBlock.
const char* formatText(O_Script::Format format)
{
    switch (format) {
    case O_Script::t_int:
        return "an integer";
    case O_Script::t_unsigned:
        return "an unsigned integer";
    case O_Script::t_hex:
        return "a hexadecimal number";
    case O_Script::t_float:
        return "a number";
    case O_Script::t_float3:
        return "three numbers written (x, y, z)";
    case O_Script::t_string:
        return "a text";
    }
    return "a known format";
}

// Fills staged from text; false when the text does not read as the format.
bool stage(O_Script::Format format, std::string_view text, Staged& staged)
{
    const std::string_view t = trimmed(text);
    switch (format) {
    case O_Script::t_int: {
        const auto v = readInteger<int>(t, 10);
        staged.i = v.value_or(0);
        return v.has_value();
    }
    case O_Script::t_unsigned: {
        const auto v = (!t.empty() && t.front() == '-') ? std::nullopt : readInteger<unsigned>(t, 10);
        staged.u = v.value_or(0);
        return v.has_value();
    }
    case O_Script::t_hex: {
        std::string_view digits = t;
        // std::from_chars knows no "0x" prefix and would stop at the x. "0xFF" goes on as "FF" and
        // gives 255; a bare "0x" keeps its prefix and fails.
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            digits.remove_prefix(2);
        }
        // Looked at after the prefix is gone, so that "0x+5" is refused as well; readInteger would
        // accept that plus.
        const auto v = (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
                           ? std::nullopt
                           : readInteger<unsigned>(digits, 16);
        staged.u = v.value_or(0);
        return v.has_value();
    }
    case O_Script::t_float: {
        const auto v = readFloat(t);
        staged.f[0] = v.value_or(0.0f);
        return v.has_value();
    }
    case O_Script::t_float3: {
        // The size comes first, since front and back may not be called on an empty view.
        if (t.size() < 2 || t.front() != '(' || t.back() != ')') {
            return false;
        }
        std::string_view inner = t.substr(1, t.size() - 2);
        for (int k = 0; k < 3; ++k) {
            const std::size_t comma = inner.find(',');
            // The first two numbers must be followed by a comma and the third must not: "(1, 2)"
            // fails at k = 1, "(1, 2, 3, 4)" at k = 2.
            if ((k < 2) != (comma != std::string_view::npos)) {
                return false;
            }
            // At the third number comma is npos, and substr then takes all that is left.
            const auto v = readFloat(trimmed(inner.substr(0, comma)));
            if (!v) {
                return false;
            }
            staged.f[k] = *v;
            inner = k < 2 ? inner.substr(comma + 1) : std::string_view();
        }
        return true;
    }
    case O_Script::t_string:
        // Takes text and not the trimmed t: blanks at either end belong to the value and count
        // towards its length.
        staged.text = text;
        return true;
    }
    return false;
}

// Writes without any check of its own. It relies on parseBlock having refused unknown formats,
// null destinations and texts that do not fit.
void store(const O_Script::Variables& v, const Staged& staged)
{
    switch (v.format) {
    case O_Script::t_int:
        std::memcpy(v.destination, &staged.i, sizeof staged.i);
        break;
    case O_Script::t_unsigned:
    case O_Script::t_hex:
        std::memcpy(v.destination, &staged.u, sizeof staged.u);
        break;
    case O_Script::t_float:
        std::memcpy(v.destination, &staged.f[0], sizeof(float));
        break;
    case O_Script::t_float3:
        // The destination must have room for three floats in a row.
        std::memcpy(v.destination, staged.f, sizeof staged.f);
        break;
    case O_Script::t_string:
        std::memcpy(v.destination, staged.text.data(), staged.text.size());
        // The view carries no terminator, so it is added here; the capacity test in parseBlock has
        // kept a byte for it.
        static_cast<char*>(v.destination)[staged.text.size()] = '\0';
        break;
    }
}
} // namespace

O_Script::O_Script(const char* fileName) : m_name(fileName ? fileName : ""), m_root(std::make_unique<Block>())
{
    const std::vector<unsigned char> bytes = o_loadWholeFile(fileName);
    // The bytes are released when the constructor ends, so the tree may not refer to them
    // afterwards.
    o_readScriptText(m_name.c_str(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                     *m_root);
    // The stack holds plain pointers into the tree that m_root owns, so blocks may not be moved or
    // removed while the script lives.
    m_stack.push_back(m_root.get());
}

O_Script::O_Script(const char* name, std::string_view text)
    : m_name(name ? name : ""), m_root(std::make_unique<Block>())
{
    o_readScriptText(m_name.c_str(), text, *m_root);
    m_stack.push_back(m_root.get());
}

O_Script::~O_Script() = default;

const O_Script::Block& O_Script::child(int index) const
{
    const Block& b = current();
    if (index < 0 || static_cast<std::size_t>(index) >= b.children.size()) {
        O_Exception::raise<O_ScriptException_BlockNotFound>("%s: no sub-block number %d (of %zu) %s",
                                                            o_printable(m_name).c_str(), index, b.children.size(),
                                                            placeOf(b).c_str());
    }
    return *b.children[static_cast<std::size_t>(index)];
}

const O_Script::Block& O_Script::child(const char* name, int index) const
{
    const Block& b = current();
    const std::string_view wanted = bareName(name);
    int seen = 0;
    for (const auto& c : b.children) {
        // seen counts matching names only, because && skips the increment for others. With
        // children A, B, A, the name A and index 1 give the third child. After a failed search it
        // holds the number of matches, which the message reports.
        if (o_striequal(c->name, wanted) && seen++ == index) {
            return *c;
        }
    }
    O_Exception::raise<O_ScriptException_BlockNotFound>("%s: no block [%s] number %d (of %d) %s",
                                                        o_printable(m_name).c_str(), o_printable(wanted).c_str(), index,
                                                        seen, placeOf(b).c_str());
}

// m_nesting is a stored text, so whatever changes the stack has to call this afterwards.
void O_Script::updateNesting()
{
    m_nesting = o_scriptBlockPath(current());
}

void O_Script::lock(int index)
{
    // The child is looked up before anything is pushed, so when that raises, the stack and
    // m_nesting stay as they were.
    m_stack.push_back(&child(index));
    updateNesting();
}

void O_Script::lock(const char* name, int index)
{
    m_stack.push_back(&child(name, index));
    updateNesting();
}

void O_Script::unlock()
{
    // The root is not popped, so an unlock without a matching lock does nothing and there is still
    // a current block.
    if (m_stack.size() > 1) {
        m_stack.pop_back();
        updateNesting();
    }
}

int O_Script::count() const
{
    return static_cast<int>(current().children.size());
}

// Counts direct children only, not blocks nested deeper.
int O_Script::count(const char* name) const
{
    const std::string_view wanted = bareName(name);
    int n = 0;
    for (const auto& c : current().children) {
        n += o_striequal(c->name, wanted);
    }
    return n;
}

const char* O_Script::getBlockName() const
{
    return current().name.c_str();
}

const char* O_Script::getBlockName(int index) const
{
    return child(index).name.c_str();
}

// Searches as child does by name, but answers -1 instead of raising. The result is a position
// among all children, fit for lock(int) or getBlockName(int): with A, B, A, the second A gives 2.
int O_Script::getBlockIndex(const char* name, int index) const
{
    const std::string_view wanted = bareName(name);
    const auto& children = current().children;
    int seen = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (o_striequal(children[i]->name, wanted) && seen++ == index) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Counts lines, so a key assigned twice counts twice.
int O_Script::countLvalues() const
{
    return static_cast<int>(current().lines.size());
}

int O_Script::countLvalues(const char* key) const
{
    const std::string_view wanted = key ? key : "";
    int n = 0;
    for (const Block::Line& l : current().lines) {
        n += o_striequal(l.key, wanted);
    }
    return n;
}

// The same index in getAssignment gives the value of this line; outside the range both return
// null.
const char* O_Script::getLvalue(int index) const
{
    const auto& lines = current().lines;
    return index >= 0 && static_cast<std::size_t>(index) < lines.size() ? lines[index].key.c_str() : nullptr;
}

const char* O_Script::getAssignment(int index) const
{
    const auto& lines = current().lines;
    return index >= 0 && static_cast<std::size_t>(index) < lines.size() ? lines[index].value.c_str() : nullptr;
}

void O_Script::parse(const Variables* variables, bool reportUnknown)
{
    parseBlock(current(), variables, reportUnknown);
}

// Reads the sub-block without locking it, so the current block stays the same.
void O_Script::parse(const Variables* variables, int index, bool reportUnknown)
{
    parseBlock(child(index), variables, reportUnknown);
}

void O_Script::parse(const Variables* variables, const char* name, int index, bool reportUnknown)
{
    parseBlock(child(name, index), variables, reportUnknown);
}

// Works in two passes: the first finds, reads and checks a value for each table entry, the second
// stores them. If the last entry is bad, the exception therefore leaves all the caller's variables
// untouched. The table ends at the first entry with a null key, and a null table counts as empty.
void O_Script::parseBlock(const Block& block, const Variables* variables, bool reportUnknown) const
{
    const std::string shownName = o_printable(m_name);
    // Points into shownName, which must stay alive for the messages below.
    const char* file = shownName.c_str();
    std::vector<Staged> staged;
    for (const Variables* v = variables; v && v->key; ++v) {
        if (v->format < t_int || v->format > t_string || !v->destination) {
            O_Exception::raise<O_ScriptException_BadTable>("%s: key \"%s\" of the table has %s", file, v->key,
                                                           v->destination ? "an unknown format" : "no destination");
        }
        const Block::Line* found = nullptr;
        for (const Block::Line& l : block.lines) {
            if (o_striequal(l.key, v->key)) {
                found = &l; // the last assignment wins
            }
        }
        // A null default marks the key as required; an empty default text does not.
        if (!found && !v->defaultText) {
            O_Exception::raise<O_ScriptException_MissingKey>("%s: key \"%s\" missing %s%s", file, v->key,
                                                             placeOf(block).c_str(), opened(block).c_str());
        }
        // A default takes the same path as a value from the script, so it has to fit the format
        // and the capacity too.
        const std::string_view text = found ? std::string_view(found->value) : std::string_view(v->defaultText);
        Staged s;
        if (!stage(v->format, text, s)) {
            if (found) {
                O_Exception::raise<O_ScriptException_BadValue>(
                    "%s: value \"%s\" of \"%s\" is not %s, %s, line %d", file, clipScript(text).c_str(), v->key,
                    formatText(v->format), placeOf(block).c_str(), found->line);
            }
            O_Exception::raise<O_ScriptException_BadValue>("%s: default \"%s\" of \"%s\" is not %s, %s", file,
                                                           clipScript(text).c_str(), v->key, formatText(v->format),
                                                           placeOf(block).c_str());
        }
        // Equal is already too long because of the terminator: a capacity of 8 takes at most 7
        // characters.
        if (v->format == t_string && text.size() >= v->capacity) {
            O_Exception::raise<O_ScriptException_ValueTooLong>(
                "%s: value of \"%s\" has %zu characters, limit %u, %s, line %d", file, v->key, text.size(),
                v->capacity > 0 ? v->capacity - 1 : 0, placeOf(block).c_str(), found ? found->line : block.line);
        }
        staged.push_back(s);
    }
    std::size_t i = 0;
    // The loop must step through the table exactly as the first pass did, since staged has one
    // element per entry in that order.
    for (const Variables* v = variables; v && v->key; ++v) {
        store(*v, staged[i++]);
    }
    if (!reportUnknown) {
        return;
    }
    // Runs after the values are stored, so an unknown key never keeps the known ones from being
    // read.
    for (const Block::Line& l : block.lines) {
        bool known = false;
        for (const Variables* v = variables; v && v->key && !known; ++v) {
            known = o_striequal(l.key, v->key);
        }
        if (!known) {
            Sys.verbose("%s: unknown key \"%s\" %s, line %d\n", file, o_printable(l.key).c_str(),
                        placeOf(block).c_str(), l.line);
        }
    }
}

// Checks the entries in table order and raises at the first whose count lies outside its limits,
// both of which are allowed values. Unknown blocks are looked for only once every entry has
// passed.
void O_Script::blockCheck(const Blocks* blocks, bool reportUnknown) const
{
    const Block& b = current();
    for (const Blocks* e = blocks; e && e->name; ++e) {
        const int n = count(e->name);
        if (n >= e->minimum && n <= e->maximum) {
            continue;
        }
        char expected[64];
        if (e->minimum == e->maximum) {
            // kAny is singled out for the wording only; the range test above compares it like any
            // other maximum.
            std::snprintf(expected, sizeof expected, "exactly %d", e->minimum);
        } else if (e->maximum == kAny) {
            std::snprintf(expected, sizeof expected, "at least %d", e->minimum);
        } else {
            std::snprintf(expected, sizeof expected, "%d to %d", e->minimum, e->maximum);
        }
        const std::string_view name = bareName(e->name);
        // The name goes out with its length because the view of "[A]" is followed by the bracket,
        // not by a terminator.
        O_Exception::raise<O_ScriptException_BlockCount>("%s: block [%.*s] occurs %d times %s, expected %s",
                                                         o_printable(m_name).c_str(), static_cast<int>(name.size()),
                                                         name.data(), n, placeOf(b).c_str(), expected);
    }
    if (!reportUnknown) {
        return;
    }
    for (const auto& c : b.children) {
        bool known = false;
        for (const Blocks* e = blocks; e && e->name && !known; ++e) {
            // The table's name may stand in brackets, so they are taken off before the comparison,
            // as count does for the limits.
            known = o_striequal(c->name, bareName(e->name));
        }
        if (!known) {
            Sys.verbose("%s: unknown block [%s] %s, line %d\n", o_printable(m_name).c_str(),
                        o_printable(c->name).c_str(), placeOf(b).c_str(), c->line);
        }
    }
}
