/*
 * Builds runtime rooms from levels loaded through the importer and checks what comes out: frames,
 * bounding boxes, exits, engine meshes, look-ups by name and the refusal of unusable rooms. A test
 * describes a world, loads it as it is or after changing the written records, and hands the level
 * to the room container together with the level's up vector. The rooms are built from that level
 * and have to be taken down before it. Where a build is refused, the tests also check that the
 * container is left empty.
 */
#include "runtime/X_LevelRuntimeRoom.h"

#include "runtime/X_LevelRuntimeObjectBase.h"
#include "runtime/X_LevelRuntimeRecords.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"

#include "leveldb/X_LevelDBStaticMesh.h"
#include "levelimport/X_LevelDBImportBSP.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "levelimport/X_LevelDBImportRoom.h"
#include "levelimport/X_LevelQuadtree.h"
#include "messages/X_Dump.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBSurfaceMaterial.h"

#include "O_MemoryFile.h"
#include "P_VirtualObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace {
using namespace testworld;
namespace lw = levelwriter;

constexpr float kRoomPi = 3.14159265358979f;
const V3 kUp(0.0f, 1.0f, 0.0f);

// Collects dump output for as long as it lives. The sink is global and the destructor sets it to
// null instead of restoring an earlier one, so two of these must not overlap.
class RoomDumpSink final : public X_VerboseObjectInterface
{
public:
    RoomDumpSink() { X_Dump::setSink(this); }
    ~RoomDumpSink() override { X_Dump::setSink(nullptr); }
    // Appends, because one dump may arrive in several pieces.
    void print(const char* text) override { m_text += text; }
    std::string m_text;
};

// A marker object for the rooms' lists.
class Marker final : public X_LevelRuntimeObjectBase
{
public:
    using X_LevelRuntimeObjectBase::X_LevelRuntimeObjectBase;
    std::os describe() const override { return "Marker"; }
    int getClassID() const override { return 1; }
    // The collision hooks report nothing, so a marker takes part in room lists and name look-ups
    // but yields no contacts.
    int sweepAgainstRoom(X_LevelDBImportBSP&, const V3&, const V3&, X_CollisionHit&) override { return 0; }
    int sweepThroughExit(X_LevelDBImportBSP&, X_LevelDBExit&, const V3&, const V3&) override { return 0; }
    void collectTouchingPlanes(X_LevelDBImportBSP&, const V3&, std::vector<X_LevelRuntimeContactPlane>&) override {}
};

// A level written from a world description after the caller changed its records, loaded through the importer.
class EditedWorld
{
public:
    // Writes the description to records, lets the caller change them, saves them to a scratch file
    // and loads that file again. The edit therefore passes through the real file format and not
    // just through memory.
    EditedWorld(const WorldDesc& desc, const std::function<void(WrittenWorld&)>& edit)
    {
        WrittenWorld written = desc.write();
        edit(written);
        O_MemoryFile out;
        lw::writeImportLevel(out, written.level, written.geometry);
        const std::string file = (m_dir.path() / "edited.lvl").string();
        EXPECT_EQ(out.save(file.c_str()), 1);
        O_MemoryFile in(file.c_str());
        m_level = std::make_unique<X_LevelDBImportLevel>(sampleSharedDB());
        m_level->load(in);
    }
    X_LevelDBImportLevel& level() { return *m_level; }

private:
    // Declared ahead of the level so that the scratch directory is removed only after the level is
    // gone.
    ScratchDir m_dir;
    std::unique_ptr<X_LevelDBImportLevel> m_level;
};

// The rooms go before the level they were built from, as the level runtime takes them down.
class XLevelRuntimeRoomTest : public ::testing::Test
{
protected:
    LoadedWorld& load(const WorldDesc& desc)
    {
        // Rooms are dropped first, then whichever level they came from. The old world is reset
        // explicitly because make_unique would otherwise build the new one while the old one still
        // exists.
        m_rooms.reset();
        m_edited.reset();
        m_world.reset();
        m_world = std::make_unique<LoadedWorld>(desc, sampleSharedDB());
        return *m_world;
    }
    EditedWorld& loadEdited(const WorldDesc& desc, const std::function<void(WrittenWorld&)>& edit)
    {
        m_rooms.reset();
        m_world.reset();
        m_edited.reset();
        m_edited = std::make_unique<EditedWorld>(desc, edit);
        return *m_edited;
    }

    RecordingEngine m_engine;
    std::unique_ptr<LoadedWorld> m_world;
    std::unique_ptr<EditedWorld> m_edited;
    // Last member, so it is destroyed first, ahead of both kinds of level and the engine, even
    // when a test ends early.
    X_LevelRuntimeRoomContainer m_rooms;
};

TEST_F(XLevelRuntimeRoomTest, roomsStandWithFramesBoxesExitsAndEngineMeshes)
{
    LoadedWorld& world = load(fourRooms());
    m_rooms.build(&world.level(), kUp);
    ASSERT_EQ(m_rooms.getRoomCount(), 4);
    ASSERT_EQ(m_rooms.getEngineMeshCount(), 4);
    for (int i = 0; i < 4; ++i) {
        X_LevelRuntimeRoom& room = *m_rooms.getRoom(i);
        SCOPED_TRACE(room.getName()->c_str());
        EXPECT_EQ(room.getIndex(), i);
        EXPECT_EQ(room.getLevelDBRoom(), &world.room(room.getName()->c_str()));
        ASSERT_EQ(room.getStaticMeshCount(), 1);
        // Each of the four rooms lists one mesh, so engine mesh i belongs to room i.
        EXPECT_EQ(room.getStaticMeshObject(0), m_rooms.getEngineMesh(i));
        EXPECT_EQ(room.getStaticMeshObject(0)->getName(), *room.getName()) << "engine meshes named after their room";
        EXPECT_TRUE(room.getStaticMeshObject(0)->getLocalTransform() == M_Matrix4x3Template<float>())
            << "drawn in the room's own frame, whatever the room's placement in the level";
        EXPECT_TRUE(world.tree(room.getName()->c_str()).hasQuadtrees());
        // The up vector carried back by the room's axes is the level's up.
        const V3 up = X_multiplyRowVector(*room.getUpVector(), *room.getInverseTransform());
        EXPECT_NEAR(up.x, 0.0f, 1e-5f);
        EXPECT_NEAR(up.y, 1.0f, 1e-5f);
        EXPECT_NEAR(up.z, 0.0f, 1e-5f);
        EXPECT_FALSE(room.hasSkyBox());
    }
    EXPECT_EQ(m_rooms.getRoom(0)->getExitCount(), 1);
    EXPECT_EQ(m_rooms.getRoom(1)->getExitCount(), 2);
    EXPECT_EQ(m_rooms.getRoom(3)->getExitCount(), 0);
    // B is turned about the vertical: up stays up. C is tilted by 20 degrees about x.
    const V3& turnedUp = *m_rooms.getRoom(1)->getUpVector();
    EXPECT_NEAR(turnedUp.y, 1.0f, 1e-5f);
    const V3& tiltedUp = *m_rooms.getRoom(2)->getUpVector();
    EXPECT_NEAR(tiltedUp.y, std::cos(20.0f * kRoomPi / 180.0f), 1e-5f);
    // The tilt moves the level's up partly onto the room's z axis: about 0.940 stays on y and
    // 0.342 goes to z. The absolute value leaves open which way the room leans.
    EXPECT_NEAR(std::fabs(tiltedUp.z), std::sin(20.0f * kRoomPi / 180.0f), 1e-5f);

    // Names of rooms in any case; the room's own look-ups go through the container.
    EXPECT_EQ(m_rooms.findRoomByName("b"), m_rooms.getRoom(1));
    // Asked through room A, the look-up still finds C, a room other than itself.
    EXPECT_EQ(m_rooms.getRoom(0)->findRoomByName("C"), m_rooms.getRoom(2));
    EXPECT_EQ(m_rooms.findRoomByName("E"), nullptr);
    EXPECT_EQ(m_rooms.getRoom(0)->getRuntimeRoomOf(&world.room("D")), m_rooms.getRoom(3));

    RoomDumpSink dump;
    m_rooms.getRoom(0)->dump(0);
    EXPECT_EQ(dump.m_text, "Room name [index]: A [0]\nRoom axes:\n  x(  1.00   0.00   0.00)\n"
                           "  y(  0.00   1.00   0.00)\n  z(  0.00   0.00   1.00)\n");
}

TEST_F(XLevelRuntimeRoomTest, theBoxIsTheVertexBoxGrownByAFifthAndRefusedBeyondFiveThousand)
{
    struct Case
    {
        float extent;
        bool loads;
    };
    // The limit applies to the vertex box before it is grown. Otherwise an extent of 5000 would
    // count as 6000 and be refused too.
    for (const Case c : {Case{5000.0f, true}, Case{5000.01f, false}}) {
        SCOPED_TRACE(c.extent);
        LoadedWorld& world = load(wideRoom(c.extent));
        if (c.loads) {
            m_rooms.build(&world.level(), kUp);
            EXPECT_EQ(m_rooms.getRoomCount(), 1);
        } else {
            try {
                m_rooms.build(&world.level(), kUp);
                // Reached only when build returns normally, so a missing refusal fails the test.
                ADD_FAILURE() << "built";
            } catch (X_LevelRuntimeRoomException_RoomBoundingBoxTooBig* e) {
                // The message gives the ungrown extents of the box.
                EXPECT_STREQ(e->getErrorMessage(), "Room 'Wide' has too big bounding box (5000.01 10.00 10.00)");
            }
            EXPECT_FALSE(m_rooms.isBuilt());
            EXPECT_EQ(m_rooms.getEngineMeshCount(), 0) << "a failed build leaves no engine mesh behind";
            // The quadtree side count is shared by the whole program, so zero shows that the
            // refused build gave back its search trees as well.
            EXPECT_EQ(X_LevelQuadtree::getSideCount(), 0);
        }
        m_rooms.reset();
    }

    WorldDesc desc;
    desc.addBox(desc.addRoom("Box"), {0, 0, 0}, {10, 20, 30});
    LoadedWorld& world = load(desc);
    m_rooms.build(&world.level(), kUp);
    const X_LevelRuntimeRoom& room = *m_rooms.getRoom(0);
    // Each side moves out by a tenth of the extent, which makes a fifth in all: 0 to 10 becomes -1
    // to 11, 0 to 20 becomes -2 to 22, and 0 to 30 becomes -3 to 33.
    EXPECT_NEAR(room.getBoxMin().x, -1.0f, 1e-4f);
    EXPECT_NEAR(room.getBoxMin().y, -2.0f, 1e-4f);
    EXPECT_NEAR(room.getBoxMin().z, -3.0f, 1e-4f);
    EXPECT_NEAR(room.getBoxMax().x, 11.0f, 1e-4f);
    EXPECT_NEAR(room.getBoxMax().y, 22.0f, 1e-4f);
    EXPECT_NEAR(room.getBoxMax().z, 33.0f, 1e-4f);
    EXPECT_TRUE(room.containsPoint(room.getBoxMax())) << "both bounds belong to the box";
    EXPECT_TRUE(room.containsPoint({room.getBoxMin().x, 5, 5}));
    EXPECT_FALSE(room.containsPoint({room.getBoxMax().x + 0.01f, 5, 5}));
    // The reach is measured from the room's origin to the farthest corner, here (11, 22, 33),
    // about 41.16. Half the diagonal of the box would be only about 22.4.
    EXPECT_NEAR(room.getBoxReach(), std::sqrt(11.0f * 11 + 22 * 22 + 33 * 33), 0.05f);
    V3 centre;
    EXPECT_NEAR(room.getBoxCentre(centre).z, 15.0f, 1e-4f);
}

TEST_F(XLevelRuntimeRoomTest, roomsWithoutAFrameAreRefusedByName)
{
    struct Case
    {
        const char* name;
        std::function<void(WrittenWorld&)> edit;
        const char* message;
    };
    const Case cases[] = {
        {"no static mesh", [](WrittenWorld& w) { w.level.rooms[1].staticMeshes.clear(); },
         "Room 'B' has no static mesh"},
        {"singular frame",
         [](WrittenWorld& w) {
             // Two equal rows make the determinant zero, so the frame has no inverse.
             w.level.staticMeshes[2].transform.R.row[2] = w.level.staticMeshes[2].transform.R.row[0];
         },
         "Room 'C' has a singular frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditedWorld& world = loadEdited(fourRooms(), c.edit);
        try {
            m_rooms.build(&world.level(), kUp);
            ADD_FAILURE() << "built";
        } catch (X_LevelRuntimeRoomException* e) {
            EXPECT_STREQ(e->getErrorMessage(), c.message);
        }
        // The rooms ahead of the refused one were sound, but they must not remain either: a build
        // gives all rooms or none.
        EXPECT_EQ(m_rooms.getRoomCount(), 0);
        EXPECT_EQ(m_rooms.getEngineMeshCount(), 0);
    }
}

// Room names come from the level file: a refusal and the dump repeat them with their unprintable bytes escaped.
TEST_F(XLevelRuntimeRoomTest, roomNamesAreRepeatedWithTheirUnprintableBytesEscaped)
{
    WorldDesc wide;
    // The hex escape ends at the bracket, which is no hex digit, so the name holds one unprintable
    // byte followed by plain text.
    wide.addBox(wide.addRoom("Wide\x1b[2J"), {0, 0, 0}, {5000.01f, 10, 10});
    try {
        m_rooms.build(&load(wide).level(), kUp);
        ADD_FAILURE() << "built";
    } catch (X_LevelRuntimeRoomException_RoomBoundingBoxTooBig* e) {
        // The doubled backslash stands for a single one: the byte comes out as four printable
        // characters.
        EXPECT_STREQ(e->getErrorMessage(), "Room 'Wide\\x1b[2J' has too big bounding box (5000.01 10.00 10.00)");
    }
    m_rooms.reset();

    WorldDesc box;
    box.addBox(box.addRoom("A\x1b[2J"), {0, 0, 0}, {10, 10, 10});
    m_rooms.build(&load(box).level(), kUp);
    RoomDumpSink dump;
    m_rooms.getRoom(0)->dump(0);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test; the room axes that follow are left unchecked.
    EXPECT_EQ(dump.m_text.rfind("Room name [index]: A\\x1b[2J [0]\n", 0), 0u) << dump.m_text;
}

TEST_F(XLevelRuntimeRoomTest, aStaticMeshTwoRoomsListIsNamedAfterTheLaterAndTheSecondIndexesPolygons)
{
    // B lists A's mesh first: A's engine mesh is named after B, and B's tree gets no key table of its own.
    EditedWorld& world = loadEdited(fourRooms(), [](WrittenWorld& w) { w.level.rooms[1].staticMeshes = {0, 1}; });
    m_rooms.build(&world.level(), kUp);
    // B is handled after A and its name replaces the one A gave to the shared mesh.
    EXPECT_EQ(m_rooms.getEngineMesh(0)->getName(), std::os("B"));
    EXPECT_EQ(m_rooms.getRoom(1)->getStaticMeshCount(), 2);
    // The runtime room returns the general level room; the cast to the importer's type is needed
    // to reach the collision tree.
    X_LevelDBImportBSP& treeB =
        *static_cast<X_LevelDBImportRoom*>(m_rooms.getRoom(1)->getLevelDBRoom())->getCollisionTree();
    int polygons = 0;
    int triangles = 0;
    for (int n = 0; n < treeB.getNodeCount(); ++n) {
        for (int side = 0; side < 2; ++side) {
            std::vector<X_LevelQuadtreeItem> items;
            // Each side of each node has its own quadtree, and each query gets a fresh stamp so
            // that it does not run under the previous one's.
            X_LevelQuadtree::nextQueryStamp();
            // The rectangle is far larger than the room, so the query takes in all that this side
            // holds.
            treeB.getQuadtree(n, side)->collectInRect(treeB, {-1e6f, -1e6f}, {1e6f, 1e6f}, items);
            for (const X_LevelQuadtreeItem& item : items) {
                (item.isPolygon() ? polygons : triangles) += 1;
            }
        }
    }
    EXPECT_GT(polygons, 0);
    // Without a key table the tree is indexed by whole polygons, so one triangle item would
    // already mean that B got a table. The count above keeps this from passing on empty trees.
    EXPECT_EQ(triangles, 0);
}

TEST_F(XLevelRuntimeRoomTest, theSampleDocksStandAsRuntimeRooms)
{
    O_MemoryFile file(DF_CONTENT_DIR "/data/SharedDB/Levels/Docks/docks.lvl");
    X_LevelDBImportLevel level(sampleSharedDB());
    level.load(file);
    {
        // The inner scope ends the rooms before the level, the same order the fixture keeps.
        X_LevelRuntimeRoomContainer rooms;
        rooms.build(&level, kUp);
        ASSERT_EQ(rooms.getRoomCount(), 3);
        EXPECT_EQ(rooms.findRoomByName("warehouse"), rooms.getRoom(1));
        EXPECT_EQ(rooms.getRoom(1)->getExitCount(), 2);
        for (int i = 0; i < rooms.getRoomCount(); ++i) {
            const X_LevelRuntimeRoom& room = *rooms.getRoom(i);
            EXPECT_EQ(room.getStaticMeshObject(0)->getName(), *room.getName());
            EXPECT_GT(room.getStaticMeshObject(0)->getTriangleMeshCount(), 0);
            V3 centre;
            EXPECT_TRUE(room.containsPoint(room.getBoxCentre(centre)));
            EXPECT_TRUE(static_cast<X_LevelDBImportRoom*>(room.getLevelDBRoom())->getCollisionTree()->hasQuadtrees());
        }
        // The warehouse is turned about the vertical: level up is still its up.
        EXPECT_NEAR(rooms.getRoom(1)->getUpVector()->y, 1.0f, 1e-5f);
    }
}

TEST_F(XLevelRuntimeRoomTest, aCeilingOfSkyMakesASkyRoom)
{
    LoadedWorld& world = load(skyRoom());
    // The material is changed on the loaded polygon before the build, so the rooms are built from
    // a ceiling that already has it.
    world.setMaterial("Sky.ceiling", sampleSharedDB()->getSurfaceMaterials()->find(std::os("sky")));
    m_rooms.build(&world.level(), kUp);
    EXPECT_TRUE(m_rooms.getRoom(0)->hasSkyBox());
}

TEST_F(XLevelRuntimeRoomTest, objectsAreFoundByExactNameLowerRoomFirstThenFrontOfTheList)
{
    LoadedWorld& world = load(fourRooms());
    m_rooms.build(&world.level(), kUp);
    // The markers are locals of the test, so they normally go before the fixture's rooms; the
    // reset near the end turns that order round on purpose.
    Marker inB(m_rooms.getRoom(1), {15, 1, 5}, M_Matrix3Template<float>(), 0);
    Marker first(m_rooms.getRoom(2), {15, 1, 15}, M_Matrix3Template<float>(), 0);
    Marker front(m_rooms.getRoom(2), {15, 1, 15}, M_Matrix3Template<float>(), 0);
    for (Marker* m : {&inB, &first, &front}) {
        m->setName(m == &inB ? "B-only" : "Twin");
        // Constructing a marker with a room is not relied on to list it: this call enters it in
        // the lists that the look-ups walk.
        m->updateRoomMemberships();
    }
    EXPECT_EQ(m_rooms.getRoom(2)->getFirstObjectLink()->getObject(), &front) << "entered at the head";
    EXPECT_EQ(m_rooms.findObjectByName("Twin"), &front);
    EXPECT_EQ(m_rooms.findObjectByName("twin"), nullptr) << "object names compare exactly";
    EXPECT_EQ(m_rooms.findObjectByName("B-only"), &inB);
    // This one is listed in B like the others, so a search for the empty name does come across an
    // object whose name is unset.
    Marker unnamed(m_rooms.getRoom(1), {15, 1, 5}, M_Matrix3Template<float>(), 0);
    unnamed.updateRoomMemberships();
    EXPECT_EQ(m_rooms.findObjectByName(""), nullptr) << "an unnamed object answers to no name";
    // The same name in a room of lower index wins.
    Marker lower(m_rooms.getRoom(0), {2, 1, 2}, M_Matrix3Template<float>(), 0);
    lower.setName("Twin");
    lower.updateRoomMemberships();
    EXPECT_EQ(m_rooms.findObjectByName("Twin"), &lower);
    // Taking the marker out of the level also takes it out of room A's list, and the search gets
    // as far as C again.
    lower.removeFromLevel();
    EXPECT_EQ(m_rooms.findObjectByName("Twin"), &front);

    // Rooms that go first leave the objects' entries unlinked, so the objects can still go safely.
    m_rooms.reset();
    // The entry itself stays, so the count is still 1, but its room is now null. Code that walks
    // an object's memberships has to allow for that.
    EXPECT_EQ(front.getRoomMembershipCount(), 1);
    EXPECT_EQ(front.getRoomMembership(0), nullptr);
}

} // namespace
