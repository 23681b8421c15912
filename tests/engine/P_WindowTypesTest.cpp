// The engine's Windows names agree with the Windows stand-ins' when the engine comes first; the plug-in
// includes all three.
#include "P_Driver.h"

#include <d3d8.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <type_traits>

namespace {
TEST(PWindowTypesTest, engineFirstThenDirect3DAndWindowsAgree)
{
    static_assert(std::is_same_v<HWND, HWND__*>);
    const RECT rect{1, 2, 3, 4};
    const D3DRECT d3dRect{1, 2, 3, 4};
    EXPECT_EQ(rect.right, d3dRect.x2);
}
} // namespace
