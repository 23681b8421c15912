/*
 * Tests how a runtime object keeps its links to others and its place in the level, through a
 * minimal subclass that records the callbacks it gets. Two kinds of two-way link matter
 * throughout: a movement source knows its listeners and each listener its sources, and a room
 * lists the objects whose memberships are linked to it. The tests change one side and check the
 * other, and also cover copying, saving and loading, orientation and contact order. Most use a
 * fixture that builds a fresh world and its rooms for each test, and many run a table of cases
 * whose name or number is put in the trace.
 */
#include "runtime/X_LevelRuntimeObjectBase.h"

#include "runtime/X_LevelRuntimeRecords.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"

#include "levelimport/X_LevelDBImportLevel.h"

#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {
using namespace testworld;
using Object = X_LevelRuntimeObjectBase;
using M3f = M_Matrix3Template<float>;

// Records what the base tells it.
class Probe final : public X_LevelRuntimeObjectBase
{
public:
    using X_LevelRuntimeObjectBase::X_LevelRuntimeObjectBase;
    using X_LevelRuntimeObjectBase::operator=;

    std::os describe() const override { return "Probe"; }
    int getClassID() const override { return 7; }
    // The three collision hooks report no hit and add no planes, so no outcome in these tests
    // depends on a shape.
    int sweepAgainstRoom(X_LevelDBImportBSP&, const V3&, const V3&, X_CollisionHit&) override { return 0; }
    int sweepThroughExit(X_LevelDBImportBSP&, X_LevelDBExit&, const V3&, const V3&) override { return 0; }
    void collectTouchingPlanes(X_LevelDBImportBSP&, const V3&, std::vector<X_LevelRuntimeContactPlane>&) override {}

    // Receives the room the object has left; the new one can already be asked of the object
    // itself.
    void onRoomChanged(X_LevelRuntimeRoom* previous) override { roomChanges.push_back(previous); }
    void onMovementSourceDetached(X_LevelRuntimeObjectBase* source) override
    {
        // Asks at the moment of the call whether the link still stands. False is the wanted
        // answer: the base has to erase the source before it tells the listener, or a handler
        // would see a link that is on its way out.
        detachedWhileLinked.push_back(getMovementSources().count(source) > 0);
    }
    void onMovementSourceMoved(X_LevelRuntimeObjectBase* source, const V3& delta) override
    {
        // Recorded before onMoved runs, so a move counts as delivered even when the handler then
        // changes the links.
        moves.push_back(delta);
        if (onMoved) {
            onMoved(source);
        }
    }
    void onMovementSourceRotated(X_LevelRuntimeObjectBase*) override { ++rotations; }
    // Opens the base's reset to the tests, which need a known unmoved start before they check what
    // sets the mark.
    void clearMoved() { clearMovedMark(); }
    // Decides whether load accepts an empty room name; a test sets it to false to play an object
    // that must be in some room.
    bool mayBeOutOfTheLevel() const override { return outOfTheLevel; }
    // Without oneMask every mask is accepted. With oneMask at 1, a mask of 5 read from a file is
    // turned down.
    bool holdsCollisionMask(X_CollisionMask mask) const override { return !oneMask || mask.getBits() == *oneMask; }

    std::vector<X_LevelRuntimeRoom*> roomChanges;
    std::vector<bool> detachedWhileLinked;
    std::vector<V3> moves;
    int rotations = 0;
    // Optional hook run inside the move callback, so that a test can change links while the source
    // is still handing out its motion.
    std::function<void(X_LevelRuntimeObjectBase*)> onMoved;
    bool outOfTheLevel = true;
    std::optional<unsigned> oneMask;
};

// Gives each test its own engine, world and room container. Probes made in a test body are
// destroyed before these members, so their room lists still exist when they unlink.
class XLevelRuntimeObjectBaseTest : public ::testing::Test
{
protected:
    // The rooms are built in the constructor body, when the world they are built from is complete.
    XLevelRuntimeObjectBaseTest() { m_rooms.build(&m_world.level(), {0, 1, 0}); }

    X_LevelRuntimeRoom* room(int i) const { return m_rooms.getRoom(i); }
    // In room i at a point inside it, entered in its list.
    std::unique_ptr<Probe> probe(int roomIndex, const char* name = "", int flags = 0)
    {
        // The constructor sets the room pointer and the position (1, 1, 1), but the object is not
        // in the room's list yet.
        auto p = std::make_unique<Probe>(room(roomIndex), V3(1, 1, 1), M3f(), flags);
        p->setName(name);
        // Enters the object in the room's list. Without this step the object counts and first-link
        // checks in the tests would not see it.
        p->updateRoomMemberships();
        return p;
    }

    // Members are built in this order and destroyed in reverse: the room container goes before the
    // level it was built from, and the engine goes last.
    RecordingEngine m_engine;
    LoadedWorld m_world{fourRooms(), sampleSharedDB()};
    X_LevelRuntimeRoomContainer m_rooms;
};

// Checks that each construction flag acts by itself, and what state the different constructors
// leave behind.
TEST_F(XLevelRuntimeObjectBaseTest, constructionFlagsGiveTheMaskAndTheTraversalFlags)
{
    struct Case
    {
        int flags;
        bool noClasses, perRoom, joins, keepsOut;
    };
    // The flags are bits: 2 empties the collision mask and 8 keeps overlaps out. 10 is 8 + 2 and
    // gives both effects. 15 adds bits 1 and 4, which bring per-room listing and joining neighbour
    // scenes.
    const Case cases[] = {
        {0, false, false, false, false}, {2, true, false, false, false}, {8, false, false, false, true},
        {10, true, false, false, true},  {15, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const Probe p(c.flags);
        // An object built without bit 2 starts with all 32 mask bits set.
        EXPECT_EQ(p.getCollisionMask().getBits(), c.noClasses ? 0u : 0xFFFFFFFFu);
        EXPECT_EQ(p.isListedPerRoom(), c.perRoom);
        EXPECT_EQ(p.joinsNeighbourScenes(), c.joins);
        EXPECT_EQ(p.keepsOverlapsOut(), c.keepsOut);
        EXPECT_TRUE(p.isInitialised());
        EXPECT_FALSE(p.isInRoom());
    }
    // The default constructor leaves the object uninitialised, whereas passing flags, even 0,
    // initialises it.
    EXPECT_FALSE(Probe().isInitialised());
    const Probe placed(room(1), {12, 1, 3}, M3f(), 0);
    EXPECT_EQ(placed.getRoom(), room(1));
    EXPECT_EQ(placed.getPosition(), V3(12, 1, 3));
    // An object built in a room starts out marked as moved, and -1 stands for not rendered yet.
    EXPECT_TRUE(placed.isMoved());
    EXPECT_EQ(placed.getLastRenderedFrame(), -1);
}

// Runs three ways of taking an object out of the level against the same chain of source, middle
// and rider. The middle object is both listener and source, so both directions of the link must be
// cleared.
TEST_F(XLevelRuntimeObjectBaseTest, releasingUnlinksBothSidesAndTheRoomLists)
{
    struct Case
    {
        const char* name;
        std::function<void(Probe&)> undo;
        bool staysInitialised;
    };
    // The three differ in what remains: release leaves the object uninitialised, while the other
    // two leave it ready for use but in no room.
    const Case cases[] = {
        {"release", [](Probe& p) { p.release(); }, false},
        {"removeFromLevel", [](Probe& p) { p.removeFromLevel(); }, true},
        {"reinitialise", [](Probe& p) { p.reinitialise(2); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = probe(0, "Source");
        auto middle = probe(0, "Middle");
        auto rider = probe(0, "Rider");
        source->addMovementListener(middle.get());
        middle->addMovementListener(rider.get());
        ASSERT_EQ(room(0)->getObjectCount(), 3);
        c.undo(*middle);
        EXPECT_FALSE(source->hasMovementListener(middle.get()));
        EXPECT_TRUE(rider->getMovementSources().empty());
        EXPECT_TRUE(middle->getMovementListeners().empty());
        EXPECT_TRUE(middle->getMovementSources().empty());
        // One entry means the rider was told once, and its value false means the link had already
        // been erased.
        EXPECT_EQ(rider->detachedWhileLinked, std::vector<bool>{false}) << "told once, after the link is gone";
        // Three objects were listed and one left, so the source and the rider keep their own
        // entries.
        EXPECT_EQ(room(0)->getObjectCount(), 2);
        EXPECT_FALSE(middle->isInRoom());
        EXPECT_EQ(middle->isInitialised(), c.staysInitialised);
    }
    // The probes of each round died at the end of the loop body, so a count of zero shows that
    // destruction also unlinks from the room.
    EXPECT_EQ(room(0)->getObjectCount(), 0);
}

// Copying takes over the values but not the links, as a copy that shared them would be missing
// from the other side's sets and lists.
TEST_F(XLevelRuntimeObjectBaseTest, aCopyHasNoLinksNorRoomsAndSelfAssignmentChangesNothing)
{
    auto source = probe(0, "Source");
    auto original = probe(0, "Original");
    auto rider = probe(0, "Rider");
    source->addMovementListener(original.get());
    original->addMovementListener(rider.get());
    original->setHitTarget(true);

    Probe copy(*original);
    EXPECT_EQ(copy.getName(), std::os("Original"));
    EXPECT_TRUE(copy.isHitTarget());
    // The copy knows its room but has no membership in it, so the room still counts the three
    // originals.
    EXPECT_EQ(copy.getRoom(), room(0));
    EXPECT_TRUE(copy.getMovementListeners().empty());
    EXPECT_TRUE(copy.getMovementSources().empty());
    EXPECT_EQ(copy.getRoomMembershipCount(), 0);
    EXPECT_EQ(room(0)->getObjectCount(), 3);

    // Built with flag 2, so its mask starts at 0; full bits after the assignment show that the
    // mask was copied.
    Probe assigned(2);
    assigned = *original;
    EXPECT_TRUE(assigned.getMovementSources().empty());
    EXPECT_EQ(assigned.getCollisionMask().getBits(), 0xFFFFFFFFu);

    *original = *original;
    EXPECT_TRUE(source->hasMovementListener(original.get()));
    EXPECT_TRUE(original->hasMovementListener(rider.get()));
    EXPECT_EQ(original->getRoomMembershipCount(), 1);
    // The copies go without touching the original's links.
    source.reset();
    EXPECT_TRUE(original->getMovementSources().empty());
}

// Follows one source through place and setInitialPosition and checks who hears of it.
TEST_F(XLevelRuntimeObjectBaseTest, placingTellsRidersAndARoomChangeIsReportedOnlyForAnotherRoom)
{
    auto source = probe(0, "Source");
    auto rider = probe(0, "Rider");
    // Built from flags alone, so it is in no room although it is linked as a listener.
    auto outside = std::make_unique<Probe>(0);
    source->addMovementListener(rider.get());
    source->addMovementListener(outside.get());
    Probe& s = *source;
    s.setSensesContacts(false);

    s.place(room(0), {2, 2, 2}, M3f());
    EXPECT_EQ(rider->rotations, 1);
    EXPECT_EQ(outside->rotations, 0) << "riders outside the level are skipped";
    EXPECT_TRUE(s.isMoved());

    // The position changes but the room stays the same, so no room change is reported.
    s.setInitialPosition(room(0), {3, 1, 3}, M3f());
    EXPECT_TRUE(s.roomChanges.empty());
    s.setInitialPosition(room(1), {12, 1, 3}, M3f());
    // The callback gets the room that was left, and the move to room 1 also relinks the membership
    // at the head of that room's list.
    EXPECT_EQ(s.roomChanges, std::vector<X_LevelRuntimeRoom*>{room(0)});
    EXPECT_EQ(room(1)->getFirstObjectLink()->getObject(), &s);
    EXPECT_EQ(s.getRoomMembership(0), room(1));
}

// Despite its name the setter takes a point to face, not a direction. The cases cover a zero
// direction and directions parallel to the given up vector, where a plain cross product would
// yield no usable axis.
TEST_F(XLevelRuntimeObjectBaseTest, facingAPointGivesAnOrthonormalRotation)
{
    struct Case
    {
        const char* name;
        V3 target;
        V3 expectedZ;
    };
    // The probe stands at (1, 1, 1). For the last case the direction is (4, 5, 1) - (1, 1, 1) =
    // (3, 4, 0), of length 5, so the factor 0.2 gives the unit vector (0.6, 0.8, 0).
    const Case cases[] = {
        {"the position itself", {1, 1, 1}, {0, 0, 1}},
        {"straight above", {1, 9, 1}, {0, 1, 0}},
        {"straight below", {1, -9, 1}, {0, -1, 0}},
        {"ahead and up", {4, 5, 1}, V3(3, 4, 0) * 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = probe(0);
        p->setOrientationFromDirection(c.target, {0, 1, 0});
        const M3f& r = p->getMatrix().R;
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(std::isfinite(r.row[i].x) && std::isfinite(r.row[i].y) && std::isfinite(r.row[i].z));
            // Each row must have length 1 and be perpendicular to the next one; with i + 1 taken
            // modulo 3 this covers all three pairs.
            EXPECT_NEAR(r.row[i].dot(r.row[i]), 1.0f, 1e-3f);
            EXPECT_NEAR(r.row[i].dot(r.row[(i + 1) % 3]), 0.0f, 1e-3f);
        }
        // Both vectors have unit length, so a dot product of 1 means that they point the same way.
        EXPECT_NEAR(r.row[2].dot(c.expectedZ), 1.0f, 1e-3f);
        // The up row may lie level, as it does when facing straight up or down, but must not point
        // downwards.
        EXPECT_GE(r.row[1].y, 0.0f);
    }
}

// Hand-written base chunks for the old versions and the broken ones.
void writeChunk(O_MemoryFile& f, unsigned version, const std::os& roomName, const std::vector<std::os>& sources,
                bool truncate = false, const M_Matrix4x3Template<float>& placement = {M3f(), V3(2, 3, 4)},
                const V3& pending = V3(0.5f, 0, 0))
{
    // The version goes into the header as given. Versions above 3 still get the version 3 fields,
    // so such a chunk is wrong in its number alone.
    f.createChunk(Object::kChunk, version);
    // After the 12-byte header the rotation takes bytes 12 to 47 and the translation 48 to 59. The
    // room name starts at 60; a one-letter name takes 5 bytes, which puts the mask at 65, the
    // three one-byte flags at 69 to 71 and the source count at 72.
    f << placement << roomName << 0x5u << true << false << true;
    f << static_cast<unsigned>(sources.size());
    for (const std::os& s : sources) {
        f << s;
    }
    // A truncated chunk is closed properly but ends before the fields its version calls for.
    if (!truncate) {
        if (version >= 2) {
            f << true;
        }
        if (version >= 3) {
            f << pending << true;
        }
    }
    f.closeChunk();
    // Back to the start, so that the caller can pass the file straight to load.
    f.seek(0, O_MemoryFile::kSeekBegin);
}

// Saves a rider with two sources and loads it into a fresh object, then reads hand-written chunks
// of versions 1 to 3.
TEST_F(XLevelRuntimeObjectBaseTest, theBaseChunkRoundTripsAndReadsItsOlderVersions)
{
    // The sources are saved by name and looked up again through the rooms on loading, so they need
    // names and must stay alive in their rooms.
    auto source = probe(1, "Platform");
    auto second = probe(2, "Lift");
    auto saved = probe(1, "Rider");
    source->addMovementListener(saved.get());
    second->addMovementListener(saved.get());
    saved->setSensesContacts(true);
    saved->setTouchable(true);
    saved->setHitTarget(true);
    saved->setAuxiliaryFlag(true);
    saved->setCollisionMask(X_CollisionMask(0x21u));
    saved->place(room(1), {13, 2, 4}, M3f());
    saved->setDeferListenerMotion(true);
    O_MemoryFile file;
    saved->save(file);
    file.seek(0, O_MemoryFile::kSeekBegin);

    Probe loaded(0);
    // A value other than -1, so that the check below proves that load resets it.
    loaded.setLastRenderedFrame(9);
    loaded.load(file, m_rooms);
    EXPECT_EQ(loaded.getRoom(), room(1));
    EXPECT_EQ(loaded.getPosition(), V3(13, 2, 4));
    EXPECT_EQ(loaded.getCollisionMask().getBits(), 0x21u);
    EXPECT_TRUE(loaded.sensesContacts() && loaded.isTouchable() && loaded.isHitTarget() && loaded.getAuxiliaryFlag());
    EXPECT_TRUE(loaded.getDeferListenerMotion());
    // Loading must restore the link on the source's side too, not just in the loaded object's own
    // set.
    EXPECT_TRUE(source->hasMovementListener(&loaded));
    EXPECT_TRUE(second->hasMovementListener(&loaded));
    // Loading also enters the object in its room's list; the test makes no call to
    // updateRoomMemberships here.
    EXPECT_EQ(loaded.getRoomMembership(0), room(1));
    EXPECT_EQ(loaded.getLastRenderedFrame(), -1);

    struct Case
    {
        unsigned version;
        const char* roomName;
        bool inRoom;
        bool auxiliary;
        float pending;
    };
    const Case cases[] = {
        {1, "b", true, false, 0.0f}, // room names in any case; version 1 keeps the flag as it was
        {2, "C", true, true, 0.0f},  // version 2: no pending motion
        {3, "", false, true, 0.5f},  // no room: an object the game takes out of the level stays out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        O_MemoryFile old;
        writeChunk(old, c.version, c.roomName, {"Platform"});
        Probe p(0);
        p.load(old, m_rooms);
        EXPECT_EQ(p.isInRoom(), c.inRoom);
        // Out of the level, the object has no room's up, frame or axes to give.
        EXPECT_EQ(p.getRoomVector() != nullptr, c.inRoom);
        EXPECT_EQ(p.getRoomAxes() != nullptr, c.inRoom);
        EXPECT_EQ(p.getAuxiliaryFlag(), c.auxiliary);
        EXPECT_EQ(p.getPendingSourceMotion().x, c.pending);
        EXPECT_EQ(p.getMovementSources().size(), 1u);
        EXPECT_EQ(p.getCollisionMask().getBits(), 0x5u);
    }
}

// A refused chunk must leave the object as it was, so load has to read and check everything before
// it changes anything. Saving is refused when a source has no name to be found by again.
TEST_F(XLevelRuntimeObjectBaseTest, brokenChunksAreRefusedAndUnnamedSourcesStopTheSave)
{
    struct Case
    {
        const char* name;
        unsigned version;
        bool truncate;
    };
    for (const Case& c : {Case{"version 4", 4, false}, Case{"short", 3, true}}) {
        SCOPED_TRACE(c.name);
        O_MemoryFile file;
        writeChunk(file, c.version, "B", {}, c.truncate);
        auto p = probe(0, "Kept");
        // The exceptions are thrown as pointers, which is why the pointer type is expected here
        // and in the catch clauses.
        EXPECT_THROW(p->load(file, m_rooms), O_MemoryFileException*);
        // The chunk names room B, position (2, 3, 4) and mask 5, so any value applied too early
        // would show in these three checks.
        EXPECT_EQ(p->getRoom(), room(0));
        EXPECT_EQ(p->getPosition(), V3(1, 1, 1));
        EXPECT_EQ(p->getCollisionMask().getBits(), 0xFFFFFFFFu);
    }

    // A placement, pending motion or flag no running game writes: the file, the chunk's byte and the value's own
    // byte are named, the object stays where it was.
    const float nan = std::nanf("");
    struct Placement
    {
        const char* name;
        M_Matrix4x3Template<float> placement;
        V3 pending;
        const char* fragment;
        // Writing a bool cannot produce a 2, so the byte is overwritten after the chunk is
        // complete; -1 leaves the bytes alone.
        int flagForgedAt = -1; // this byte set to 2
        const char* room = "B";
        const char* source = nullptr;
        bool alwaysInTheLevel = false;
        std::optional<unsigned> oneMask = std::nullopt;
    };
    // The offsets follow from a one-letter room name and no sources. The translation starts at 48,
    // so its y is at 52. The version 2 flag is at 76, the pending motion at 77 with its y at 81,
    // and the deferred-motion flag at 77 + 12 = 89.
    const Placement placements[] = {
        {"x not a number", {M3f(), V3(nan, 0, 0)}, V3(), "placement at byte 48 holds nan"},
        {"y beyond any level", {M3f(), V3(0, 1e30f, 0)}, V3(), "placement at byte 52 holds 1e+30"},
        {"infinite rotation", {M3f(HUGE_VALF, 0, 0, 0, 1, 0, 0, 0, 1), V3()}, V3(), "placement at byte 12 holds inf"},
        {"a pending motion not a number", {M3f(), V3()}, V3(0, nan, 0), "pending source motion at byte 81 holds nan"},
        {"a touchable flag of 2", {M3f(), V3()}, V3(), "touchable flag at byte 70 holds 2", 70},
        {"a deferred-motion flag of 2", {M3f(), V3()}, V3(), "deferred-motion flag at byte 89 holds 2", 89},
        // Names looked up as they are read; none for an object the game never takes out of the level.
        {"a room the level lacks",
         {M3f(), V3()},
         V3(),
         "room at byte 60 names \"Bx\", which the level lacks",
         -1,
         "Bx"},
        {"no room for an object always in the level",
         {M3f(), V3()},
         V3(),
         "room at byte 60 names \"\", and the object is never out of the level",
         -1,
         "",
         nullptr,
         true},
        {"a movement source the level lacks",
         {M3f(), V3()},
         V3(),
         "movement source at byte 76 names \"Nobody\", which the level lacks",
         -1,
         "B",
         "Nobody"},
        // 0x5 written: an object that has one mask all its life refuses any other.
        {"a mask the object never has",
         {M3f(), V3()},
         V3(),
         "collision mask at byte 65 holds 5, which the object never has",
         -1,
         "B",
         nullptr,
         false,
         1u},
    };
    for (const Placement& row : placements) {
        SCOPED_TRACE(row.name);
        O_MemoryFile written;
        writeChunk(written, 3, row.room, row.source ? std::vector<std::os>{row.source} : std::vector<std::os>{}, false,
                   row.placement, row.pending);
        // Copied out so that a single byte can be changed before a second file is made from the
        // result.
        std::vector<unsigned char> bytes(written.getData(), written.getData() + written.getSize());
        if (row.flagForgedAt >= 0) {
            bytes.at(static_cast<std::size_t>(row.flagForgedAt)) = 2;
        }
        O_MemoryFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
        auto p = probe(0, "Kept");
        p->outOfTheLevel = !row.alwaysInTheLevel;
        p->oneMask = row.oneMask;
        try {
            p->load(file, m_rooms);
            // Reached when load accepts the chunk; without it a missing exception would pass
            // unnoticed.
            ADD_FAILURE() << "the chunk was taken";
        } catch (X_LevelRuntimeObjectBase_Exception_BadPlacement* e) {
            const std::string text = e->getErrorMessage();
            // Searching backwards from position 0 can match at the start alone, so this is a test
            // for the prefix.
            EXPECT_EQ(text.rfind("(memory file): runtime-object chunk at byte 0: ", 0), 0u) << text;
            EXPECT_NE(text.find(row.fragment), std::string::npos) << text;
        }
        EXPECT_EQ(p->getRoom(), room(0));
        EXPECT_EQ(p->getPosition(), V3(1, 1, 1));
    }

    // Both sources start unnamed, since which one gets the name depends on their addresses.
    auto named = probe(0, "");
    auto unnamed = probe(0, "");
    auto rider = probe(0, "Rider");
    named->setName("A-named");
    named->addMovementListener(rider.get());
    unnamed->addMovementListener(rider.get());
    // The set is ordered by address: make sure the unnamed one is the second.
    const bool unnamedSecond = std::less<Object*>()(named.get(), unnamed.get());
    // The named source has to be written first, so that the save fails on the second one and
    // leaves a partial chunk to inspect. If the addresses fall the other way round, the names are
    // swapped.
    if (!unnamedSecond) {
        named->setName("");
        unnamed->setName("A-named");
    }
    O_MemoryFile file;
    try {
        rider->save(file);
        ADD_FAILURE() << "saved";
    } catch (X_LevelRuntimeObjectBase_Exception_UnnamedMovementSource* e) {
        // A result of 0 means that the message begins with this text, which names the source's
        // class because it has no name of its own.
        EXPECT_EQ(std::string(e->getErrorMessage()).find("Movement source object (anonymous namespace)::Probe needs"),
                  0u);
        EXPECT_NE(std::string(e->getErrorMessage()).find("The object is in room A."), std::string::npos);
    }
    // Header, transform, room name, mask, three flags, the count and the first name are written.
    std::os firstName;
    unsigned count = 0;
    O_MemoryFile written;
    written.write(file.getData(), file.getSize());
    // Skips the 12-byte chunk header and reads the fields raw, in the order in which save writes
    // them.
    written.seek(12, O_MemoryFile::kSeekBegin);
    M_Matrix4x3Template<float> transform;
    std::os roomName;
    unsigned mask = 0;
    bool a = false;
    bool b = false;
    bool c = false;
    written >> transform >> roomName >> mask >> a >> b >> c >> count >> firstName;
    // The count covers both sources although only the first name follows it, so it was written
    // before the names were checked.
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(firstName, std::os("A-named"));
}

// Each case gets three fresh probes in room 0: act sets up the links and moves the source, then
// check looks at what arrived. A last part crosses into a room with another frame.
TEST_F(XLevelRuntimeObjectBaseTest, listenersGetTheDisplacementInTheirOwnRoomsFrame)
{
    struct Case
    {
        const char* name;
        std::function<void(Probe& source, Probe& a, Probe& b)> act;
        std::function<void(Probe& source, Probe& a, Probe& b)> check;
    };
    const V3 d(1, 0, 0);
    const Case cases[] = {
        {"added twice",
         [](Probe& s, Probe& a, Probe&) {
             EXPECT_TRUE(s.addMovementListener(&a));
             // Adding a listener again still returns true but makes no second link, so the
             // listener would not be told twice.
             EXPECT_TRUE(s.addMovementListener(&a));
         },
         [](Probe& s, Probe& a, Probe&) {
             EXPECT_EQ(s.getMovementListeners().size(), 1u);
             EXPECT_EQ(a.getMovementSources().size(), 1u);
         }},
        {"deferred",
         [d](Probe& s, Probe& a, Probe& b) {
             s.addMovementListener(&a);
             s.addMovementListener(&b);
             s.setDeferListenerMotion(true);
             // With the deferral on, the motion is added to the pending sum and no listener is
             // called.
             s.passMotionToListeners(d, s.getMovementListeners());
         },
         [d](Probe& s, Probe& a, Probe& b) {
             EXPECT_TRUE(a.moves.empty() && b.moves.empty());
             EXPECT_EQ(s.getPendingSourceMotion(), d);
         }},
        {"two deferred moves hand on their sum",
         [d](Probe& s, Probe& a, Probe&) {
             s.addMovementListener(&a);
             s.setDeferListenerMotion(true);
             s.passMotionToListeners(d, s.getMovementListeners());
             s.passMotionToListeners(V3(0, 0, 2), s.getMovementListeners());
             // Hands the sum (1, 0, 0) + (0, 0, 2) = (1, 0, 2) to the listener in one call, then
             // empties it and leaves the deferral on.
             s.flushPendingSourceMotion();
         },
         [](Probe& s, Probe& a, Probe&) {
             ASSERT_EQ(a.moves.size(), 1u);
             EXPECT_EQ(a.moves[0], V3(1, 0, 2));
             EXPECT_EQ(s.getPendingSourceMotion(), V3());
             EXPECT_TRUE(s.getDeferListenerMotion()) << "the flag is restored";
         }},
        {"too small to hand on",
         [](Probe& s, Probe& a, Probe&) {
             s.addMovementListener(&a);
             // The component is about 3.2e-20, so its square is about 1e-39, below the smallest
             // normal float of about 1.2e-38. The motion is not zero, yet it is not handed on.
             s.passMotionToListeners(V3(std::sqrt(1e-39f), 0, 0), s.getMovementListeners());
         },
         [](Probe&, Probe& a, Probe&) { EXPECT_TRUE(a.moves.empty()); }},
        {"a rider that leaves inside its handler",
         [d](Probe& s, Probe& a, Probe& b) {
             s.addMovementListener(&a);
             s.addMovementListener(&b);
             // Listeners are told in address order, so the one with the higher address is the one
             // that leaves. The handler goes to the lower one, which runs first and removes the
             // other while the motion is still being handed out.
             Probe& other = std::less<Object*>()(&a, &b) ? b : a;
             (&other == &a ? b : a).onMoved = [&other](X_LevelRuntimeObjectBase* source) {
                 other.clearMovementSources();
                 (void)source;
             };
             s.passMotionToListeners(d, s.getMovementListeners());
         },
         [](Probe& s, Probe& a, Probe& b) {
             EXPECT_EQ(a.moves.size() + b.moves.size(), 1u) << "the rider that left is not told";
             EXPECT_EQ(s.getMovementListeners().size(), 1u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = probe(0, "S");
        auto a = probe(0, "A");
        auto b = probe(0, "B");
        c.act(*source, *a, *b);
        c.check(*source, *a, *b);
    }

    // A rider in the turned room B gets the move of a source in A in B's frame.
    auto source = probe(0, "S");
    auto turned = probe(1, "T");
    source->addMovementListener(turned.get());
    source->passMotionToListeners(d, source->getMovementListeners());
    ASSERT_EQ(turned->moves.size(), 1u);
    // The source's room is unturned, so applying room B's transform to the displacement gives the
    // value the rider should get.
    const V3 expected = M3f::rotate(d, *room(1)->getTransform());
    EXPECT_NEAR(turned->moves[0].x, expected.x, 1e-5f);
    EXPECT_NEAR(turned->moves[0].z, expected.z, 1e-5f);
    // The sign is left open; this makes sure that room B really is turned, as an unturned room
    // would pass the checks above without proving anything.
    EXPECT_NEAR(std::fabs(expected.z), 1.0f, 1e-5f) << "a quarter turn carries x onto z";
}

// Turning a flag on marks the object as moved; turning it off or setting it to its present value
// does not. The second half covers how pending motion is dropped.
TEST_F(XLevelRuntimeObjectBaseTest, flagsMarkMovedOnlyWhenTheyTurnOn)
{
    struct Case
    {
        const char* name;
        std::function<void(Object&, bool)> set;
    };
    const Case cases[] = {
        {"sensesContacts", [](Object& o, bool on) { o.setSensesContacts(on); }},
        {"touchable", [](Object& o, bool on) { o.setTouchable(on); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe p(0);
        p.clearMoved();
        c.set(p, false);
        EXPECT_FALSE(p.isMoved()) << "unchanged off";
        c.set(p, true);
        EXPECT_TRUE(p.isMoved()) << "turned on";
        p.clearMoved();
        c.set(p, true);
        EXPECT_FALSE(p.isMoved()) << "unchanged on";
        c.set(p, false);
        EXPECT_FALSE(p.isMoved()) << "turned off";
    }
    auto source = probe(0, "S");
    auto rider = probe(0, "R");
    source->addMovementListener(rider.get());
    source->setDeferListenerMotion(true);
    source->passMotionToListeners(V3(1, 0, 0), source->getMovementListeners());
    // The deferral is already on, yet setting it again drops the motion collected so far.
    source->setDeferListenerMotion(true);
    EXPECT_EQ(source->getPendingSourceMotion(), V3()) << "the setter starts afresh";
    source->passMotionToListeners(V3(1, 0, 0), source->getMovementListeners());
    source->clearPendingSourceMotion();
    EXPECT_EQ(source->getPendingSourceMotion(), V3());
    // After the clearing the sum is zero, so the flush has nothing to deliver and the rider is not
    // called.
    source->flushPendingSourceMotion();
    EXPECT_TRUE(rider->moves.empty()) << "nothing left to hand on";
    Probe p(0);
    p.clearMoved();
    EXPECT_TRUE(p.markMoved());
    EXPECT_TRUE(p.isMoved());
}

// Fixes the sort order of contacts: the smaller key comes first, and equal keys fall back on the
// address so that the order is still definite.
TEST(XLevelRuntimeRecordsTest, contactsOrderByKeyThenHigherAddressFirst)
{
    Probe a(0);
    Probe b(0);
    // Which local lies lower in memory is up to the compiler, so the two are sorted by address
    // first. std::less gives a definite order even for pointers to unrelated objects.
    Object* low = std::min<Object*>(&a, &b, std::less<Object*>());
    Object* high = low == &a ? static_cast<Object*>(&b) : static_cast<Object*>(&a);
    // The object with the higher address gets the lower key, and both comparisons must follow the
    // key.
    const X_LevelRuntimeContact lowKey(high, {}, 1.0f);
    const X_LevelRuntimeContact highKey(low, {}, 2.0f);
    const X_LevelRuntimeContact tieLow(low, {}, 1.0f);
    const X_LevelRuntimeContact tieHigh(high, {}, 1.0f);
    EXPECT_TRUE(lowKey < highKey);
    EXPECT_FALSE(highKey < lowKey);
    EXPECT_TRUE(tieHigh < tieLow) << "equal keys: the higher address first";
    EXPECT_FALSE(tieLow < tieHigh);
    // Equality looks at the object alone: the keys here are 1 and 2, but both contacts refer to
    // the same object.
    EXPECT_TRUE(tieLow == highKey) << "the same object";
}

// Checks the room's doubly linked list directly through its membership entries, without the
// objects' own bookkeeping.
TEST_F(XLevelRuntimeObjectBaseTest, membershipsLinkAtTheHeadUnlinkAnywhereAndMoveWithTheirLink)
{
    Probe a(0);
    Probe b(0);
    Probe c(0);
    X_LevelRuntimeRoom* r = room(3);
    // Walks the list from both ends and compares the results, since a wrong back link would not
    // show in a forward walk.
    const auto order = [r] {
        std::vector<X_LevelRuntimeObjectBase*> out;
        for (X_LevelRuntimeRoomMembership* l = r->getFirstObjectLink(); l; l = l->getNext()) {
            out.push_back(l->getObject());
        }
        std::vector<X_LevelRuntimeObjectBase*> back;
        for (X_LevelRuntimeRoomMembership* l = r->getLastObjectLink(); l; l = l->getPrev()) {
            back.insert(back.begin(), l->getObject());
        }
        EXPECT_EQ(out, back) << "both directions agree";
        return out;
    };
    struct Case
    {
        const char* name;
        int removed;
        std::vector<int> left;
    };
    // The number is the index of the entry to unlink, and the list gives the remaining objects
    // from the head. Unlinking index 1 from c, b, a leaves c, a, which is {2, 0}.
    const Case cases[] = {{"head", 2, {1, 0}}, {"middle", 1, {2, 0}}, {"tail", 0, {2, 1}}};
    X_LevelRuntimeObjectBase* objects[3] = {&a, &b, &c};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The entries live for one round, and their destruction unlinks the two that remain, so
        // the next round starts with an empty list.
        std::vector<X_LevelRuntimeRoomMembership> entries(3);
        for (int i = 0; i < 3; ++i) {
            entries[static_cast<std::size_t>(i)].link(r, objects[i], {});
        }
        // Each new link goes in at the head, so linking a, b and c in turn reads back as c, b, a.
        EXPECT_EQ(order(), (std::vector<X_LevelRuntimeObjectBase*>{&c, &b, &a}));
        entries[static_cast<std::size_t>(k.removed)].unlink();
        EXPECT_FALSE(entries[static_cast<std::size_t>(k.removed)].isLinked());
        std::vector<X_LevelRuntimeObjectBase*> expected;
        for (const int i : k.left) {
            expected.push_back(objects[i]);
        }
        EXPECT_EQ(order(), expected);
        EXPECT_EQ(r->getObjectCount(), 2);
    }
    EXPECT_EQ(r->getObjectCount(), 0);

    X_LevelRuntimeRoomMembership first(r, &a, M_Matrix4x3Template<float>(M3f(), V3(1, 2, 3)));
    X_LevelRuntimeRoomMembership second(r, &b, {});
    // The new entry takes over the old one's place between its neighbours, and the old one is left
    // unlinked.
    X_LevelRuntimeRoomMembership moved(std::move(first));
    EXPECT_FALSE(first.isLinked());
    EXPECT_EQ(r->getObjectCount(), 2);
    // The order is still b, a. Linking the moved entry afresh would have put a at the head.
    EXPECT_EQ(order(), (std::vector<X_LevelRuntimeObjectBase*>{&b, &a}));
    M_Matrix4x3Template<float> t;
    // The transform given when the entry was linked has to come along with the move.
    EXPECT_EQ(moved.getObject(&t), &a);
    EXPECT_EQ(t.t, V3(1, 2, 3));
}

} // namespace
