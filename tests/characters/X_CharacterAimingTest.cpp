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
#include "tests/characters/ScriptedCharacterInput.h"
#include "tests/characters/ThugSetUp.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"
#include "tools/kfwriter/KFWriter.h"
#include "weapons/X_WeaponArsenal.h"
#include "weapons/X_WeaponFactory.h"
#include "weapons/X_WeaponInventoryEntry.h"
#include "weapons/X_WeaponSet.h"

#include "O_MemoryFile.h"
#include "P_VirtualObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using V3 = X_Character::V3;
using M3 = X_Character::M3;
using M43 = X_Character::M43;

constexpr float kAimingTestDegree = 3.14159265f / 180.0f;

testworld::WorldDesc aimingWorld()
{
    testworld::WorldDesc desc = testworld::dynamicBox();
    desc.addTrigger(0, "Sign", {2.0f, 1.7f, 9.0f}, 0.5f, X_LevelRuntimeTrigger::kPlayerTouch, {"Idle"});
    // A second sign on the first one: both at one angle from the head.
    desc.addTrigger(0, "Poster", {2.0f, 1.7f, 9.0f}, 0.5f, X_LevelRuntimeTrigger::kPlayerTouch, {"Idle"});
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

// The player thug in the scene with the pistol at (2, 2), facing along z; over edited characters and weapons
// when a test gives them.
class CharacterAimingTest : public ::testing::Test, protected charactertest::ThugSetUp
{
protected:
    explicit CharacterAimingTest(const charactertest::CharacterContent::Edit& edit = {},
                                 const X_SharedDBWeaponContainer* weapons = nullptr,
                                 X_CharacterInputBase* input = nullptr)
        : ThugSetUp(edit)
    {
        if (weapons) {
            // Made once the drawing engine stands: the weapons' meshes are made for a driver.
            m_editedWeapons = std::make_unique<X_WeaponFactory>(weapons, nullptr);
            m_services.weaponFactory = m_editedWeapons.get();
        }
        m_rooms.build(&m_world.level(), {0, 1, 0});
        m_sign.setUp("Sign.TRIGGER", m_world.level().getTriggerContainer()->find(std::os("Sign.TRIGGER")), roomA(),
                     nullptr, nullptr, nullptr);
        m_poster.setUp("Poster.TRIGGER", m_world.level().getTriggerContainer()->find(std::os("Poster.TRIGGER")),
                       roomA(), nullptr, nullptr, nullptr);
        initThug(m_player, true, charactertest::thugConfig(), "Shotgun", input);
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
    int weaponID(const char* name) const { return m_player.getWeaponArsenal()->getWeaponIDByName(name); }
    // Owned, loaded and taken up by the character through a weapon change.
    static void takeUp(X_Character& character, const char* name)
    {
        X_WeaponArsenal& arsenal = *character.getWeaponArsenal();
        const int id = arsenal.getWeaponIDByName(name);
        arsenal.getInventoryEntry(id)->addWeapon(id, true);
        arsenal.addAmmo(id, 10);
        character.selectStartWeapon(id);
        ASSERT_EQ(arsenal.getActiveWeaponID(), id) << name;
    }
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

    std::unique_ptr<X_WeaponFactory> m_editedWeapons;
    testworld::LoadedWorld m_world{aimingWorld(), testworld::sampleSharedDB()};
    X_LevelRuntimeRoomContainer m_rooms;
    ManualClock m_clock;
    X_LevelRuntimeTrigger m_sign{&m_clock};
    X_LevelRuntimeTrigger m_poster{&m_clock};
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

// A head that may look anywhere, so that a sign straight above it is within its limits.
class LookAnywhereTest : public CharacterAimingTest
{
protected:
    LookAnywhereTest() : CharacterAimingTest(&LookAnywhereTest::lookAnywhere) {}
    static void lookAnywhere(const std::filesystem::path& root)
    {
        const std::filesystem::path skeleton = root / "Skeletons" / "Human.txt";
        charactertest::replaceInFile(skeleton, "LookAtHorizontalLimit = 70", "LookAtHorizontalLimit = 360");
        charactertest::replaceInFile(skeleton, "LookAtVerticalLimit = 40", "LookAtVerticalLimit = 360");
    }
};

TEST_F(LookAnywhereTest, aSignStraightAboveTheHeadIsLookedAtWithTheHeadAsTheAnimationHoldsIt)
{
    P_VirtualObject* head = bone(m_player.getSkeleton()->getLookAtBoneName());
    ASSERT_NE(head, nullptr);
    const M3 animated = head->getLocalTransform().R;
    M43 placed = head->objectToWorld();
    placed.t += m_player.getCameraTargetOffset();
    const V3 eye = m_player.getMatrix().transformPoint(placed.t);
    // The contact carries the sign to three metres above the eye: no up is left to turn the head by.
    m_player.addTriggerContact(m_sign, M43(M3(), eye + V3(0.0f, 3.0f, 0.0f) - m_sign.getPosition()));
    m_player.getProperties().setCanLookAt(true);
    m_player.updateLookAt(X_TimeUpdate(1.0f, 0.0f, 1.0f));
    EXPECT_EQ(m_player.getLookAtTarget(), &m_sign);
    const M3& applied = head->getLocalTransform().R;
    for (int i = 0; i < 3; ++i) {
        for (const float value : {applied.row[i].x, applied.row[i].y, applied.row[i].z}) {
            ASSERT_TRUE(std::isfinite(value)) << "row " << i;
        }
    }
    EXPECT_EQ(applied, animated) << "the head keeps the animation's rotation";
    EXPECT_EQ(m_player.getLookAtLastRotation(), animated);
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

TEST_F(CharacterAimingTest, whileAimingTheUpperBodyChoosesItsAimAndTurnsItsPivotAndLetsGoWhenItStops)
{
    X_AimSetup& aim = *m_player.getAimSetup();
    P_VirtualObject* pivot = bone(m_player.getSkeleton()->getOneHandedAimingPivotBone());
    frame();
    m_player.getProperties().setAiming(true);
    frame();
    EXPECT_NE(aim.getAimAnimation(), X_AimSetup::kNone) << "a shoot-high or shoot-low blend is chosen";
    EXPECT_EQ(aim.getCorrectedBone(), pivot) << "the pistol is held in one hand";
    EXPECT_TRUE(m_player.getProperties().isShootDodgeAllowed()) << "the pistol allows it";

    m_player.getProperties().setAiming(false);
    frame();
    EXPECT_EQ(aim.getAimAnimation(), X_AimSetup::kNone);
    EXPECT_EQ(aim.getBlendWeight(), 1.0f);
    EXPECT_EQ(aim.getCorrectedBone(), nullptr);
}

TEST_F(CharacterAimingTest, aWeaponChangeHappensOnlyWhenAskedAndTakesUpTheNewWeaponWithItsCrosshair)
{
    X_WeaponArsenal& arsenal = *m_player.getWeaponArsenal();
    const int pistol = weaponID("Pistol");
    const int shotgun = weaponID("Shotgun");
    arsenal.getInventoryEntry(shotgun)->addWeapon(shotgun, true);
    arsenal.addAmmo(shotgun, 10);
    X_CharacterProperties& properties = m_player.getProperties();

    properties.setCurrentWeaponID(shotgun);
    m_player.applyWeaponChange();
    EXPECT_EQ(arsenal.getActiveWeaponID(), pistol) << "no change was asked for";

    m_player.setSlowMotionFactor(0.5f);
    ASSERT_FALSE(properties.useTwoHandedAnimations());
    properties.setWeaponChanged(true);
    m_player.applyWeaponChange();
    const X_SharedDBWeapon& record = *arsenal.getWeapon(shotgun);
    EXPECT_EQ(arsenal.getActiveWeaponID(), shotgun);
    EXPECT_FALSE(properties.hasWeaponChanged());
    EXPECT_EQ(properties.useTwoHandedBoneGroups(), record.hasTwoHandedBones());
    EXPECT_EQ(properties.useTwoHandedAnimations(), record.hasTwoHandedAnimation());
    EXPECT_TRUE(properties.useTwoHandedAnimations()) << "the sample shotgun is held in both hands";
    EXPECT_EQ(m_player.getCrosshair().getRadius(), record.getSphereRadius());
    EXPECT_EQ(m_player.getCrosshair().getDistance(), record.getCastLength());
    EXPECT_NE(m_player.getCrosshair().getMesh(), nullptr) << "the shotgun's crosshair mesh, lent again";
    EXPECT_EQ(m_player.getCrosshair().getMesh(), arsenal.getCrosshairMesh());
    EXPECT_FLOAT_EQ(properties.getShootingFrequencyMultiplier(), 2.0f * m_player.getSkin()->getShootingFrequencyMultiplier())
        << "the shooting speed follows the new weapon";

    m_player.releaseWeapon();
    EXPECT_EQ(arsenal.getCrosshairMesh(), nullptr);
    EXPECT_EQ(m_player.getCrosshair().getMesh(), nullptr) << "the crosshair lets go of the mesh given back";
}

// new = c + (c / d - c) * b with c the skin's multiplier, b the weapon's, d the slow-motion factor; the time to a
// pending shot event is rescaled by old / new.
TEST_F(CharacterAimingTest, slowMotionSpeedsUpAPersonsGunByItsWeaponsShareAndRescalesTheShotUnderWay)
{
    const float c = m_player.getSkin()->getShootingFrequencyMultiplier();
    ASSERT_EQ(m_player.getWeaponArsenal()->getActiveWeapon()->getShootingFrequencyMultiplier(), 1.0f);
    struct Row
    {
        float d;
        float multiplier; // of c
        float eventTime;  // a pending 0.4 s becomes this
    };
    const Row rows[] = {
        {1.0f, 1.0f, 0.4f},
        {0.5f, 2.0f, 0.2f},
        {0.25f, 4.0f, 0.2f}, // from the 0.5 row's multiplier: 0.4 * 2 / 4
        {0.0f, 1.0f, 1.6f},  // no factor counts as none
        {-1.0f, 1.0f, 0.4f},
    };
    X_CharacterInput& command = m_player.getCommandState();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.d);
        command.setEventTime(0.4f);
        m_player.setSlowMotionFactor(row.d);
        EXPECT_FLOAT_EQ(m_player.getSlowMotionFactor(), row.d);
        EXPECT_FLOAT_EQ(m_player.getProperties().getShootingFrequencyMultiplier(), row.multiplier * c);
        EXPECT_FLOAT_EQ(command.getEventTime(), row.eventTime);
    }
    command.setEventTime(0.0f);
    m_player.setSlowMotionFactor(0.5f);
    EXPECT_EQ(command.getEventTime(), 0.0f) << "no shot under way, nothing to rescale";

    // An enemy's gun keeps the skin's speed.
    ScriptedCharacterInput input;
    X_Character enemy;
    initThug(enemy, false, charactertest::thugConfig(), "Shotgun", &input);
    takeUp(enemy, "Pistol");
    enemy.getCommandState().setEventTime(0.4f);
    enemy.setSlowMotionFactor(0.5f);
    EXPECT_FLOAT_EQ(enemy.getProperties().getShootingFrequencyMultiplier(), c);
    EXPECT_FLOAT_EQ(enemy.getCommandState().getEventTime(), 0.4f);
    enemy.release();
}

TEST_F(CharacterAimingTest, theFieldOfViewMultiplierIsTheActiveWeaponsAndOneWithoutAWeapon)
{
    EXPECT_EQ(m_player.getWeaponFOVMultiplier(), 1.0f) << "the pistol has no scope";
    takeUp(m_player, "Shotgun");
    EXPECT_FLOAT_EQ(m_player.getWeaponFOVMultiplier(), m_player.getWeaponArsenal()->getActiveWeapon()->getFOVMultiplier());
    EXPECT_LT(m_player.getWeaponFOVMultiplier(), 1.0f);
    EXPECT_TRUE(m_player.isWeaponZoomed());
    X_Character bare;
    EXPECT_EQ(bare.getWeaponFOVMultiplier(), 1.0f);
}

// The sample's weapons copied with the pistol made a pair: two guns, half its share of slow motion and no
// shoot-dodge; the skeleton's left hand holds its gun off the bone.
class EditedPistol
{
protected:
    EditedPistol()
    {
        std::filesystem::copy(DF_CONTENT_DIR "/data/SharedDB/Weapons", m_dir.path() / "Weapons",
                              std::filesystem::copy_options::recursive);
        const std::filesystem::path pistol = m_dir.path() / "Weapons" / "Pistol.txt";
        charactertest::replaceInFile(pistol, "UseMultipleGunBones = 0", "UseMultipleGunBones = 1");
        charactertest::replaceInFile(pistol, "ShootDodgeAllowed = 1", "ShootDodgeAllowed = 0");
        charactertest::replaceInFile(pistol, "ShootingFrequencyMultiplier = 1.0", "ShootingFrequencyMultiplier = 0.5");
        m_pairWeapons = std::make_unique<X_SharedDBWeaponContainer>((m_dir.path() / "Weapons").string());
    }
    static void offsetLeftHand(const std::filesystem::path& root)
    {
        charactertest::replaceInFile(root / "Skeletons" / "Human.txt", "LeftHandWeaponOffset = (0, 0, 0)",
                                     "LeftHandWeaponOffset = (0.1, 0.2, 0.3)");
    }

    ScratchDir m_dir;
    std::unique_ptr<X_SharedDBWeaponContainer> m_pairWeapons;
};

class DualPistolAimingTest : protected EditedPistol, public CharacterAimingTest
{
protected:
    DualPistolAimingTest() : CharacterAimingTest(&EditedPistol::offsetLeftHand, m_pairWeapons.get()) {}
};

TEST_F(DualPistolAimingTest, twoGunsTakeTheLeftHandOffsetAndConvergeOnTheTargetWithALineEach)
{
    ASSERT_TRUE(m_player.getWeaponArsenal()->getActiveWeapon()->usesMultipleGunBones());
    const X_SharedDBSkeleton& skeleton = *m_player.getSkeleton();
    const V3& offset = m_player.getWeaponArsenal()->getActiveWeapon()->getProjectileOffset();
    frame();
    m_player.getProperties().setAiming(true);
    const V3 target(4.0f, 1.0f, 8.0f);
    m_player.setAimTarget(target);
    m_player.requestAimDebugLines();
    const bool debugDrawing = X_LevelRuntimeRoom::isDebugDrawingEnabled();
    X_LevelRuntimeRoom::setDebugDrawingEnabled(true);
    roomA()->setDrawn(true);
    roomA()->clearDebugPrimitives();
    m_player.updateWeapons(X_TimeUpdate(0.05f, 0.0f, 1.0f));
    X_LevelRuntimeRoom::setDebugDrawingEnabled(debugDrawing);
    EXPECT_EQ(roomA()->getDebugLineCount(), 2) << "a line from each gun";

    M43 left;
    m_player.getBoneTransform(skeleton.getLeftHandGunBone().c_str(), left, false);
    left.t += M3::rotate(V3(0.1f, 0.2f, 0.3f), left.R);
    const V3 muzzle = m_player.getMatrix().transformPoint(left.t + M3::rotate(offset, left.R));
    const V3& placed = hand(1).getMuzzlePosition();
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(placed[k], muzzle[k], 1e-4f) << k;
    }
    const V3 rightZ = hand(0).getMuzzleRotation().row[2];
    const V3 leftZ = hand(1).getMuzzleRotation().row[2];
    EXPECT_NEAR(rightZ.dot(unit(target - hand(0).getMuzzlePosition())), 1.0f, 1e-5f);
    EXPECT_NEAR(leftZ.dot(unit(target - placed)), 1.0f, 1e-5f);
    EXPECT_LT(rightZ.dot(leftZ), 0.99999f) << "from two muzzles the guns converge, not run side by side";
}

TEST_F(DualPistolAimingTest, theWeaponsShareOfSlowMotionAndItsShootDodgeCount)
{
    const float c = m_player.getSkin()->getShootingFrequencyMultiplier();
    m_player.setSlowMotionFactor(0.5f);
    EXPECT_FLOAT_EQ(m_player.getProperties().getShootingFrequencyMultiplier(), 1.5f * c) << "half the slow-down";
    m_player.getProperties().setAiming(true);
    frame();
    EXPECT_FALSE(m_player.getProperties().isShootDodgeAllowed());
}

TEST_F(CharacterAimingTest, ofTwoLookAtTriggersAtOneAngleTheLaterObjectWins)
{
    ASSERT_LT(m_sign.getObjectID()->getObjectNumber(), m_poster.getObjectID()->getObjectNumber());
    // Touched in the other order: the tie follows the objects' order, not the touching.
    m_player.addTriggerContact(m_poster, M43());
    m_player.addTriggerContact(m_sign, M43());
    m_player.getProperties().setCanLookAt(true);
    m_player.updateLookAt(X_TimeUpdate(1.0f, 0.0f, 1.0f));
    EXPECT_EQ(m_player.getLookAtTarget(), &m_poster);
}

// The stand and the pistol's shots, plain, low and high, held with the right arm turned aside about the vertical, so
// that the gun in the hand points off the line the body aims along; and the pistol taking out the whole of such a
// turn.
class ArmTurnedAside
{
protected:
    static constexpr float kAside = 0.3f; // radians

    ArmTurnedAside()
    {
        std::filesystem::copy(DF_CONTENT_DIR "/data/SharedDB/Weapons", m_dir.path() / "Weapons",
                              std::filesystem::copy_options::recursive);
        charactertest::replaceInFile(m_dir.path() / "Weapons" / "Pistol.txt", "SidewaysAimingMultiplier = 0.8",
                                     "SidewaysAimingMultiplier = 1.0");
        m_asideWeapons = std::make_unique<X_SharedDBWeaponContainer>((m_dir.path() / "Weapons").string());
        m_shooting.upperState = 300;
    }
    // Every bone of the sample skeleton at its place under its parent, the right arm turned.
    static void turnTheArm(const std::filesystem::path& root)
    {
        struct Bone
        {
            const char* name;
            V3 offset;
        };
        static const Bone kBones[] = {
            {"Pelvis", {0, 1, 0}},
            {"Spine", {0, 0.15f, 0}},
            {"Chest", {0, 0.25f, 0}},
            {"Neck", {0, 0.25f, 0}},
            {"Head", {0, 0.1f, 0}},
            {"RightShoulder", {-0.2f, 0.2f, 0}},
            {"RightArm", {-0.1f, 0, 0}},
            {"RightHand", {0, -0.55f, 0}},
            {"LeftShoulder", {0.2f, 0.2f, 0}},
            {"LeftArm", {0.1f, 0, 0}},
            {"LeftHand", {0, -0.55f, 0}},
            {"RightThigh", {-0.12f, -0.05f, 0}},
            {"RightFoot", {0, -0.9f, 0}},
            {"LeftThigh", {0.12f, -0.05f, 0}},
            {"LeftFoot", {0, -0.9f, 0}},
        };
        const float c = std::cos(kAside);
        const float s = std::sin(kAside);
        for (const char* file : {"stand.kf", "shoot_pistol.kf", "shoot_pistol_low.kf", "shoot_pistol_high.kf"}) {
            O_MemoryFile out;
            for (const Bone& bone : kBones) {
                const bool turned = std::string(bone.name) == "RightArm";
                const M43 pose(turned ? M3(V3(c, 0, -s), V3(0, 1, 0), V3(s, 0, c)) : M3(), bone.offset);
                kfwriter::KeyframeDesc track;
                track.header = {.name = bone.name, .framesPerSecond = 30, .looping = true};
                track.frameCount = 30;
                track.keys = {{0, pose}, {29, pose}};
                kfwriter::writeKeyframe(out, track);
            }
            ASSERT_TRUE(out.save((root / "Skeletons" / "Human" / file).string().c_str())) << file;
        }
    }

    ScratchDir m_dir;
    std::unique_ptr<X_SharedDBWeaponContainer> m_asideWeapons;
    ScriptedCharacterInput m_shooting; // the upper body in the pistol's shot: the character aims
};

class SidewaysAimingTest : protected ArmTurnedAside, public CharacterAimingTest
{
protected:
    SidewaysAimingTest() : CharacterAimingTest(&ArmTurnedAside::turnTheArm, m_asideWeapons.get(), &m_shooting) {}

    // The gun bone in the character's frame, and the aim target brought into that frame.
    void gunAndTarget(M43& gun, V3& target) const
    {
        m_player.getBoneTransform(m_player.getSkeleton()->getRightHandGunBone().c_str(), gun, false);
        M43 intoCharacter = m_player.getMatrix();
        intoCharacter.invert();
        target = intoCharacter.transformPoint(m_player.getAimTarget());
    }
    // The angle about the character's vertical between the gun's forward axis and the way from the gun bone to the
    // aim target, in radians.
    float sidewaysMiss() const
    {
        M43 gun;
        V3 target;
        gunAndTarget(gun, target);
        const V3 toTarget = target - gun.t;
        return std::abs(std::atan2(gun.R.row[2].x, gun.R.row[2].z) - std::atan2(toTarget.x, toTarget.z));
    }
};

// The character turned away from the room's axes; the crosshair stage puts the aim target straight ahead of its
// body, and the shot pose holds the gun 0.3 rad aside. Aiming, the correction ramps in over 0.08 s:
// the first frame still holds the gun aside, then the shoulder turns back until the gun lies along the line the body
// aims along, at the target but for the hand's own place beside that line.
TEST_F(SidewaysAimingTest, aGunHeldAsideIsTurnedAtTheTargetOnceTheCorrectionHasRampedIn)
{
    ASSERT_EQ(m_player.getWeaponArsenal()->getActiveWeapon()->getSidewaysAimingMultiplier(), 1.0f);
    turnTo(40.0f);
    frame();
    ASSERT_TRUE(m_player.getProperties().isAiming());
    M43 gun;
    V3 target;
    gunAndTarget(gun, target);
    ASSERT_GT(target.z, 5.0f) << "ahead";
    M43 intoCharacter = m_player.getMatrix();
    intoCharacter.invert();
    EXPECT_NEAR(target.x, intoCharacter.transformPoint(m_player.getAimOrigin()).x, 1e-3f) << "straight ahead";
    EXPECT_GT(sidewaysMiss(), 0.8f * kAside) << "the ramp starts at nothing";

    for (int i = 0; i < 3; ++i) {
        frame();
    }
    gunAndTarget(gun, target);
    // From the hand beside the aim line the target lies this far off a gun held along it.
    const float parallax = std::atan2(std::abs(gun.t.x - target.x), target.z - gun.t.z);
    EXPECT_LT(parallax, 0.05f);
    EXPECT_NEAR(gun.R.row[2].x, 0.0f, 1e-3f) << "along the aim line";
    EXPECT_LT(sidewaysMiss(), parallax + 1e-3f) << "at the target";
}

} // namespace
