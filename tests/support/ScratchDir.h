#pragma once

// A temporary folder tree, removed with everything in it when the object goes out of scope.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

class ScratchDir
{
public:
    // Creates the folder and, for each listed relative path, an empty file (with its parent folders).
    explicit ScratchDir(std::initializer_list<std::string_view> files = {});
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    // Writes a file below the folder, creating its parent folders; returns its full path.
    std::filesystem::path write(std::string_view relative, std::string_view contents) const;
    std::string read(std::string_view relative) const;

private:
    std::filesystem::path m_path;
};
