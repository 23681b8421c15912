#include "control/X_InputDeviceKeyboard.h"

#include "control/X_InputSystem.h"

#include <windows.h>

bool X_InputDeviceKeyboard::isKeyDown(int keyCode) const
{
    if (keyCode <= 0 || keyCode > 0xFF || !X_InputSystem::isInputActive()) {
        return false;
    }
    const UINT scanCode = (keyCode & 0x80) ? (0xE000u | static_cast<UINT>(keyCode & 0x7F)) : static_cast<UINT>(keyCode);
    const UINT virtualKey = MapVirtualKeyA(scanCode, MAPVK_VSC_TO_VK_EX);
    return virtualKey != 0 && (GetAsyncKeyState(static_cast<int>(virtualKey)) & 0x8000) != 0;
}
