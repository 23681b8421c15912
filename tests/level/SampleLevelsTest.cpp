// The sample content's generated levels as the game runs them: loaded through Duskfall_Level with the sample
// shared database, started, run, saved, loaded again with their state, and taken down.

#include "level/Duskfall_Level.h"

#include "tests/level/LevelPlayerStandIn.h"
#include "tests/level/LevelTestSupport.h"

#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeExit.h"
#include "scripting/X_LevelRuntimeDynamicObject.h"
#include "scripting/X_LevelRuntimeFSM.h"

#include "O_Memory.h"
#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using namespace leveltest;

const std::string kLevels = DF_CONTENT_DIR "/data/SharedDB/Levels/";

// Every object counts as drawn in the frame before, as the cameras will stamp what they draw; a sleeping door
// would not move.
void runFrames(Duskfall_Level& level, int frames)
{
    float time = 0.0f;
    for (int i = 0; i < frames; ++i) {
        for (X_LevelRuntimeFSM* object : level.getFSMObjects()) {
            object->setLastRenderedFrame(getGameFrameNumber());
        }
        setGameFrameNumber(getGameFrameNumber() + 1);
        time += 0.02f;
        X_TimeUpdate step(0.02f, time, 1.0f);
        level.update(step);
    }
}

// Sends the line as a level script would.
void sampleLevelsSendLine(const char* line)
{
    X_Message* message = X_Message::parseText(line);
    X_MessageQueue::send(message, X_ObjectID());
    X_Message::release(message);
}

std::int64_t sampleLevelsOutstandingAllocations()
{
    RecordingLog::instance().clear();
    return O_Memory::getNewCount() - O_Memory::getDeleteCount();
}

TEST(SampleLevelsTest, theDocksRunSaveAndComeBackWithTheirState)
{
    const LevelPlayerStandIn player; // the docks' start names the player
    LevelRig rig;
    RecordingLog::instance().setEnabled(false);
    const std::string docks = kLevels + "Docks/docks.lvl";
    rig.load(docks, sharedLevel("Docks"));
    Duskfall_Level& level = rig.level;
    ASSERT_EQ(level.getRoomCount(), 3);
    ASSERT_EQ(level.getExits().size(), 4u);
    EXPECT_EQ(level.findJumppointIndex("Entry"), 0);

    level.bindActivator(X_ObjectID(1, 1));
    level.sendOnInitMessages();
    EXPECT_EQ(player.getAbsolutePathCount(), 1);
    EXPECT_EQ(player.getLastAbsolutePath(), "LevelIntro, Quay") << "a new game opens on the intro flight";
    // The switch opens the door: its handler sends the door's machine "Open", which animates the mesh upwards.
    X_LevelRuntimeDynamicObject* door = level.findDynamicObject("Door");
    ASSERT_NE(door, nullptr);
    const float closedHeight = door->getLocalTransform().t.y;
    sampleLevelsSendLine("DoorSwitch.TRIGGER->T_Activate();");
    runFrames(level, 200);
    const float openHeight = door->getLocalTransform().t.y;
    EXPECT_NEAR(openHeight - closedHeight, 3.8f, 0.05f) << "the door stands open";
    EXPECT_EQ(level.findFSM("Door"), nullptr) << "the door's machine is the dynamic object";
    EXPECT_EQ(door->getCurrentState(), "Open");

    X_LevelRuntimeExit* first = level.getExits()[0];
    X_LevelRuntimeExit* last = level.getExits()[3];
    const std::os firstName = *first->getName();
    const std::os lastName = *last->getName();
    first->setEnabled(false);
    last->setAIActivationEnabled(false);
    O_MemoryFile saved;
    level.save(saved);

    level.reset();
    rig.load(docks, sharedLevel("Docks"));
    ASSERT_TRUE(level.findExit(firstName)->isEnabled());
    O_MemoryFile in(saved.getData(), saved.getSize());
    level.loadState(in);
    EXPECT_NEAR(level.findDynamicObject("Door")->getLocalTransform().t.y, openHeight, 1e-4f);
    EXPECT_EQ(level.findDynamicObject("Door")->getCurrentState(), "Open");
    EXPECT_FALSE(level.findExit(firstName)->isEnabled());
    EXPECT_TRUE(level.findExit(firstName)->isAIActivationEnabled());
    EXPECT_TRUE(level.findExit(lastName)->isEnabled());
    EXPECT_FALSE(level.findExit(lastName)->isAIActivationEnabled());
    level.reset();

    // Loaded, run and taken down again, the level gives back everything it took.
    for (int round = 0; round < 3; ++round) {
        const std::int64_t before = sampleLevelsOutstandingAllocations();
        rig.load(docks, sharedLevel("Docks"));
        level.bindActivator(X_ObjectID(1, 1));
        level.sendOnInitMessages();
        runFrames(level, 5);
        level.reset();
        if (round == 2) {
            EXPECT_EQ(sampleLevelsOutstandingAllocations(), before);
        }
    }
    RecordingLog::instance().setEnabled(true);
}

TEST(SampleLevelsTest, theTutorialLoads)
{
    LevelRig rig;
    rig.load(kLevels + "Tutorial/tutorial.lvl", sharedLevel("Tutorial"));
    EXPECT_EQ(rig.level.getRoomCount(), 1);
    EXPECT_EQ(rig.level.getJumppointName(0), "Entry");
    rig.level.bindActivator(X_ObjectID(1, 1));
    rig.level.sendOnInitMessages();
    runFrames(rig.level, 10);
    rig.level.reset();
    EXPECT_FALSE(rig.level.isLoaded());
}

} // namespace
