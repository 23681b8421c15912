#pragma once

// Where the registry profile lives on disk and how a file of it is read and replaced. One file per application
// key: <folder>/<company>/<application>.ini, where <folder> is $DUSKFALL_PROFILE_DIR when set (tests), else
// $XDG_CONFIG_HOME, else ~/.config. Folders and files are found without regard to letter case, as registry keys
// are; new ones take the spelling given. Files are private to the user (0600, folders 0700).

#include "Win32_ProfileFile.h"

#include <filesystem>
#include <optional>
#include <string_view>

class Win32_ProfileStore
{
public:
    static constexpr const char* kFolderVariable = "DUSKFALL_PROFILE_DIR";

    // Read from the environment at every call, so a test may point it elsewhere.
    static std::filesystem::path folder();

    // The file of one application key; null when a name cannot be a single path component ("", ".", "..",
    // or a name holding '/').
    static std::optional<std::filesystem::path> fileOf(std::string_view company, std::string_view application);

    // A missing file reads as empty; null when the file exists but cannot be read (reported to Sys.verbose).
    static std::optional<Win32_ProfileFile> load(const std::filesystem::path& file);

    // Replaces the file whole: a temporary file beside it, flushed to disk, then renamed over it. On failure the
    // old file is left as it was, the temporary removed, the reason reported to Sys.verbose, and false answered.
    [[nodiscard]] static bool save(const std::filesystem::path& file, const Win32_ProfileFile& contents);
};
