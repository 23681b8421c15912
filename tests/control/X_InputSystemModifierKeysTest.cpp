// The modifier keys of an input handle, as the player presses them: key events go through the platform's event
// queue and its message pump, the way the game window receives them.

#include "control/X_InputDeviceKeyboard.h"
#include "control/X_InputSystem.h"

#include <dinputtest.h>
#include <win32test.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

// Unlike a test that scripts the devices directly, these press virtual keys, so the path from a
// window event to the modifier bits is covered as a whole.
class XInputSystemModifierKeysTest : public ::testing::Test
{
protected:
    XInputSystemModifierKeysTest()
    {
        DInput_Test::setFocus(true);
        X_InputSystem::enableAll();
        m_input.activate();
    }
    ~XInputSystemModifierKeysTest() override
    {
        X_InputSystem::enableAll();
        // The typed keys are static and would otherwise still be there for the next test.
        X_InputDeviceKeyboard::flushTypedKeys();
        DInput_Test::reset();
    }

    // The keys go down or up, then the pump takes every event and the devices read, as a frame of the program does.
    static void press(std::initializer_list<int> keys, bool down)
    {
        for (const int key : keys) {
            Win32_Test::pushKey(nullptr, key, down);
        }
        MSG message;
        // The messages are taken off the queue but not dispatched; taking them is enough for the
        // update below to see the keys.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
        X_InputSystem::update(0.02f);
    }

    // As a member it is created before the constructor body runs, so the focus is set only after
    // the handle exists.
    X_InputSystem m_input{nullptr, nullptr};
};

TEST_F(XInputSystemModifierKeysTest, eachModifierSetsItsBitWhileHeldWhicheverSideIsPressed)
{
    const struct
    {
        std::vector<int> keys;
        int bits;
    } rows[] = {
        {{VK_CONTROL}, X_InputSystem::kCtrlKey},
        {{VK_RCONTROL}, X_InputSystem::kCtrlKey},
        {{VK_SHIFT}, X_InputSystem::kShiftKey},
        {{VK_RSHIFT}, X_InputSystem::kShiftKey},
        {{VK_MENU}, X_InputSystem::kAltKey},
        {{VK_RMENU}, X_InputSystem::kAltKey},
        {{VK_CONTROL, VK_SHIFT, VK_MENU}, X_InputSystem::kCtrlKey | X_InputSystem::kShiftKey | X_InputSystem::kAltKey},
        {{'C', VK_F9}, 0},
    };
    ASSERT_EQ(X_InputSystem::kCtrlKey, 1) << "the game mode reads Ctrl as bit 1";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bits);
        // Each key gets a pump and a frame of its own, so the bits of the combined row build up
        // over three frames.
        for (const int key : row.keys) {
            press({key}, true);
        }
        EXPECT_EQ(m_input.getModifierKeys(), row.bits);
        for (const int key : row.keys) {
            press({key}, false);
        }
        // One handle serves all rows, so a bit left set here would spoil the next row.
        EXPECT_EQ(m_input.getModifierKeys(), 0) << "released";
    }
}

TEST_F(XInputSystemModifierKeysTest, bothCtrlKeysMustBeReleasedBeforeCtrlCountsAsUp)
{
    press({VK_CONTROL, VK_RCONTROL}, true);
    // The left and right keys share one bit, so the bit may clear only when neither is held.
    press({VK_CONTROL}, false);
    EXPECT_EQ(m_input.getModifierKeys(), X_InputSystem::kCtrlKey) << "the right key still holds it";
    press({VK_RCONTROL}, false);
    EXPECT_EQ(m_input.getModifierKeys(), 0);
}

TEST_F(XInputSystemModifierKeysTest, anInactiveHandleOrDisabledInputSeesNoModifier)
{
    press({VK_CONTROL}, true);
    X_InputSystem other(nullptr, nullptr);
    EXPECT_EQ(other.getModifierKeys(), 0) << "never activated";
    // Ctrl stays held throughout; only the handle's activity and the global switch change, and the
    // bit returns without another frame once both are on.
    m_input.deactivate();
    EXPECT_EQ(m_input.getModifierKeys(), 0);
    m_input.activate();
    X_InputSystem::disableAll();
    EXPECT_EQ(m_input.getModifierKeys(), 0) << "the program lost the focus";
    X_InputSystem::enableAll();
    EXPECT_EQ(m_input.getModifierKeys(), X_InputSystem::kCtrlKey);
    // Ctrl is released through the same queue, so it is not left held after the test.
    press({VK_CONTROL}, false);
}
} // namespace
