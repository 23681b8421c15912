/*
 * Tests a plane held as a normal and a point on it: how it is built, which side a point lies on,
 * and whether a movement heads for it. Distances are positive on the side the normal points to.
 * The approach test runs a table of cases against one plane, the others work on small planes of
 * their own.
 */
#include "M_Plane3Template.h"

#include <gtest/gtest.h>

namespace {
using V = M_Vector3Template<float>;
using Plane = M_Plane3Template<float>;

// One case for movesToward(): a start point, a direction of movement and the answer expected for
// the plane y = 1.
struct Approach
{
    const char* name;
    V point;
    V direction;
    bool expected;
};

// Plane y = 1 facing up.
constexpr Approach kApproaches[] = {
    {"in front, moving toward it", {0, 3, 0}, {0, -1, 0}, true},
    {"in front, moving away", {0, 3, 0}, {0, 1, 0}, false},
    {"behind, moving out through it", {0, -2, 0}, {0, 1, 0}, true},
    {"behind, moving further back", {0, -2, 0}, {0, -1, 0}, false},
    {"on the plane, moving out", {5, 1, 5}, {0, 1, 0}, true},
    {"on the plane, moving in", {5, 1, 5}, {0, -1, 0}, false},
    {"in front, moving along it", {0, 3, 0}, {1, 0, 0}, false},
};

// The answer is true when the direction goes against the side the point is on. A point exactly on
// the plane counts as behind it, so moving out along the normal is true and moving in is false.
TEST(MPlaneTest, approachTestCoversEachSideAndDirection)
{
    const Plane plane(V(0, 5, 0), V(0, 1, 0));
    for (const Approach& row : kApproaches) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(plane.movesToward(row.point, row.direction), row.expected);
    }
}

TEST(MPlaneTest, constructionNormalisesAndDistanceIsSigned)
{
    const Plane plane(V(0, 0, 3), V(0, 0, 2));
    EXPECT_EQ(plane.getNormal(), V(0, 0, 1));
    // The normal is scaled to (0, 0, 1) first, so the distance is 5 - 2 = 3; with the raw length
    // it would be 6.
    EXPECT_FLOAT_EQ(plane.distance(V(9, 9, 5)), 3.0f);
    EXPECT_FLOAT_EQ(plane.distance(V(0, 0, -1)), -3.0f);

    const Plane standard;
    EXPECT_EQ(standard.getNormal(), V(0, 1, 0));
    EXPECT_EQ(standard.getPoint(), V());

    // The normal is the cross product of the edges to the second and third point, (1, 0, 0) x (0,
    // 0, -1) = (0, 1, 0), so the order of the points decides the side.
    const Plane byPoints(V(0, 0, 0), V(1, 0, 0), V(0, 0, -1));
    EXPECT_EQ(byPoints.getNormal(), V(0, 1, 0));
}

TEST(MPlaneTest, virtualOperationsChangeOnlyTheNormal)
{
    Plane plane(V(0, 1, 0), V(1, 2, 3));
    // setRawNormal() stores the vector at its length of 4, where setNormal() scales it to 1.
    plane.setRawNormal(V(0, 4, 0));
    EXPECT_EQ(plane.getNormal(), V(0, 4, 0));
    plane.setNormal(V(0, 4, 0));
    EXPECT_EQ(plane.getNormal(), V(0, 1, 0));
    M_Matrix3Template<float> swapXY(0, 1, 0, 1, 0, 0, 0, 0, 1);
    plane.rotate(swapXY);
    EXPECT_EQ(plane.getNormal(), V(1, 0, 0));
    EXPECT_EQ(plane.getPoint(), V(1, 2, 3));
}

TEST(MPlaneTest, projectRemovesTheNormalComponent)
{
    const Plane plane(V(0, 1, 0), V(7, 7, 7));
    // The plane's own point (7, 7, 7) plays no part: (3, -4, 5) loses its y part of -4 and nothing
    // else.
    EXPECT_EQ(plane.project(V(3, -4, 5)), V(3, 0, 5));
}
} // namespace
