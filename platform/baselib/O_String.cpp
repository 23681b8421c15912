/*
 * Text helpers for case-insensitive comparison, lower-casing, printf-style formatting and escaping
 * bytes for display. The string_view comparisons share compareFolded, while the C string ordering
 * relies on _stricmp. O_STR formats through vformat into a per-thread ring of strings, which
 * o_printable also uses for its truncation note.
 */
#include "O_String.h"

#include "O_Compat.h"

#include <array>
#include <cstdarg>
#include <cstdio>

namespace {
int compareFolded(std::string_view a, std::string_view b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const int ca = o_asciiLower(static_cast<unsigned char>(a[i]));
        const int cb = o_asciiLower(static_cast<unsigned char>(b[i]));
        if (ca != cb) {
            return ca - cb;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    // With an equal common part the shorter text sorts first: "ab" before "ABC".
    return a.size() < b.size() ? -1 : 1;
}

std::string vformat(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
std::string vformat(const char* format, va_list args)
{
    va_list measure;
    // Measuring consumes a va_list, so it runs on a copy and args stays fresh for the second pass.
    va_copy(measure, args);
    const int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n <= 0) {
        return {};
    }
    std::string out(static_cast<std::size_t>(n), '\0');
    // The extra byte is the string's own terminator, which vsnprintf overwrites with the same
    // '\0'.
    std::vsnprintf(out.data(), out.size() + 1, format, args);
    return out;
}
} // namespace

bool o_stril::operator()(const char* a, const char* b) const
{
    return _stricmp(a, b) < 0;
}

bool o_stril::operator()(std::string_view a, std::string_view b) const
{
    return compareFolded(a, b) < 0;
}

bool o_striequal(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && compareFolded(a, b) == 0;
}

std::os o_strlower(std::string_view text)
{
    std::os lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

const char* O_STR(const char* format, ...)
{
    // A returned pointer holds until the eighth later call on the same thread reuses its slot.
    // vformat finishes a new string before the slot is assigned, so an argument may itself point
    // into that slot.
    thread_local std::array<std::string, 8> ring;
    thread_local std::size_t next = 0;
    std::string& slot = ring[next];
    next = (next + 1) % ring.size();
    va_list args;
    va_start(args, format);
    slot = vformat(format, args);
    va_end(args);
    return slot.c_str();
}

int _vsnprintf(char* buffer, std::size_t size, const char* format, std::va_list args)
{
    const int n = std::vsnprintf(buffer, size, format, args);
    if (size > 0 && n < 0) {
        buffer[0] = '\0';
    }
    return n;
}

int _snprintf(char* buffer, std::size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = _vsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

std::os o_printable(std::string_view text, std::size_t limit)
{
    std::os printable;
    // The limit counts input bytes; escaping can make the result up to four times as long.
    const std::string_view shown = text.substr(0, limit);
    for (const char c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            printable += c;
        } else {
            // Four characters and the terminator: byte 0x1b becomes \x1b.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            printable += escaped;
        }
    }
    if (shown.size() < text.size()) {
        printable += O_STR("... (%zu bytes in all)", text.size());
    }
    return printable;
}
