/*
 * Passes a one-byte command from one process to another of the same user over an abstract UNIX
 * socket. Both ends derive the socket name through addressOf, so they meet only if class and
 * profile folder agree. The listening object does its work in poll(), which accepts connections,
 * reads a byte from each, closes it and then calls the handler. The static calls need no object:
 * each opens a short-lived connection of its own.
 */
#include "Win32_InstanceLink.h"

#include "Win32_ProfileStore.h"

#include "O_Compat.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {
// An abstract socket name (leading NUL): nothing on disk to go stale when a process dies. Named after the user,
// the class and the profile folder the instance keeps its settings in, so that programs run with a profile of
// their own (tests) do not meet.
sockaddr_un addressOf(std::string_view className, socklen_t& length)
{
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    const auto mix = [&hash](unsigned char c) {
        hash ^= c;
        hash *= 1099511628211ull;
    };
    for (const char c : className) {
        mix(static_cast<unsigned char>(o_asciiLower(c)));
    }
    // The zero byte parts class from folder: without it "ab" with "c" and "a" with "bc" would hash
    // alike.
    mix(0);
    for (const char c : Win32_ProfileStore::folder().string()) {
        mix(static_cast<unsigned char>(c));
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int written = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "duskfall.window.%u.%016llx",
                                      static_cast<unsigned>(getuid()), static_cast<unsigned long long>(hash));
    // The length ends at the last character, because every byte it covers belongs to an abstract
    // name, trailing zeros included. The text has at most 16 + 10 + 1 + 16 = 43 characters, so it
    // is never cut short.
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<std::size_t>(written));
    return address;
}

// Abstract names carry no file permissions, so the uid the kernel recorded for the peer decides. A
// failed query counts as another user.
bool sameUser(int socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

int connectTo(std::string_view className)
{
    socklen_t length = 0;
    const sockaddr_un address = addressOf(className, length);
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        return -1;
    }
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), length) != 0 || !sameUser(s)) {
        close(s);
        return -1;
    }
    return s;
}
} // namespace

Win32_InstanceLink::Win32_InstanceLink(std::string_view className, Request onRequest)
    : m_onRequest(std::move(onRequest))
{
    socklen_t length = 0;
    const sockaddr_un address = addressOf(className, length);
    // Non-blocking, so that the accept loop in poll() ends with an error once the queue is empty
    // instead of stalling the frame.
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) {
        return;
    }
    if (bind(s, reinterpret_cast<const sockaddr*>(&address), length) != 0 || listen(s, 4) != 0) {
        close(s);
        return;
    }
    m_listener = s;
}

Win32_InstanceLink::~Win32_InstanceLink()
{
    for (const int s : m_pending) {
        close(s);
    }
    if (m_listener >= 0) {
        close(m_listener);
    }
}

void Win32_InstanceLink::poll()
{
    if (m_listener < 0) {
        return;
    }
    // Runs every frame: one readiness check of the listener and of the connections still waiting, and nothing
    // more unless one of them has something.
    m_watched.clear();
    m_watched.push_back({m_listener, POLLIN, 0});
    for (const int s : m_pending) {
        m_watched.push_back({s, POLLIN, 0});
    }
    if (::poll(m_watched.data(), static_cast<nfds_t>(m_watched.size()), 0) <= 0) {
        return;
    }
    std::vector<int> ready;
    // Entry 0 is the listener. Any event counts here, not just POLLIN, so that a connection that
    // hung up reaches recv and gets closed.
    for (std::size_t i = 1; i < m_watched.size(); ++i) {
        if (m_watched[i].revents != 0) {
            ready.push_back(m_watched[i].fd);
        }
    }
    std::vector<int> waiting;
    for (const int s : m_pending) {
        if (std::find(ready.begin(), ready.end(), s) == ready.end()) {
            waiting.push_back(s);
        }
    }
    if (m_watched[0].revents & POLLIN) {
        // A second instance sends its command right after connecting: try it at once.
        for (int s; (s = accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
            if (sameUser(s)) {
                ready.push_back(s);
            } else {
                close(s);
            }
        }
    }
    std::vector<char> commands;
    for (const int s : ready) {
        char command = 0;
        const ssize_t n = recv(s, &command, 1, 0);
        // No byte yet keeps the connection for a later poll. End of stream (n == 0), as
        // isAnswering() causes, or another error closes it without a command.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            waiting.push_back(s);
            continue;
        }
        if (n == 1) {
            commands.push_back(command);
        }
        close(s);
    }
    m_pending = std::move(waiting);
    // Handlers run only after m_pending is up to date and the served sockets are closed, so they
    // never see a half-updated list.
    for (const char command : commands) {
        if (m_onRequest) {
            m_onRequest(command);
        }
    }
}

bool Win32_InstanceLink::isAnswering(std::string_view className)
{
    const int s = connectTo(className);
    if (s < 0) {
        return false;
    }
    close(s);
    return true;
}

bool Win32_InstanceLink::send(std::string_view className, char command)
{
    const int s = connectTo(className);
    if (s < 0) {
        return false;
    }
    // MSG_NOSIGNAL turns a vanished peer into a false result instead of a SIGPIPE. True means the
    // byte was queued, not that the handler has run.
    const bool sent = ::send(s, &command, 1, MSG_NOSIGNAL) == 1;
    close(s);
    return sent;
}
