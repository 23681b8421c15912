/*
 * Checks how the colour types store, round, clamp and divide their channels. Each case builds its
 * own colours and compares whole values, so alpha is checked along with the other three.
 */
#include "G_Color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

TEST(GColorTest, bytesAreStoredBlueGreenRedAlpha)
{
    const G_Color c(0x11, 0x22, 0x33, 0x44);
    unsigned char bytes[4];
    std::memcpy(bytes, &c, 4);
    EXPECT_EQ(bytes[0], 0x33);
    EXPECT_EQ(bytes[1], 0x22);
    EXPECT_EQ(bytes[2], 0x11);
    EXPECT_EQ(bytes[3], 0x44);
    EXPECT_EQ(c.toARGB(), 0x44112233u);
    EXPECT_EQ(G_Color(), G_Color(0, 0, 0, 255)) << "the default colour is opaque black";
}

struct FloatToByte
{
    const char* name;
    float in;
    unsigned char out;
};

constexpr FloatToByte kFloatToByte[] = {
    {"rounds down below a half", 10.49f, 10}, {"rounds up from a half", 10.5f, 11},
    {"clamps above 255", 300.0f, 255},        {"clamps below 0", -4.0f, 0},
    {"255 stays 255", 255.0f, 255},
};

TEST(GColorTest, floatChannelsRoundToNearestAndClamp)
{
    for (const FloatToByte& row : kFloatToByte) {
        SCOPED_TRACE(row.name);
        // The start values 1, 2, 3, 4 appear in no row, so an assignment that skipped a channel
        // would show.
        G_Color c(1, 2, 3, 4);
        c = G_FColor(row.in, row.in, row.in, row.in);
        EXPECT_EQ(c, G_Color(row.out, row.out, row.out, row.out));
    }
    EXPECT_EQ(G_Color::toByte(std::nanf("")), 0) << "a NaN channel becomes 0, not garbage";
}

TEST(GColorTest, vectorAssignmentKeepsAlpha)
{
    G_Color c(0, 0, 0, 77);
    // 200.6 rounds to 201 and 999 clamps to 255; a vector has no fourth component, so alpha stays
    // 77.
    c = M_Vector3Template<float>(12.4f, 200.6f, 999.0f);
    EXPECT_EQ(c, G_Color(12, 201, 255, 77));
}

TEST(GColorTest, divisionIsBytewiseAndIgnoresZero)
{
    G_Color c(255, 157, 90, 255);
    c /= 2;
    // Halves are cut, not rounded: 157 / 2 gives 78, and alpha is divided too, 255 / 2 giving 127.
    EXPECT_EQ(c, G_Color(127, 78, 45, 127));
    c /= 0;
    EXPECT_EQ(c, G_Color(127, 78, 45, 127));
}

TEST(GColorTest, floatColourClampsEachChannel)
{
    EXPECT_EQ(G_FColor(-1.0f, 300.0f, 5.0f, 255.0f).clamped(), G_FColor(0.0f, 255.0f, 5.0f, 255.0f));
    EXPECT_EQ(G_FColor(G_Color(1, 2, 3, 4)), G_FColor(1.0f, 2.0f, 3.0f, 4.0f));
}

} // namespace
