/*
 * Checks runtime state-machine objects against a small loaded level: set-up and release, waking
 * and sleeping, motion of parent and child across rooms, the debug output, and saving and loading.
 * MachineWorld holds the level, the rooms and both clocks. A test sets machines up, enters the
 * parent in the dynamic-object registry, links the objects and then drives frames. A frame is run
 * on the roots alone, so a child is placed through its parent's update. TestMachine supplies the
 * motion and the refusals, RidingCharacter receives motion, and FSMObjectCapturedDump collects
 * printed text. The idle time-out, debug display and listing step belong to the class and not to a
 * machine, so MachineWorld's constructor sets them afresh.
 */
#include "scripting/X_LevelRuntimeFSM.h"

#include "audio/X_AudioImplementation.h"
#include "characters/X_Character.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "scripting/X_LevelRuntimeDynamicObjectRegistry.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"

#include "leveldb/X_LevelDBDynamicMesh.h"
#include "leveldb/X_LevelDBFSM.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "messages/X_Dump.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_TimeUpdate.h"
#include "shareddb/X_SharedDB.h"

#include "O_Exception.h"
#include "O_Memory.h"
#include "O_MemoryFile.h"
#include "O_Profile.h"
#include "S_Test.h"
#include "tests/support/MemoryFileBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
using namespace testworld;
using M3f = M_Matrix3Template<float>;
using M43f = M_Matrix4x3Template<float>;
using V3f = M_Vector3Template<float>;

// In seconds of the manual clock. The sleep table below depends on it: 4.9 s of idling must stay
// under it, and 4.9 + 0.2 = 5.1 s must exceed it.
constexpr float kIdleTimeout = 5.0f;

// A stand-in for a dynamic object: it moves its local transform by step on every advance, and can be told to
// animate, to count as continuously updated and to refuse its new placement.
class TestMachine final : public X_LevelRuntimeFSM
{
public:
    using X_LevelRuntimeFSM::X_LevelRuntimeFSM;

    // Changes only the local transform; the composed transform and the room follow from the update
    // that calls this. The change adds up, so a step of 0.5 moves the object by 0.5 on each
    // advance and by nothing while it sleeps. The turn is multiplied on in the same way, which
    // makes a fixed turn a steady rotation.
    void advance(const X_TimeUpdate&) override
    {
        M43f local = getLocalTransform();
        local.t = local.t + step;
        local.R = local.R * turn;
        setLocalTransform(local);
    }
    // Asked of children too: a child that answers false undoes the move of its whole hierarchy.
    bool isPlacementValid() override { return !refuses; }
    bool isAnimating() override { return animating; }
    bool isContinuouslyUpdated() override { return continuous; }

    // With step zero and turn left at its default, an advance leaves the object where it is, so a
    // test that sets neither has a machine standing still.
    V3f step{};
    M3f turn;
    bool refuses = false;
    bool animating = false;
    bool continuous = false;
};

// A character riding on an object: it records the motion handed to it.
class RidingCharacter final : public X_Character
{
public:
    // Adds the deltas up instead of keeping the last one, so a test that measures one frame has to
    // clear received before it. The override does not call the base, so the character itself is
    // not carried along.
    void onMovementSourceMoved(X_LevelRuntimeObjectBase*, const V3& delta) override { received = received + delta; }
    V3f received{};
};

// Redirects the program-wide dump into a string for as long as it lives. Create it after the
// set-up whose messages should not be counted, and keep one at a time: its destructor sets the
// sink to null and does not bring back an earlier one.
class FSMObjectCapturedDump final : public X_VerboseObjectInterface
{
public:
    FSMObjectCapturedDump() { X_Dump::setSink(this); }
    ~FSMObjectCapturedDump() override { X_Dump::setSink(nullptr); }
    void print(const char* text) override { text_ += text; }
    std::string text_;
};

// The four-room world with the plain machine "Door" in room A, the dynamic box "Crate" (its machine and its
// record "Crate.DO") at (8, 2, 5) near A's exit into B, and the machine "Rider" riding on the crate. The rider's
// record lies in room B at (-2, 0.5, 1.5) of B's frame, which is also its offset from the crate: set up at
// (11.5, 0.5, 2) in room B, its first update carries it through the portal to (6, 2.5, 6.5) in room A.
struct MachineWorld
{
    MachineWorld()
        : world(
              [] {
                  WorldDesc desc = fourRooms();
                  desc.addStateMachine(0, "Door", {2, 1, 2}, {"Closed", "Open"});
                  desc.addDynamicBox(0, "Crate", {8, 2, 5}, {0.5f, 0.5f, 0.5f});
                  // The position passed here does not survive: the next line replaces the
                  // transform by the offset from the crate. With the crate at (8, 2, 5) the offset
                  // (-2, 0.5, 1.5) gives (6, 2.5, 6.5), the place the tests expect after linking.
                  levelwriter::FSMDesc& rider = desc.addStateMachine(1, "Rider", {15, 2, 5}, {"Idle"});
                  rider.object.transform = M43(M3(), {-2, 0.5f, 1.5f});
                  // Names the record of the dynamic box, not its machine. The parent is found
                  // through the registry entry for this record, which setUpHierarchy makes.
                  rider.object.parentName = "Crate.DO";
                  return desc;
              }(),
              sampleSharedDB())
    {
        rooms.build(&world.level(), {0, 1, 0});
        // These three settings are shared by all machines and would otherwise carry over from a
        // test that ran earlier. The listing step -1 keeps the listing off, as the frames here
        // count upwards.
        X_LevelRuntimeFSM::setIdleTimeout(kIdleTimeout);
        X_LevelRuntimeFSM::setDebugDisplay(false);
        X_LevelRuntimeFSM::listActiveAtFrame(-1);
    }
    // The registry is reached without an instance and outlasts this world, so the crate's entry is
    // taken out while the level that owns its record still exists; members are destroyed only
    // after this body.
    ~MachineWorld() { X_LevelRuntimeDynamicObjectRegistry::leave(crateRecord(), registered); }

    X_LevelDBFSM* fsm(const char* name) { return world.level().getFSMContainer()->find(std::os(name)); }
    X_LevelDBDynamicMesh* crateRecord() { return world.level().getDynamicMeshContainer()->find(std::os("Crate.DO")); }
    X_LevelRuntimeRoom* roomOf(const char* name) { return rooms.getRoom(fsm(name)->getRoomIndex()); }

    void setUp(X_LevelRuntimeFSM& machine, const char* name)
    {
        // The first of the three null services is the audio. A machine set up this way therefore
        // has no sound service, and tests that play sounds go through setUpWithSounds.
        machine.initialize(name, X_LevelRuntimeFSM::kPlainRadius, roomOf(name), fsm(name), nullptr, nullptr, nullptr,
                           X_LevelRuntimeFSM::kPlainFlags);
    }
    // The machine "Door" with the sounds' service, which its A_Play3DSound lines reach.
    void setUpWithSounds(X_LevelRuntimeFSM& door, X_AudioImplementation& audio)
    {
        door.initialize("Door", X_LevelRuntimeFSM::kPlainRadius, roomOf("Door"), fsm("Door"), &audio, nullptr, nullptr,
                        X_LevelRuntimeFSM::kPlainFlags);
    }

    // What the level does once every object exists: roots to the front, children into their parents' lists,
    // the relative frames, and one update of every root.
    std::vector<X_LevelRuntimeFSM*> link(const std::vector<X_LevelRuntimeFSM*>& all)
    {
        std::vector<X_LevelRuntimeFSM*> roots;
        for (X_LevelRuntimeFSM* object : all) {
            if (!object->hasParentKey()) {
                // Inserting at the front reverses the order: objects given as {x, y} that are both
                // roots come back as {y, x}. An object whose parent is not in the registry counts
                // as a root here.
                roots.insert(roots.begin(), object);
            }
        }
        for (X_LevelRuntimeFSM* object : all) {
            // All links are made before any frame is computed, because computing the relative
            // frames and updating both start at a root and reach the children through the lists
            // filled here.
            object->linkToParent();
        }
        for (X_LevelRuntimeFSM* root : roots) {
            root->computeRelativeFrames(root);
        }
        for (X_LevelRuntimeFSM* root : roots) {
            // The first update places the objects and clears the touched mark that the set-up
            // left. For the rider it also makes the change of room, from B into A.
            root->update(X_TimeUpdate(0.0f, 0.0f, 1.0f));
        }
        return roots;
    }

    // The crate (a test machine entered as the dynamic object of its record) and the rider, linked.
    std::vector<X_LevelRuntimeFSM*> setUpHierarchy(TestMachine& crate, X_LevelRuntimeFSM& rider)
    {
        setUp(crate, "Crate");
        setUp(rider, "Rider");
        registered = &crate;
        // Must come before link: until the crate is entered under its record, the rider's
        // hasParentKey answers false and the rider would be treated as a root. Setting the rider
        // up earlier does no harm, as the parent is looked up when asked for.
        X_LevelRuntimeDynamicObjectRegistry::enter(crateRecord(), &crate);
        return link({&crate, &rider});
    }

    // Where the object stands in the level's frame (room A's), from room A or B.
    V3f levelPosition(const X_LevelRuntimeObjectBase& object)
    {
        if (object.getRoom() == rooms.findRoomByName("A")) {
            return object.getPosition();
        }
        EXPECT_EQ(object.getRoom(), rooms.findRoomByName("B"));
        M43f aToB;
        EXPECT_TRUE(rooms.findRoomByName("A")->getRoomPath(rooms.findRoomByName("B"), aToB));
        // The room path maps A's coordinates to B's, while the position at hand is in B's, so the
        // inverse is needed. Comparing in one frame lets a test expect a plain sum such as 8 + i
        // on both sides of the portal.
        aToB.invertRigid();
        return aToB.transformPoint(object.getPosition());
    }

    // One frame: the frame counter moves on, the clock by seconds, then activity and placement of each root.
    void frame(const std::vector<X_LevelRuntimeFSM*>& roots, double seconds = 0.0)
    {
        // The counter moves first, so a rendered mark set before this call names the previous
        // frame, which is what counts as seen. The two times are separate: seconds drives the idle
        // timer, while the update time grows by 0.1 per frame even when seconds is 0. Activity is
        // settled for all roots before the first one is placed.
        ++frameNumber;
        setGameFrameNumber(frameNumber);
        clock.advance(seconds);
        time.advance(0.1f);
        for (X_LevelRuntimeFSM* root : roots) {
            root->updateActivity(time);
        }
        for (X_LevelRuntimeFSM* root : roots) {
            root->update(time);
        }
    }
    // Call it before frame(), which raises frameNumber. A mark made with 10 is then looked at in
    // frame 11, and without a new mark it no longer counts in frame 12.
    void drawnLastFrame(X_LevelRuntimeFSM& machine) { machine.setLastRenderedFrame(frameNumber); }

    // Members are built in this order and destroyed in reverse, so the engine is there before the
    // level loads and the rooms are gone before the level they were built from.
    RecordingEngine engine;
    LoadedWorld world;
    X_LevelRuntimeRoomContainer rooms;
    ManualClock clock;
    X_TimeUpdate time;
    int frameNumber = 10;
    // Stays null in tests that set up no hierarchy. It is kept so that the destructor can name the
    // object together with its record when leaving the registry.
    X_LevelRuntimeFSM* registered = nullptr;
};

// The sample sounds' service, mixed by hand.
std::unique_ptr<X_AudioImplementation> manuallyMixedAudio()
{
    S_Test::useManualMixing(2, 8000);
    X_SharedDB& db = *sampleSharedDB();
    return std::make_unique<X_AudioImplementation>(db.getSoundCategories(), db.getMusic());
}

// The door's sound, attached to it.
void playDoorSound()
{
    // The message finds the door by its name, so the door must already be set up with a sound
    // service. It is handled during send: callers check the sound count straight afterwards, with
    // no frame in between. The pointer owns the parsed message until the function ends.
    const X_MessagePointer line(X_Message::parseText("Door->A_Play3DSound( World, DoorOpen, \"\" );"));
    X_MessageQueue::send(line.get(), X_ObjectID());
}

// The tolerance of 1e-4 allows for the rounding that builds up when points pass through several
// transforms and the inverse of a room path.
void fsmObjectExpectPoint(const V3f& actual, const V3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

TEST(XLevelRuntimeFSMObjectTest, plainMachineStandsAtItsDefinitionAndReleaseGivesEverythingBack)
{
    MachineWorld w;
    auto& pool = X_ObjectIDImplementation<X_LevelRuntimeFSM>::instance();
    // The pool is shared by the whole program, so the test compares against the count found here
    // and not against zero.
    const std::int32_t before = pool.getObjectCount();
    X_LevelRuntimeFSM door(&w.clock);
    EXPECT_FALSE(door.isFSMInitialised()) << "a new machine is released";
    EXPECT_EQ(door.getMembershipFlag(), 0);

    w.setUp(door, "Door");
    EXPECT_EQ(door.getRoom(), w.rooms.findRoomByName("A"));
    EXPECT_EQ(door.getInitialRoom(), door.getRoom());
    fsmObjectExpectPoint(door.getPosition(), V3f(2, 1, 2));
    EXPECT_FLOAT_EQ(door.getRadius(), 0.1f);
    EXPECT_TRUE(door.getObjectID()->isValid());
    EXPECT_EQ(door.getObjectID()->getClassID(), door.getClassID());
    EXPECT_EQ(pool.getObject(door.getObjectID()->getObjectNumber()), &door);
    EXPECT_EQ(door.getName(), "Door");
    EXPECT_EQ(door.X_LevelRuntimeObjectBase::getName(), "Door");
    // The definition spells the state "Closed"; the machine reports it in lower case. The same
    // holds for "Idle" in the save test.
    EXPECT_EQ(door.getCurrentState(), "closed");
    EXPECT_TRUE(door.isTouchable());
    EXPECT_TRUE(door.sensesContacts());
    EXPECT_TRUE(door.getDeferListenerMotion());
    EXPECT_TRUE(door.keepsOverlapsOut());
    EXPECT_FALSE(door.joinsNeighbourScenes());
    EXPECT_TRUE(door.isTouched()) << "the first update must place it";
    EXPECT_EQ(door.getMembershipFlag(), 1);
    EXPECT_FALSE(door.hasParentKey());
    EXPECT_EQ(pool.getObjectCount(), before + 1);

    // A second set-up starts clean: one number, the new room, the default state again.
    door.setLocalTransform(M43f(M3f(), V3f(7, 7, 7)));
    // There is no release in between, so this checks that a repeated set-up gives its old number
    // back: the count stays at before + 1 instead of reaching before + 2. The local transform
    // moved to (7, 7, 7) must not survive either.
    w.setUp(door, "Door");
    EXPECT_EQ(pool.getObjectCount(), before + 1);
    fsmObjectExpectPoint(door.getLocalTransform().t, V3f(2, 1, 2));

    // The first update does not move a machine off its definition's transform.
    w.link({&door});
    fsmObjectExpectPoint(door.getPosition(), V3f(2, 1, 2));
    EXPECT_FALSE(door.isTouched());

    // A copy, because release takes the number away from the object; the old value is needed to
    // ask the pool whether it is still alive.
    const X_ObjectID id = *door.getObjectID();
    door.release();
    EXPECT_EQ(pool.getObjectCount(), before);
    EXPECT_FALSE(pool.isAlive(id));
    EXPECT_FALSE(door.isInRoom());
    EXPECT_EQ(door.getRoomMembershipCount(), 0);
    EXPECT_FALSE(door.isShapeSet());
    EXPECT_EQ(door.getName(), "");
    EXPECT_EQ(door.getMembershipFlag(), 0);
    // A second release must change nothing. Giving the number back twice would bring the count
    // below before.
    door.release();
    EXPECT_EQ(pool.getObjectCount(), before);

    // What a set-up with its message lists and a frame take is all given back; the first round above grew the
    // pool and the object's own lists to their size.
    const std::int64_t outstanding = O_Memory::getNewCount() - O_Memory::getDeleteCount();
    w.setUp(door, "Door");
    door.buildMessageLists(nullptr);
    w.link({&door});
    door.release();
    EXPECT_EQ(O_Memory::getNewCount() - O_Memory::getDeleteCount(), outstanding) << "nothing made is kept";
}

// One machine over a manual clock and the frame counter, frame after frame.
TEST(XLevelRuntimeFSMObjectTest, machineWakesWhileSeenAndSleepsAfterTheIdleTimeout)
{
    // One row is one frame: whether the machine was drawn in the frame before, how far the clock
    // moves, and the state expected afterwards. The rows build on each other, so their order
    // matters.
    struct Step
    {
        const char* what;
        bool drawn;
        double seconds;
        bool active;
        bool awake;
    };
    const Step steps[] = {
        {"never drawn, no particle, no sound", false, 0.0, false, false},
        {"drawn in the previous frame", true, 1.0, true, true},
        {"no longer drawn: the idle timer starts", false, 1.0, false, true},
        {"within the time-out", false, 4.9, false, true},
        {"past the time-out", false, 0.2, false, false},
        {"asleep stays asleep", false, 100.0, false, false},
        {"drawn again", true, 0.0, true, true},
    };
    MachineWorld w;
    X_LevelRuntimeFSM door(&w.clock);
    w.setUp(door, "Door");
    const std::vector<X_LevelRuntimeFSM*> roots = w.link({&door});
    // The timer counts from the first frame without activity, not from the last active one. That
    // frame comes 1 s after the drawn one; 4.9 s later the machine is still awake, though 5.9 s
    // have passed since it was drawn. Another 0.2 s makes 5.1 s, more than the time-out of 5, and
    // it sleeps.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.drawn) {
            w.drawnLastFrame(door);
        }
        w.frame(roots, step.seconds);
        EXPECT_EQ(door.isActive(), step.active);
        EXPECT_EQ(door.isAwake(), step.awake);
    }
}

// The machine's attached sound counts as activity while the camera saw it in the previous frame, and the
// machine's update carries it along.
TEST(XLevelRuntimeFSMObjectTest, machineIsActiveWhileItsSoundWasSeenLastFrame)
{
    MachineWorld w;
    const std::unique_ptr<X_AudioImplementation> audio = manuallyMixedAudio();
    X_LevelRuntimeFSM door(&w.clock);
    w.setUpWithSounds(door, *audio);
    const std::vector<X_LevelRuntimeFSM*> roots = w.link({&door});
    playDoorSound();
    ASSERT_EQ(door.getSoundCount(), 1);
    X_SoundOmni& sound = *door.getSounds().getFirstChild();
    EXPECT_EQ(sound.X_LevelRuntimeObjectBase::getPosition(), door.getPosition());
    EXPECT_EQ(sound.getRoom(), door.getRoom());

    w.frame(roots);
    EXPECT_FALSE(door.isActive()) << "a sound nobody saw";
    // Marks the sound itself, not the door, as seen in the frame just finished. The next frame
    // takes it for activity, and the one after that does not, since the mark is then two frames
    // old.
    sound.setLastRenderedFrame(w.frameNumber);
    w.frame(roots);
    EXPECT_TRUE(door.isActive());
    EXPECT_TRUE(door.isAwake());
    w.frame(roots);
    EXPECT_FALSE(door.isActive());
    door.release();
    EXPECT_EQ(door.getSoundCount(), 0) << "the machine's release takes its sounds";
    setGameFrameNumber(1);
}

TEST(XLevelRuntimeFSMObjectTest, sleepingMachineStandsStillUntilTouchedAndATouchedParentTouchesItsChild)
{
    MachineWorld w;
    TestMachine crate(&w.clock);
    X_LevelRuntimeFSM rider(&w.clock);
    const std::vector<X_LevelRuntimeFSM*> roots = w.setUpHierarchy(crate, rider);
    ASSERT_FALSE(crate.isAwake());
    const V3f crateAt = crate.getPosition();
    const V3f riderAt = rider.getPosition();

    // The step is set while the crate sleeps. Neither object may move, which shows that a sleeping
    // machine is not advanced at all.
    crate.step = V3f(0.5f, 0, 0);
    w.frame(roots);
    fsmObjectExpectPoint(crate.getPosition(), crateAt);
    fsmObjectExpectPoint(rider.getPosition(), riderAt);

    // Touching wakes nothing for good: it lets the crate take one advance, from x = 8 to 8.5, and
    // the rider follows from 6 to 6.5.
    crate.touch();
    O_Profile::enableProfiling(true);
    O_Profile::startFrame();
    w.frame(roots);
    O_Profile::endFrame();
    O_Profile::disableProfiling();
    int placements = 0;
    // Each request takes one record out until null is returned, so the loop runs to the end even
    // after the wanted name was found. The call count under that name is the number of objects
    // placed in the profiled frame.
    while (const O_ProfileRecord* record = O_Profile::request()) {
        if (std::string(record->name) == "FSM/DO/Trigger") {
            placements = record->callCount;
        }
    }
    O_Profile::reset();
    EXPECT_EQ(placements, 2) << "the crate and the rider it touched";
    fsmObjectExpectPoint(crate.getPosition(), crateAt + V3f(0.5f, 0, 0));
    fsmObjectExpectPoint(w.levelPosition(rider), V3f(6.5f, 2.5f, 6.5f));
    EXPECT_FALSE(crate.isTouched());
    EXPECT_FALSE(rider.isTouched());

    // The touch lasted one update.
    w.frame(roots);
    // The step is still 0.5, so a touched mark left over from the frame before would show here as
    // x = 9.
    fsmObjectExpectPoint(crate.getPosition(), crateAt + V3f(0.5f, 0, 0));
}

TEST(XLevelRuntimeFSMObjectTest, childFollowsItsParentAcrossTheExitThroughTheRoomPath)
{
    MachineWorld w;
    TestMachine crate(&w.clock);
    X_LevelRuntimeFSM rider(&w.clock);
    const std::vector<X_LevelRuntimeFSM*> roots = w.setUpHierarchy(crate, rider);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots.front(), &crate);
    EXPECT_TRUE(rider.hasParentKey());
    EXPECT_EQ(rider.getParent(), &crate);
    EXPECT_EQ(rider.getRoot(), &crate);
    EXPECT_EQ(crate.getFirstChild(), &rider);
    EXPECT_EQ(crate.getChildCount(), 1);

    // The rider's offset in room B's frame, carried into the crate's room A through the room path: the first
    // update took it through the portal.
    EXPECT_EQ(rider.getRoom(), w.rooms.findRoomByName("A"));
    fsmObjectExpectPoint(rider.getPosition(), V3f(6, 2.5f, 6.5f));

    // Both flags together keep the crate awake and advanced in each frame without being drawn or
    // touched.
    crate.animating = true;
    crate.continuous = true;
    crate.step = V3f(1, 0, 0);
    // The exit lies at x = 10 and an object changes room only beyond it. The crate stands at 10
    // for i = 2, still in A, and at 11 for i = 3, in B. The rider, two units behind, crosses at i
    // = 5. For i = 3 and 4 parent and child are in different rooms, so the child's place has to go
    // through the room path.
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        w.frame(roots);
        EXPECT_TRUE(crate.isAwake());
        EXPECT_EQ(crate.getRoom(), w.rooms.findRoomByName(8 + i > 10 ? "B" : "A"));
        EXPECT_EQ(rider.getRoom(), w.rooms.findRoomByName(6 + i > 10 ? "B" : "A"));
        fsmObjectExpectPoint(w.levelPosition(crate), V3f(8.0f + i, 2, 5));
        fsmObjectExpectPoint(w.levelPosition(rider), V3f(6.0f + i, 2.5f, 6.5f));
    }
    EXPECT_TRUE(rider.isMoving()) << "a child of a moving parent moves";

    // Has to clear both sides: the parent's list and the child's pointer to the owner of that
    // list.
    crate.unlinkChildren();
    EXPECT_EQ(crate.getChildCount(), 0);
    EXPECT_EQ(rider.getListOwner(), nullptr);
}

TEST(XLevelRuntimeFSMObjectTest, refusedMoveRestoresTheWholeHierarchyAndCommitHandsOnTheMotion)
{
    enum class Refuser
    {
        None,
        Root,
        Child
    };
    struct Case
    {
        const char* what;
        Refuser refuser;
        bool committed;
    };
    const Case cases[] = {
        {"nobody refuses", Refuser::None, true},
        {"the root refuses", Refuser::Root, false},
        {"the child refuses", Refuser::Child, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh world for each case, so that one refusal cannot influence the next case.
        MachineWorld w;
        TestMachine crate(&w.clock);
        TestMachine rider(&w.clock);
        const std::vector<X_LevelRuntimeFSM*> roots = w.setUpHierarchy(crate, rider);
        RidingCharacter passenger;
        // The passenger stands at (3, 2, 8), away from the crate. Being entered as a movement
        // listener is what makes it receive the motion, not contact or nearness.
        passenger.init("Passenger", 0.3f, V3f(0, 0.5f, 0), w.rooms.findRoomByName("A"), V3f(3, 2, 8), M3f(), false);
        crate.addMovementListener(&passenger);

        crate.animating = true;
        crate.continuous = true;
        crate.step = V3f(0.5f, 0, 0);
        // One accepted move first, from 8 to 8.5. A refusal must then go back to the last accepted
        // place, which differs from the place of the definition.
        w.frame(roots);
        ASSERT_TRUE(crate.isAwake());
        const V3f crateAt = crate.getPosition();
        const V3f riderAt = rider.getPosition();
        // The frame above already handed over its motion of 0.5; without clearing it the committed
        // case would read 1.0 and the refused ones 0.5.
        passenger.received = V3f();

        crate.refuses = c.refuser == Refuser::Root;
        rider.refuses = c.refuser == Refuser::Child;
        w.frame(roots);
        if (c.committed) {
            fsmObjectExpectPoint(crate.getPosition(), crateAt + V3f(0.5f, 0, 0));
            fsmObjectExpectPoint(passenger.received, V3f(0.5f, 0, 0));
            // The rider's own step is zero, so a change of its position can only come from the
            // crate.
            EXPECT_NE(rider.getPosition().x, riderAt.x);
        } else {
            fsmObjectExpectPoint(crate.getPosition(), crateAt);
            fsmObjectExpectPoint(rider.getPosition(), riderAt);
            fsmObjectExpectPoint(passenger.received, V3f());
            // The last position is put back too. Were it left elsewhere, the refused frame would
            // look like motion to whoever compares the two positions.
            fsmObjectExpectPoint(crate.getLastPosition(), crateAt);
        }
        // Holds in both outcomes: a committed motion has been handed on and a refused one dropped,
        // so nothing is left to reach the passenger in a later frame.
        fsmObjectExpectPoint(crate.getPendingSourceMotion(), V3f());
        crate.release();
        EXPECT_EQ(rider.getListOwner(), nullptr) << "a released parent leaves no rider pointing at it";
    }
}

TEST(XLevelRuntimeFSMObjectTest, turningObjectWarnsOncePerCharacterRidingOnItInEachUpdate)
{
    MachineWorld w;
    TestMachine crate(&w.clock);
    X_LevelRuntimeFSM rider(&w.clock);
    const std::vector<X_LevelRuntimeFSM*> roots = w.setUpHierarchy(crate, rider);
    RidingCharacter first;
    RidingCharacter second;
    first.init("First", 0.3f, V3f(0, 0.5f, 0), w.rooms.findRoomByName("A"), V3f(3, 2, 8), M3f(), false);
    second.init("Second", 0.3f, V3f(0, 0.5f, 0), w.rooms.findRoomByName("A"), V3f(3, 2, 2), M3f(), false);
    X_LevelRuntimeFSM door(&w.clock);
    w.setUp(door, "Door");
    crate.addMovementListener(&first);
    crate.addMovementListener(&second);
    // The door is a listener but no character. It is here to show that the warning depends on the
    // kind of listener and not on their number.
    crate.addMovementListener(&door);
    crate.animating = true;
    crate.continuous = true;
    const std::string warning = "Warning: Rotating object Crate has X_Character movement listeners\n";

    FSMObjectCapturedDump dump;
    crate.step = V3f(0.1f, 0, 0);
    w.frame(roots);
    EXPECT_EQ(dump.text_, "") << "a move without turning";
    // The turn stays set, so the crate rotates by another 0.01 in the following frame as well. Two
    // characters give two warnings per frame, four after both frames.
    crate.turn = rotation({0, 1, 0}, 0.01f);
    w.frame(roots);
    EXPECT_EQ(dump.text_, warning + warning) << "once for each character, none for the machine";
    w.frame(roots);
    EXPECT_EQ(dump.text_, warning + warning + warning + warning);
}

TEST(XLevelRuntimeFSMObjectTest, continuouslyUpdatedMachinePulsesItsDebugSphereInItsRoom)
{
    MachineWorld w;
    TestMachine crate(&w.clock);
    X_LevelRuntimeFSM rider(&w.clock);
    const std::vector<X_LevelRuntimeFSM*> roots = w.setUpHierarchy(crate, rider);
    crate.animating = true;
    crate.continuous = true;
    X_LevelRuntimeFSM::setDebugDisplay(true);
    X_LevelRuntimeRoom* a = w.rooms.findRoomByName("A");
    X_LevelRuntimeRoom* b = w.rooms.findRoomByName("B");
    // Both rooms are marked as drawn, so a sphere handed to the wrong room would show up in B's
    // count.
    a->setDrawn(true);
    b->setDrawn(true);
    float smallest = 10.0f;
    float largest = 0.0f;
    for (int i = 0; i < 40; ++i) {
        // The spheres of earlier frames stay in the room's list. The old count is therefore the
        // index of the first sphere added by this frame, the crate's, and the next index is the
        // rider's.
        const int before = a->getDebugSphereCount();
        w.frame(roots);
        ASSERT_EQ(a->getDebugSphereCount(), before + 2) << "the crate's, then the rider's";
        const X_LevelRuntimeDebugSphere& sphere = *a->getDebugSphere(before);
        fsmObjectExpectPoint(sphere.centre, crate.getPosition());
        EXPECT_NEAR(sphere.radius, 0.1f * (1.0f + 0.2f * std::sin(2.0f * w.time.getTime())), 1e-5f);
        smallest = std::min(smallest, sphere.radius);
        largest = std::max(largest, sphere.radius);
    }
    // The radius swings by a fifth around 0.1, between 0.08 and 0.12. Forty frames of 0.1 advance
    // the sine's argument by 8, more than a full turn of about 6.28, in steps of 0.2, so samples
    // close to both extremes must occur. The two tighter bounds below check that the radius really
    // pulses.
    EXPECT_GE(smallest, 0.08f - 1e-5f);
    EXPECT_LE(largest, 0.12f + 1e-5f);
    EXPECT_LT(smallest, 0.085f);
    EXPECT_GT(largest, 0.115f);
    // The rider is not continuously updated: its sphere keeps its radius; grey, like every plain machine.
    EXPECT_EQ(b->getDebugSphereCount(), 0);
    const X_LevelRuntimeDebugSphere& last = *a->getDebugSphere(a->getDebugSphereCount() - 1);
    fsmObjectExpectPoint(last.centre, rider.getPosition());
    EXPECT_FLOAT_EQ(last.radius, 0.1f);
    EXPECT_EQ(last.colour.r, 128);
    EXPECT_EQ(last.colour.g, 128);
    EXPECT_EQ(last.colour.b, 128);
    X_LevelRuntimeFSM::setDebugDisplay(false);
}

TEST(XLevelRuntimeFSMObjectTest, listingAtItsStepNamesEveryAwakeObjectWithItsReasons)
{
    MachineWorld w;
    TestMachine crate(&w.clock);
    X_LevelRuntimeFSM rider(&w.clock);
    X_LevelRuntimeFSM door(&w.clock);
    w.setUp(door, "Door");
    std::vector<X_LevelRuntimeFSM*> roots = w.setUpHierarchy(crate, rider);
    w.link({&door});
    // Placed behind the crate in the list of roots; the listing follows this order, which puts the
    // door's block last.
    roots.push_back(&door);
    crate.animating = true;
    crate.continuous = true;
    w.drawnLastFrame(door);
    w.frame(roots);

    FSMObjectCapturedDump dump;
    // A frame raises the step count by one, so the next frame is at + 1 and must print nothing,
    // and the one after it at + 2 prints the list.
    X_LevelRuntimeFSM::listActiveAtFrame(w.time.getStepCount() + 2);
    w.frame(roots, 1.0); // the door is no longer drawn: awake through its timer
    EXPECT_EQ(dump.text_, "") << "only at the listing step";
    w.drawnLastFrame(rider);
    w.frame(roots, 1.0);
    // The reasons stand in five fixed columns in the order of the legend, and a blank line opens
    // each hierarchy. The crate has its h although its step is zero, so the mark comes from its
    // flags and not from a distance covered. The rider shares the h of its parent and adds the r
    // of its own drawing.
    EXPECT_EQ(dump.text_, "\nActive dynamic objects at frame " + std::to_string(w.time.getStepCount()) +
                              "\nLegend: r=render p=particle s=sound h=hierarchy moving t=timer\n"
                              "\n   h  - Crate\n"
                              "r  h  - Rider\n"
                              "\n    t - Door\n");
}

TEST(XLevelRuntimeFSMObjectTest, parentKeyWithoutDynamicObjectLeavesARootAndIsReported)
{
    MachineWorld w;
    X_LevelRuntimeFSM rider(&w.clock);
    w.setUp(rider, "Rider");
    EXPECT_NE(rider.getParentKey(), nullptr);
    // The record does name a parent, but the crate was never set up or entered in the registry.
    // The key alone is not enough, so link treats the rider as a root and reports both names.
    EXPECT_FALSE(rider.hasParentKey());
    FSMObjectCapturedDump dump;
    const std::vector<X_LevelRuntimeFSM*> roots = w.link({&rider});
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_NE(dump.text_.find("Rider"), std::string::npos) << dump.text_;
    EXPECT_NE(dump.text_.find("Crate.DO"), std::string::npos) << dump.text_;
    EXPECT_EQ(rider.getParent(), nullptr);
}

// ---- save and load

TEST(XLevelRuntimeFSMObjectTest, saveChunkHoldsTheStateInItsOrderAndLoadsBack)
{
    MachineWorld w;
    TestMachine crate(&w.clock);
    X_LevelRuntimeFSM rider(&w.clock);
    const std::vector<X_LevelRuntimeFSM*> roots = w.setUpHierarchy(crate, rider);
    crate.animating = true;
    crate.continuous = true;
    // Two frames of 0.25 bring x from 8 to 8.5, the value looked for in the saved local transform.
    crate.step = V3f(0.25f, 0, 0);
    w.frame(roots);
    w.frame(roots);
    crate.animating = false;
    crate.continuous = false;
    crate.step = V3f();
    // The first frame without activity, which starts the idle timer. Its 2 s pass before the timer
    // starts and do not count, so the saved age is the 1.5 s added next, below the time-out:
    // awake, but not active.
    w.frame(roots, 2.0);
    w.clock.advance(1.5);
    ASSERT_TRUE(crate.isAwake());

    O_MemoryFile out;
    crate.save(out);
    O_MemoryFile in(out.getData(), out.getSize());
    ASSERT_EQ(in.openChunk(0), 1u);
    // Opening a chunk returns its version, so these checks pin the layout as well as the numbers.
    // The object base's content is skipped; what follows belongs to the machine.
    ASSERT_EQ(in.openChunk(0), X_LevelRuntimeObjectBase::kChunkVersion) << "the object base's chunk comes first";
    in.skipChunk();
    M43f local;
    M43f accumulated;
    // Both flags start as the opposite of what is expected, so a read that left them alone would
    // fail the checks.
    bool awake = false;
    bool active = true;
    std::os state;
    float age = 0.0f;
    in >> local >> accumulated >> awake >> active >> state >> age;
    fsmObjectExpectPoint(local.t, V3f(8.5f, 2, 5));
    EXPECT_EQ(accumulated, crate.getAccumulatedTransform());
    EXPECT_TRUE(awake);
    EXPECT_FALSE(active);
    EXPECT_EQ(state, "idle");
    EXPECT_NEAR(age, 1.5f, 1e-3f);
    int count = -1;
    ASSERT_EQ(in.openChunk(0), 1u) << "the particle systems";
    in >> count;
    EXPECT_EQ(count, 0);
    in.skipChunk();
    ASSERT_EQ(in.openChunk(0), 1u) << "the 3D sounds";
    in >> count;
    EXPECT_EQ(count, 0);
    in.skipChunk();
    EXPECT_EQ(in.getBytesLeft(), 0u);

    // Into a machine freshly set up on the same record: the state comes back and the first update rebuilds the
    // composed transform from the loaded local one.
    TestMachine loaded(&w.clock);
    // Set up on the crate's record but not entered in the registry and not linked; loading needs
    // only the set-up.
    w.setUp(loaded, "Crate");
    O_MemoryFile again(out.getData(), out.getSize());
    loaded.load(again, w.rooms);
    fsmObjectExpectPoint(loaded.getLocalTransform().t, V3f(8.5f, 2, 5));
    // The position already comes from the object base's chunk, while the composed transform waits
    // for the next update. That is why the load has to leave the machine touched and moved.
    EXPECT_EQ(loaded.getComposedTransform(), M43f()) << "not stored";
    fsmObjectExpectPoint(loaded.getPosition(), crate.getPosition());
    EXPECT_TRUE(loaded.isAwake());
    EXPECT_NEAR(loaded.getIdleAge(), 1.5f, 1e-3f);
    EXPECT_TRUE(loaded.isTouched());
    EXPECT_TRUE(loaded.isMoved());
    loaded.update(w.time);
    fsmObjectExpectPoint(loaded.getComposedTransform().t, V3f(8.5f, 2, 5));
    fsmObjectExpectPoint(loaded.getPosition(), V3f(8.5f, 2, 5));
}

// The idle timer runs on the wall clock: a machine left idle for weeks saves an idle time that its load takes, still
// long past the time-out.
TEST(XLevelRuntimeFSMObjectTest, aMachineIdleForWeeksSavesAnIdleTimeItsLoadTakes)
{
    MachineWorld w;
    X_LevelRuntimeFSM door(&w.clock);
    w.setUp(door, "Door");
    // Three million seconds, nearly 35 days. The load accepts idle times up to 1e+06, so the save
    // has to limit the value to that, and the age read back is 1e+06 instead of 3e+06.
    w.clock.advance(3.0e6);
    O_MemoryFile out;
    door.save(out);
    O_MemoryFile in(out.getData(), out.getSize());
    door.load(in, w.rooms);
    EXPECT_NEAR(door.getIdleAge(), 1.0e6f, 1.0f);
}

// What writeWithParts puts behind the object base's chunk.
struct MachineParts
{
    // The defaults form a chunk without a wrong value. A case names just the member it spoils, and
    // the rest keep these values.
    float localX = 0.0f;
    // A byte and not a bool, so that a value such as 2 can be written.
    unsigned char awake = 1;
    float idleAge = 1.0f;
    unsigned particleVersion = 1;
    int soundCount = 0;
};

// A state-machine chunk with the machine's own object base, the values given (in state "open"), an empty particle
// chunk of the given version and a 3D-sound chunk listing the given count.
void writeWithParts(O_MemoryFile& f, X_LevelRuntimeFSM& machine, const MachineParts& parts)
{
    f.createChunk(0, 1);
    // The qualified call writes only the object base's chunk; a plain save would run the machine's
    // own and put a complete chunk inside this one.
    machine.X_LevelRuntimeSphereObjectBase::save(f);
    f << M43f(M3f(), V3f(parts.localX, 0, 0)) << M43f();
    f.writeU8(parts.awake);
    f << true << std::os("open") << parts.idleAge;
    f.createChunk(0, parts.particleVersion);
    f << 0;
    f.closeChunk();
    f.createChunk(0, 1);
    // Only the count is written, with no sound behind it, so a count other than 0 promises data
    // that the chunk does not hold.
    f << parts.soundCount;
    f.closeChunk();
    f.closeChunk();
}

TEST(XLevelRuntimeFSMObjectTest, refusedChunkChangesNothing)
{
    MachineWorld w;
    X_LevelRuntimeFSM door(&w.clock);
    X_LevelRuntimeFSM elsewhere(&w.clock);
    w.setUp(door, "Door");
    // Differs from the door in room and state: it stands in B and is idle, while the door is
    // closed in A. A load that applied part of such a chunk before refusing it would change what
    // the door saves.
    w.setUp(elsewhere, "Rider");
    O_MemoryFile good;
    elsewhere.save(good);
    // Leaves out the 12 bytes of the outer chunk's header, so that the same content can be wrapped
    // again under another version.
    const std::vector<unsigned char> body(good.getData() + 12, good.getData() + good.getSize());
    // Where writeWithParts puts its values: behind the chunk's header and the object base's chunk, the local
    // transform's translation, the awake flag behind both transforms, the idle time behind it, the active flag and
    // the state's name.
    O_MemoryFile base;
    elsewhere.X_LevelRuntimeSphereObjectBase::save(base);
    // 36 bytes are the nine floats of the rotation, which come before the translation. The next
    // offset skips both transforms, 2 * 48 = 96 bytes.
    const unsigned localAt = 12 + base.getSize() + 36;
    const unsigned awakeAt = 12 + base.getSize() + 96;
    // Two bytes for the awake and active flags, then eight for the written name "open" that
    // writeWithParts always uses. A state name of another length would shift this offset.
    const unsigned idleAt = awakeAt + 2 + 8;
    const auto at = [](unsigned byte) { return " at byte " + std::to_string(byte) + " holds "; };

    struct Case
    {
        const char* what;
        // Writes the complete outer chunk. The text in expected must occur somewhere in the
        // message of the exception, not match it whole.
        std::function<void(O_MemoryFile&)> write;
        std::string expected;
    };
    const Case cases[] = {
        {"a newer version",
         [&body](O_MemoryFile& f) {
             f.createChunk(0, 2);
             f.write(body.data(), static_cast<unsigned>(body.size()));
             f.closeChunk();
         },
         "version 2"},
        {"version 0",
         [&body](O_MemoryFile& f) {
             f.createChunk(0, 0);
             f.write(body.data(), static_cast<unsigned>(body.size()));
             f.closeChunk();
         },
         "version 0"},
        {"cut short after the object base's chunk",
         [&body](O_MemoryFile& f) {
             O_MemoryFile whole(body.data(), static_cast<unsigned>(body.size()));
             whole.openChunk(0);
             whole.skipChunk();
             f.createChunk(0, 1);
             // Keeps the object base's chunk and 8 bytes more, two of the twelve floats of the
             // local transform. The base can thus be read in full before the data runs out, which
             // would expose a base applied too early.
             f.write(body.data(), whole.getPosition() + 8);
             f.closeChunk();
         },
         ""},
        {"particle systems of a newer version",
         [&elsewhere](O_MemoryFile& f) { writeWithParts(f, elsewhere, {.particleVersion = 2}); },
         "particle-system chunk"},
        {"a 3D sound listed without its record",
         [&elsewhere](O_MemoryFile& f) { writeWithParts(f, elsewhere, {.soundCount = 1}); }, "1 3D sounds"},
        {"a local transform not a number",
         [&elsewhere](O_MemoryFile& f) { writeWithParts(f, elsewhere, {.localX = std::nanf("")}); },
         "state machine \"Door\": local transform" + at(localAt) + "nan"},
        {"an awake flag of 2", [&elsewhere](O_MemoryFile& f) { writeWithParts(f, elsewhere, {.awake = 2}); },
         "awake flag" + at(awakeAt) + "2, expected 0 to 1"},
        {"an idle time below zero", [&elsewhere](O_MemoryFile& f) { writeWithParts(f, elsewhere, {.idleAge = -0.5f}); },
         "idle time" + at(idleAt) + "-0.5, expected 0 to 1e+06"},
        {"another chunk in the object base's place",
         [](O_MemoryFile& f) {
             f.createChunk(0, 1);
             // Number 5 stands where a chunk numbered 0 is looked for, so the load has to fail at
             // its first inner chunk.
             f.createChunk(5, 1);
             f.closeChunk();
             f.closeChunk();
         },
         "Door"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The saved bytes serve as a picture of the whole state. The manual clock does not move
        // between the two saves, so even the idle time must come out the same.
        O_MemoryFile before;
        door.save(before);
        O_MemoryFile bad;
        c.write(bad);
        O_MemoryFile in(bad.getData(), bad.getSize());
        try {
            door.load(in, w.rooms);
            ADD_FAILURE() << "the chunk was taken";
        } catch (O_MemoryFileException* e) {
            EXPECT_NE(std::string(e->getErrorMessage()).find(c.expected), std::string::npos) << e->getErrorMessage();
        }
        O_MemoryFile after;
        door.save(after);
        EXPECT_EQ(bytesOf(after), bytesOf(before));
        // The chunks built from elsewhere carry its room, B; a base that had been applied would
        // have moved the door there.
        EXPECT_EQ(door.getRoom(), w.rooms.findRoomByName("A"));
    }
}

// The particle and sound parts read themselves in place before the object base's chunk: a placement the base then
// refuses puts back the sound those parts had already taken away.
TEST(XLevelRuntimeFSMObjectTest, aBaseChunkRefusedAfterThePartsWereReadPutsTheMachineBackAsItWas)
{
    MachineWorld w;
    const std::unique_ptr<X_AudioImplementation> audio = manuallyMixedAudio();
    X_LevelRuntimeFSM door(&w.clock);
    w.setUpWithSounds(door, *audio);
    w.link({&door});
    O_MemoryFile silent;
    // Saved before a sound is played, so its sound chunk is empty and reading it takes away the
    // sound the door has by then.
    door.save(silent);
    std::vector<unsigned char> forged = bytesOf(silent);
    // Behind the two chunk headers, the base's rotation, then the x of its place.
    const float nan = std::nanf("");
    // Two headers of 12 bytes and a rotation of 36 make 12 + 12 + 36 = 60. The bytes are copied
    // because the buffer holds plain bytes, and at() stops the test if the chunk is shorter than
    // that.
    std::memcpy(&forged.at(60), &nan, sizeof nan);

    playDoorSound();
    ASSERT_EQ(door.getSoundCount(), 1);
    O_MemoryFile before;
    door.save(before);
    O_MemoryFile in(forged.data(), static_cast<unsigned>(forged.size()));
    // The exception is thrown as a pointer, so the expected type has to be the pointer type too.
    EXPECT_THROW(door.load(in, w.rooms), X_LevelRuntimeObjectBase_Exception_BadPlacement*);
    EXPECT_EQ(door.getSoundCount(), 1);
    O_MemoryFile after;
    // The count alone would not notice a sound put back with other settings; comparing the saved
    // bytes covers what the save writes about it.
    door.save(after);
    EXPECT_EQ(bytesOf(after), bytesOf(before));
}

} // namespace
