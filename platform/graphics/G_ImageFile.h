#pragma once

// The graphics library's only access to files, through the base library's file layer (content paths with
// "\\" and any letter case). Internal to the library.

#include "O_FileLoad.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace g_file {

// The whole file, or nothing when it cannot be found or read; reason then says why ("file not found",
// "cannot open: Permission denied" ...).
std::optional<O_FileBytes> readAll(const char* name, std::string* reason = nullptr);

// Up to size bytes from the start of the file (fewer when it is shorter), or nothing when it cannot be found or
// read, with the reason as readAll gives it.
std::optional<std::vector<unsigned char>> readStart(const char* name, std::size_t size, std::string* reason = nullptr);

// Writes through a temporary file renamed over the target; false (the old file unchanged) on failure.
bool writeAll(const char* name, const void* data, std::size_t size);

} // namespace g_file
