#pragma once

// A flag of a save game's chunk, read beside the chunk's numbers. The game writes a flag as one byte holding 0 or 1;
// any other byte came from no running game (a forged save, or another layout read as this one), and is refused like
// a number out of its range, through the same X_SavedValues and so with the reader's own exception class.

#include "messages/X_SavedNumbers.h"

#include "O_MemoryFile.h"

class X_SavedFlag
{
public:
    // Throws E: "<file>: <subject>: <what> at byte <n> holds <byte>, expected 0 to 1".
    template <class E> static bool read(X_SavedValues<E>& values, const char* what)
    {
        O_MemoryFile& file = values.file();
        const unsigned at = file.getPosition();
        unsigned char byte = 0;
        file >> byte;
        values.check(at, static_cast<int>(byte), what, 0, 1);
        return byte != 0;
    }
};
