/*
 * Tests the three-component vector and the fast inverse square root. Exact operations are compared
 * with values worked by hand, and the approximate length and root by their ratio to the true
 * value, which makes the tolerance a relative one. Zero vectors get cases of their own, since a
 * division by their length would give NaN.
 */
#include "M_Projection.h"
#include "M_Vector3Template.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
using V = M_Vector3Template<float>;

TEST(MVectorTest, negateFlipsSignBitsSoZeroBecomesNegativeZero)
{
    V v(0.0f, 1.0f, -2.0f);
    v.negate();
    EXPECT_TRUE(std::signbit(v.x));
    // Negative zero compares equal to zero, so this check alone would not show the flipped sign;
    // std::signbit does.
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, -1.0f);
    EXPECT_EQ(v.z, 2.0f);
    V zero;
    zero.negate();
    EXPECT_TRUE(std::signbit(zero.x) && std::signbit(zero.y) && std::signbit(zero.z));
}

TEST(MVectorTest, dotAndCrossFollowTheRightHandRule)
{
    const V a(1, 2, 3), b(4, 5, 6);
    EXPECT_EQ(a.dot(b), 32.0f);
    // Worked out: 2*6 - 3*5 = -3, 3*4 - 1*6 = 6 and 1*5 - 2*4 = -3.
    EXPECT_EQ(a.cross(b), V(-3, 6, -3));
    EXPECT_EQ(V(1, 0, 0).cross(V(0, 1, 0)), V(0, 0, 1));
}

TEST(MVectorTest, normalizeUsesAnExactRootAndLeavesZeroAlone)
{
    V v(3, 0, 4);
    v.normalize();
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
    V zero;
    zero.normalize();
    EXPECT_EQ(zero, V()) << "no NaN from a zero vector";
}

TEST(MVectorTest, fastLengthIsCloseAndZeroForTheZeroVector)
{
    EXPECT_EQ(V().length(), 0.0f);
    const float lengths[] = {1e-6f, 0.01f, 1.0f, 2.0f, 3.0f, 5.0f, 1234.5f, 1e6f};
    for (float expected : lengths) {
        // The three directions have length 1, for example 0.48, 0.6 and 0.64 with squares 0.2304 +
        // 0.36 + 0.4096 = 1, so the scaled vector has the length expected.
        for (const V& dir : {V(1, 0, 0), V(0.6f, 0.8f, 0), V(0.48f, 0.6f, 0.64f)}) {
            const float l = (dir * expected).length();
            EXPECT_NEAR(l / expected, 1.0f, 1e-4f) << "length " << expected;
        }
    }
}

TEST(MVectorTest, fastInverseSqrtStaysWithinTolerance)
{
    // Growing x by a factor instead of a fixed step gives about fifty samples per doubling over
    // the whole range. ASSERT stops at the first bad one.
    for (float x = 1e-4f; x < 1e5f; x *= 1.0137f) {
        const float expected = 1.0f / std::sqrt(x);
        ASSERT_NEAR(M_fastInverseSqrt(x) / expected, 1.0f, 1e-4f) << "x = " << x;
    }
}

TEST(MVectorTest, lerpHitsBothEnds)
{
    const V a(1, 2, 3), b(-4, 8, 0.5f);
    V out;
    out.lerp(a, 0.0f, b);
    EXPECT_EQ(out, a);
    out.lerp(a, 1.0f, b);
    EXPECT_EQ(out, b);
    // Halfway between 1 and -4 lies -1.5, between 2 and 8 lies 5, and between 3 and 0.5 lies 1.75.
    out.lerp(a, 0.5f, b);
    EXPECT_EQ(out, V(-1.5f, 5.0f, 1.75f));
}

TEST(MVectorTest, projectOntoKeepsThePartAlongTheDirection)
{
    struct Row
    {
        const char* name;
        V v;
        V n;
        V expected;
    };
    // The result is n times (v.n / n.n). In the first row that is (0, 2, 0) * 8 / 4 = (0, 4, 0),
    // so the length of n drops out. For a zero n the divisor is 0 and the result must still be
    // zero.
    const Row rows[] = {
        {"onto an axis of any length", {3, 4, 5}, {0, 2, 0}, {0, 4, 0}},
        {"against the direction", {-1, 1, 0}, {1, 0, 0}, {-1, 0, 0}},
        {"perpendicular", {0, 0, 7}, {1, 1, 0}, {0, 0, 0}},
        {"onto the zero vector", {1, 2, 3}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        V v = row.v;
        projectOnto(v, row.n);
        EXPECT_FLOAT_EQ(v.x, row.expected.x);
        EXPECT_FLOAT_EQ(v.y, row.expected.y);
        EXPECT_FLOAT_EQ(v.z, row.expected.z);
    }
}

TEST(MVectorTest, sharedConstants)
{
    EXPECT_EQ(V::zero(), V(0, 0, 0));
    EXPECT_EQ(V::up(), V(0, 1, 0));
}
} // namespace
