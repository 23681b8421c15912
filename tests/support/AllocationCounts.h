#pragma once

// Whether the base library's allocation counts move: sanitizer runtimes bring their own operator new, which takes
// precedence over the library's, and the counts then stay where they are.

#include "O_Memory.h"

#include <cstdint>

inline bool allocationsAreCounted()
{
    const std::int64_t before = O_Memory::getNewCount();
    ::operator delete(::operator new(4));
    return O_Memory::getNewCount() != before;
}
