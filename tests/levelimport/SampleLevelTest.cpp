// The sample content's generated levels, loaded against the sample shared database and built in the order the
// runtime level builds them: import, each room's engine object and quadtrees, each dynamic mesh's, the build
// tables released, the statistics printed, the importer flushed.

#include "levelimport/X_LevelDBImportDynamicMesh.h"
#include "levelimport/X_LevelDBImportExit.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "levelimport/X_LevelDBImportRoom.h"
#include "levelimport/X_LevelQuadtree.h"
#include "tests/levelimport/ImportTestSupport.h"
#include "tests/levelimport/MeshBuildTestSupport.h"

#include "leveldb/X_LevelDBFSM.h"
#include "leveldb/X_LevelDBStartpoint.h"
#include "leveldb/X_LevelDBTrigger.h"
#include "shareddb/X_SharedDBSurfaceMaterial.h"

#include "O_Memory.h"
#include "O_MemoryFile.h"
#include "O_Profile.h"
#include "P_Camera.h"
#include "P_Primitive.h"
#include "P_Scene.h"
#include "P_VirtualObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {
using namespace meshtest;

// What one level file must hold. The position of a name in rooms is compared both with the place
// in the container's iteration and with the room number, so reordering the names breaks two
// checks.
struct SampleLevel
{
    // Relative to the shared database's Levels folder; it also labels the traces of failed checks.
    const char* file;
    std::vector<std::string> rooms; // in key order
    // Each entry of the exit container counts, so the two exits of a pair add two.
    int exits;
    bool door;
};

// The door test takes entry 0 by index, so the level with the door has to stay first.
const SampleLevel kLevels[] = {
    {"Docks/docks.lvl", {"Quay", "Warehouse", "Office"}, 4, true},
    {"Tutorial/tutorial.lvl", {"TrainingRoom"}, 0, false},
};

// DF_CONTENT_DIR has to be a string literal here, since it is joined to the path that follows it
// at compile time.
std::string levelPath(const SampleLevel& level)
{
    return std::string(DF_CONTENT_DIR "/data/SharedDB/Levels/") + level.file;
}

// What a test needs to inspect and later release one built object. The mesh that built the object
// also has to delete it, and mesh and tree are reached through the level, so no entry may be used
// once the level is gone.
struct Built
{
    P_VirtualObject* object;
    X_LevelDBStaticMesh* mesh;
    X_LevelDBImportBSP* tree;
};

// The runtime level's order of building.
std::vector<Built> buildLevel(X_LevelDBImportLevel& db)
{
    // Rooms are added first and in key order, dynamic meshes after them; the floor test relies on
    // this when it takes entry r as room r.
    std::vector<Built> built;
    {
        // The enclosing block ends this profile before the one for the dynamic meshes begins.
        O_Profile profile("Quadtree");
        for (const auto& [key, room] : db.getRoomContainer()->getEntries()) {
            auto* importRoom = static_cast<X_LevelDBImportRoom*>(room);
            // Only the first static mesh of a room is built; the room's tree gets its quadtrees
            // from that mesh alone.
            X_LevelDBStaticMesh* mesh = importRoom->getFirstStaticMesh();
            P_VirtualObject* object = mesh->buildEngineObject(room->getName().c_str());
            built.push_back({object, mesh, importRoom->getCollisionTree()});
            // Needs the object just built: the quadtrees take over the table in its user data,
            // which reads as null afterwards.
            importRoom->getCollisionTree()->buildQuadtrees(object, *mesh);
        }
    }
    {
        O_Profile profile("Quadtree (DYN)");
        for (const auto& [key, dynamicMesh] : db.getDynamicMeshContainer()->getEntries()) {
            // The same steps as for a room, but the mesh and the tree come from the dynamic mesh
            // and the object is named after its key.
            auto* importMesh = static_cast<X_LevelDBImportDynamicMesh*>(dynamicMesh);
            X_LevelDBStaticMesh* mesh = importMesh->getStaticMesh();
            P_VirtualObject* object = mesh->buildEngineObject(key.c_str());
            built.push_back({object, mesh, importMesh->getCollisionTree()});
            importMesh->getCollisionTree()->buildQuadtrees(object, *mesh);
        }
    }
    // Called on the class rather than on one tree, so it waits until the last tree of both loops
    // has its quadtrees.
    X_LevelDBImportBSP::releaseBuildTables();
    X_LevelDBImportStaticMesh::printStatistics();
    // The tests go on reading rooms, exits, animations and trees after this call, so the flush
    // must leave those in place.
    db.flush();
    return built;
}

// Adds to the base fixture the list of everything built from a sample level. It uses the base's
// engine and its m_db, but not its load or build, so the base has no objects of its own to release
// here.
class SampleLevelTest : public MeshBuildTest
{
protected:
    // Covers a test that a failed ASSERT ended before its own releaseBuilt. After a normal end the
    // list is empty and the level gone, so the second release does nothing but check the pools
    // again. It runs before the base's TearDown because that one also closes the engine the
    // objects were built with.
    void TearDown() override
    {
        releaseBuilt();
        MeshBuildTest::TearDown();
    }

    // Call it only with nothing built: replacing m_db destroys the former level, and entries left
    // in m_built would then point into it. The tests that loop over the levels therefore end each
    // pass with releaseBuilt.
    X_LevelDBImportLevel& loadSample(const SampleLevel& level)
    {
        // The file lives only for this call; what the tests read later has to come from the level
        // itself.
        O_MemoryFile file(levelPath(level).c_str());
        // The shared database is kept for the whole program, so surface material pointers found in
        // it stay comparable with those in the level.
        m_db = std::make_unique<X_LevelDBImportLevel>(importtest::sampleSharedDB());
        m_db->load(file);
        m_built = buildLevel(*m_db);
        return *m_db;
    }

    // Engine objects first, then the level with its trees: the last tree empties the quadtree pools.
    void releaseBuilt()
    {
        for (const Built& b : m_built) {
            b.mesh->deleteEngineObject(b.object);
        }
        m_built.clear();
        m_db.reset();
        // These counts belong to the class, not to one tree, so they reach zero only when no other
        // level with quadtrees is alive.
        EXPECT_EQ(X_LevelQuadtree::getSideCount(), 0);
        EXPECT_EQ(X_LevelQuadtree::getPooledCellCount(), 0u);
        EXPECT_EQ(X_LevelQuadtree::getPooledWordCount(), 0u);
    }

    std::vector<Built> m_built;
};

TEST_F(SampleLevelTest, roomsExitsAndStartPointsAreWhole)
{
    for (const SampleLevel& level : kLevels) {
        SCOPED_TRACE(level.file);
        X_LevelDBImportLevel& db = loadSample(level);
        ASSERT_EQ(db.getRoomContainer()->getCount(), static_cast<int>(level.rooms.size()));
        // Follows the iteration, so the first room in key order must carry number 0, the next
        // number 1, and so on.
        int number = 0;
        for (const auto& [key, room] : db.getRoomContainer()->getEntries()) {
            EXPECT_EQ(room->getName(), std::os(level.rooms[static_cast<std::size_t>(number)]));
            EXPECT_EQ(static_cast<X_LevelDBImportRoom*>(room)->getRoomNumber(), number);
            ++number;
        }

        ASSERT_EQ(db.getExitContainer()->getCount(), level.exits);
        for (const auto& [key, exit] : db.getExitContainer()->getEntries()) {
            SCOPED_TRACE(key.c_str());
            const auto& importExit = *static_cast<const X_LevelDBImportExit*>(exit);
            // An ASSERT, because the next line goes through this pointer.
            ASSERT_NE(exit->getPairedExit(), nullptr);
            EXPECT_EQ(exit->getPairedExit()->getPairedExit(), exit);
            EXPECT_NE(exit->getDestinationRoom(), nullptr);
            EXPECT_EQ(importExit.getHull().size(), 4u);
            // The cameras look through a portal whose corners run clockwise seen from the side its normal points
            // to: with x right, y up and z forward, the corners' turn then points back at that side.
            const std::vector<M_Vector3Template<float>>& hull = importExit.getHull();
            // Sums the cross products of neighbouring corners, which gives twice the outline's
            // area along its axis wherever the outline lies. The corners (0,0,0), (0,1,0),
            // (1,1,0), (1,0,0) run clockwise for a viewer at negative z and give (0,0,-2), which
            // points at that viewer.
            M_Vector3Template<float> turn;
            for (std::size_t i = 0; i < hull.size(); ++i) {
                // The remainder joins the last corner to the first; without that closing term the
                // sum would depend on the portal's position.
                turn += hull[i].cross(hull[(i + 1) % hull.size()]);
            }
            EXPECT_GT(turn.dot(exit->getNormal()), 0.0f) << "clockwise seen from the normal's side";
            const M_Matrix4x3Template<float>& inverse = importExit.getInverseTransform();
            // Samples the diagonal and the translation; isfinite turns down both infinity and NaN,
            // the usual marks of a failed inversion.
            for (const float value :
                 {inverse.R.row[0].x, inverse.R.row[1].y, inverse.R.row[2].z, inverse.t.x, inverse.t.y, inverse.t.z}) {
                EXPECT_TRUE(std::isfinite(value));
            }
            // Through the exit and back through its pair is where one started.
            M_Matrix4x3Template<float> roundTrip;
            roundTrip.multiply(exit->getTransform(), exit->getPairedExit()->getTransform());
            // Three different coordinates, so that swapped axes or a lost sign can't cancel out.
            const M_Vector3Template<float> p = roundTrip.transformPoint({1, 2, 3});
            EXPECT_NEAR(p.x, 1.0f, 1e-3f);
            EXPECT_NEAR(p.y, 2.0f, 1e-3f);
            EXPECT_NEAR(p.z, 3.0f, 1e-3f);
        }

        const X_LevelDBStartpoint* entry = db.getStartpointContainer()->find(std::os("Entry"));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->getKind(), 2);
        // Start points of kind 1 are counted as waypoints; each level must have at least one
        // besides its entry.
        int waypoints = 0;
        for (const auto& [key, startpoint] : db.getStartpointContainer()->getEntries()) {
            waypoints += startpoint->getKind() == 1 ? 1 : 0;
        }
        EXPECT_GE(waypoints, 1);
        // Empties the fixture for the next pass, as loadSample requires, and checks the pools once
        // for each level.
        releaseBuilt();
    }
}

TEST_F(SampleLevelTest, theDoorAndItsSwitchAreLinkedToTheirStateMachines)
{
    X_LevelDBImportLevel& db = loadSample(kLevels[0]);
    // A failed find would give null, and the cast keeps null as null, so the check below still
    // catches it.
    auto* door = static_cast<X_LevelDBImportDynamicMesh*>(db.getDynamicMeshContainer()->find(std::os("Door.DO")));
    ASSERT_NE(door, nullptr);
    EXPECT_GT(door->getCollisionTree()->getNodeCount(), 0);
    EXPECT_TRUE(door->getCollisionTree()->hasQuadtrees());
    ASSERT_EQ(door->getAnimations()->getCount(), 2);
    EXPECT_NE(door->getAnimations()->find(std::os("Open")), nullptr);
    EXPECT_NE(door->getAnimations()->find(std::os("Close")), nullptr);
    ASSERT_NE(door->getStateMachine(), nullptr);
    EXPECT_EQ(door->getStateMachine()->getName(), std::os("Door"));
    const X_LevelDBMessageList& states = door->getStateMachine()->getStateNames();
    // The size is asserted first because the two lines below index the list.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0], std::os("Closed"));
    EXPECT_EQ(states[1], std::os("Open"));

    const X_LevelDBTrigger* trigger = db.getTriggerContainer()->find(std::os("DoorSwitch.TRIGGER"));
    ASSERT_NE(trigger, nullptr);
    ASSERT_NE(trigger->getFSM(), nullptr);
    EXPECT_EQ(trigger->getFSM()->getName(), std::os("DoorSwitch"));
    EXPECT_FALSE(trigger->getFSM()->getOtherHandlers().empty());
}

TEST_F(SampleLevelTest, everyTreeHasQuadtreesAndAFloorRectangleFindsItsTriangles)
{
    for (const SampleLevel& level : kLevels) {
        SCOPED_TRACE(level.file);
        loadSample(level);
        // Looked up in the same database the level was loaded with, so the items below can be
        // compared by pointer.
        const X_SharedDBSurfaceMaterial* concrete =
            importtest::sampleSharedDB()->getSurfaceMaterials()->find(std::os("concrete"));
        ASSERT_NE(concrete, nullptr);
        for (const Built& b : m_built) {
            EXPECT_EQ(b.object->getUserDataPointer(), nullptr) << "the key table went to the quadtrees";
            ASSERT_TRUE(b.tree->hasQuadtrees());
            // A node has one quadtree for each of its two sides and either may have no cells, so
            // only the sum over the whole tree is required to be positive.
            int withCells = 0;
            for (int n = 0; n < b.tree->getNodeCount(); ++n) {
                withCells += b.tree->getQuadtree(n, 0)->hasCells() + b.tree->getQuadtree(n, 1)->hasCells();
            }
            EXPECT_GT(withCells, 0);
        }
        // Each room's floor lies in its frame's y = 0 plane with a corner at the frame's origin: the node of that
        // plane finds the floor's triangles in a rectangle around the origin, whichever way the room is turned.
        for (std::size_t r = 0; r < level.rooms.size(); ++r) {
            SCOPED_TRACE(level.rooms[r]);
            // Valid because buildLevel stores the rooms ahead of the dynamic meshes.
            X_LevelDBImportBSP& tree = *m_built[r].tree;
            int triangles = 0;
            for (int n = 0; n < tree.getNodeCount(); ++n) {
                const M_Plane3Template<float>& plane = tree.getNode(n).getPlane();
                // Keeps planes whose normal lies within about 2.6 degrees of straight up and whose
                // point is no more than 0.001 from height 0. Ceilings, walls and raised surfaces
                // are passed over.
                if (plane.getNormal().y < 0.999f || std::fabs(plane.getPoint().y) > 1e-3f) {
                    continue;
                }
                const X_LevelQuadtree& quadtree = *tree.getQuadtree(n, 0);
                M_Vector2Template<float> min;
                M_Vector2Template<float> max;
                // The rectangle is two-dimensional while the corners are points in space, so the
                // quadtree's own widen has to bring them into its coordinates after the reset.
                X_LevelQuadtree::resetBoundingBox(min, max);
                for (const M_Vector3Template<float>& corner :
                     {M_Vector3Template<float>(-1.5f, 0, -1.5f), M_Vector3Template<float>(1.5f, 0, 1.5f)}) {
                    quadtree.widen(min, max, corner);
                }
                std::vector<X_LevelQuadtreeItem> items;
                X_LevelQuadtree::nextQueryStamp();
                quadtree.collectInRect(tree, min, max, items);
                for (const X_LevelQuadtreeItem& item : items) {
                    // Whole polygons can be among the items too; just the triangles are counted
                    // and checked for their material.
                    if (!item.isPolygon()) {
                        ++triangles;
                        EXPECT_EQ(item.getSurfaceMaterial(), concrete);
                    }
                }
            }
            // Counted over all matching nodes of the room, so one of them finding a triangle is
            // enough.
            EXPECT_GT(triangles, 0);
        }
        releaseBuilt();
    }
}

TEST_F(SampleLevelTest, theSceneRendersOnTheRecordingDriver)
{
    for (const SampleLevel& level : kLevels) {
        SCOPED_TRACE(level.file);
        loadSample(level);
        P_Scene scene;
        P_Camera camera;
        camera.addTo(&scene);
        for (const Built& b : m_built) {
            b.object->addTo(&scene);
        }
        // Drops what loading and building recorded, so the calls read below come from this one
        // frame.
        RecordingLog::instance().clear();
        m_engine->driver().beginScene();
        scene.render(&camera);
        m_engine->driver().endScene();
        // A set of addresses, so an object processed several times counts once.
        std::set<const void*> drawn;
        for (const RecordedCall* call : RecordingLog::instance().all("process")) {
            drawn.insert(call->object);
        }
        for (const Built& b : m_built) {
            EXPECT_GT(b.object->getTriangleMeshCount(), 0);
            // Objects and camera leave the scene before releaseBuilt deletes the objects and
            // before the scene itself ends with this pass.
            b.object->remove();
        }
        EXPECT_FALSE(drawn.empty()) << "the camera at the origin sees the first room";
        camera.remove();
        releaseBuilt();
    }
}

TEST_F(SampleLevelTest, aBuiltAndReleasedLevelGivesBackEverythingItTook)
{
    // Recorded calls would take memory of their own and blur the count of what the level holds.
    RecordingLog::instance().setEnabled(false);
    for (const SampleLevel& level : kLevels) {
        SCOPED_TRACE(level.file);
        // One whole life of a level. The statistics are printed again after the release, as the
        // base fixture's TearDown does once its level is gone.
        const auto round = [&] {
            loadSample(level);
            releaseBuilt();
            X_LevelDBImportStaticMesh::printStatistics();
        };
        // The first rounds fill what lives for the process (labels, decoders, the capacities of the engine's lists).
        for (int i = 0; i < 3; ++i) {
            round();
        }
        // News minus deletes is what is still held. A round with 500 of each leaves the figure
        // alone; 500 against 499 raises it by one.
        const std::int64_t outstanding = O_Memory::getNewCount() - O_Memory::getDeleteCount();
        // Both rounds are compared with the same starting figure, so a loss in every round shows
        // in the first and doubles in the second.
        for (int i = 0; i < 2; ++i) {
            round();
            EXPECT_EQ(O_Memory::getNewCount() - O_Memory::getDeleteCount(), outstanding) << "round " << i;
        }
    }
    // Reached even after a failed check, since the rounds use EXPECT and never return early;
    // otherwise later tests would find the log off.
    RecordingLog::instance().setEnabled(true);
}

} // namespace
