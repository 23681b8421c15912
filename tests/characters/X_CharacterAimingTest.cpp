// Where a character holds its guns, how the player's head turns toward a look-at trigger, in the crate room with
// a look-at sign on the far wall.

#include "characters/X_Character.h"

#include "characters/X_AimSetup.h"
#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_VertexAnimationLODs.h"
#include "leveldb/X_LevelDBTrigger.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "scripting/X_LevelRuntimeTrigger.h"
#include "shareddb/X_SharedDBSkeleton.h"
#include "shareddb/X_SharedDBWeapon.h"
#include "tests/characters/ThugSetUp.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"
#include "weapons/X_WeaponArsenal.h"
#include "weapons/X_WeaponInventoryEntry.h"
#include "weapons/X_WeaponSet.h"

#include "P_VirtualObject.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using V3 = X_Character::V3;
using M3 = X_Character::M3;
using M43 = X_Character::M43;

constexpr float kAimingTestDegree = 3.14159265f / 180.0f;

testworld::WorldDesc aimingWorld()
{
    testworld::WorldDesc desc = testworld::dynamicBox();
    desc.addTrigger(0, "Sign", {2.0f, 1.7f, 9.0f}, 0.5f, X_LevelRuntimeTrigger::kPlayerTouch, {"Idle"});
    return desc;
}

void expectUnitRowsAtRightAngles(const M3& m)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(m.row[i].dot(m.row[i]), 1.0f, 1e-4f) << i;
        for (int j = 0; j < i; ++j) {
            EXPECT_NEAR(m.row[i].dot(m.row[j]), 0.0f, 1e-4f) << i << " " << j;
        }
    }
}

V3 unit(const V3& v)
{
    return v * (1.0f / v.length());
}

// The player thug in the scene with the pistol at (2, 2), facing along z.
class CharacterAimingTest : public ::testing::Test, protected charactertest::ThugSetUp
{
protected:
    CharacterAimingTest()
    {
        m_rooms.build(&m_world.level(), {0, 1, 0});
        m_sign.setUp("Sign.TRIGGER", m_world.level().getTriggerContainer()->find(std::os("Sign.TRIGGER")), roomA(),
                     nullptr, nullptr, nullptr);
        initThug(m_player, true);
        X_WeaponArsenal& arsenal = *m_player.getWeaponArsenal();
        const int pistol = arsenal.getWeaponIDByName("Pistol");
        arsenal.getInventoryEntry(pistol)->addWeapon(pistol, true);
        arsenal.addAmmo(pistol, 10);
        m_player.selectStartWeapon(pistol);
        m_player.placeAt(roomA(), V3(2.0f, 0.0f, 2.0f), M43());
        m_player.attachToScene();
    }
    ~CharacterAimingTest() override { m_player.release(); }

    X_LevelRuntimeRoom* roomA() { return m_rooms.findRoomByName("A"); }
    // A frame of the character, after which its weapons may be placed once.
    void frame()
    {
        m_player.forceUpdate();
        m_player.update(X_TimeUpdate(0.05f, 0.0f, 1.0f));
    }
    void turnTo(float degrees)
    {
        M3 turn;
        turn.setFromEulerAngles(0.0f, degrees * kAimingTestDegree, 0.0f, 0);
        m_player.setOrientation(turn);
    }
    const X_WeaponSet& hand(int i) const { return m_player.getWeaponArsenal()->getWeaponSet(i); }
    P_VirtualObject* bone(const std::os& name) const { return m_player.getMesh()->getSkeleton()->findNodeNoCase(name); }

    testworld::LoadedWorld m_world{aimingWorld(), testworld::sampleSharedDB()};
    X_LevelRuntimeRoomContainer m_rooms;
    ManualClock m_clock;
    X_LevelRuntimeTrigger m_sign{&m_clock};
    X_Character m_player;
};

TEST_F(CharacterAimingTest, gunsFollowTheirBonesUntilTheCharacterAimsThenPointAtTheAimTarget)
{
    const X_SharedDBSkeleton& skeleton = *m_player.getSkeleton();
    const V3& offset = m_player.getWeaponArsenal()->getActiveWeapon()->getProjectileOffset();
    for (const bool aiming : {false, true}) {
        SCOPED_TRACE(aiming);
        frame();
        m_player.getProperties().setAiming(aiming);
        const V3 target(4.0f, 1.0f, 8.0f);
        m_player.setAimTarget(target);
        m_player.requestAimDebugLines();
        const bool debugDrawing = X_LevelRuntimeRoom::isDebugDrawingEnabled();
        X_LevelRuntimeRoom::setDebugDrawingEnabled(true);
        roomA()->setDrawn(true);
        roomA()->clearDebugPrimitives();
        m_player.updateWeapons(X_TimeUpdate(0.05f, 0.0f, 1.0f));
        X_LevelRuntimeRoom::setDebugDrawingEnabled(debugDrawing);
        EXPECT_FALSE(m_player.isAimDebugLinesRequested());
        EXPECT_EQ(roomA()->getDebugLineCount(), 1) << "one line: a single gun";

        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            M43 gun;
            m_player.getBoneTransform((i == 0 ? skeleton.getRightHandGunBone() : skeleton.getLeftHandGunBone()).c_str(),
                                      gun, false);
            const V3 muzzle = m_player.getMatrix().transformPoint(gun.t + M3::rotate(offset, gun.R));
            const V3& placed = hand(i).getMuzzlePosition();
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(placed[k], muzzle[k], 1e-4f) << k;
            }
            const M3& rotation = hand(i).getMuzzleRotation();
            if (!aiming) {
                const M3 held = gun.R * m_player.getMatrix().R;
                for (int r = 0; r < 3; ++r) {
                    for (int k = 0; k < 3; ++k) {
                        EXPECT_NEAR(rotation.row[r][k], held.row[r][k], 1e-5f) << r << " " << k;
                    }
                }
                continue;
            }
            expectUnitRowsAtRightAngles(rotation);
            const V3 toTarget = unit(target - muzzle);
            EXPECT_NEAR(rotation.row[2].dot(toTarget), 1.0f, 1e-5f) << "the gun's z axis at the target";
            EXPECT_GT(rotation.row[1].y, 0.0f) << "held upright";
        }
    }
    // Once per frame: a second placement without a frame between changes nothing.
    const V3 before = hand(0).getMuzzleRotation().row[2];
    m_player.setAimTarget(V3(0.5f, 1.0f, 8.0f));
    m_player.updateWeapons(X_TimeUpdate(0.05f, 0.0f, 1.0f));
    EXPECT_EQ(hand(0).getMuzzleRotation().row[2], before);
}

TEST_F(CharacterAimingTest, aCameraAimTargetWinsOverTheCrosshairsPointForTheGuns)
{
    frame();
    m_player.getProperties().setAiming(true);
    m_player.setCrosshairVisible(true);
    m_player.setCameraPoint(V3(2.0f, 1.5f, 3.0f));
    m_player.setAimTarget(V3(8.0f, 1.0f, 8.0f));
    m_player.update2DAiming(V3(2.0f, 1.5f, 1.0f), V3(0.0f, 0.0f, 1.0f));
    ASSERT_TRUE(m_player.has2DAimTarget());
    m_player.updateWeapons(X_TimeUpdate(0.05f, 0.0f, 1.0f));
    const V3 toTarget = unit(m_player.get2DAimTarget() - hand(0).getMuzzlePosition());
    EXPECT_NEAR(hand(0).getMuzzleRotation().row[2].dot(toTarget), 1.0f, 1e-5f);
}

TEST_F(CharacterAimingTest, theHeadTurnsToALookAtTriggerWithinItsLimitsAndBlendsBackWhenItIsLost)
{
    const X_SharedDBSkeleton& skeleton = *m_player.getSkeleton();
    P_VirtualObject* head = bone(skeleton.getLookAtBoneName());
    ASSERT_NE(head, nullptr);
    m_player.addTriggerContact(m_sign, M43());
    struct Row
    {
        const char* what;
        float heading; // degrees, the sign lies straight ahead at 0
        bool canLookAt;
        bool lookedAt;
    };
    const Row rows[] = {
        {"straight ahead", 0.0f, true, true},
        {"well inside the 70 degree limit", 60.0f, true, true},
        {"beyond the limit to the left", 80.0f, true, false},
        {"beyond the limit to the right", -80.0f, true, false},
        {"looking forbidden", 0.0f, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        turnTo(row.heading);
        m_player.getProperties().setCanLookAt(row.canLookAt);
        const M3 animated = head->getLocalTransform().R;
        m_player.updateLookAt(X_TimeUpdate(1.0f, 0.0f, 1.0f)); // longer than the blend: applied at once
        EXPECT_EQ(m_player.getLookAtTarget(), row.lookedAt ? &m_sign : nullptr);
        const M3& applied = head->getLocalTransform().R;
        expectUnitRowsAtRightAngles(applied);
        if (!row.lookedAt) {
            EXPECT_EQ(applied, animated) << "the animation's pose";
            continue;
        }
        // The head's -y axis, in the room, runs from the head to the sign.
        M43 placed = head->objectToWorld();
        placed.t += m_player.getCameraTargetOffset();
        const V3 eye = m_player.getMatrix().transformPoint(placed.t);
        const V3 down = M3::rotate(placed.R.row[1], m_player.getMatrix().R);
        EXPECT_NEAR(down.dot(unit(m_sign.getPosition() - eye)), -1.0f, 1e-3f);
        // Put back the animation's pose, as the next animation step would.
        M43 local = head->getLocalTransform();
        local.R = animated;
        head->setLocalTransform(local);
        head->invalidateMatrices();
    }
}

TEST_F(CharacterAimingTest, aChangeOfTargetBlendsFromTheLastRotationKeepingTheHeadsAxesSquare)
{
    const float blend = m_player.getSkeleton()->getLookAtBlendTime();
    ASSERT_GT(blend, 0.0f);
    P_VirtualObject* head = bone(m_player.getSkeleton()->getLookAtBoneName());
    const M3 animated = head->getLocalTransform().R;
    m_player.getProperties().setCanLookAt(false);
    m_player.updateLookAt(X_TimeUpdate(blend, 0.0f, 1.0f)); // a frame without a target: the animation's pose
    m_player.addTriggerContact(m_sign, M43());
    m_player.getProperties().setCanLookAt(true);
    m_player.updateLookAt(X_TimeUpdate(blend * 0.5f, 0.0f, 1.0f));
    EXPECT_EQ(m_player.getLookAtTarget(), &m_sign);
    expectUnitRowsAtRightAngles(head->getLocalTransform().R);
    EXPECT_FALSE(head->getLocalTransform().R == animated) << "half way from the start toward the sign";
    m_player.updateLookAt(X_TimeUpdate(blend, 0.0f, 1.0f));
    const M3 lookedAt = m_player.getLookAtLastRotation();

    // The sign lost: from the last rotation back toward the animation.
    m_player.getProperties().setCanLookAt(false);
    M43 local = head->getLocalTransform();
    local.R = animated;
    head->setLocalTransform(local);
    m_player.updateLookAt(X_TimeUpdate(blend * 0.5f, 0.0f, 1.0f));
    EXPECT_EQ(m_player.getLookAtTarget(), nullptr);
    EXPECT_NEAR(m_player.getLookAtBlendTime(), blend * 0.5f, 1e-6f);
    const M3& between = head->getLocalTransform().R;
    expectUnitRowsAtRightAngles(between);
    EXPECT_FALSE(between == animated);
    EXPECT_FALSE(between == lookedAt);
    local.R = animated;
    head->setLocalTransform(local);
    m_player.updateLookAt(X_TimeUpdate(blend, 0.0f, 1.0f));
    EXPECT_EQ(head->getLocalTransform().R, animated) << "the blend over, the animation's pose";
}

} // namespace
