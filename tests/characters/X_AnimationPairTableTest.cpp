/*
 * Checks a table that gives an animation index its blending rules, and the static tests that sort
 * indices into classes such as dodge, shoot and reload. The weapon-specific part of both comes
 * from first indices and a weapon count kept by the class, not by a table object. A test therefore
 * hands these over first, then builds a table or calls a static test. A range of n weapons
 * starting at f covers f to f + n - 1, and a range that leaves the table is reported when a table
 * is built or the weapons are checked, not at the hand-over. Tests that build a table without a
 * hand-over see the plain rules, with no weapon ranges laid over them.
 */
#include "characters/X_AnimationPairTable.h"

#include "shareddb/X_SharedDBObligatoryIndices.h"
#include "shareddb/X_SharedDBWeapon.h"
#include "tests/support/ScratchDir.h"

#include "O_File.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
constexpr int kNoPair = X_AnimationPairTable::kNone;

// The table reads the class-wide obligatory indices and weapon count; each test hands over its own and leaves
// none behind.
class XAnimationPairTableTest : public ::testing::Test
{
protected:
    // The body runs before the members are destroyed, so the class drops its pointer while
    // m_indices still owns the object. Static state outlives the fixture, and without this the
    // next test would start with a dangling pointer and a foreign weapon count.
    ~XAnimationPairTableTest() override
    {
        X_AnimationPairTable::setObligatoryIndices(nullptr);
        X_AnimationPairTable::setWeaponCount(0);
    }

    // Writes the indices as a text file and loads them through the real reader. With firstShoot at
    // 300 the default starts lie 20 apart, so up to 20 weapons fit without one range running into
    // the next.
    void handOver(int firstShoot, int weapons, int firstShootLow = 320, int firstShootHigh = 340, int firstReload = 360,
                  int firstDiscard = 380, int firstModeSwitch = 400)
    {
        const std::string text = "[WeaponSpecific]\n{\nFirstShootIndex = " + std::to_string(firstShoot) +
                                 "\nFirstShootLowIndex = " + std::to_string(firstShootLow) +
                                 "\nFirstShootHighIndex = " + std::to_string(firstShootHigh) +
                                 "\nFirstReloadIndex = " + std::to_string(firstReload) +
                                 "\nFirstDiscardIndex = " + std::to_string(firstDiscard) +
                                 "\nFirstModeSwitchIndex = " + std::to_string(firstModeSwitch) + "\n}\n";
        // The range test expects this file name in the error text. The temporary path string lives
        // until the end of the whole statement, long enough for the constructor to read it.
        m_indices =
            std::make_unique<X_SharedDBObligatoryIndices>(m_dir.write("ObligatoryIndices.txt", text).string().c_str());
        // A second call in one test has just destroyed the previous indices, so the new pointer
        // must reach the class before anything reads through it.
        X_AnimationPairTable::setObligatoryIndices(m_indices.get());
        X_AnimationPairTable::setWeaponCount(weapons);
    }

    ScratchDir m_dir;
    // Owns what the class only points to, so it must live as long as a test uses the table class.
    std::unique_ptr<X_SharedDBObligatoryIndices> m_indices;
};

// One expected entry of the table. The rows fill it by position, and several neighbouring fields
// are bools, so reordering them would compile and silently change the expectations.
struct EntryCase
{
    int index;
    bool blendRootMotion;
    // 1 in all rows below; the weapon test meets 0 in the shoot range.
    int blendMode;
    float crossfadeTime;
    bool syncFlag;
    bool twoHanded;
    float movementFactor;
    bool lookAt;
};

// Group 0's rules, and the same rules one, two and three groups up.
constexpr EntryCase kEntries[] = {
    {0, false, 1, 0.01f, false, false, 1.0f, false},   {1, true, 1, 0.3f, false, false, 1.0f, true},
    {9, true, 1, 0.3f, false, false, 1.0f, true},      {10, false, 1, 0.25f, false, false, 1.0f, true},
    {17, false, 1, 0.25f, false, false, 1.0f, true},   {18, true, 1, 0.25f, false, false, 0.0f, false},
    {20, true, 1, 0.05f, false, false, 0.0f, false},   {22, false, 1, 0.25f, false, false, 1.0f, false},
    {26, true, 1, 0.1f, false, false, 0.0f, false},    {33, true, 1, 0.1f, false, false, 0.0f, false},
    {34, false, 1, 0.3f, false, false, 1.0f, false},   {38, false, 1, 0.02f, false, true, 1.0f, true},
    {42, false, 1, 0.25f, false, false, 1.0f, true},   {43, true, 1, 0.1f, false, false, 1.0f, false},
    {44, false, 1, 0.1f, false, false, 1.0f, false},   {45, false, 1, 0.2f, true, true, 1.0f, false},
    {48, false, 1, 0.02f, false, true, 1.0f, false},   {49, false, 1, 0.0f, false, false, 1.0f, false},
    {60, false, 1, 0.0f, false, false, 1.0f, false},   {61, false, 1, 0.25f, false, false, 1.0f, false},
    {75, true, 1, 0.3f, false, false, 1.0f, true},     {160, true, 1, 0.05f, false, false, 0.0f, false},
    {255, false, 1, 0.2f, true, true, 1.0f, false},    {279, false, 1, 0.25f, false, false, 1.0f, false},
    {300, false, 1, 0.25f, false, false, 1.0f, false}, {449, false, 1, 0.25f, false, false, 1.0f, false},
};

// Groups are 70 indices apart: 75 is 5 one group up, 160 is 20 two groups up and 255 is 45 three
// groups up. 300 and 449 lie past the four groups, which end at 279, and show the default values.
TEST_F(XAnimationPairTableTest, everyGroupFollowsTheOneHandedGroupsRules)
{
    const X_AnimationPairTable table;
    for (const EntryCase& row : kEntries) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(table.getBlendRootMotion(row.index), row.blendRootMotion);
        EXPECT_EQ(table.getBlendMode(row.index), row.blendMode);
        EXPECT_FLOAT_EQ(table.getCrossfadeTime(row.index), row.crossfadeTime);
        EXPECT_EQ(table.getSyncFlag(row.index), row.syncFlag);
        EXPECT_EQ(table.usesTwoHandedBoneGroups(row.index), row.twoHanded);
        EXPECT_FLOAT_EQ(table.getMovementFactor(row.index), row.movementFactor);
        EXPECT_EQ(table.allowsLookAt(row.index), row.lookAt);
    }
    EXPECT_FLOAT_EQ(table.getCrossfadeTime(70 + 5), table.getCrossfadeTime(5));
}

TEST_F(XAnimationPairTableTest, indicesOutsideTheTableAnswerTheDefaultEntry)
{
    const X_AnimationPairTable table;
    // 450 is the first index past the end, as the last one is 449.
    for (int index : {-1, 450, kNoPair}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(table.getBlendMode(index), 1);
        EXPECT_FLOAT_EQ(table.getCrossfadeTime(index), 0.25f);
        EXPECT_FALSE(table.getBlendRootMotion(index));
        EXPECT_FLOAT_EQ(table.getMovementFactor(index), 1.0f);
    }
}

TEST_F(XAnimationPairTableTest, weaponRangesStartTheirAnimationsAsShotsAndReloads)
{
    // Ten weapons give shots 300 to 309 and reloads 360 to 369, so 310 and 370 are the first
    // indices outside.
    handOver(300, 10);
    const X_AnimationPairTable table;
    EXPECT_EQ(table.getBlendMode(309), 0) << "the last pistol-range weapon shoots by a held first frame";
    EXPECT_FLOAT_EQ(table.getCrossfadeTime(309), 0.08f);
    EXPECT_TRUE(table.getSyncFlag(300));
    EXPECT_EQ(table.getBlendMode(310), 1) << "one past the range keeps the default";
    EXPECT_FLOAT_EQ(table.getCrossfadeTime(310), 0.25f);
    EXPECT_TRUE(table.getSyncFlag(369));
    EXPECT_TRUE(table.usesTwoHandedBoneGroups(360));
    EXPECT_FALSE(table.usesTwoHandedBoneGroups(370));
    // 320 counts as a shot for isShootAnimation, yet its table entry stays at the default.
    EXPECT_EQ(table.getBlendMode(320), 1) << "the low and high shoot ranges are only tested against";

    EXPECT_TRUE(X_AnimationPairTable::isShootAnimation(309));
    EXPECT_FALSE(X_AnimationPairTable::isShootAnimation(310));
    EXPECT_TRUE(X_AnimationPairTable::isShootAnimation(329));
    EXPECT_TRUE(X_AnimationPairTable::isShootAnimation(340));
    EXPECT_TRUE(X_AnimationPairTable::isReloadAnimation(365));
    EXPECT_FALSE(X_AnimationPairTable::isReloadAnimation(359));
    EXPECT_EQ(X_AnimationPairTable::getFirstShootIndex(), 300);
    EXPECT_EQ(X_AnimationPairTable::getFirstShootLowIndex(), 320);
    EXPECT_EQ(X_AnimationPairTable::getFirstShootHighIndex(), 340);
    EXPECT_EQ(X_AnimationPairTable::getFirstReloadIndex(), 360);
    EXPECT_EQ(X_AnimationPairTable::getFirstDiscardIndex(), 380);
    EXPECT_EQ(X_AnimationPairTable::getFirstModeSwitchIndex(), 400);

    // A range below 70 reaches the other groups with the one-handed group's entries.
    handOver(50, 2);
    // Built after the second hand-over, because the entries are laid down at construction. Shots
    // are now 50 and 51, and 51 reappears at 121 (51 + 70) and 261 (51 + 3 * 70).
    const X_AnimationPairTable low;
    EXPECT_EQ(low.getBlendMode(51), 0);
    EXPECT_EQ(low.getBlendMode(121), 0);
    EXPECT_EQ(low.getBlendMode(261), 0);
}

TEST_F(XAnimationPairTableTest, aCrossfadeKeepsThePhaseAmongMovementsAndTheTimeFromADodgeToItsShootDodge)
{
    const X_AnimationPairTable table;
    struct Pair
    {
        int a;
        int b;
        bool phase;
        bool time;
    };
    // Phase needs two different movements of one group: 219 and 211 are 9 and 1 three groups up,
    // while 1 and 71 are the same movement in different groups. Time needs a dodge and the shoot
    // dodge 8 above it, in either order: 18 and 26 match, 18 and 27 do not.
    const Pair pairs[] = {
        {3, 1, true, false},        {71, 73, true, false},  {219, 211, true, false}, {1, 1, false, false},
        {1, 71, false, false},      {1, 10, false, false},  {26, 18, false, true},   {236, 228, false, true},
        {18, 26, false, true},      {18, 27, false, false}, {23, 31, false, true},   {26, 96, false, false},
        {kNoPair, 1, false, false},
    };
    for (const Pair& row : pairs) {
        SCOPED_TRACE(std::to_string(row.a) + ", " + std::to_string(row.b));
        EXPECT_EQ(table.isPhaseSyncPair(row.a, row.b), row.phase);
        EXPECT_EQ(table.isTimeSyncPair(row.a, row.b), row.time);
    }
}

TEST_F(XAnimationPairTableTest, classTestsHoldInEveryGroupAndNeverForNoneOrNegativeIndices)
{
    // Two weapons: shots 300 and 301, low 320 and 321, high 340 and 341, reloads 360 and 361.
    handOver(300, 2);
    using Test = bool (*)(int);
    struct ClassCase
    {
        const char* name;
        Test test;
        // The list's array lives as long as the cases array it is initialised in, so rows are read
        // by reference and not kept beyond it.
        std::initializer_list<int> yes;
        std::initializer_list<int> no;
    };
    // Not every class repeats by group: activation group 2 takes 43 but not 113, and group 3 takes
    // 2 but not 72. The weapon state takes just the first index of its ranges, so 301 is refused
    // although it is a shot. Activation group 1 has no index expected to pass.
    const ClassCase cases[] = {
        {"dodge", &X_AnimationPairTable::isDodgeAnimation, {18, 25, 33, 88, 173, 243}, {17, 34, 87, 280}},
        {"shoot dodge", &X_AnimationPairTable::isShootDodgeAnimation, {26, 33, 96, 236}, {25, 88, 34}},
        {"fall", &X_AnimationPairTable::isFallAnimation, {42, 112, 182, 252}, {43, 322}},
        {"land", &X_AnimationPairTable::isLandAnimation, {43, 113, 183, 253}, {42, 323}},
        {"run lean", &X_AnimationPairTable::isRunLeanAnimation, {2, 72, 142, 212}, {1, 3, 282}},
        {"activation group 1", &X_AnimationPairTable::isActivationGroup1State, {}, {0, 2, 43, 300, 360}},
        {"activation group 2", &X_AnimationPairTable::isActivationGroup2State, {43, 18, 96, 360, 361}, {42, 113, 362}},
        {"activation group 3", &X_AnimationPairTable::isActivationGroup3State, {2, 3, 4, 8, 9}, {1, 5, 72}},
        {"weapon state", &X_AnimationPairTable::isWeaponSpecificState, {300, 360, 380, 400}, {301, 320, 340}},
        {"shoot", &X_AnimationPairTable::isShootAnimation, {300, 301, 320, 341}, {302, 299, 360}},
        {"reload", &X_AnimationPairTable::isReloadAnimation, {360, 361}, {362, 300}},
    };
    for (const ClassCase& row : cases) {
        SCOPED_TRACE(row.name);
        for (int index : row.yes) {
            EXPECT_TRUE(row.test(index)) << index;
        }
        for (int index : row.no) {
            EXPECT_FALSE(row.test(index)) << index;
        }
        EXPECT_FALSE(row.test(kNoPair)) << "none";
        EXPECT_FALSE(row.test(-1)) << "below every range";
    }
}

TEST_F(XAnimationPairTableTest, withoutObligatoryIndicesNoIndexIsWeaponSpecific)
{
    X_AnimationPairTable::setWeaponCount(5);
    EXPECT_EQ(X_AnimationPairTable::getFirstShootIndex(), kNoPair);
    // kNoPair is included because the first shoot index itself answers that value here; a plain
    // range comparison would take it for a shot.
    for (int index : {0, 300, 360, kNoPair}) {
        EXPECT_FALSE(X_AnimationPairTable::isWeaponSpecificState(index)) << index;
        EXPECT_FALSE(X_AnimationPairTable::isShootAnimation(index)) << index;
        EXPECT_FALSE(X_AnimationPairTable::isReloadAnimation(index)) << index;
    }
    const X_AnimationPairTable table;
    EXPECT_EQ(table.getBlendMode(300), 1);
}

TEST_F(XAnimationPairTableTest, aWeaponRangePastTheLastIndexIsRefusedNamingTheKeyAndTheCount)
{
    struct RangeCase
    {
        const char* name;
        int firstShoot;
        int firstReload;
        int weapons;
        const char* key;
        const char* reach;
    };
    // Both ranges end one past the table: 441 + 10 - 1 = 450 and 445 + 6 - 1 = 450.
    const RangeCase cases[] = {
        {"shoot", 441, 360, 10, "FirstShootIndex 441 with 10 weapons", "index 450"},
        {"reload", 300, 445, 6, "FirstReloadIndex 445 with 6 weapons", "index 450"},
    };
    for (const RangeCase& row : cases) {
        SCOPED_TRACE(row.name);
        handOver(row.firstShoot, row.weapons, 320, 340, row.firstReload);
        try {
            // The constructor is what throws, and it throws a pointer, hence the catch by pointer.
            // Reaching the next line means the range was accepted.
            const X_AnimationPairTable table;
            ADD_FAILURE() << "built";
        } catch (X_AnimationPairTableException_Range* e) {
            const std::string text = e->getErrorMessage();
            EXPECT_NE(text.find("ObligatoryIndices.txt"), std::string::npos) << text;
            EXPECT_NE(text.find(row.key), std::string::npos) << text;
            EXPECT_NE(text.find(row.reach), std::string::npos) << text;
        }
    }
    // The largest start that fits ten weapons: 440 + 10 - 1 = 449.
    handOver(440, 10, 320, 340, 440);
    EXPECT_NO_THROW(X_AnimationPairTable()) << "a range that ends at 449 fits";
    EXPECT_TRUE(X_AnimationPairTable::isShootAnimation(449));
}

// The shipped weapons take WeaponIDs 0 to 2 under their three shoot animations 300 to 302.
TEST_F(XAnimationPairTableTest, aWeaponIDAtOrAboveTheWeaponCountIsRefusedNamingTheWeapon)
{
    // Needs a name to last until the end of the test; a temporary would be gone before the
    // relative path "Weapons" is opened.
    const O_FileDirectoryChange into(DF_CONTENT_DIR "/data/SharedDB");
    const X_SharedDBWeaponContainer weapons("Weapons");
    // The cases below rest on this count: stop here if the content changes.
    ASSERT_EQ(weapons.getCount(), 3);
    handOver(300, weapons.getCount());
    EXPECT_NO_THROW(X_AnimationPairTable::checkWeapons(weapons));

    // With a count of 2 the valid IDs are 0 and 1, so the weapon with ID 2 is the first refused.
    X_AnimationPairTable::setWeaponCount(2);
    try {
        X_AnimationPairTable::checkWeapons(weapons);
        ADD_FAILURE() << "accepted";
    } catch (X_AnimationPairTableException_WeaponID* e) {
        const std::string text = e->getErrorMessage();
        EXPECT_NE(text.find("\"Painkiller\""), std::string::npos) << text;
        EXPECT_NE(text.find("WeaponID 2"), std::string::npos) << text;
    }

    // The IDs are all below the count again, but the shots would run to 449 + 3 - 1 = 451, so only
    // the range can be at fault.
    handOver(449, weapons.getCount(), 320, 340, 360);
    X_AnimationPairTable::setWeaponCount(weapons.getCount());
    EXPECT_THROW(X_AnimationPairTable::checkWeapons(weapons), X_AnimationPairTableException_Range*)
        << "the hand-over checks the ranges too";
}
} // namespace
