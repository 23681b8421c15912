#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// The events the kernel reports for the files of one folder (inotify), read without waiting. The kernel merges an
// event into an identical one still queued: a counter of one kind of event watches a second kind that stands between
// two of the first, or counts something that differs each time.
class FolderWatch
{
public:
    // mask: the IN_* events to report.
    FolderWatch(const std::filesystem::path& folder, std::uint32_t mask)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), m_watch(inotify_add_watch(m_fd, folder.c_str(), mask))
    {}
    ~FolderWatch() { ::close(m_fd); }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool watching() const { return m_fd >= 0 && m_watch >= 0; }

    // Each event since the last call, in order: its mask and the file's name ("" for the folder itself).
    std::vector<std::pair<std::uint32_t, std::string>> take()
    {
        std::vector<std::pair<std::uint32_t, std::string>> events;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                events.emplace_back(event->mask, event->len ? event->name : "");
                at += sizeof(inotify_event) + event->len;
            }
        }
        return events;
    }

private:
    int m_fd;
    int m_watch;
};
