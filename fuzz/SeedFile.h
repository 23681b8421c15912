#pragma once

// The seed writers' one way of writing a seed: the byte that picks the fuzzer's reader, then the chunk.

#include "O_MemoryFile.h"

#include <string>

inline bool writeSeed(const std::string& path, unsigned char reader, const O_MemoryFile& chunk)
{
    O_MemoryFile seed;
    seed << reader;
    seed.write(chunk.getData(), chunk.getSize());
    return seed.save(path.c_str()) == 1;
}
