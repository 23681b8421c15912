/*
 * Includes the Direct3D header before the Windows one and checks that HWND, BOOL, NMHDR and FAILED
 * still compile and agree.
 */
#include <d3d8.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <type_traits>

namespace {
TEST(D3D8HeaderTest, direct3DFirstThenWindowsAgreeOnTheSharedNames)
{
    static_assert(std::is_same_v<HWND, HWND__*>);
    static_assert(std::is_same_v<BOOL, int>);
    const NMHDR header{nullptr, 0, 0};
    EXPECT_EQ(header.hwndFrom, HWND(nullptr));
    EXPECT_TRUE(FAILED(D3DERR_INVALIDCALL));
}
} // namespace
