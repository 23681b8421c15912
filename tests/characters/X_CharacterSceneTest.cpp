// A thug in the scene: the mesh it takes and gives back, where it is drawn, the attachment points it offers, and
// which bone a segment crosses first.

#include "characters/X_Character.h"

#include "tests/characters/ThugSetUp.h"

#include "shareddb/X_SharedDBSkin.h"

#include "kf2/KF_BoneSet.h"
#include "kf2/KF_Exception.h"
#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_VertexAnimation.h"
#include "kf2/KF_VertexAnimationLODs.h"

#include "O_Exception.h"
#include "P_Primitive.h"
#include "P_VirtualObject.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using charactertest::ThugSetUp;
using V3f = X_Character::V3;
using M43f = X_Character::M43;

class CharacterScene : public ::testing::Test, protected ThugSetUp
{
protected:
    CharacterScene() { initThug(m_thug); }
    ~CharacterScene() override { m_thug.release(); }

    P_VirtualObject* node(const char* name) const { return m_thug.getMesh()->getSkeleton()->findNodeNoCase(name); }

    X_Character m_thug;
};

void expectNear(const V3f& actual, const V3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

TEST_F(CharacterScene, attachingTakesOneMeshAndAFullDetachGivesItBackAndLeavesTheLevel)
{
    EXPECT_EQ(lentMeshes(), 0);
    m_thug.attachToScene();
    EXPECT_EQ(lentMeshes(), 1);
    ASSERT_NE(m_thug.getMesh(), nullptr);
    EXPECT_EQ(m_thug.getEngineObject(false), m_thug.getMesh());
    m_thug.detachFromScene(true);
    EXPECT_EQ(lentMeshes(), 0);
    EXPECT_EQ(m_thug.getMesh(), nullptr);
    EXPECT_EQ(m_thug.getEngineObject(false), nullptr);
    EXPECT_FALSE(m_thug.isInRoom());
    m_thug.detachFromScene(false); // harmless without a mesh
}

// Until its first pose (a character loaded from a save is posed by its first drawn frame) the mesh's own bounds are
// a point at its origin: the view test would cull it as a point, and an undrawn character is never posed.
TEST_F(CharacterScene, anUnposedMeshIsBoundedByTheCapsule)
{
    m_thug.attachToScene();
    KF2::KF_VertexAnimationLODs& mesh = *m_thug.getMesh();
    ASSERT_EQ(mesh.getLOD(0)->getBoundingRadius(), 0.0f) << "not posed yet";
    ASSERT_EQ(m_thug.getEngineObject(false), &mesh);
    const X_SharedDBSkin& skin = *m_thug.getSkin();
    const float reach = skin.getCapsuleTop() - skin.getCapsuleBottom() + m_thug.getRadius();
    EXPECT_FLOAT_EQ(mesh.P_BaseObject::getBoundingRadius(), reach);
    expectNear(mesh.getBoundingCenter(), V3f(0.0f, 0.0f, 0.0f));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(mesh.getBoundingBoxMin()[i], -reach) << i;
        EXPECT_FLOAT_EQ(mesh.getBoundingBoxMax()[i], reach) << i;
    }
}

// Once posed, the first level of detail holds the bounds of the pose, which every level shares: the mesh takes them
// in place of the capsule's, and follows them from pose to pose.
TEST_F(CharacterScene, aPosedMeshIsBoundedByItsFirstLevelOfDetail)
{
    m_thug.attachToScene();
    KF2::KF_VertexAnimationLODs& mesh = *m_thug.getMesh();
    KF2::KF_VertexAnimation& first = *mesh.getLOD(0);
    const struct
    {
        V3f centre;
        float radius;
        V3f low;
        V3f high;
    } poses[] = {
        {{0.1f, 0.9f, 0.0f}, 1.1f, {-0.5f, 0.0f, -0.4f}, {0.6f, 1.8f, 0.3f}},
        {{0.0f, 0.5f, 0.4f}, 0.8f, {-0.3f, 0.0f, -0.2f}, {0.4f, 1.0f, 1.0f}},
    };
    for (const auto& pose : poses) {
        SCOPED_TRACE(pose.radius);
        first.setBoundingSphere(pose.centre, pose.radius);
        first.setBoundingBox(pose.low, pose.high);
        ASSERT_EQ(m_thug.getEngineObject(false), &mesh);
        EXPECT_FLOAT_EQ(mesh.P_BaseObject::getBoundingRadius(), pose.radius);
        expectNear(mesh.getBoundingCenter(), pose.centre);
        expectNear(mesh.getBoundingBoxMin(), pose.low);
        expectNear(mesh.getBoundingBoxMax(), pose.high);
    }
}

TEST_F(CharacterScene, attachmentPointsAreAnsweredFromABorrowedMeshOutOfTheScene)
{
    EXPECT_TRUE(m_thug.hasAttachmentPoint("RightHand"));
    EXPECT_FALSE(m_thug.hasAttachmentPoint("Tail"));
    EXPECT_EQ(m_thug.getMesh(), nullptr);
    EXPECT_EQ(lentMeshes(), 0);

    m_thug.attachToScene();
    KF2::KF_VertexAnimationLODs* held = m_thug.getMesh();
    EXPECT_TRUE(m_thug.hasAttachmentPoint("Head"));
    EXPECT_EQ(m_thug.getMesh(), held) << "the held mesh stays";
    m_thug.detachFromScene(true);
}

TEST_F(CharacterScene, aDeathTiltOf30DegreesTurnsTheBodyAboutItsSideAxisThroughTheMeshOrigin)
{
    m_thug.attachToScene();
    m_thug.setDeathAngle(30.0f);
    m_thug.getEngineObject(false);
    const M43f& drawn = m_thug.getMesh()->getLocalTransform();
    const float c = std::cos(30.0f * 0.017453292f);
    const float s = std::sin(30.0f * 0.017453292f);
    expectNear(drawn.R.row[0], V3f(1, 0, 0));
    expectNear(drawn.R.row[1], V3f(0, c, s));
    expectNear(drawn.R.row[2], V3f(0, -s, c));
    // The thug's capsule runs from 0 to 1.8: its mesh origin lies 0.9 below the character's position.
    expectNear(drawn.t, m_thug.getMatrix().t + V3f(0, -0.9f, 0));
    expectNear(m_thug.getCameraTargetOffset(), V3f(0, -0.9f, 0));
    m_thug.detachFromScene(true);
}

TEST_F(CharacterScene, boneWorldTransformsFollowTheSkeletonAndUnknownBonesThrow)
{
    KF2::KF_BoneReference pelvis;
    pelvis.set("Pelvis", 0);
    M43f transform;
    EXPECT_THROW(m_thug.getBoneWorldTransform(pelvis, transform), KF2::KF_Exception_BoneNotFound*)
        << "out of the scene there is no skeleton";
    m_thug.attachToScene();
    m_thug.getBoneWorldTransform(pelvis, transform);
    M43f direct;
    m_thug.getObjectWorldTransform(*node("Pelvis"), direct);
    expectNear(transform.t, direct.t);
    expectNear(transform.t, node("Pelvis")->objectToWorld().t + m_thug.getCameraTargetOffset() + m_thug.getMatrix().t);
    KF2::KF_BoneReference missing;
    missing.set("Tail", 999);
    EXPECT_THROW(m_thug.getBoneWorldTransform(missing, transform), KF2::KF_Exception_BoneNotFound*);
    m_thug.detachFromScene(true);
}

TEST_F(CharacterScene, aSegmentThroughTwoBonesHitsTheNearerAndOneShortOfTheSkinHitsNothing)
{
    m_thug.attachToScene();
    // The head moved 0.3 in front of the pelvis, so that a segment along the pelvis' z axis crosses both boxes: the
    // head's 0.11 and the pelvis' 0.15 deep on either side of their joints.
    P_VirtualObject* head = node("Head");
    M43f headWorld = node("Pelvis")->objectToWorld();
    headWorld.t -= headWorld.R.row[2] * 0.3f;
    M43f toNeck = node("Neck")->objectToWorld();
    toNeck.invert();
    head->accessLocalTransform().multiply(headWorld, toNeck);
    head->invalidateMatrices();
    M43f pelvis;
    m_thug.getObjectWorldTransform(*node("Pelvis"), pelvis);
    const V3f behind = pelvis.transformPoint(V3f(0.005f, 0.005f, -1.0f));
    const V3f front = pelvis.transformPoint(V3f(0.005f, 0.005f, 1.0f));

    struct Row
    {
        V3f start;
        V3f end;
        const char* bone;
        float fraction;
        float z; // of the crossing in the pelvis' frame
    };
    for (const Row& row : {Row{behind, front, "Head", 0.295f, -0.41f}, Row{front, behind, "Pelvis", 0.425f, 0.15f}}) {
        SCOPED_TRACE(row.bone);
        float fraction = -1.0f;
        V3f point;
        V3f normal;
        std::os name;
        ASSERT_TRUE(m_thug.hitTestSkin(row.start, row.end, &fraction, &point, &normal, &name));
        EXPECT_EQ(name, row.bone);
        EXPECT_NEAR(fraction, row.fraction, 1e-4f);
        expectNear(point, pelvis.transformPoint(V3f(0.005f, 0.005f, row.z)));
        EXPECT_NEAR(std::fabs(normal.dot(pelvis.R.row[2])), 1.0f, 1e-4f);
        EXPECT_TRUE(m_thug.hitTestSkin(row.start, row.end)) << "every output may be left out";
    }

    float fraction = -1.0f;
    std::os name = "untouched";
    const V3f shortOfIt = pelvis.transformPoint(V3f(0.005f, 0.005f, -0.5f));
    EXPECT_FALSE(m_thug.hitTestSkin(behind, shortOfIt, &fraction, nullptr, nullptr, &name));
    EXPECT_EQ(fraction, -1.0f);
    EXPECT_EQ(name, "untouched");
    m_thug.detachFromScene(true);
    EXPECT_FALSE(m_thug.hitTestSkin(behind, front, &fraction, nullptr, nullptr, &name)) << "out of the scene";
    EXPECT_EQ(name, "untouched");
}

} // namespace
