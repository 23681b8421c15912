#pragma once

// The key string of the database's name look-ups. A source file that looks names up keeps one static key and
// copies each name into it before the search, so a name of up to 32 characters costs no allocation. The
// allocations it does make are labelled "Shared Database".

#include "O_String.h"

class X_SharedDBName : public std::os
{
public:
    X_SharedDBName();

    // Copies the characters into the key's own buffer (never shares another string's buffer).
    void assign(const std::os& name);
    void assignText(const char* text); // null stands for ""
};
