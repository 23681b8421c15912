#include "runtime/X_LevelRuntimeRoom.h"
#include "runtime/X_LevelRuntimeShapes.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"

#include "levelimport/X_LevelDBImportExit.h"
#include "levelimport/X_LevelDBImportLevel.h"

#include "M_FastInverseSqrt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {
using namespace testworld;
using M3f = M_Matrix3Template<float>;
using M43f = M_Matrix4x3Template<float>;
using Info = X_LevelRuntimeCollisionInfo;

void contactsExpectNear(const V3& a, const V3& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

class ContactsBall final : public X_LevelRuntimeSphereObjectBase
{
public:
    using X_LevelRuntimeSphereObjectBase::X_LevelRuntimeSphereObjectBase;
    int getClassID() const override { return 41; }
};

class ContactsRoomWorld
{
public:
    explicit ContactsRoomWorld(const WorldDesc& desc) : world(desc, sampleSharedDB())
    {
        rooms.build(&world.level(), {0, 1, 0});
    }
    X_LevelRuntimeRoom* room(const char* name) const { return rooms.findRoomByName(name); }
    // A point given in A's frame, carried into B's.
    V3 inB(const V3& p) const { return world.exit("AToB").getTransform().transformPoint(p); }

    RecordingEngine engine;
    LoadedWorld world;
    X_LevelRuntimeRoomContainer rooms;
};

std::vector<const X_LevelRuntimeObjectBase*> objectsOf(const std::vector<X_LevelRuntimeContact>& contacts)
{
    std::vector<const X_LevelRuntimeObjectBase*> objects;
    for (const X_LevelRuntimeContact& c : contacts) {
        objects.push_back(c.getObject());
    }
    return objects;
}

TEST(XLevelRuntimeContactsTest, aMoverListsTheTouchableObjectsOfTheRoomsItsSweepEntered)
{
    ContactsRoomWorld w(fourRooms());
    ContactsBall mover(0.5f, w.room("A"), V3(8, 2, 5), M3f(), 0);
    ContactsBall ahead(0.3f, w.room("A"), V3(8, 2, 8), M3f(), 0);
    ContactsBall behind(0.3f, w.room("A"), V3(8, 2, 2), M3f(), 0);
    ContactsBall untouchable(0.3f, w.room("A"), V3(8, 2, 7), M3f(), 0);
    ContactsBall overPortal(0.3f, w.room("A"), V3(10, 2, 5), M3f(), 0);
    ContactsBall inB(0.3f, w.room("B"), w.inB(V3(10.6f, 2, 6)), M3f(), 0);
    for (ContactsBall* b : {&ahead, &behind, &overPortal, &inB}) {
        b->setTouchable(true);
    }
    ASSERT_EQ(overPortal.getRoomMembershipCount(), 2);
    Info record;

    // Not sensing: nothing.
    mover.move(V3(8, 2, 6), record, false);
    EXPECT_TRUE(mover.gatherContacts().empty());

    // Within A: B's object is not listed, however near; behind the mover the key is negative.
    mover.setSensesContacts(true);
    mover.move(V3(8, 2, 6), record, false);
    std::vector<X_LevelRuntimeContact> contacts = mover.gatherContacts();
    EXPECT_EQ(objectsOf(contacts), (std::vector<const X_LevelRuntimeObjectBase*>{&behind, &overPortal, &ahead}));
    EXPECT_FLOAT_EQ(contacts[0].getSortKey(), -4.0f);
    EXPECT_FLOAT_EQ(contacts[2].getSortKey(), 2.0f);

    // A sweep into B too: the object linked in both rooms is listed once, B's object carried into A's frame.
    mover.move(V3(9.8f, 2, 6), record, false);
    ASSERT_GE(mover.getSweptRooms().size(), 2u);
    contacts = mover.gatherContacts();
    EXPECT_EQ(contacts.size(), 4u);
    int portalCount = 0;
    for (const X_LevelRuntimeContact& c : contacts) {
        portalCount += c.getObject() == &overPortal;
        if (c.getObject() == &inB) {
            contactsExpectNear(c.getTransform().transformPoint(inB.getPosition()), V3(10.6f, 2, 6));
        }
    }
    EXPECT_EQ(portalCount, 1);
    for (ContactsBall* b : {&ahead, &behind, &overPortal, &inB}) {
        EXPECT_FALSE(b->hasContactMark());
    }
}

TEST(XLevelRuntimeContactsTest, equalKeysListTheHigherAddressFirst)
{
    ContactsRoomWorld w(fourRooms());
    auto pair = std::make_unique<ContactsBall[]>(2);
    ContactsBall mover(0.5f, w.room("A"), V3(5, 2, 5), M3f(), 0);
    pair[0].reinitialise(0.3f, w.room("A"), V3(4, 2, 7), M3f(), 0);
    pair[1].reinitialise(0.3f, w.room("A"), V3(6, 2, 7), M3f(), 0);
    pair[0].setTouchable(true);
    pair[1].setTouchable(true);
    mover.setSensesContacts(true);
    Info record;
    mover.move(V3(5, 2, 6), record, false);
    EXPECT_EQ(objectsOf(mover.gatherContacts()), (std::vector<const X_LevelRuntimeObjectBase*>{&pair[1], &pair[0]}));
}

TEST(XLevelRuntimeContactsTest, hitTargetsWithinASphereAcrossExits)
{
    ContactsRoomWorld w(fourRooms());
    const V3 centre(5, 2, 5);
    ContactsBall notReached(1.0f, w.room("A"), centre + V3(1.5f, 0, 0), M3f(),
                            X_LevelRuntimeObjectBase::kNoCollisionClasses);
    ContactsBall reached(1.0f, w.room("A"), centre + V3(-1.4f, 0, 0), M3f(),
                         X_LevelRuntimeObjectBase::kNoCollisionClasses);
    ContactsBall notTarget(1.0f, w.room("A"), centre + V3(0, 0, 1), M3f(),
                           X_LevelRuntimeObjectBase::kNoCollisionClasses);
    for (ContactsBall* b : {&notReached, &reached}) {
        b->setHitTarget(true);
    }
    std::vector<X_LevelRuntimeContact> out;
    gatherHitTargetsInSphere(w.room("A"), centre, 1.0f, out);
    ASSERT_EQ(objectsOf(out), (std::vector<const X_LevelRuntimeObjectBase*>{&reached}));
    EXPECT_NEAR(out[0].getSortKey(), 1.4f, 1e-5f);

    // Across the portal, each target once (the one over the portal is linked in both rooms).
    ContactsBall overPortal(0.3f, w.room("A"), V3(10, 2, 5), M3f(), 0);
    ContactsBall inB(0.3f, w.room("B"), w.inB(V3(11, 2, 5)), M3f(), 0);
    overPortal.setHitTarget(true);
    inB.setHitTarget(true);
    gatherHitTargetsInSphere(w.room("A"), V3(9.2f, 2, 5), 2.0f, out);
    ASSERT_EQ(objectsOf(out), (std::vector<const X_LevelRuntimeObjectBase*>{&overPortal, &inB}));
    contactsExpectNear(out[1].getTransform().transformPoint(inB.getPosition()), V3(11, 2, 5));
}

TEST(XLevelRuntimeCapsuleSweepTest, pointAgainstCapsule)
{
    const M43f capsule; // at the origin, its axis along y
    const V3 w(0, 1, 0);
    struct Case
    {
        const char* what;
        V3 start;
        V3 motion;
        bool hit;
        float fraction;
        V3 point;
        V3 normal;
    };
    const Case cases[] = {
        {"inside the cylinder, toward the axis", {0.3f, 0, 0}, {-0.2f, 0, 0}, true, 0, {0.3f, 0, 0}, {1, 0, 0}},
        {"inside the cylinder, away from it", {0.3f, 0, 0}, {0.2f, 0, 0}, true, 1, {0.3f, 0, 0}, {1, 0, 0}},
        {"along the axis from above", {0, 3, 0}, {0, -3, 0}, true, 0.5f, {0, 1.5f, 0}, {0, 1, 0}},
        {"along the axis from below", {0, -3, 0}, {0, 3, 0}, true, 0.5f, {0, -1.5f, 0}, {0, -1, 0}},
        {"against the side", {2, 0.5f, 0}, {-2, 0, 0}, true, 0.75f, {0.5f, 0.5f, 0}, {1, 0, 0}},
        {"on the axis: the fallback normal", {0, 1, 0}, {0, 0, 1}, true, 1, {0, 1, 0}, {1, 0, 0}},
        {"passing beside", {0.6f, 0, -2}, {0, 0, 4}, false, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float t = -1;
        V3 point;
        V3 normal;
        EXPECT_EQ(sweepPointAgainstCapsule(c.start, c.motion, capsule, 0.5f, w, &t, &point, &normal), c.hit);
        if (c.hit) {
            EXPECT_NEAR(t, c.fraction, 1e-5f);
            contactsExpectNear(point, c.point);
            contactsExpectNear(normal, c.normal);
        }
    }

    // A capsule lying along x (turned 90° about z): the side is now above it.
    M43f lying;
    lying.R.row[0] = V3(0, -1, 0);
    lying.R.row[1] = V3(1, 0, 0);
    lying.R.row[2] = V3(0, 0, 1);
    float t = -1;
    V3 normal;
    EXPECT_TRUE(sweepPointAgainstCapsule({0.5f, 2, 0}, {0, -2, 0}, lying, 0.5f, {1, 0, 0}, &t, nullptr, &normal));
    EXPECT_NEAR(t, 0.75f, 1e-5f);
    contactsExpectNear(normal, V3(0, 1, 0));
}

TEST(XLevelRuntimeCapsuleSweepTest, sphereCapsuleAndReversedForms)
{
    float t = -1;
    V3 point;
    V3 normal;
    EXPECT_TRUE(sweepSphereAgainstCapsule({2, 0, 0}, {-2, 0, 0}, 0.25f, M43f(), 0.25f, {0, 1, 0}, &t, &point, &normal));
    EXPECT_NEAR(t, 0.75f, 1e-5f);

    // Half axes add: two upright capsules of half axis 0.5 meet like a point and one of half axis 1.
    const M43f moving(M3f(), V3(2, 0.9f, 0));
    EXPECT_TRUE(sweepCapsuleAgainstCapsule(moving, {-2, 0, 0}, 0.25f, {0, 0.5f, 0}, M43f(), 0.25f, {0, 0.5f, 0}, &t,
                                           &point, &normal));
    EXPECT_NEAR(t, 0.75f, 1e-5f);
    contactsExpectNear(normal, V3(1, 0, 0));
    EXPECT_FALSE(sweepCapsuleAgainstCapsule(M43f(M3f(), V3(2, 1.6f, 0)), {-2, 0, 0}, 0.25f, {0, 0.5f, 0}, M43f(), 0.25f,
                                            {0, 0.5f, 0}, &t, &point, &normal));

    // The capsule at (2, 0, 0) moving onto the sphere at the origin: it stops a quarter of the way, the normal
    // pointing back along its motion.
    EXPECT_TRUE(sweepCapsuleAgainstSphereReversed(M43f(M3f(), V3(2, 0, 0)), {-2, 0, 0}, 0.25f, {0, 1, 0}, {0, 0, 0},
                                                  0.25f, &t, &point, &normal));
    EXPECT_NEAR(t, 0.25f, 1e-5f);
    contactsExpectNear(normal, V3(1, 0, 0));
    contactsExpectNear(point, V3(1.5f, 0, 0));
}

// The length the sweeps and the plane gathering take for a vector: the table inverse square root.
float tableLength(const V3& v)
{
    const float vv = v.dot(v);
    return vv <= 0.0f ? 0.0f : vv * M_fastInverseSqrt(vv);
}

// A crowd: capsules the size of characters standing and leaning on a grid, met by movers starting all around them
// with motions from none to long ones across. Wherever the bounding test turns a pair away, none of the forms its
// callers gate with it finds them touching (a character's capsule and the line-of-sight probe against a character,
// the line of fire's widened point, the neighbours offering planes), so gated or not they answer alike. The test
// must turn most of the crowd away and let the touching pairs through, or it tests nothing.
TEST(XLevelRuntimeCapsuleSweepTest, theBoundingTestTurnsAwayOnlyPairsTheSweepsFindApart)
{
    constexpr float kRadius = 0.35f;
    const V3 half(0, 0.55f, 0);
    const float halfLength = 0.55f;
    const float bounding = kRadius + halfLength;
    M3f leaning;
    leaning.row[0] = V3(0.9211f, 0.3894f, 0);
    leaning.row[1] = V3(-0.3894f, 0.9211f, 0);
    const M3f rotations[] = {M3f(), leaning};
    const V3 motions[] = {{0, 0, 0}, {0.05f, 0, 0}, {-0.3f, 0, 0.2f}, {0, -0.6f, 0}, {2.5f, 0, -2.5f}, {-4, 0.5f, 3}};
    int turnedAway = 0;
    int touching = 0;
    int mismatches = 0;
    std::string firstMismatch;
    const auto check = [&](bool gate, bool touches, const char* form, const V3& p, const V3& d) {
        turnedAway += gate ? 0 : 1;
        touching += touches ? 1 : 0;
        if (!gate && touches && mismatches++ == 0) {
            firstMismatch = std::string(form) + " from (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " +
                            std::to_string(p.z) + ") by (" + std::to_string(d.x) + ", " + std::to_string(d.y) + ", " +
                            std::to_string(d.z) + ")";
        }
    };
    for (const M3f& rotation : rotations) {
        for (float cx = -1.5f; cx <= 1.5f; cx += 1.5f) {
            const M43f capsule(rotation, V3(cx, 0.2f, 0.4f));
            const V3 axis = M3f::rotate(half, rotation);
            for (float x = -3.0f; x <= 3.0f; x += 0.25f) {
                for (float y = -1.5f; y <= 1.5f; y += 0.5f) {
                    for (float z = -3.0f; z <= 3.0f; z += 0.25f) {
                        const V3 p(x, y, z);
                        for (const V3& d : motions) {
                            const M43f mover(M3f(), p);
                            check(pathMayReachSphere(p, d, capsule.t, 2 * bounding),
                                  sweepCapsuleAgainstCapsule(mover, d, kRadius, half, capsule, kRadius, half, nullptr,
                                                             nullptr, nullptr),
                                  "capsule against capsule", p, d);
                            check(pathMayReachSphere(p, d, capsule.t, 0.05f + bounding),
                                  sweepSphereAgainstCapsule(p, d, 0.05f, capsule, kRadius, half, nullptr, nullptr,
                                                            nullptr),
                                  "sight probe against capsule", p, d);
                            check(pathMayReachSphere(p, d, capsule.t, 1.7f * kRadius + halfLength),
                                  sweepPointAgainstCapsule(p, d, capsule, 1.7f * kRadius, axis, nullptr, nullptr,
                                                           nullptr),
                                  "line of fire against capsule", p, d);
                        }
                        check(pathMayReachSphere(p, V3(), capsule.t, 2 * bounding + 0.02f),
                              !(tableLength(p - capsule.t) > 2 * bounding + 0.02f), "neighbour offering planes", p,
                              V3());
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << "first: " << firstMismatch;
    EXPECT_GT(turnedAway, touching) << "most of the crowd is turned away";
    EXPECT_GT(touching, 1000) << "and the touching pairs are many";

    // A path that is not a number may reach: the sweep reports a contact for it.
    const float nan = std::nanf("");
    EXPECT_TRUE(pathMayReachSphere(V3(nan, 0, 0), V3(1, 0, 0), V3(), 1.0f));
    EXPECT_TRUE(sweepPointAgainstCapsule(V3(nan, 0, 0), V3(1, 0, 0), M43f(), 0.5f, half, nullptr, nullptr, nullptr));
}

TEST(XLevelRuntimeCapsuleSweepTest, smallestRootInTheUnitRange)
{
    struct Case
    {
        const char* what;
        float a, b, k;
        bool found;
        float root;
    };
    const Case cases[] = {
        {"a is zero", 0, 1, -0.5f, false, 0},
        {"no real root", 1, 0, 1, false, 0},
        {"a double root", 1, -1, 0.25f, true, 0.5f},
        {"two roots, the smaller", 1, -1.5f, 0.5f, true, 0.5f},
        {"both beyond 1", 1, -5, 6, false, 0},
        {"both below 0", 1, 3, 2, false, 0},
        {"a root at the smallest float is 0", 1, -1e-38f, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float root = -1;
        EXPECT_EQ(smallestRootInUnitRange(c.a, c.b, c.k, root), c.found);
        if (c.found) {
            EXPECT_FLOAT_EQ(root, c.root);
        }
    }
}

} // namespace
