#pragma once

// The staged sample content seen from a scratch folder through links, all but one file: the program finds that
// file missing, or writes it afresh in the folder, while the staged files stay as they are for the tests that run
// beside.

#include <filesystem>

// The docks' movement network, relative to the content's root.
inline constexpr const char* kDocksNetwork = "data/SharedDB/Levels/Docks/docks.ai";

// Links the content (relative to its root) into the folder, leaving out the file leftOut.
inline void linkContentBut(const std::filesystem::path& folder, const std::filesystem::path& leftOut,
                           const std::filesystem::path& relative = {})
{
    const std::filesystem::path source = std::filesystem::path(DF_CONTENT_DIR) / relative;
    std::filesystem::create_directories(folder / relative);
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(source)) {
        const std::filesystem::path inside = relative / entry.path().filename();
        if (inside == leftOut) {
            continue;
        }
        const bool holdsIt = entry.is_directory() && leftOut.string().rfind(inside.string() + "/", 0) == 0;
        if (holdsIt) {
            linkContentBut(folder, leftOut, inside);
        } else {
            std::filesystem::create_symlink(entry.path(), folder / inside);
        }
    }
}
