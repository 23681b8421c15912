/*
 * Loads the complete sample database through its single entry object and follows references
 * between its containers, then damages copies of the sample and expects the load to be refused.
 * Rows with an edited file go to expectBrokenLoad, which starts from a loaded database, loads the
 * damaged copy over it and checks exception, message, emptiness and current directory. It returns
 * the message so that a caller can check further, as the test of escaped names does. Edits to the
 * sample data must be matched here, since look-ups, expected values and replaced text are taken
 * from it.
 */
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBAnimationSet.h"
#include "shareddb/X_SharedDBCameraPath.h"
#include "shareddb/X_SharedDBDecal.h"
#include "shareddb/X_SharedDBGraphicNovelPage.h"
#include "shareddb/X_SharedDBLevel.h"
#include "shareddb/X_SharedDBLevelItem.h"
#include "shareddb/X_SharedDBMusic.h"
#include "shareddb/X_SharedDBName.h"
#include "shareddb/X_SharedDBObligatoryIndices.h"
#include "shareddb/X_SharedDBParticle.h"
#include "shareddb/X_SharedDBProjectile.h"
#include "shareddb/X_SharedDBSkeleton.h"
#include "shareddb/X_SharedDBSkin.h"
#include "shareddb/X_SharedDBSkinItem.h"
#include "shareddb/X_SharedDBSound.h"
#include "shareddb/X_SharedDBStringTable.h"
#include "shareddb/X_SharedDBSurfaceMaterial.h"
#include "shareddb/X_SharedDBWeapon.h"
#include "shareddb/X_SharedDBWorldSphere.h"
#include "tests/shareddb/SharedDBTestSupport.h"

#include "O_Script.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Emptiness means null getters here, not containers with no items. A container added to X_SharedDB
// has to be added to the array by hand, or a leftover of it goes unnoticed.
void expectNothingLoaded(const X_SharedDB& db)
{
    EXPECT_FALSE(db.isLoaded());
    const void* containers[] = {
        db.getSurfaceMaterials(),  db.getParticles(),    db.getProjectiles(),
        db.getSkinItems(),         db.getLevelItems(),   db.getWeapons(),
        db.getSkeletons(),         db.getSkins(),        db.getMusic(),
        db.getSoundCategories(),   db.getWorldSpheres(), db.getLevels(),
        db.getGraphicNovelPages(), db.getCameraPaths(),  db.getDecals(),
        db.getStringTable(),
    };
    for (const void* container : containers) {
        EXPECT_EQ(container, nullptr);
    }
}

// Every look-up the other subsystems make, against the sample database.
TEST(XSharedDBTest, theWholeSampleLoadsInOneCallAndAnswersEveryLookUp)
{
    const std::os before = File.getCurrentDirectory();
    const X_SharedDB db(sampleDatabase());
    EXPECT_EQ(File.getCurrentDirectory(), before);
    // Stops the test on failure, because the lines below dereference the containers without
    // checking.
    ASSERT_TRUE(db.isLoaded());
    X_SharedDBName key;

    // Level database and import: materials by category name, the default first; skins and level items by name.
    key.assign("CONCRETE");
    EXPECT_NE(db.getSurfaceMaterials()->find(key), nullptr);
    EXPECT_EQ(db.getSurfaceMaterials()->getItem(0)->getName(), "default");
    EXPECT_TRUE(db.getSurfaceMaterials()->find("sky")->isSkyBox());
    EXPECT_TRUE(db.getSurfaceMaterials()->find("glass")->drawsPolygons());
    // The skin's file is Thug.txt, so the lower-case spelling shows that the map itself ignores
    // case, without help from the container's find.
    EXPECT_NE(db.getSkins()->getNameMap().find(std::os("thug")), db.getSkins()->getNameMap().end());
    EXPECT_NE(db.getLevelItems()->find("health"), nullptr);

    // Game mode: levels, their skins and spheres, camera paths, startup and exit levels.
    const X_SharedDBLevel& tutorial = *db.getLevels()->find("Tutorial");
    EXPECT_TRUE(tutorial.isStartupLevel());
    EXPECT_FLOAT_EQ(tutorial.getUpDirection().y, 1.0f);
    EXPECT_NE(db.getWorldSpheres()->find(tutorial.getWorldSphere()), nullptr);
    EXPECT_TRUE(db.getSkins()->find(tutorial.getPlayerSkinName())->canPlayerSwitchToThisSkin());
    EXPECT_FALSE(db.getLevels()->find("Docks")->isExitLevel()) << "Escape in the docks opens the menu";
    const X_SharedDBCameraPath& intro = *db.getCameraPaths()->find("LevelIntro");
    EXPECT_GT(intro.getFadeOutTime(), 0.0f);
    EXPECT_TRUE(intro.isAbortable());
    EXPECT_NE(db.getCameraPaths()->find("PauseCamera"), nullptr) << "globalconfig.txt names it";

    // Characters: skeleton, animation set with the obligatory indices, items, weapons by ID.
    const X_SharedDBSkin& player = *db.getSkins()->find("Player");
    const X_SharedDBSkeleton& skeleton = *db.getSkeletons()->find(player.getSkeletonName());
    const X_SharedDBObligatoryIndices& obligatory = *db.getSkins()->getObligatoryIndices();
    int position = -1;
    // Whatever indices ObligatoryIndices.txt lists, the player's own set must contain an animation
    // for each of them.
    for (int i = 0; i < obligatory.getCount(); ++i) {
        EXPECT_TRUE(player.getAnimationSet()->findAnimation(position, obligatory.getObligatoryIndex(i)));
    }
    // A revert entry in Human.txt has from = 3 and to = 1, so asking for 3 must end at 1. The
    // broken-file table changes that from to 2, which is already an animation and is refused.
    EXPECT_EQ(player.getAnimationSet()->resolveRevert(3), 1);
    EXPECT_NE(db.getSkinItems()->find(player.getItem(0)->getName()), nullptr);
    EXPECT_EQ(skeleton.getAIAimingTargetBoneName(), "Chest");
    EXPECT_GT(skeleton.getDefaultAimingPointOffset().y, 0.0f);
    int index = -1;
    ASSERT_TRUE(db.getWeapons()->findIndexByWeaponID(index, 0));
    const X_SharedDBWeapon& pistol = *db.getWeapons()->getItem(index);
    EXPECT_EQ(pistol.getName(), "Pistol");
    EXPECT_EQ(pistol.getReloadAmount(), pistol.getClipSize());
    EXPECT_GT(pistol.getMaximumShootingFrequency(), pistol.getDefaultShootingFrequency());
    EXPECT_EQ(db.getWeapons()->getMaximumInventoryID(), 3);
    // PistolAmmo carries MatchingWeaponID = 0, the ID of the pistol, so the ammunition leads to an
    // existing weapon.
    EXPECT_TRUE(
        db.getWeapons()->findIndexByWeaponID(index, db.getLevelItems()->find("PistolAmmo")->getMatchingWeaponID()));

    // AI: perception values of the enemy.
    EXPECT_GT(db.getSkins()->find("Thug")->getPerceivingGroupOneRadius(), 0.0f);
    EXPECT_GE(db.getLevels()->find("Docks")->getAINodeCastHeight(), 0.0f);

    // Effects: particles by material and index, decals by material.
    const X_SharedDBParticle& spark = *db.getParticles()->find("Spark");
    EXPECT_EQ(spark.getEntry("metal")->getFileName(), "spark_metal.ps");
    EXPECT_NE(spark.getEntryByIndex(spark.getEntryCount() - 1), nullptr);
    EXPECT_NE(db.getProjectiles()->find("PistolBullet"), nullptr);
    const X_SharedDBDecal& hole = *db.getDecals()->find("BulletHole");
    EXPECT_TRUE(hole.findTexture("wood", index));
    // The condition runs before either branch is chosen, so index already holds the glass
    // texture's position when it is read. Without a texture of its own, glass would fall back to
    // texture 0.
    EXPECT_TRUE(hole.getTexture(hole.findTexture("glass", index) ? index : 0)->isDualSided());
    EXPECT_TRUE(hole.isNoDecalMaterial("sky"));
    EXPECT_EQ(db.getDecals()->find("BloodSplat")->getMessageCount(), 1);

    // Audio: categories, sounds per material, music.
    const X_SharedDBSound& step = *db.getSoundCategories()->find("Footsteps")->getSoundContainer()->find("Footstep");
    EXPECT_EQ(step.getVariant("water")->getName(), "water");
    EXPECT_EQ(step.getVariantByIndex(0)->getName(), "default");
    // No sample material is called stone, so this is answered by the default variant, which has
    // sound files.
    EXPECT_GT(step.getVariant("stone")->getFileCount(), 0);
    EXPECT_TRUE(db.getMusic()->find("Menu")->isLooping());
    for (const char* name :
         {"KeyPress", "TimerBeep", "Heartbeat", "BulletTimeStart", "BulletTimeEnd", "BulletTimeEmpty"}) {
        EXPECT_NE(db.getSoundCategories()->find("Interface")->getSoundContainer()->find(name), nullptr)
            << name << ", played by the settings of globalconfig.txt";
    }

    // HUD, save games and graphic novel: texts by identifier, pages.
    EXPECT_STREQ(db.getStringTable()->getString("quicksavegamedescriptionprefix"), "Quick save - ");
    EXPECT_STREQ(db.getStringTable()->getString("PickedUpHealth"), "Picked up a medical kit");
    EXPECT_EQ(db.getGraphicNovelPages()->getCount(), 3);
}

TEST(XSharedDBTest, aRelativePathIsTakenFromTheCurrentDirectory)
{
    // Makes the data directory current while the object lives, so that the bare name SharedDB
    // resolves. It is declared first and so outlives db.
    O_FileDirectoryChange in(DF_CONTENT_DIR "/data");
    X_SharedDB db("SharedDB");
    EXPECT_TRUE(db.isLoaded());
    db.load("SharedDB");
    EXPECT_TRUE(db.isLoaded()) << "a second load replaces the first";
    db.unload();
    expectNothingLoaded(db);
    db.unload(); // twice does nothing
    expectNothingLoaded(db);
}

// One edit to one sample file, together with the exception class and message it must lead to. Both
// tables of this type go through expectBrokenLoad.
struct BrokenFile
{
    const char* name;
    const char* file;
    // Must be spelled exactly as in the sample, including its case: the particle file has "Name =
    // glass" where the sound file has "name = metal".
    const char* from;
    // Often a renamed block or key, so the wanted one is absent: [LOD] turned into [Mesh] gives
    // "[LOD] occurs 0 times". Other rows create a clash, such as Shotgun's WeaponID 1 becoming 0,
    // which Pistol already has.
    const char* to;
    // A pointer to an instance of isA, so that one table can ask for different exception classes.
    bool (*isExpected)(const O_Exception*);
    // A part of the message is enough, because the full text can contain the path of the temporary
    // copy.
    const char* fragment;
};

// One fault per row, in every kind of file; the rest of the sample stays intact.
const BrokenFile kBrokenFiles[] = {
    {"materials without default", "Materials.txt", "[default]", "[plain]", isA<X_SharedDBException_NoDefaultMaterial>,
     "No Default Material defined in \nMaterials.txt"},
    {"particle of an unknown material", "Particles/Particles.txt", "Name = glass", "Name = stone",
     isA<X_SharedDBException_UnknownMaterial>, "Material \"stone\" referenced by block\nSpark in PARTICLES"},
    {"sound of an unknown material", "Sounds/Footsteps.txt", "name = metal", "name = marble",
     isA<X_SharedDBException_UnknownMaterial>, "Material \"marble\" referenced by block\nFootstep in SOUNDS"},
    {"music file missing", "Music/Music.txt", "Filename = menu.ogg", "Filename = gone.ogg",
     isA<X_SharedDBException_MusicNotFound>, "Music/gone.ogg\": File not found"},
    {"projectile without mesh", "Projectiles/PistolBullet.txt", "[LOD]", "[Mesh]", isA<O_ScriptException_BlockCount>,
     "PistolBullet.txt: block [LOD] occurs 0 times"},
    {"skin item without mesh", "Skin_Items/Holster.txt", "[LOD]", "[Mesh]", isA<O_ScriptException_BlockCount>,
     "Holster.txt: block [LOD] occurs 0 times"},
    {"level item for no weapon", "Level_Items/PistolAmmo.txt", "MatchingWeaponID = 0", "MatchingWeaponID = 9",
     isA<X_SharedDBException_UnknownWeaponID>, "MatchingWeaponID 9 referenced by block\n"},
    {"two weapons with one ID", "Weapons/Shotgun.txt", "WeaponID = 1", "WeaponID = 0",
     isA<X_SharedDBException_SameWeaponID>, "Weapons \"Pistol\" and \"Shotgun\" had same ID"},
    {"skeleton attribute missing", "Skeletons/Human.txt", "LookAtBlendTime = 0.3", "",
     isA<O_ScriptException_MissingKey>, "Human.txt: key \"LookAtBlendTime\" missing"},
    {"skin of an unknown skeleton", "Skins/Thug.txt", "skeleton = Human", "skeleton = Robot",
     isA<X_SharedDBException_UnknownSkeleton>, "Skeleton \"Robot\" referenced by block"},
    {"obligatory indices broken", "ObligatoryIndices.txt", "index = 12", "index = ten", isA<O_ScriptException_BadValue>,
     "ObligatoryIndices.txt: value \"ten\""},
    {"skeleton revert from an animation", "Skeletons/Human.txt", "from = 3", "from = 2",
     isA<X_SharedDBException_FromAlreadyAnimation>, "from = 2; to = 1, FROM is already defined as an animation"},
    {"no world sphere", "WorldSpheres/WorldSpheres.txt", "[DuskSky]", "[StormSky]",
     isA<X_SharedDBException_UnknownWorldSphere>, "WorldSphere \"DuskSky\" referenced by block\nDocks in LEVELS"},
    {"graphic-novel page without General", "GraphicNovelPages/GraphicNovelPages.txt", "[General]", "[Generic]",
     isA<O_ScriptException_BlockCount>, "[General] occurs 0 times"},
    {"camera path with a negative fade", "CameraPaths/CameraPaths.txt", "FadeInTime = 0.5", "FadeInTime = -1",
     isA<X_SharedDBException_NegativeFadeTime>, "FadeInTime -1 of camera path \"LevelIntro\" is below 0"},
    {"decal on an unknown material", "Decals/Decals.txt", "Name = sky", "Name = space",
     isA<X_SharedDBException_UnknownMaterial>, "Material \"space\" referenced by block\nBulletHole in DECALS"},
    {"string without text", "StringTable.txt", "String = \"Game saved\"", "Text = \"Game saved\"",
     isA<O_ScriptException_MissingKey>, "StringTable.txt: key \"String\" missing in block [GameSaved]"},
};

// Loads a copy of the sample with the row's fault: the load must fail as the row expects and leave nothing behind.
// Gives back the failure's text.
std::string expectBrokenLoad(const BrokenFile& row)
{
    // A new copy for each row keeps faults from adding up. The tag argument selects the
    // constructor that copies the sample.
    const ScratchDatabase copy{ScratchDatabase::CopyOfSample{}};
    copy.replace(row.file, row.from, row.to);
    // Sets a current directory other than the copy's own. The later comparison then shows that a
    // load by full path returns to where it started, even when it fails midway.
    O_FileDirectoryChange away(DF_CONTENT_DIR);
    const std::os before = File.getCurrentDirectory();
    // Begins with the intact sample loaded, so the check for nothing loaded also proves that a
    // failed load throws away the earlier contents rather than keeping them.
    X_SharedDB db(sampleDatabase());
    const O_Exception* e = failureOf([&] { db.load(copy.path()); });
    // An ASSERT macro returns without a value and cannot be used in a function that returns a
    // string, so the failure is recorded and the function left by hand before e is dereferenced.
    if (!e) {
        ADD_FAILURE() << "the broken copy loaded";
        return {};
    }
    EXPECT_TRUE(row.isExpected(e)) << e->getErrorMessage();
    EXPECT_NE(std::string(e->getErrorMessage()).find(row.fragment), std::string::npos) << e->getErrorMessage();
    expectNothingLoaded(db);
    EXPECT_EQ(File.getCurrentDirectory(), before);
    return e->getErrorMessage();
}

TEST(XSharedDBTest, anyBrokenFileFailsTheLoadAndLeavesNothingBehind)
{
    for (const BrokenFile& row : kBrokenFiles) {
        SCOPED_TRACE(row.name);
        expectBrokenLoad(row);
    }
}

// Names, file names and block paths written with a control sequence (a block name holds no "[", so its own resets the
// terminal instead): every refusal repeats them escaped.
const BrokenFile kHostileFiles[] = {
    {"sound file missing in a block so named", "Sounds/Footsteps.txt",
     "[Footstep]\n{\n    [default]\n    {\n"
     "        [sound]\n        {\n            filename = footstep1.wav",
     "[Bad\x1b"
     "c]\n{\n    [default]\n    {\n"
     "        [sound]\n        {\n            filename = Bad\x1b[2J.wav",
     isA<X_SharedDBException_SoundFileDoesNotExist>,
     "Soundfile \"Bad\\x1b[2J.wav\" defined in block\n[Bad\\x1bc][default][sound] in SOUNDS"},
    {"particle of an unknown material", "Particles/Particles.txt", "Name = glass", "Name = Bad\x1b[2J",
     isA<X_SharedDBException_UnknownMaterial>, "Material \"Bad\\x1b[2J\" referenced by block\nSpark in PARTICLES"},
    {"decal on an unknown material", "Decals/Decals.txt", "Name = sky", "Name = Bad\x1b[2J",
     isA<X_SharedDBException_UnknownMaterial>, "Material \"Bad\\x1b[2J\" referenced by block\nBulletHole in DECALS"},
    {"music file missing", "Music/Music.txt", "Filename = menu.ogg", "Filename = Bad\x1b[2J.ogg",
     isA<X_SharedDBException_MusicNotFound>, "Music/Bad\\x1b[2J.ogg\": File not found"},
    {"skin of an unknown skeleton", "Skins/Thug.txt", "skeleton = Human", "skeleton = Bad\x1b[2J",
     isA<X_SharedDBException_UnknownSkeleton>, "Skeleton \"Bad\\x1b[2J\" referenced by block"},
    {"no world sphere", "Levels/Levels.txt", "WorldSphere = NightSky", "WorldSphere = Bad\x1b[2J",
     isA<X_SharedDBException_UnknownWorldSphere>,
     "WorldSphere \"Bad\\x1b[2J\" referenced by block\nTutorial in LEVELS"},
    {"level file missing", "Levels/Levels.txt", "Level = tutorial.lvl", "Level = Bad\x1b[2J.lvl",
     isA<X_SharedDBException_LevelFileDoesNotExist>, "Tutorial/Bad\\x1b[2J.lvl\" defined in block\n[Tutorial]"},
};

// The file text in the table holds the real control byte, while the expected fragments hold the
// four characters \x1b. In "Bad\x1b" followed by "c]" the literal is split, because c is a hex
// digit and would join the escape; the [ in the other rows is not one, so they need no split.
TEST(XSharedDBTest, aRefusalRepeatsTheFilesNamesEscaped)
{
    for (const BrokenFile& row : kHostileFiles) {
        SCOPED_TRACE(row.name);
        const std::string text = expectBrokenLoad(row);
        // The helper has already found the escaped fragment; this adds that no raw control byte is
        // left anywhere in the message.
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    }
}

TEST(XSharedDBTest, aMissingDirectoryOrFileFailsLikeABrokenOne)
{
    struct Row
    {
        const char* name;
        const char* removed;
        const char* fragment;
    };
    const Row rows[] = {
        {"no camera-path directory", "CameraPaths", "CameraPaths"},
        {"no string table", "StringTable.txt", "StringTable.txt"},
        {"no materials", "Materials.txt", "Materials.txt"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ScratchDatabase copy{ScratchDatabase::CopyOfSample{}};
        copy.remove(row.removed);
        const std::os before = File.getCurrentDirectory();
        // The constructor itself throws, so no object remains to be inspected; the exception, its
        // text and the current directory are all there is to check.
        expectFailure<O_FileException_NotFound>([&] { X_SharedDB db(copy.path()); }, {row.fragment});
        EXPECT_EQ(File.getCurrentDirectory(), before);
    }
    expectFailure<O_FileException_NotFound>([] { X_SharedDB db("/nonexistent/shared/database"); }, {"nonexistent"});
}
} // namespace
