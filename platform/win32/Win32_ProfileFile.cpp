/*
 * Turns profile text into sections of named values, each a string or a 32-bit number, and back
 * into text. parse reads line by line through a Cursor, filling the preamble until the first
 * heading and then the section last named. Blank lines, comments and lines it cannot read are
 * stored raw and marked as kept; serialize writes those back in place and gives the others one
 * uniform form. Lookups and changes pass over kept lines, so a damaged entry never answers a query
 * and is never altered. The record of reported lines is shared by all parses and guarded by a
 * mutex.
 */
#include "Win32_ProfileFile.h"

#include "O_System.h"

#include <charconv>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>

namespace {
constexpr char kHex[] = "0123456789ABCDEF";

// Control characters must be escaped because the reader splits the text at line feeds before it
// looks at quotes. A tab becomes \x09, and bytes from 0x80 up pass through unchanged.
std::os quote(std::string_view s)
{
    std::os out = "\"";
    for (const char c : s) {
        // Where char is signed, a byte from 0x80 up would be negative and pass for a control
        // character below 0x20.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A small cursor over one line; every reader answers nullopt/false on anything it cannot read.
struct Cursor
{
    std::string_view s;
    std::size_t i = 0;

    void skipBlanks()
    {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) {
            ++i;
        }
    }
    // Blanks are skipped even when the character does not match, so a failed take can still move
    // the cursor, though never past anything else.
    bool take(char c)
    {
        skipBlanks();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    bool atEnd()
    {
        skipBlanks();
        return i == s.size();
    }
    // The inverse of quote. A failure leaves the cursor wherever reading stopped, so a caller that
    // wants to try something else must set it back.
    std::optional<std::os> quoted()
    {
        if (!take('"')) {
            return std::nullopt;
        }
        std::os out;
        while (i < s.size()) {
            const char c = s[i++];
            if (c == '"') {
                return out;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i >= s.size()) {
                return std::nullopt;
            }
            const char e = s[i++];
            if (e == '\\' || e == '"') {
                out += e;
            } else if (e == 'x' && i + 2 <= s.size() && hexDigit(s[i]) >= 0 && hexDigit(s[i + 1]) >= 0) {
                out += static_cast<char>(hexDigit(s[i]) * 16 + hexDigit(s[i + 1]));
                i += 2;
            } else {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }
    // Written unsigned; a hand-written negative number is read as the DWORD of the same 32 bits.
    std::optional<DWORD> number()
    {
        skipBlanks();
        const bool negative = i < s.size() && s[i] == '-';
        const char* first = s.data() + i + (negative ? 1 : 0);
        const char* last = s.data() + s.size();
        std::uint64_t v = 0;
        const auto [end, ec] = std::from_chars(first, last, v);
        // Reading into 64 bits leaves room to check the range. "-1" gives v = 1, and 0 - 1 cut to
        // 32 bits is 0xFFFFFFFF; the lowest negative accepted is -2147483648, which becomes
        // 0x80000000.
        if (ec != std::errc() || end == first || v > (negative ? 0x80000000ull : 0xFFFFFFFFull)) {
            return std::nullopt;
        }
        i = static_cast<std::size_t>(end - s.data());
        return static_cast<DWORD>(negative ? 0 - v : v);
    }
};

// The unreadable lines one read reports each by its number; the rest are counted in one more line, so that a file
// of garbage cannot flood the output.
constexpr int kLinesReportedOneByOne = 5;

// The file is read again whenever it changed on disk, the program's own writes included, so a bad line would be
// reported again at each; each line is reported once per run unless it changes.
bool firstReport(std::string_view fileName, int lineNumber, std::string_view raw)
{
    static std::mutex mutex;
    static std::set<std::tuple<std::os, int, std::os>> reported;
    const std::lock_guard lock(mutex);
    // emplace reports true only for a new entry. The line number is part of the key, so an
    // unreadable line that moved within the file counts as new.
    return reported.emplace(std::os(fileName), lineNumber, std::os(raw)).second;
}
} // namespace

Win32_ProfileFile Win32_ProfileFile::parse(std::string_view text, std::string_view fileName)
{
    Win32_ProfileFile file;
    std::vector<Line>* lines = &file.m_preamble;
    int lineNumber = 0;
    int newlyUnreadable = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Kept lines keep their carriage return; only the reading ignores it.
        const std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        std::string_view line = raw;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }

        Cursor c{line};
        // atEnd has already skipped the blanks, so c.i stands on the first character that matters,
        // and an indented comment is recognised too.
        if (c.atEnd() || line[c.i] == '#' || line[c.i] == ';') {
            lines->push_back(Line{{}, DWORD{0}, std::os(raw), true});
            continue;
        }
        if (c.take('[')) {
            std::optional<std::os> name = c.quoted();
            if (name && c.take(']') && c.atEnd()) {
                // A heading that appears twice continues the first section of that name, so
                // serialize writes the two as one.
                Section* existing = file.findSection(*name);
                if (!existing) {
                    file.m_sections.push_back(Section{*name, {}});
                    existing = &file.m_sections.back();
                }
                // Adding a section may move the others in memory, so the pointer is taken afresh
                // after each heading.
                lines = &existing->lines;
                continue;
            }
        } else {
            c.i = 0;
            std::optional<std::os> name = c.quoted();
            if (name && c.take('=')) {
                std::optional<Value> value;
                const std::size_t valueStart = c.i;
                if (std::optional<std::os> s = c.quoted()) {
                    value = *s;
                } else {
                    // A failed try at a string may have moved the cursor, so the number is read
                    // from where the value began.
                    c.i = valueStart;
                    if (std::optional<DWORD> n = c.number()) {
                        value = *n;
                    }
                }
                if (value && c.atEnd()) {
                    lines->push_back(Line{*name, *value, {}, false});
                    continue;
                }
            }
        }
        // A line reported earlier stops at the first test and is not counted. With 12 new
        // unreadable lines, five are named and the line after the loop speaks of 7 more.
        if (firstReport(fileName, lineNumber, raw) && ++newlyUnreadable <= kLinesReportedOneByOne) {
            Sys.verbose("%.*s:%d: unreadable profile line kept as it stands\n", static_cast<int>(fileName.size()),
                        fileName.data(), lineNumber);
        }
        lines->push_back(Line{{}, DWORD{0}, std::os(raw), true});
    }
    if (newlyUnreadable > kLinesReportedOneByOne) {
        Sys.verbose("%.*s: %d more unreadable profile lines kept as they stand\n", static_cast<int>(fileName.size()),
                    fileName.data(), newlyUnreadable - kLinesReportedOneByOne);
    }
    return file;
}

std::os Win32_ProfileFile::serialize() const
{
    std::os out;
    const auto writeLines = [&out](const std::vector<Line>& lines) {
        for (const Line& line : lines) {
            if (line.kept) {
                // The raw text still holds its carriage return if it had one, while lines written
                // from a name and a value end in a bare line feed.
                out += line.raw;
            } else {
                out += quote(line.name);
                out += " = ";
                if (const std::os* s = std::get_if<std::os>(&line.value)) {
                    out += quote(*s);
                } else {
                    out += std::to_string(std::get<DWORD>(line.value));
                }
            }
            out += '\n';
        }
    };
    writeLines(m_preamble);
    for (const Section& section : m_sections) {
        out += '[';
        out += quote(section.name);
        out += "]\n";
        writeLines(section.lines);
    }
    return out;
}

// The pointer leads into this object and holds only until the file is changed or destroyed. When a
// name occurs twice in a section, the first one answers, which is also the one set changes.
const Win32_ProfileFile::Value* Win32_ProfileFile::find(std::string_view section, std::string_view name) const
{
    const Section* s = findSection(section);
    if (!s) {
        return nullptr;
    }
    for (const Line& line : s->lines) {
        if (!line.kept && o_striequal(line.name, name)) {
            return &line.value;
        }
    }
    return nullptr;
}

void Win32_ProfileFile::set(std::string_view section, std::string_view name, const Value& value)
{
    Section* s = findSection(section);
    if (!s) {
        m_sections.push_back(Section{std::os(section), {}});
        s = &m_sections.back();
    }
    for (Line& line : s->lines) {
        if (!line.kept && o_striequal(line.name, name)) {
            // An existing entry keeps its place and the spelling of its name; only the value
            // changes.
            line.value = value;
            return;
        }
    }
    // A new name goes to the end of its section, after any kept lines there.
    s->lines.push_back(Line{std::os(name), value, {}, false});
}

template <class Sections> static auto* findIn(Sections& sections, std::string_view name)
{
    for (auto& s : sections) {
        if (o_striequal(s.name, name)) {
            return &s;
        }
    }
    // Only the type of sections[0] is used and nothing is evaluated, so an empty list is fine. The
    // cast gives both returns the same pointer type, const or not, as auto requires.
    return static_cast<decltype(&sections[0])>(nullptr);
}

Win32_ProfileFile::Section* Win32_ProfileFile::findSection(std::string_view name)
{
    return findIn(m_sections, name);
}

const Win32_ProfileFile::Section* Win32_ProfileFile::findSection(std::string_view name) const
{
    return findIn(m_sections, name);
}
