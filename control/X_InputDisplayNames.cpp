#include "control/X_InputDisplayNames.h"

#include "control/X_InputSystem.h"

#include <string>

namespace {

std::os numberText(int value)
{
    return std::to_string(value);
}

// A key code is the set-1 scan code plus 0x80 for an extended key; the system's key data keep the extended flag
// in its own bit, so the two are split here rather than shifted in as one byte.
std::os keyDisplayName(int scanCode)
{
    char name[256] = {};
    const LONG keyData = static_cast<LONG>(((scanCode & 0x7F) << 16) | ((scanCode & 0x80) != 0 ? 1 << 24 : 0));
    if (scanCode >= 0 && scanCode <= 0xFF && GetKeyNameTextA(keyData, name, sizeof name) > 0) {
        return name;
    }
    std::os known;
    if (X_InputSystem::findKeyName(scanCode, known)) {
        return known;
    }
    return numberText(scanCode);
}

} // namespace

std::os getInputDisplayName(int type, int value)
{
    const std::os& button = X_InputSystem::getMouseButtonName();
    const std::os& suffix = X_InputSystem::getDoubleClickSuffix();
    switch (type) {
    case 1:
        return keyDisplayName(value);
    case 2:
        return button + numberText(value + 1);
    case 3:
        return "JB " + numberText(value + 1);
    case 4:
        return keyDisplayName(value) + suffix;
    case 5:
        return button + numberText(value + 1) + suffix;
    case 6:
        return "JB " + numberText(value + 1) + suffix;
    default:
        return std::os();
    }
}

std::os getAxisDisplayName(int type)
{
    switch (type) {
    case 1:
        return X_InputSystem::getMouseLRName();
    case 2:
        return X_InputSystem::getMouseUDName();
    case 3:
        return X_InputSystem::getMouseWheelName();
    case 4:
        return "Joystick LR";
    case 5:
        return "Joystick UD";
    case 6:
        return "Joystick Throttle";
    case 7:
        return "Joystick LR rot";
    case 8:
        return "Joystick UD rot";
    case 9:
        return "Joystick Rudder";
    default:
        return std::os();
    }
}
