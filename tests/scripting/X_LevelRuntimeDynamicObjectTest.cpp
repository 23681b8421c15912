/*
 * Checks a scripted, animated level object by loading a small written level, sending it script
 * lines and comparing what it does with expected values. DoorWorld holds the fixture: it writes
 * the level records, loads them, builds the door with two more state machines, and moves time on
 * through frame(). What the scripts do is seen through one shared journal, which
 * dynamicObjectDeliveries() empties as it reads, so the place of each call in a test decides which
 * deliveries are counted. Lines go in through dynamicObjectSendLine(), which hands back the text
 * of an exception. Tests that need neither the rider nor the switch call build() alone, while
 * those that run frames call buildLevel() first.
 */
#include "scripting/X_LevelRuntimeDynamicObject.h"
#include "tests/cameras/RecordingCameraService.h"

#include "characters/X_Character.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "scripting/X_LevelRuntimeDynamicObjectMessage.h"
#include "scripting/X_LevelRuntimeDynamicObjectRegistry.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/scripting/ScriptTestReceiver.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestWorld.h"
#include "tests/weapons/ProjectileTestSupport.h"

#include "leveldb/X_LevelDBDynamicMesh.h"
#include "leveldb/X_LevelDBFSM.h"
#include "leveldb/X_LevelDBMaterial.h"
#include "levelimport/X_LevelDBImportBSP.h"
#include "levelimport/X_LevelDBImportDynamicMesh.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "messages/X_Dump.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_TimeUpdate.h"
#include "projectiles/X_Projectile.h"
#include "projectiles/X_ProjectilePool.h"
#include "shareddb/X_SharedDBSurfaceMaterial.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_Script.h"
#include "P_VirtualObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {
using namespace testworld;
using M3f = M_Matrix3Template<float>;
using M43f = M_Matrix4x3Template<float>;
using V3f = M_Vector3Template<float>;
using Journal = std::vector<ScriptTestDelivery>;

// Characters write what they get into the scripting tests' journal, so that "activator" lines can be followed.
void characterGotLagged(X_Character& character, const ScriptTestLagged& message)
{
    // The character's own name goes in as the receiver, so a line sent to "activator" shows up as
    // a delivery to "Player" and can be told from those to "Log". The lag is read from the
    // message's time update.
    ScriptTestReceiver::journal().push_back({character.getName().c_str(),
                                             "ST_Lagged(" + std::to_string(message.m_value) + ")",
                                             message.getTimeUpdate().getDelta()});
}
} // namespace

// This ties characterGotLagged to the message class, so that a script line addressed to a
// character ends in the journal.
X_REGISTER_MESSAGE_RECEIVER(X_Character, ScriptTestLagged, &characterGotLagged, nullptr);

namespace {

// Collects dump text for as long as it lives. The destructor sets the sink to null and not to the
// one before, so two of these must not overlap. The tests create it after the set-up, which keeps
// set-up output out of the compared text.
class DynamicObjectCapturedDump final : public X_VerboseObjectInterface
{
public:
    DynamicObjectCapturedDump() { X_Dump::setSink(this); }
    ~DynamicObjectCapturedDump() override { X_Dump::setSink(nullptr); }
    void print(const char* text) override { text_ += text; }
    std::string text_;
};

// Swapping with an empty vector reads and clears the journal in one step. Calls that ignore the
// result are there to drop deliveries that the following checks must not count.
Journal dynamicObjectDeliveries()
{
    Journal taken;
    taken.swap(ScriptTestReceiver::journal());
    return taken;
}

// Parses the line as a level script would and sends it with the lag; the text of whatever is thrown.
std::optional<std::string> dynamicObjectSendLine(const std::string& line, float lag = 0.0f)
{
    // Stays null when parseText throws, so the release in the catch block then gets a null
    // pointer; when send throws, it gets the parsed message.
    X_Message* message = nullptr;
    try {
        message = X_Message::parseText(line.c_str());
        // Only messages derived from X_LaggedMessage can carry the lag. For other messages the lag
        // argument has no effect.
        if (auto* lagged = dynamic_cast<X_LaggedMessage*>(message)) {
            lagged->setLag(X_TimeUpdate(lag, 0.0f, 1.0f));
        }
        X_MessageQueue::send(message, X_ObjectID());
    } catch (O_Exception* e) {
        X_Message::release(message);
        return std::string(e->getErrorMessage());
    }
    // The message still belongs to this function after sending, so it is released on this path as
    // well as in the catch block. An empty optional means that nothing was thrown, which the tests
    // compare with std::nullopt.
    X_Message::release(message);
    return std::nullopt;
}

// The door's centre when closed. With half sizes 0.5, 1 and 0.5 it stands on the floor at y = 0,
// its top is at y = 2, and its faces lie at 4.5 and 5.5 along x and z. Many expected numbers below
// come from these.
const V3f kClosed(5, 1, 5);

M43f at(const V3f& position)
{
    return M43f(M3f(), position);
}

// Of the three lists, start goes out when the animation begins, back when an inverted run returns
// to its beginning, and end on arrival. Rotation stays the same at both ends, so only the position
// moves.
levelwriter::AnimationDesc objectAnimation(const char* key, float duration, const V3f& from, const V3f& to,
                                           std::vector<std::os> start, std::vector<std::os> back,
                                           std::vector<std::os> end)
{
    levelwriter::AnimationDesc a;
    a.key = key;
    a.duration = duration;
    a.start = at(from);
    a.end = at(to);
    a.startMessages.assign(start.begin(), start.end());
    a.backAtStartMessages.assign(back.begin(), back.end());
    a.endMessages.assign(end.begin(), end.end());
    // The path curve gives the distance along the path: a straight run at constant speed.
    a.pathCurve.samples = {{0.0f}, {(to - from).length()}};
    return a;
}

// Fills only the part of a handler that does not depend on the machine's state, so the lines run
// whatever state the machine is in.
levelwriter::FSMHandlerDesc always(std::vector<std::os> lines)
{
    levelwriter::FSMHandlerDesc handler;
    handler.alwaysBefore.assign(lines.begin(), lines.end());
    return handler;
}

// What a test may vary in the written level. The defaults give a door that blocks characters and
// projectiles and has its handlers.
struct DoorOptions
{
    // In order: characters collide, projectiles collide, own collision group, continuous update, a
    // fifth flag that cancels the group, and probes collide.
    levelwriter::DynamicMeshFlags flags{true, true, false, false, false, true};
    // When false, the door's machine gets neither its four event handlers nor the one for "Open",
    // so the switch could not open it either.
    bool handlers = true;
    // Called on the written records after the standard flags and animations are in, so it can
    // change or copy them.
    std::function<void(WrittenWorld&)> edit{};
};

// Room A (the box 0..10) with the dynamic box "Door" (half size 0.5, 1, 0.5) standing at (5, 1, 5), the machine
// "Rider" riding on it 2 above once the hierarchy is updated, the switch machine "Switch" of a trigger, the journal's
// receiver "Log" and the player standing at (2, 1, 2). The door's animations: "Open" slides it 2 along +x in 2 s,
// "Short" 1 along +x in 1 s (its end list also sets the door's hitpoints to 5), "Far" starts 3 off along +z; their
// lists write to Log. The door's machine writes its four events to Log (the impact and the refused move to the
// activator too), and opens on "Open".
struct DoorWorld
{
    // The lambda holds options by reference, and a default argument is a temporary that lives only
    // until the construction is over. The lambda must therefore be used during construction and
    // not be kept for later.
    explicit DoorWorld(const DoorOptions& options = {})
        : world(describe(options), sampleSharedDB(), [&options](WrittenWorld& written) { edit(written, options); })
    {
        // Rooms come before the player, because roomA() looks the room up in this container and
        // player.init needs it.
        rooms.build(&world.level(), {0, 1, 0});
        // These are settings of the whole X_LevelRuntimeFSM class. Setting them in each world
        // gives every test the same start, whatever ran before it.
        X_LevelRuntimeFSM::setIdleTimeout(5.0f);
        X_LevelRuntimeFSM::setDebugDisplay(false);
        X_LevelRuntimeFSM::listActiveAtFrame(-1);
        // The capsule has radius 0.4 and a half axis of 0.5, so its centre rests 0.9 above the
        // ground. Placed at y = 1, the player begins 0.1 above the floor.
        player.init("Player", 0.4f, V3f(0, 0.5f, 0), roomA(), V3f(2, 1, 2), M3f(), true);
        player.setTouchable(true);
        // buildLevel passes this table on when the message lists are built, so the name has to be
        // bound before that for the lines addressed to "activator".
        names.bind(player.getActivator(), "activator");
        // The journal is shared by all tests, so it is emptied here and again in the destructor.
        dynamicObjectDeliveries();
    }
    ~DoorWorld() { dynamicObjectDeliveries(); }

    static WorldDesc describe(const DoorOptions& options)
    {
        WorldDesc desc;
        const int a = desc.addRoom("A");
        desc.addBox(a, {0, 0, 0}, {10, 10, 10});
        desc.addDynamicBox(a, "Door", kClosed, {0.5f, 1.0f, 0.5f});
        // addDynamicBox has already written a machine record named "Door" for the box, so this
        // looks it up and fills it in. It has to run after that call.
        for (levelwriter::FSMDesc& fsm : desc.records().fsms) {
            if (fsm.object.name == std::os("Door") && options.handlers) {
                // Each event has its own number, 10 to 13, as the animation lists have 1 to 5. A
                // journal entry thus tells by its number alone which list or handler ran.
                fsm.otherHandlers = {
                    {"DO_BulletCollides", always({"Log->ST_Lagged(10);"})},
                    {"DO_OnDeath", always({"Log->ST_Lagged(11);"})},
                    {"DO_CharacterCollides", always({"activator->ST_Lagged(12);"})},
                    {"DO_MovedToInvalidPosition", always({"activator->ST_Lagged(13);"})},
                };
                // The state machine "Door" turns the sent event "Open" into an animation of the
                // object "Door.DO". Machine and object have separate names and separate IDs.
                fsm.sendHandlers = {{"Open", always({"Door.DO->DO_Animate(Open);"})}};
            }
        }
        // A child's record holds its offset from its parent.
        levelwriter::FSMDesc& rider = desc.addStateMachine(a, "Rider", kClosed + V3f(0, 2, 0), {"Idle"});
        // Replaces the world position given above by the offset alone. Once linked, the rider
        // stands at (5, 1, 5) + (0, 2, 0) = (5, 3, 5); left as a world position, the offset from
        // the door would be added to it again.
        rider.object.transform = at(V3f(0, 2, 0));
        // The parent is named by the object's full name with its suffix, not by the name of its
        // machine.
        rider.object.parentName = "Door.DO";
        levelwriter::FSMDesc& trigger = desc.addStateMachine(a, "Switch", {2, 1, 8}, {"Off", "On"});
        trigger.switchHandlers = {{"Off", {}}, {"On", {}}};
        // The lines stand under the state "off" only, so after the switch to On a second
        // activation sends nothing. The names differ in letter case from the declared states, and
        // the last test compares the state without regard to case too.
        trigger.otherHandlers = {
            {"T_Activate", {{}, {{"off", {"Door->FSM_Send(Open);", "Switch->FSM_Switch(On);"}}}, {}}}};
        return desc;
    }

    // Gives every dynamic mesh of the written level the chosen flags and the same three
    // animations, then lets the test's own edit run.
    static void edit(WrittenWorld& written, const DoorOptions& options)
    {
        for (levelwriter::DynamicMeshDesc& mesh : written.level.dynamicMeshes) {
            mesh.flags = options.flags;
            // Each animation covers 1 unit per second: "Open" 2 in 2 s, "Short" and "Far" 1 in 1
            // s. While "Open" or "Short" plays, the door's x is therefore 5 plus the animation
            // time, and the tables below rely on that.
            mesh.animations = {
                objectAnimation("Open", 2.0f, kClosed, kClosed + V3f(2, 0, 0), {"Log->ST_Lagged(1);"},
                                {"Log->ST_Lagged(2);"}, {"Log->ST_Lagged(3);"}),
                objectAnimation("Short", 1.0f, kClosed, kClosed + V3f(1, 0, 0), {"Log->ST_Lagged(4);"}, {},
                                {"Log->ST_Lagged(5);", "this->DO_SetHitpoints(5);"}),
                objectAnimation("Far", 1.0f, kClosed + V3f(0, 0, 3), kClosed + V3f(0, 0, 4), {}, {}, {}),
            };
        }
        // Runs last so that it sees the finished records: one test copies a whole mesh with its
        // animations, another replaces the lists of "Open".
        if (options.edit) {
            options.edit(written);
        }
    }

    X_LevelRuntimeRoom* roomA() { return rooms.findRoomByName("A"); }
    // The mesh record is stored under the name with the ".DO" suffix, while fsm() below takes the
    // short name of a machine.
    X_LevelDBDynamicMesh* doorRecord() { return world.level().getDynamicMeshContainer()->find(std::os("Door.DO")); }
    X_LevelDBFSM* fsm(const char* name) { return world.level().getFSMContainer()->find(std::os(name)); }

    // Sets up the door alone, without message lists, hierarchy or a first update, and passes null
    // for the camera service. The default impact speed of 3 is the threshold that the impact tests
    // work around.
    void build(X_LevelRuntimeDynamicObject& object, float minimumImpactSpeed = 3.0f)
    {
        object.init("Door.DO", doorRecord(), roomA(), nullptr, nullptr, nullptr, nullptr, minimumImpactSpeed);
    }

    // The level's order: the door first (so that lines addressed to it are checked), then the machines, then
    // every list, then the hierarchy and one update of each root.
    void buildLevel()
    {
        build(door);
        rider.initialize("Rider", X_LevelRuntimeFSM::kPlainRadius, roomA(), fsm("Rider"), nullptr, nullptr, nullptr,
                         X_LevelRuntimeFSM::kPlainFlags);
        trigger.initialize("Switch", X_LevelRuntimeFSM::kPlainRadius, roomA(), fsm("Switch"), nullptr, nullptr, nullptr,
                           X_LevelRuntimeFSM::kPlainFlags);
        for (X_LevelRuntimeFSM* machine : std::vector<X_LevelRuntimeFSM*>{&door, &rider, &trigger}) {
            machine->buildMessageLists(&names);
        }
        // The rider is left out because it hangs below the door and is carried along by the door's
        // update. The pointers refer to members of this world and own nothing.
        roots = {&trigger, &door};
        // The link has to exist before the relative frames are computed from the roots down, since
        // the rider's place depends on its parent.
        rider.linkToParent();
        for (X_LevelRuntimeFSM* root : roots) {
            root->computeRelativeFrames(root);
        }
        for (X_LevelRuntimeFSM* root : roots) {
            // An update of zero seconds puts everything in its place without playing any animation
            // time.
            root->update(X_TimeUpdate(0.0f, 0.0f, 1.0f));
        }
        // Drops whatever the set-up delivered, so a test counts only what it causes itself.
        dynamicObjectDeliveries();
    }

    // One frame of dt seconds; the door was drawn in the frame before, so it stays awake.
    void frame(float dt)
    {
        // Must come before the increment: it marks the door as drawn in the frame that is now
        // ending, which is the previous one for the updates below.
        door.setLastRenderedFrame(frameNumber);
        ++frameNumber;
        setGameFrameNumber(frameNumber);
        // The clock was handed to the objects when they were constructed, while the time update is
        // passed in with each call. Both move by the same dt so that the objects never see two
        // different times.
        clock.advance(dt);
        time.advance(dt);
        // Activity is settled for all roots before any of them is updated, so no root's activity
        // is judged after another has already moved in the same frame.
        for (X_LevelRuntimeFSM* root : roots) {
            root->updateActivity(time);
        }
        for (X_LevelRuntimeFSM* root : roots) {
            root->update(time);
        }
    }

    // The order of the members matters. They are constructed from top to bottom and destroyed from
    // bottom to top, so the door and the machines go while the clock, rooms, level and engine they
    // use still exist.
    RecordingEngine engine;
    LoadedWorld world;
    X_LevelRuntimeRoomContainer rooms;
    ManualClock clock;
    X_TimeUpdate time;
    int frameNumber = 10;
    X_Character player;
    X_MessageNameTable names;
    // Receives the lines addressed to "Log". It has to exist under that name before the lists are
    // built.
    ScriptTestReceiver log{"Log"};
    X_LevelRuntimeDynamicObject door{&clock};
    X_LevelRuntimeFSM rider{&clock};
    X_LevelRuntimeFSM trigger{&clock};
    std::vector<X_LevelRuntimeFSM*> roots;
};

// Compares within 1e-4 on each axis, since positions are sums of several float steps.
void dynamicObjectExpectPoint(const V3f& actual, const V3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

// ---- set-up

TEST(XLevelRuntimeDynamicObjectTest, setUpTakesItsSwitchesFlagsAndCollisionGroupFromTheRecordsFlags)
{
    struct Case
    {
        const char* what;
        levelwriter::DynamicMeshFlags flags;
        bool senses, touchable, hitTarget;
        int collisionGroup;
        G_Color colour;
    };
    // Sensing contacts follows the characters flag, being a hit target follows the projectiles
    // flag, and either one makes the door touchable. The colour adds blue for characters and red
    // for projectiles and is green for neither. Group 1 needs the third flag set and the fifth
    // clear.
    const Case cases[] = {
        {"nothing", {}, false, false, false, 0, G_Color(0, 255, 0, 0)},
        {"characters", {true, false, false, false, false, false}, true, true, false, 0, G_Color(0, 0, 255, 0)},
        {"projectiles", {false, true, false, false, false, false}, false, true, true, 0, G_Color(255, 0, 0, 0)},
        {"both, group", {true, true, true, false, false, false}, true, true, true, 1, G_Color(255, 0, 255, 0)},
        {"group kept by flag 5",
         {false, false, true, false, true, false},
         false,
         false,
         false,
         0,
         G_Color(0, 255, 0, 0)},
        {"continuous, probes", {false, false, false, true, false, true}, false, false, false, 0, G_Color(0, 255, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DoorOptions options;
        options.flags = c.flags;
        DoorWorld w(options);
        w.build(w.door);
        X_LevelRuntimeDynamicObject& door = w.door;
        EXPECT_EQ(door.blocksCharacters(), c.flags.charactersCollide);
        EXPECT_EQ(door.blocksProjectiles(), c.flags.projectilesCollide);
        EXPECT_EQ(door.isContinuouslyUpdated(), c.flags.continuousUpdate);
        EXPECT_EQ(door.sensesContacts(), c.senses);
        EXPECT_EQ(door.isTouchable(), c.touchable);
        EXPECT_EQ(door.isHitTarget(), c.hitTarget);
        // The auxiliary flag carries the probes switch of the record.
        EXPECT_EQ(door.getAuxiliaryFlag(), c.flags.probesCollide);
        ASSERT_NE(door.getShownEngineObject(), nullptr);
        EXPECT_EQ(door.getShownEngineObject()->getCollisionGroup(), c.collisionGroup);
        const G_Color colour = door.getDebugColour();
        EXPECT_EQ(colour.r, c.colour.r);
        EXPECT_EQ(colour.g, c.colour.g);
        EXPECT_EQ(colour.b, c.colour.b);
    }
}

TEST(XLevelRuntimeDynamicObjectTest, setUpPlacesTheMeshNamesAndRegistersTheObjectAndReleaseUndoesIt)
{
    DoorWorld w;
    auto& pool = X_ObjectIDImplementation<X_LevelRuntimeDynamicObject>::instance();
    // Counts are compared with their values before the build, because the registry and the ID pool
    // are shared and need not be empty here.
    const int registered = X_LevelRuntimeDynamicObjectRegistry::getCount();
    const std::int32_t objects = pool.getObjectCount();
    X_LevelRuntimeDynamicObject& door = w.door;
    w.build(door, 2.5f);

    EXPECT_TRUE(door.isBuilt());
    EXPECT_EQ(door.getName(), "Door");
    // The suffix is dropped for the object and also for the name that the base class holds.
    EXPECT_EQ(door.X_LevelRuntimeObjectBase::getName(), "Door");
    EXPECT_EQ(door.getAnimationCount(), 3);
    EXPECT_NE(door.findAnimation("open"), nullptr) << "animations are found regardless of letter case";
    EXPECT_FLOAT_EQ(door.getMinimumImpactSpeed(), 2.5f);
    EXPECT_EQ(X_LevelRuntimeDynamicObjectRegistry::find(w.doorRecord()), &door);
    EXPECT_EQ(X_LevelRuntimeDynamicObjectRegistry::getCount(), registered + 1);

    // Scripts reach the object by the record's name, its machine by the short one.
    X_ObjectID id;
    ASSERT_TRUE(X_ObjectIDImplementationBase::getObjectID("Door.DO", id));
    EXPECT_EQ(id, *door.getObjectID());
    EXPECT_EQ(id.getClassID(), door.getClassID());
    ASSERT_TRUE(X_ObjectIDImplementationBase::getObjectID("Door", id));
    EXPECT_EQ(id.getClassID(), X_ObjectIDImplementation<X_LevelRuntimeFSM>::getClassID());

    // The box's farthest vertex lies sqrt(0.5² + 1² + 0.5²) from its origin; the room margin comes on top.
    auto* tree = dynamic_cast<X_LevelDBImportDynamicMesh*>(w.doorRecord())->getCollisionTree();
    // The object refers to the record's own collision tree, not to a copy, so the record has to
    // outlive it.
    EXPECT_EQ(door.getCollisionGeometry(), tree);
    EXPECT_TRUE(door.hasCollisionGeometry());
    // sqrt(0.25 + 1 + 0.25) is about 1.2247, and with the margin of 0.1 the radius comes to about
    // 1.3247.
    EXPECT_NEAR(door.getRadius(), std::sqrt(1.5f) + 0.1f, 1e-5f);
    EXPECT_TRUE(tree->hasQuadtrees());
    dynamicObjectExpectPoint(door.getLocalCentre(), V3f(0, 0, 0));
    dynamicObjectExpectPoint(door.getLocalTransform().t, kClosed);
    dynamicObjectExpectPoint(door.getPosition(), kClosed);
    EXPECT_EQ(door.getRoom(), w.roomA());
    P_BaseObject* engineObject = door.getShownEngineObject();
    ASSERT_NE(engineObject, nullptr);
    // The object's transform is the truth; the engine object only carries it while drawn.
    dynamicObjectExpectPoint(engineObject->getLocalTransform().t, V3f(0, 0, 0));
    EXPECT_FALSE(engineObject->getFlags() & P_BaseObject::FLAG_EXPLICIT_SPHERE) << "the mesh is drawn";
    // Asking for the engine object is what writes the transform into it. Just before this call it
    // still stood at the origin, and right after it stands at the door's place.
    EXPECT_EQ(door.getEngineObject(false), engineObject);
    dynamicObjectExpectPoint(engineObject->getLocalTransform().t, kClosed);

    door.release();
    EXPECT_FALSE(door.isBuilt());
    EXPECT_EQ(door.getShownEngineObject(), nullptr);
    EXPECT_EQ(X_LevelRuntimeDynamicObjectRegistry::find(w.doorRecord()), nullptr);
    EXPECT_EQ(X_LevelRuntimeDynamicObjectRegistry::getCount(), registered);
    EXPECT_EQ(pool.getObjectCount(), objects);
    EXPECT_FALSE(X_ObjectIDImplementationBase::getObjectID("Door.DO", id));
    // A second release must change nothing, as the unchanged object count shows. Releasing twice
    // is therefore allowed.
    door.release();
    EXPECT_EQ(pool.getObjectCount(), objects);
}

// With no triangles to measure, the engine object cannot take its bounds from a mesh. The test
// replaces the surface of every category before the door is built and expects bounds taken from
// the collision tree.
TEST(XLevelRuntimeDynamicObjectTest, meshThatDrawsNothingGetsAnExplicitBoundingSphere)
{
    DoorWorld w;
    // Every category of the level draws nothing from here on; the room meshes are built already.
    O_Script script("hidden.txt",
                    "[Hidden]\n{\n    DrawPolygons = 0\n    DetailOffset = 0\n    SortPriority = 0\n"
                    "    AlphaReference = 0\n    BlendedAlphaTest = 0\n    WritesZBuffer = 1\n"
                    "    DetailTilesPerMeter = 0.0\n    DetailColorTextureName = \"\"\n"
                    "    DetailAlphaTextureName = \"\"\n    CharacterCollides = 1\n    BigProjectileCollides = 1\n"
                    "    SmallProjectileCollides = 1\n    CameraCollides = 1\n    SmallProjectilePenetrates = 0\n"
                    "    AINodeCollides = 1\n    SkyBox = 0\n    AvailableInDetailLevels = 0\n"
                    "    DefaultMaxEdgeLength = 6.0\n    DefaultMaxAngle = 20.0\n}\n");
    script.lock("Hidden");
    // Declared before the guard below, so it is destroyed after the guard has taken the categories
    // off it.
    X_SharedDBSurfaceMaterial hidden(script, "");
    // Gives the categories their own surfaces back however the test ends.
    struct Hiding
    {
        Hiding(X_LevelDBMaterialContainer& categories, X_SharedDBSurfaceMaterial& hidden)
        {
            // Keeps each category with its former surface before replacing it; the destructor puts
            // exactly these pairs back.
            for (const auto& entry : categories.getEntries()) {
                kept.emplace_back(entry.second, entry.second->getSurfaceMaterial());
                entry.second->setSurfaceMaterial(&hidden);
            }
        }
        ~Hiding()
        {
            for (const auto& entry : kept) {
                entry.first->setSurfaceMaterial(entry.second);
            }
        }
        std::vector<std::pair<X_LevelDBMaterialCategory*, X_SharedDBSurfaceMaterial*>> kept;
    };
    const Hiding hiding(*w.world.level().getMaterialContainer(), hidden);
    w.build(w.door);
    auto* engineObject = dynamic_cast<P_VirtualObject*>(w.door.getShownEngineObject());
    ASSERT_NE(engineObject, nullptr);
    EXPECT_EQ(engineObject->getTriangleMeshCount(), 0);
    EXPECT_TRUE(engineObject->getFlags() & P_BaseObject::FLAG_EXPLICIT_SPHERE);
    // The centre is at the origin, so the radius is just the tree's reach of about 1.2247. The
    // room margin of 0.1 belongs to the door's own radius and is not part of this one.
    EXPECT_NEAR(engineObject->getBoundingRadius(), std::sqrt(1.5f), 1e-5f) << "|centre| + the tree's reach";
    dynamicObjectExpectPoint(engineObject->getBoundingCenter(), V3f(0, 0, 0));
    // The world was declared first and so outlives both the guard and the hidden material.
    // Releasing the door here ends its use while that material still exists.
    w.door.release();
}

// Three ways to be refused: a name without the suffix or with nothing before it, a record without
// a state machine, and a name with a control character, which the error text shows escaped.
TEST(XLevelRuntimeDynamicObjectTest, setUpRefusesARecordThatIsNoScriptedObjectNamingIt)
{
    DoorOptions options;
    options.edit = [](WrittenWorld& written) {
        // A full copy under another key and name. No machine record is added for it, and that is
        // exactly what the third case needs.
        levelwriter::DynamicMeshDesc loose = written.level.dynamicMeshes.front();
        loose.key = std::os("Loose.DO");
        loose.object.name = "Loose.DO";
        written.level.dynamicMeshes.push_back(loose);
    };
    DoorWorld w(options);
    const int registered = X_LevelRuntimeDynamicObjectRegistry::getCount();
    X_LevelDBDynamicMesh* loose = w.world.level().getDynamicMeshContainer()->find(std::os("Loose.DO"));
    ASSERT_NE(loose, nullptr);
    struct Case
    {
        const char* name;
        X_LevelDBDynamicMesh* record;
        const char* text;
    };
    const Case cases[] = {
        {"Door", w.doorRecord(), "Dynamic mesh \"Door\": the name of a dynamic object ends in \".DO\""},
        {".DO", w.doorRecord(), "Dynamic mesh \".DO\": the name of a dynamic object ends in \".DO\""},
        {"Loose.DO", loose, "Dynamic mesh \"Loose.DO\" has no state machine"},
        {"Door\x1b[2J", w.doorRecord(), "Dynamic mesh \"Door\\x1b[2J\": the name of a dynamic object ends in \".DO\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // The same door object is used for all cases, so a refused init has to leave it fit
            // for the next attempt.
            w.door.init(c.name, c.record, w.roomA(), nullptr, nullptr, nullptr, nullptr, 1.0f);
            ADD_FAILURE() << "accepted";
        } catch (X_LevelRuntimeDynamicObjectException* e) {
            EXPECT_STREQ(e->getErrorMessage(), c.text);
        }
        // A refusal must leave nothing half done: neither the object nor its machine is set up,
        // and the registry has not grown.
        EXPECT_FALSE(w.door.isBuilt());
        EXPECT_FALSE(w.door.isFSMInitialised());
        EXPECT_EQ(X_LevelRuntimeDynamicObjectRegistry::getCount(), registered);
    }
}

// ---- animation playback

TEST(XLevelRuntimeDynamicObjectTest, animationsPlayWithTheirExactLags)
{
    struct Case
    {
        const char* what;
        std::function<void(DoorWorld&)> script;
        float time;
        const char* current; // null: none
        float x;             // of the local transform
        bool inverted;
        Journal journal;
    };
    // Runs several equal frames; the cases use it to add up an exact total time.
    const auto frames = [](DoorWorld& w, int count, float dt) {
        for (int i = 0; i < count; ++i) {
            w.frame(dt);
        }
    };
    // The expected time counts seconds into the animation and is 0 once nothing plays. In the
    // first case "Open" is sent 0.5 s late and no frame follows, yet the time is 0.5 and x is 5.5,
    // because the start itself makes up for the lag.
    const Case cases[] = {
        {"a lagged start catches up in its own frame",
         [](DoorWorld&) { EXPECT_EQ(dynamicObjectSendLine("Door.DO->DO_Animate(Open);", 0.5f), std::nullopt); },
         0.5f,
         "Open",
         5.5f,
         false,
         {{"Log", "ST_Lagged(1)", 0.5f}}},
        {"a start lagged past the end arrives at once",
         [](DoorWorld& w) {
             // The start is 1.25 s old and "Short" lasts 1 s, so the door arrives at x = 6 inside
             // this call. The start list gets the full lag of 1.25 and the end list the 0.25 left
             // over. The lower-case name is found all the same.
             EXPECT_EQ(dynamicObjectSendLine("Door.DO->DO_Animate(short);", 1.25f), std::nullopt);
             EXPECT_FLOAT_EQ(w.door.getHitpoints(), 5.0f) << "\"this\" in a list is the door";
         },
         0.0f,
         nullptr,
         6.0f,
         false,
         {{"Log", "ST_Lagged(4)", 1.25f}, {"Log", "ST_Lagged(5)", 0.25f}}},
        {"an arrival in a frame sends the end list with the overshoot",
         [&frames](DoorWorld& w) {
             dynamicObjectSendLine("Door.DO->DO_Animate(Open);");
             // Three frames of 0.75 s make 2.25 s, which is 0.25 past the end of the 2 s
             // animation, and the end list goes out with that lag.
             frames(w, 3, 0.75f);
         },
         0.0f,
         nullptr,
         7.0f,
         false,
         {{"Log", "ST_Lagged(1)", 0.0f}, {"Log", "ST_Lagged(3)", 0.25f}}},
        {"inverted at 0.4, it runs back past the start",
         [](DoorWorld& w) {
             dynamicObjectSendLine("Door.DO->DO_Animate(Open);");
             w.frame(0.4f);
             dynamicObjectSendLine("Door.DO->DO_InvertAnimation();");
             EXPECT_TRUE(w.door.isInverted());
             // Time now runs backwards, from 0.4 down to 0.1. The next frame of 0.25 s passes the
             // start by 0.15, so the back list gets that lag, the animation ends and the direction
             // is reset.
             w.frame(0.3f);
             EXPECT_NEAR(w.door.getTime(), 0.1f, 1e-5f);
             w.frame(0.25f);
         },
         0.0f,
         nullptr,
         5.0f,
         false,
         {{"Log", "ST_Lagged(1)", 0.0f}, {"Log", "ST_Lagged(2)", 0.15f}}},
        {"a pause of 1 s stands three frames of 0.3 s and gives 0.2 s back in the fourth",
         [&frames](DoorWorld& w) {
             dynamicObjectSendLine("Door.DO->DO_Animate(Open);");
             w.frame(0.3f);
             dynamicObjectSendLine("Door.DO->DO_PauseAnimation(1.0);");
             // Three frames use up 0.9 s of the pause and leave 0.1. The fourth spends 0.1 on the
             // pause and gives the other 0.2 to the animation, so the time goes from 0.3 to 0.5.
             frames(w, 3, 0.3f);
             EXPECT_NEAR(w.door.getTime(), 0.3f, 1e-5f);
             w.frame(0.3f);
         },
         0.5f,
         "Open",
         5.5f,
         false,
         {{"Log", "ST_Lagged(1)", 0.0f}}},
        {"a negative pause freezes until the next start",
         [&frames](DoorWorld& w) {
             dynamicObjectSendLine("Door.DO->DO_Animate(Open);");
             w.frame(0.3f);
             // A negative length never runs out, so four frames of 0.5 s leave the time at 0.3.
             // The new start below lifts the freeze and begins again at 0, which is why the start
             // list shows up twice.
             dynamicObjectSendLine("Door.DO->DO_PauseAnimation(-1);");
             frames(w, 4, 0.5f);
             EXPECT_NEAR(w.door.getTime(), 0.3f, 1e-5f);
             dynamicObjectSendLine("Door.DO->DO_Animate(Open);");
             w.frame(0.25f);
         },
         0.25f,
         "Open",
         5.25f,
         false,
         {{"Log", "ST_Lagged(1)", 0.0f}, {"Log", "ST_Lagged(1)", 0.0f}}},
        {"a negative pause is also lifted by stop and resume",
         [&frames](DoorWorld& w) {
             dynamicObjectSendLine("Door.DO->DO_Animate(Open);");
             w.frame(0.3f);
             dynamicObjectSendLine("Door.DO->DO_PauseAnimation(-1);");
             frames(w, 2, 0.5f);
             // Stopping and resuming keeps the time of 0.3 but drops the freeze, so the next 0.5 s
             // count and end at 0.8. Resuming is not a start, and the start list is not sent
             // again.
             dynamicObjectSendLine("Door.DO->DO_StopAnimation();");
             dynamicObjectSendLine("Door.DO->DO_ResumeAnimation();");
             w.frame(0.5f);
         },
         0.8f,
         "Open",
         5.8f,
         false,
         {{"Log", "ST_Lagged(1)", 0.0f}}},
        {"stop holds the time and the place, resume goes on from it",
         [](DoorWorld& w) {
             dynamicObjectSendLine("Door.DO->DO_Animate(Open);");
             w.frame(0.5f);
             dynamicObjectSendLine("Door.DO->DO_StopAnimation();");
             EXPECT_FALSE(w.door.isAnimating());
             w.frame(0.5f);
             dynamicObjectExpectPoint(w.door.getPosition(), kClosed + V3f(0.5f, 0, 0));
             dynamicObjectSendLine("Door.DO->DO_StopAnimation();");
             // If the second stop took hold, it would replace the held time and the resume would
             // go on from the wrong place.
             EXPECT_FLOAT_EQ(w.door.getStoppedTime(), 0.5f) << "a second stop does nothing";
             dynamicObjectSendLine("Door.DO->DO_ResumeAnimation();");
             EXPECT_EQ(w.door.getStoppedAnimation(), nullptr);
             w.frame(0.5f);
             // Nothing is held any more, so this resume must not disturb the running animation:
             // the time stays at 0.5 + 0.5 = 1.
             dynamicObjectSendLine("Door.DO->DO_ResumeAnimation();");
         },
         1.0f,
         "Open",
         6.0f,
         false,
         {{"Log", "ST_Lagged(1)", 0.0f}}},
        {"resume with nothing held and pause or invert while idle do nothing",
         [](DoorWorld& w) {
             // With nothing playing and nothing held, none of the three may leave a trace that a
             // later start would pick up, such as a waiting pause.
             dynamicObjectSendLine("Door.DO->DO_ResumeAnimation();");
             dynamicObjectSendLine("Door.DO->DO_PauseAnimation(2);");
             dynamicObjectSendLine("Door.DO->DO_InvertAnimation();");
             w.frame(0.5f);
             EXPECT_FLOAT_EQ(w.door.getPauseRemaining(), 0.0f);
         },
         0.0f,
         nullptr,
         5.0f,
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DoorWorld w;
        w.buildLevel();
        c.script(w);
        EXPECT_NEAR(w.door.getTime(), c.time, 1e-5f);
        // The animation is compared by pointer with the one the door finds under that name.
        if (c.current) {
            EXPECT_EQ(w.door.getCurrentAnimation(), w.door.findAnimation(c.current));
        } else {
            EXPECT_EQ(w.door.getCurrentAnimation(), nullptr);
        }
        EXPECT_NEAR(w.door.getLocalTransform().t.x, c.x, 1e-4f);
        EXPECT_EQ(w.door.isInverted(), c.inverted);
        const Journal got = dynamicObjectDeliveries();
        // The sizes have to agree before the loop, which indexes both journals with the same i.
        ASSERT_EQ(got.size(), c.journal.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].receiver, c.journal[i].receiver);
            EXPECT_EQ(got[i].message, c.journal[i].message);
            EXPECT_NEAR(got[i].lag, c.journal[i].lag, 1e-5f);
        }
    }
}

TEST(XLevelRuntimeDynamicObjectTest, animateChecksTheNameWhenTheLineIsReadAndWarnsOfAJumpInThePath)
{
    DoorWorld w;
    w.buildLevel();
    // The name is checked while the line is being parsed, so the error comes back as an exception
    // and no animation starts.
    EXPECT_EQ(dynamicObjectSendLine("Door.DO->DO_Animate(Nope);"),
              "Dynamic object \"Door\" does not have animation \"Nope\"");
    EXPECT_FALSE(w.door.isAnimating());

    DynamicObjectCapturedDump dump;
    dynamicObjectSendLine("Door.DO->DO_Animate(Open);");
    EXPECT_EQ(dump.text_, "") << "the path starts where the door stands";
    // "Far" begins 3 units away along z from where the door stands, so the jump is reported with
    // the names of the old and the new animation, and the new one plays anyway.
    dynamicObjectSendLine("Door.DO->DO_Animate(Far);");
    EXPECT_EQ(dump.text_, "Dynamic object Door: Animation \"Open\" to \"Far\" is not continuous path!\n");
    EXPECT_EQ(w.door.getCurrentAnimationName(), "Far") << "the jump is only reported";

    // A message that no check saw (sent by code) plays nothing.
    dump.text_.clear();
    X_LevelRuntimeDynamicObjectMessage_Animate unchecked;
    unchecked.parseArguments("Gone");
    w.door.onAnimate(unchecked);
    EXPECT_EQ(dump.text_, "Dynamic object \"Door\" does not have animation \"Gone\"\n");
    EXPECT_EQ(w.door.getCurrentAnimationName(), "Far");
}

// ---- camera messages

TEST(XLevelRuntimeDynamicObjectTest, cameraMessagesReachTheServiceAndAnAttachmentWithoutContinuousUpdateWarns)
{
    struct Case
    {
        const char* name;
        bool continuousUpdate;
        const char* warning;
    };
    const Case cases[] = {
        {"continuous update on", true, ""},
        {"continuous update off", false,
         "Warning: DO \"Door\" doesn't have continuous update on while attaching camera to it\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoorOptions options;
        options.flags.continuousUpdate = c.continuousUpdate;
        DoorWorld w(options);
        RecordingCameraService service;
        // The camera service is the seventh argument, which DoorWorld::build leaves null, so this
        // test calls init itself.
        w.door.init("Door.DO", w.doorRecord(), w.roomA(), nullptr, nullptr, nullptr, &service, 3.0f);
        DynamicObjectCapturedDump dump;
        EXPECT_EQ(dynamicObjectSendLine("Door.DO->CAM_AttachToDO( 2.5, 1 );"), std::nullopt);
        // The missing continuous update only causes a warning. The attachment still reaches the
        // service, as the first recorded call shows in both cases.
        EXPECT_EQ(dump.text_, c.warning);
        EXPECT_EQ(dynamicObjectSendLine("Door.DO->CAM_AnimateInPlace( Shake );"), std::nullopt);
        // For the path "Shake" the service is asked twice: first the check of the name, then the
        // call that plays it. The argument 1 of the attachment appears as "abortable".
        EXPECT_EQ(service.calls, (std::vector<std::string>{"attach 2.500000 abortable",
                                                           "check CAM_AnimateInPlace Shake", "in place Shake"}));
        EXPECT_EQ(service.lastObject, &w.door);
        EXPECT_EQ(dynamicObjectSendLine("Door.DO->CAM_AnimateInPlace( Nowhere );"),
                  "Camerapath \"Nowhere\" not found from sharedDB");
    }
}

// ---- damage and impacts

TEST(XLevelRuntimeDynamicObjectTest, hitsWearTheHitpointsDownAndRaiseTheirEvents)
{
    struct Case
    {
        const char* what;
        float hitpoints;
        std::vector<float> hits;
        std::vector<std::string> events;
        float left;
    };
    // With 10 points, the hit of 4 leaves 6 and raises the collision event, and the hit of 6
    // leaves 0 and raises only the death event. The last hit finds 0 points and counts as a plain
    // collision again, so death is raised once. Points stop at 0: 3 hit by 5 does not become -2.
    const Case cases[] = {
        {"10, hit by 4, 6 and 1", 10.0f, {4, 6, 1}, {"ST_Lagged(10)", "ST_Lagged(11)", "ST_Lagged(10)"}, 0.0f},
        {"a hit past the rest kills", 3.0f, {5}, {"ST_Lagged(11)"}, 0.0f},
        {"never set: every hit only collides", 0.0f, {4, 100}, {"ST_Lagged(10)", "ST_Lagged(10)"}, 0.0f},
        {"a hit that leaves some", 10.0f, {9.5f}, {"ST_Lagged(10)"}, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DoorWorld w;
        w.buildLevel();
        dynamicObjectSendLine("Door.DO->DO_SetHitpoints(" + std::to_string(c.hitpoints) + ");");
        EXPECT_FLOAT_EQ(w.door.getHitpoints(), c.hitpoints);
        for (std::size_t i = 0; i < c.hits.size(); ++i) {
            // Projectiles hit through takeDamage, explosions through the area hit's factor.
            if (i % 2 == 0) {
                w.door.takeDamage(c.hits[i]);
            } else {
                w.door.onProjectileHit(nullptr, c.hits[i], M43f(), w.roomA(), V3f(), X_AreaHitDescription());
            }
        }
        std::vector<std::string> events;
        for (const ScriptTestDelivery& d : dynamicObjectDeliveries()) {
            EXPECT_EQ(d.receiver, "Log") << "no activator";
            events.push_back(d.message);
        }
        EXPECT_EQ(events, c.events);
        EXPECT_FLOAT_EQ(w.door.getHitpoints(), c.left);
    }
}

// A bullet fired at the door ends at its surface, and the door takes the bullet's damage.
TEST(XLevelRuntimeDynamicObjectTest, aBulletFiredAtTheDoorStopsThereAndDamagesIt)
{
    DoorWorld w;
    w.buildLevel();
    dynamicObjectSendLine("Door.DO->DO_SetHitpoints(100);");
    dynamicObjectDeliveries();
    // Only the speed is given here; the damage comes from the record that the helper fills in. The
    // drop from 100 to 75 hitpoints below shows it to be 25.
    const projectiletest::Descriptions descriptions({{"Bullet", projectiletest::record({{"Speed", "10"}})}});
    X_ProjectilePool pool;
    pool.init(descriptions.find("Bullet"), nullptr, nullptr, 1.0f);
    X_Projectile& bullet = *pool.allocate();
    // From the player's side along +z into the door's face at z = 4.5.
    bullet.launch(X_ProjectileInterface::kNoOwner, V3f(), w.roomA(), V3f(5, 1, 2), V3f(5, 1, 2), M3f());
    setGameFrameNumber(40);
    // One long step, so the door can only be hit if the path between start and end is tested. From
    // z = 2 the face at 4.5 is 2.5 units away.
    bullet.update(X_TimeUpdate(1.0f, 1.0f, 1.0f));
    // The frame number is global, so it is set back before the checks and whatever runs next.
    setGameFrameNumber(1);

    EXPECT_TRUE(bullet.isFinished());
    EXPECT_NEAR(bullet.getPosition().z, 4.5f, 0.1f);
    EXPECT_FLOAT_EQ(w.door.getHitpoints(), 75.0f);
    std::vector<std::string> events;
    for (const ScriptTestDelivery& d : dynamicObjectDeliveries()) {
        events.push_back(d.message);
    }
    EXPECT_EQ(events, std::vector<std::string>{"ST_Lagged(10)"});
}

TEST(XLevelRuntimeDynamicObjectTest, characterImpactCountsFromTheMinimumSpeedWithTheCharacterAsActivator)
{
    DoorWorld w;
    w.buildLevel();
    // The largest float below 3 is still too slow, while exactly 3 counts, so the threshold itself
    // belongs to the impacts.
    EXPECT_FALSE(w.door.onCharacterImpact(&w.player, std::nextafter(3.0f, 0.0f)));
    EXPECT_TRUE(dynamicObjectDeliveries().empty());
    EXPECT_TRUE(w.door.onCharacterImpact(&w.player, 3.0f));
    const Journal got = dynamicObjectDeliveries();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (ScriptTestDelivery{"Player", "ST_Lagged(12)", 0.0f}));
}

// The door has no hitpoints, so both hits raise the same collision event, yet its missing handler
// is reported a single time. An impact still returns true without a handler: the result tells that
// the speed sufficed, not that a script ran.
TEST(XLevelRuntimeDynamicObjectTest, eventWithoutHandlerRunsNothingAndIsReportedOnce)
{
    DoorOptions options;
    options.handlers = false;
    DoorWorld w(options);
    w.buildLevel();
    DynamicObjectCapturedDump dump;
    w.door.takeDamage(1.0f);
    w.door.takeDamage(1.0f);
    EXPECT_TRUE(w.door.onCharacterImpact(&w.player, 10.0f));
    EXPECT_TRUE(dynamicObjectDeliveries().empty());
    EXPECT_EQ(dump.text_, "FSM \"Door\"' does not have handler \"DO_BulletCollides\"\n"
                          "FSM \"Door\"' does not have handler \"DO_CharacterCollides\"\n");
}

// ---- blocking

TEST(XLevelRuntimeDynamicObjectTest, doorOpeningIntoAStandingCharacterGoesBackWithItsRiderEveryFrame)
{
    struct Case
    {
        const char* what;
        // Runs after the player has taken his place and before the door starts to move.
        std::function<void(DoorWorld&)> prepare;
        bool blocks;
        levelwriter::DynamicMeshFlags flags{true, true, false, false, false, true};
    };
    const Case cases[] = {
        {"standing in the way", [](DoorWorld&) {}, true},
        {"dying", [](DoorWorld& w) { w.player.die(); }, false},
        {"riding on the door", [](DoorWorld& w) { EXPECT_TRUE(w.door.addMovementListener(&w.player)); }, false},
        {"with dynamic-object collisions off", [](DoorWorld& w) { w.player.setCollidesWithDynamicObjects(false); },
         false},
        {"a door that no longer blocks characters",
         [](DoorWorld&) { EXPECT_EQ(dynamicObjectSendLine("Door.DO->DO_EnableCollisions(off);"), std::nullopt); },
         false},
        {"a record without collisions, switched on by script",
         [](DoorWorld&) { EXPECT_EQ(dynamicObjectSendLine("Door.DO->DO_EnableCollisions(1);"), std::nullopt); }, true,
         levelwriter::DynamicMeshFlags{}},
        {"a record without collisions", [](DoorWorld&) {}, false, levelwriter::DynamicMeshFlags{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DoorOptions options;
        options.flags = c.flags;
        DoorWorld w(options);
        w.buildLevel();
        // The player walks into the door's path: its face reaches x = 7.0 after 1.5 s of opening.
        X_LevelRuntimeCollisionInfo record;
        w.player.resetRecordToCurrentPlace(record);
        // The straight way from (2, 2) to (7.3, 5) in x and z passes the door's corner at (5.5,
        // 4.5) at a distance of about 0.45, just more than the capsule's radius of 0.4. Moving the
        // start, the goal or the door can make this move collide.
        EXPECT_FALSE(w.player.moveTo(V3f(7.3f, 1, 5), record));
        dynamicObjectExpectPoint(w.player.getPosition(), V3f(7.3f, 1, 5));
        c.prepare(w);
        // Taken while the door is closed, so in the blocked cases the rider is expected exactly 1
        // unit further on, like the door.
        const V3f riderAt = w.rider.getPosition();

        dynamicObjectSendLine("Door.DO->DO_Animate(Open);");
        w.frame(0.5f);
        w.frame(0.5f);
        // After 1 s the door's face is at x = 6.5, and the player's near side is at 7.3 - 0.4 =
        // 6.9, so there is still room. Another half second would bring the face to 7.0.
        dynamicObjectExpectPoint(w.door.getPosition(), kClosed + V3f(1, 0, 0));
        EXPECT_TRUE(dynamicObjectDeliveries().size() == 1u) << "the start list only";
        // Two more frames. A blocked door gives the same result both times; a free one is at 1.5 s
        // after the first and arrives at 2 s in the second.
        for (int i = 0; i < 2; ++i) {
            w.frame(0.5f);
            if (c.blocks) {
                EXPECT_FLOAT_EQ(w.door.getTime(), 1.0f);
                dynamicObjectExpectPoint(w.door.getPosition(), kClosed + V3f(1, 0, 0));
                dynamicObjectExpectPoint(w.rider.getPosition(), riderAt + V3f(1, 0, 0));
                EXPECT_TRUE(w.door.isAnimating()) << "it tries again";
                const Journal got = dynamicObjectDeliveries();
                ASSERT_EQ(got.size(), 1u);
                // The character in the way is the activator of the refused move, and the event
                // comes once per refused frame.
                EXPECT_EQ(got[0], (ScriptTestDelivery{"Player", "ST_Lagged(13)", 0.0f}));
            } else if (i == 0) {
                EXPECT_FLOAT_EQ(w.door.getTime(), 1.5f);
                EXPECT_TRUE(dynamicObjectDeliveries().empty());
            } else {
                EXPECT_FALSE(w.door.isAnimating());
                EXPECT_TRUE(dynamicObjectDeliveries().size() == 1u) << "the end list at 2 s";
            }
        }
    }
}

TEST(XLevelRuntimeDynamicObjectTest, aCharacterRunningIntoTheDoorStopsAtItAndTellsItUnlessItsCollisionsAreOff)
{
    struct Case
    {
        const char* what;
        bool collides;
        float endX;
    };
    // The door's face at x = 4.5 stops the capsule of radius 0.4 at 4.1; let through, it glides on to 6.
    const Case cases[] = {
        {"colliding", true, 4.1f},
        {"with dynamic-object collisions off", false, 6.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DoorWorld w;
        w.buildLevel();
        // Level with the door along z, so the run along +x meets its face head on.
        w.player.setInitialPosition(w.roomA(), V3f(2, 1, 5), M3f());
        w.player.setCollidesWithDynamicObjects(c.collides);
        // At 4 a second along +x without gravity, the door's minimum impact speed being 3.
        w.player.getBallisticMotion().setAcceleration(V3f(0, 0, 0));
        w.player.getBallisticMotion().setGrounded(false);
        w.player.getBallisticMotion().setVelocity(V3f(4, 0, 0));
        w.player.getProperties().setAirborne(true);
        X_TimeUpdate step(0.0f, 0.0f, 1.0f);
        // Twenty steps of 0.05 s make 1 s, so at speed 4 the player would cover 4 units, from x =
        // 2 to 6.
        for (int i = 0; i < 20; ++i) {
            step.set(0.05f, step.getTime() + 0.05f, 1.0f);
            w.player.updateLowerBodyAndCollisions(step, 0.05f);
        }
        EXPECT_NEAR(w.player.getPosition().x, c.endX, 0.03f);
        const Journal got = dynamicObjectDeliveries();
        // How many impacts are reported is left open. There has to be at least one when colliding
        // and none otherwise, and each one found must be the character event with the player as
        // activator.
        EXPECT_EQ(got.empty(), !c.collides);
        for (const ScriptTestDelivery& delivery : got) {
            EXPECT_EQ(delivery, (ScriptTestDelivery{"Player", "ST_Lagged(12)", 0.0f}));
        }
    }
}

// The link is made by the character's own step on the door, not by the test. It has to last
// through a jump and be dropped on both sides after the landing.
TEST(XLevelRuntimeDynamicObjectTest, theDoorCarriesACharacterStandingOnItUntilItsFirstGroundedStepElsewhere)
{
    DoorWorld w;
    w.buildLevel();
    X_TimeUpdate step(0.0f, 0.0f, 1.0f);
    const auto lowerBodyStep = [&] {
        step.set(0.05f, step.getTime() + 0.05f, 1.0f);
        w.player.updateLowerBodyAndCollisions(step, 0.05f);
    };
    // On the door's top (y = 2), the capsule's centre 0.9 above it.
    w.player.setInitialPosition(w.roomA(), V3f(5, 2.91f, 5), M3f());
    // The player starts 0.01 above his resting height of 2.9; this one step grounds him and makes
    // him a listener of the door.
    lowerBodyStep();
    ASSERT_FALSE(w.player.isAirborne());
    EXPECT_TRUE(w.door.hasMovementListener(&w.player));

    dynamicObjectSendLine("Door.DO->DO_Animate(Open);");
    w.frame(0.5f);
    w.frame(0.5f);
    // The player takes no step of his own between the two frames, so the whole unit along x comes
    // from the door.
    EXPECT_NEAR(w.player.getPosition().x, 6.0f, 1e-3f) << "carried as far as the door slid";

    // A jump off the door's side: airborne, the link stays; it goes at the first grounded step on the floor.
    w.player.getBallisticMotion().setAcceleration(V3f(0, -9.81f, 0));
    // With 3 upwards and gravity at 9.81, falling to the floor 2 units below the door's top takes
    // about 1 s. At 2 along x that is some 2 units, enough to clear the door's edge at x = 6.5.
    w.player.getBallisticMotion().setVelocity(V3f(2, 3, 0));
    w.player.setDragDownSuppressTime(0.2f);
    lowerBodyStep();
    ASSERT_TRUE(w.player.isAirborne());
    EXPECT_TRUE(w.door.hasMovementListener(&w.player));
    bool linkedInTheAir = true;
    // Forty steps are 2 s, about twice what the fall takes, so a player who never lands fails the
    // check below instead of looping forever. The link is looked at before each step, while he is
    // still in the air.
    for (int i = 0; i < 40 && w.player.isAirborne(); ++i) {
        linkedInTheAir = linkedInTheAir && w.door.hasMovementListener(&w.player);
        lowerBodyStep();
    }
    EXPECT_TRUE(linkedInTheAir);
    EXPECT_FALSE(w.player.isAirborne());
    EXPECT_NEAR(w.player.getPosition().y, 0.9f, 0.05f) << "on the floor";
    EXPECT_FALSE(w.door.hasMovementListener(&w.player));
    // The character's own list of what moves him has to be empty as well, since the link is kept
    // on both ends.
    EXPECT_TRUE(w.player.getMovementSources().empty());
}

// ---- switches

TEST(XLevelRuntimeDynamicObjectTest, hideAndCollisionSwitchesSetTheContactFlagsAndTheColour)
{
    struct Case
    {
        const char* what;
        levelwriter::DynamicMeshFlags flags;
        // Lines without their receiver; "Door.DO->" and the semicolon are added when they are
        // sent.
        std::vector<std::string> lines;
        bool hidden, blocksCharacters, senses, touchable, hitTarget;
        G_Color colour;
    };
    const levelwriter::DynamicMeshFlags both{true, true, false, false, false, false};
    const levelwriter::DynamicMeshFlags none{};
    const levelwriter::DynamicMeshFlags projectiles{false, true, false, false, false, false};
    // Hiding turns off sensing, touch and hits but keeps the blocking switch, so showing the door
    // brings everything back. DO_EnableCollisions concerns characters only: switched off on a
    // two-way blocker, it leaves projectiles, and switched on for a bare record, it does not make
    // a hit target.
    const Case cases[] = {
        {"hidden twice", both, {"DO_Hide(1)", "DO_Hide(yes)"}, true, true, false, false, false, G_Color(0, 255, 0, 0)},
        {"hidden and shown again",
         projectiles,
         {"DO_Hide(1)", "DO_Hide(0)"},
         false,
         false,
         false,
         true,
         true,
         G_Color(255, 0, 0, 0)},
        {"a two-way blocker switched off",
         both,
         {"DO_EnableCollisions(0)"},
         false,
         false,
         false,
         true,
         true,
         G_Color(255, 0, 0, 0)},
        {"a record without collisions switched on",
         none,
         {"DO_EnableCollisions(1)"},
         false,
         true,
         true,
         true,
         false,
         G_Color(0, 0, 255, 0)},
        {"switched on while hidden, then shown",
         none,
         {"DO_Hide(on)", "DO_EnableCollisions(1)", "DO_Hide(off)"},
         false,
         true,
         true,
         true,
         false,
         G_Color(0, 0, 255, 0)},
        {"continuous update keeps the colour",
         both,
         {"DO_EnableContinuousUpdate(1)"},
         false,
         true,
         true,
         true,
         true,
         G_Color(255, 0, 255, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DoorOptions options;
        options.flags = c.flags;
        DoorWorld w(options);
        w.buildLevel();
        for (const std::string& line : c.lines) {
            EXPECT_EQ(dynamicObjectSendLine("Door.DO->" + line + ";"), std::nullopt);
        }
        X_LevelRuntimeDynamicObject& door = w.door;
        EXPECT_EQ(door.isHidden(), c.hidden);
        EXPECT_EQ(door.isShown(), !c.hidden);
        // A hidden door gives out no engine object for drawing but still keeps it, as the next
        // check shows.
        EXPECT_EQ(door.getEngineObject(false) == nullptr, c.hidden);
        EXPECT_NE(door.getShownEngineObject(), nullptr);
        EXPECT_EQ(door.blocksCharacters(), c.blocksCharacters);
        EXPECT_EQ(door.sensesContacts(), c.senses);
        EXPECT_EQ(door.isTouchable(), c.touchable);
        EXPECT_EQ(door.isHitTarget(), c.hitTarget);
        const G_Color colour = door.getDebugColour();
        EXPECT_EQ(colour.r, c.colour.r);
        EXPECT_EQ(colour.g, c.colour.g);
        EXPECT_EQ(colour.b, c.colour.b);
    }
}

// Letting go of a rider has to set it moving again, or it would hang in the air where the door
// was. A projectile, a dead body and a living character each need something different.
TEST(XLevelRuntimeDynamicObjectTest, hidingLetsTheRidersGoAndRefusesNewOnes)
{
    DoorWorld w;
    w.buildLevel();
    // A shell lying still on the door.
    const projectiletest::Descriptions descriptions({{"Shell", projectiletest::record({{"Speed", "0"}})}});
    X_ProjectilePool pool;
    pool.init(descriptions.find("Shell"), nullptr, nullptr, 1.0f);
    X_Projectile& projectile = *pool.allocate();
    projectile.launch(X_ProjectileInterface::kNoOwner, V3f(0, -9.81f, 0), w.roomA(), kClosed + V3f(0, 1.1f, 0),
                      kClosed + V3f(0, 1.1f, 0), M3f());
    // Marked as grounded by hand, so that the shell counts as lying on the door before it is
    // hidden.
    projectile.accessMotion().setGrounded(true);
    X_Character body;
    body.init("Body", 0.4f, V3f(0, 0.5f, 0), w.roomA(), V3f(8, 1, 8), M3f(), false);
    body.setDead(true);
    X_Character living;
    living.init("Living", 0.4f, V3f(0, 0.5f, 0), w.roomA(), V3f(8, 1, 2), M3f(), false);
    for (X_LevelRuntimeObjectBase* rider : std::vector<X_LevelRuntimeObjectBase*>{&projectile, &body, &living}) {
        EXPECT_TRUE(w.door.addMovementListener(rider));
    }

    // Hiding empties the listener list in the same call; no frame is needed before the checks
    // below.
    EXPECT_EQ(dynamicObjectSendLine("Door.DO->DO_Hide(1);"), std::nullopt);
    EXPECT_TRUE(w.door.getMovementListeners().empty());
    EXPECT_FALSE(projectile.getMotion().isGrounded()) << "the projectile falls";
    dynamicObjectExpectPoint(projectile.getMotion().getVelocity(), V3f(0, 0, 0));
    // The shell gets back the gravity that it was launched with and starts falling from rest.
    dynamicObjectExpectPoint(projectile.getMotion().getAcceleration(), V3f(0, -9.81f, 0));
    EXPECT_FALSE(body.isDead());
    EXPECT_TRUE(body.isDyingOrDead()) << "the body dies again, so that it falls";
    EXPECT_FALSE(living.isDyingOrDead());
    // A hidden door takes no riders, and the refused character must not be left in the list
    // either.
    EXPECT_FALSE(w.door.addMovementListener(&living));
    EXPECT_FALSE(w.door.hasMovementListener(&living));

    EXPECT_EQ(dynamicObjectSendLine("Door.DO->DO_Hide(0);"), std::nullopt);
    EXPECT_TRUE(w.door.addMovementListener(&living));
    // The character is declared after the world and is destroyed before it, so the door lets go of
    // it while it still exists.
    w.door.clearMovementListeners();
}

// ---- save and load

struct SavedDoor
{
    float time, stoppedTime, pause, hitpoints;
    bool inverted, hidden, continuous, blocksProjectiles, blocksCharacters;
    std::string current;
    std::string stopped;
    std::os name;
};

// Animations are rebuilt with the level, so they are compared by name.
std::string dynamicObjectNameOf(const X_LevelRuntimeDynamicObject& door,
                                const X_LevelRuntimeDynamicObjectAnimation* animation)
{
    for (const char* name : {"Open", "Short", "Far"}) {
        if (animation && door.findAnimation(name) == animation) {
            return name;
        }
    }
    // The question mark stands for a pointer that is none of the door's three animations. It keeps
    // such a pointer from looking like "no animation".
    return animation ? "?" : "";
}

SavedDoor stateOf(const X_LevelRuntimeDynamicObject& door)
{
    // The values are in the order of the fields of SavedDoor and have to stay so. The const_cast
    // is there because isContinuouslyUpdated is not a const method.
    return {door.getTime(),
            door.getStoppedTime(),
            door.getPauseRemaining(),
            door.getHitpoints(),
            door.isInverted(),
            door.isHidden(),
            const_cast<X_LevelRuntimeDynamicObject&>(door).isContinuouslyUpdated(),
            door.blocksProjectiles(),
            door.blocksCharacters(),
            dynamicObjectNameOf(door, door.getCurrentAnimation()),
            dynamicObjectNameOf(door, door.getStoppedAnimation()),
            door.getCurrentAnimationName()};
}

void expectState(const SavedDoor& a, const SavedDoor& b)
{
    EXPECT_FLOAT_EQ(a.time, b.time);
    EXPECT_FLOAT_EQ(a.stoppedTime, b.stoppedTime);
    EXPECT_FLOAT_EQ(a.pause, b.pause);
    EXPECT_FLOAT_EQ(a.hitpoints, b.hitpoints);
    EXPECT_EQ(a.inverted, b.inverted);
    EXPECT_EQ(a.hidden, b.hidden);
    EXPECT_EQ(a.continuous, b.continuous);
    EXPECT_EQ(a.blocksProjectiles, b.blocksProjectiles);
    EXPECT_EQ(a.blocksCharacters, b.blocksCharacters);
    EXPECT_EQ(a.current, b.current);
    EXPECT_EQ(a.stopped, b.stopped);
    EXPECT_EQ(a.name, b.name);
}

TEST(XLevelRuntimeDynamicObjectTest, saveAndLoadBringTheAnimationStateHitpointsAndSwitchesBack)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> lines;
        int frames;
    };
    // The frames run after the lines, at 0.4 s each. In the third case a pause of 0.7 s is left
    // with 0.3 when saving, and in the last one three frames make 1.2 s, so "Short" has already
    // arrived.
    const Case cases[] = {
        {"idle", {}, 0},
        {"playing", {"DO_Animate(Open)"}, 2},
        {"paused, inverted, hidden",
         {"DO_Animate(Open)", "DO_InvertAnimation()", "DO_PauseAnimation(0.7)", "DO_Hide(1)", "DO_SetHitpoints(7.5)"},
         1},
        {"frozen, switched",
         {"DO_Animate(Open)", "DO_PauseAnimation(-1)", "DO_EnableCollisions(0)", "DO_EnableContinuousUpdate(1)"},
         1},
        {"stopped", {"DO_Animate(Short)", "DO_StopAnimation()"}, 1},
        {"arrived", {"DO_Animate(Short)"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DoorWorld w;
        w.buildLevel();
        w.frame(0.25f);
        for (const std::string& line : c.lines) {
            EXPECT_EQ(dynamicObjectSendLine("Door.DO->" + line + ";"), std::nullopt);
        }
        for (int i = 0; i < c.frames; ++i) {
            w.frame(0.4f);
        }
        const SavedDoor saved = stateOf(w.door);
        const V3f position = w.door.getPosition();
        O_MemoryFile file;
        w.door.save(file);

        // A level built afresh takes the saved state.
        w.door.release();
        // The rebuilt door stands closed with its record's switches, so every difference from that
        // has to come out of the saved data, its position included.
        w.build(w.door);
        O_MemoryFile in(file.getData(), file.getSize());
        w.door.load(in, w.rooms);
        expectState(stateOf(w.door), saved);
        dynamicObjectExpectPoint(w.door.getPosition(), position);
        // Projectiles still collide in all these cases, even with character collisions switched
        // off, so only hiding can make the door untouchable after loading.
        EXPECT_EQ(w.door.isTouchable(), !saved.hidden);
    }
}

TEST(XLevelRuntimeDynamicObjectTest, heldAnimationComesBackAsItselfAfterAnotherStarted)
{
    DoorWorld w;
    w.buildLevel();
    dynamicObjectSendLine("Door.DO->DO_Animate(Open);");
    w.frame(0.5f);
    dynamicObjectSendLine("Door.DO->DO_StopAnimation();");
    // Starting another animation does not discard the held one, so the file has to name two:
    // "Short" as the current and "Open" as the held one.
    dynamicObjectSendLine("Door.DO->DO_Animate(Short);");
    w.frame(0.25f);
    O_MemoryFile file;
    w.door.save(file);
    w.door.release();
    w.build(w.door);
    O_MemoryFile in(file.getData(), file.getSize());
    w.door.load(in, w.rooms);
    EXPECT_EQ(w.door.getCurrentAnimation(), w.door.findAnimation("Short"));
    EXPECT_EQ(w.door.getStoppedAnimation(), w.door.findAnimation("Open"));
    dynamicObjectSendLine("Door.DO->DO_ResumeAnimation();");
    EXPECT_EQ(w.door.getCurrentAnimation(), w.door.findAnimation("Open"));
    // The held time is saved apart from the running one, so "Open" goes on from 0.5 and not from
    // the 0.25 that "Short" had reached.
    EXPECT_FLOAT_EQ(w.door.getTime(), 0.5f);
}

TEST(XLevelRuntimeDynamicObjectTest, versionOneChunkHoldsTheCurrentAnimationAsTheHeldOne)
{
    DoorWorld w;
    w.buildLevel();
    O_MemoryFile file;
    // Writes a chunk of version 1 by hand: first the state of the base machine, as in the newer
    // version, then the door's own values in a fixed order. There is no name for a held animation
    // at the end, so loading takes the current one in its place.
    file.createChunk(0, 1);
    w.door.X_LevelRuntimeFSM::save(file);
    file << false << false << std::os("Short") << 0.25f << 0.5f << 0.0f << true << false << 4.0f << 0.25f << false
         << true << true;
    file.closeChunk();
    O_MemoryFile in(file.getData(), file.getSize());
    w.door.load(in, w.rooms);
    EXPECT_EQ(w.door.getCurrentAnimation(), w.door.findAnimation("Short"));
    EXPECT_EQ(w.door.getStoppedAnimation(), w.door.findAnimation("Short"));
    // The 0.5 written second is the held time, and the 0.25 before it is the running time.
    EXPECT_FLOAT_EQ(w.door.getStoppedTime(), 0.5f);
    EXPECT_TRUE(w.door.isInverted());
    EXPECT_FLOAT_EQ(w.door.getHitpoints(), 4.0f);
}

TEST(XLevelRuntimeDynamicObjectTest, loadRefusesAnUnknownAnimationAndANewerChunkLeavingTheObjectAsItWas)
{
    DoorWorld w;
    w.buildLevel();
    dynamicObjectSendLine("Door.DO->DO_Animate(Open);");
    w.frame(0.5f);
    O_MemoryFile file;
    w.door.save(file);
    std::vector<unsigned char> bytes(file.getData(), file.getData() + file.getSize());
    // Starting another animation after saving makes the door differ from the file. A load that
    // fails but has already taken over some values would then show in the comparison with this
    // state.
    dynamicObjectSendLine("Door.DO->DO_Animate(Short);");
    const SavedDoor before = stateOf(w.door);

    struct Case
    {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> damage;
        std::string text; // empty: checked by kind only
    };
    // The chunk ends with the times and the switches, then the held animation's name, empty here: the value at
    // back bytes from the end is put at value.
    const auto forgeAt = [](std::size_t back, float value) {
        return [back, value](std::vector<unsigned char>& b) { std::memcpy(&b[b.size() - back], &value, 4); };
    };
    // Turns the same distance from the end into the position from the start, which is how the
    // error text gives it.
    const auto valueAt = [&bytes](std::size_t back) { return " at byte " + std::to_string(bytes.size() - back); };
    // The versions lie on both sides of the accepted 1 and 2, and the version is the byte at index
    // 4. The bad values cover both ends of the ranges, plus NaN, for which every ordered
    // comparison is false, so a test for "too small" or "too large" alone would let it through.
    const Case cases[] = {
        {"an animation the door does not have",
         [](std::vector<unsigned char>& b) {
             const char* name = "Open";
             for (std::size_t i = 0; i + 4 <= b.size(); ++i) {
                 if (std::memcmp(&b[i], name, 4) == 0) {
                     // Changes one letter and keeps the length, so the rest of the chunk stays in
                     // place and only the lookup of the name can fail.
                     b[i + 2] = 'x';
                 }
             }
         },
         "names \"Opxn\", which the object lacks"},
        {"version 3", [](std::vector<unsigned char>& b) { b[4] = 3; },
         "dynamic object \"Door\" has a chunk of version 3"},
        {"version 0", [](std::vector<unsigned char>& b) { b[4] = 0; },
         "dynamic object \"Door\" has a chunk of version 0"},
        {"cut short", [](std::vector<unsigned char>& b) { b.resize(b.size() - 6); }, ""},
        {"an animation time below zero", forgeAt(29, -0.25f),
         "dynamic object \"Door\": animation time" + valueAt(29) + " holds -0.25, expected 0 to 1e+06"},
        {"a pause not a number", forgeAt(21, std::nanf("")), "pause" + valueAt(21) + " holds nan"},
        {"hitpoints beyond any level", forgeAt(15, 1e30f), "hitpoints" + valueAt(15) + " holds 1e+30"},
        {"a committed time below zero", forgeAt(11, -1.0f), "committed animation time" + valueAt(11) + " holds -1"},
        {"a hidden flag of 2", [](std::vector<unsigned char>& b) { b[b.size() - 16] = 2; },
         "hidden flag" + valueAt(16) + " holds 2, expected 0 to 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages its own copy, so one fault does not carry over into the next.
        std::vector<unsigned char> damaged = bytes;
        c.damage(damaged);
        O_MemoryFile in(damaged.data(), static_cast<unsigned>(damaged.size()));
        try {
            w.door.load(in, w.rooms);
            ADD_FAILURE() << "accepted";
        } catch (O_Exception* e) {
            EXPECT_NE(std::string(e->getErrorMessage()).find(c.text), std::string::npos) << e->getErrorMessage();
        }
        // The same door goes through all the refused loads, so any change left by one of them
        // would show up here at once.
        expectState(stateOf(w.door), before);
    }
}

// ---- the level's path: a trigger's machine opens the door through FSM_Send and DO_Animate

TEST(XLevelRuntimeDynamicObjectTest, switchTouchedByThePlayerOpensTheDoorToItsEndTransform)
{
    DoorOptions options;
    options.edit = [](WrittenWorld& written) {
        levelwriter::AnimationDesc& open = written.level.dynamicMeshes.front().animations.front();
        // Replaces the numbered lines of "Open", so the journal shows the start and the end of the
        // opening by the messages T_Enable(0) and T_Enable(1).
        open.startMessages = {"Log->T_Enable(0);"};
        open.endMessages = {"Log->T_Enable(1);"};
    };
    DoorWorld w(options);
    w.buildLevel();
    // What the trigger does when the player touches it: its machine's T_Activate with the player as activator.
    const X_ObjectID player = w.player.getActivator();
    // The whole chain runs inside this call: the handler for "off" sends "Open" to the door's
    // machine, whose handler starts the animation, and then the switch goes to On. That is why the
    // next checks need no frame.
    w.trigger.executeHandler(w.trigger.findHandler("T_Activate"), w.trigger.getCurrentState(), 0.0f, &player);
    EXPECT_STRCASEEQ(w.trigger.getCurrentState().c_str(), "on");
    EXPECT_EQ(w.door.getCurrentAnimationName(), "Open");
    // The door arrives in the seventh frame, at 2.1 s, so the end message has a lag of 0.1. The
    // eighth frame shows that nothing more is sent afterwards.
    for (int i = 0; i < 8; ++i) {
        w.frame(0.3f);
    }
    EXPECT_FALSE(w.door.isAnimating());
    dynamicObjectExpectPoint(w.door.getPosition(), kClosed + V3f(2, 0, 0));
    // The rider keeps its offset of 2 above the door and ends at (7, 3, 5).
    dynamicObjectExpectPoint(w.rider.getPosition(), kClosed + V3f(2, 2, 0));
    const Journal got = dynamicObjectDeliveries();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (ScriptTestDelivery{"Log", "T_Enable(0)", 0.0f}));
    EXPECT_EQ(got[1].message, "T_Enable(1)");
    EXPECT_NEAR(got[1].lag, 0.1f, 1e-4f);
    P_BaseObject* engineObject = w.door.getEngineObject(false);
    ASSERT_NE(engineObject, nullptr);
    dynamicObjectExpectPoint(engineObject->getLocalTransform().t, kClosed + V3f(2, 0, 0));
}

} // namespace
