/*
 * Sets off area hits in small loaded worlds and checks which objects are told, with what value,
 * and what shields them. A recording target is linked into room A, applyAreaHit is called with a
 * description of centre, radii and values, and the target's lists then show each call it got. The
 * cases cover the fall-off with distance, shielding by walls and dynamic objects, hits set off
 * from within a handler, and alerts by radius.
 */
#include "runtime/X_LevelRuntimeAreaHit.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"

#include "levelimport/X_LevelDBImportBSP.h"
#include "levelimport/X_LevelDBImportDynamicMesh.h"
#include "levelimport/X_LevelDBImportLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {
using namespace testworld;
using M3f = M_Matrix3Template<float>;
using M43f = M_Matrix4x3Template<float>;

// A hit target that records what reaches it; it may also carry collision geometry (a dynamic object).
class Target final : public X_LevelRuntimeSphereObjectBase
{
public:
    Target(X_LevelRuntimeRoom* room, const V3& position, X_LevelDBImportBSP* geometry = nullptr, float reach = 0.3f)
        : X_LevelRuntimeSphereObjectBase(reach, room, position, M3f(), kNoCollisionClasses), geometry_(geometry)
    {
        // Hit targets are opted in, and the tests switch this off where an object must be passed
        // over.
        setHitTarget(true);
    }
    int getClassID() const override { return 61; }
    bool hasCollisionGeometry() override { return geometry_ != nullptr; }
    X_LevelDBImportBSP* getCollisionGeometry() override { return geometry_; }
    void onProjectileHit(X_ObjectID*, float factor, const M43&, X_LevelRuntimeRoom*, const V3&,
                         X_AreaHitDescription description) override
    {
        // One entry per call, so the size of the list is also the number of hits received.
        factors.push_back(factor);
        outerValues.push_back(description.outerValue);
        // Runs after the hit is recorded, so a handler that sets off another area hit finds this
        // one already counted.
        if (onHit) {
            onHit();
        }
    }
    void onAlert() override { ++alerts; }

    std::vector<float> factors;
    std::vector<float> outerValues;
    int alerts = 0;
    std::function<void()> onHit;

private:
    // Borrowed: the tree belongs to the loaded world, which must outlive the target.
    X_LevelDBImportBSP* geometry_;
};

struct World
{
    // The rooms are built from the loaded level, so the member order matters: the engine and the
    // world are constructed before the rooms and destroyed after them.
    explicit World(const WorldDesc& desc) : world(desc, sampleSharedDB()) { rooms.build(&world.level(), {0, 1, 0}); }
    X_LevelRuntimeRoom* a() const { return rooms.findRoomByName("A"); }

    RecordingEngine engine;
    LoadedWorld world;
    X_LevelRuntimeRoomContainer rooms;
};

// The description keeps the address of the centre, not a copy, so the centre must live until the
// call is over. A temporary passed within the same full expression does.
X_AreaHitDescription blast(const V3& centre, float inner, float outer)
{
    X_AreaHitDescription d;
    d.centre = &centre;
    d.innerRadius = inner;
    d.outerRadius = outer;
    d.innerValue = 100;
    d.outerValue = 20;
    d.directional = true;
    return d;
}

TEST(XLevelRuntimeAreaHitTest, targetsAreWeighedByDistance)
{
    World w(fourRooms());
    const V3 centre(5, 5, 5);
    struct Case
    {
        const char* what;
        float inner, outer, distance;
        bool called;
        float factor;
    };
    // Between the radii the value runs from 100 down to 20, so at 3 between 2 and 4 it is 100 - 80
    // / 2 = 60. At the outer radius it drops to 0, not 20. Equal radii leave no span to divide by.
    // At 4.5 the target is 0.5 outside, more than its own reach of 0.3.
    const Case cases[] = {
        {"exactly at the inner radius", 2, 4, 2, true, 100},
        {"half way", 2, 4, 3, true, 60},
        {"exactly at the outer radius: still called", 2, 4, 4, true, 0},
        {"inner = outer, nearer", 3, 3, 2, true, 100},
        {"inner = outer, at it", 3, 3, 3, true, 0},
        {"beyond the reach", 2, 4, 4.5f, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Target target(w.a(), centre + V3(c.distance, 0, 0));
        applyAreaHit(nullptr, w.a(), blast(centre, c.inner, c.outer));
        // Fatal, so that the first entry is read only when there is one.
        ASSERT_EQ(target.factors.size(), c.called ? 1u : 0u);
        if (c.called) {
            EXPECT_NEAR(target.factors[0], c.factor, 1e-4f);
            EXPECT_EQ(target.outerValues[0], 20.0f);
        }
    }
    EXPECT_FLOAT_EQ(areaHitFactor(blast(centre, 2, 4), 0.0f), 100.0f);
}

TEST(XLevelRuntimeAreaHitTest, wallsOfClassTwoAndDynamicObjectsShield)
{
    {
        World w(classTwoWall());
        const V3 centre(2, 5, 5);
        // The target is 6 from the centre, well within the outer radius 10, so only the wall
        // between them can keep the hit away.
        Target target(w.a(), V3(8, 5, 5));
        w.world.setMask("Wall", X_CollisionMask::single(2));
        applyAreaHit(nullptr, w.a(), blast(centre, 1, 10));
        EXPECT_TRUE(target.factors.empty()) << "class-2 wall";
        w.world.setMask("Wall", X_CollisionMask::single(0));
        applyAreaHit(nullptr, w.a(), blast(centre, 1, 10));
        EXPECT_EQ(target.factors.size(), 1u) << "wall of another class";
    }

    World w(dynamicBox());
    X_LevelDBImportBSP* crateTree = w.world.dynamicMesh("Crate").getCollisionTree();
    const V3 centre(2, 1, 5);
    Target behind(w.a(), V3(8, 1, 5));
    // The crate stands midway between the centre and the target behind it. Its reach is the square
    // root of 3, the distance from the middle of a box with half-sides of 1 to its corner.
    Target crate(w.a(), V3(5, 1, 5), crateTree, std::sqrt(3.0f));
    crate.setTouchable(true);
    crate.setHitTarget(false);
    applyAreaHit(nullptr, w.a(), blast(centre, 1, 10));
    EXPECT_EQ(behind.factors.size(), 1u) << "without the auxiliary flag the probe passes";
    crate.setAuxiliaryFlag(true);
    applyAreaHit(nullptr, w.a(), blast(centre, 1, 10));
    // The count stays at 1 from the call before, which means this hit did not arrive.
    EXPECT_EQ(behind.factors.size(), 1u) << "shielded by the dynamic object";
    // The dynamic object as a target: its own surface does not stop the probe.
    crate.setHitTarget(true);
    applyAreaHit(nullptr, w.a(), blast(centre, 1, 10));
    EXPECT_EQ(crate.factors.size(), 1u);
}

TEST(XLevelRuntimeAreaHitTest, handlersMaySetOffAnotherHitAndAlertsReachHitTargets)
{
    World w(fourRooms());
    const V3 centre(5, 5, 5);
    const V3 elsewhere(2, 2, 2);
    // First stands on the line from the centre to second but has no collision geometry, so it must
    // not shield it.
    Target first(w.a(), centre + V3(1, 0, 0));
    Target second(w.a(), centre + V3(2, 0, 0));
    Target far(w.a(), elsewhere + V3(0.5f, 0, 0));
    int chained = 0;
    first.onHit = [&] {
        // Only the first call sets off the inner hit, so the handler cannot recurse without end.
        if (chained++ == 0) {
            applyAreaHit(nullptr, w.a(), blast(elsewhere, 1, 2));
        }
    };
    applyAreaHit(nullptr, w.a(), blast(centre, 1, 3));
    EXPECT_EQ(first.factors.size(), 1u);
    // Second must still get its hit, once, after the inner hit has run during the same pass.
    EXPECT_EQ(second.factors.size(), 1u);
    // Far is about 4.9 from the first centre, outside its radius of 3, so its one hit can only
    // come from the inner call.
    EXPECT_EQ(far.factors.size(), 1u);

    // Within the alert radius at distance 1, so only the missing hit-target flag can keep it from
    // being alerted.
    Target quiet(w.a(), centre + V3(0, 1, 0));
    quiet.setHitTarget(false);
    alertObjectsInRadius(w.a(), centre, 3);
    EXPECT_EQ(first.alerts, 1);
    EXPECT_EQ(second.alerts, 1);
    EXPECT_EQ(quiet.alerts, 0);
    EXPECT_EQ(far.alerts, 0);

    // With nothing around, nothing is called and the probe leaves nothing linked behind.
    applyAreaHit(nullptr, w.a(), blast(V3(8, 8, 8), 0.1f, 0.2f));
    int linked = 0;
    for (X_LevelRuntimeRoomMembership* link = w.a()->getFirstObjectLink(); link; link = link->getNext()) {
        ++linked;
    }
    // The four targets first, second, far and quiet, each linked once in room A.
    EXPECT_EQ(linked, 4);
}

} // namespace
