// The Direct3D 8 headers and platform/win32's <windows.h> declare the same Win32 names; the plug-in includes both,
// in either order. This file includes windows.h first; D3D8HeaderOrderTest.cpp the other way round.
#include <windows.h>

#include <d3d8.h>

#include <gtest/gtest.h>

#include <type_traits>

namespace {
TEST(D3D8HeaderTest, windowsFirstThenDirect3DAgreeOnTheSharedNames)
{
    static_assert(std::is_same_v<HWND, HWND__*>);
    static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(HRESULT) == 4);
    const RECT rect{0, 0, 640, 480};
    EXPECT_EQ(rect.right, 640);
    EXPECT_EQ(TRUE, 1);
}
} // namespace
