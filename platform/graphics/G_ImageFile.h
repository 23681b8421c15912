#pragma once

// The graphics library's only access to files, through the base library's file layer (content paths with
// "\\" and any letter case). Internal to the library.

#include <cstddef>
#include <optional>
#include <vector>

namespace g_file {

// The whole file, or nothing when it cannot be found or read.
std::optional<std::vector<unsigned char>> readAll(const char* name);

// Writes through a temporary file renamed over the target; false (the old file unchanged) on failure.
bool writeAll(const char* name, const void* data, std::size_t size);

} // namespace g_file
