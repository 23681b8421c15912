#pragma once

// Where the registry profile lives on disk and how a file of it is read and replaced. One file per application
// key: <folder>/<company>/<application>.ini, where <folder> is $DUSKFALL_PROFILE_DIR when set (tests), else
// $XDG_CONFIG_HOME, else ~/.config. Folders and files are found without regard to letter case, as registry keys
// are; new ones take the spelling given. Files are private to the user (0600, folders 0700).

#include "Win32_ProfileFile.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

class Win32_ProfileStore
{
public:
    // Which version of a file lies on disk, as a stat sees it without opening the file: a write in place changes
    // its size or modification time, a replacement (as save makes one) its inode. Two stamps are the same version
    // only when the earlier one is not racy: a stamp taken within the file clock's tick of the file's last change
    // could miss a second change of the same size in that tick.
    struct Stamp
    {
        enum class Kind : std::uint8_t
        {
            Missing,   // no file (or no folder) there
            Regular,   // a file that can be read
            Other,     // a folder, a FIFO, a device: never read
            Unchecked, // stat failed with `error`
        };
        Kind kind = Kind::Missing;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::uint64_t size = 0;
        std::int64_t modified = 0; // nanoseconds since the epoch
        int error = 0;
        bool racy = false;

        // Whether the file still holds the version this stamp was taken of, given its stamp now.
        bool isSameVersion(const Stamp& now) const;
    };

    // The stamp of what lies at file now.
    static Stamp stamp(const std::filesystem::path& file);

    static constexpr const char* kFolderVariable = "DUSKFALL_PROFILE_DIR";

    // Read from the environment at every call, so a test may point it elsewhere.
    static std::filesystem::path folder();

    // The file of one application key, found on disk; null when a name cannot be a single path component ("",
    // ".", "..", or a name holding '/').
    static std::optional<std::filesystem::path> fileOf(std::string_view company, std::string_view application);
    // Whether fileOf names a file for these, without looking at the disk.
    static bool canName(std::string_view company, std::string_view application);

    // A missing file reads as empty; null when the file exists but cannot be read (reported to Sys.verbose, once
    // per call). With `read`, also the stamp of the version read, taken before the contents.
    static std::optional<Win32_ProfileFile> load(const std::filesystem::path& file, Stamp* read = nullptr);

    // Replaces the file whole: a temporary file beside it, flushed to disk, then renamed over it. On failure the
    // old file is left as it was, the temporary removed, the reason reported to Sys.verbose, and false answered.
    // With `written`, on success also the stamp of the file written.
    [[nodiscard]] static bool save(const std::filesystem::path& file, const Win32_ProfileFile& contents,
                                   Stamp* written = nullptr);
};
