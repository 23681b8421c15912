#pragma once

// The base library's string and vector, the case-insensitive ordering used by every name map, and O_STR.

#include <string>
#include <string_view>
#include <vector>

// The library's string type is the standard string; game code names it std::os everywhere. The alias is
// declared here once, for all code.
namespace std {
using os = string;
template <class T> using ov = vector<T>;
} // namespace std

// Case-insensitive "less" with the semantics of _stricmp: ASCII letters compare as lower case, then by byte
// value; a null pointer compares as "". A strict weak order, usable as a map comparator.
struct o_stril
{
    using is_transparent = void;
    bool operator()(const char* a, const char* b) const;
    bool operator()(std::string_view a, std::string_view b) const;
};

// Equality under the same folding.
bool o_striequal(std::string_view a, std::string_view b);

// The text with its ASCII letters folded to lower case, the form the case-insensitive maps compare; other bytes
// stay as they are.
std::os o_strlower(std::string_view text);

// A value read from a file or the profile, fit to be repeated in a refusal or report: every byte outside printable
// ASCII is written as \xNN (a control sequence would otherwise reach the player's terminal, and invalid UTF-8 the
// log), and a value of more than limit bytes is cut there and marked "... (N bytes in all)".
std::os o_printable(std::string_view text, std::size_t limit = 256);

// A printf-formatted text. The result stays valid until eight further O_STR calls on the same thread; copy it
// if it must live longer. Never cut, whatever the length of the arguments. Outside text belongs in "%s"
// arguments only, never in the format.
const char* O_STR(const char* format, ...) __attribute__((format(printf, 1, 2)));
