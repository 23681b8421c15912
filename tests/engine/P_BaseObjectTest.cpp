/*
 * Checks the object tree of the engine: how children are linked into a container, moved and
 * unlinked, how their cached matrices depend on their parents, and what bounds, class names, dumps
 * and lights report. Containers do not own their children, so the tests can use objects on the
 * stack and delete either side first. Matrices are built when asked for and stay cached until
 * something marks them stale.
 */
#include "P_BaseObject.h"
#include "P_Camera.h"
#include "P_Light.h"
#include "P_Scene.h"
#include "P_VirtualObject.h"

#include "O_System.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

// The names come back in link order, so one comparison checks both which children are there and
// how they are ordered.
std::vector<std::string> childNames(const P_ObjectContainer& container)
{
    std::vector<std::string> names;
    for (P_BaseObject* c = container.getFirstChild(); c; c = container.getNextChild(c)) {
        names.emplace_back(c->getName());
    }
    return names;
}

TEST(PBaseObjectTest, childrenKeepTheirOrderAndLeaveTheirContainerWhenDeleted)
{
    P_Scene scene;
    P_BaseObject a, c;
    // This one lives on the heap so that it can be deleted while its siblings and the scene
    // remain.
    auto b = std::make_unique<P_BaseObject>();
    a.setName("a");
    b->setName("b");
    c.setName("c");
    a.addTo(&scene);
    b->addTo(&scene);
    c.addTo(&scene);
    EXPECT_EQ(childNames(scene), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(b->getContainer(), &scene);
    EXPECT_EQ(b->getScene(), &scene);

    b.reset();
    EXPECT_EQ(childNames(scene), (std::vector<std::string>{"a", "c"}));
    // The object is already in this scene, so adding it must unlink it first; it ends up last and
    // is not listed twice.
    a.addTo(&scene);
    EXPECT_EQ(childNames(scene), (std::vector<std::string>{"c", "a"})) << "adding again moves it to the end";
    c.remove();
    EXPECT_FALSE(c.isInContainer());
    EXPECT_EQ(scene.getChildCount(), 1);
}

TEST(PBaseObjectTest, deletingAContainerDetachesItsChildren)
{
    // Declared outside the block so that it outlives its parent, whose destructor has to clear the
    // child's container pointer or leave it dangling.
    P_BaseObject child;
    {
        P_BaseObject parent;
        child.addTo(&parent);
        EXPECT_EQ(child.getContainer(), &parent);
    }
    EXPECT_EQ(child.getContainer(), nullptr);
}

TEST(PBaseObjectTest, aChildsTransformComposesWithItsParents)
{
    P_Scene scene;
    P_BaseObject parent, child;
    parent.addTo(&scene);
    child.addTo(&parent);
    M_Matrix3Template<float> quarterTurn;
    quarterTurn.setRotation({0.0f, 1.0f, 0.0f}, std::numbers::pi_v<float> / 2.0f);
    parent.setRotation(quarterTurn);
    parent.setPosition(10, 0, 0);
    child.setPosition(0, 0, 5);

    const M_Vector3Template<float> world = child.objectToWorld().t;
    const M_Vector3Template<float> expected = parent.objectToWorld().transformPoint({0.0f, 0.0f, 5.0f});
    EXPECT_NEAR(world.x, expected.x, 1e-5f);
    EXPECT_NEAR(world.z, expected.z, 1e-5f);
    // The child lies 5 along the parent's z, and the quarter turn about y brings that onto the x
    // axis. The absolute value leaves open to which side it swings.
    EXPECT_NEAR(std::fabs(world.x - 10.0f), 5.0f, 1e-5f) << "the quarter turn swings the child along x";

    const M_Vector3Template<float> back = child.worldToObject().transformPoint(world);
    EXPECT_NEAR(back.x, 0.0f, 1e-5f);
    EXPECT_NEAR(back.z, 0.0f, 1e-5f);

    // Writing through the reference goes past the setter, so the child still answers from its
    // cached matrices until the parent is invalidated.
    parent.accessPosition() = {20.0f, 0.0f, 0.0f};
    EXPECT_TRUE(child.isMatricesValid()) << "a direct write needs invalidateMatrices";
    parent.invalidateMatrices();
    EXPECT_FALSE(child.isMatricesValid()) << "the whole subtree goes stale";
    // The parent moved from x 10 to 20, so the rebuilt matrix puts the child 10 further along.
    EXPECT_NEAR(child.objectToWorld().t.x, world.x + 10.0f, 1e-5f);
    child.remove();
    parent.remove();
}

TEST(PBaseObjectTest, boundsComeFromTheGeometryUnlessFixed)
{
    P_VirtualObject object;
    object.setBoundingSphere({1.0f, 2.0f, 3.0f}, 7.0f);
    object.calculateBoundingVolumes();
    EXPECT_EQ(object.getBoundingRadius(), 7.0f) << "an explicit sphere is kept";
    EXPECT_EQ(object.getBoundingCenter(), M_Vector3Template<float>(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(object.getFlags() & P_BaseObject::FLAG_FIXED_SPHERE);
}

TEST(PBaseObjectTest, classNamesAreDemangledWithoutNamespaces)
{
    P_Camera camera;
    P_BaseObject& base = camera;
    EXPECT_EQ(base.getClassName(), "P_Camera");
    EXPECT_STREQ(base.getObjectType(), "P_Camera");
}

// Kept at namespace scope because collect is handed nothing but the text; the dump test empties it
// before use.
std::vector<std::string> dumped;
void collect(const char* text)
{
    dumped.emplace_back(text);
}

TEST(PBaseObjectTest, dumpWritesTheTreeThroughVerboseOutput)
{
    P_BaseObject root, leaf;
    root.setName("root");
    leaf.setName("leaf");
    leaf.addTo(&root);
    leaf.setPosition(1, 2, 3);
    dumped.clear();
    const auto previous = Sys.setVerboseCallback(collect);
    root.dump(true);
    // The callback is put back before the first assertion, so a failure cannot leave collect
    // installed for other tests.
    Sys.setVerboseCallback(previous);
    ASSERT_EQ(dumped.size(), 2u);
    // Searching backwards from position 0 is a test for a prefix, so the rest of the line may
    // change freely.
    EXPECT_EQ(dumped[0].rfind("root (P_BaseObject)", 0), 0u) << dumped[0];
    EXPECT_EQ(dumped[1].rfind("  leaf (P_BaseObject) at (1, 2, 3)", 0), 0u) << dumped[1];
    leaf.remove();
}

TEST(PBaseObjectTest, lightsReachWhatTheirRangeTouches)
{
    P_Scene scene;
    P_VirtualObject object;
    object.setBoundingSphere({}, 1.0f);
    object.setPosition(10, 0, 0);
    object.addTo(&scene);
    P_PointLight lamp;
    lamp.addTo(&scene);
    // The object is 10 away with a radius of 1. A range of 8.5 reaches only 9.5 and misses it,
    // while 9.5 reaches 10.5.
    lamp.setFalloffRange(8.5f);
    EXPECT_FALSE(lamp.touches(&object));
    lamp.setFalloffRange(9.5f);
    EXPECT_TRUE(lamp.touches(&object)) << "range plus the bounding radius";
    P_DirectionalLight sun;
    EXPECT_TRUE(sun.touches(&object));
    lamp.setFalloffCurve(1.0f, 0.0f, 2.0f);
    EXPECT_EQ(lamp.getAttenuation(), M_Vector3Template<float>(1.0f, 0.0f, 2.0f));
    P_SpotLight spot;
    spot.setHotspotAngle(0.3f);
    spot.setFalloffAngle(0.9f, -1.0f);
    EXPECT_EQ(spot.getInnerAngle(), 0.3f);
    EXPECT_EQ(spot.getOuterAngle(), 0.9f);
    EXPECT_EQ(P_VirtualLight::getLocalDirection(), M_Vector3Template<float>(0.0f, 0.0f, 1.0f));
    object.remove();
    lamp.remove();
}

} // namespace
