/*
 * Builds static meshes from small level descriptions and checks the polygon fans with their links
 * and thresholds, then the finished engine objects with their triangle meshes, key table,
 * materials, statistics and memory balance. Except for the last two tests, which read a complete
 * level file, the path is the same: meshLevel and addPolygon describe a level, load turns it into
 * a database, and fans or the build calls run the mesh code on it. The tessellation ratio, the
 * detail-texture switch and the statistics are static to the mesh class, so a setting must be made
 * before the call that reads it.
 */
#include "levelimport/X_LevelDBImportStaticMesh.h"

#include "tests/levelimport/ImportTestSupport.h"
#include "tests/levelimport/MeshBuildTestSupport.h"

#include "leveldb/X_LevelDBDynamicMesh.h"
#include "leveldb/X_LevelDBException.h"
#include "leveldb/X_LevelDBRoom.h"

#include "O_Memory.h"
#include "O_String.h"
#include "P_Camera.h"
#include "P_Material.h"
#include "P_Primitive.h"
#include "P_PrimitiveInstance.h"
#include "P_Scene.h"
#include "P_VirtualObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {
using namespace meshtest;
using Tess = X_LevelDBImportTessellation;
using Mesh = X_LevelDBImportStaticMesh;

// Pi divided by 180. The case tables give degrees, while the polygon description and std::cos take
// radians: 10 becomes about 0.1745.
constexpr float kDegrees = 0.017453292f;

class XLevelDBImportStaticMeshBuildTest : public MeshBuildTest
{
protected:
    struct Fans
    {
        Tess::Triangles triangles;
        Tess::Vertices vertices;
    };
    // Runs only the fan step, so a test sees corners and links before any edge is split. Both
    // arrays run on through the polygons in order: a triangle, a quad and a pentagon take vertices
    // 0 to 2, 3 to 6 and 7 to 11.
    Fans fans(int key = 0)
    {
        Fans f;
        mesh(key).makeFans(f.triangles, f.vertices);
        return f;
    }

    // The polygon-key table of an object: per triangle mesh its count, then the keys.
    static std::vector<int> table(const P_VirtualObject& object)
    {
        // The table is untyped user data that carries no total length, so the triangle mesh count
        // alone tells where it ends. An object without triangle meshes reads nothing and gives an
        // empty list.
        const auto* data = static_cast<const std::int32_t*>(object.getUserDataPointer());
        std::vector<int> values;
        std::size_t at = 0;
        for (int m = 0; m < object.getTriangleMeshCount(); ++m) {
            const int count = data[at++];
            // The count stays in the result, so tests compare the raw layout. In {4, 0, 0, 2, 2,
            // 2, 1, 1} the leading 4 covers four keys, and the next count stands at index 5.
            values.push_back(count);
            for (int i = 0; i < count; ++i) {
                values.push_back(data[at++]);
            }
        }
        return values;
    }
};

TEST_F(XLevelDBImportStaticMeshBuildTest, fansLinkToTheTrianglesOfTheirDrawnNeighbours)
{
    // A triangle, a quad and a pentagon side by side: triangle edge 1 meets quad edge 3, quad edge 1 meets
    // pentagon edge 4 (its last), pentagon edge 2 meets a polygon that is not drawn.
    lw::LevelDesc level = meshLevel({"plain", "hidden"});
    // A neighbour is given as a polygon and the edge of that polygon; ~0u marks an edge without
    // one. Edges left off the end of the list, such as edge 2 here, also come out as -1.
    addPolygon(level, {.positions = {{0, 0, 0}, {0, 0, 1}, {-1, 0, 0}}, .adjacency = {~0u, neighbour(1, 3)}});
    addPolygon(level, {.positions = square(), .adjacency = {~0u, neighbour(2, 4), ~0u, neighbour(0, 1)}});
    addPolygon(level, {.positions = {{1, 0, 0}, {2, 0, 0}, {2.5f, 0, 0.5f}, {2, 0, 1}, {1, 0, 1}},
                       .adjacency = {~0u, ~0u, neighbour(3, 0), ~0u, neighbour(1, 1)}});
    addPolygon(level, {.positions = {{2.5f, 0, 0.5f}, {2, 0, 0}, {3, 0, 0}},
                       .material = materialIndex(1, kPlain),
                       .adjacency = {neighbour(2, 2)}});
    load(level, Surfaces::instance().sharedDB());
    const Fans f = fans();
    ASSERT_EQ(f.triangles.size(), 1u + 2u + 3u) << "the hidden polygon makes no triangle";
    // A polygon of n corners gives n - 2 triangles that all start at its first corner. In fan
    // triangle i, counted from 0, edge 1 is polygon edge i + 1; edges 0 and 2 are inner diagonals
    // except at the two ends of the fan. Quad edge 3 is therefore edge 2 of the quad's last
    // triangle, which is what triangle 0 must name across its edge 1.
    ASSERT_EQ(f.vertices.size(), 3u + 4u + 5u);
    struct Expected
    {
        int vertex[3];
        int neighbour[3];
        int neighbourEdge[3]; // where the neighbour is not -1
        int key;
    };
    const Expected expected[6] = {
        {{0, 1, 2}, {-1, 2, -1}, {0, 2, 0}, 0}, // triangle: its edge 1 meets the quad's last fan triangle
        {{3, 4, 5}, {-1, 5, 2}, {0, 2, 0}, 1},  // quad fan 1: edge 1 is quad edge 1 (pentagon edge 4)
        {{3, 5, 6}, {1, -1, 0}, {2, 0, 1}, 1},  // quad fan 2: edge 2 is quad edge 3 (the triangle)
        {{7, 8, 9}, {-1, -1, 4}, {0, 0, 0}, 2}, // pentagon fans: edge 2 of the pentagon is hidden
        {{7, 9, 10}, {3, -1, 5}, {2, 0, 0}, 2}, {{7, 10, 11}, {4, -1, 1}, {2, 0, 1}, 2},
    };
    for (std::size_t t = 0; t < 6; ++t) {
        SCOPED_TRACE(O_STR("fan triangle %zu", t));
        const Tess::WorkTriangle& got = f.triangles[t];
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(got.vertex[k], expected[t].vertex[k]) << k;
            EXPECT_EQ(got.neighbour[k], expected[t].neighbour[k]) << k;
            if (got.neighbour[k] != -1) {
                EXPECT_EQ(got.neighbourEdge[k], expected[t].neighbourEdge[k]) << k;
            }
        }
        EXPECT_EQ(got.polygonKey, expected[t].key);
    }
    EXPECT_EQ(f.vertices[4].position, V3(0, 0, 1));
    EXPECT_EQ(f.vertices[4].polygon, &polygon(1));
}

TEST_F(XLevelDBImportStaticMeshBuildTest, thresholdsFollowThePolygonTheCategoryAndTheRatio)
{
    struct Case
    {
        const char* what;
        float ratio;
        float maxEdgeLength;
        float maxAngleDegrees;
        int curved;
        bool shared;
        float expectedLength;
        float expectedAngleDegrees; // negative: normals never split
    };
    // The ratio multiplies the length directly, but the angle moves half as far: the expected
    // values fit angle * (1 + ratio) / 2, so 10 degrees gives 7.5 at ratio 0.5 and 15 at ratio 2.
    // A 0 on the polygon means it sets no limit of its own; the category's value steps in or,
    // without a shared database, 4 and 10 degrees.
    const std::vector<Case> cases = {
        {"the polygon's own, halved", 0.5f, 4.0f, 10.0f, 1, false, 2.0f, 7.5f},
        {"doubled", 2.0f, 4.0f, 10.0f, 1, false, 8.0f, 15.0f},
        {"defaults without shared database", 1.0f, 0.0f, 0.0f, 1, false, 4.0f, 10.0f},
        {"the category's with a shared database", 1.0f, 0.0f, 0.0f, 1, true, 6.0f, 20.0f},
        {"a flat polygon", 1.0f, 4.0f, 10.0f, 0, false, 4.0f, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lw::LevelDesc level = meshLevel({"plain"});
        addPolygon(level, {.positions = square(),
                           .maxEdgeLength = c.maxEdgeLength,
                           .maxAngle = c.maxAngleDegrees * kDegrees,
                           .curved = c.curved});
        load(level, c.shared ? Surfaces::instance().sharedDB() : nullptr);
        // Set after loading and still effective, because the thresholds are worked out when the
        // fans are made and not when the level is read.
        Mesh::setTessellationRatio(c.ratio);
        const Fans f = fans();
        EXPECT_FLOAT_EQ(f.triangles[0].maxEdgeLength, c.expectedLength);
        // No cosine lies below -1, so two normals can never pass this threshold. That is how a
        // flat polygon shuts off splitting by angle while its length limit stays in force.
        const float cosine = c.expectedAngleDegrees < 0.0f ? -1.0f : std::cos(c.expectedAngleDegrees * kDegrees);
        EXPECT_NEAR(f.triangles[0].cosMaxAngle, cosine, 1e-6f);
    }
}

TEST_F(XLevelDBImportStaticMeshBuildTest, aFlatPolygonSplitsForLengthButNeverForItsNormals)
{
    struct Case
    {
        int curved;
        float maxEdgeLength;
        std::size_t triangles;
    };
    // Normals 90 degrees apart; a 10-degree threshold splits them on a curved polygon only.
    for (const Case& c : {Case{0, 100.0f, 2}, Case{1, 100.0f, 0}, Case{0, 0.8f, 0}}) {
        lw::LevelDesc level = meshLevel({"plain"});
        // The corners alternate between two normals at right angles, so the outer edges exceed the
        // 10-degree limit. The sides are 1 long: a limit of 100 leaves them whole, while 0.8
        // splits them even on the flat polygon. A count of 0 in the case stands for any number
        // above the two triangles of the fan.
        addPolygon(level, {.positions = square(),
                           .maxEdgeLength = c.maxEdgeLength,
                           .maxAngle = 10.0f * kDegrees,
                           .curved = c.curved,
                           .normals = {{0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}}});
        load(level);
        const P_VirtualObject* object = build();
        const int triangles = object->getTriangleMesh(0)->getTriangleCount();
        if (c.triangles) {
            EXPECT_EQ(triangles, static_cast<int>(c.triangles)) << "curved " << c.curved;
        } else {
            EXPECT_GT(triangles, 2) << "curved " << c.curved << ", length " << c.maxEdgeLength;
        }
    }
}

TEST_F(XLevelDBImportStaticMeshBuildTest, detailCoordinatesFollowTheBaseMappingRecentred)
{
    lw::LevelDesc level = meshLevel({"detail", "plain"});
    const std::vector<V2> uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    addPolygon(level, {.positions = {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}}, .uv = uv});
    // All corners on the line of the first edge: the identity mapping, recentred all the same.
    addPolygon(level, {.positions = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}});
    addPolygon(
        level,
        {.positions = {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}}, .material = materialIndex(1, kPlain), .uv = uv});
    load(level);
    // Both mappings come to 2 per unit of length, measured from the polygon's middle. In the first
    // square u runs from 0 to 1 over 2 units, so its first corner gets (0 - 0.5) * 4 = -2; the
    // degenerate triangle has its middle at x = 1 and gets (0 - 1) * 2 = -2. The last four entries
    // belong to the plain category and stay 0.
    const std::vector<V2> expected = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}, {-2, 0}, {0, 0},
                                      {2, 0},   {0, 0},  {0, 0}, {0, 0},  {0, 0}};
    for (const bool enabled : {true, false}) {
        // Nothing is reloaded between the two rounds, so the switch has to act when the fans are
        // made. Turned off, it leaves zero coordinates for the detail category too.
        Mesh::setDetailTexturesEnabled(enabled);
        const Fans f = fans();
        ASSERT_EQ(f.vertices.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const V2 want = enabled ? expected[i] : V2();
            EXPECT_NEAR(f.vertices[i].detailCoordinate.x, want.x, 1e-5f) << i << " enabled " << enabled;
            EXPECT_NEAR(f.vertices[i].detailCoordinate.y, want.y, 1e-5f) << i << " enabled " << enabled;
        }
    }
}

TEST_F(XLevelDBImportStaticMeshBuildTest, trianglesAreGroupedByMaterialWithTheKeyTableAndTheVertexSets)
{
    lw::LevelDesc level = meshLevel({"plain"});
    for (int i = 0; i < 3; ++i) {
        addPolygon(level, {.positions = square(static_cast<float>(2 * i)),
                           .material = i == 1 ? kAlphaTested : kPlain,
                           .uv = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}, {0.7f, 0.8f}}});
    }
    level.staticMeshes[0].transform = lw::M43(1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7);
    // Corners are numbered through the whole level, so this is the third corner of the first
    // polygon, read back below as vertex 2.
    level.staticMeshCorners[2].lightmapCoordinate = V2(0.25f, 0.75f);
    load(level);
    P_VirtualObject* object = build();
    ASSERT_EQ(object->getTriangleMeshCount(), 2);
    // There is one key per triangle, in the order of the triangles. Polygons 0 and 2 share a
    // material and are joined across polygon 1, so mesh 0 lists 0, 0, 2, 2 and mesh 1 lists 1, 1.
    EXPECT_EQ(table(*object), (std::vector<int>{4, 0, 0, 2, 2, 2, 1, 1}));
    EXPECT_EQ(polygon(0).getPrimitiveIndex(), 0);
    EXPECT_EQ(polygon(1).getPrimitiveIndex(), 1);
    EXPECT_EQ(object->getPrimitiveInstance(0)->getMaterial(), polygon(0).getEngineMaterial(0, "Mesh"));
    EXPECT_TRUE(object->getPrimitiveInstance(0)->isSortingEnabled());
    EXPECT_FALSE(object->getPrimitiveInstance(1)->isSortingEnabled()) << "alpha-tested level material";

    P_TriangleMeshBase* plain = object->getTriangleMesh(0);
    EXPECT_EQ(plain->getVertexCount(), 8);
    EXPECT_EQ(plain->getFormat().getFormat() & 0xFF, 0x30u | 2u) << "position, normal and two sets (template 0)";
    EXPECT_EQ(plain->getPosition(2), V3(1, 0, 1));
    EXPECT_EQ(plain->getVertexNormal(2), V3(0, 1, 0));
    EXPECT_EQ(plain->getTextureCoordinate(2, 0), V2(0.5f, 0.6f));
    EXPECT_EQ(plain->getTextureCoordinate(2, 1), V2(0.25f, 0.75f)) << "set 1 is the lightmap";
    EXPECT_EQ(plain->getTriangleVertex(2, 0), 4) << "the third polygon's vertices follow the first's";
    EXPECT_TRUE(plain->areNormalsValid());
    // The translation goes to the object, while positions and the bounding box stay in mesh space:
    // the third square ends at x = 5, not at 10.
    EXPECT_EQ(object->getLocalTransform().t, V3(5, 6, 7));
    EXPECT_EQ(object->getBoundingBoxMin(), V3(0, 0, 0));
    EXPECT_EQ(object->getBoundingBoxMax(), V3(5, 0, 1));
}

TEST_F(XLevelDBImportStaticMeshBuildTest, sixtyFiveThousandFiveHundredThirtySixVerticesIsTheMostOneMaterialTakes)
{
    // Quads far apart from their neighbours and far below the threshold: four vertices each, no splits.
    lw::LevelDesc level = meshLevel({"plain"});
    // A second mesh in the same room lets one load serve both sides of the limit. Mesh 0 gets
    // 16384 quads, which makes 65536 vertices; mesh 1 gets 16383 quads and a pentagon, 65532 + 5 =
    // 65537, one too many.
    level.staticMeshes.push_back(lw::StaticMeshDesc{.key = 1});
    level.rooms[0].staticMeshes = {0, 1};
    for (int i = 0; i < 16384; ++i) {
        addPolygon(level, {.positions = square()}, 0);
        if (i < 16383) {
            addPolygon(level, {.positions = square()}, 1);
        }
    }
    addPolygon(level, {.positions = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0.5f}, {1, 0, 0}}}, 1);
    load(level);
    const P_VirtualObject* largest = build("Largest", 0);
    EXPECT_EQ(largest->getTriangleMesh(0)->getVertexCount(), 65536);
    releaseObjects();
    Mesh::printStatistics();

    struct Case
    {
        const char* name;
        const char* message;
    };
    // A null name selects the wording without an object. A control byte in the name reaches the
    // message as the four visible characters \x1b.
    for (const Case& c :
         {Case{"Hall", "X_LevelDBStaticMesh: Object 'Hall' has too many vertices (>65536) after tesselation. "
                       "Set tesselation ratio to higher value."},
          Case{nullptr, "X_LevelDBStaticMesh: Too many vertices (>65536) after tesselation. Set "
                        "tesselation ratio to higher value."},
          Case{"Hall\x1b[2J", "X_LevelDBStaticMesh: Object 'Hall\\x1b[2J' has too many vertices (>65536) after "
                              "tesselation. Set tesselation ratio to higher value."}}) {
        int objectsBefore = 0;
        // Counted through the engine's own list, because a build that throws returns no pointer by
        // which a leftover object could be found.
        for (P_VirtualObject* o = P_VirtualObject::getFirstVirtualObject(); o;
             o = P_VirtualObject::getNextVirtualObject(o)) {
            ++objectsBefore;
        }
        RecordingLog::instance().setEnabled(false);
        // News minus deletes is the number of live allocations, so the balance holds however many
        // the failed build made and released in between. Recording stays off between the two
        // readings to keep recorded calls out of it.
        const std::int64_t outstanding = O_Memory::getNewCount() - O_Memory::getDeleteCount();
        EXPECT_EQ(leveltest::failureOf<X_LevelDBException_TooManyVertices>([&] { mesh(1).buildEngineObject(c.name); }),
                  c.message);
        Mesh::printStatistics();
        EXPECT_EQ(O_Memory::getNewCount() - O_Memory::getDeleteCount(), outstanding) << "nothing is left behind";
        RecordingLog::instance().setEnabled(true);
        int objectsAfter = 0;
        for (P_VirtualObject* o = P_VirtualObject::getFirstVirtualObject(); o;
             o = P_VirtualObject::getNextVirtualObject(o)) {
            ++objectsAfter;
        }
        EXPECT_EQ(objectsAfter, objectsBefore) << "the engine object is deleted";
    }
}

TEST_F(XLevelDBImportStaticMeshBuildTest, aDetailTextureTheEngineCannotLoadFailsTheBuildWithoutLeavingTheObject)
{
    lw::LevelDesc level = meshLevel({"missingdetail"});
    addPolygon(level, {.positions = square()});
    load(level);
    Mesh::setDetailTexturesEnabled(true);
    const auto objects = [] {
        int n = 0;
        for (P_VirtualObject* o = P_VirtualObject::getFirstVirtualObject(); o;
             o = P_VirtualObject::getNextVirtualObject(o)) {
            ++n;
        }
        return n;
    };
    const int before = objects();
    // The missing file's name has to appear somewhere in the message; the rest of the wording is
    // left open. The equal object counts around the call show that the failure leaves no engine
    // object in the list.
    EXPECT_NE(leveltest::failureOf<O_Exception>([this] { mesh(0).buildEngineObject("Mesh"); }).find("absent.tga"),
              std::string::npos);
    EXPECT_EQ(objects(), before);
}

TEST_F(XLevelDBImportStaticMeshBuildTest, aBlendedMaterialWithoutAlphaTestIsReportedOncePerBuild)
{
    lw::LevelDesc level = meshLevel({"plain"});
    // Three polygons with the same blended material give one warning per build, and the second
    // build warns again, so what was already reported is remembered for a single build only. The
    // alpha-tested and the plain square must add nothing.
    for (int i = 0; i < 3; ++i) {
        addPolygon(level, {.positions = square(static_cast<float>(2 * i)), .material = kAlpha});
    }
    addPolygon(level, {.positions = square(6.0f), .material = kAlphaTested, .lightmap = 1});
    addPolygon(level, {.positions = square(8.0f)});
    load(level);
    DumpCapture dump;
    build();
    build();
    EXPECT_EQ(dump.str(), "Warning: Material 'Alpha' in category 'plain' has sorting enabled\n"
                          "Warning: Material 'Alpha' in category 'plain' has sorting enabled\n");
}

TEST_F(XLevelDBImportStaticMeshBuildTest, aMeshOfHiddenPolygonsGivesAnObjectWithoutMeshes)
{
    lw::LevelDesc level = meshLevel({"hidden"});
    // Drawn, this blended material would bring a sorting warning. The empty dump shows that hidden
    // polygons are passed over before that check.
    addPolygon(level, {.positions = square(), .material = kAlpha});
    load(level, Surfaces::instance().sharedDB());
    DumpCapture dump;
    const P_VirtualObject* object = build();
    EXPECT_EQ(object->getTriangleMeshCount(), 0);
    EXPECT_EQ(object->getPrimitiveCount(), 0);
    EXPECT_NE(object->getUserDataPointer(), nullptr);
    EXPECT_TRUE(table(*object).empty());
    EXPECT_EQ(dump.str(), "");
}

TEST_F(XLevelDBImportStaticMeshBuildTest, theCategorysAlphaReferenceGoesToItsEngineMaterials)
{
    lw::LevelDesc level = meshLevel({"plain", "blended"});
    addPolygon(level, {.positions = square(), .material = materialIndex(1, kAlphaTested)});
    // The cast gives both list elements one type; without it the loop's initializer list could not
    // be deduced. The expected reference goes from 250 without a shared database to 0 with one, so
    // a 0 must be passed on and not be replaced by the default.
    for (X_SharedDB* shared : {static_cast<X_SharedDB*>(nullptr), Surfaces::instance().sharedDB()}) {
        load(level, shared);
        build();
        EXPECT_EQ(polygon(0).getEngineMaterial(0, "Mesh")->getAlphaReference(), shared ? 0 : 250);
    }
    // "sky" of the sample database has AlphaReference 0; ours take the category's value.
    lw::LevelDesc glass = meshLevel({"glass"});
    addPolygon(glass, {.positions = square(), .material = kAlphaTested});
    load(glass, Surfaces::instance().sharedDB());
    build();
    EXPECT_EQ(polygon(0).getEngineMaterial(0, "Mesh")->getAlphaReference(), 128);
}

TEST_F(XLevelDBImportStaticMeshBuildTest, statisticsCountEveryBuildUntilPrinted)
{
    lw::LevelDesc level = meshLevel({"plain"});
    addPolygon(level, {.positions = square()});
    addPolygon(level, {.positions = square(2.0f), .material = kAlpha});
    load(level);
    build();
    // An unnamed build counts like a named one. Over both builds, two materials per object give 4
    // primitives, two squares of two triangles give 8 polygons, and four vertices per square give
    // 16.
    build(nullptr);
    EXPECT_EQ(Mesh::getObjectCount(), 2);
    leveltest::VerboseCapture verbose;
    Mesh::printStatistics();
    EXPECT_EQ(verbose.str(), "X_LevelDBImportStaticMesh statistics\n"
                             "   objects: 2\n   primitives: 4\n   polygons: 8\n   vertices: 16\n\n");
    EXPECT_EQ(Mesh::getObjectCount(), 0);
    EXPECT_EQ(Mesh::getEngineVertexCount(), 0);
}

TEST_F(XLevelDBImportStaticMeshBuildTest, preloadAndDrawPrimitivesModeBuildDrawableMeshes)
{
    Mesh::setPreloadGeometry(true);
    X_LevelDBImportMeshPolygon::setDrawPrimitives(true);
    lw::LevelDesc level = meshLevel({"plain"});
    addPolygon(level, {.positions = square()});
    level.staticMeshes.push_back(lw::StaticMeshDesc{.key = 1});
    addPolygon(level, {.positions = square()}, 1);
    load(level);
    const P_VirtualObject* first = build("First", 0);
    const P_VirtualObject* second = build("Second", 1);
    EXPECT_NE(first->getPrimitiveInstance(0)->getMaterial(), second->getPrimitiveInstance(0)->getMaterial())
        << "every mesh its own colours";
    // Both squares use the same level material, yet in this mode each mesh has an engine material
    // of its own. Red is 59 for the first mesh and twice that, 118, for the second.
    EXPECT_EQ(first->getPrimitiveInstance(0)->getMaterial()->getEmissiveColor().r, 59.0f);
    EXPECT_EQ(second->getPrimitiveInstance(0)->getMaterial()->getEmissiveColor().r, 118.0f);
    EXPECT_EQ(first->getTriangleMesh(0)->getTriangleCount(), 2);
}

// Every room's and dynamic mesh's static mesh of the level, built under the room's or dynamic mesh's name.
std::vector<std::pair<P_VirtualObject*, X_LevelDBStaticMesh*>> buildAll(X_LevelDBImportLevel& db)
{
    // Each object is paired with the mesh that built it, because it has to go back through that
    // mesh's deleteEngineObject. The caller takes over this duty and must meet it while the level
    // is still loaded.
    std::vector<std::pair<P_VirtualObject*, X_LevelDBStaticMesh*>> built;
    for (const auto& [key, room] : db.getRoomContainer()->getEntries()) {
        for (X_LevelDBStaticMesh* mesh : room->getStaticMeshes()) {
            built.push_back({mesh->buildEngineObject(room->getName().c_str()), mesh});
        }
    }
    for (const auto& [name, dynamicMesh] : db.getDynamicMeshContainer()->getEntries()) {
        X_LevelDBStaticMesh* mesh = dynamicMesh->getStaticMesh();
        built.push_back({mesh->buildEngineObject(name.c_str()), mesh});
    }
    return built;
}

TEST_F(XLevelDBImportStaticMeshBuildTest, everyMeshOfAWrittenLevelBuildsAndDrawsOnTheRecordingDriver)
{
    const importtest::ImportDesc desc = importtest::sampleImport();
    m_file = importtest::importFile("sample.lvl", desc);
    m_db = std::make_unique<X_LevelDBImportLevel>(importtest::sampleSharedDB());
    m_db->load(m_file->file());
    const auto built = buildAll(*m_db);
    ASSERT_EQ(built.size(), 3u) << "two rooms and the lift";

    P_Scene scene;
    P_Camera camera; // at the origin, looking along +z
    camera.addTo(&scene);
    int polygons = 0;
    for (const auto& [object, owner] : built) {
        m_objects.push_back({object, static_cast<Mesh*>(owner)});
        // Moved in front of the camera, which looks along +z. An object outside the view could be
        // culled, and the number of recorded calls would then not match its triangle meshes.
        object->setPosition(-3.0f, -2.0f, 8.0f);
        object->addTo(&scene);
        for (int m = 0; m < object->getTriangleMeshCount(); ++m) {
            polygons += object->getTriangleMesh(m)->getTriangleCount();
        }
    }
    EXPECT_EQ(polygons, Mesh::getPolygonCount());
    EXPECT_GT(polygons, 3 * 2) << "the floors are tessellated";

    RecordingLog::instance().clear();
    m_engine->driver().beginScene();
    scene.render(&camera);
    m_engine->driver().endScene();
    for (const auto& [object, owner] : built) {
        SCOPED_TRACE(object->getName());
        const std::vector<int> keys = table(*object);
        std::vector<int> processed;
        // The log mixes the calls of all objects. Filtered by object it must leave one entry per
        // triangle mesh, in mesh order, whose second number is the triangle count.
        for (const RecordedCall* call : RecordingLog::instance().all("process")) {
            if (call->object == object) {
                processed.push_back(static_cast<int>(call->numbers[1]));
            }
        }
        ASSERT_EQ(processed.size(), static_cast<std::size_t>(object->getTriangleMeshCount()));
        std::size_t at = 0;
        for (int m = 0; m < object->getTriangleMeshCount(); ++m) {
            EXPECT_EQ(processed[static_cast<std::size_t>(m)], object->getTriangleMesh(m)->getTriangleCount());
            EXPECT_EQ(keys[at], object->getTriangleMesh(m)->getTriangleCount());
            at += static_cast<std::size_t>(keys[at]) + 1;
        }
        // The scene and the camera are locals that end with the test, while the objects live on in
        // m_objects, so they are taken out of the scene first.
        object->remove();
    }
    camera.remove();
}

TEST_F(XLevelDBImportStaticMeshBuildTest, aBuiltAndReleasedLevelLeavesNoAllocationBehind)
{
    const importtest::ImportDesc desc = importtest::sampleImport();
    const auto file = importtest::importFile("sample.lvl", desc);
    X_SharedDB* sharedDB = importtest::sampleSharedDB();
    RecordingLog::instance().setEnabled(false);
    // One complete life of a level, in an order that matters: the file is rewound because the
    // round before moved its read position, the objects go back to their owners while these still
    // exist, and printing the statistics resets the counters for the next round.
    const auto round = [&] {
        file->file().seek(0, O_MemoryFile::kSeekBegin);
        auto db = std::make_unique<X_LevelDBImportLevel>(sharedDB);
        db->load(file->file());
        for (const auto& [object, owner] : buildAll(*db)) {
            owner->deleteEngineObject(object);
        }
        db->flush();
        db.reset();
        Mesh::printStatistics();
    };
    // The first rounds fill what lives for the process (memory-scope labels, the image decoder, the capacities
    // of the engine's and the driver's lists); from then on a level gives back all it takes.
    for (int i = 0; i < 3; ++i) {
        round();
    }
    const std::int64_t outstanding = O_Memory::getNewCount() - O_Memory::getDeleteCount();
    for (int i = 0; i < 2; ++i) {
        round();
        EXPECT_EQ(O_Memory::getNewCount() - O_Memory::getDeleteCount(), outstanding) << "round " << i;
    }
    // The log is one instance shared by the whole process, so it has to be switched on again for
    // the tests that run later.
    RecordingLog::instance().setEnabled(true);
}

} // namespace
