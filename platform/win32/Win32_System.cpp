// Threads, sleeping and text conversion.

#include "Win32_Hooks.h"
#include "winbase.h"

#include <SDL2/SDL_log.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace {
// The pseudo handle of the calling thread, as Windows hands out.
HANDLE currentThread()
{
    return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-2));
}

thread_local int t_priority = THREAD_PRIORITY_NORMAL;
} // namespace

HANDLE GetCurrentThread()
{
    return currentThread();
}

DWORD GetCurrentThreadId()
{
    return static_cast<DWORD>(syscall(SYS_gettid));
}

BOOL SetThreadPriority(HANDLE thread, int priority)
{
    if (thread != currentThread()) {
        return FALSE;
    }
    t_priority = priority;
    // A nice value per thread; raising it above normal needs a privilege most players lack, and then the thread
    // simply keeps its priority.
    setpriority(PRIO_PROCESS, static_cast<id_t>(GetCurrentThreadId()), -priority);
    return TRUE;
}

int GetThreadPriority(HANDLE thread)
{
    return thread == currentThread() ? t_priority : THREAD_PRIORITY_NORMAL;
}

void Sleep(DWORD milliseconds)
{
    timespec rest{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1'000'000};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

int MultiByteToWideChar(UINT, DWORD, const char* text, int length, WCHAR* buffer, int size)
{
    if (!text || size < 0) {
        return 0;
    }
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    const bool withTerminator = length < 0;
    std::size_t n = 0;
    if (withTerminator) {
        while (s[n]) {
            ++n;
        }
    } else {
        n = static_cast<std::size_t>(length);
    }
    int written = 0;
    const auto put = [&](WCHAR c) {
        if (size > 0 && written < size) {
            buffer[written] = c;
        }
        ++written;
    };
    for (std::size_t i = 0; i < n;) {
        const unsigned char lead = s[i];
        int count = -1;
        char32_t code = 0;
        if (lead < 0x80) {
            count = 0;
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            count = 1;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            count = 2;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            count = 3;
            code = lead & 0x07;
        }
        bool valid = count >= 0 && i + static_cast<std::size_t>(count) < n;
        for (int k = 1; valid && k <= count; ++k) {
            const unsigned char next = s[i + static_cast<std::size_t>(k)];
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        if (!valid) {
            code = lead; // not UTF-8: the byte as Latin-1
            count = 0;
        }
        put(static_cast<WCHAR>(code));
        i += static_cast<std::size_t>(count) + 1;
    }
    if (withTerminator) {
        put(L'\0');
    }
    if (size > 0 && written > size) {
        return 0;
    }
    return written;
}

namespace {
bool& debugOutputOn()
{
    static bool on = false;
    return on;
}
} // namespace

void win32_setDebugOutput(bool on)
{
    debugOutputOn() = on;
    // The stand-in writes its debug lines through SDL's log; SDL's own default for them is to drop them.
    SDL_LogSetPriority(SDL_LOG_CATEGORY_RENDER, on ? SDL_LOG_PRIORITY_DEBUG : SDL_LOG_PRIORITY_CRITICAL);
}

void OutputDebugStringA(const char* text)
{
    if (debugOutputOn() && text) {
        std::fputs(text, stderr);
    }
}
