/*
 * Loads skeletons and skin items from text files and checks their attributes, bone lists,
 * animation sets and errors. The helpers put together a full skeleton file from an animation
 * block, the bone blocks and the attributes, so a test can vary one part and keep the others
 * valid. Both containers read their directory on construction, which is why files are written
 * first and failures are caught around the constructor.
 */
#include "shareddb/X_SharedDBSkeleton.h"
#include "shareddb/X_SharedDBAnimationSet.h"
#include "shareddb/X_SharedDBSkinItem.h"
#include "tests/shareddb/SharedDBTestSupport.h"

#include "O_Script.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Numbers the bones from 0, as in RightHandGunBone0, so that a test can tell their order. A count
// of 0 gives empty text, which leaves the block out altogether.
std::string bones(const char* block, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "[" + std::string(block) + "]\n{\nname = " + block + std::to_string(i) + "\n}\n";
    }
    return text;
}

// Holds the required attributes but leaves out the left hand weapon offset, so the attribute test
// can see its default of 0.
const char* const kSkeletonAttributes =
    "LeaningAngleWhileRunning = 0.1\nLeaningSpeedWhileRunning = 2\n"
    "DefaultAimingPointOffset = (0,1.5,0)\nCrouchingAimingPointOffset = (0,1,0)\n"
    "ShootDodgingAimingPointOffset = (0,0.5,0)\nDefaultCameraPointOffset = (1,2,3)\n"
    "CrouchingCameraPointOffset = (0,1,0)\nShootDodgingCameraPointOffset = (0,0,0)\n"
    "SoundListenerPointOffset = (0,1.6,0)\nAutoAimTargetBoneName = Chest\n"
    "LookAtBoneName = Head\nLookAtPivotBoneName = Neck\nLookAtHorizontalLimit = 90\n"
    "LookAtVerticalLimit = 0\nLookAtBlendTime = 0.25\nRightShadowBoneName = RFoot\n"
    "LeftShadowBoneName = LFoot\nAIAimingTargetBoneName = Chest\n"
    "DeadBodyMidpointBoneName = Pelvis\nDeadBodyCapsuleRadiusMultiplier = 1\n"
    "DeadBodyCapsuleHeightMultiplier = 0.5\nDeathAngleAdjustingEnabled = 2\n"
    "DeathAngleHeadBoneName = Head\nDeathAngleLeftFootBoneName = LFoot\n"
    "DeathAngleRightFootBoneName = RFoot\n";

// Varies just the number of one-handed upper body bones. The other bone blocks occur once, which
// is enough for the lists and exactly right for the gun bones.
std::string skeleton(int upperBones = 2, const std::string& attributes = kSkeletonAttributes)
{
    return "[Skeleton]\n{\n[animation]\n{\nindex = 0\nFilename = a.kf\n}\n[properties]\n{\n}\n}\n" +
           bones("OneHandedUpperBodyBone", upperBones) + bones("TwoHandedUpperBodyBone", 1) +
           bones("OneHandedLowerBodyBone", 1) + bones("TwoHandedLowerBodyBone", 1) + bones("RightHandGunBone", 1) +
           bones("LeftHandGunBone", 1) + bones("OneHandedAimingPivotBone", 1) + bones("TwoHandedAimingPivotBone", 1) +
           "[Attributes]\n{\n" + attributes + "}\n";
}

TEST(XSharedDBSkeletonTest, attributesAreStoredAsTheCharacterReadsThem)
{
    ScratchDatabase db;
    // 31 bones is the largest list accepted; the error test below shows that 32 are refused.
    db.write("Skeletons/Hero.txt", skeleton(31));
    const X_SharedDBSkeletonContainer skeletons("Skeletons");
    const X_SharedDBSkeleton& hero = *skeletons.find("hero");
    EXPECT_EQ(hero.getName(), "Hero");
    EXPECT_EQ(hero.getDataDirectory(), db.path() + "/Skeletons/Hero");
    EXPECT_EQ(hero.getFullPath(), db.path() + "/Skeletons/Hero.txt");
    EXPECT_NE(hero.getScript(), nullptr);
    // The file gives the limit in degrees and the skeleton stores radians: 90 becomes half of pi,
    // about 1.5707963.
    EXPECT_FLOAT_EQ(hero.getLookAtHorizontalLimit(), 1.5707963f);
    EXPECT_EQ(hero.getLookAtVerticalLimit(), 0.0f);
    // The file says 2, and any value but 0 would do to enable it.
    EXPECT_TRUE(hero.isDeathAngleAdjustingEnabled());
    EXPECT_EQ(hero.getLeftHandWeaponOffset().x, 0.0f) << "the one key with a default";
    EXPECT_EQ(hero.getDefaultCameraPointOffset().z, 3.0f);
    ASSERT_EQ(hero.getOneHandedUpperBodyBoneCount(), 31);
    EXPECT_EQ(hero.getOneHandedUpperBodyBone(0), "OneHandedUpperBodyBone0") << "lists keep block order";
    EXPECT_EQ(hero.getOneHandedUpperBodyBone(30), "OneHandedUpperBodyBone30");
    EXPECT_EQ(hero.getRightHandGunBone(), "RightHandGunBone0");
    EXPECT_EQ(hero.getAnimationSet()->getAnimationCount(), 1);
    EXPECT_TRUE(skeletons.isResolved());
}

TEST(XSharedDBSkeletonTest, aWrongSkeletonFileFails)
{
    struct Row
    {
        const char* name;
        std::string text;
        bool (*isExpected)(const O_Exception*);
        const char* fragment;
    };
    std::string noDeathAngle = kSkeletonAttributes;
    // Cuts out the whole line including its line break, so the text stays well formed and the
    // missing key is the single fault.
    noDeathAngle.erase(noDeathAngle.find("DeathAngleAdjustingEnabled"),
                       std::string("DeathAngleAdjustingEnabled = 2\n").size());
    // Bone lists take 1 to 31 blocks, so 0 and 32 are both refused. The right hand gun bone must
    // occur once: skeleton() already writes one, and the block appended in the last row makes two.
    const Row rows[] = {
        {"a bone list of 32", skeleton(32), isA<O_ScriptException_BlockCount>, "occurs 32 times"},
        {"an empty bone list", skeleton(0), isA<O_ScriptException_BlockCount>, "occurs 0 times"},
        {"an attribute missing", skeleton(1, noDeathAngle), isA<O_ScriptException_MissingKey>,
         "\"DeathAngleAdjustingEnabled\""},
        {"two gun bones", skeleton(1) + bones("RightHandGunBone", 1), isA<O_ScriptException_BlockCount>,
         "[RightHandGunBone] occurs 2 times"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDatabase db;
        db.write("Skeletons/Hero.txt", row.text);
        const O_Exception* e = failureOf([] { X_SharedDBSkeletonContainer s("Skeletons"); });
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(row.isExpected(e)) << e->getErrorMessage();
        EXPECT_NE(std::string(e->getErrorMessage()).find(row.fragment), std::string::npos) << e->getErrorMessage();
        EXPECT_NE(std::string(e->getErrorMessage()).find("Skeletons/Hero.txt"), std::string::npos)
            << "the file is named";
    }
}

TEST(XSharedDBSkinItemTest, anItemAlwaysHasAnAnimationSetAndNeedsAMesh)
{
    ScratchDatabase db;
    // An empty LOD block is enough for an item to load. Holster has no animation set block and
    // gets an empty set, so callers need no null check, while Hat names its mesh block in lower
    // case and brings one animation.
    db.write("Skin_Items/Holster.txt", "[LOD]\n{\n}\n");
    db.write("Skin_Items/Hat.txt", "[lod]\n{\n}\n[AnimationSet]\n{\n[animation]\n{\nindex = 3\nFilename = "
                                   "spin.kf\n}\n[properties]\n{\n}\n}\n");
    const X_SharedDBSkinItemContainer items("Skin_Items");
    const X_SharedDBSkinItem& holster = *items.find("HOLSTER");
    ASSERT_NE(holster.getAnimationSet(), nullptr);
    EXPECT_EQ(holster.getAnimationSet()->getAnimationCount(), 0);
    EXPECT_EQ(holster.getDataDirectory(), db.path() + "/Skin_Items/Holster");
    EXPECT_EQ(items.find("hat")->getAnimationSet()->getAnimationCount(), 1);
    EXPECT_EQ(X_SharedDBSkinItem::getLODBlockName(), "LOD");

    // Hat now has an animation set but no mesh, while Holster stays valid. A second container is
    // built because the files are read on construction, and the error has to name Hat.txt as the
    // file at fault.
    db.write("Skin_Items/Hat.txt", "[AnimationSet]\n{\n}\n");
    expectFailure<O_ScriptException_BlockCount>([] { X_SharedDBSkinItemContainer i("Skin_Items"); },
                                                {"Hat.txt", "[LOD] occurs 0 times"});
}

TEST(XSharedDBSkeletonTest, theSampleSkeletonsAndSkinItemsLoad)
{
    // The directory names below are relative, so the sample directory has to be current before the
    // containers are built.
    O_FileDirectoryChange in(sampleDatabase().c_str());
    const X_SharedDBSkeletonContainer skeletons("Skeletons");
    const X_SharedDBSkinItemContainer items("Skin_Items");
    // Ends the test if Human is missing, because the next line dereferences the result.
    ASSERT_NE(skeletons.find("Human"), nullptr);
    EXPECT_GT(skeletons.find("Human")->getAnimationSet()->getAnimationCount(), 0);
    EXPECT_NE(items.find("Holster"), nullptr);
}
} // namespace
