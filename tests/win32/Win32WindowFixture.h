#pragma once

// Windows for tests of the window and message functions: one recording window class, windows destroyed and the
// queue emptied around every test, SDL's offscreen driver unless a test run chose another.

#include <win32test.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

struct RecordedMessage
{
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class Win32WindowFixture : public ::testing::Test
{
protected:
    static constexpr const char* kClass = "Win32TestWindow";

    static std::vector<RecordedMessage>& received()
    {
        static std::vector<RecordedMessage> messages;
        return messages;
    }

    // Records every message, then leaves it to the default procedure.
    static LRESULT recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        received().push_back({window, message, wParam, lParam});
        return DefWindowProcA(window, message, wParam, lParam);
    }

    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        WNDCLASSA windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = &recordingProcedure;
        windowClass.lpszClassName = kClass;
        RegisterClassA(&windowClass); // once per program; later suites find it registered
    }

    void SetUp() override
    {
        drain();
        received().clear();
    }

    void TearDown() override
    {
        for (const HWND window : m_windows) {
            DestroyWindow(window);
        }
        drain();
    }

    HWND create(int x = 10, int y = 20, int w = 320, int h = 200, DWORD style = WS_CAPTION)
    {
        const HWND window = CreateWindowExA(0, kClass, "test", style, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
        if (window) {
            m_windows.push_back(window);
        }
        return window;
    }

    // Every waiting message, removed, in order.
    static std::vector<MSG> drain()
    {
        std::vector<MSG> messages;
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            messages.push_back(m);
        }
        return messages;
    }

    static std::vector<MSG> drainOf(UINT message)
    {
        std::vector<MSG> matching;
        for (const MSG& m : drain()) {
            if (m.message == message) {
                matching.push_back(m);
            }
        }
        return matching;
    }

    std::vector<HWND> m_windows;
};
