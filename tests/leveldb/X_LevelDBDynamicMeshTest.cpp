/*
 * Checks how a dynamic mesh and its animations are read, evaluated and written back. The level
 * writer puts descriptions into memory files, the X_LevelDB classes read them, and the results are
 * held against the description or the file's bytes. The animation tests mostly read one record on
 * its own, while the last two tests go through a whole level. Evaluations give a reference to one
 * shared result, so a pose has to be compared or copied before the next one is computed.
 */
#include "leveldb/X_LevelDBDynamicMesh.h"
#include "leveldb/X_LevelDBLevel.h"
#include "tests/leveldb/LevelTestSupport.h"
#include "tools/levelwriter/LevelWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {
using namespace leveltest;
namespace lw = levelwriter;
using M43 = M_Matrix4x3Template<float>;
using V3 = M_Vector3Template<float>;

// Built row by row with the translation last: 90 degrees give a first row of about (0, 0, -1),
// with tiny remainders from the float pi.
M43 turnAroundY(float degrees, V3 at)
{
    const float a = degrees * 3.14159265f / 180.0f;
    return M43(std::cos(a), 0, -std::sin(a), 0, 1, 0, std::sin(a), 0, std::cos(a), at.x, at.y, at.z);
}

void expectNear(const M43& a, const M43& b, float tolerance = 1e-5f)
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(a.R[r][c], b.R[r][c], tolerance) << "row " << r << " column " << c;
        }
        EXPECT_NEAR(a.t[r], b.t[r], tolerance) << "translation " << r;
    }
}

// The file member is declared before the animation, so it is complete when the constructor body
// reads from it, and it stays alive for tests that compare the bytes.
struct ReadAnimation
{
    explicit ReadAnimation(const lw::AnimationDesc& desc)
        : file("lift.anim", [&](O_MemoryFile& f) { lw::writeAnimation(f, desc); })
    {
        animation.read(file.file());
    }
    NamedFile file;
    X_LevelDBDynamicMeshAnimation animation;
};

// Hands out a copy, so a test can change it freely. The animation climbs from (2, 0, 3) to (2, 4,
// 3) in 2 time units while making a quarter turn about Y.
lw::AnimationDesc up()
{
    return lw::makeSampleLevel().dynamicMeshes[0].animations[1];
}

TEST(XLevelDBDynamicMeshTest, animationFollowsItsCurvesBetweenStartAndEnd)
{
    const lw::AnimationDesc desc = up();
    ReadAnimation read(desc);
    const X_LevelDBDynamicMeshAnimation& a = read.animation;
    // The length comes from the table-driven inverse square root: close to, not exactly, 4.
    EXPECT_NEAR(a.getInverseDistance(), 0.25f, 1e-5);
    // The ends are compared exactly: outside the duration the stored poses must come back
    // unrounded. A NaN fails every ordered comparison, and it has to land on the start too.
    EXPECT_EQ(a.evaluate(0.0f), desc.start);
    EXPECT_EQ(a.evaluate(-1.0f), desc.start);
    EXPECT_EQ(a.evaluate(std::numeric_limits<float>::quiet_NaN()), desc.start);
    EXPECT_EQ(a.evaluate(2.0f), desc.end);
    EXPECT_EQ(a.evaluate(7.0f), desc.end);
    // Half-way: the path curve says 3 of the 4 units, the rotation curve half of the quarter turn.
    expectNear(a.evaluate(1.0f), turnAroundY(45.0f, {2, 3, 3}), 1e-4f);
    expectNear(a.evaluate(0.5f), turnAroundY(22.5f, {2, 1.5f, 3}), 1e-4f);

    O_MemoryFile out;
    read.animation.write(out);
    EXPECT_EQ(bytesOf(out), read.file.bytes());
}

TEST(XLevelDBDynamicMeshTest, evaluationsShareOneResult)
{
    ReadAnimation first(up());
    lw::AnimationDesc other = up();
    other.start = turnAroundY(10.0f, {1, 1, 1});
    ReadAnimation second(other);
    const M43& a = first.animation.evaluate(0.0f);
    const M43& b = second.animation.evaluate(0.0f);
    // Both references name the same storage, which is why the value seen through a is now the
    // second animation's start.
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(a, other.start) << "the second evaluation overwrote the first";
}

TEST(XLevelDBDynamicMeshTest, specialPathsOfTheAnimation)
{
    {
        SCOPED_TRACE("start and end at one place: the rotation still turns");
        lw::AnimationDesc desc = up();
        desc.end = turnAroundY(90.0f, {2, 0, 3});
        ReadAnimation read(desc);
        // The distance is 0 and has no inverse; 0 stands in for it, and the position must stay at
        // (2, 0, 3) instead of becoming infinite or NaN.
        EXPECT_EQ(read.animation.getInverseDistance(), 0.0f);
        expectNear(read.animation.evaluate(1.0f), turnAroundY(45.0f, {2, 0, 3}));
    }
    {
        SCOPED_TRACE("duration 0");
        lw::AnimationDesc desc = up();
        desc.duration = 0.0f;
        ReadAnimation read(desc);
        // A division by the duration must not show here: time 0 is still the start, and 0.001
        // already lies past the end.
        EXPECT_EQ(read.animation.evaluate(0.0f), desc.start);
        EXPECT_EQ(read.animation.evaluate(0.001f), desc.end);
    }
    {
        SCOPED_TRACE("the shorter way round");
        lw::AnimationDesc desc = up();
        // From 170 to -170 degrees it is 20 degrees one way and 340 the other. Half of the short
        // way is 180; the long way would pass through 0.
        desc.start = turnAroundY(170.0f, {});
        desc.end = turnAroundY(-170.0f, {});
        ReadAnimation read(desc);
        expectNear(read.animation.evaluate(1.0f), turnAroundY(180.0f, {}));
    }
}

TEST(XLevelDBDynamicMeshTest, quaternionsOfBothBranchesGiveTheRotationBack)
{
    const M43 trace0(0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0); // a third of a turn about (1, 1, 1)
    const X_LevelDBQuaternion q = X_LevelDBDynamicMeshAnimation::toQuaternion(trace0.R);
    // A turn of 120 degrees has w = cos 60 = 0.5, and sin 60 spread over the axis (1, 1, 1) gives
    // 0.5 for each other part. The signs are left open because q and -q are the same rotation.
    EXPECT_NEAR(std::fabs(q.w), 0.5f, 1e-6);
    EXPECT_NEAR(std::fabs(q.x), 0.5f, 1e-6);
    EXPECT_NEAR(std::fabs(q.y), 0.5f, 1e-6);
    EXPECT_NEAR(std::fabs(q.z), 0.5f, 1e-6);

    // The traces run from 3 for the identity down to -1 for half turns, where w is 0 and cannot
    // serve as a divisor. The three half turns have their largest diagonal element at Y, X and Z
    // in turn.
    const M43 kRotations[] = {M43(),
                              turnAroundY(90.0f, {}),
                              turnAroundY(180.0f, {}),
                              trace0,
                              M43(1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0),
                              M43(-1, 0, 0, 0, -1, 0, 0, 0, 1, 0, 0, 0)};
    for (const M43& m : kRotations) {
        lw::AnimationDesc desc = up();
        desc.start = m;
        desc.end = m;
        ReadAnimation read(desc);
        expectNear(read.animation.evaluate(1.0f), m);
    }
}

TEST(XLevelDBDynamicMeshTest, curvesOfMoreThanOneChannelAreRefused)
{
    lw::LevelDesc desc = lw::makeSampleLevel();
    desc.dynamicMeshes[0].animations[1].rotationCurve = {2, {{0, 1}, {1, 2}}};
    NamedFile file("levels/lift.lvl", [&](O_MemoryFile& f) { lw::writeLevel(f, desc); });
    X_LevelDBLevel level;
    const std::string text = failureOf<X_LevelDBException_BadRecord>([&] { level.read(file.file()); });
    EXPECT_NE(text.find("lift.lvl: X_LevelDBDynamicMeshContainer, record 'Lift.DO': "
                        "X_LevelDBDynamicMeshAnimationContainer, record 'Up': "
                        "dynamic-mesh animation: the rotation curve has 2 channels, 1 expected"),
              std::string::npos)
        << text;
}

TEST(XLevelDBDynamicMeshTest, dynamicMeshesKeepGeometryAnimationsAndFlags)
{
    lw::LevelDesc desc = lw::makeSampleLevel();
    lw::DynamicMeshDesc& lift = desc.dynamicMeshes[0];
    lift.mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    lift.mesh.normals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    lift.mesh.polygons = {{.key = 7, .firstCorner = 1, .cornerCount = 3}};
    lift.mesh.vectorMap = {{2, {1, 2, 3}}};
    // Corner 0 is a filler that the polygon skips with firstCorner 1. Its own corners 1 to 3 name
    // vertices 2, 1 and 0, so corner 0 of the polygon is vertex 2.
    desc.dynamicMeshCorners = {{}, {.vertexIndex = 2, .smooth = 1}, {.vertexIndex = 1}, {.vertexIndex = 0}};
    lift.flags = {true, false, true, false, true, false};
    NamedFile file("lift.lvl", [&](O_MemoryFile& f) { lw::writeLevel(f, desc); });
    X_LevelDBLevel level;
    level.read(file.file());

    const X_LevelDBDynamicMesh* mesh = level.getDynamicMeshContainer()->find("lift.do");
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(mesh->getFirstFlag());
    EXPECT_FALSE(mesh->getProjectilesCollide());
    EXPECT_TRUE(mesh->getSetsCollisionGroup());
    EXPECT_FALSE(mesh->getContinuousUpdate());
    EXPECT_TRUE(mesh->getKeepsDefaultCollisionGroup());
    EXPECT_FALSE(mesh->getProbesCollide());
    const X_LevelDBMeshPolygon* polygon = mesh->getStaticMesh()->getPolygons()->find(7);
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(polygon->getCornerVertex(0), 2) << "the dynamic meshes' own corner store";
    EXPECT_TRUE(polygon->isSmoothCorner(0));
    EXPECT_EQ(mesh->getStaticMesh()->getPolygons()->getVectorMap().at(2), V3(1, 2, 3));
    ASSERT_EQ(mesh->getAnimations()->getCount(), 2);
    EXPECT_EQ(*mesh->getAnimations()->findKeyOf(mesh->getAnimations()->find("UP")), "Up");
    EXPECT_EQ(mesh->getAnimations()->find("Down")->getEndMessages(), X_LevelDBMessageList{"Lift->A_Stop(Hum);"});

    O_MemoryFile out;
    level.write(out);
    EXPECT_EQ(bytesOf(out), file.bytes());
}
} // namespace
