#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

// Counts the replacements of the files in one folder. Each replacement writes a temporary of its own name (the
// file's name, a dot and six characters) first; counting those, unlike the renames, is not fooled by the kernel
// merging an event with an identical one still queued.
class FileReplacementCounter
{
public:
    explicit FileReplacementCounter(const std::filesystem::path& folder)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), m_watch(inotify_add_watch(m_fd, folder.c_str(), IN_CREATE))
    {
    }
    ~FileReplacementCounter() { ::close(m_fd); }
    FileReplacementCounter(const FileReplacementCounter&) = delete;
    FileReplacementCounter& operator=(const FileReplacementCounter&) = delete;

    bool watching() const { return m_fd >= 0 && m_watch >= 0; }

    // Replacements per file name since the last call.
    std::map<std::string, int> take()
    {
        std::map<std::string, int> counts;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                const std::string name = event->len ? event->name : "";
                if (name.size() > 7 && name[name.size() - 7] == '.') {
                    ++counts[name.substr(0, name.size() - 7)];
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
        return counts;
    }

private:
    int m_fd;
    int m_watch;
};
