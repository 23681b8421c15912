/*
 * Loads levels from written files and checks what stands afterwards: rooms, exits, lights, state
 * machines, triggers, items, jump points and the text of the dump. Each test makes its own
 * LevelRig, writes a world into the rig's files, loads it and then asks the level. Failing loads
 * run from a table, several rounds on one rig, to show that the error names the file and that no
 * memory or engine mesh stays behind. Some state belongs to the process and not to the rig: the
 * dump sink, the recording log, the parental lock and the rooms' debug drawing. Tests that change
 * it put it back before they end.
 */
#include "level/Duskfall_Level.h"

#include "tests/level/LevelTestSupport.h"
#include "tests/support/RecordingLoadingScreen.h"
#include "tests/support/TestWorlds.h"

#include "leveldb/X_LevelDBMaterial.h"
#include "leveldb/X_LevelDBStartpoint.h"
#include "levelimport/X_LevelDBImportExit.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "messages/X_Dump.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeExit.h"
#include "scripting/X_LevelRuntimeFSM.h"
#include "scripting/X_LevelRuntimeTrigger.h"
#include "scripting/X_StaticLight.h"
#include "settings/DuskfallParentalLock.h"
#include "settings/Duskfall_ParentalLockConfig.h"

#include "O_Memory.h"
#include "P_BaseObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
using namespace leveltest;
using lw_V3 = levelwriter::V3;
using M43f = M_Matrix4x3Template<float>;
using V3f = M_Vector3Template<float>;

constexpr float kLevelPi = 3.14159265358979f;
// The bit of an engine light's flags that the level's two light switches set and clear, each for
// its own list.
constexpr unsigned kEngineDebugFlag = 0x400;

// Collects the dump's text for as long as it lives. There is one sink for the process, so two of
// these must not overlap: the second would take over, and the end of either would leave no sink at
// all.
class DumpSink final : public X_VerboseObjectInterface
{
public:
    DumpSink() { X_Dump::setSink(this); }
    ~DumpSink() override { X_Dump::setSink(nullptr); }
    void print(const char* text) override { m_text += text; }
    std::string m_text;
};

// Keeps the order of the list, so a comparison with the result also checks the order in which the
// level holds its machines.
std::vector<std::string> names(const std::vector<X_LevelRuntimeFSM*>& objects)
{
    std::vector<std::string> out;
    for (const X_LevelRuntimeFSM* object : objects) {
        out.push_back(object->getName());
    }
    return out;
}

std::vector<testsupport::ProgressStep> levelPhases(const testsupport::RecordingLoadingScreen& screen)
{
    std::vector<testsupport::ProgressStep> phases;
    for (const testsupport::ProgressStep& step : screen.steps) {
        // rfind() with position 0 can match only at the start, so this is a prefix test:
        // "DF_GM_LEVEL_INIT1" stays, and steps that other parts report are dropped.
        if (step.phase.rfind("DF_GM_", 0) == 0) {
            phases.push_back(step);
        }
    }
    return phases;
}

// The recording driver keeps every call it is given: its record is the test's, not the level's.
std::int64_t levelOutstandingAllocations()
{
    // Switching off comes first so that nothing is recorded between the clearing and the count.
    // The log stays off afterwards, and the caller has to switch it on again.
    RecordingLog::instance().setEnabled(false);
    RecordingLog::instance().clear();
    // Allocations not yet freed. The number means something only next to that of another call.
    return O_Memory::getNewCount() - O_Memory::getDeleteCount();
}

TEST(DuskfallLevelTest, theTestWorldStandsWithWhatItsFileHolds)
{
    LevelRig rig;
    // Has to exist before the load, whose steps it records.
    const testsupport::RecordingLoadingScreen loadingScreen;
    rig.load(rig.files.write(testWorld()));
    Duskfall_Level& level = rig.level;
    ASSERT_TRUE(level.isLoaded());

    // The rooms are fetched by index from here on, so a wrong count ends the test.
    ASSERT_EQ(level.getRoomCount(), 2);
    EXPECT_EQ(*level.getRoom(0)->getName(), "Hall");
    EXPECT_EQ(*level.getRoom(1)->getName(), "Attic");

    // Each database exit points back at the runtime exit built for it, in container order.
    ASSERT_EQ(level.getExits().size(), 2u);
    EXPECT_EQ(*level.getExits()[0]->getName(), "AtticToHall");
    for (X_LevelRuntimeExit* exit : level.getExits()) {
        EXPECT_EQ(exit->getLevelDBExit()->getRuntimeExit(), exit);
        EXPECT_TRUE(exit->isEnabled());
    }

    ASSERT_EQ(level.getStaticLights().size(), 1u);
    ASSERT_EQ(level.getStaticPointLights().size(), 1u);
    EXPECT_EQ(level.getStaticLights()[0]->getRoom(), level.getRoom(0));
    EXPECT_EQ(level.getStaticPointLights()[0]->getRoom(), level.getRoom(0));

    // The trigger's state machine is no plain one; the others stand in their rooms.
    EXPECT_EQ(names(level.getFSMs()), (std::vector<std::string>{"Alarm", "Clock"}));
    EXPECT_EQ(names(level.getFSMObjects()), (std::vector<std::string>{"Alarm", "Clock", "Switch"}));
    EXPECT_EQ(level.findFSM("Switch"), nullptr);
    ASSERT_NE(level.findTrigger("Switch.TRIGGER"), nullptr);
    EXPECT_EQ(level.findTrigger("Switch"), nullptr) << "triggers answer to their full name";
    EXPECT_EQ(level.findTrigger("Switch.TRIGGER")->getRoom(), level.getRoom(0));
    EXPECT_EQ(level.findFSM("Alarm")->getRoom(), level.getRoom(1));
    // Roots go to the front: the last in container order leads.
    ASSERT_EQ(level.getRootCount(), 3);
    EXPECT_EQ(level.getFirstRoot()->getName(), "Switch");
    EXPECT_EQ(level.getFirstRoot()->getNextSibling()->getName(), "Clock");
    EXPECT_EQ(level.getFirstRoot()->getNextSibling()->getNextSibling()->getName(), "Alarm");
    // Loading alone must not run a first update on the machines.
    for (const X_LevelRuntimeFSM* fsm : level.getFSMs()) {
        EXPECT_FALSE(fsm->isTouched()) << fsm->getName() << " had its first update";
    }

    EXPECT_EQ(rig.items.firstRoom, level.getRoom(0));
    ASSERT_EQ(rig.items.placed.size(), 1u);
    EXPECT_EQ(rig.items.placed[0].name, "Health");
    EXPECT_EQ(rig.items.placed[0].placementName, "Medkit1");
    EXPECT_EQ(rig.items.placed[0].room, level.getRoom(0));
    EXPECT_EQ(rig.items.placed[0].transform.t, V3f(5, 0, 6));

    // INIT4 is expected in three steps, at 1/3, 2/3 and 1, and INIT3 not at all, so a step left
    // out, repeated or out of order fails the comparison.
    const std::vector<testsupport::ProgressStep> expected = {
        {"DF_GM_LEVEL_INIT1", 1.0f},        {"DF_GM_LEVEL_INIT2", 1.0f}, {"DF_GM_LEVEL_INIT4", 1.0f / 3.0f},
        {"DF_GM_LEVEL_INIT4", 2.0f / 3.0f}, {"DF_GM_LEVEL_INIT4", 1.0f}, {"DF_GM_LEVEL_INIT5", 1.0f},
        {"DF_GM_LEVEL_INIT6", 1.0f},
    };
    EXPECT_EQ(levelPhases(loadingScreen), expected);

    // The OnInit lists run with the activator bound.
    try {
        // The activator must be bound before the messages are sent. A thrown error is caught to
        // put its text into the failure.
        level.bindActivator(X_ObjectID(1, 1));
        level.sendOnInitMessages();
    } catch (O_Exception* e) {
        FAIL() << e->getErrorMessage();
    }
    EXPECT_EQ(level.findFSM("Clock")->getCurrentState(), "Running");
    EXPECT_EQ(level.findFSM("Alarm")->getCurrentState(), "quiet");

    // The reset must release the items exactly once and take down the engine meshes of the rooms,
    // and the room container must still answer afterwards.
    level.reset();
    EXPECT_FALSE(level.isLoaded());
    EXPECT_EQ(rig.items.releases, 1);
    EXPECT_EQ(level.getRoomContainer()->getEngineMeshCount(), 0);
}

// One load that must fail. The functions take the rig because a case may have to prepare it as
// well as write a file into it.
struct FailureCase
{
    const char* name;
    std::function<std::string(LevelRig&)> file;                                  // writes the level, returns its path
    std::function<std::unique_ptr<Duskfall_ParentalLockConfig>(LevelRig&)> lock; // null: the rig's own
    // Gets the caught exception through its base pointer and usually tests its class with
    // dynamic_cast; cases in which the class does not matter accept whatever was thrown.
    std::function<bool(O_Exception*)> isExpectedClass;
    std::vector<std::string> texts; // each must appear in the error
};

// The test world with waypoints only, written under that name; its path.
std::string writeWaypointsOnly(LevelRig& rig, const std::string& name)
{
    levelwriter::WrittenWorld world = testWorld();
    for (levelwriter::StartpointDesc& point : world.level.startpoints) {
        // Kind 1 is a waypoint and kind 2 a jump point. With J1 and J2 turned into waypoints,
        // nothing is left to start from and the load must refuse the level.
        point.kind = 1;
    }
    return rig.files.write(world, name);
}

std::vector<FailureCase> failureCases()
{
    // An empty function; the test then passes a null lock to the rig.
    const auto noLock = std::function<std::unique_ptr<Duskfall_ParentalLockConfig>(LevelRig&)>();
    const auto noJumpPoint = [](O_Exception* e) {
        return dynamic_cast<Duskfall_LevelException_JumppointNotFound*>(e) != nullptr;
    };
    return {
        {"waypoints only",
         [](LevelRig& rig) { return writeWaypointsOnly(rig, "waypoints.lvl"); },
         noLock,
         noJumpPoint,
         {"waypoints.lvl: ", "Level \"Docks\" doesn't contain any jumppoints"}},
        {"a file whose name holds unprintable bytes, named escaped",
         [](LevelRig& rig) { return writeWaypointsOnly(rig, "Bad\x1b[2J.lvl"); },
         noLock,
         noJumpPoint,
         {"Bad\\x1b[2J.lvl: Level \"Docks\""}},
        {"a room too big",
         [](LevelRig& rig) {
             levelwriter::WorldDesc world = testworld::wideRoom(6000.0f);
             // The room gets a jump point so that its size, and not the want of one, is what stops
             // the load.
             world.addStartpoint(0, "J1", {1, 0, 1}, 2);
             return rig.files.write(world.write(), "wide.lvl");
         },
         noLock,
         [](O_Exception* e) { return dynamic_cast<X_LevelRuntimeRoomException_RoomBoundingBoxTooBig*>(e) != nullptr; },
         {"wide.lvl: ", "Wide"}},
        {"a missing parental-lock picture",
         [](LevelRig& rig) { return rig.files.write(testWorld(), "lock.lvl"); },
         [](LevelRig& rig) { return rig.files.lockWithMissingAlpha(); },
         [](O_Exception* e) { return e != nullptr; },
         {"lock.lvl: ", "Missing.tga"}},
        {"an item whose definition is missing",
         [](LevelRig& rig) {
             // Health is the item that the test world places as Medkit1, so the load must ask for
             // this definition.
             rig.items.missingDefinition = "Health";
             return rig.files.write(testWorld(), "items.lvl");
         },
         noLock,
         [](O_Exception* e) { return dynamic_cast<X_LevelItemException_MissingLevelItem*>(e) != nullptr; },
         {"items.lvl: ", "Level item \"Health\" not defined"}},
        {"a trigger that cannot be set up",
         [](LevelRig& rig) {
             // Without its ".TRIGGER" the record finds no state machine of its name.
             levelwriter::WrittenWorld world = testWorld();
             world.level.triggers.at(0).key = "Switch.TRIG";
             // The rooms list their triggers by name, so the new key has to go there too;
             // otherwise the room would name a record that the file no longer holds.
             for (levelwriter::RoomDesc& room : world.level.rooms) {
                 for (std::string& name : room.triggers) {
                     name = name == "Switch.TRIGGER" ? "Switch.TRIG" : name;
                 }
             }
             return rig.files.write(world, "trigger.lvl");
         },
         noLock,
         [](O_Exception* e) { return dynamic_cast<X_LevelRuntimeTriggerException_InvalidDefinition*>(e) != nullptr; },
         {"trigger.lvl: ", "Switch.TRIG"}},
        {"no level file",
         [](LevelRig& rig) { return (rig.files.dir().path() / "absent.lvl").string(); },
         noLock,
         [](O_Exception* e) { return e != nullptr; },
         {"absent.lvl"}},
    };
}

// Runs each case four times on one rig. A failed load must leave the level empty enough for the
// next round to start from it, and the last round must give back all the memory it took.
TEST(DuskfallLevelTest, aFailedLoadNamesTheFileAndLeavesNothingBehind)
{
    for (const FailureCase& c : failureCases()) {
        SCOPED_TRACE(c.name);
        LevelRig rig;
        const std::string path = c.file(rig);
        // Held out here because the load gets only a plain pointer to it, in each of the four
        // rounds.
        const std::unique_ptr<Duskfall_ParentalLockConfig> lock = c.lock ? c.lock(rig) : nullptr;
        std::int64_t before = 0;
        // The first rounds fill what lives for the process (profile labels, the pools' first blocks).
        for (int round = 0; round < 4; ++round) {
            // Taken anew at the start of each round, so after the loop it holds the count from
            // before the fourth. What the first three rounds left in pools is already in it, and
            // the comparison at the end covers the last round alone.
            before = levelOutstandingAllocations();
            try {
                rig.load(path, nullptr, lock.get());
                ADD_FAILURE() << "the load did not fail";
            } catch (O_Exception* e) {
                EXPECT_TRUE(c.isExpectedClass(e)) << e->getErrorMessage();
                const std::string text = e->getErrorMessage();
                for (const std::string& part : c.texts) {
                    EXPECT_NE(text.find(part), std::string::npos) << text << "\n lacks: " << part;
                }
            }
            // After the error the level must look as if it had never been loaded: no rooms, no
            // meshes, no database and no placed items.
            EXPECT_FALSE(rig.level.isLoaded());
            EXPECT_EQ(rig.level.getRoomContainer()->getEngineMeshCount(), 0);
            EXPECT_EQ(rig.level.getRoomCount(), 0);
            EXPECT_EQ(rig.level.getLevelDB(), nullptr);
            EXPECT_TRUE(rig.items.placed.empty());
        }
        EXPECT_EQ(levelOutstandingAllocations(), before);
        // The counting left the log off, and it is shared by the whole process.
        RecordingLog::instance().setEnabled(true);
    }
}

TEST(DuskfallLevelTest, aLevelPathMayUseBackslashesAndAnyLetterCase)
{
    LevelRig rig;
    const std::string path = rig.files.write(testWorld(), "Hall.lvl");
    // Turns the last separator and the letter case around: ".../Hall.lvl" becomes "...\hALL.LVL",
    // while the folders before it stay as they are.
    std::string windowsStyle = path.substr(0, path.rfind('/')) + "\\hALL.LVL";
    rig.load(windowsStyle);
    EXPECT_TRUE(rig.level.isLoaded());
    // The level reports the path under which the file was written, not the spelling it was asked
    // for.
    EXPECT_EQ(rig.level.getFilePath(), path);
}

TEST(DuskfallLevelTest, theReplacementPicturesReachTheMaterialsOnlyWithTheLockOn)
{
    // The round with the lock off comes last, so the process is left without a lock for the tests
    // that follow.
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        // An empty password means that the lock is off. This and the writing come before the rig
        // is made, so that its load meets the lock as this round wants it.
        setParentalLockPassword(on ? "secret" : "");
        writeParentalLockPassword();
        LevelRig rig;
        rig.load(rig.files.write(testWorld()));
        EXPECT_EQ(rig.level.getLevelDB()->getMaterialContainer()->hasAdultContentReplaceMaps(), on);
    }
    EXPECT_FALSE(isParentalLockOn());
}

// Counts the releases of the items: none for a level that was never loaded, and one, not two, when
// a loaded level is reset twice.
TEST(DuskfallLevelTest, resetOfAnUnloadedLevelDoesNothing)
{
    LevelRig rig;
    rig.level.reset();
    EXPECT_EQ(rig.items.releases, 0);
    rig.load(rig.files.write(testWorld()));
    rig.level.reset();
    rig.level.reset();
    EXPECT_EQ(rig.items.releases, 1);
    EXPECT_FALSE(rig.level.isLoaded());
}

TEST(DuskfallLevelTest, lookupsAndSwitchesFindTheirObjects)
{
    LevelRig rig;
    rig.load(rig.files.write(testWorld()));
    Duskfall_Level& level = rig.level;

    // State machines by exact name; exits in any letter case.
    EXPECT_NE(level.findFSM("Clock"), nullptr);
    EXPECT_EQ(level.findFSM("clock"), nullptr);
    EXPECT_EQ(level.findFSM("Nowhere"), nullptr);
    // This pointer is kept while the switches below work by name, so the flags read through it
    // prove that they changed this very exit.
    X_LevelRuntimeExit* exit = level.findExit("hALLtOaTTIC");
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(*exit->getName(), "HallToAttic");
    EXPECT_EQ(level.findExit("Nowhere"), nullptr);

    // Passes silently for a known exit, in any letter case, and throws for an unknown one, where
    // findExit() only returns null.
    EXPECT_NO_THROW(level.checkExitExists("halltoattic"));
    try {
        level.checkExitExists("Nowhere");
        ADD_FAILURE() << "an unknown exit passed the check";
    } catch (Duskfall_LevelException_ExitNotFound* e) {
        EXPECT_STREQ(e->getErrorMessage(), "Level doesn't contain exit \"Nowhere\"");
    }

    // The two flags are independent: switching the exit off leaves its AI activation on, and the
    // other way round.
    level.enableExit("HALLTOATTIC", false);
    EXPECT_FALSE(exit->isEnabled());
    EXPECT_TRUE(exit->isAIActivationEnabled());
    level.enableExitAIActivation("halltoattic", false);
    EXPECT_FALSE(exit->isAIActivationEnabled());
    level.enableExit("HallToAttic", true);
    EXPECT_TRUE(exit->isEnabled());
    EXPECT_TRUE(level.findExit("AtticToHall")->isEnabled()) << "the pair keeps its own flags";

    // GM_DrawLights: each list's engine lights take the debug flag.
    level.setDrawStaticLights(true);
    level.setDrawPointLights(false);
    EXPECT_NE(level.getStaticLights()[0]->getEngineLight()->getFlags() & kEngineDebugFlag, 0u);
    EXPECT_EQ(level.getStaticPointLights()[0]->getEngineLight()->getFlags() & kEngineDebugFlag, 0u);
    level.setDrawStaticLights(false);
    level.setDrawPointLights(true);
    EXPECT_EQ(level.getStaticLights()[0]->getEngineLight()->getFlags() & kEngineDebugFlag, 0u);
    EXPECT_NE(level.getStaticPointLights()[0]->getEngineLight()->getFlags() & kEngineDebugFlag, 0u);
}

TEST(DuskfallLevelTest, startPointsAreDrawnAsSpheresInDrawnRooms)
{
    LevelRig rig;
    rig.load(rig.files.write(testWorld()));
    Duskfall_Level& level = rig.level;
    // Holds for all rooms and outlasts the rig, so the end of the test switches it off again.
    X_LevelRuntimeRoom::setDebugDrawingEnabled(true);
    X_LevelRuntimeRoom* hall = level.getRoom(0);
    X_LevelRuntimeRoom* attic = level.getRoom(1);
    // Only the hall counts as drawn; J2 stands in the attic and must get no sphere.
    hall->setDrawn(true);

    level.update(X_TimeUpdate(0.02f, 0.02f, 1.0f));
    EXPECT_EQ(hall->getDebugSphereCount(), 0) << "only with the switch on";

    level.setDrawStartpoints(true);
    // The switch alone adds nothing; the spheres come with an update.
    level.update(X_TimeUpdate(0.02f, 0.04f, 1.0f));
    // Approach and J1, in container order. The count has to hold before the two spheres are
    // fetched by index.
    ASSERT_EQ(hall->getDebugSphereCount(), 2);
    EXPECT_EQ(attic->getDebugSphereCount(), 0) << "the attic was not drawn";
    const X_LevelRuntimeDebugSphere& approach = *hall->getDebugSphere(0);
    const X_LevelRuntimeDebugSphere& j1 = *hall->getDebugSphere(1);
    EXPECT_EQ(approach.centre, V3f(2, 0, 2));
    EXPECT_EQ(approach.radius, 1.0f);
    // A waypoint is drawn in the darker blue, and a jump point such as J1 in the lighter one.
    EXPECT_EQ(approach.colour, G_Color(100, 100, 220, 255));
    EXPECT_EQ(j1.centre, V3f(3, 0, 3));
    EXPECT_EQ(j1.colour, G_Color(210, 210, 255, 255));
    X_LevelRuntimeRoom::setDebugDrawingEnabled(false);
}

// Two ways of counting meet here. The container holds Approach, J1 and J2 at 0, 1 and 2, while the
// jump points alone are J1 = 0 and J2 = 1. Names and counts use the second, getJumppoint() the
// first, so the index from findJumppointIndex() must not be handed to getJumppoint().
TEST(DuskfallLevelTest, jumpPointsCountAmongThemselvesButArePlacedByContainerPosition)
{
    LevelRig rig;
    rig.load(rig.files.write(testWorld()));
    const Duskfall_Level& level = rig.level;
    EXPECT_EQ(level.getJumppointCount(), 2);
    EXPECT_EQ(level.findJumppointIndex("J1"), 0);
    // Jump points are found in any letter case, as exits are.
    EXPECT_EQ(level.findJumppointIndex("j2"), 1);
    EXPECT_EQ(level.findJumppointIndex("Approach"), -1) << "a waypoint is no jump point";
    EXPECT_EQ(level.getJumppointName(1), "J2");
    // An index past the last jump point gives an empty name and no error.
    EXPECT_EQ(level.getJumppointName(5), "");
    M43f out;
    // Position 2 is J2. The call returns the room the point stands in and fills in its transform.
    EXPECT_EQ(level.getJumppoint(2, out), level.getRoom(1));
    EXPECT_EQ(out.t, level.getLevelDB()->getStartpointContainer()->find("J2")->getTransform().t)
        << "the position row as stored";
}

// Rows stand in the order x, up (y), z.
struct AlignmentCase
{
    const char* name;
    V3f stored[3];   // the start point's rows in its file
    V3f expected[3]; // after alignment with the attic, whose rows are (1,0,0), (0,c,s), (0,-s,c)
};

TEST(DuskfallLevelTest, aJumpPointTakesItsRoomsUpDirection)
{
    const float c = std::cos(20.0f * kLevelPi / 180.0f);
    // With 20 degrees c is about 0.940 and s about -0.342, so the attic's up row is (0, 0.940,
    // -0.342).
    const float s = -std::sin(20.0f * kLevelPi / 180.0f); // the attic's frame turns y towards -z
    // Brings (0, c - s, s + c) to length 1. That row, about (0, 0.906, 0.423), lies 45 degrees
    // from the room's up, so the third case stores an up that is not yet right.
    const float h = std::sqrt(0.5f);
    // First case by numbers: x (0, 0, -1) cross the room's up (0, c, s) is (c, 0, 0), at unit
    // length (1, 0, 0), the z row; up cross z is then (0, s, -c), the new x row. In the second
    // case x is already at right angles to the room's up and stays as it is. In the third x equals
    // that up, and their cross product is zero.
    const AlignmentCase cases[] = {
        // Only the up row is replaced; the heading survives and the rows end orthonormal.
        {"up along the room's up, turned", {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}, {{0, s, -c}, {0, c, s}, {1, 0, 0}}},
        {"up across the room's up", {{1, 0, 0}, {0, -s, c}, {0, -c, -s}}, {{1, 0, 0}, {0, c, s}, {0, -s, c}}},
        // The x row along the room's up leaves no cross product to build on: the room's rotation, not NaN.
        {"x row along the room's up",
         {{0, c, s}, {0, (c - s) * h, (s + c) * h}, {1, 0, 0}},
         {{1, 0, 0}, {0, c, s}, {0, -s, c}}},
    };
    for (const AlignmentCase& k : cases) {
        SCOPED_TRACE(k.name);
        levelwriter::WrittenWorld world = testWorld();
        for (levelwriter::StartpointDesc& point : world.level.startpoints) {
            // Only J2 is turned, as it is the jump point in the tilted attic. Its position stays
            // as written and is compared at the end.
            if (point.object.name == "J2") {
                for (int r = 0; r < 3; ++r) {
                    point.object.transform.R.row[r] = k.stored[r];
                }
            }
        }
        LevelRig rig;
        rig.load(rig.files.write(world));
        const M_Matrix3Template<float>& room = *rig.level.getRoom(1)->getTransform();
        // Makes sure that the attic has the tilt on which the expected rows are built, before the
        // jump point is judged by it.
        ASSERT_NEAR(room.row[1].y, c, 1e-5f);
        ASSERT_NEAR(room.row[1].z, s, 1e-5f);
        M43f out;
        rig.level.getJumppoint(2, out);
        for (int r = 0; r < 3; ++r) {
            SCOPED_TRACE(r);
            EXPECT_NEAR(out.R.row[r].x, k.expected[r].x, 1e-5f);
            EXPECT_NEAR(out.R.row[r].y, k.expected[r].y, 1e-5f);
            EXPECT_NEAR(out.R.row[r].z, k.expected[r].z, 1e-5f);
        }
        // Compared exactly, unlike the rows, because the alignment must leave the position alone.
        EXPECT_EQ(out.t, rig.level.getLevelDB()->getStartpointContainer()->find("J2")->getTransform().t);
    }
}

TEST(DuskfallLevelTest, theDumpListsEachSection)
{
    LevelRig rig;
    rig.load(rig.files.write(testWorld()));
    const X_ObjectID& alarm = *rig.level.findFSM("Alarm")->getObjectID();
    const X_ObjectID& clock = *rig.level.findFSM("Clock")->getObjectID();
    const X_ObjectID& trigger = rig.level.findTrigger("Switch.TRIGGER")->getTriggerID();
    // The lines with the ids are built from the loaded objects, so the test does not depend on
    // which numbers the load hands out: 0 is Alarm, 1 Clock and 2 the trigger.
    char ids[3][64];
    // Indented by four blanks and not two, since it stands one level deeper. The dump shows it
    // twice, under the trigger's state machine and under the trigger itself, so both must have the
    // same id.
    std::snprintf(ids[2], sizeof ids[2], "    Class ID: %2d  ID: %2d\n", static_cast<int>(trigger.getClassID()),
                  static_cast<int>(trigger.getObjectNumber()));
    std::snprintf(ids[0], sizeof ids[0], "  Class ID: %2d  ID: %2d\n", static_cast<int>(alarm.getClassID()),
                  static_cast<int>(alarm.getObjectNumber()));
    std::snprintf(ids[1], sizeof ids[1], "  Class ID: %2d  ID: %2d\n", static_cast<int>(clock.getClassID()),
                  static_cast<int>(clock.getObjectNumber()));
    {
        // The inner block ends this sink before the second one below is made.
        DumpSink sink;
        rig.level.dump();
        EXPECT_EQ(sink.m_text, std::string("Finite State Machines:\n======================\n") +
                                   "  Name: Alarm\n  Room: Attic\n" + ids[0] + "\n" + "  Name: Clock\n  Room: Hall\n" +
                                   ids[1] + "\n" + "Triggers:\n=========\n  FSM:\n    Name: Switch\n    Room: Hall\n" +
                                   ids[2] + "  Trigger:\n    Name: Switch.TRIGGER\n" + ids[2] +
                                   "\n"
                                   "Dynamic Objects:\n================\n  None\n\n"
                                   "Startpoints:\n============\n"
                                   "  Name: Approach (Waypoint)\n  Name: J1 (Jumppoint)\n  Name: J2 (Jumppoint)\n\n\n"
                                   "Exits:\n======\n  Name: AtticToHall\n  Name: HallToAttic\n\n\n");
    }
    // Without a level the first three sections remain, each with "None", while those for start
    // points and exits are left out altogether.
    rig.level.reset();
    DumpSink sink;
    rig.level.dump();
    EXPECT_EQ(sink.m_text, "Finite State Machines:\n======================\n  None\n\n"
                           "Triggers:\n=========\n  None\n\n"
                           "Dynamic Objects:\n================\n  None\n\n");
}

// Names from the level file and from the scripts' lines reach the dump and the refusals with their unprintable
// bytes escaped.
TEST(DuskfallLevelTest, namesAreRepeatedWithTheirUnprintableBytesEscaped)
{
    levelwriter::WrittenWorld world = testWorld();
    for (levelwriter::StartpointDesc& point : world.level.startpoints) {
        if (point.object.name == "Approach") {
            // Only the key changes, and object.name stays "Approach": the dump takes the name from
            // the key. The hex escape ends at the bracket, so exactly one unprintable byte goes
            // in.
            point.key = std::os("Appr\x1b[2Joach");
        }
    }
    LevelRig rig;
    rig.load(rig.files.write(world));
    {
        DumpSink sink;
        rig.level.dump();
        // The byte comes out as four plain characters, a backslash and "x1b"; the printable "[2J"
        // after it is kept.
        EXPECT_NE(sink.m_text.find("  Name: Appr\\x1b[2Joach (Waypoint)\n"), std::string::npos) << sink.m_text;
        EXPECT_EQ(sink.m_text.find('\x1b'), std::string::npos) << sink.m_text;
    }
    try {
        // The same rule for a name that comes from a caller and not from the level file.
        rig.level.checkExitExists("No\x1b[2Jwhere");
        ADD_FAILURE() << "an unknown exit passed the check";
    } catch (Duskfall_LevelException_ExitNotFound* e) {
        EXPECT_STREQ(e->getErrorMessage(), "Level doesn't contain exit \"No\\x1b[2Jwhere\"");
    }
}

} // namespace
