/*
 * Checks that precision and rounding set through M_FPUControl are reported back and change real
 * arithmetic, and that a guard object leaving its scope restores the state it found.
 */
#include "M_FPUControl.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
TEST(MFPUControlTest, setStateIsReportedAndRestoredByTheGuard)
{
    M_FPUControl app;
    M_FPUControl::setPrecision(M_FPUControl::kPrecision53);
    M_FPUControl::setRounding(M_FPUControl::kRoundNearest);
    {
        M_FPUControl guard(0, 0);
        EXPECT_EQ(M_FPUControl::getPrecision(), M_FPUControl::kPrecision24);
        M_FPUControl::setRounding(M_FPUControl::kRoundTowardZero);
        EXPECT_EQ(M_FPUControl::getRounding(), M_FPUControl::kRoundTowardZero);
        // Read at run time: a compiler may fold the call assuming the default rounding mode.
        volatile double almostThree = 2.7;
        EXPECT_EQ(std::nearbyint(almostThree), 2.0) << "the rounding mode is the real one";
    }
    // The raw numbers pin the values behind kPrecision53 and kRoundNearest, set before the guard
    // existed.
    EXPECT_EQ(M_FPUControl::getPrecision(), 0x200);
    EXPECT_EQ(M_FPUControl::getRounding(), 0);
    volatile double half = 2.5;
    EXPECT_EQ(std::nearbyint(half), 2.0) << "back to nearest, ties to even";
}

TEST(MFPUControlTest, aForcedBadStateIsVisibleToTheFrameCheck)
{
    M_FPUControl restore;
    M_FPUControl::setPrecision(M_FPUControl::kPrecision64);
    M_FPUControl::setRounding(M_FPUControl::kRoundUp);
    // Built after the bad state is set, so the checks also show that constructing without
    // arguments does not reset it.
    const M_FPUControl check;
    EXPECT_NE(check.getPrecision(), 0x200);
    EXPECT_NE(check.getRounding(), 0);
}
} // namespace
