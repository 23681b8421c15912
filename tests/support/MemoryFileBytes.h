#pragma once

// A memory file's bytes as a value, for comparing what two saves wrote and for forging one value of a save.

#include "O_MemoryFile.h"

#include <cstddef>
#include <cstring>
#include <vector>

inline std::vector<unsigned char> bytesOf(const O_MemoryFile& file)
{
    return {file.getData(), file.getData() + file.getSize()};
}

// The bytes with value's own bytes written over those from byte at on.
template <class T> std::vector<unsigned char> withValueAt(std::vector<unsigned char> bytes, std::size_t at, T value)
{
    std::memcpy(bytes.data() + at, &value, sizeof value);
    return bytes;
}

// What write puts into a memory file, and the byte of every float among it, in the order written.
struct WrittenFloats
{
    std::vector<unsigned char> bytes;
    std::vector<unsigned> floats;
};
template <class Write> WrittenFloats writtenWithFloats(Write&& write)
{
    O_MemoryFile file;
    WrittenFloats written;
    file.logFloatsTo(&written.floats);
    write(file);
    file.logFloatsTo(nullptr);
    written.bytes = bytesOf(file);
    return written;
}
