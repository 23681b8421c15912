/*
 * Loads levels built in memory through X_LevelDBImportLevel and checks what the importer leaves
 * behind: the classes of its records, their lifetime, their numbering, the reported progress and
 * the result of a failed load. Most tests take the ImportDesc from sampleImport(), change a few
 * fields, turn it into a file and load that into an importer local to the test. The fixture holds
 * the recording loading screen and the last sample file, so both outlive the importer.
 * Table-driven tests begin each row with a fresh description, because the rows edit it in place.
 */
#include "levelimport/X_LevelDBImportLevel.h"

#include "levelimport/X_LevelDBImportDynamicMesh.h"
#include "levelimport/X_LevelDBImportExit.h"
#include "levelimport/X_LevelDBImportLevelObjects.h"
#include "levelimport/X_LevelDBImportMaterial.h"
#include "levelimport/X_LevelDBImportMeshPolygon.h"
#include "levelimport/X_LevelDBImportRoom.h"
#include "levelimport/X_LevelDBImportStaticMesh.h"
#include "tests/levelimport/ImportTestSupport.h"
#include "tests/support/RecordingLoadingScreen.h"

#include "leveldb/X_LevelDBException.h"

#include "shareddb/X_SharedDBSurfaceMaterial.h"

#include "O_Memory.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
using namespace importtest;
using testsupport::ProgressStep;
using leveltest::failureOf;
using leveltest::NamedFile;

// Tells whether a record found through its base class is really a T. A null pointer gives false,
// so a record that was not found fails the check instead of crashing it.
template <class T, class U> bool is(const U* object)
{
    return object && dynamic_cast<const T*>(object) != nullptr;
}

// Googletest builds a new fixture object for each test, so the recorded steps and the file start
// out empty. Within one test they carry over from load to load, and a test that loads more than
// once must clear the steps itself.
class XLevelDBImportLevelTest : public ::testing::Test
{
protected:
    // The steps the import reported to the loading screen.
    std::vector<ProgressStep>& progressSteps() { return m_loadingScreen.steps; }

    // The sample level loaded through the importer.
    void loadSample(X_LevelDBImportLevel& db, const ImportDesc& desc = sampleImport())
    {
        // The assignment drops the file of the previous call, so after a second loadSample() only
        // the newest file is still there.
        m_file = importFile("sample.lvl", desc);
        db.load(m_file->file());
    }

    testsupport::RecordingLoadingScreen m_loadingScreen;
    // Kept as a member so that the file stays alive after loadSample() returns, for as long as the
    // test uses the importer.
    std::unique_ptr<NamedFile> m_file;
};

// The import classes derive from the leveldb ones and the getters return base pointers, so a
// container that created plain base records would still compile and load. Only the dynamic type
// checked here shows the difference.
TEST_F(XLevelDBImportLevelTest, everyContainerAndRecordOfALoadedLevelIsOfItsImportClass)
{
    X_LevelDBImportLevel db;
    loadSample(db);
    struct Case
    {
        const char* what;
        // Takes the level as const, so the checks go through the const getters and cannot alter
        // the level that the following rows share.
        std::function<bool(const X_LevelDBImportLevel&)> isImport;
    };
    const std::vector<Case> cases = {
        {"material category and material",
         [](const X_LevelDBImportLevel& l) {
             const X_LevelDBMaterialCategory* category = l.getMaterialContainer()->find("concrete");
             // The order of the operands matters here and in the rows below: is<> turns false on a
             // null category, and && then stops before category->find() would dereference it.
             return is<X_LevelDBImportMaterialContainer>(l.getMaterialContainer()) &&
                    is<X_LevelDBImportMaterialCategory>(category) &&
                    is<X_LevelDBImportMaterial>(category->find("Floor"));
         }},
        {"texture image",
         [](const X_LevelDBImportLevel& l) {
             const X_LevelDBTextureImageContainer* images = l.getMaterialContainer()->getTextureImageContainer();
             return is<X_LevelDBImportTextureImageContainer>(images) &&
                    is<X_LevelDBImportTextureImage>(images->find("floor"));
         }},
        {"lightmap",
         [](const X_LevelDBImportLevel& l) {
             return is<X_LevelDBImportLightmapContainer>(l.getLightmapContainer()) &&
                    is<X_LevelDBImportLightmap>(l.getLightmapContainer()->find(0));
         }},
        {"exit",
         [](const X_LevelDBImportLevel& l) {
             return is<X_LevelDBImportExitContainer>(l.getExitContainer()) &&
                    is<X_LevelDBImportExit>(l.getExitContainer()->find("CellarToHall"));
         }},
        {"static mesh and its polygons",
         [](const X_LevelDBImportLevel& l) {
             const X_LevelDBStaticMesh* mesh = l.getStaticMeshContainer()->find(0);
             // Container, mesh, polygon container and polygon are checked from the outside in, so
             // each dereference follows the check of the pointer it uses.
             return is<X_LevelDBImportStaticMeshContainer>(l.getStaticMeshContainer()) &&
                    is<X_LevelDBImportStaticMesh>(mesh) &&
                    is<X_LevelDBImportMeshPolygonContainer>(mesh->getPolygons()) &&
                    is<X_LevelDBImportMeshPolygon>(mesh->getPolygons()->find(1));
         }},
        {"static light",
         [](const X_LevelDBImportLevel& l) {
             return is<X_LevelDBImportStaticLightContainer>(l.getStaticLightContainer()) &&
                    is<X_LevelDBImportStaticLight>(l.getStaticLightContainer()->find("Lamp"));
         }},
        {"start point",
         [](const X_LevelDBImportLevel& l) {
             return is<X_LevelDBImportStartpointContainer>(l.getStartpointContainer()) &&
                    is<X_LevelDBImportStartpoint>(l.getStartpointContainer()->find("Entry"));
         }},
        {"state machine",
         [](const X_LevelDBImportLevel& l) {
             return is<X_LevelDBImportFSMContainer>(l.getFSMContainer()) &&
                    is<X_LevelDBImportFSM>(l.getFSMContainer()->find("Door1"));
         }},
        {"character",
         [](const X_LevelDBImportLevel& l) {
             return is<X_LevelDBImportCharacterContainer>(l.getCharacterContainer()) &&
                    is<X_LevelDBImportCharacter>(l.getCharacterContainer()->find("Guard"));
         }},
        {"trigger",
         [](const X_LevelDBImportLevel& l) {
             return is<X_LevelDBImportTriggerContainer>(l.getTriggerContainer()) &&
                    is<X_LevelDBImportTrigger>(l.getTriggerContainer()->find("Door1.TRIGGER"));
         }},
        {"dynamic mesh, its mesh, polygons and animations",
         [](const X_LevelDBImportLevel& l) {
             const X_LevelDBDynamicMesh* lift = l.getDynamicMeshContainer()->find("Lift.DO");
             // The lift owns a static mesh of its own, outside the static mesh container, so that
             // mesh, its polygons and the animations need checks separate from the rows above.
             return is<X_LevelDBImportDynamicMeshContainer>(l.getDynamicMeshContainer()) &&
                    is<X_LevelDBImportDynamicMesh>(lift) && is<X_LevelDBImportStaticMesh>(lift->getStaticMesh()) &&
                    is<X_LevelDBImportMeshPolygon>(lift->getStaticMesh()->getPolygons()->find(0)) &&
                    is<X_LevelDBImportDynamicMeshAnimationContainer>(lift->getAnimations()) &&
                    is<X_LevelDBImportDynamicMeshAnimation>(lift->getAnimations()->find("Up"));
         }},
        {"level item",
         [](const X_LevelDBImportLevel& l) {
             return is<X_LevelDBImportLevelItemContainer>(l.getLevelItemContainer()) &&
                    is<X_LevelDBImportLevelItem>(l.getLevelItemContainer()->find("Medkit"));
         }},
        {"point light",
         [](const X_LevelDBImportLevel& l) {
             return is<X_LevelDBImportStaticPointLightContainer>(l.getStaticPointLightContainer()) &&
                    is<X_LevelDBImportStaticPointLight>(l.getStaticPointLightContainer()->find(0));
         }},
        {"room and its properties",
         [](const X_LevelDBImportLevel& l) {
             const X_LevelDBRoom* room = l.getRoomContainer()->find(1);
             return is<X_LevelDBImportRoomContainer>(l.getRoomContainer()) && is<X_LevelDBImportRoom>(room) &&
                    is<X_LevelDBImportRoomProperties>(room->getProperties());
         }},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the text of the
    // row tells which record had the wrong class.
    for (const Case& c : cases) {
        EXPECT_TRUE(c.isImport(db)) << c.what;
    }
}

// Creates and destroys the importer six times through a pointer to the base class and compares
// allocation counts. This relies on virtual destructors all the way down: a record destroyed as
// its base type would leave its own members allocated.
TEST_F(XLevelDBImportLevelTest, deletedThroughTheBaseClassEveryImportRecordIsDestroyed)
{
    const ImportDesc desc = sampleImport();
    // Written once, before any measuring, so that building the file does not show up in the counts
    // of the rounds.
    NamedFile file("sample.lvl", [&desc](O_MemoryFile& f) { lw::writeImportLevel(f, desc.level, desc.geometry); });
    // The recorded progress steps are the test's own allocations.
    const auto outstanding = [this] {
        progressSteps().clear();
        progressSteps().shrink_to_fit();
        return O_Memory::getNewCount() - O_Memory::getDeleteCount();
    };
    // Taken as a base so that the checks below compare differences and do not depend on the count
    // being zero at this point.
    const int polygonsBefore = X_LevelDBImportMeshPolygon::getLiveCount();
    // Process-wide caches come to life during the first rounds and stay; later rounds must leave nothing.
    std::vector<std::int64_t> leftOver;
    // The rounds fill leftOver[0] to leftOver[5], and only the last two are checked. The first
    // four may leave something behind for the caches.
    for (int round = 0; round < 6; ++round) {
        const std::int64_t before = outstanding();
        std::unique_ptr<X_LevelDBLevel> db = std::make_unique<X_LevelDBImportLevel>();
        db->load(file.file());
        // Loading moves the position in the file. Without the rewind the next round would start
        // reading where this one stopped.
        file.file().seek(0, O_MemoryFile::kSeekBegin);
        // Two floors of two polygons in the rooms' meshes and two in the lift.
        EXPECT_EQ(X_LevelDBImportMeshPolygon::getLiveCount(), polygonsBefore + 6);
        db.reset();
        EXPECT_EQ(X_LevelDBImportMeshPolygon::getLiveCount(), polygonsBefore);
        // The difference is computed before push_back() can enlarge the vector, and the next round
        // takes its base afterwards, so the growth of leftOver falls between two measurements.
        leftOver.push_back(outstanding() - before);
    }
    // Exits' hulls, rooms' and dynamic meshes' trees: whatever an import record owns went with it.
    EXPECT_EQ(leftOver[4], 0);
    EXPECT_EQ(leftOver[5], 0);
}

// Room numbers count from 0 in ascending order of the keys. The file holds the keys 5, 2 and 9,
// which sort to 2, 5 and 9, so the room with key 5 gets number 1 although it comes first in the
// file.
TEST_F(XLevelDBImportLevelTest, roomsTakeTheirNumbersInKeyOrderNotFileOrder)
{
    ImportDesc desc = sampleImport();
    desc.level.rooms[0].key = 5;
    desc.level.rooms[1].key = 2;
    lw::RoomDesc third;
    third.key = 9;
    third.name = "Attic";
    desc.level.rooms.push_back(third);
    X_LevelDBImportLevel db;
    loadSample(db, desc);
    const auto numberOf = [&db](int key) {
        // The number belongs to the import class while find() returns the base type. The cast is
        // unchecked and relies on the container creating import rooms, which the class test above
        // verifies.
        return static_cast<X_LevelDBImportRoom*>(db.getRoomContainer()->find(key))->getRoomNumber();
    };
    EXPECT_EQ(numberOf(5), 1);
    EXPECT_EQ(numberOf(2), 0);
    EXPECT_EQ(numberOf(9), 2);
}

// Compares the whole list of steps, so a missing, additional or reordered step fails the test as
// well as a wrong fraction.
TEST_F(XLevelDBImportLevelTest, loadingReportsEveryPhaseInFileOrder)
{
    struct Case
    {
        const char* what;
        // Edits the sample description in place before it is written to the file.
        std::function<void(ImportDesc&)> change;
        std::vector<ProgressStep> expected;
    };
    // A fraction is the number of items done divided by the number in the phase. With the two
    // categories added here there are four, hence steps of 0.25, while three images give thirds
    // and two room meshes give halves. An empty level reports no image, category or static mesh
    // steps, but four containers still report 1.0.
    const std::vector<Case> cases = {
        {"the sample with four categories: per image, per category (not per material), per room mesh",
         [](ImportDesc& d) {
             d.level.materials.categories.push_back({"stone", {}});
             d.level.materials.categories.push_back({"water", {}});
         },
         {{"X_LEVELDB_TI_LOAD", 1.0f / 3},
          {"X_LEVELDB_TI_LOAD", 2.0f / 3},
          {"X_LEVELDB_TI_LOAD", 1.0f},
          {"X_LEVELDB_MC_LOAD", 0.25f},
          {"X_LEVELDB_MC_LOAD", 0.5f},
          {"X_LEVELDB_MC_LOAD", 0.75f},
          {"X_LEVELDB_MC_LOAD", 1.0f},
          {"X_LEVELDB_LC_LOAD", 1.0f},
          {"X_LEVELDB_SMC_LOAD", 0.5f},
          {"X_LEVELDB_SMC_LOAD", 1.0f},
          {"X_LEVELDB_FSMC_LOAD", 1.0f},
          {"X_LEVELDB_DMC_LOAD", 1.0f},
          {"X_LEVELDB_RC_LOAD", 1.0f}}},
        {"an empty level still completes the container phases",
         [](ImportDesc& d) { d = ImportDesc(); },
         {{"X_LEVELDB_LC_LOAD", 1.0f},
          {"X_LEVELDB_FSMC_LOAD", 1.0f},
          {"X_LEVELDB_DMC_LOAD", 1.0f},
          {"X_LEVELDB_RC_LOAD", 1.0f}}},
    };
    for (const Case& c : cases) {
        ImportDesc desc = sampleImport();
        c.change(desc);
        // The loading screen is shared by all rows, so the steps of the previous row have to go
        // before the next load.
        progressSteps().clear();
        X_LevelDBImportLevel db;
        loadSample(db, desc);
        EXPECT_EQ(progressSteps(), c.expected) << c.what;
    }
}

// The next free index stays at 0 although key 0 is taken by a loaded lightmap, so after a load it
// does not tell which keys are in use.
TEST_F(XLevelDBImportLevelTest, loadingLightmapsLeavesTheNextFreeIndexAsItWas)
{
    X_LevelDBImportLevel db;
    loadSample(db);
    ASSERT_NE(db.getLightmapContainer()->find(0), nullptr);
    EXPECT_EQ(db.getLightmapContainer()->getNextFreeIndex(), 0);
}

// Guards against progress counters that outlive an importer. If the count of images went on from
// the first load, the first step of the second would not be one third.
TEST_F(XLevelDBImportLevelTest, aSecondLoadCountsItsPhasesFromTheStart)
{
    {
        X_LevelDBImportLevel db;
        loadSample(db);
    }
    // Removes what the first load reported, so that front() below is the first step of the second
    // load.
    progressSteps().clear();
    X_LevelDBImportLevel db;
    loadSample(db);
    ASSERT_FALSE(progressSteps().empty());
    EXPECT_EQ(progressSteps().front(), (ProgressStep{"X_LEVELDB_TI_LOAD", 1.0f / 3}));
}

// flush() drops the data needed only for building and keeps the records themselves. The mesh
// pointers taken before the call are used after it, so the test also depends on flush() leaving
// those objects in place.
TEST_F(XLevelDBImportLevelTest, flushReleasesTheBuildDataAndKeepsRecordsTransformsAndGeometry)
{
    X_LevelDBImportLevel db;
    loadSample(db);
    const std::size_t polygons = db.getGeometry().getPolygons().size();
    X_LevelDBStaticMesh* floor = db.getStaticMeshContainer()->find(1);
    X_LevelDBStaticMesh* lift = db.getDynamicMeshContainer()->find("Lift.DO")->getStaticMesh();
    // A copy, not a reference, so the comparison after flush() is against the old value.
    const M_Matrix4x3Template<float> transform = floor->getTransform();
    // Makes sure there was something to release. Otherwise the checks for emptiness below would
    // pass without flush() doing anything.
    ASSERT_FALSE(floor->getPolygons()->getVectorMap().empty());

    db.flush();

    EXPECT_FALSE(db.getMaterialContainer()->getTextureImageContainer()->find("floor")->hasData());
    EXPECT_FALSE(db.getLightmapContainer()->find(0)->hasData());
    // One mesh from the static mesh container and the one owned by the lift, because flush() has
    // to reach both places.
    for (X_LevelDBStaticMesh* mesh : {floor, lift}) {
        EXPECT_EQ(mesh->getVertexCount(), 0);
        EXPECT_TRUE(mesh->getNormals().empty());
        EXPECT_EQ(mesh->getPolygons()->getCount(), 0);
        EXPECT_TRUE(mesh->getPolygons()->getVectorMap().empty());
    }
    EXPECT_EQ(floor->getTransform(), transform);
    EXPECT_TRUE(db.getStaticMeshContainer()->getCornerStore().empty());
    // Empty is not enough: a cleared vector keeps its buffer, and a capacity of 0 shows that the
    // memory was given back.
    EXPECT_EQ(db.getStaticMeshContainer()->getCornerStore().capacity(), 0u);
    EXPECT_NE(db.getExitContainer()->find("HallToCellar"), nullptr);
    EXPECT_NE(db.getMaterialContainer()->findMaterial("metal", "Grate"), nullptr);
    EXPECT_EQ(db.getGeometry().getPolygons().size(), polygons);
}

// Exceptions are thrown as pointers to shared instances, so comparing addresses proves that the
// importer passed on the original exception and did not raise another. The catch block must not
// delete the pointer.
TEST_F(XLevelDBImportLevelTest, aFailureInTheLevelRecordFlushesAndPassesTheSameExceptionOn)
{
    ImportDesc desc = sampleImport();
    // The middle row is all zeros, so the determinant is 0 and the rotation has no inverse. Only
    // the second exit is spoiled; the first is still valid.
    desc.level.exits[1].transform.R = M_Matrix3Template<float>(1, 0, 0, 0, 0, 0, 0, 0, 1);
    NamedFile file("singular.lvl", [&desc](O_MemoryFile& f) { lw::writeImportLevel(f, desc.level, desc.geometry); });
    X_LevelDBImportLevel db;
    // Stays null if load() throws nothing, which makes the comparison below fail.
    O_Exception* caught = nullptr;
    try {
        db.load(file.file());
    } catch (O_Exception* e) {
        caught = e;
    }
    EXPECT_EQ(caught, &O_Exception::instance<X_LevelDBException_BadRecord>());
    // Read before the exits; a failed read leaves the level empty, so nothing of them is kept.
    const X_LevelDBTextureImage* floor = db.getMaterialContainer()->getTextureImageContainer()->find("floor");
    EXPECT_EQ(floor, nullptr);
    const X_LevelDBLightmap* lightmap = db.getLightmapContainer()->find(0);
    EXPECT_EQ(lightmap, nullptr);
}

// The counterpart of the test above: a failure in the geometry leaves the level from the earlier
// load as it was, while a failure in the level record empties it. The importer therefore has to
// get through the geometry before it touches the old records.
TEST_F(XLevelDBImportLevelTest, aFailureInTheGeometryPassesOnWithoutFlush)
{
    X_LevelDBImportLevel db;
    loadSample(db);
    NamedFile broken("broken.lvl", [](O_MemoryFile& f) {
        f.writeTag(28);
        f << 1000000; // vertices the file does not hold
    });
    const std::string text = failureOf<X_LevelDBException_BadCount>([&] { db.load(broken.file()); });
    EXPECT_NE(text.find("broken.lvl"), std::string::npos) << text;
    // What the first load read is still there: nothing was flushed.
    EXPECT_EQ(db.getStaticMeshContainer()->find(0)->getVertexCount(), 4);
    EXPECT_TRUE(db.getLightmapContainer()->find(0)->hasData());
}

// A load error must lead the reader to the file, the owning record and the broken reference, so
// each row lists pieces of text that all have to occur in the message.
TEST_F(XLevelDBImportLevelTest, brokenFilesNameTheFileAndTheRecord)
{
    struct Case
    {
        const char* what;
        std::function<void(ImportDesc&)> breakIt;
        std::vector<std::string> expected; // parts of the text
    };
    // The messages count collision polygons within their owner, while the description holds one
    // flat list with two for each owner. Index 1 is polygon 1 of room 0, index 2 is polygon 0 of
    // room 1, and index 5 is polygon 1 of the lift. In the last row the second line of the matrix
    // is twice the first, so its determinant is 0.
    const std::vector<Case> cases = {
        {"geometry counts beyond the file",
         [](ImportDesc& d) { d.geometry.vertices.clear(); },
         {"level geometry", "vertex"}},
        {"a room's collision polygon names a static mesh that does not exist",
         [](ImportDesc& d) { d.geometry.polygons[1].staticMeshKey = 7; },
         {"room 0 ('Cellar')", "collision polygon 1", "static mesh 7 does not exist"}},
        {"a room's collision polygon names a mesh polygon its static mesh lacks",
         [](ImportDesc& d) { d.geometry.polygons[2].meshPolygonKey = 9; },
         {"room 1 ('Hall')", "collision polygon 0", "static mesh 1 has no mesh polygon 9"}},
        {"a dynamic mesh's collision polygon names a mesh polygon the mesh lacks",
         [](ImportDesc& d) { d.geometry.polygons[5].meshPolygonKey = 4; },
         {"dynamic mesh 'Lift.DO'", "collision polygon 1", "no mesh polygon 4"}},
        {"an exit whose rotation is singular",
         [](ImportDesc& d) { d.level.exits[0].transform.R = M_Matrix3Template<float>(1, 2, 3, 2, 4, 6, 0, 0, 1); },
         {"X_LevelDBExitContainer", "'CellarToHall'", "singular"}},
    };
    for (const Case& c : cases) {
        ImportDesc desc = sampleImport();
        c.breakIt(desc);
        NamedFile file("broken.lvl", [&desc](O_MemoryFile& f) {
            // The first row empties the vertices only as a signal to write this short file. The
            // early return leaves out the level record, so the count has nothing behind it.
            if (desc.geometry.vertices.empty()) {
                // A vertex count the file cannot hold, in place of the geometry.
                f.writeTag(28);
                f << 1000000;
                return;
            }
            lw::writeImportLevel(f, desc.level, desc.geometry);
        });
        X_LevelDBImportLevel db;
        const std::string text = failureOf<X_LevelDBException>([&] { db.load(file.file()); });
        EXPECT_NE(text.find("broken.lvl"), std::string::npos) << c.what << ": " << text;
        for (const std::string& part : c.expected) {
            EXPECT_NE(text.find(part), std::string::npos) << c.what << ": " << text;
        }
    }
}

// Polygons 0 and 1 belong to the cellar, 2 and 3 to the hall, 4 and 5 to the lift. Polygon 1 has
// the unknown material index, so it falls back to the default surface material.
TEST_F(XLevelDBImportLevelTest, withTheSharedDatabaseEveryCollisionPolygonTakesItsSurfaceMaterialAndMask)
{
    // The hall's floor and the lift are painted with a category of water, which only small projectiles pass
    // through; one of the cellar's triangles names a material index the level lacks.
    ImportDesc desc = sampleImport();
    // The category is named in the index table, the name table and the category list, and all
    // three have to change together for the material to be found.
    desc.level.materials.indexTable[1].second.category = "water";
    desc.level.materials.nameTable[1].first.category = "water";
    // Spelled with a capital, unlike in the two tables, and the polygons are still expected to get
    // the water surface.
    desc.level.materials.categories[1].key = "Water";
    desc.level.staticMeshes[0].polygons[1].materialIndex = 99;
    X_LevelDBImportLevel db(sampleSharedDB());
    loadSample(db, desc);

    const auto& polygons = db.getGeometry().getPolygons();
    // The loop below indexes the expected list with the same counter, so a different size must end
    // the test here.
    ASSERT_EQ(polygons.size(), 6u);
    // The two masks share no bit: 0x4F has bits 0 to 3 and 6 set, 0x20 only bit 5.
    const std::vector<std::pair<const char*, unsigned>> expected = {{"concrete", 0x4Fu}, {"default", 0x4Fu},
                                                                    {"water", 0x20u},    {"water", 0x20u},
                                                                    {"water", 0x20u},    {"water", 0x20u}};
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        // ASSERT, because the next line dereferences the material.
        ASSERT_NE(polygons[i].getMaterial(), nullptr) << i;
        EXPECT_EQ(polygons[i].getMaterial()->getName(), expected[i].first) << i;
        EXPECT_EQ(polygons[i].getMask().getBits(), expected[i].second) << i;
    }
}

TEST_F(XLevelDBImportLevelTest, withoutASharedDatabaseNoPolygonGetsAMaterialAndEveryMaskStaysFull)
{
    X_LevelDBImportLevel db;
    loadSample(db);
    // With no polygons the loop would check nothing and the test would still pass.
    ASSERT_FALSE(db.getGeometry().getPolygons().empty());
    for (const X_LevelPolygon& polygon : db.getGeometry().getPolygons()) {
        EXPECT_EQ(polygon.getMaterial(), nullptr);
        EXPECT_EQ(polygon.getMask(), X_CollisionMask::all);
    }
}

// save() and write() differ by the description of the collision tree, which takes 16 bytes. The
// second half loads the saved bytes into a separate record and checks that the description came
// back.
TEST_F(XLevelDBImportLevelTest, aDynamicMeshSavedKeepsItsTreeDescriptionAndWrittenOmitsIt)
{
    X_LevelDBImportLevel db;
    loadSample(db);
    auto& lift = static_cast<X_LevelDBImportDynamicMesh&>(*db.getDynamicMeshContainer()->find("Lift.DO"));
    O_MemoryFile saved;
    lift.save(saved);
    O_MemoryFile written;
    lift.write(written);
    EXPECT_EQ(saved.getSize(), written.getSize() + 16u);

    X_LevelDBImportDynamicMesh copy;
    // The copy belongs to no container, so the level and the corner store that its mesh and
    // polygons use have to be set by hand before load().
    copy.setLevel(&db);
    copy.getStaticMesh()->setLevel(&db);
    copy.getStaticMesh()->getPolygons()->setCornerStore(&db.getDynamicMeshContainer()->getCornerStore());
    // A new file over the same bytes, so reading begins at the front and not where save() stopped.
    O_MemoryFile back(saved.getData(), saved.getSize());
    copy.load(back);
    const X_LevelDBImportBSP& tree = *copy.getCollisionTree();
    const X_LevelDBImportBSP& original = *lift.getCollisionTree();
    // The first polygon and first node are positions in the level's shared lists. They are
    // compared with the original because the copy must point at the same places, not at new ones.
    EXPECT_EQ(tree.getFirstPolygon(), original.getFirstPolygon());
    EXPECT_EQ(tree.getPolygonCount(), 2);
    EXPECT_EQ(tree.getFirstNode(), original.getFirstNode());
    EXPECT_EQ(tree.getNodeCount(), 1);
}

} // namespace
