// The level's AI object as the game mode sets it up at a level's start: when it reads the level's network file and
// what it says when it cannot, the nearest-node lookup, and the network file written again.

#include "ai/navigation/X_GlobalAIObject.h"
#include "ai/network/X_MovementNode.h"
#include "ai/network/X_MovementNodeArray.h"
#include "ai/network/X_RoomMovementNetwork.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "tests/ai/AINetworkLevel.h"
#include "tests/support/DumpCapture.h"

#include "O_File.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {
using namespace aitest;

// Runs one row per combination of AI switch, calculation request and present file. The level is
// built anew in the loop, so a file written for one row is not there for the next. The row's error
// decides which checks run: a failed start must leave the object released, the others leave it
// initialised even with AI off.
TEST(XGlobalAIObjectTest, theStartReadsTheNetworkFileOnlyForALevelWhoseAIIsOn)
{
    struct Row
    {
        const char* name;
        bool aiEnabled;
        bool calculate;
        bool file;
        const char* error; // the text's start; the file's name follows it
        const char* dump;
        int networks;
    };
    const Row rows[] = {
        {"AI on, no file", true, false, false, "AI network file \"", "", 0},
        {"AI on, its file", true, false, true, nullptr, "", 2},
        {"AI on, a calculation asked for: calculated and written over the file", true, true, true, nullptr,
         "AI movement network successfully calculated\n\n", 2},
        {"AI off, a file there", false, false, true, nullptr, "WARNING: AI Network messages ignored\n", 0},
        {"AI off, no file", false, false, false, nullptr, "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AINetworkLevel level(twoRooms());
        if (row.file) {
            level.writeNetworkFile(lw::makeNetwork(twoRooms()));
        }
        // The capture begins after the file is written, so the text compared below is what init
        // itself prints.
        const DumpCapture dump;
        std::string error;
        try {
            level.init(row.aiEnabled, row.calculate);
        } catch (X_GlobalAIObjectException_FileNotFound* e) {
            // The exception is thrown as a pointer, so it is caught as one. Its text is copied out
            // and checked after the try block; if nothing is thrown the string stays empty.
            error = e->getErrorMessage();
        }
        // The row's error text only selects this branch. The full message is built here because
        // the path is known only once the level exists.
        if (row.error) {
            EXPECT_EQ(error, "AI network file \"" + level.networkFile() +
                                 "\" not found\nCalculate AI network for corresponding level.");
            EXPECT_FALSE(level.ai().isInitialised()) << "released";
            EXPECT_EQ(level.ai().getLevel(), nullptr);
            continue;
        }
        EXPECT_EQ(error, "");
        EXPECT_EQ(dump.text(), row.dump);
        EXPECT_TRUE(level.ai().isInitialised());
        EXPECT_EQ(level.ai().isAIEnabled(), row.aiEnabled);
        EXPECT_TRUE(level.ai().isWarningPending());
        EXPECT_EQ(level.ai().getLevel(), &level.level());
        EXPECT_EQ(level.ai().getRoomNetworkCount(), row.networks);
        // A calculated network keeps only what a waypoint or a character reaches, and these rooms have neither.
        EXPECT_EQ(X_MovementNode::getRegistrySize() > 0, row.networks > 0 && !row.calculate)
            << "nothing read without AI";
    }
}

// The name "lvl" is three characters long and has no dot, so no extension can be exchanged for
// that of a network file. With AI on this must end in the ordinary not-found exception, and with
// AI off it must not matter.
TEST(XGlobalAIObjectTest, aLevelNameTooShortToHaveAnExtensionHasNoNetworkFile)
{
    leveltest::LevelRig rig;
    rig.files.write(hallWorld().write(), "lvl");
    // The level is loaded by its bare name, which resolves only while the rig's folder is the
    // current one.
    const O_FileDirectoryChange inside(rig.files.dir().path().string().c_str());
    rig.load("lvl");
    X_GlobalAIObject ai;
    std::string error;
    try {
        ai.init(&rig.level, rig.level.getSharedLevel(), nullptr, 0.3f, 1.8f, 0.3f, true, false);
    } catch (X_GlobalAIObjectException_FileNotFound* e) {
        error = e->getErrorMessage();
    }
    EXPECT_EQ(error, "AI network file \"" + rig.level.getFilePath() +
                         "\" not found\nCalculate AI network for corresponding level.")
        << "the level file itself is named, its folder left as it is";
    EXPECT_FALSE(ai.isInitialised());
    EXPECT_FALSE(X_GlobalAIObject::hasCompatibleNetworkFile("lvl"));
    // The same object is set up a second time after its failed start, this time with AI off.
    EXPECT_NO_THROW(ai.init(&rig.level, rig.level.getSharedLevel(), nullptr, 0.3f, 1.8f, 0.3f, false, false))
        << "without AI nothing is looked for";
}

// Starting with AI off leaves the object initialised but without room networks, so the lookup for
// a room that does exist in the level has nothing to search and throws.
TEST(XGlobalAIObjectTest, aRoomWithoutNetworkIsAnInternalErrorNamingIt)
{
    AINetworkLevel level(hallWorld());
    level.init(false);
    std::string error;
    try {
        level.ai().findNode(level.room(0), {5, 0, 5});
    } catch (X_GlobalAIObjectException_RoomNotFound* e) {
        error = e->getErrorMessage();
    }
    EXPECT_EQ(error, "Internal AI error\nCan not find room \"Hall\"");
}

TEST(XGlobalAIObjectTest, theNodeFoundIsTheRoomGridsNearest)
{
    AINetworkLevel level(twoRooms());
    level.writeNetworkFile(lw::makeNetwork(twoRooms()));
    level.init();
    // The point is off the expected node on all three axes, by 0.3 in x, 0.75 in y and 0.4 in z,
    // so an exact match cannot hide a broken nearest search.
    X_MovementNode* node = level.ai().findNode(level.room(0), {2.2f, 0, 7.9f});
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getArray(), level.ai().getRoomNetwork(0)->getRoomGrid());
    EXPECT_EQ(node->getPosition(), M_Vector3Template<float>(2.5f, 0.75f, 7.5f));
    // The east room's frame is turned: positions there are in its own frame.
    X_MovementNode* east = level.ai().findNode(level.room(1), {0, 0, 0});
    ASSERT_NE(east, nullptr);
    EXPECT_EQ(east->getRoom(), level.room(1));
}

TEST(XGlobalAIObjectTest, theNetworkIsSavedOverAReadOnlyFileAndASaveThatCannotBeWrittenSaysSo)
{
    namespace fs = std::filesystem;
    AINetworkLevel level(hallWorld());
    const lw::NetworkDesc network = lw::makeNetwork(hallWorld());
    level.writeNetworkFile(network);
    level.init();
    const fs::path target = level.files().dir().path() / "saved.ai";
    // The level's file is replaced after init has read it, then copied to the target. The target
    // therefore starts with an empty network's bytes, and finding the first network's bytes there
    // later proves that save replaced them from memory.
    level.writeNetworkFile(networkBytes(lw::NetworkDesc()));
    fs::copy_file(level.networkFile(), target);
    fs::permissions(target, fs::perms::owner_read);
    EXPECT_TRUE(level.ai().save(target.string()));
    EXPECT_EQ(level.readFile(target.string()), networkBytes(network));
    // Saving over the read-only file also leaves it writable by its owner.
    EXPECT_NE(fs::status(target).permissions() & fs::perms::owner_write, fs::perms::none);

    // The parent folder does not exist and save does not create it, so the result is false rather
    // than an exception.
    EXPECT_FALSE(level.ai().save((level.files().dir().path() / "missing" / "saved.ai").string()));
}

TEST(XGlobalAIObjectTest, aReleasedObjectHasNoNetworkAndKeepsNoLevel)
{
    AINetworkLevel level(twoRooms());
    level.writeNetworkFile(lw::makeNetwork(twoRooms()));
    level.init();
    ASSERT_EQ(level.ai().getRoomNetworkCount(), 2);
    level.ai().release();
    EXPECT_FALSE(level.ai().isInitialised());
    EXPECT_EQ(level.ai().getRoomNetworkCount(), 0);
    EXPECT_EQ(level.ai().getExitGridCount(), 0);
    EXPECT_EQ(X_MovementNode::getRegistrySize(), 0) << "the nodes went with their arrays";
    EXPECT_EQ(X_MovementNodeArray::findByID(0), nullptr);
    EXPECT_EQ(X_RoomMovementNetwork::findByID(0), nullptr);
    // The level is still loaded and the room pointer still valid; the lookup throws because
    // release dropped the room's network.
    EXPECT_THROW(level.ai().findNode(level.room(0), {}), X_GlobalAIObjectException_RoomNotFound*);
}

} // namespace
