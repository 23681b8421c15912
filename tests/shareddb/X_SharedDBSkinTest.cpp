/*
 * Loads the skin database from a sample directory and checks what a loaded skin offers, which
 * limits apply while it loads, and how a broken definition is reported. The skeletons and skin
 * items are loaded before the skins, which are checked against both. The containers are given
 * relative names, so a test must be in a database directory before it builds them: the sample
 * itself when it only reads, a scratch copy when it edits. Failure tests change one piece of text
 * in a valid copy, load everything again and compare the exception's type and message.
 */
#include "shareddb/X_SharedDBSkin.h"
#include "shareddb/X_SharedDBAnimationSet.h"
#include "shareddb/X_SharedDBObligatoryIndices.h"
#include "shareddb/X_SharedDBSkeleton.h"
#include "shareddb/X_SharedDBSkinItem.h"
#include "tests/shareddb/SharedDBTestSupport.h"

#include "O_Script.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

namespace {
// The skin container of the current directory, with the skeletons and skin items it is checked against.
struct Skins
{
    // The initializers run in the order the members are declared, so skeletons and items are
    // complete when skins receives them.
    Skins() : skeletons("Skeletons"), items("Skin_Items"), skins("Skins", skeletons, items, "ObligatoryIndices.txt") {}

    // Keep skins last: moved above the other two, it would be constructed from containers that do
    // not exist yet.
    X_SharedDBSkeletonContainer skeletons;
    X_SharedDBSkinItemContainer items;
    X_SharedDBSkinContainer skins;
};

TEST(XSharedDBSkinTest, theSampleSkinsResolveAgainstTheirSkeletonAndItems)
{
    // This has to come before Skins, whose three directories and index file are looked up from the
    // current directory.
    O_FileDirectoryChange in(sampleDatabase().c_str());
    const Skins s;
    ASSERT_TRUE(s.skins.isResolved());
    ASSERT_NE(s.skins.getObligatoryIndices(), nullptr);
    const X_SharedDBSkin& player = *s.skins.find("player");
    EXPECT_EQ(player.getSkeletonName(), "Human");
    EXPECT_EQ(player.getDataDirectory(), File.getFullPathName("Skins/Player"));
    EXPECT_NE(player.getScript(), nullptr) << "kept open for the character factory";

    // The set joins two sources: animation 2 is the skin's own, while animation 12 and the revert
    // from 3 to 1 come from the skeleton.
    const X_SharedDBAnimationSet& set = *player.getAnimationSet();
    // findAnimation writes the place it found here, and getAnimation takes that place rather than
    // the animation's index.
    int position = -1;
    ASSERT_TRUE(set.findAnimation(position, 2));
    EXPECT_FLOAT_EQ(set.getAnimation(position)->getMovement()->getEndPosition().z, 3.8f) << "the skin's own run";
    EXPECT_TRUE(set.findAnimation(position, 12)) << "the skeleton's stand";
    EXPECT_EQ(set.resolveRevert(3), 1) << "the skeleton's revert";
    const X_SharedDBObligatoryIndices& obligatory = *s.skins.getObligatoryIndices();
    // Each obligatory index must be found in the joined set, whether the skin or the skeleton
    // supplies it; a failure prints the index.
    for (int i = 0; i < obligatory.getCount(); ++i) {
        EXPECT_TRUE(set.findAnimation(position, obligatory.getObligatoryIndex(i))) << obligatory.getObligatoryIndex(i);
    }

    EXPECT_EQ(player.getAimingSpeed(), 0.0f) << "no AI block";
    EXPECT_EQ(player.getItemCount(), 1);
    EXPECT_EQ(player.getItem(0)->getAttachBone(), "RightThigh");
    EXPECT_EQ(player.getTargetCount(), 2);
    EXPECT_EQ(player.getTarget(0)->getBone(1), "Neck");
    EXPECT_EQ(player.getOnDeathMessageCount(), 3) << "the death and what F9 and Escape do";
    const X_SharedDBSkin& thug = *s.skins.find("Thug");
    EXPECT_FLOAT_EQ(thug.getVisualPerceivingRadius(), 25.0f);
    EXPECT_FLOAT_EQ(thug.getActivateOtherCharactersRadius(), 12.0f);
    EXPECT_EQ(thug.getTextureSetCount(), 2);
    EXPECT_TRUE(thug.isGiveTimedModeBonusForKiller());
    EXPECT_FALSE(thug.canPlayerSwitchToThisSkin());
}

TEST(XSharedDBSkinTest, theTextureSetLimitKeepsTheFirstSetsAndAtLeastOne)
{
    const ScratchDatabase db{ScratchDatabase::CopyOfSample{}};
    // The sample's Thug has two texture sets. A third one makes the limit of 2 really drop
    // something.
    db.write("Skins/Thug.txt", db.read("Skins/Thug.txt") + "[TextureSet]\n{\nExportData = thug_third\n}\n");
    struct Row
    {
        int limit;
        int kept;
    };
    // A limit of 0 still keeps one set, 1 and 2 keep that many, and the largest int keeps all
    // three, so a limit above the number present does no harm.
    for (const Row row : {Row{0, 1}, Row{1, 1}, Row{2, 2}, Row{std::numeric_limits<int>::max(), 3}}) {
        SCOPED_TRACE(row.limit);
        // The limit must be in place before Skins is built, so that the whole load runs under it.
        SettingScope limit(&X_SharedDBSkin::getTextureSetLimit, &X_SharedDBSkin::setTextureSetLimit, row.limit);
        const Skins s;
        const X_SharedDBSkin& thug = *s.skins.find("Thug");
        ASSERT_EQ(thug.getTextureSetCount(), row.kept);
        EXPECT_EQ(thug.getTextureSet(0), "thug_grey.kf");
    }
}

TEST(XSharedDBSkinTest, theShootingFrequencyMultiplierMustBeAboveZero)
{
    // 1e-40 is above zero as written but smaller than the smallest normal float, about 1.2e-38,
    // and is refused like 0 and -1. 0.001 is the accepted counterexample.
    for (const char* value : {"0", "-1", "1e-40", "0.001"}) {
        SCOPED_TRACE(value);
        // Each value needs a new copy, because the replacement looks for the sample's 0.8, which
        // an earlier pass would already have overwritten.
        const ScratchDatabase db{ScratchDatabase::CopyOfSample{}};
        db.replace("Skins/Thug.txt", "ShootingFrequencyMultiplier = 0.8",
                   std::string("ShootingFrequencyMultiplier = ") + value);
        const O_Exception* e = failureOf([] { Skins s; });
        if (std::string(value) == "0.001") {
            // The streamed message is evaluated only when the check fails, so e is not
            // dereferenced while it is null.
            EXPECT_EQ(e, nullptr) << e->getErrorMessage();
            continue;
        }
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(isA<X_SharedDBException_ZeroShootingFrequencyMultiplier>(e)) << e->getErrorMessage();
        // The message names the full path of the file and the block, joined by a backslash.
        EXPECT_NE(
            std::string(e->getErrorMessage())
                .find("shooting frequency multiplier must be >0 (\"" + db.path() + "/Skins/Thug.txt\\[properties]\")"),
            std::string::npos)
            << e->getErrorMessage();
    }
}

TEST(XSharedDBSkinTest, eachWrongSkinFailsWithItsText)
{
    struct Row
    {
        const char* name;
        const char* file;
        const char* from;
        const char* to;
        // A pointer to one instance of the isA template lets each row carry its expected exception
        // type as plain data.
        bool (*isExpected)(const O_Exception*);
        const char* fragment;
    };
    // The mesh row renames the headers of both LOD blocks, since one left over would still count.
    // The revert row starts from 2, which is already an animation of the player, so it cannot also
    // be redirected to 0.
    const Row rows[] = {
        {"unknown skeleton", "Skins/Thug.txt", "skeleton = Human", "skeleton = Robot",
         isA<X_SharedDBException_UnknownSkeleton>, "Skeleton \"Robot\" referenced by block\n[properties]\\"},
        {"unknown skin item", "Skins/Player.txt", "name = Holster", "name = Hat",
         isA<X_SharedDBException_UnknownSkinItem>, "SkinItem \"Hat\" referenced by block\n[item]\\"},
        {"no mesh", "Skins/Thug.txt",
         "[LOD]\n{\n    [geometry]\n    {\n        exportdata = thug.kf\n"
         "        skindata = thug.skin\n        distance = 15.0\n    }\n}\n\n[LOD]",
         "[NotLOD]\n{\n}\n[NotLOD]", isA<O_ScriptException_BlockCount>, "[LOD] occurs 0 times"},
        {"two property blocks", "Skins/Thug.txt", "[AI]", "[Properties]\n{\n}\n[AI]", isA<O_ScriptException_BlockCount>,
         "[Properties] occurs 2 times"},
        {"a property missing", "Skins/Thug.txt", "MaximumHealth = 60", "", isA<O_ScriptException_MissingKey>,
         "\"MaximumHealth\""},
        {"a broken revert", "Skins/Player.txt", "[Modifiers]\n{", "[Modifiers]\n{\n[revert]\n{\nfrom = 2\nto = 0\n}",
         isA<X_SharedDBException_FromAlreadyAnimation>, "from = 2; to = 0"},
        {"obligatory indices missing", "ObligatoryIndices.txt", "[WeaponSpecific]", "[Other]",
         isA<O_ScriptException_BlockCount>, "ObligatoryIndices.txt"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ScratchDatabase db{ScratchDatabase::CopyOfSample{}};
        db.replace(row.file, row.from, row.to);
        // Taken before the load, to show that an exception thrown halfway through still leaves the
        // current directory as it was.
        const std::os before = File.getCurrentDirectory();
        const O_Exception* e = failureOf([] { Skins s; });
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(row.isExpected(e)) << e->getErrorMessage();
        EXPECT_NE(std::string(e->getErrorMessage()).find(row.fragment), std::string::npos) << e->getErrorMessage();
        EXPECT_EQ(File.getCurrentDirectory(), before);
    }
}

TEST(XSharedDBSkinTest, theFirstSkinInOrderWithAMissingReferenceIsReportedAndItemsMatchInAnyCase)
{
    const ScratchDatabase db{ScratchDatabase::CopyOfSample{}};
    // Only the case of the item's name changes. The load in the block below passes simply by not
    // throwing.
    db.replace("Skins/Player.txt", "name = Holster", "name = hOLSTER");
    {
        const Skins s;
    }
    db.replace("Skins/Thug.txt", "skeleton = Human", "skeleton = Robot");
    db.replace("Skins/Player.txt", "name = hOLSTER", "name = Hat");
    // Both skins are broken now, and Thug was broken first, yet the error must name Player: the
    // order of the skins decides, not the order of the edits.
    expectFailure<X_SharedDBException_UnknownSkinItem>([] { Skins s; }, {"Player.txt in SKINS"});
}

TEST(XSharedDBSkinTest, aSkinIsNamedAfterItsFileUpToTxtInAnyCase)
{
    const ScratchDatabase db{ScratchDatabase::CopyOfSample{}};
    // The copy has its name and extension in capitals. The extension is cut off all the same, the
    // name keeps its capitals, and the lookup finds it in small letters.
    db.write("Skins/GUARD.TXT", db.read("Skins/Thug.txt"));
    const Skins s;
    const X_SharedDBSkin* guard = s.skins.find("guard");
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->getName(), "GUARD");
    EXPECT_EQ(guard->getDataDirectory(), db.path() + "/Skins/GUARD");
}
} // namespace
