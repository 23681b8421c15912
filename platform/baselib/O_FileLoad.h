#pragma once

// Whole-file reading shared by the script and memory-file readers of the base library and the graphics library's
// image reader; not for other code.

#include "O_File.h"
#include "O_UnfilledAllocator.h"

#include <vector>

using O_FileBytes = std::vector<unsigned char, O_UnfilledAllocator<unsigned char>>;

// Resolves the name as files does (working tree, then the second root) and reads the file whole. Throws
// O_FileException_NotFound or O_FileException_ReadFailed, naming the file as written.
std::vector<unsigned char> o_loadWholeFile(const char* name, const O_File& files = File);
// The same bytes in a buffer that only the read writes, for readers that take the bytes as they are.
O_FileBytes o_readWholeFile(const char* name, const O_File& files = File);
