// The level's items as the game has them: placed by the real level-item service over the sample shared
// database's definitions while the level loads, picked up by the player walking into them, saved and loaded by
// name with the level's state, riding on the dynamic objects they were dropped on, and given back at reset.

#include "level/Duskfall_Level.h"

#include "tests/level/LevelPlayerStandIn.h"
#include "tests/level/LevelTestSupport.h"
#include "tests/support/ScratchDir.h"

#include "characters/X_Character.h"
#include "levelitems/X_LevelItemImplementation.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "scripting/X_LevelItem.h"
#include "scripting/X_LevelItemPool.h"
#include "scripting/X_LevelRuntimeDynamicObject.h"
#include "scripting/X_LevelRuntimeFSM.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBLevelItem.h"

#include "O_Memory.h"
#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {
using namespace leveltest;
namespace lw = levelwriter;
using V3f = M_Vector3Template<float>;
using M3f = M_Matrix3Template<float>;

const std::string kDocks = DF_CONTENT_DIR "/data/SharedDB/Levels/Docks/docks.lvl";

// The level's frames at 50 per second. Every object counts as drawn in the frame before, as the cameras will stamp
// what they draw: a sleeping dynamic object would not move.
class Frames
{
public:
    explicit Frames(Duskfall_Level& level) : m_level(level) {}

    const X_TimeUpdate& step()
    {
        for (X_LevelRuntimeFSM* object : m_level.getFSMObjects()) {
            object->setLastRenderedFrame(getGameFrameNumber());
        }
        setGameFrameNumber(getGameFrameNumber() + 1);
        m_time += kStep;
        m_update = X_TimeUpdate(kStep, m_time, 1.0f);
        m_level.update(m_update);
        return m_update;
    }
    void run(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            step();
        }
    }

private:
    static constexpr float kStep = 0.02f;
    Duskfall_Level& m_level;
    float m_time = 0.0f;
    X_TimeUpdate m_update;
};

void levelItemsSendLine(const char* line)
{
    X_Message* message = X_Message::parseText(line);
    X_MessageQueue::send(message, X_ObjectID());
    X_Message::release(message);
}

std::int64_t levelItemsOutstandingAllocations()
{
    RecordingLog::instance().clear();
    return O_Memory::getNewCount() - O_Memory::getDeleteCount();
}

int definitionIndex(const char* name)
{
    int index = -1;
    EXPECT_TRUE(testworld::sampleSharedDB()->getLevelItems()->findIndex(name, index)) << name;
    return index;
}

// The level and the game's level-item service over the sample database's definitions, as the game mode will hold
// them; the pickup history is the game's, so each test starts and ends without one.
class LevelItemsTest : public ::testing::Test
{
protected:
    LevelItemsTest()
    {
        RecordingLog::instance().setEnabled(false);
        X_LevelItem::clearPickupHistory();
    }
    ~LevelItemsTest() override
    {
        rig.level.reset();
        X_LevelItem::clearPickupHistory();
        RecordingLog::instance().setEnabled(true);
    }

    void load(const std::string& path) { rig.load(path, sharedLevel("Docks"), nullptr, &service); }

    // The level's state written and read back into the level loaded afresh from its file, as a saved game
    // comes back.
    void saveAndLoadAgain(const std::string& path)
    {
        O_MemoryFile saved;
        rig.level.save(saved);
        rig.level.reset();
        X_LevelItem::clearPickupHistory();
        load(path);
        O_MemoryFile in(saved.getData(), saved.getSize());
        rig.level.loadState(in);
    }

    const LevelPlayerStandIn player; // the docks' start names the player
    LevelRig rig;
    X_LevelItemImplementation service{testworld::sampleSharedDB()->getLevelItems()};
};

TEST_F(LevelItemsTest, theDocksMedkitStandsIsWalkedIntoAndStaysGoneAfterASave)
{
    load(kDocks);
    Duskfall_Level& level = rig.level;
    X_LevelRuntimeRoom* quay = level.getRoom(0);
    ASSERT_EQ(*quay->getName(), "Quay");
    EXPECT_EQ(service.getFirstRoom(), quay);

    X_LevelItem* medkit = service.findPlacedItem("QuayMedkit");
    ASSERT_NE(medkit, nullptr) << "the item is named by its placement";
    EXPECT_EQ(medkit->getDefinitionName(), "Health");
    EXPECT_EQ(medkit->getRoom(), quay);
    EXPECT_EQ(medkit->getPosition(), V3f(10, 0.5f, 6));
    EXPECT_EQ(medkit->getRadius(), 0.6f) << "the definition's trigger radius";
    ASSERT_NE(medkit->getEngineObject(false), nullptr) << "the definition's mesh";
    EXPECT_EQ(service.getLiveItems().size(), 3u) << "the kit, the shotgun and its shells";

    // Saved while it stands, it stands again in the level loaded afresh.
    level.bindActivator(X_ObjectID(1, 1));
    level.sendOnInitMessages();
    Frames frames(level);
    frames.run(5);
    saveAndLoadAgain(kDocks);
    medkit = service.findPlacedItem("QuayMedkit");
    ASSERT_NE(medkit, nullptr);
    EXPECT_TRUE(medkit->isInRoom());
    EXPECT_EQ(medkit->getPosition(), V3f(10, 0.5f, 6));
    EXPECT_TRUE(X_LevelItem::getPickedUpDefinitions().empty());
    quay = level.getRoom(0);
    EXPECT_EQ(medkit->getRoom(), quay);

    // The player walks along the quay into it.
    {
        X_Character player;
        player.init("Player", 0.4f, V3f(0, 0.5f, 0), quay, V3f(7, 1, 6), M3f(), true);
        player.setSensesContacts(true);
        Frames walk(level);
        X_LevelRuntimeCollisionInfo record;
        for (int step = 0; step < 16 && medkit->isInRoom(); ++step) {
            player.moveTo(player.getPosition() + V3f(0.25f, 0, 0), record);
            player.updateItemPickups(walk.step());
        }
        EXPECT_FALSE(medkit->isInRoom()) << "picked up";
        EXPECT_LT(player.getPosition().x, 10.0f) << "taken on touching, not on reaching its centre";
        EXPECT_EQ(X_LevelItem::getPickedUpDefinitions().count(medkit->getDefinition()), 1u);
        service.removeLostItems();
        EXPECT_EQ(service.findPlacedItem("QuayMedkit"), medkit) << "a placed item stays the service's";
        player.release();
    }

    // Saved picked up, it stays gone, and the history says the kit was taken before.
    saveAndLoadAgain(kDocks);
    medkit = service.findPlacedItem("QuayMedkit");
    ASSERT_NE(medkit, nullptr);
    EXPECT_FALSE(medkit->isInRoom());
    EXPECT_EQ(X_LevelItem::getPickedUpDefinitions().count(medkit->getDefinition()), 1u);
    // The level runs on with it out of the level.
    frames.run(5);
    EXPECT_FALSE(medkit->isInRoom());
}

TEST_F(LevelItemsTest, theDocksGiveBackTheirItemsAtEveryResetAndATrimDeletesThem)
{
    const int health = definitionIndex("Health");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::int64_t before = levelItemsOutstandingAllocations();
        load(kDocks);
        EXPECT_EQ(service.getPool()->getUsedCount(health), 1);
        rig.level.bindActivator(X_ObjectID(1, 1));
        rig.level.sendOnInitMessages();
        Frames(rig.level).run(5);
        rig.level.reset();
        EXPECT_TRUE(service.getLiveItems().empty());
        EXPECT_EQ(service.getPool()->getUsedCount(health), 0);
        EXPECT_EQ(service.getPool()->getFreeCount(health), 1) << "kept for the next level";
        if (round == 2) {
            EXPECT_EQ(levelItemsOutstandingAllocations(), before) << "the level and its items gave back what they took";
        }
    }
    const std::int64_t kept = levelItemsOutstandingAllocations();
    service.trimAllPools();
    EXPECT_EQ(service.getPool()->getFreeCount(health), 0);
    // Under a sanitizer the counting operator new is not the one in use and both counts stay put.
    if (O_Memory::getNewCount() != 0) {
        EXPECT_LT(levelItemsOutstandingAllocations(), kept) << "the free item and its mesh are deleted";
    }
}

// Room "Shaft" (the box 0..10) with the dynamic box "Lift" (half size 1, 0.25, 1) centred on (5, 1, 5), so its top
// lies at 1.25. Its animations: "Up" raises it 3 in 1.5 s, "Down" brings it back. The level item "LiftKit" lies on
// the lift's top, "FloorKit" on the floor beside it; the jump point "J1" stands in a corner.
lw::WrittenWorld liftWorld()
{
    lw::WorldDesc world;
    const int shaft = world.addRoom("Shaft");
    world.addBox(shaft, {0, 0, 0}, {10, 10, 10});
    world.addDynamicBox(shaft, "Lift", {5, 1, 5}, {1, 0.25f, 1});
    world.addStartpoint(shaft, "J1", {1, 0, 1}, 2);
    lw::LevelDesc& records = world.records();
    for (const auto& [name, position] :
         {std::pair{"LiftKit", V3f(5, 1.3f, 5)}, std::pair{"FloorKit", V3f(2, 0.5f, 8)}}) {
        records.levelItems.push_back({world.placement(shaft, name, position), "Health", {}});
        world.room(shaft).record.levelItems.push_back(name);
    }
    lw::WrittenWorld written = world.write();
    lw::DynamicMeshDesc& lift = written.level.dynamicMeshes.front();
    const lw::M43 low = lift.object.transform;
    lw::M43 high = low;
    high.t = low.t + lw::V3(0, 3, 0);
    const auto animation = [](const char* key, const lw::M43& from, const lw::M43& to) {
        lw::AnimationDesc a;
        a.key = key;
        a.duration = 1.5f;
        a.start = from;
        a.end = to;
        // The path curve gives the distance along the path: a straight run at constant speed.
        a.pathCurve.samples = {{0.0f}, {3.0f}};
        a.rotationCurve.samples = {{0.0f}, {0.0f}};
        return a;
    };
    lift.animations = {animation("Up", low, high), animation("Down", high, low)};
    return written;
}

TEST_F(LevelItemsTest, anItemOnALiftRidesWithItThroughASaveAndLeavesTheLevelWhenTheLiftIsHidden)
{
    const std::string path = rig.files.write(liftWorld(), "lift.lvl");
    load(path);
    Duskfall_Level& level = rig.level;
    X_LevelRuntimeDynamicObject* lift = level.findDynamicObject("Lift");
    ASSERT_NE(lift, nullptr);
    X_LevelItem* riding = service.findPlacedItem("LiftKit");
    X_LevelItem* resting = service.findPlacedItem("FloorKit");
    ASSERT_NE(riding, nullptr);
    ASSERT_NE(resting, nullptr);
    EXPECT_TRUE(lift->hasMovementListener(riding)) << "dropped onto the lift's top, the item rides on it";
    EXPECT_FALSE(lift->hasMovementListener(resting));

    level.bindActivator(X_ObjectID(1, 1));
    level.sendOnInitMessages();
    Frames frames(level);
    const float liftStart = lift->getPosition().y;
    levelItemsSendLine("Lift.DO->DO_Animate( Up );");
    frames.run(40);
    const float halfway = lift->getPosition().y;
    EXPECT_GT(halfway - liftStart, 0.5f) << "the lift is on its way";
    EXPECT_NEAR(riding->getPosition().y - halfway, 1.3f - liftStart, 1e-3f) << "the item keeps its place on top";
    frames.run(60);
    EXPECT_NEAR(lift->getPosition().y - liftStart, 3.0f, 1e-3f);
    EXPECT_NEAR(riding->getPosition().y, 4.3f, 1e-3f);
    EXPECT_NEAR(riding->getPosition().x, 5.0f, 1e-3f);
    EXPECT_NEAR(riding->getPosition().z, 5.0f, 1e-3f);
    EXPECT_EQ(resting->getPosition(), V3f(2, 0.5f, 8));

    // Saved up there, the item comes back on the raised lift and rides it down again.
    saveAndLoadAgain(path);
    lift = level.findDynamicObject("Lift");
    riding = service.findPlacedItem("LiftKit");
    ASSERT_NE(riding, nullptr);
    EXPECT_NEAR(riding->getPosition().y, 4.3f, 1e-3f);
    EXPECT_TRUE(lift->hasMovementListener(riding));
    level.bindActivator(X_ObjectID(1, 1));
    Frames again(level);
    levelItemsSendLine("Lift.DO->DO_Animate( Down );");
    again.run(100);
    EXPECT_NEAR(lift->getPosition().y, liftStart, 1e-3f);
    EXPECT_NEAR(riding->getPosition().y, 1.3f, 1e-3f);

    // Hidden, the lift lets go of what it carries: the item leaves the level and stays the service's.
    levelItemsSendLine("Lift.DO->DO_Hide( 1 );");
    EXPECT_FALSE(riding->isInRoom());
    EXPECT_TRUE(service.findPlacedItem("FloorKit")->isInRoom());
    service.removeLostItems();
    EXPECT_EQ(service.findPlacedItem("LiftKit"), riding);
    again.run(5);
    EXPECT_FALSE(riding->isInRoom());
}

// The level database knows "Health" from the sample database; the service's own definition of it names a mesh that
// is not there. The service is the only pool in the process, so its items are made from this definition.
TEST(LevelItemsFailureTest, anItemWhoseMeshIsMissingFailsTheLoadNamingTheLevelAndGivesEverythingBack)
{
    ScratchDir definitions;
    definitions.write("Level_Items/Health.txt",
                      "[properties]\n{\nTriggerRadius = 0.5\nCantPickupMessagesTimeout = 2\n}\n"
                      "[LOD]\n{\n[geometry]\n{\nexportdata = gone.kf\n}\n}\n"
                      "[OnFirstPickup]\n{\n}\n[OnPickup]\n{\n}\n[OnCantPickup]\n{\n}\n");
    definitions.write("Level_Items/Health/notes", "the definition's data directory, without its mesh");
    const X_SharedDBLevelItemContainer container((definitions.path() / "Level_Items").string().c_str());
    X_LevelItemImplementation service(&container);
    LevelRig rig;
    RecordingLog::instance().setEnabled(false);
    const std::string path = rig.files.write(liftWorld(), "lift.lvl");
    std::int64_t before = 0;
    // The first rounds fill what lives for the process (profile labels, the pools' first blocks).
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        before = levelItemsOutstandingAllocations();
        try {
            rig.load(path, sharedLevel("Docks"), nullptr, &service);
            ADD_FAILURE() << "the level loaded";
        } catch (O_Exception* e) {
            const std::string text = e->getErrorMessage();
            EXPECT_EQ(text.rfind(path, 0), 0u) << text;
            EXPECT_NE(text.find("gone.kf"), std::string::npos) << text;
        }
        EXPECT_FALSE(rig.level.isLoaded());
        EXPECT_TRUE(service.getLiveItems().empty());
        EXPECT_EQ(service.getPool()->getUsedCount(0), 0);
        EXPECT_EQ(service.getPool()->getFreeCount(0), 0) << "an item that failed is no item";
    }
    EXPECT_EQ(levelItemsOutstandingAllocations(), before);
    RecordingLog::instance().setEnabled(true);
}

} // namespace
