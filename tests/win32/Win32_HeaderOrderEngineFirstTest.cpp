// The engine's Windows names before windows.h: one definition of each, whichever header comes first.

#include "P_WindowTypes.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <type_traits>

namespace {
TEST(Win32HeaderOrderTest, engineFirstThenWindowsAgreeOnTheSharedNames)
{
    static_assert(std::is_same_v<HWND, HWND__*>);
    static_assert(std::is_same_v<HRESULT, std::int32_t>);
    const RECT rect{1, 2, 3, 4};
    const MSG message{nullptr, WM_QUIT, 0, 0, 0, POINT{rect.left, rect.top}, 0};
    EXPECT_EQ(message.pt.y, 2);
    EXPECT_TRUE(FAILED(E_HANDLE));
}
} // namespace
