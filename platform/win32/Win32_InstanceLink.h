#pragma once

// How a second start of the program finds the first: while a window class has windows, the process listens on an
// abstract UNIX socket named after the class, the user and the profile folder; another process of the same user
// and profile that connects is another instance asking for that class's window to come to the front. Connections
// from other users are refused on both sides.

#include <poll.h>

#include <functional>
#include <string_view>
#include <vector>

class Win32_InstanceLink
{
public:
    static constexpr char kRaise = 'F';   // bring the window to the front
    static constexpr char kRestore = 'R'; // restore it when minimised

    using Request = std::function<void(char command)>;

    // Listens unless another process holds the name already; onRequest runs inside poll().
    Win32_InstanceLink(std::string_view className, Request onRequest);
    ~Win32_InstanceLink();
    Win32_InstanceLink(const Win32_InstanceLink&) = delete;
    Win32_InstanceLink& operator=(const Win32_InstanceLink&) = delete;

    bool isListening() const { return m_listener >= 0; }

    // Takes waiting connections and runs the request of each that has sent its command. Never waits; with nothing
    // waiting it costs one readiness check.
    void poll();

    // Whether a process of this user listens for the class.
    static bool isAnswering(std::string_view className);
    // Hands a command to that process; false when none listens.
    static bool send(std::string_view className, char command);

private:
    int m_listener = -1;
    std::vector<int> m_pending;    // accepted connections whose command has not come yet
    std::vector<pollfd> m_watched; // kept between polls so that a frame allocates nothing
    Request m_onRequest;
};
