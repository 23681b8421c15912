#pragma once

// The failures of particle files, and the header check and bounds every block reader of the file shares. A
// particle file is one nest of typed, versioned blocks (docs/particles.md); every refusal names the block and
// the file, and counts taken from the file are bounded by the bytes left before anything is allocated.

#include "O_Exception.h"

class O_MemoryFile;

class PS_Exception : public O_Exception
{
};
// Another block identifier than expected, or a value the block cannot hold.
class PS_FileFormatException final : public PS_Exception
{
};
class PS_FileVersionException final : public PS_Exception
{
};

class PS_Block
{
public:
    // Reads the block's identifier and version and refuses another identifier (PS_FileFormatException), then
    // another version (PS_FileVersionException).
    static void readHeader(O_MemoryFile& f, int id, int version, const char* block);

    // Throws PS_FileFormatException with "<file>: <block>: <text> at byte <position>".
    [[noreturn]] static void refuse(const O_MemoryFile& f, const char* block, const char* format, ...)
        __attribute__((format(printf, 3, 4)));

    // A count read from the file, refused when below minimum, above maximum or when that many items of
    // bytesEach bytes each would not fit in the bytes left.
    static int readCount(O_MemoryFile& f, const char* block, const char* what, int minimum, int maximum,
                         unsigned long long bytesEach);
};
