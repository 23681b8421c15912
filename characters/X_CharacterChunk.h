#pragma once

// Opening and rolling back the version-1 chunks that a character's input and animator nest in its save: another
// version, or a chunk cut short, is refused with X_CharacterException_Version naming the file, the byte and the
// version, and any failure while reading puts the file back where the chunk began, so the caller's object and the
// file stay as they were.

#include "O_MemoryFile.h"

class X_CharacterChunk
{
public:
    // Opens chunk 0 at the position, which must be of version 1; what names the owner in the error.
    static void open(O_MemoryFile& file, const char* what);

    // Reads one chunk through read (which fills scratch values), then skips to its end; on an exception the
    // position goes back to the chunk's start (an absolute seek: every open chunk closes, the enclosing load is
    // abandoned) and the exception passes on.
    template <class Read> static void read(O_MemoryFile& file, const char* what, Read&& read)
    {
        const unsigned at = start(file);
        try {
            open(file, what);
            try {
                read();
            } catch (O_MemoryFileException* e) {
                refuse(file, what, at, e);
            }
            finish(file);
        } catch (...) {
            rewind(file, at);
            throw;
        }
    }

private:
    // Throws X_CharacterException_Version for a chunk the memory file could not read whole.
    [[noreturn]] static void refuse(const O_MemoryFile& file, const char* what, unsigned at,
                                    const O_MemoryFileException* e);
    static unsigned start(const O_MemoryFile& file);
    static void finish(O_MemoryFile& file);
    static void rewind(O_MemoryFile& file, unsigned at);
};
