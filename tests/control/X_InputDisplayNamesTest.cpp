// The names the control screens and tips show for bound inputs: keys by the system's name, else input.txt's, else
// their scan code; mouse and joystick buttons with their number and the double-click suffix; the axes.

#include "control/X_InputDisplayNames.h"
#include "control/X_InputSystem.h"

#include "tests/support/ScratchDir.h"

#include "O_File.h"

#include <gtest/gtest.h>

namespace {

TEST(XInputDisplayNamesTest, bindingInputsAreNamedByTypeAndValue)
{
    const ScratchDir folder;
    folder.write("input.txt", "[key]\n{\n    ScanCode = 132\n    KeyName = \"Pad Ding\"\n}\n"
                              "[names]\n{\n    MouseButtonName = \"Mouse \"\n    MouseWheelName = \"Wheel\"\n"
                              "    MouseLRName = \"Mouse LR\"\n    MouseUDName = \"Mouse UD\"\n"
                              "    DoubleClick = \" (2x)\"\n}\n");
    const O_FileDirectoryChange in(folder.path().string().c_str());
    X_InputSystem::loadKeyNames();
    const struct
    {
        int type;
        int value;
        const char* name;
    } rows[] = {
        {1, 57, "Space"},        // the system's name
        {1, 0x9D, "Right Ctrl"}, // an extended key
        {1, 132, "Pad Ding"},    // no system name: input.txt's
        {1, 250, "250"},         // neither: the scan code
        {2, 0, "Mouse 1"},
        {3, 4, "JB 5"},
        {4, 57, "Space (2x)"},
        {4, 250, "250 (2x)"},
        {5, 1, "Mouse 2 (2x)"},
        {6, 0, "JB 1 (2x)"},
        {7, 1, ""},
        {0, 1, ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(getInputDisplayName(row.type, row.value), row.name) << row.type << " " << row.value;
    }
    const char* axes[] = {"",
                          "Mouse LR",
                          "Mouse UD",
                          "Wheel",
                          "Joystick LR",
                          "Joystick UD",
                          "Joystick Throttle",
                          "Joystick LR rot",
                          "Joystick UD rot",
                          "Joystick Rudder",
                          ""};
    for (int type = 0; type <= 10; ++type) {
        EXPECT_EQ(getAxisDisplayName(type), axes[type]) << type;
    }
}

} // namespace
