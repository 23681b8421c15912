#pragma once

#include "tests/support/FolderWatch.h"

#include <filesystem>
#include <map>
#include <string>

// Counts the replacements of the files in one folder. Each replacement writes a temporary of its own name (the
// file's name, a dot and six characters) first; counting those, unlike the renames, is not fooled by the kernel
// merging an event with an identical one still queued.
class FileReplacementCounter
{
public:
    explicit FileReplacementCounter(const std::filesystem::path& folder) : m_watch(folder, IN_CREATE) {}

    bool watching() const { return m_watch.watching(); }

    // Replacements per file name since the last call.
    std::map<std::string, int> take()
    {
        std::map<std::string, int> counts;
        for (const auto& [mask, name] : m_watch.take()) {
            if (name.size() > 7 && name[name.size() - 7] == '.') {
                ++counts[name.substr(0, name.size() - 7)];
            }
        }
        return counts;
    }

private:
    FolderWatch m_watch;
};
