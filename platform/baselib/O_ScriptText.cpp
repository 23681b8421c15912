/*
 * Builds a block tree from script text in one forward pass and formats a block's path for
 * messages. Reader::run takes line after line from nextLine and passes it to header or assignment,
 * which append to the innermost open block, the last entry of m_open. A block whose brace has not
 * come yet waits in m_awaitingBrace. Quoted values leave this line-wise scheme: they are scanned
 * in the whole text, and m_next and m_line are moved along. A syntax error throws from fail,
 * leaving root with what was read so far.
 */
#include "O_ScriptText.h"

#include "O_String.h"

#include <cstdarg>
#include <cstdio>

namespace {
using Block = O_Script::Block;

// '\r' counts as blank, so trimming also removes the rest of a CRLF line end; '\n' is left out
// because nextLine has already cut it off.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimLeft(std::string_view s)
{
    while (!s.empty() && isBlank(s.front())) {
        s.remove_prefix(1);
    }
    return s;
}

std::string_view trimRight(std::string_view s)
{
    while (!s.empty() && isBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

std::string_view trim(std::string_view s)
{
    return trimRight(trimLeft(s));
}

bool isCommentOrEmpty(std::string_view s)
{
    s = trimLeft(s);
    return s.empty() || s.front() == '#' || s.substr(0, 2) == "//";
}

// Script text quoted in an error message: cut to a readable length, then escaped, so that no control byte of the
// file reaches the player's terminal.
std::string clipScriptText(std::string_view s)
{
    constexpr std::size_t kShown = 40;
    // Cutting comes before escaping, so an escape sequence is never split: 41 bytes become the
    // first 37 plus "...".
    return o_printable(s.size() <= kShown ? s : s.substr(0, kShown - 3)) + (s.size() <= kShown ? "" : "...");
}

class Reader
{
public:
    Reader(const char* fileName, std::string_view text, Block& root) : m_fileName(fileName), m_text(text)
    {
        // The root stays at the bottom: run refuses a "}" while it is the only entry, so
        // m_open.back() is valid throughout.
        m_open.push_back(&root);
    }

    void run();

private:
    // The format attribute counts the implicit this as argument 1, hence 3 and 4.
    [[noreturn]] void fail(int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool nextLine();
    void expectEnd(std::string_view rest, const char* after);
    void header(std::string_view s);
    void assignment(std::string_view s);
    std::string quoted(std::size_t openingQuote);

    const char* m_fileName;
    // The Reader only views the text, which must outlive it; the tree gets its own string copies.
    std::string_view m_text;
    std::size_t m_next = 0; // start of the next line; past the end when none is left
    int m_line = 0;
    std::string_view m_current;
    std::vector<Block*> m_open; // the top level first
    Block* m_awaitingBrace = nullptr;
};

void Reader::fail(int line, const char* format, ...)
{
    char what[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(what, sizeof what, format, args);
    va_end(args);
    const std::string where = m_open.size() > 1 ? " in block " + o_printable(o_scriptBlockPath(*m_open.back())) : "";
    O_Exception::raise<O_ScriptException_Syntax>("%s: line %d: %s%s", o_printable(m_fileName).c_str(), line, what,
                                                 where.c_str());
}

bool Reader::nextLine()
{
    // The test is > and not >=, since m_next equal to the size still stands for a last, empty
    // line: "a\n" yields "a", then "", then false.
    if (m_next > m_text.size()) {
        return false;
    }
    const std::size_t end = m_text.find('\n', m_next);
    if (end == std::string_view::npos) {
        m_current = m_text.substr(m_next);
        m_next = m_text.size() + 1;
    } else {
        m_current = m_text.substr(m_next, end - m_next);
        m_next = end + 1;
    }
    ++m_line;
    return true;
}

void Reader::expectEnd(std::string_view rest, const char* after)
{
    if (!isCommentOrEmpty(rest)) {
        fail(m_line, "\"%s\" after %s; put it on a line of its own", clipScriptText(trim(rest)).c_str(), after);
    }
}

void Reader::run()
{
    // A UTF-8 byte order mark is not a blank, so without this skip it would become part of the
    // first key or header.
    if (m_text.substr(0, 3) == "\xEF\xBB\xBF") {
        m_next = 3;
    }
    if (const std::size_t nul = m_text.find('\0'); nul != std::string_view::npos) {
        int line = 1;
        for (std::size_t i = 0; i < nul; ++i) {
            line += m_text[i] == '\n';
        }
        fail(line, "NUL character in the text");
    }
    while (nextLine()) {
        const std::string_view s = trim(m_current);
        if (isCommentOrEmpty(s)) {
            continue;
        }
        // Blank and comment lines were skipped above, so they may stand between a header and its
        // brace.
        if (m_awaitingBrace) {
            if (s.front() != '{') {
                fail(m_line, "\"{\" expected after [%s] of line %d, found \"%s\"",
                     o_printable(m_awaitingBrace->name).c_str(), m_awaitingBrace->line, clipScriptText(s).c_str());
            }
            m_open.push_back(m_awaitingBrace);
            m_awaitingBrace = nullptr;
            expectEnd(s.substr(1), "\"{\"");
            continue;
        }
        switch (s.front()) {
        case '[':
            header(s);
            break;
        case '{':
            fail(m_line, "\"{\" without a block name before it");
        case '}':
            if (m_open.size() == 1) {
                fail(m_line, "\"}\" without an open block");
            }
            // The block is closed before the rest of the line is checked, so an error there names
            // the enclosing block.
            m_open.pop_back();
            expectEnd(s.substr(1), "\"}\"");
            break;
        default:
            assignment(s);
        }
    }
    if (m_awaitingBrace) {
        fail(m_awaitingBrace->line, "[%s] is not followed by \"{\"", o_printable(m_awaitingBrace->name).c_str());
    }
    if (m_open.size() > 1) {
        // b refers to the block itself, which the tree owns, so it survives the resize. Shrinking
        // m_open to the root keeps fail from appending the same path again as " in block ...".
        const Block& b = *m_open.back();
        m_open.resize(1);
        fail(b.line, "block %s is not closed", o_printable(o_scriptBlockPath(b)).c_str());
    }
}

void Reader::header(std::string_view s)
{
    const std::size_t close = s.find(']');
    if (close == std::string_view::npos) {
        fail(m_line, "\"]\" missing in block header \"%s\"", clipScriptText(s).c_str());
    }
    const std::string_view name = trim(s.substr(1, close - 1));
    if (name.empty()) {
        fail(m_line, "empty block name");
    }
    if (name.find('[') != std::string_view::npos) {
        fail(m_line, "\"[\" inside block name \"%s\"", clipScriptText(name).c_str());
    }
    // m_open includes the root, so a size of 65 means 64 blocks are open: the 64th level is
    // accepted and the 65th refused.
    if (m_open.size() > static_cast<std::size_t>(kScriptMaxDepth)) {
        fail(m_line, "blocks nested deeper than %d", kScriptMaxDepth);
    }
    auto block = std::make_unique<Block>();
    block->name = name;
    block->line = m_line;
    block->parent = m_open.back();
    // The raw pointer is taken before the move. The block stays at its heap address when children
    // grows, so the pointers in m_open and parent remain valid.
    Block* added = block.get();
    m_open.back()->children.push_back(std::move(block));

    const std::string_view rest = trimLeft(s.substr(close + 1));
    // "[A] {" opens the block at once, but nothing except a comment may follow the brace, so "[A]
    // { x = 1" is an error.
    if (!rest.empty() && rest.front() == '{') {
        m_open.push_back(added);
        expectEnd(rest.substr(1), "\"{\"");
    } else if (isCommentOrEmpty(rest)) {
        m_awaitingBrace = added;
    } else {
        fail(m_line, "\"{\" expected after [%s], found \"%s\"", o_printable(added->name).c_str(),
             clipScriptText(rest).c_str());
    }
}

void Reader::assignment(std::string_view s)
{
    // The first "=" splits the line, so a value may contain more: "a = b=c" gives key "a" and
    // value "b=c".
    const std::size_t equals = s.find('=');
    if (equals == std::string_view::npos) {
        fail(m_line, "\"key = value\", \"[block]\" or \"}\" expected, found \"%s\"", clipScriptText(s).c_str());
    }
    const std::string_view key = trimRight(s.substr(0, equals));
    if (key.empty()) {
        fail(m_line, "key missing before \"=\"");
    }
    for (const char c : key) {
        if (isBlank(c) || c == '"' || c == '[' || c == ']' || c == '{' || c == '}') {
            fail(m_line, "invalid key \"%s\": no blanks, quotes, brackets or braces", clipScriptText(key).c_str());
        }
    }
    // Saved now because quoted advances m_line over a multi-line value; the entry must keep the
    // line of its key.
    const int line = m_line;
    const std::string_view rest = trimLeft(s.substr(equals + 1));
    std::string value;
    if (!rest.empty() && rest.front() == '"') {
        // rest is still a view into m_text, so the pointer difference is its offset there. This
        // holds only while no step on the way copies the line.
        value = quoted(static_cast<std::size_t>(rest.data() - m_text.data()));
    } else {
        // An unquoted value takes the whole rest of the line, "//" included: "k = 5 // x" stores
        // "5 // x". Nothing after "=" stores an empty value.
        value = trimRight(rest);
    }
    // A repeated key is appended as a further entry, in file order.
    m_open.back()->lines.push_back({std::string(key), std::move(value), line});
}

// A quoted value runs to the next lone quote, over line ends if need be; "" stands for one quote. Reading
// then goes on behind the line of the closing quote.
std::string Reader::quoted(std::size_t openingQuote)
{
    const int startLine = m_line;
    std::string out;
    std::size_t i = openingQuote + 1;
    for (;;) {
        if (i >= m_text.size()) {
            fail(startLine, "string not closed");
        }
        const char c = m_text[i];
        if (c == '"') {
            // A doubled quote is tested before the closing one: "a""b" in the file yields a"b.
            if (i + 1 < m_text.size() && m_text[i + 1] == '"') {
                out += '"';
                i += 2;
                continue;
            }
            ++i;
            break;
        }
        if (c == '\n') {
            ++m_line;
            // Drops the '\r' of a CRLF, so a multi-line value holds plain '\n' whichever line ends
            // the file uses.
            if (!out.empty() && out.back() == '\r') {
                out.pop_back();
            }
        }
        out += c;
        ++i;
    }
    const std::size_t end = m_text.find('\n', i);
    const std::string_view rest = m_text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
    // m_line already stands at the closing quote's line, so the next nextLine call counts on
    // correctly from here.
    m_next = end == std::string_view::npos ? m_text.size() + 1 : end + 1;
    expectEnd(rest, "a quoted value");
    return out;
}
} // namespace

void o_readScriptText(const char* fileName, std::string_view text, O_Script::Block& root)
{
    Reader(fileName, text, root).run();
}

std::string o_scriptBlockPath(const O_Script::Block& block)
{
    std::vector<const std::string*> names;
    // The walk up meets the innermost name first, hence the reversed output below. It stops at the
    // block without a parent, so the root adds no brackets.
    for (const Block* b = &block; b && b->parent; b = b->parent) {
        names.push_back(&b->name);
    }
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        path += '[';
        path += **it;
        path += ']';
    }
    return path;
}
