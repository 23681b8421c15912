/*
 * Loads the display names of keys and mouse inputs from a script into one shared table and hands
 * them out. loadKeyNames replaces the whole table; until it has succeeded, findKeyName finds
 * nothing and the other getters give empty texts.
 */
#include "control/X_InputSystem.h"

#include "O_Script.h"

#include <map>

namespace {
constexpr unsigned kNameCapacity = 256;

struct KeyNames
{
    std::map<int, std::os> keys;
    std::os mouseButton;
    std::os mouseWheel;
    std::os mouseLR;
    std::os mouseUD;
    std::os doubleClick;
};

// Class-wide: the key names every input system shows, read by loadKeyNames from "input.txt". Made on first use.
KeyNames& keyNames()
{
    static KeyNames names;
    return names;
}

KeyNames readKeyNames(O_Script& script)
{
    KeyNames read;
    for (int i = 0, n = script.count("key"); i < n; ++i) {
        // Declared inside the loop so that no value carries over from the block before.
        int scanCode = 0;
        char name[kNameCapacity] = "";
        const O_Script::Variables variables[] = {
            {"ScanCode", &scanCode, "0", O_Script::t_int},
            {"KeyName", name, "", O_Script::t_string, kNameCapacity},
            {},
        };
        script.parse(variables, "key", i, true);
        // When two blocks give the same scan code, the later one wins.
        read.keys[scanCode] = name;
    }
    if (script.count("names") > 0) {
        // The rows are matched by index with the assignments below, so the two orders must change
        // together.
        char texts[5][kNameCapacity] = {};
        const O_Script::Variables variables[] = {
            {"MouseButtonName", texts[0], "", O_Script::t_string, kNameCapacity},
            {"MouseWheelName", texts[1], "", O_Script::t_string, kNameCapacity},
            {"MouseLRName", texts[2], "", O_Script::t_string, kNameCapacity},
            {"MouseUDName", texts[3], "", O_Script::t_string, kNameCapacity},
            {"DoubleClick", texts[4], "", O_Script::t_string, kNameCapacity},
            {},
        };
        script.parse(variables, "names", 0, true);
        read.mouseButton = texts[0];
        read.mouseWheel = texts[1];
        read.mouseLR = texts[2];
        read.mouseUD = texts[3];
        read.doubleClick = texts[4];
    }
    return read;
}
} // namespace

void X_InputSystem::loadKeyNames()
{
    // Emptied before the script is opened, so that an exception leaves no names from an earlier
    // load. The new ones are gathered apart and stored only when complete.
    keyNames() = KeyNames();
    O_Script script("input.txt");
    keyNames() = readKeyNames(script);
}

bool X_InputSystem::findKeyName(int scanCode, std::os& name)
{
    // Uses find because indexing the map would add an empty entry for each unknown code.
    const auto found = keyNames().keys.find(scanCode);
    if (found == keyNames().keys.end()) {
        return false;
    }
    name = found->second;
    return true;
}

// The reference stays valid, but its text changes with the next loadKeyNames.
const std::os& X_InputSystem::getMouseButtonName()
{
    return keyNames().mouseButton;
}

const std::os& X_InputSystem::getMouseWheelName()
{
    return keyNames().mouseWheel;
}

const std::os& X_InputSystem::getMouseLRName()
{
    return keyNames().mouseLR;
}

const std::os& X_InputSystem::getMouseUDName()
{
    return keyNames().mouseUD;
}

const std::os& X_InputSystem::getDoubleClickSuffix()
{
    return keyNames().doubleClick;
}
