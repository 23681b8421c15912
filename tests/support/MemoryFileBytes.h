#pragma once

// A memory file's bytes as a value, for comparing what two saves wrote.

#include "O_MemoryFile.h"

#include <vector>

inline std::vector<unsigned char> bytesOf(const O_MemoryFile& file)
{
    return {file.getData(), file.getData() + file.getSize()};
}
