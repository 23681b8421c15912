// The camera-path service: what a start does to what plays, skipping, the ends of parented paths and attachments,
// the absolute path's steps through the rooms, consecutive paths started from exit messages, and its errors.

#include "cameras/X_CameraImplementation.h"

#include "cameras/X_CameraPath.h"
#include "characters/X_CameraTarget.h"
#include "characters/X_Crosshair.h"
#include "tests/cameras/CameraPathTestSupport.h"
#include "tests/cameras/CameraTestSupport.h"
#include "tests/support/DumpCapture.h"
#include "tests/support/TestWorlds.h"

#include "messages/X_MessageException.h"
#include "messages/X_TimeUpdate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using camerapathtest::AnimationMessage;
using camerapathtest::CameraPathDatabase;
using camerapathtest::PathDesc;
using cameratest::CameraWorld;
using cameratest::TestObject;
using V3 = M_Vector3Template<float>;
using M3 = M_Matrix3Template<float>;
using M43 = M_Matrix4x3Template<float>;

// A camera target whose answers the test sets.
class TestTarget final : public X_CameraTarget
{
public:
    // The answers are references to members, so a test may move the target between two updates and
    // the service sees it.
    const M43& getTargetMatrix() const override { return matrix; }
    X_LevelRuntimeRoom* getTargetRoom() const override { return room; }
    const V3& getCameraPoint() const override { return cameraPoint; }
    // The aim is of no interest to these tests: its origin and target both give the camera point.
    const V3& getAimOrigin() const override { return cameraPoint; }
    const V3& getAimTarget() const override { return cameraPoint; }
    // No room vector, unlike the follow camera's test target, which has one along y.
    const V3* getRoomVector() const override { return nullptr; }
    bool isWeaponZoomed() const override { return false; }

    M43 matrix;
    X_LevelRuntimeRoom* room = nullptr;
    V3 cameraPoint;
};

// A dynamic object's stand-in: its origin lies its motion vector behind its position.
class MovingBox final : public X_LevelRuntimeSphereObjectBase
{
public:
    MovingBox(X_LevelRuntimeRoom* room, const V3& position)
        : X_LevelRuntimeSphereObjectBase(0.5f, room, position, M3(), kNoCollisionClasses)
    {}
    int getClassID() const override { return 9005; }
    // With the box at (6, 3, 5) and a motion of (1, 0, 0), its origin is (5, 3, 5). The difference
    // lets a test tell which of the two the probe is attached to.
    const V3& getMotionVector() override { return motionVector; }
    V3 motionVector{1, 0, 0};
};

// Makes a clock that has advanced once. Delta is real time and the scale turns it into game time,
// so frame(1.0f, 0.5f) is one real second and half a second of the game. The scale is set before
// the clock advances so that it holds for this step.
X_TimeUpdate frame(float realDelta, float scale = 1.0f)
{
    X_TimeUpdate clock;
    clock.setScale(scale);
    clock.advance(realDelta);
    return clock;
}

// Builds a message from argument text, as a script would give it. Callers dereference the
// temporary within the call, so the message lives until that call returns and no longer.
template <class M> std::unique_ptr<M> parsed(const char* arguments)
{
    auto m = std::make_unique<M>();
    m->parseArguments(arguments);
    return m;
}

std::string exitNote(const std::string& note)
{
    // The note travels as the path name of an in-place message: ShortEnded becomes
    // "Watcher->CAM_AnimateInPlace( ShortEnded );". The receiver named Watcher collects it, and no
    // path of that name has to exist.
    return "Watcher->CAM_AnimateInPlace( " + note + " );";
}

// Every path ends with a note to the watcher naming it; "Fixed" may not be skipped, "Loop" loops; "Walk" runs 2 s
// through the corridor's first door, one unit of x every 0.1 s; "Raised" starts away from its origin, at (2, 3, 4),
// and moves one unit of x in 1 s; "HandOver" starts it in the second room from its own frame 6 (0.2 s).
std::vector<PathDesc> paths()
{
    const auto walk = [](O_MemoryFile& f) {
        kfwriter::KeyframeDesc track = camerapathtest::cameraTrack("Camera", 60, false);
        // Keys at frames 0 and 60 take x from 0 to 20. At 30 frames a second that is 10 units a
        // second, enough to leave a room 10 long.
        track.keys = {{0, camerapathtest::at(0, 0, 0)}, {60, camerapathtest::at(20, 0, 0)}};
        kfwriter::writeKeyframe(f, track);
    };
    const auto raised = [](O_MemoryFile& f) {
        kfwriter::KeyframeDesc track = camerapathtest::cameraTrack("Camera", 30, false);
        track.keys = {{0, camerapathtest::at(2, 3, 4)}, {30, camerapathtest::at(3, 3, 4)}};
        kfwriter::writeKeyframe(f, track);
    };
    // At 30 frames a second, 30 frames last 1 s and 15 last 0.5 s, which is what the steps in the
    // tests are chosen against. ChainNoRoom writes the room as r1 in lower case, where the world
    // has R1.
    return {
        {.name = "Short", .frames = 30, .exitLines = {exitNote("ShortEnded")}},
        {.name = "Other", .frames = 30, .exitLines = {exitNote("OtherEnded")}},
        {.name = "Fixed", .frames = 30, .abortable = false, .exitLines = {exitNote("FixedEnded")}},
        {.name = "Loop", .frames = 30, .looping = true, .exitLines = {exitNote("LoopEnded")}},
        {.name = "Walk", .frames = 60, .exitLines = {exitNote("WalkEnded")}, .writeFile = walk},
        {.name = "Chain",
         .frames = 15,
         .exitLines = {exitNote("ChainEnded"), "this->CAM_AnimateAbsolute( Short, R1 );"}},
        {.name = "ChainNoRoom", .frames = 15, .exitLines = {"this->CAM_AnimateAbsolute( Short, r1 );"}},
        {.name = "Raised", .frames = 30, .exitLines = {exitNote("RaisedEnded")}, .writeFile = raised},
        {.name = "HandOver", .frames = 15, .animationMessages = {{6, "this->CAM_AnimateAbsolute( Raised, R1 );"}}},
    };
}

class XCameraImplementationTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        // Registers a single exit text, the note "Detached", which the service sends when an
        // attachment ends.
        m_service.init(1, &m_doExit);
        m_target.room = m_room;
        m_target.matrix = M43(M3(), V3(3, 1, 5));
        m_target.cameraPoint = V3(3, 2, 5);
        // The crosshair's flag is static and outlives the fixture, so it is reset here and again
        // in TearDown to keep one test from affecting the next.
        X_Crosshair::setCameraPathPlaying(false);
    }
    void TearDown() override
    {
        // The service is released while the world, the target and the box still exist, since the
        // members are destroyed only after TearDown.
        m_service.release();
        X_Crosshair::setCameraPathPlaying(false);
    }

    void startAbsolute(const char* path, X_LevelRuntimeRoom* room = nullptr)
    {
        // The origin (1, 5, 5) is added to the track's keys, so a key at x = 2 puts the probe at x
        // = 3.
        m_service.animateAbsolute(*parsed<X_CameraMessage_AnimateAbsolute>((std::string(path) + ", R0").c_str()),
                                  room ? room : m_room, V3(1, 5, 5));
    }
    void startParented(const char* path)
    {
        m_service.animateParented(*parsed<X_CameraMessage_AnimateParented>(path), &m_parent);
    }
    void startPlayerParented(const char* path)
    {
        m_service.animatePlayerParented(*parsed<X_CameraMessage_AnimatePlayerParented>(path), &m_target);
    }
    void startInPlace(const char* path) { m_service.animateInPlace(*parsed<X_CameraMessage_AnimateInPlace>(path)); }
    void attach(const char* arguments = "5, 1")
    {
        // The first argument is the time in seconds of the game, the second the flag that lets the
        // attachment be skipped.
        m_service.attachToDO(*parsed<X_CameraMessage_AttachToDO>(arguments), &m_box);
    }

    // The order of the members matters: the world comes before the room and the objects in it, and
    // the database and the exit text come before the service that is built from them. Destruction
    // runs the other way round.
    CameraPathWatcher m_watcher;
    CameraWorld m_world{testworld::corridor(2, 4.0f, false)};
    X_LevelRuntimeRoom* m_room = m_world.room("R0");
    CameraPathDatabase m_db{paths()};
    std::os m_doExit = exitNote("Detached").c_str();
    X_CameraImplementation m_service{m_db.container()};
    TestTarget m_target;
    TestObject m_parent{m_room, {5, 2, 5}, 0.3f};
    MovingBox m_box{m_room, {6, 3, 5}};
};

TEST_F(XCameraImplementationTest, aStartReplacesWhatPlaysSendingItsEndOnceButAnInPlacePathNeverInterrupts)
{
    struct Row
    {
        const char* name;
        // Brings the service into its starting state. The notes are cleared after it, so the ones
        // compared come from the start under test.
        std::function<void(XCameraImplementationTest&)> playing;
        std::function<void(XCameraImplementationTest&)> start;
        std::vector<std::string> notes;
        bool absolute, parented, playerParented, inPlace, attached;
    };
    using T = XCameraImplementationTest;
    // The five flags are absolute, parented, player-parented, in place and attached. A
    // player-parented path sets two of them, since it counts as parented as well. Rows that are
    // ignored keep the flags of what was playing and send no note.
    const Row rows[] = {
        {"absolute over nothing",
         [](T&) {},
         [](T& t) { t.startAbsolute("Short"); },
         {},
         true,
         false,
         false,
         false,
         false},
        {"in place over absolute: ignored",
         [](T& t) { t.startAbsolute("Short"); },
         [](T& t) { t.startInPlace("Other"); },
         {},
         true,
         false,
         false,
         false,
         false},
        {"in place over parented: ignored",
         [](T& t) { t.startParented("Short"); },
         [](T& t) { t.startInPlace("Other"); },
         {},
         false,
         true,
         false,
         false,
         false},
        {"in place over an attachment: ignored",
         [](T& t) { t.attach(); },
         [](T& t) { t.startInPlace("Other"); },
         {},
         false,
         false,
         false,
         false,
         true},
        {"in place over in place",
         [](T& t) { t.startInPlace("Short"); },
         [](T& t) { t.startInPlace("Other"); },
         {"ShortEnded"},
         false,
         false,
         false,
         true,
         false},
        {"absolute over in place",
         [](T& t) { t.startInPlace("Short"); },
         [](T& t) { t.startAbsolute("Other"); },
         {"ShortEnded"},
         true,
         false,
         false,
         false,
         false},
        {"parented over absolute",
         [](T& t) { t.startAbsolute("Short"); },
         [](T& t) { t.startParented("Other"); },
         {"ShortEnded"},
         false,
         true,
         false,
         false,
         false},
        {"player-parented over parented",
         [](T& t) { t.startParented("Short"); },
         [](T& t) { t.startPlayerParented("Other"); },
         {"ShortEnded"},
         false,
         true,
         true,
         false,
         false},
        {"attachment over player-parented",
         [](T& t) { t.startPlayerParented("Short"); },
         [](T& t) { t.attach(); },
         {"ShortEnded"},
         false,
         false,
         false,
         false,
         true},
        {"absolute over an attachment",
         [](T& t) { t.attach(); },
         [](T& t) { t.startAbsolute("Other"); },
         {"Detached"},
         true,
         false,
         false,
         false,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.playing(*this);
        m_watcher.notes.clear();
        row.start(*this);
        EXPECT_EQ(m_watcher.notes, row.notes);
        EXPECT_EQ(m_service.isAbsolutePathRunning(), row.absolute);
        EXPECT_EQ(m_service.isParentedPathRunning(), row.parented);
        EXPECT_EQ(m_service.isPlayerParentedPathRunning(), row.playerParented);
        EXPECT_EQ(m_service.isInPlacePath(), row.inPlace);
        EXPECT_EQ(m_service.isAttachedToDO(), row.attached);
        // A path in place blends into the follow view and leaves the camera with the player, so it
        // neither hides the crosshair nor needs the probe.
        const bool holdsView = row.absolute || row.parented || row.attached;
        EXPECT_EQ(X_Crosshair::isCameraPathPlaying(), holdsView);
        EXPECT_EQ(m_service.getProbe().isActive(), holdsView) << "the probe stands only for a path that holds the view";
        // The rows share one service, so each must leave it idle. The end note this sends is
        // cleared before the next row's start.
        m_service.stopPath();
        EXPECT_FALSE(X_Crosshair::isCameraPathPlaying());
        EXPECT_FALSE(m_service.isPathRunning());
        EXPECT_FALSE(m_service.isInPlacePath());
        EXPECT_FALSE(m_service.getProbe().isActive());
    }
}

TEST_F(XCameraImplementationTest, theSkipStopsOnlyWhatMayBeSkipped)
{
    struct Row
    {
        const char* name;
        std::function<void(XCameraImplementationTest&)> start;
        bool stops;
    };
    using T = XCameraImplementationTest;
    // Being abortable is not enough: a path in place is left running by the skip. The flag 7 shows
    // that a value other than 0 counts as set, not just 1.
    const Row rows[] = {
        {"an abortable path", [](T& t) { t.startAbsolute("Short"); }, true},
        {"a path that is not abortable", [](T& t) { t.startAbsolute("Fixed"); }, false},
        {"an abortable path in place", [](T& t) { t.startInPlace("Short"); }, false},
        {"an attachment with the flag", [](T& t) { t.attach("5, 7"); }, true},
        {"an attachment without the flag", [](T& t) { t.attach("5, 0"); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.start(*this);
        m_service.abortPath();
        // Both questions are needed, because isPathRunning does not speak for a path in place. An
        // attachment does count as a running path.
        EXPECT_EQ(!m_service.isPathRunning() && !m_service.isInPlacePath(), row.stops);
        m_service.stopPath();
    }
}

TEST_F(XCameraImplementationTest, anAttachmentsEndSendsTheExitMessagesFromNoObjectEveryTime)
{
    // Two rounds, to show that the parsed exit messages are kept after the first end and sent
    // again at the second.
    for (int round = 0; round < 2; ++round) {
        attach();
        m_watcher.notes.clear();
        m_service.stopPath();
        EXPECT_EQ(m_watcher.notes, std::vector<std::string>{"Detached"});
    }
    m_watcher.notes.clear();
    m_service.stopPath();
    EXPECT_TRUE(m_watcher.notes.empty()) << "nothing attached: nothing sent";
}

TEST_F(XCameraImplementationTest, parentedPathsEndWithTheirParent)
{
    // A player-parented path belongs to the target the camera follows.
    startPlayerParented("Loop");
    // The parent position comes from the target's matrix and the target point from its camera
    // point, one unit higher. The probe stands at the latter.
    EXPECT_EQ(m_service.getParentRoom(), m_room);
    EXPECT_EQ(m_service.getParentPosition(), V3(3, 1, 5));
    EXPECT_EQ(m_service.getParentTargetPoint(), V3(3, 2, 5));
    EXPECT_EQ(m_service.getProbe().getPosition(), V3(3, 2, 5));
    m_service.update(&m_target, frame(0.1f));
    EXPECT_TRUE(m_service.isPlayerParentedPathRunning());
    m_service.objectRemoved(&m_parent);
    EXPECT_TRUE(m_service.isPlayerParentedPathRunning()) << "removals concern object-parented paths only";
    // The path remembers which target it was started for. An update with another one ends it, even
    // though the first still exists.
    TestTarget other;
    m_service.update(&other, frame(0.1f));
    EXPECT_FALSE(m_service.isPathRunning());

    // An object-parented path ends when its parent is removed, not another object.
    startParented("Loop");
    EXPECT_EQ(m_service.getParentPosition(), V3(5, 2, 5));
    // The box is in the same room but is not the parent, so its removal must leave the path alone.
    m_service.objectRemoved(&m_box);
    EXPECT_TRUE(m_service.isParentedPathRunning());
    m_service.objectRemoved(&m_parent);
    EXPECT_FALSE(m_service.isPathRunning());

    // ... and when the parent leaves the level, at the next update.
    startParented("Loop");
    // The path stops counting as running at once, but it is cleaned up, and its probe switched
    // off, only by the next update. This comes last because the parent is out of the level
    // afterwards.
    m_parent.removeFromLevel();
    EXPECT_FALSE(m_service.isParentedPathRunning());
    m_service.update(nullptr, frame(0.1f));
    EXPECT_EQ(m_service.getCurrentPath(), nullptr);
    EXPECT_FALSE(m_service.getProbe().isActive());
}

TEST_F(XCameraImplementationTest, anAttachmentRidesTheObjectForItsGameTimeAndEndsWhenThrownOff)
{
    attach("1, 1");
    EXPECT_EQ(m_service.getProbeRoom(), m_room);
    EXPECT_EQ(m_service.getProbeTransform().t, V3(5, 3, 5)) << "at the object's origin";
    // Placing the box and telling its listeners are two steps. The probe rides as one of the
    // listeners, so it is the second that carries it along by (1, 0, 0).
    m_box.place(m_room, V3(7, 3, 5), M3());
    m_box.notifyListenersMoved(V3(1, 0, 0), m_box.getMovementListeners());
    EXPECT_EQ(m_service.getProbeTransform().t, V3(6, 3, 5)) << "it follows the object";

    // Game time counts: a real second at half speed is half a second.
    m_service.update(nullptr, frame(1.0f, 0.5f));
    EXPECT_TRUE(m_service.isAttachedToDO());
    // One second was asked for and half a second of game time has passed. The next half second
    // brings the rest to exactly zero, which already ends the attachment.
    EXPECT_NEAR(m_service.getAttachTimeLeft(), 0.5f, 1e-5f);
    m_service.update(nullptr, frame(0.5f));
    EXPECT_FALSE(m_service.isAttachedToDO());

    struct Row
    {
        const char* name;
        const char* arguments;
        bool thrownOff;
    };
    // Two ways to end in an update that takes no time: the time was zero from the start, or the
    // probe is no longer among the object's movement listeners. The 100 seconds of the second row
    // rule out the clock as the reason.
    const Row rows[] = {
        {"no time", "0, 1", false},
        {"the object lets go of the probe", "100, 1", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        attach(row.arguments);
        if (row.thrownOff) {
            m_box.clearMovementListeners();
        }
        // Neither a time of zero nor being dropped ends the attachment on the spot; the update
        // finds out and ends it.
        EXPECT_TRUE(m_service.isAttachedToDO());
        m_service.update(nullptr, frame(0.0f));
        EXPECT_FALSE(m_service.isAttachedToDO());
    }
}

TEST_F(XCameraImplementationTest, anAbsolutePathMovesTheProbeInRealTimeThroughTheDoorAndEndsThere)
{
    startAbsolute("Walk");
    EXPECT_EQ(m_service.getProbeTransform().t, V3(1, 5, 5));
    m_service.update(nullptr, frame(0.0f));
    EXPECT_EQ(m_service.getProbeTransform().t, V3(1, 5, 5)) << "no real time, no move";

    // Bullet time slows the level, not the path: 0.35 s of real time in steps of at most 0.1 s.
    m_service.update(nullptr, frame(0.35f, 0.25f));
    EXPECT_FLOAT_EQ(m_service.getCurrentPath()->getTime(), 0.35f);
    EXPECT_NEAR(m_service.getProbeTransform().t.x, 1.0f + 3.5f, 1e-4f);
    EXPECT_EQ(m_service.getProbeRoom(), m_room);

    // Now 1.85 s in all, which puts the probe 18.5 along: x = 19.5 in the first room's frame and
    // 9.5 in the second's, whose frame begins at 10.
    m_service.update(nullptr, frame(1.5f));
    EXPECT_EQ(m_service.getProbeRoom(), m_world.room("R1")) << "through the door";
    m_watcher.notes.clear();
    // The total of 2.05 s is past the track's 2 s, so this update ends the path and sends its
    // note.
    m_service.update(nullptr, frame(0.2f));
    EXPECT_FALSE(m_service.isPathRunning());
    EXPECT_EQ(m_watcher.notes, std::vector<std::string>{"WalkEnded"});
}

// The view is drawn from the probe after every frame, also the frame in which another path's animation message
// started this one: the probe stands at the track's first key from the start, not at the room's origin (a corner
// of the room, with most of the view outside it) until the first step.
TEST_F(XCameraImplementationTest, anAbsolutePathStandsAtItsFirstKeyFromItsStartAndStepsAsItsTrackMoves)
{
    startAbsolute("Raised");
    EXPECT_EQ(m_service.getProbeTransform().t, V3(1 + 2, 5 + 3, 5 + 4)) << "the origin and the first key";
    m_service.update(nullptr, frame(0.5f));
    // Half of the track's one second moves it half a unit, from 3 to 3.5, while y and z keep the
    // first key's values.
    EXPECT_NEAR(m_service.getProbeTransform().t.x, 3.5f, 1e-4f);
    EXPECT_EQ(m_service.getProbeTransform().t.y, 8.0f);

    startAbsolute("HandOver");
    // The message at 0.2 s falls inside this step of 0.3 s, so the path is replaced in the middle
    // of an update. The remaining 0.1 s is not given to the new path, which still stands at its
    // first key afterwards.
    m_service.update(nullptr, frame(0.3f));
    // Fatal, because the positions below are those of Raised and would mean nothing for another
    // path.
    ASSERT_EQ(m_service.getCurrentPath(), m_service.findPath("Raised"));
    EXPECT_EQ(m_service.getProbeRoom(), m_world.room("R1"));
    EXPECT_EQ(m_service.getProbeTransform().t, V3(2, 3, 4)) << "the second room's origin and the first key";
    m_service.update(nullptr, frame(0.5f));
    EXPECT_NEAR(m_service.getProbeTransform().t.x, 2.5f, 1e-4f);
}

TEST_F(XCameraImplementationTest, anExitMessageToThePathStartsTheNextAbsolutePathInARoomOfExactlyThatName)
{
    DumpCapture dump;
    startAbsolute("Chain");
    m_watcher.notes.clear();
    // The path lasts 0.5 s, so this one step runs past its end. The exit message then starts Short
    // while the update that ended Chain is still going on.
    m_service.update(nullptr, frame(0.6f));
    ASSERT_TRUE(m_service.isAbsolutePathRunning()) << dump.text();
    EXPECT_EQ(m_watcher.notes, std::vector<std::string>{"ChainEnded"}) << "the finished path's messages go out once";
    EXPECT_EQ(m_service.getCurrentPath(), m_service.findPath("Short"));
    EXPECT_EQ(m_service.getProbeRoom(), m_world.room("R1"));
    EXPECT_TRUE(m_service.getCurrentPath()->isRunning());
    EXPECT_TRUE(X_Crosshair::isCameraPathPlaying());

    startAbsolute("ChainNoRoom");
    // Room names are matched with their case, so r1 does not find R1. The path ends normally, the
    // message is reported in the dump, and nothing new starts.
    m_service.update(nullptr, frame(0.6f));
    EXPECT_FALSE(m_service.isPathRunning());
    EXPECT_NE(dump.take().find("Room r1 not found"), std::string::npos);

    // Skipped, the path finds the service idle and starts nothing.
    startAbsolute("Chain");
    // A skip sends the exit messages too, but by then no absolute path is active, so the message
    // to start the next one is turned down with a line in the dump.
    m_service.abortPath();
    EXPECT_FALSE(m_service.isPathRunning());
    EXPECT_NE(dump.take().find("Absolute path was not active"), std::string::npos);
}

TEST_F(XCameraImplementationTest, anUnknownNameIsRefusedByTheChecksAndTheStartsAlike)
{
    const char* text = "Camerapath \"Nowhere\" not found from sharedDB";
    // Passes only when the call throws this exception type with exactly this text. The starts go
    // through the same helper as the checks, so both must word the refusal alike.
    const auto refuses = [&](const std::function<void()>& call) {
        try {
            call();
            ADD_FAILURE() << "accepted";
        } catch (X_CameraException_MissingAnimation* e) {
            EXPECT_STREQ(e->getErrorMessage(), text);
        }
    };
    refuses([&] { m_service.checkAnimateAbsolute(*parsed<X_CameraMessage_AnimateAbsolute>("Nowhere, R0")); });
    refuses([&] { m_service.checkAnimateParented(*parsed<X_CameraMessage_AnimateParented>("Nowhere")); });
    refuses([&] { m_service.checkAnimatePlayerParented(*parsed<X_CameraMessage_AnimatePlayerParented>("Nowhere")); });
    refuses([&] { m_service.checkAnimateInPlace(*parsed<X_CameraMessage_AnimateInPlace>("Nowhere")); });
    // Something has to be playing, to show that the name is looked up before the running path is
    // stopped.
    startAbsolute("Loop");
    refuses([&] { startParented("Nowhere"); });
    EXPECT_TRUE(m_service.isAbsolutePathRunning()) << "a refused start changes nothing";
    // Path names, unlike room names, are found whatever their case. A refusal would throw here and
    // fail the test.
    m_service.checkAnimateInPlace(*parsed<X_CameraMessage_AnimateInPlace>("lOOP"));

    // The name comes from a script: it is repeated with its unprintable bytes escaped.
    try {
        // The quotes carry the name through the argument parser in one piece. The byte 0x1b comes
        // back in the message as the four characters \x1b, while the printable rest is left as it
        // is.
        m_service.checkAnimateInPlace(*parsed<X_CameraMessage_AnimateInPlace>("\"No\x1b[2Jwhere\""));
        ADD_FAILURE() << "accepted";
    } catch (X_CameraException_MissingAnimation* e) {
        EXPECT_STREQ(e->getErrorMessage(), "Camerapath \"No\\x1b[2Jwhere\" not found from sharedDB");
    }
}

TEST(XCameraImplementationInitTest, aDetachMessageThatDoesNotParseFailsInitNamingTheService)
{
    // The path Short exists, so the receiver Nobody is what makes the text fail and not the path
    // name.
    const CameraPathDatabase db({{.name = "Short"}});
    X_CameraImplementation service(db.container());
    const std::os texts[] = {"Nobody->CAM_AnimateInPlace( Short );"};
    try {
        service.init(1, texts);
        FAIL() << "parsed";
    } catch (X_MessageException_General* e) {
        const std::string text = e->getErrorMessage();
        // The message must quote the whole failing text and name the service, so that whoever
        // wrote the settings can find the line.
        EXPECT_NE(text.find("Nobody->CAM_AnimateInPlace( Short );"), std::string::npos) << text;
        EXPECT_NE(text.find("X_CameraImplementation"), std::string::npos) << text;
    }
}

TEST(XCameraImplementationInitTest, aPathThatFailsToLoadStopsTheConstructionAndLeavesNothing)
{
    // Bad lasts 3 frames, 0.1 s, and asks for a fade-in of 1 s, which is longer than the whole
    // path.
    const CameraPathDatabase db({{.name = "Good"}, {.name = "Bad", .frames = 3, .fadeIn = 1.0f}});
    // A constructor that throws never gets its destructor run, so the parts built so far must undo
    // themselves. Both counts are taken beforehand and compared as differences, since other
    // objects may be alive at the time.
    const int live = X_CameraImplementation::getLiveCount();
    const int numbers = X_ObjectIDImplementation<X_CameraPath>::instance().getObjectCount();
    EXPECT_THROW(X_CameraImplementation service(db.container()), X_CameraException_FadesLongerThanAnimation*);
    EXPECT_EQ(X_CameraImplementation::getLiveCount(), live);
    // Paths take object numbers when they are created. Those made before the failure have to give
    // theirs back, or the count would stay raised.
    EXPECT_EQ(X_ObjectIDImplementation<X_CameraPath>::instance().getObjectCount(), numbers);
}

} // namespace
