// The same names with the Windows stand-ins first.
#include <windows.h>

#include <d3d8.h>

#include "P_Driver.h"

#include <gtest/gtest.h>

namespace {
TEST(PWindowTypesTest, direct3DFirstThenEngineAgree)
{
    const RECT rect{0, 0, 640, 480};
    EXPECT_EQ(rect.bottom, 480);
    EXPECT_TRUE(FAILED(E_FAIL));
}
} // namespace
