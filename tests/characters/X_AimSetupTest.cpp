/*
 * Tests how the aim set-up limits its pitch, picks a high or low pose and a blend, shares its
 * tables, ramps in its correction and refuses bad saves. The fixture builds a two-bone skeleton
 * whose gun poses have known angles, so the expected results follow from geometry. SetUp() also
 * fills the static pair table, which setUpAim() relies on and TearDown() clears. Throughout, the
 * blend weight is the plain pose's share: 1 is the plain pose alone, 0 the high or low pose alone.
 */
#include "characters/X_AimSetup.h"

#include "characters/X_AnimationPairTable.h"
#include "characters/X_Character.h"
#include "characters/X_CharacterException.h"
#include "messages/X_TimeUpdate.h"
#include "shareddb/X_SharedDBAnimationSet.h"
#include "shareddb/X_SharedDBObligatoryIndices.h"
#include "tests/characters/ForgedCharacterValues.h"
#include "tests/kf2/KFObjectTestSupport.h"
#include "tests/support/ForgedNumbers.h"
#include "tests/support/MemoryFileBytes.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_Script.h"
#include "P_VirtualObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace kw = kfwriter;
using V3 = M_Vector3Template<float>;
using M3 = M_Matrix3Template<float>;
using M43 = M_Matrix4x3Template<float>;

// These must match the first indices written to ObligatoryIndices.txt in SetUp(). A weapon's own
// number is the first index plus its WeaponID, so weapon 1 has 301, 321 and 341.
constexpr int kShoot = 300;
constexpr int kLow = 320;
constexpr int kHigh = 340;
constexpr float kGunTilt = 0.6f; // radians the high and low poses lift and lower the gun

// The gun bone pitched by the angle (up positive) at the height.
M43 gunAt(float pitch, float height)
{
    // The third row is the way the gun points. At a pitch of 0.6 it is (0, 0.565, 0.825), forward
    // and up.
    return M43(M3(V3(1, 0, 0), V3(0, std::cos(pitch), -std::sin(pitch)), V3(0, std::sin(pitch), std::cos(pitch))),
               V3(0, height, 0.5f));
}

// A skeleton of a root and a gun bone under it, with the pistol's (WeaponID 0) plain, low and high shoot
// poses; the second weapon has no animations of its own, its high and low revert to its plain shoot.
class XAimSetupTest : public kftest::ObjectTest
{
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        kftest::ObjectFiles files;
        files.meshes = {kw::makeNodeMesh("root", ""), kw::makeNodeMesh("gun", "root")};
        // The rest transform equals the plain pose, so the gun stands at height 1 before any
        // animation is applied.
        files.meshes[1].header->transform = gunAt(0.0f, 1.0f);
        // The order matters: the description below refers to these files by position, 0 for plain,
        // 1 for low and 2 for high. The low pose also drops the gun to 0.8 and the high one lifts
        // it to 1.2.
        files.animations = {{kftest::constantTrack("gun", gunAt(0.0f, 1.0f))},
                            {kftest::constantTrack("gun", gunAt(-kGunTilt, 0.8f))},
                            {kftest::constantTrack("gun", gunAt(kGunTilt, 1.2f))}};
        write(files);
        load(description("", {{kShoot, 0}, {kLow, 1}, {kHigh, 2}}));
        m_gun = m_object->findNode("gun");

        m_indices = std::make_unique<X_SharedDBObligatoryIndices>(
            m_dir
                .write("ObligatoryIndices.txt", "[WeaponSpecific]\n{\nFirstShootIndex = 300\nFirstShootLowIndex = "
                                                "320\nFirstShootHighIndex = 340\nFirstReloadIndex = 360\n"
                                                "FirstDiscardIndex = 380\nFirstModeSwitchIndex = 400\n}\n")
                .string()
                .c_str());
        X_AnimationPairTable::setObligatoryIndices(m_indices.get());
        // Allows WeaponIDs 0 and 1; the tests count on 2 being outside the tables.
        X_AnimationPairTable::setWeaponCount(2);
        // Gives weapon 1 a plain shoot, 301, and sends its low 321 and high 341 back to it, so its
        // three poses are one and the same.
        O_Script script("set.txt", "[Set]\n{\n[animation]\n{\nindex = 301\nFilename = a.kf\n}\n[properties]\n{\n}\n"
                                   "[revert]\n{\nfrom = 321\nto = 301\n}\n[revert]\n{\nfrom = 341\nto = 301\n}\n}\n");
        O_ScriptLock lock(script, "Set");
        m_set = std::make_unique<X_SharedDBAnimationSet>(&script);
    }

    void TearDown() override
    {
        // The table holds a bare pointer to m_indices, which dies with the fixture after
        // TearDown(), so it is cleared while still valid. The count is static too and would carry
        // over into the next test.
        X_AnimationPairTable::setObligatoryIndices(nullptr);
        X_AnimationPairTable::setWeaponCount(0);
        ObjectTest::TearDown();
    }

    // The set-up is given bare pointers; the fixture keeps ownership and must outlive it.
    std::unique_ptr<X_AimSetup> setUpAim() { return std::make_unique<X_AimSetup>(m_object.get(), m_gun, m_set.get()); }

    P_VirtualObject* m_gun = nullptr;
    std::unique_ptr<X_SharedDBObligatoryIndices> m_indices;
    std::unique_ptr<X_SharedDBAnimationSet> m_set;
};

TEST(XAimSetupPitchTest, addPitchStopsAt89DegreesAndTurnsTheAimDirection)
{
    // Made without a skeleton: pitch and aim direction work on their own.
    X_AimSetup aim;
    EXPECT_EQ(aim.getPitch(), 0.0f);
    EXPECT_EQ(aim.getAimDirection(), V3(0, 0, 1));
    aim.addPitch(2.0f);
    // 89 degrees in radians. A positive pitch aims down, the opposite of gunAt(), so the
    // direction's y is near -1.
    EXPECT_FLOAT_EQ(aim.getPitch(), 1.553343f);
    EXPECT_NEAR(aim.getAimDirection().x, 0.0f, 1e-7f);
    EXPECT_NEAR(aim.getAimDirection().y, -0.9998477f, 1e-6f);
    EXPECT_NEAR(aim.getAimDirection().z, 0.0174524f, 1e-6f);
    // Counts from the clamped value: 1.553343 - 4 is -2.446657, which stops at the lower limit.
    aim.addPitch(-4.0f);
    EXPECT_FLOAT_EQ(aim.getPitch(), -1.553343f);
    EXPECT_NEAR(aim.getAimDirection().y, 0.9998477f, 1e-6f);
}

TEST_F(XAimSetupTest, computeAimPicksTheHighOrLowPoseAndTheBlendThatPointsTheGunAtTheTarget)
{
    const auto aim = setUpAim();
    // Where the gun sits in the plain pose, pointing along z.
    m_object->blendTwoAnimationsByTime(kShoot, 0.0f, 1.0f, kShoot, 0.0f, nullptr);
    // Drops the cached matrices, so that the gun's position below is read from the pose just set.
    m_object->invalidateMatrices();
    // Relative to the object, the frame in which the targets are given.
    const V3 gun = m_gun->objectToWorld().t - m_object->objectToWorld().t;
    struct Row
    {
        const char* name;
        V3 target;
        int animation;
        float weightMin, weightMax;
    };
    // About 3.09: seen from the gun, a target 10 ahead and this much higher lies at 0.3 radians,
    // half of kGunTilt. The weight should then be near 0.5; the rows allow 0.3 to 0.7, as the
    // blend moves the gun's height as well.
    const float up = 10.0f * std::tan(0.3f);
    // Targets 1000 up or down lie beyond the 0.6 tilt, so the weight stops at 0. On the plain line
    // the low pose is named with a weight near 1. The last two rows have no good answer, with no
    // direction to the target or one behind the gun, and only need a proper fraction.
    const Row rows[] = {
        {"on the plain pose's line", gun + V3(0, 0, 10), kLow, 0.97f, 1.0f},
        {"far above", gun + V3(0, 1000, 1), kHigh, 0.0f, 0.0f},
        {"far below", gun + V3(0, -1000, 1), kLow, 0.0f, 0.0f},
        {"half-way up", gun + V3(0, up, 10), kHigh, 0.3f, 0.7f},
        {"half-way down", gun + V3(0, -up, 10), kLow, 0.3f, 0.7f},
        {"on the plain sample's position", gun, kLow, 0.0f, 1.0f},
        {"behind the gun and above", gun + V3(0, 0.5f, -5), kHigh, 0.0f, 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(aim->computeAim(row.target, 0), row.animation);
        EXPECT_EQ(aim->getAimAnimation(), row.animation);
        EXPECT_FALSE(std::isnan(aim->getBlendWeight()));
        EXPECT_GE(aim->getBlendWeight(), row.weightMin);
        EXPECT_LE(aim->getBlendWeight(), row.weightMax);
    }
}

TEST_F(XAimSetupTest, aWeaponWithoutOwnAimPosesOrOutsideTheTablesKeepsThePlainPose)
{
    const auto aim = setUpAim();
    struct Row
    {
        int weaponID;
        int animation;
    };
    // Weapon 1 still gets an animation, its plain 301, because its high and low revert to it. IDs
    // on either side of the valid 0 and 1 get kNone.
    constexpr Row kRows[] = {{1, 301}, {-1, X_AimSetup::kNone}, {2, X_AimSetup::kNone}};
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.weaponID);
        // One target far above, one exactly where the plain pose holds the gun, one below: none
        // may move the weight off 1.
        for (const V3& target : {V3(0, 1000, 1), V3(0, 1, 0.5f), V3(0, -3, 4)}) {
            EXPECT_EQ(aim->computeAim(target, row.weaponID), row.animation);
            EXPECT_EQ(aim->getBlendWeight(), 1.0f);
        }
    }
}

TEST_F(XAimSetupTest, setUpsOfOneSkeletonShareTheirTablesUntilTheLastIsReleased)
{
    // The cache is shared by all set-ups, so this also requires that earlier tests released
    // theirs.
    EXPECT_EQ(X_AimSetup::getCachedTableCount(), 0);
    auto first = setUpAim();
    // Two weapons, each an up and a down table.
    EXPECT_EQ(X_AimSetup::getCachedTableCount(), 4);
    auto second = setUpAim();
    EXPECT_EQ(X_AimSetup::getCachedTableCount(), 4);
    const int animation = first->computeAim(V3(0, 2, 5), 0);
    const float weight = first->getBlendWeight();
    // Destroying a set-up gives up its share of the tables; the second must still find them and
    // answer as the first did.
    first.reset();
    EXPECT_EQ(X_AimSetup::getCachedTableCount(), 4);
    EXPECT_EQ(second->computeAim(V3(0, 2, 5), 0), animation);
    EXPECT_EQ(second->getBlendWeight(), weight);
    second->release();
    EXPECT_FALSE(second->isInitialized());
    EXPECT_EQ(X_AimSetup::getCachedTableCount(), 0);
    // A second release must not give up a share twice, so the count stays at 0.
    second->release();
    EXPECT_EQ(X_AimSetup::getCachedTableCount(), 0);
}

// The character faces its target; the correction takes out what the animation turned the gun aside.
TEST_F(XAimSetupTest, applyCorrectionRampsInAndTurnsTheGunTowardTheTarget)
{
    const auto aim = setUpAim();
    P_VirtualObject* root = m_object->findNode("root");
    // The last two bones are the pivots: the root is corrected for a one-handed weapon, the gun
    // bone for a two-handed one, as the checks on getCorrectedBone() show.
    aim->setBones(m_object.get(), m_gun, root, m_gun);
    const float aside = 0.2f;
    // Turns the gun 0.2 radians toward positive x, so it points along (0.199, 0, 0.980) while the
    // target lies straight ahead.
    m_gun->setLocalTransform(
        M43(M3(V3(std::cos(aside), 0, -std::sin(aside)), V3(0, 1, 0), V3(std::sin(aside), 0, std::cos(aside))),
            V3(0, 1, 0.5f)));
    m_object->invalidateMatrices();
    const V3 target(0, 1, 10);
    const X_TimeUpdate step(0.02f, 0.0f, 1.0f);

    // Restarts the ramp, so the first correction that follows has strength 0.
    aim->resetAim();
    aim->applyCorrection(step, target, false, 1.0f);
    EXPECT_EQ(aim->getCorrection(), M3()) << "the ramp starts at strength 0";
    EXPECT_EQ(aim->getCorrectedBone(), root);
    // The strength is the time run over 0.08 s: 0.02 / 0.08 gives a quarter on this second call.
    aim->applyCorrection(step, target, false, 1.0f);
    const M3 quarter = aim->getCorrection();
    // Strengths 0.5, 0.75, 1 and 1 again: the ramp is full on the third pass and the fourth must
    // not exceed it.
    for (int i = 0; i < 4; ++i) {
        aim->applyCorrection(step, target, false, 1.0f);
    }
    const M3 full = aim->getCorrection();
    aim->applyCorrection(step, target, false, 1.0f);
    EXPECT_EQ(aim->getCorrection(), full) << "full strength after 0.08 s";
    // Rows of unit length at right angles to each other mean the correction only turns and does
    // not scale or skew.
    for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(full.row[r].length(), 1.0f, 1e-5f);
        EXPECT_NEAR(full.row[r].dot(full.row[(r + 1) % 3]), 0.0f, 1e-5f);
    }
    const V3 gun = m_gun->objectToWorld().R.row[2];
    // The test applies the correction to the gun's direction itself, to see where it would point.
    const V3 turned = M3::rotate(gun, full);
    EXPECT_NEAR(turned.x, 0.0f, 1e-4f) << "the gun points at the target";
    EXPECT_GT(turned.z, 0.99f);
    const V3 partly = M3::rotate(gun, quarter);
    // A quarter of 0.2 radians is taken out, leaving 0.15.
    EXPECT_NEAR(std::atan2(partly.x, partly.z), aside * 0.75f, 1e-4f) << "a quarter of the way in";

    // Two-handed with a factor of 0: the correction is the identity at once, even though the ramp
    // is full.
    aim->applyCorrection(step, target, true, 0.0f);
    EXPECT_EQ(aim->getCorrection(), M3()) << "a weapon that does not correct";
    EXPECT_EQ(aim->getCorrectedBone(), m_gun) << "the two-handed pivot is still named";
}

TEST_F(XAimSetupTest, theAimSavesAndLoadsAndAnotherVersionIsRefusedUnchanged)
{
    const auto aim = setUpAim();
    aim->addPitch(0.4f);
    aim->computeAim(V3(0, 3, 5), 0);
    O_MemoryFile out;
    aim->save(out);
    // Written after the chunk, to show that load() reads its own bytes and no more.
    out << 77;

    // Has no skeleton or tables: loading restores the values alone.
    X_AimSetup loaded;
    O_MemoryFile in(out.getData(), out.getSize());
    loaded.load(in);
    int marker = 0;
    in >> marker;
    EXPECT_EQ(marker, 77);
    EXPECT_EQ(loaded.getPitch(), aim->getPitch());
    EXPECT_EQ(loaded.getAimDirection(), aim->getAimDirection());
    // The target at height 3 is above the gun at height 1, so the high pose was chosen.
    EXPECT_EQ(loaded.getAimAnimation(), kHigh);
    EXPECT_EQ(loaded.getBlendWeight(), aim->getBlendWeight());
    O_MemoryFile again;
    loaded.save(again);
    out.seek(0, O_MemoryFile::kSeekBegin);
    // Compares only the length of the second save, because the first also holds the marker.
    EXPECT_EQ(bytesOf(again), std::vector<unsigned char>(out.getData(), out.getData() + again.getSize()));

    // One version on each side of 1, the one the short chunk below uses.
    for (unsigned version : {0u, 2u}) {
        SCOPED_TRACE(version);
        O_MemoryFile bad;
        bad.createChunk(0, version);
        bad << 5u << 0.5f;
        bad.closeChunk();
        O_MemoryFile badIn(bad.getData(), bad.getSize());
        X_AimSetup target;
        // A pitch unlike the default shows whether the refused load reset or overwrote anything.
        target.addPitch(0.2f);
        try {
            target.load(badIn);
            ADD_FAILURE() << "loaded";
        } catch (X_CharacterException_Version* e) {
            const std::string text = e->getErrorMessage();
            EXPECT_NE(text.find("at byte 0"), std::string::npos) << text;
            EXPECT_NE(text.find("version " + std::to_string(version)), std::string::npos) << text;
        }
        EXPECT_EQ(badIn.getPosition(), 0u) << "back on the chunk's header";
        EXPECT_FLOAT_EQ(target.getPitch(), 0.2f);
        EXPECT_EQ(target.getAimAnimation(), X_AimSetup::kNone);
    }
    O_MemoryFile shortChunk;
    // The version is right but the chunk holds just two values. It is refused with the same
    // exception, and the weight keeps its default 1 rather than taking the 0.5.
    shortChunk.createChunk(0, 1);
    shortChunk << 5u << 0.5f;
    shortChunk.closeChunk();
    O_MemoryFile shortIn(shortChunk.getData(), shortChunk.getSize());
    X_AimSetup target;
    EXPECT_THROW(target.load(shortIn), X_CharacterException_Version*);
    EXPECT_EQ(target.getBlendWeight(), 1.0f);
}

// A number outside what the aim produces is refused naming its byte: the blend weight is a fraction, the pitch stays
// within its limit, the ramp's time never runs below zero. The set-up and the file stay as they were.
TEST_F(XAimSetupTest, anAimValueOutsideItsRangeIsRefusedNamingItsByteUnchanged)
{
    const auto aim = setUpAim();
    aim->addPitch(0.4f);
    aim->computeAim(V3(0, 3, 5), 0);
    // Notes where each float was written, so a forgery can be put in by its place in the order.
    const LoggedSave saved = saveLoggingFloats([&aim](O_MemoryFile& f) { aim->save(f); });
    // The floats in the order written: the blend weight, the aim direction (three), the pitch, the correction
    // (nine), the ramp's time and the time it has run.
    ASSERT_EQ(saved.floats.size(), 16u);
    // The second column is that place: 0 is the weight, 1 to 3 the direction, 4 the pitch, 5 to 13
    // the correction, 14 and 15 the ramp. So 9 is the middle of the correction matrix. A value
    // that is not a number is refused without a range in the text.
    const charactertest::ForgedFloat forgeries[] = {
        {"a blend weight above one", 0, 1.5f, "aim set-up chunk: blend weight", ", expected 0 to 1"},
        {"a pitch past straight up", 4, 1.6f, "aim set-up chunk: pitch", ", expected -1.55334 to 1.55334"},
        {"a correction not a number", 9, std::nanf(""), "aim set-up chunk: correction", ""},
        {"a ramp run below zero", 15, -0.01f, "aim set-up chunk: ramp time elapsed", ", expected 0 to 1e+06"},
    };
    X_AimSetup target;
    // Differs from the saved pitch of 0.4, so a load that stored some values before refusing would
    // show when the target is saved again.
    target.addPitch(0.2f);
    charactertest::expectForgedFloatsRefused(
        saved, forgeries, [&target](O_MemoryFile& f) { target.load(f); },
        [&target](O_MemoryFile& f) { target.save(f); });
}

} // namespace
