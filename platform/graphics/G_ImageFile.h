#pragma once

// The graphics library's only access to files. Internal to the library.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace g_file {

// A content path as written ("\\" separators, a leading "\\" for the content root) in the form the file
// system takes.
std::string nativePath(const char* name);

// The whole file, or nothing when it cannot be opened or read.
std::optional<std::vector<unsigned char>> readAll(const char* name);

// Writes the bytes to a temporary file beside the target, flushes it to disk and renames it over the target;
// false (and no file left behind) on any failure.
bool writeAll(const char* name, const void* data, std::size_t size);

} // namespace g_file
