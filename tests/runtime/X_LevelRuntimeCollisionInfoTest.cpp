/*
 * Builds collision records through constructors, reframe, merge and reset, and compares them with
 * values worked out by hand. Each row of the table pairs a function that makes a record with the
 * fields that record must have, and a single loop builds and checks them against one loaded world.
 * Vectors are rows multiplied from the left, so a matrix row is the direction its axis is carried
 * to. Quarter turns and whole-number shifts keep the expected values easy to follow on paper.
 */
#include "runtime/X_LevelRuntimeCollisionInfo.h"

#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"

#include "leveldb/X_LevelPolygon.h"
#include "levelimport/X_LevelDBImportRoom.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using V3 = M_Vector3Template<float>;
using M3 = M_Matrix3Template<float>;
using M43 = M_Matrix4x3Template<float>;
using Info = X_LevelRuntimeCollisionInfo;

// A quarter turn about y, exactly: the room x axis becomes level -z, the room z axis level x.
const M3 kTurn(0, 0, -1, 0, 1, 0, 1, 0, 0);
// Half a turn about y.
const M3 kHalfTurn(-1, 0, 0, 0, 1, 0, 0, 0, -1);

void collisionInfoExpectNear(const V3& actual, const V3& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

// Compares the rotation one row at a time through the vector overload above, so a failure names
// the row that is off.
void collisionInfoExpectNear(const M43& actual, const M43& expected, const std::string& what)
{
    for (int i = 0; i < 3; ++i) {
        collisionInfoExpectNear(actual.R[i], expected.R[i], what + ", rotation row " + std::to_string(i));
    }
    collisionInfoExpectNear(actual.t, expected.t, what + ", translation");
}

// The rooms and a hit polygon of a loaded world, with the sample database's materials.
struct Scene
{
    X_LevelDBRoom* roomA;
    X_LevelDBRoom* roomB;
    const X_LevelPolygon* wall;
};

struct Expected
{
    V3 position;
    V3 startFramePosition;
    V3 normal;
    V3 startFrameNormal;
    // Names a field of Scene and not a room itself; the check loop looks it up in the scene.
    X_LevelDBRoom* Scene::*room; // null member: no room
    M43 resultToStart;
    M43 startToResult;
    float distanceSquared;
    bool withPolygon;
    bool hit;
};

struct CollisionInfoCase
{
    const char* what;
    // A function and not a finished record, because two of the rows go on to call reframe or merge
    // on what they built.
    std::function<Info(const Scene&)> make;
    Expected expected;
};

TEST(XLevelRuntimeCollisionInfoTest, constructorsReframeAndMergeGiveTheWorkedValues)
{
    testworld::LoadedWorld world(testworld::fourRooms(), testworld::sampleSharedDB());
    const Scene scene{&world.room("A"), &world.room("B"), &world.polygon("A.east.0")};
    // Without a material, the check that a hit on a polygon takes it would compare null with null
    // and prove nothing.
    ASSERT_NE(scene.wall->getMaterial(), nullptr);

    // Carries (1, 2, 3) to (3, 2, -1) by the turn and then to (8, 2, -1) by the shift.
    const M43 turnThenShift(kTurn, V3(5, 0, 0));
    // The inverse: the transposed turn carries the shift (5, 0, 0) to (0, 0, 5), which is then
    // negated.
    const M43 turnBack(kTurn.transposed(), V3(0, 0, -5));
    const CollisionInfoCase cases[] = {
        {"default record: reset, identity, counts as a hit",
         [](const Scene&) { return Info(); },
         {{}, {}, {}, {}, nullptr, M43(), M43(), -1.0f, false, true}},
        {"hit without polygon: start frame through the transform, unit normals",
         [&](const Scene& s) { return Info(V3(1, 2, 3), V3(0, 0, 2), turnThenShift, nullptr, s.roomA, 4.0f, nullptr); },
         {{1, 2, 3}, {8, 2, -1}, {0, 0, 1}, {1, 0, 0}, &Scene::roomA, turnThenShift, turnBack, 4.0f, false, true}},
        {"hit with a zero normal keeps it zero",
         [](const Scene& s) { return Info(V3(1, 2, 3), V3(), M43(), nullptr, s.roomA, 0.0f, nullptr); },
         {{1, 2, 3}, {1, 2, 3}, {}, {}, &Scene::roomA, M43(), M43(), 0.0f, false, true}},
        {"hit on a polygon takes its material",
         [](const Scene& s) { return Info(V3(9.5f, 5, 5), V3(-3, 0, 0), M43(), nullptr, s.roomA, 2.25f, s.wall); },
         {{9.5f, 5, 5}, {9.5f, 5, 5}, {-1, 0, 0}, {-1, 0, 0}, &Scene::roomA, M43(), M43(), 2.25f, true, true}},
        {"no hit with the identity",
         [](const Scene& s) { return Info(V3(1, 2, 3), M43(), s.roomB); },
         {{1, 2, 3}, {1, 2, 3}, {}, {}, &Scene::roomB, M43(), M43(), 3.4028235e38f, false, false}},
        {"reframe: the old turn first, then the extra translation",
         [](const Scene& s) {
             Info info(V3(1, 0, 0), V3(1, 0, 0), M43(kTurn, V3()), nullptr, s.roomA, 1.0f, nullptr);
             // The position is replaced, while the normal (1, 0, 0) is turned to (0, 0, -1). The
             // old turn takes (1, 2, 3) to (3, 2, -1) and the shift then gives (3, 2, 6). With the
             // shift first, the turn would carry (0, 0, 7) to (7, 0, 0) instead.
             info.reframe(V3(1, 2, 3), M43(M3(), V3(0, 0, 7)), kTurn, s.roomB);
             return info;
         },
         {{1, 2, 3},
          {3, 2, 6},
          {0, 0, -1},
          {-1, 0, 0},
          &Scene::roomB,
          M43(kTurn, V3(0, 0, 7)),
          M43(kTurn.transposed(), V3(7, 0, 0)),
          1.0f,
          false,
          true}},
        {"merge of a continuation through an exit: its transform first, the hit kept",
         [](const Scene& s) {
             Info info(V3(9, 1, 1), V3(1, 0, 0), M43(kTurn, V3(0, 0, 7)), nullptr, s.roomA, 2.25f, s.wall);
             // The continuation's shift (-10, 0, 0) goes through the first record's turn as (0, 0,
             // 10) and gains its (0, 0, 7), which makes 17. Two quarter turns make the half turn.
             // The start-frame normal stays (0, 0, -1), so in the new frame the normal has to read
             // (0, 0, 1).
             info.merge(Info(V3(1, 1, 1), M43(kTurn, V3(-10, 0, 0)), s.roomB));
             return info;
         },
         {{1, 1, 1},
          {-1, 1, 16},
          {0, 0, 1},
          {0, 0, -1},
          &Scene::roomB,
          M43(kHalfTurn, V3(0, 0, 17)),
          M43(kHalfTurn, V3(0, 0, 17)),
          2.25f,
          true,
          true}},
    };
    for (const CollisionInfoCase& c : cases) {
        const Info info = c.make(scene);
        const Expected& e = c.expected;
        collisionInfoExpectNear(info.position, e.position, std::string(c.what) + ": position");
        collisionInfoExpectNear(info.startFramePosition, e.startFramePosition,
                                std::string(c.what) + ": start-frame position");
        collisionInfoExpectNear(info.normal, e.normal, std::string(c.what) + ": normal");
        collisionInfoExpectNear(info.startFrameNormal, e.startFrameNormal,
                                std::string(c.what) + ": start-frame normal");
        collisionInfoExpectNear(info.resultToStart, e.resultToStart, std::string(c.what) + ": resultToStart");
        collisionInfoExpectNear(info.startToResult, e.startToResult, std::string(c.what) + ": startToResult");
        // A null pointer to member means no room and must not be applied to the scene.
        EXPECT_EQ(info.room, e.room ? scene.*(e.room) : nullptr) << c.what;
        EXPECT_EQ(info.hitObject, nullptr) << c.what;
        // Compared exactly, since the distance is handed through and not computed.
        EXPECT_EQ(info.distanceSquared, e.distanceSquared) << c.what;
        EXPECT_EQ(info.polygon, e.withPolygon ? scene.wall : nullptr) << c.what;
        EXPECT_EQ(info.polygonMaterial, e.withPolygon ? scene.wall->getMaterial() : nullptr) << c.what;
        EXPECT_EQ(info.isHit(), e.hit) << c.what;
    }
}

TEST(XLevelRuntimeCollisionInfoTest, resetClearsTheResultButKeepsWhereAndHow)
{
    const M43 shift(M3(), V3(0, 0, 7));
    // The shift puts the start-frame position at (1, 2, 10), which reset has to leave standing.
    Info info(V3(1, 2, 3), V3(0, 1, 0), shift, nullptr, nullptr, 4.0f, nullptr);
    info.reset();
    // The same distance a default-constructed record has.
    EXPECT_EQ(info.distanceSquared, -1.0f);
    EXPECT_EQ(info.normal, V3());
    EXPECT_EQ(info.startFrameNormal, V3());
    EXPECT_EQ(info.position, V3(1, 2, 3));
    EXPECT_EQ(info.startFramePosition, V3(1, 2, 10));
    EXPECT_EQ(info.resultToStart, shift);
}

} // namespace
