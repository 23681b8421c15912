/*
 * Builds the level container together with the skeleton, skin item, skin and world sphere
 * containers it refers to, then checks the values and errors that result. Loading happens in the
 * constructors, so a test first puts the wanted text on disk and then creates a Levels object in
 * that directory. Wrong data comes out of the construction as an O_Exception, whose type and text
 * are compared. The scratch copies start from the working sample and differ from it by a few
 * replaced strings, which ties a failure to that edit.
 */
#include "shareddb/X_SharedDBLevel.h"
#include "shareddb/X_SharedDBSkeleton.h"
#include "shareddb/X_SharedDBSkin.h"
#include "shareddb/X_SharedDBSkinItem.h"
#include "shareddb/X_SharedDBWorldSphere.h"
#include "tests/shareddb/SharedDBTestSupport.h"

#include "O_Script.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// The level container of the current directory with everything it is checked against.
struct Levels
{
    // The names are relative, so the same constructor loads the sample or a scratch copy,
    // depending on which directory is current when a Levels object is created.
    Levels()
        : skeletons("Skeletons"), items("Skin_Items"), skins("Skins", skeletons, items, "ObligatoryIndices.txt"),
          spheres("WorldSpheres", "WorldSpheres.txt"), levels("Levels", "Levels.txt", spheres, skins)
    {}

    // Members are built in declaration order, whatever the initializer list says. The skins take
    // the skeletons and items, and the levels take the spheres and skins, so a container has to
    // stay below the ones it receives.
    X_SharedDBSkeletonContainer skeletons;
    X_SharedDBSkinItemContainer items;
    X_SharedDBSkinContainer skins;
    X_SharedDBWorldSphereContainer spheres;
    X_SharedDBLevelContainer levels;
};

TEST(XSharedDBLevelTest, theSampleLevelsLoadAndPassTheirChecks)
{
    O_FileDirectoryChange in(sampleDatabase().c_str());
    const Levels l;
    // Upper case here and "Tutorial" further down find the same level: the lookup ignores case.
    const X_SharedDBLevel& tutorial = *l.levels.find("TUTORIAL");
    EXPECT_EQ(tutorial.getLevelName(), "Training Room");
    EXPECT_EQ(tutorial.getDirectory(), File.getFullPathName("Levels") + "/Tutorial");
    EXPECT_EQ(tutorial.getLevelFile(), "tutorial.lvl");
    EXPECT_TRUE(tutorial.isStartupLevel());
    EXPECT_FLOAT_EQ(tutorial.getUpDirection().y, 1.0f);
    const X_SharedDBLevel& docks = *l.levels.find("docks");
    EXPECT_TRUE(docks.isFogging());
    EXPECT_TRUE(docks.isAIEnabled());
    EXPECT_FALSE(docks.isExitLevel()) << "the sample's levels are left for the menu";
    EXPECT_FLOAT_EQ(docks.getEnemyTimeBonus(), 10.0f);
    EXPECT_EQ(docks.getHardcoreDeaths(), 2);
    EXPECT_FLOAT_EQ(docks.getFogEnd(), 120.0f);
    EXPECT_TRUE(l.levels.isResolved());
}

TEST(XSharedDBLevelTest, valuesAreDerivedAsTheGameModeReadsThem)
{
    struct Row
    {
        const char* name;
        const char* from;
        const char* to;
        float upX, upY, upZ;
    };
    // The up direction is the gravity reversed and scaled to length 1. Changing -9.81 to -10 along
    // y still gives (0, 1, 0), while (0, 0, -2) has length 2 and gives (0, 0, 1).
    const Row rows[] = {
        {"gravity down", "Gravity = (0, -9.81, 0)", "Gravity = (0, -10, 0)", 0, 1, 0},
        {"gravity along z", "Gravity = (0, -9.81, 0)", "Gravity = (0, 0, -2)", 0, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy for the row keeps the previous row's edit out. The replacement has to come
        // before Levels, which reads the text while it is built.
        const ScratchDatabase db{ScratchDatabase::CopyOfSample{}};
        db.replace("Levels/Levels.txt", row.from, row.to);
        const Levels l;
        const M_Vector3Template<float>& up = l.levels.find("Tutorial")->getUpDirection();
        EXPECT_FLOAT_EQ(up.x, row.upX);
        EXPECT_FLOAT_EQ(up.y, row.upY);
        EXPECT_FLOAT_EQ(up.z, row.upZ);
    }

    const ScratchDatabase db{ScratchDatabase::CopyOfSample{}};
    db.replace("Levels/Levels.txt", "StartupLevel = 1", "StartupLevel = 2");
    // The pattern spans two lines so that the edit lands in a level whose StartupLevel is 0, which
    // is Docks, as the isExitLevel check below shows.
    db.replace("Levels/Levels.txt", "StartupLevel = 0\n        ExitLevel = 0", "StartupLevel = 0\n        ExitLevel = 3");
    db.replace("Levels/Levels.txt", "WorldSphere = NightSky\n", "");
    // The text written to the file is \Tutorial. Its leading backslash must not add a second
    // separator when it is joined to the Levels directory.
    db.replace("Levels/Levels.txt", "Directory = Tutorial", "Directory = \\Tutorial");
    const Levels l;
    const X_SharedDBLevel& tutorial = *l.levels.find("Tutorial");
    EXPECT_TRUE(tutorial.isStartupLevel()) << "any value but 0";
    EXPECT_TRUE(l.levels.find("Docks")->isExitLevel()) << "any value but 0";
    EXPECT_EQ(tutorial.getWorldSphere(), "") << "a level may name no world sphere";
    EXPECT_EQ(tutorial.getDirectory(), db.path() + "/Levels/Tutorial") << "joined with one separator";
}

TEST(XSharedDBLevelTest, eachWrongLevelFailsWithItsText)
{
    struct Row
    {
        const char* name;
        const char* from;
        std::string to;
        // A plain pointer to an instance of isA, so rows that expect different exception types fit
        // in one array.
        bool (*isExpected)(const O_Exception*);
        const char* fragment;
        // Rows that stop after the fragment keep this null, and then no file is removed.
        const char* removed = nullptr; // a file of the copy taken away too
    };
    // Where a value such as PlayerSkinName = Player is not distinctive enough, the pattern carries
    // the next line too, so the edit falls on Docks, the level named in the expected text. The two
    // rows that also remove docks.lvl expect the missing key, not the missing file: the difficulty
    // and timed-mode values are read before the level file is looked for.
    const Row rows[] = {
        {"level file missing", "Level = docks.lvl", "Level = gone.lvl", isA<X_SharedDBException_LevelFileDoesNotExist>,
         "/Levels/Docks/gone.lvl\" defined in block\n[Docks] in LEVELS\nNot found"},
        {"level directory missing", "Directory = Docks", "Directory = Pier",
         isA<X_SharedDBException_LevelFileDoesNotExist>, "/Levels/Pier/docks.lvl\""},
        {"unknown world sphere", "WorldSphere = DuskSky", "WorldSphere = Storm",
         isA<X_SharedDBException_UnknownWorldSphere>,
         "WorldSphere \"Storm\" referenced by block\nDocks in LEVELS\nNot found in Database"},
        {"unknown skin", "PlayerSkinName = Player\n        LoadingScreen = docks",
         "PlayerSkinName = Hero\n        LoadingScreen = docks", isA<X_SharedDBException_UnknownSkin>,
         "Skin \"Hero\" referenced by block\nDocks in LEVELS"},
        {"no skin", "PlayerSkinName = Player\n        LoadingScreen = docks",
         "PlayerSkinName = \"\"\n        LoadingScreen = docks", isA<X_SharedDBException_UnknownSkin>,
         "Skin \"\" referenced by block\nDocks in LEVELS"},
        {"zero gravity", "Gravity = (0, -9.81, 0)\n        AmbientColor = (64",
         "Gravity = (0, 0, 0)\n        AmbientColor = (64", isA<X_SharedDBException_ZeroGravity>,
         "Level \"Docks\" has the gravity (0, 0, 0)"},
        {"no timed mode", "[Timedmode]", "[Timed]", isA<O_ScriptException_BlockCount>, "[timedmode] occurs 0 times"},
        {"a difficulty value missing", "HardcoreDeaths = 1", "", isA<O_ScriptException_MissingKey>,
         "\"HardcoreDeaths\""},
        {"a difficulty value missing beside a missing level file", "HardcoreDeaths = 2", "",
         isA<O_ScriptException_MissingKey>, "\"HardcoreDeaths\"", "Levels/Docks/docks.lvl"},
        {"a timed-mode value missing beside a missing level file", "EnemyTimeBonus = 10", "",
         isA<O_ScriptException_MissingKey>, "\"EnemyTimeBonus\"", "Levels/Docks/docks.lvl"},
        {"a level name beyond its buffer", "LevelName = \"The Docks\"", "LevelName = " + std::string(300, 'n'),
         isA<O_ScriptException_ValueTooLong>, "\"LevelName\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ScratchDatabase db{ScratchDatabase::CopyOfSample{}};
        db.replace("Levels/Levels.txt", row.from, row.to);
        if (row.removed) {
            db.remove(row.removed);
        }
        // Taken after the copy exists, because the relative names in Levels resolve inside the
        // copy and that directory is the one to come back to.
        const std::os before = File.getCurrentDirectory();
        const O_Exception* e = failureOf([] { Levels l; });
        // Stops the test when loading succeeded, since the lines below dereference e.
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(row.isExpected(e)) << e->getErrorMessage();
        EXPECT_NE(std::string(e->getErrorMessage()).find(row.fragment), std::string::npos) << e->getErrorMessage();
        EXPECT_NE(std::string(e->getErrorMessage()).find("Levels.txt"), std::string::npos) << e->getErrorMessage();
        // A constructor that throws must still leave the working directory as it found it, or
        // later relative paths would resolve elsewhere.
        EXPECT_EQ(File.getCurrentDirectory(), before);
    }
}

TEST(XSharedDBLevelTest, worldSphereErrorsComeBeforeSkinErrors)
{
    // Hero and Storm are both unknown, so either edit alone would make loading fail. With both in
    // place the world sphere error has to be the one reported, which fixes the order of the two
    // checks.
    const ScratchDatabase db{ScratchDatabase::CopyOfSample{}};
    db.replace("Levels/Levels.txt", "PlayerSkinName = Player", "PlayerSkinName = Hero");
    db.replace("Levels/Levels.txt", "WorldSphere = DuskSky", "WorldSphere = Storm");
    expectFailure<X_SharedDBException_UnknownWorldSphere>([] { Levels l; }, {"Docks in LEVELS"});
}
} // namespace
