/*
 * Writes small scripts into a scratch database and loads them through
 * X_SharedDBWorldSphereContainer, whose entries share its script and directory and are matched by
 * name without regard to case.
 */
#include "shareddb/X_SharedDBWorldSphere.h"
#include "tests/shareddb/SharedDBTestSupport.h"

#include "O_Script.h"

#include <gtest/gtest.h>

#include <string>

namespace {
TEST(XSharedDBWorldSphereTest, spheresKeepTheScriptAndDirectoryOfTheirContainer)
{
    ScratchDatabase db;
    const std::string longName(40, 's');
    // The second block holds an unbalanced value, so a count of 2 also shows that loading does not
    // fail on what a block contains.
    db.write("WorldSpheres/WorldSpheres.txt",
             "[Dusk]\n{\n[geometry]\n{\nexportdata = dusk.kf\n}\n}\n[" + longName + "]\n{\njunk = ((\n}\n");
    const X_SharedDBWorldSphereContainer spheres("WorldSpheres", "WorldSpheres.txt");
    ASSERT_EQ(spheres.getCount(), 2);
    const X_SharedDBWorldSphere* dusk = spheres.find("DUSK");
    ASSERT_NE(dusk, nullptr);
    EXPECT_TRUE(dusk->isLoaded());
    EXPECT_EQ(dusk->getScript(), spheres.getScript());
    EXPECT_EQ(dusk->getDirectory(), db.path() + "/WorldSpheres");
    EXPECT_NE(spheres.find(longName), nullptr) << "names have no length limit";

    O_ScriptLock block(*dusk->getScript(), dusk->getName().c_str());
    EXPECT_EQ(dusk->getScript()->count("geometry"), 1) << "the sky scene reads the block later";
}

TEST(XSharedDBWorldSphereTest, theSampleLoadsAndNamesDifferingInCaseAreDuplicates)
{
    {
        // The container is given a relative directory, so the sample database has to be the
        // current one while it loads; the scope ends that change before the scratch database is
        // made.
        O_FileDirectoryChange in(sampleDatabase().c_str());
        const X_SharedDBWorldSphereContainer spheres("WorldSpheres", "WorldSpheres.txt");
        EXPECT_GE(spheres.getCount(), 1);
    }
    ScratchDatabase db;
    db.write("WorldSpheres/WorldSpheres.txt", "[Sky]\n{\n}\n[SKY]\n{\n}\n");
    expectFailure<X_SharedDBException_DuplicateEntry>(
        [] { X_SharedDBWorldSphereContainer s("WorldSpheres", "WorldSpheres.txt"); },
        {"Duplicate entry \"Sky\" in script \"WorldSpheres.txt\""});
}
} // namespace
