// The typed argument scanner of X_Message: reads the argument text of a script line into the destinations that
// the message class's format names.

#include "messages/X_Message.h"

#include "messages/X_MessageException.h"

#include "O_Compat.h"
#include "O_Exception.h"
#include "O_String.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>

namespace {
// The scanner's copies of text and format; they grow to the longest text seen and are reused by every call.
// Class-wide: scanning is a static operation with no object to keep them, and a scan never starts another.
struct ScanBuffers
{
    // The argument text without the blanks that stood outside quotes; the quotes themselves stay
    // in.
    std::os text;
    std::os format;
};

ScanBuffers& scanBuffers()
{
    static ScanBuffers buffers;
    return buffers;
}

bool isScanWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\r';
}
bool isSignOrDigit(char c)
{
    return c == '+' || c == '-' || (c >= '0' && c <= '9');
}
// ASCII letters by range, so the process locale has no influence on where a run ends.
bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isNumberCharacter(char c)
{
    return isSignOrDigit(c) || c == '.' || c == 'E' || c == 'e';
}
// Lower-case letters only; an upper-case one ends the run.
bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// What the standard "%d" reads: an optional sign and at least one digit, the rest of the run ignored. Values
// outside the destination's range are refused rather than wrapped.
bool readDecimal(std::string_view run, bool& negative, std::uint64_t& magnitude)
{
    // Example: "-12abc" gives negative = true and magnitude 12, while "-" alone has no digit and
    // returns false.
    std::size_t i = 0;
    negative = false;
    if (i < run.size() && (run[i] == '+' || run[i] == '-')) {
        negative = run[i] == '-';
        ++i;
    }
    const std::size_t firstDigit = i;
    magnitude = 0;
    for (; i < run.size() && run[i] >= '0' && run[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(run[i] - '0');
        // The magnitude stays at or below 0x100000000 between steps, so the multiplication by 10
        // cannot overflow 64 bits however many digits follow. "5000000000" ends as 0x100000000,
        // which both callers refuse.
        if (magnitude > 0xffffffffull) {
            magnitude = 0x100000000ull; // out of every range; stop growing
        }
    }
    return i > firstDigit;
}

// "true", "yes", "on" read 1; "false", "no", "off" read 0.
bool readWord(std::string_view run, int& value)
{
    for (const char* word : {"true", "yes", "on"}) {
        if (o_striequal(run, word)) {
            value = 1;
            return true;
        }
    }
    for (const char* word : {"false", "no", "off"}) {
        if (o_striequal(run, word)) {
            value = 0;
            return true;
        }
    }
    return false;
}

// Walks text and format side by side with one cursor each. Both strings must be zero-terminated
// and already stripped of blanks, and must outlive the scanner. The cursors are not reset, so an
// object serves for one run().
class Scanner
{
public:
    Scanner(const char* text, const char* format, std::span<const X_MessageScanTarget> targets)
        : m_text(text), m_format(format), m_targets(targets)
    {}

    void run()
    {
        // Example: text "1.5,yes" with format "%f,%d". The float takes "1.5", the comma matches
        // literally, and "yes" is stored as 1; both cursors then stand at their ends. Destinations
        // are written as the scan goes, so a failure at parameter 2 leaves parameter 1 already
        // stored.
        while (m_format[m_f]) {
            // A "%" that ends the format has no letter after it and is matched as a literal
            // character.
            if (m_format[m_f] == '%' && m_format[m_f + 1]) {
                const char letter = m_format[m_f + 1];
                // Must move on before convert(), because readString looks at the format character
                // after the "%s" to learn where its argument stops.
                m_f += 2;
                convert(letter);
                ++m_parameter;
            } else {
                // Also catches text that ends too early: its terminator differs from the format
                // character, so the cursor does not run past the end.
                if (m_text[m_t] != m_format[m_f]) {
                    O_Exception::raise<X_MessageParsingException_InvalidCommandFormat>(
                        "Argument list '%s' doesn't match formatting in '%s' at parameter %d",
                        o_printable(m_text).c_str(), m_format, m_parameter);
                }
                ++m_t;
                ++m_f;
            }
        }
        // Text left over once the format is used up is an error, as with "1,2" against "%d".
        if (m_text[m_t]) {
            failGeneric();
        }
    }

private:
    [[noreturn]] void failGeneric() const
    {
        O_Exception::raise<X_MessageParsingException_Generic>(
            "Unable to parse '%s' with format string '%s'. Check parameter %d", o_printable(m_text).c_str(), m_format,
            m_parameter);
    }

    const X_MessageScanTarget& target(char letter, X_MessageScanKind kind, X_MessageScanKind alternative) const
    {
        // m_parameter counts from 1 for the messages, the targets from 0. The kind test protects
        // the casts from the untyped destination pointer in the read methods; conversions with a
        // single fitting kind pass it twice.
        const std::size_t index = static_cast<std::size_t>(m_parameter - 1);
        if (index >= m_targets.size() || (m_targets[index].kind != kind && m_targets[index].kind != alternative)) {
            // A message class whose members do not fit its own format: a fault of the code, not of the line.
            O_Exception::raise<X_MessageException>("Format '%s' parameter %d: no destination that takes '%%%c'",
                                                   m_format, m_parameter, letter);
        }
        return m_targets[index];
    }

    // Moves the cursor past the longest accepted run and returns a view into m_text, which may be
    // empty. Characters the conversion later ignores are consumed as well.
    std::string_view takeRun(bool (*accept)(char))
    {
        const std::size_t start = m_t;
        while (m_text[m_t] && accept(m_text[m_t])) {
            ++m_t;
        }
        return std::string_view(m_text + start, m_t - start);
    }

    void convert(char letter)
    {
        switch (letter) {
        case 'd':
        case 'i':
            readSigned(target(letter, X_MessageScanKind::Int, X_MessageScanKind::Bool));
            return;
        case 'u':
            readUnsigned(target(letter, X_MessageScanKind::Unsigned, X_MessageScanKind::Unsigned));
            return;
        case 'f':
            readFloat(target(letter, X_MessageScanKind::Float, X_MessageScanKind::Float));
            return;
        case 'x':
            readHex(target(letter, X_MessageScanKind::Unsigned, X_MessageScanKind::Unsigned));
            return;
        case 's':
            readString(target(letter, X_MessageScanKind::String, X_MessageScanKind::String));
            return;
        case 'c':
            readCharacter(target(letter, X_MessageScanKind::Char, X_MessageScanKind::Char));
            return;
        // "%%" ends up here too: there is no escape for a literal percent sign inside a format.
        default:
            O_Exception::raise<X_MessageParsingException_UnsupportedType>(
                "Unsupported type '%%%c' contained in format string '%s', parameter %d", letter, m_format, m_parameter);
        }
    }

    void readSigned(const X_MessageScanTarget& target)
    {
        // Letters belong to the run so that words can be read; they also make "12abc" one argument
        // with value 12, leaving nothing behind for the next format character.
        const std::string_view run = takeRun([](char c) { return isSignOrDigit(c) || isLetter(c); });
        bool negative;
        std::uint64_t magnitude;
        int value;
        if (readDecimal(run, negative, magnitude)) {
            // The negative side reaches one further: "-2147483648" passes, "2147483648" is
            // refused.
            if (magnitude > (negative ? 0x80000000ull : 0x7fffffffull)) {
                failGeneric();
            }
            // Negated in 64 bits, since 0x80000000 does not fit an int before the sign is applied.
            value = negative ? static_cast<int>(-static_cast<std::int64_t>(magnitude)) : static_cast<int>(magnitude);
        } else if (!readWord(run, value)) {
            failGeneric();
        }
        // The destination's type decides the store: "2" becomes true for a bool and stays 2 for an
        // int.
        if (target.kind == X_MessageScanKind::Bool) {
            *static_cast<bool*>(target.destination) = value != 0;
        } else {
            *static_cast<int*>(target.destination) = value;
        }
    }

    void readUnsigned(const X_MessageScanTarget& target)
    {
        const std::string_view run = takeRun([](char c) { return isSignOrDigit(c) || isLetter(c); });
        bool negative;
        std::uint64_t magnitude;
        unsigned value;
        if (readDecimal(run, negative, magnitude)) {
            if (magnitude > 0xffffffffull) {
                failGeneric();
            }
            // As the standard "%u": a minus sign negates in unsigned arithmetic.
            value = static_cast<unsigned>(magnitude);
            // Example: "-1" is stored as 4294967295.
            if (negative) {
                value = 0u - value;
            }
        } else {
            int word;
            if (!readWord(run, word)) {
                failGeneric();
            }
            value = static_cast<unsigned>(word);
        }
        *static_cast<unsigned*>(target.destination) = value;
    }

    void readFloat(const X_MessageScanTarget& target)
    {
        std::string_view run = takeRun(isNumberCharacter);
        bool negative = false;
        // from_chars does not accept a leading plus, so the sign is taken off by hand.
        if (!run.empty() && (run[0] == '+' || run[0] == '-')) {
            negative = run[0] == '-';
            run.remove_prefix(1);
        }
        float value = 0.0f;
        // Refuses a second sign; without this test from_chars would accept the minus in "+-1".
        if (run.empty() || run[0] == '+' || run[0] == '-') {
            failGeneric();
        }
        // from_chars reads the C locale's numbers whatever the process locale; the rest of the run is dropped.
        const auto result = std::from_chars(run.data(), run.data() + run.size(), value, std::chars_format::general);
        // Out-of-range numbers such as "1e99" fail here too, besides runs without a number.
        if (result.ec != std::errc()) {
            failGeneric();
        }
        if (negative) {
            value = -value;
        }
        // A percent sign directly after the number scales it: "-50%" gives about -0.5. It has to
        // be consumed here, or it would be compared with the next format character.
        if (m_text[m_t] == '%') {
            value *= 0.01f;
            ++m_t;
        }
        *static_cast<float*>(target.destination) = value;
    }

    void readHex(const X_MessageScanTarget& target)
    {
        const std::string_view run = takeRun(isHexDigit);
        unsigned value = 0;
        // No "0x" prefix is understood: the run of "0x1f" is just "0", and the "x" is left for the
        // format to match. Values above 32 bits, such as "1ffffffff", are refused.
        const auto result = std::from_chars(run.data(), run.data() + run.size(), value, 16);
        if (run.empty() || result.ec != std::errc()) {
            failGeneric();
        }
        *static_cast<unsigned*>(target.destination) = value;
    }

    void readString(const X_MessageScanTarget& target)
    {
        // Ends, outside quotes, at the format character after the "%s", at a comma, or at the end.
        const char stop = m_format[m_f];
        // First pass: finds the end and counts the characters without quotes. For "%s,%d" and the
        // text "a,b",5 with its quotes, the inner comma is kept, length is 3, and the scan stops
        // at the comma before the 5.
        bool quoted = false;
        std::size_t length = 0;
        std::size_t end = m_t;
        for (; m_text[end]; ++end) {
            const char c = m_text[end];
            if (c == '"') {
                quoted = !quoted;
                continue;
            }
            if (!quoted && (c == ',' || (stop && c == stop))) {
                break;
            }
            ++length;
        }
        // Checked before anything is written. No text at all is refused, but a pair of empty
        // quotes moves end and yields an empty string. The capacity includes the terminator, so 4
        // bytes hold 3 characters.
        if (end == m_t || length + 1 > target.capacity) {
            failGeneric();
        }
        char* out = static_cast<char*>(target.destination);
        for (std::size_t i = m_t; i < end; ++i) {
            if (m_text[i] != '"') {
                *out++ = m_text[i];
            }
        }
        *out = '\0';
        // Leaves the cursor on the stopping character, which run() then matches against the
        // format.
        m_t = end;
    }

    void readCharacter(const X_MessageScanTarget& target)
    {
        // At the end of the text the terminator must not be taken as an argument, nor the cursor
        // moved beyond it.
        if (!m_text[m_t]) {
            failGeneric();
        }
        *static_cast<char*>(target.destination) = m_text[m_t++];
    }

    const char* m_text;
    const char* m_format;
    std::span<const X_MessageScanTarget> m_targets;
    // Cursors into m_text and m_format.
    std::size_t m_t = 0;
    std::size_t m_f = 0;
    int m_parameter = 1;
};
} // namespace

void X_Message::scanArgumentList(const char* text, const char* format, std::span<const X_MessageScanTarget> targets)
{
    // Null counts as empty, which succeeds if the format is empty as well.
    text = text ? text : "";
    format = format ? format : "";
    std::size_t quotes = 0;
    for (const char* p = text; *p; ++p) {
        quotes += *p == '"';
    }
    // Tested before the copy, as an unclosed quote would keep all blanks after it and hide the
    // real cause behind a later mismatch.
    if (quotes % 2 != 0) {
        O_Exception::raise<X_MessageParsingException_StringDoesntEnd>("String inside argument list '%s' doesn't end",
                                                                      o_printable(text).c_str());
    }
    ScanBuffers& buffers = scanBuffers();
    buffers.text.clear();
    bool quoted = false;
    for (const char* p = text; *p; ++p) {
        // Toggled before the test, so blanks after an opening quote are kept and those after the
        // closing one dropped. "a b" , 5 with its quotes becomes "a b",5.
        quoted ^= *p == '"';
        if (quoted || !isScanWhite(*p)) {
            buffers.text.push_back(*p);
        }
    }
    // Blanks in the format go regardless of quotes, so "%f, %d" becomes "%f,%d" and spacing around
    // commas in the line does not matter.
    buffers.format.clear();
    for (const char* p = format; *p; ++p) {
        if (!isScanWhite(*p)) {
            buffers.format.push_back(*p);
        }
    }
    // The pointers are taken after both buffers are filled, since appending may move their
    // storage.
    Scanner(buffers.text.c_str(), buffers.format.c_str(), targets).run();
}
