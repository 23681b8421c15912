#pragma once

// A key held down for the life of the scope, as the player holds it in the game window: the program has the focus,
// the key's press goes through the platform's event queue and its message pump, and its release and the loss of
// the focus come at the end of the scope.

#include "control/X_InputSystem.h"

#include <win32test.h>
#include <windows.h>

class HeldKey
{
public:
    explicit HeldKey(int virtualKey) : m_virtualKey(virtualKey)
    {
        X_InputSystem::enableAll();
        Win32_Test::pushKey(nullptr, m_virtualKey, true);
        pump();
    }
    ~HeldKey()
    {
        Win32_Test::pushKey(nullptr, m_virtualKey, false);
        pump();
        X_InputSystem::disableAll();
    }
    HeldKey(const HeldKey&) = delete;
    HeldKey& operator=(const HeldKey&) = delete;

private:
    static void pump()
    {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    int m_virtualKey;
};
