#include "levelimport/X_LevelDBImportExit.h"

#include "tests/levelimport/ImportTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
using namespace importtest;
using V3 = M_Vector3Template<float>;
using Points = std::vector<V3>;

// Twice the signed area of the outline in the exit's plane axes (u, v): below 0 going clockwise.
double signedArea(const Points& hull, const V3& normal)
{
    V3 u = V3(1, 0, 0).cross(normal);
    if (u == V3()) {
        u = V3(0, 1, 0).cross(normal);
    }
    const V3 v = u.cross(normal);
    double area = 0.0;
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const V3& a = hull[i];
        const V3& b = hull[(i + 1) % hull.size()];
        area += static_cast<double>(a.dot(u)) * b.dot(v) - static_cast<double>(b.dot(u)) * a.dot(v);
    }
    return area;
}

TEST(XLevelDBImportExitTest, theHullKeepsTheCornersClockwiseWhateverTheOutlineHolds)
{
    const V3 z(0, 0, 1);
    const V3 x(1, 0, 0);
    // In the axes of normal z (u = -y, v = -x) the hull starts after, and ends on, the corner that sorts first:
    // the smallest u, and of those the largest v.
    const Points square{{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}};
    const Points squareHull = X_LevelDBImportExit::computeHull(square, z);
    ASSERT_EQ(squareHull.size(), 4u);
    EXPECT_EQ(squareHull.back(), V3(0, 1, 0));
    EXPECT_LT(signedArea(squareHull, z), 0.0);

    struct Case
    {
        const char* what;
        Points outline;
        V3 normal;
        Points expected;
    };
    const Points wall{{0, 0, 0}, {0, 2, 0}, {0, 2, 1}, {0, 0, 1}};
    const std::vector<Case> cases = {
        {"listed the other way round", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, z, squareHull},
        {"listed crosswise", {{1, 1, 0}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, z, squareHull},
        {"with a point inside", {{0, 1, 0}, {0.5f, 0.5f, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}}, z, squareHull},
        {"with a corner repeated", {{0, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}}, z, squareHull},
        {"with collinear points along an edge",
         {{0, 1, 0}, {0.25f, 1, 0}, {0.5f, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}},
         z,
         squareHull},
        {"an empty outline", {}, z, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(X_LevelDBImportExit::computeHull(c.outline, c.normal), c.expected) << c.what;
    }

    // A normal along x takes the second axis choice; the wall's hull is its four corners, clockwise too.
    for (const V3& normal : {x, V3(-1, 0, 0)}) {
        const Points hull = X_LevelDBImportExit::computeHull(wall, normal);
        ASSERT_EQ(hull.size(), 4u);
        EXPECT_TRUE(std::is_permutation(hull.begin(), hull.end(), wall.begin()));
        EXPECT_LT(signedArea(hull, normal), 0.0) << normal.x;
    }
}

TEST(XLevelDBImportExitTest, aLoadedExitHasItsHullAnInverseThatUndoesTheTransformAndNoRuntimeExit)
{
    ImportDesc desc = sampleImport();
    // Scaled and sheared: the inverse must not take the rotation for orthonormal.
    desc.level.exits[0].transform = M_Matrix4x3Template<float>(2, 0.5f, 0, 0, 1, 0.3f, 0.1f, 0, 3, 1, 2, 3);
    desc.level.exits[1].outline.push_back(desc.level.exits[1].outline[0]);
    const auto file = importFile("exits.lvl", desc);
    X_LevelDBImportLevel db;
    db.load(file->file());

    const auto* sheared = static_cast<const X_LevelDBImportExit*>(db.getExitContainer()->find("CellarToHall"));
    for (const V3& p : {V3(0, 0, 0), V3(1, -2, 5), V3(-7, 3, 0.5f)}) {
        const V3 back = sheared->getInverseTransform().transformPoint(sheared->getTransform().transformPoint(p));
        EXPECT_NEAR(back.x, p.x, 1e-4f);
        EXPECT_NEAR(back.y, p.y, 1e-4f);
        EXPECT_NEAR(back.z, p.z, 1e-4f);
    }
    EXPECT_EQ(sheared->getHull().size(), 4u);
    EXPECT_EQ(sheared->getRuntimeExit(), nullptr);

    const auto* plain = static_cast<const X_LevelDBImportExit*>(db.getExitContainer()->find("HallToCellar"));
    EXPECT_EQ(plain->getHull().size(), 4u) << "the repeated point is left out";
    M_Matrix4x3Template<float> identity;
    identity.t = V3(-10, 0, 0);
    EXPECT_EQ(plain->getInverseTransform(), identity) << "a translation's inverse is the opposite translation";
}

} // namespace
