// windows.h before the engine's and Direct3D's Windows names: one definition of each, whichever header comes first.

#include <windows.h>

#include "P_WindowTypes.h"
#include <d3d8.h>

#include <gtest/gtest.h>

namespace {
TEST(Win32HeaderOrderTest, windowsFirstThenEngineAndDirect3DAgreeOnTheSharedNames)
{
    LARGE_INTEGER version{};
    version.HighPart = 8;
    EXPECT_EQ(version.QuadPart >> 32, 8);
    const GUID none{};
    EXPECT_EQ(none.Data1, 0u);
    EXPECT_TRUE(SUCCEEDED(D3D_OK));
}
} // namespace
