/*
 * Builds weapon files from a text template and checks how the container orders, indexes, converts
 * and refuses them. Each test writes its files into a scratch directory first and then loads
 * "Weapons" relative to it. Faulty sets differ from a valid one in as little as a value or an
 * additional block, so the expected exception has one cause.
 */
#include "shareddb/X_SharedDBWeapon.h"
#include "shareddb/X_SharedDBAnimationSet.h"
#include "tests/shareddb/SharedDBTestSupport.h"

#include "O_Script.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Rows fill this by position, so the order of the fields is part of their meaning: {3, 1} is
// weapon ID 3 in inventory 1. Left-out fields keep defaults that form a valid weapon.
struct WeaponValues
{
    int weaponID = 1;
    int inventoryID = 1;
    int pocketSize = 30;
    int reloadAmount = -1;
    const char* shake = "1000";
    const char* front = "0.5";
    const char* back = "0.2";
    // Appended at top level after the complete file; a second [Attributes] here makes that block
    // occur twice.
    const char* extraBlocks = "";
};

std::string weapon(const WeaponValues& v)
{
    // The chain starts with a literal plus the std::string from to_string, which lets the char
    // pointers further on be joined with +. The clip size is fixed at 12.
    return "[LOD]\n{\n}\n[AnimationSet]\n{\n[animation]\n{\nindex = 1\nFilename = shoot.kf\n}\n[properties]\n{\n}\n}\n"
           "[Attributes]\n{\nTwoHandedBones = 1\nTwoHandedAnimation = 0\nUseMultipleGunBones = 0\n"
           "ShootDodgeAllowed = 1\nAutoAimingAllowed = 1\nSlotIndex = 2\nInventoryID = " +
           std::to_string(v.inventoryID) + "\nWeaponID = " + std::to_string(v.weaponID) +
           "\nClipSize = 12\nPocketSize = " + std::to_string(v.pocketSize) +
           "\nReloadAmount = " + std::to_string(v.reloadAmount) +
           "\nProjectileOffset = (0, 0.1, 0.5)\nMaximumShootingFrequency = 6\nDefaultShootingFrequency = 3\n"
           "ShootingFrequencyMultiplier = 1\nSidewaysAimingMultiplier = 1\nUseModeSwitchAnimation = 0\n"
           "FOVMultiplier = 1\nShakeLength = 0.2\nShakeStrengthX = " +
           v.shake + "\nShakeStrengthY = 0\nCrouchingShakeLength = 0.1\nCrouchingShakeStrengthX = 0\n" +
           "CrouchingShakeStrengthY = 0\nUsesLowerActivationGroup = 0\n}\n[CrosshairAttributes]\n{\nCastLength = 50\n" +
           "SphereRadius = 0.1\nSmallProjectile = 1\nScreenSizeFrontLimit = " + v.front +
           "\nScreenSizeBackLimit = " + v.back + "\n}\n[Crosshair]\n{\n}\n" + v.extraBlocks;
}

TEST(XSharedDBWeaponTest, weaponsAreSortedByIDAndFoundByNameAndID)
{
    ScratchDatabase db;
    db.write("Weapons/Alpha.txt", weapon({3, 1}));
    db.write("Weapons/Beta.txt", weapon({1, 2}));
    db.write("Weapons/Gamma.txt", weapon({2, 3}));
    const X_SharedDBWeaponContainer weapons("Weapons");
    ASSERT_EQ(weapons.getCount(), 3);
    // The IDs are Beta 1, Gamma 2 and Alpha 3, while the file names sort Alpha first. Indices
    // taken before the sort by ID would therefore be wrong for all three names.
    const char* sorted[] = {"Beta", "Gamma", "Alpha"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(weapons.getItem(i)->getName(), sorted[i]);
        int index = -1;
        EXPECT_TRUE(weapons.findIndex(sorted[i], index));
        EXPECT_EQ(index, i) << "the name map follows the sort";
    }
    int index = -1;
    EXPECT_TRUE(weapons.findIndexByWeaponID(index, 2));
    EXPECT_EQ(index, 1);
    index = 9;
    EXPECT_FALSE(weapons.findIndexByWeaponID(index, 7));
    EXPECT_EQ(index, 9);
    EXPECT_EQ(weapons.getMaximumWeaponID(), 3);
    EXPECT_EQ(weapons.getMaximumInventoryID(), 3);
    EXPECT_TRUE(weapons.isResolved());
}

TEST(XSharedDBWeaponTest, valuesAreStoredAsTheWeaponsReadThem)
{
    ScratchDatabase db;
    db.write("Weapons/Pistol.txt", weapon({}));
    db.write("Weapons/Rifle.txt", weapon({2, 2, 30, 0, "0", "0.2", "0.5"}));
    const X_SharedDBWeaponContainer weapons("Weapons");
    const X_SharedDBWeapon& pistol = *weapons.find("pistol");
    EXPECT_EQ(pistol.getReloadAmount(), 12) << "-1 stands for the clip size";
    // The file says 1000, so the value is scaled by 0.0004 on loading.
    EXPECT_NEAR(pistol.getShakeStrengthX(), 0.4f, 1e-6f);
    EXPECT_FLOAT_EQ(pistol.getScreenSizeMinimum(), 0.2f);
    EXPECT_FLOAT_EQ(pistol.getScreenSizeMaximum(), 0.5f);
    EXPECT_TRUE(pistol.hasTwoHandedBones());
    EXPECT_FLOAT_EQ(pistol.getProjectileOffset().z, 0.5f);
    EXPECT_EQ(pistol.getAnimationSet()->getAnimationCount(), 1);
    EXPECT_EQ(pistol.getDataDirectory(), db.path() + "/Weapons/Pistol");
    const X_SharedDBWeapon& rifle = *weapons.find("rifle");
    // Zero is kept as it is; it does not mean the clip size as -1 does.
    EXPECT_EQ(rifle.getReloadAmount(), 0);
    EXPECT_FLOAT_EQ(rifle.getScreenSizeMinimum(), 0.2f) << "swapped limits give the same";
    EXPECT_FLOAT_EQ(rifle.getScreenSizeMaximum(), 0.5f);
}

TEST(XSharedDBWeaponTest, eachWrongWeaponSetFails)
{
    struct Row
    {
        const char* name;
        WeaponValues first;
        WeaponValues second;
        bool (*isExpected)(const O_Exception*);
        const char* fragment;
    };
    // The rows keep clear of a second fault: the equal IDs use inventories 1 and 2, so their
    // pocket sizes cannot clash, and the shared inventory 7 uses IDs 1 and 2, with pockets of 30
    // and 60. The last two rows spell out all the fields just to reach extraBlocks.
    const Row rows[] = {
        {"two weapons with one ID",
         {4, 1},
         {4, 2},
         isA<X_SharedDBException_SameWeaponID>,
         "Weapons \"First\" and \"Second\" had same ID"},
        {"one inventory, two pockets",
         {1, 7, 30},
         {2, 7, 60},
         isA<X_SharedDBException_InconsistentPocketSize>,
         "Weapon 'First' pocket size is 30 and weapon 'Second' pocket size is 60."},
        {"a negative weapon ID",
         {1, 1},
         {-2, 2},
         isA<X_SharedDBException_NegativeWeaponID>,
         "WeaponID -2 of weapon \"Second\" is below 0"},
        {"a negative inventory ID",
         {1, 1},
         {2, -1},
         isA<X_SharedDBException_NegativeWeaponID>,
         "InventoryID -1 of weapon \"Second\" is below 0"},
        {"two Attributes blocks",
         {1, 1},
         {2, 2, 30, -1, "0", "0", "0", "[Attributes]\n{\n}\n"},
         isA<O_ScriptException_BlockCount>,
         "[Attributes] occurs 2 times"},
        {"two animation sets",
         {1, 1},
         {2, 2, 30, -1, "0", "0", "0", "[AnimationSet]\n{\n}\n"},
         isA<O_ScriptException_BlockCount>,
         "[AnimationSet] occurs 2 times"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDatabase db;
        db.write("Weapons/First.txt", weapon(row.first));
        db.write("Weapons/Second.txt", weapon(row.second));
        const O_Exception* e = failureOf([] { X_SharedDBWeaponContainer w("Weapons"); });
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(row.isExpected(e)) << e->getErrorMessage();
        EXPECT_NE(std::string(e->getErrorMessage()).find(row.fragment), std::string::npos) << e->getErrorMessage();
    }

    ScratchDatabase db;
    std::string noCrosshair = weapon({});
    // The closing bracket in the search text keeps it from matching [CrosshairAttributes], which
    // stands earlier. Nothing follows the [Crosshair] block by default, so cutting to the end
    // removes that block alone.
    noCrosshair.erase(noCrosshair.find("[Crosshair]"));
    db.write("Weapons/Pistol.txt", noCrosshair);
    expectFailure<O_ScriptException_BlockCount>([] { X_SharedDBWeaponContainer w("Weapons"); },
                                                {"Weapons/Pistol.txt", "[Crosshair] occurs 0 times"});
}
} // namespace
