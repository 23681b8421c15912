/*
 * Checks that key and mouse names are loaded from an input.txt in the current folder and kept as
 * static data of the input system. Each case writes its file into a scratch folder, makes that
 * folder current, loads, and then asks for names by scan code or through the getters. A failed
 * load must name the file in its error and leave no key name to be found.
 */
#include "control/X_InputSystem.h"

#include "tests/support/ScratchDir.h"

#include "O_Exception.h"
#include "O_File.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(XInputSystemKeyNamesTest, inputTxtNamesKeysAndMouseInputsAndALaterBlockWins)
{
    const ScratchDir folder;
    // Scan code 1 appears twice, and the block for 200 stands between the two, so the later name
    // must replace the earlier one even when they are not adjacent.
    folder.write("input.txt", "[key]\n{\n    ScanCode = 1\n    KeyName = \"Esc\"\n}\n"
                              "[key]\n{\n    ScanCode = 200\n    KeyName = \"Up\"\n}\n"
                              "[key]\n{\n    ScanCode = 1\n    KeyName = \"Escape\"\n}\n"
                              "[names]\n{\n    MouseButtonName = \"Mouse \"\n    DoubleClick = \" twice\"\n}\n");
    const O_FileDirectoryChange in(folder.path().string().c_str());
    X_InputSystem::loadKeyNames();
    std::os name;
    ASSERT_TRUE(X_InputSystem::findKeyName(1, name));
    EXPECT_EQ(name, "Escape");
    ASSERT_TRUE(X_InputSystem::findKeyName(200, name));
    EXPECT_EQ(name, "Up");
    // Code 57 has no block, so the search reports false.
    EXPECT_FALSE(X_InputSystem::findKeyName(57, name));
    EXPECT_EQ(X_InputSystem::getMouseButtonName(), "Mouse ");
    EXPECT_EQ(X_InputSystem::getDoubleClickSuffix(), " twice");
    EXPECT_EQ(X_InputSystem::getMouseWheelName(), "") << "absent names are empty";
}

TEST(XInputSystemKeyNamesTest, aMissingOrBrokenFileIsReportedByNameAndLeavesNoNames)
{
    const struct
    {
        const char* name;
        const char* text; // null: no file
    } rows[] = {
        {"no file", nullptr},
        {"a scan code that is no number", "[key]\n{\n    ScanCode = Esc\n    KeyName = \"Esc\"\n}\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ScratchDir folder;
        if (row.text) {
            folder.write("input.txt", row.text);
        }
        const O_FileDirectoryChange in(folder.path().string().c_str());
        try {
            X_InputSystem::loadKeyNames();
            ADD_FAILURE() << "input.txt was read";
        } catch (O_Exception* e) {
            EXPECT_NE(std::string(e->getErrorMessage()).find("input.txt"), std::string::npos) << e->getErrorMessage();
        }
        std::os name;
        // Names are static, so a failed load must also drop what an earlier load left behind, such
        // as a name for code 1.
        EXPECT_FALSE(X_InputSystem::findKeyName(1, name));
    }
}
} // namespace
