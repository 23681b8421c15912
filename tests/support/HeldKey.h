#pragma once

// A key held down for the life of the scope, as the player holds it in the game window: the program has the focus,
// the key's press goes through the platform's event queue, its message pump and the keyboard's next read, and its
// release comes at the end of the scope. The scope holds an input handle of its own, so that the keyboard exists.

#include "control/X_InputSystem.h"

#include <dinputtest.h>
#include <win32test.h>
#include <windows.h>

class HeldKey
{
public:
    explicit HeldKey(int virtualKey) : m_virtualKey(virtualKey)
    {
        DInput_Test::setFocus(true);
        X_InputSystem::enableAll();
        Win32_Test::pushKey(nullptr, m_virtualKey, true);
        pump();
    }
    ~HeldKey()
    {
        Win32_Test::pushKey(nullptr, m_virtualKey, false);
        pump();
        DInput_Test::setFocus(false);
    }
    HeldKey(const HeldKey&) = delete;
    HeldKey& operator=(const HeldKey&) = delete;

private:
    static void pump()
    {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
        X_InputSystem::update(0.0f);
    }

    int m_virtualKey;
    X_InputSystem m_input{nullptr, nullptr};
};
