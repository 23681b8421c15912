#pragma once

// The Windows C run-time names the game code calls, with the meaning it relies on: ASCII-only case folding
// that no locale can change, and a _snprintf that always terminates its output.

#include <cstdarg>
#include <cstddef>
#include <cstdio>

inline int o_asciiLower(int c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

inline int o_asciiUpper(int c)
{
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

// Compares as lower case, then by byte value; a null pointer compares as "".
inline int _strnicmp(const char* a, const char* b, std::size_t n)
{
    if (!a) {
        a = "";
    }
    if (!b) {
        b = "";
    }
    for (std::size_t i = 0; i < n; ++i) {
        const int ca = o_asciiLower(static_cast<unsigned char>(a[i]));
        const int cb = o_asciiLower(static_cast<unsigned char>(b[i]));
        if (ca != cb || ca == 0) {
            return ca - cb;
        }
    }
    return 0;
}

inline int _stricmp(const char* a, const char* b)
{
    return _strnicmp(a, b, static_cast<std::size_t>(-1));
}

inline char* _strlwr(char* s)
{
    for (char* p = s; p && *p; ++p) {
        *p = static_cast<char>(o_asciiLower(static_cast<unsigned char>(*p)));
    }
    return s;
}

inline char* _strupr(char* s)
{
    for (char* p = s; p && *p; ++p) {
        *p = static_cast<char>(o_asciiUpper(static_cast<unsigned char>(*p)));
    }
    return s;
}

// Unlike the Windows original, the output is always terminated when size > 0. Returns the length that the
// full text would have (as vsnprintf does); callers compare it with size to detect a cut.
int _vsnprintf(char* buffer, std::size_t size, const char* format, std::va_list args)
    __attribute__((format(printf, 3, 0)));
int _snprintf(char* buffer, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
