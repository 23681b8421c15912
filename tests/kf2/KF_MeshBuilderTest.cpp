/*
 * Writes mesh descriptions to a scratch file, reads them through the file reader and checks the
 * render-ready mesh that a recorder receives. The build splits a vertex where smoothing masks or
 * texture coordinates part, groups triangles by material and notes for each output vertex the
 * input vertex it came from. The tests follow those steps one by one and then together. Last come
 * the shared work buffers, which stay allocated between builds until they are freed, and a table
 * of broken meshes that must be refused with a message naming the file.
 */
#include "kf2/KF_MeshBuilder.h"
#include "kf2/KF_MeshData.h"

#include "kf2/KF_Exception.h"
#include "tests/kf2/KFTestSupport.h"

#include "O_Memory.h"

#include <cmath>
#include <set>
#include <tuple>

namespace {

using kftest::errorOf;
using kftest::KFFile;
namespace kw = kfwriter;
using kw::V3;

class KFMeshBuilderTest : public kftest::ReaderTest
{
protected:
    // Returns an empty mesh when none arrived, so the caller fails in its own checks and does not
    // index an empty list. ASSERT_EQ cannot be used here because the function returns a value.
    KF2::KF_MeshData readMesh(const kw::MeshDesc& desc)
    {
        KFFile file("mesh.kf", [&](O_MemoryFile& f) { kw::writeMesh(f, desc); });
        kftest::Recorder recorder = readAll(file.c_str());
        EXPECT_EQ(recorder.meshes.size(), 1u);
        return recorder.meshes.empty() ? KF2::KF_MeshData() : recorder.meshes[0];
    }
};

// The corner order decides the direction: (0,0,0), (1,0,0), (1,1,0) gives (0,0,1).
V3 faceNormal(const KF2::KF_MeshData& mesh, int material, int triangle)
{
    const V3 a = mesh.getPosition(material, mesh.getIndex(material, triangle, 0));
    const V3 b = mesh.getPosition(material, mesh.getIndex(material, triangle, 1));
    const V3 c = mesh.getPosition(material, mesh.getIndex(material, triangle, 2));
    V3 n = (b - a).cross(c - a);
    return n.normalize();
}

// Meant for normals, which pick up rounding when they are summed and normalised. Positions are
// copied by the build and are compared exactly elsewhere.
void expectNear(const V3& a, const V3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// Every output vertex names an input vertex and sits where it does.
void expectSourcesAreInputVertices(const KF2::KF_MeshData& mesh, const std::vector<V3>& input)
{
    // The sources run over the vertices of all materials together, one for each output position.
    ASSERT_EQ(mesh.getSourceVertexCount(), static_cast<int>(mesh.getVertices().positions.size()));
    for (int m = 0; m < mesh.getMaterialCount(); ++m) {
        for (int k = 0; k < mesh.getVertexCount(m); ++k) {
            const int source = mesh.getSourceVertex(m, k);
            // Both bounds are asserted because source indexes the input list below.
            ASSERT_GE(source, 0);
            ASSERT_LT(source, static_cast<int>(input.size()));
            EXPECT_EQ(mesh.getPosition(m, k), input[source]);
        }
    }
}

std::vector<V3> cubeCorners()
{
    const kw::MeshDesc cube = kw::makeCubeMesh("c", {1, 1, 1, 1, 1, 1});
    return cube.vertices->positions;
}

// The six masks share no bit, so no side is smoothed with its neighbour. Each of the 8 corners is
// needed once for each of its 3 sides, which makes 24 vertices.
TEST_F(KFMeshBuilderTest, aCubeWithOneMaskPerSideSplitsEveryCornerThreeWays)
{
    const KF2::KF_MeshData mesh = readMesh(kw::makeCubeMesh("box", {1, 2, 4, 8, 16, 32}));
    ASSERT_EQ(mesh.getMaterialCount(), 1);
    EXPECT_EQ(mesh.getVertexCount(0), 24);
    ASSERT_EQ(mesh.getTriangleCount(0), 12);
    EXPECT_TRUE(mesh.getVertices().renderLayout);
    EXPECT_TRUE(mesh.getFaces().renderLayout);
    for (int t = 0; t < 12; ++t) {
        SCOPED_TRACE(t);
        const V3 n = faceNormal(mesh, 0, t);
        // The origin lies inside the cube, so an outward normal points the same way as any corner
        // of its side.
        EXPECT_GT(n.dot(mesh.getPosition(0, mesh.getIndex(0, t, 0))), 0.0f) << "sides face outwards";
        for (int c = 0; c < 3; ++c) {
            expectNear(mesh.getNormal(0, mesh.getIndex(0, t, c)), n);
        }
    }
    expectSourcesAreInputVertices(mesh, cubeCorners());
}

TEST_F(KFMeshBuilderTest, aCubeWithOneCommonMaskKeepsItsCornersWithAveragedNormals)
{
    const KF2::KF_MeshData mesh = readMesh(kw::makeCubeMesh("box", {1, 1, 1, 1, 1, 1}));
    ASSERT_EQ(mesh.getMaterialCount(), 1);
    ASSERT_EQ(mesh.getVertexCount(0), 8);
    std::vector<V3> sums(8);
    for (int t = 0; t < 12; ++t) {
        for (int c = 0; c < 3; ++c) {
            // Adds the unit normal of each triangle, not of each side. A side that touches a
            // corner with two triangles counts twice, so the average need not lie on the cube's
            // diagonal.
            sums[mesh.getIndex(0, t, c)] += faceNormal(mesh, 0, t);
        }
    }
    for (int v = 0; v < 8; ++v) {
        SCOPED_TRACE(v);
        expectNear(mesh.getNormal(0, v), sums[v].normalize());
        EXPECT_GT(mesh.getNormal(0, v).dot(mesh.getPosition(0, v)), 0.5f);
        EXPECT_EQ(mesh.getSourceVertex(0, v), v);
    }
}

TEST_F(KFMeshBuilderTest, textureSeamsSplitVerticesAndEqualCoordinatesShareThem)
{
    const std::vector<V3> positions = {V3(0, 0, 0), V3(0, 0, 0), V3(1, 0, 0), V3(1, 1, 0), V3(2, 0, 0)};
    const V3 a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), d(0, 1, 0);
    struct Row
    {
        const char* name;
        std::vector<int> corners;
        std::vector<V3> coordinates;
        int vertices;
    };
    // The count is the five input positions plus one for each vertex that needs a second copy. The
    // first row needs none: 5. The seam gives vertices 2 and 3 a second coordinate each: 7. The
    // last row splits vertex 0 although its coordinate is the same both times: 6.
    const Row rows[] = {
        {"shared edge, same coordinates", {1, 2, 3, 2, 4, 3}, {a, b, c, b, d, c}, 5},
        {"shared edge, a seam", {1, 2, 3, 2, 4, 3}, {a, b, c, d, a, b}, 7},
        {"vertex 0 is never reused", {0, 2, 3, 0, 3, 4}, {a, b, c, a, c, d}, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const KF2::KF_MeshData mesh = readMesh(kw::makeTriangleMesh("strip", positions, row.corners, row.coordinates));
        ASSERT_EQ(mesh.getMaterialCount(), 1);
        EXPECT_EQ(mesh.getVertexCount(0), row.vertices);
        ASSERT_TRUE(mesh.hasTexCoordSet(0));
        EXPECT_FALSE(mesh.hasTexCoordSet(1));
        for (int t = 0; t < 2; ++t) {
            for (int corner = 0; corner < 3; ++corner) {
                // The split must not change what a triangle shows: its corner keeps the coordinate
                // given for it, whichever vertex now holds it.
                const V3 expected = row.coordinates[3 * t + corner];
                EXPECT_EQ(mesh.getTexCoord(0, 0, mesh.getIndex(0, t, corner)), expected) << t << "/" << corner;
            }
        }
        expectSourcesAreInputVertices(mesh, positions);
    }
}

// Smoothing splits the cube first and the texture seams split the result again, to 12 x 3 = 36
// vertices. The sources must lead past the smoothing copies to the 8 input corners.
TEST_F(KFMeshBuilderTest, sourcesNameInputVerticesAfterSmoothingAndTextureSplits)
{
    kw::MeshDesc desc = kw::makeCubeMesh("box", {1, 2, 4, 8, 16, 32});
    kw::TexCoordSetDesc first;
    kw::TexCoordSetDesc second{.setNumber = 7};
    for (int corner = 0; corner < 36; ++corner) {
        first.coordinates.push_back(V3(float(corner), 0, 0)); // a seam at every corner
        second.coordinates.push_back(V3(0, float(corner % 3), 0));
    }
    for (int f = 0; f < 12; ++f) {
        first.polygons.push_back({{3 * f, 3 * f + 1, 3 * f + 2}});
        second.polygons.push_back({{3 * f, 3 * f + 1, 3 * f + 2}});
    }
    // The empty set in the middle is skipped and the last one becomes output set 1. Output sets
    // are numbered by order, not by the stored number 7.
    desc.texCoordSets = {first, kw::TexCoordSetDesc{}, second};
    const KF2::KF_MeshData mesh = readMesh(desc);
    EXPECT_EQ(mesh.getVertexCount(0), 36);
    expectSourcesAreInputVertices(mesh, cubeCorners());
    ASSERT_TRUE(mesh.hasTexCoordSet(1)) << "the set without polygons gives no output set";
    EXPECT_FALSE(mesh.hasTexCoordSet(2));
    for (int t = 0; t < 12; ++t) {
        for (int c = 0; c < 3; ++c) {
            const int v = mesh.getIndex(0, t, c);
            EXPECT_EQ(mesh.getTexCoord(0, 0, v).x, float(3 * t + c));
            EXPECT_EQ(mesh.getTexCoord(1, 0, v).y, float(c));
        }
    }
}

TEST_F(KFMeshBuilderTest, materialsGroupTrianglesByFaceMaterial)
{
    const std::vector<V3> positions = {V3(0, 0, 0), V3(1, 0, 0), V3(1, 1, 0), V3(0, 1, 0), V3(2, 0, 0)};
    const std::vector<int> corners = {0, 1, 2, 1, 4, 2, 2, 3, 0, 3, 2, 4};

    kw::MeshDesc one = kw::makeTriangleMesh("one", positions, corners, {});
    // With a single material name the face materials are ignored, even 5 and -1, which name
    // nothing.
    one.materials->faceMaterials = {5, -1, 0, 2};
    const KF2::KF_MeshData single = readMesh(one);
    ASSERT_EQ(single.getMaterialCount(), 1);
    EXPECT_EQ(single.getTriangleCount(0), 4) << "one name takes every triangle";
    EXPECT_FALSE(single.hasTexCoordSet(0));

    kw::MeshDesc two = one;
    two.materials->names = {"stone", "moss"};
    // Triangle 1 goes to stone, triangles 0 and 3 go to moss, and triangle 2 names a material that
    // does not exist.
    two.materials->faceMaterials = {1, 0, 7, 1};
    const KF2::KF_MeshData grouped = readMesh(two);
    ASSERT_EQ(grouped.getMaterialCount(), 2);
    EXPECT_EQ(grouped.getTriangleCount(0), 1);
    EXPECT_EQ(grouped.getTriangleCount(1), 2) << "the face of material 7 is dropped";
    // Material 0 holds one triangle, so the indices of material 1 start at 3.
    EXPECT_EQ(grouped.getFaces().materialIndexStart, (std::ov<int>{0, 3}));
    const std::vector<int> stoneSources = {1, 4, 2};
    const std::vector<int> mossSources = {0, 1, 2, 3, 4};
    ASSERT_EQ(grouped.getVertexCount(0), 3);
    ASSERT_EQ(grouped.getVertexCount(1), 5);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(grouped.getSourceVertex(0, k), stoneSources[k]) << "numbered by first use";
    }
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(grouped.getSourceVertex(1, k), mossSources[k]);
    }
    // Indices count from 0 within each material. The last triangle has input corners 3, 2, 4, and
    // moss has already numbered its vertices 0 to 4 in that same order.
    EXPECT_EQ(grouped.getIndex(1, 1, 0), 3);
    EXPECT_EQ(grouped.getIndex(1, 1, 2), 4);
    expectSourcesAreInputVertices(grouped, positions);

    kw::MeshDesc none = one;
    // Without materials no triangle belongs to a group, so the result is empty but still marked as
    // render layout.
    none.materials.reset();
    const KF2::KF_MeshData empty = readMesh(none);
    EXPECT_EQ(empty.getMaterialCount(), 0);
    EXPECT_TRUE(empty.getVertices().positions.empty());
    EXPECT_TRUE(empty.getFaces().indices.empty());
    EXPECT_TRUE(empty.getVertices().renderLayout);
}

TEST_F(KFMeshBuilderTest, freeWorkBuffersReleasesTheBuilderArraysUntilTheNextBuild)
{
    readMesh(kw::makeCubeMesh("box", {1, 2, 4, 8, 16, 32}));
    std::int64_t deletes = O_Memory::getDeleteCount();
    KF2::freeWorkBuffers();
    if (kftest::allocationsAreCounted()) {
        EXPECT_GE(O_Memory::getDeleteCount() - deletes, 20) << "the work arrays were freed";
    }
    // Read afresh so that the second call is measured on its own; it must find nothing to free.
    deletes = O_Memory::getDeleteCount();
    KF2::freeWorkBuffers();
    EXPECT_EQ(O_Memory::getDeleteCount(), deletes) << "nothing left to free";

    const KF2::KF_MeshData again = readMesh(kw::makeCubeMesh("box", {1, 2, 4, 8, 16, 32}));
    EXPECT_EQ(again.getVertexCount(0), 24) << "the next build creates them again";
}

kw::MeshDesc cube()
{
    return kw::makeCubeMesh("crate", {1, 1, 1, 1, 1, 1});
}

// All 12 polygons use the same three coordinates, so 3 is the first index out of range, which a
// row below depends on.
kw::MeshDesc texturedCube()
{
    kw::MeshDesc mesh = cube();
    kw::TexCoordSetDesc set;
    for (int f = 0; f < 12; ++f) {
        set.polygons.push_back({{0, 1, 2}});
    }
    set.coordinates = {V3(0, 0, 0), V3(1, 0, 0), V3(1, 1, 0)};
    mesh.texCoordSets.push_back(set);
    return mesh;
}

kw::MeshDesc hugeMaterial()
{
    // 21846 separate triangles: 65538 vertices in one material.
    kw::MeshDesc mesh;
    mesh.header = kw::NodeHeaderDesc{.name = "huge"};
    kw::VerticesDesc vertices;
    kw::FacesDesc faces;
    kw::SmoothingGroupsDesc groups;
    // 21845 triangles would give 65535 vertices, which still fits, so this is the smallest number
    // of separate triangles past 65536.
    for (int f = 0; f < 21846; ++f) {
        for (int c = 0; c < 3; ++c) {
            // The third point is raised in z so that the three are not in one line and the
            // triangle has an area.
            vertices.positions.push_back(V3(float(f), float(c), float(c == 2)));
        }
        faces.polygons.push_back({{3 * f, 3 * f + 1, 3 * f + 2}});
        groups.masks.push_back(1);
    }
    mesh.vertices = vertices;
    mesh.faces = faces;
    mesh.smoothingGroups.push_back(groups);
    mesh.materials = kw::MeshMaterialsDesc{.names = {"one"}};
    return mesh;
}

TEST_F(KFMeshBuilderTest, brokenMeshesAreRefusedNamingFileAndMesh)
{
    struct Row
    {
        const char* name;
        kw::MeshDesc (*make)();
        // Picks the expected exception. Counts that run past the stored data fail as a short read,
        // and those rows need no mesh name in the message.
        bool shortRead; // else invalid geometry naming the mesh
        const char* fragment;
    };
    const Row rows[] = {
        {"vertex count beyond the chunk",
         [] {
             kw::MeshDesc m = cube();
             m.vertices->countOverride = 9;
             return m;
         },
         true, "vertices"},
        {"index block beyond the chunk",
         [] {
             kw::MeshDesc m;
             m.version = 2;
             m.faces = kw::FacesDesc{.version = 1, .indices = {0, 1, 2}, .countOverride = 4000};
             return m;
         },
         true, "indices"},
        {"triangle counts beyond the stored indices",
         [] {
             kw::MeshDesc m;
             m.version = 2;
             // At three indices a triangle this count asks for 4580769798 indices, more than 32
             // bits can hold, while 3 are stored.
             m.faces = kw::FacesDesc{.version = 1, .indices = {0, 1, 2}, .materialTriangleCounts = {1526923266}};
             return m;
         },
         true, "triangle count of material 0"},
        {"negative smoothing count",
         [] {
             kw::MeshDesc m = cube();
             // Read as a signed 32-bit number this is -1.
             m.smoothingGroups[0].countOverride = 0xFFFFFFFFu;
             return m;
         },
         true, "smoothing groups"},
        {"a polygon of four corners",
         [] {
             kw::MeshDesc m = cube();
             m.faces->polygons[3].corners.push_back(4);
             return m;
         },
         false, "polygon of 4 corners"},
        {"an eleventh texture-coordinate set",
         [] {
             kw::MeshDesc m = texturedCube();
             m.texCoordSets.resize(11, m.texCoordSets[0]);
             return m;
         },
         false, "more than 10 texture-coordinate sets"},
        {"fewer smoothing masks than faces",
         [] {
             kw::MeshDesc m = cube();
             m.smoothingGroups[0].masks.pop_back();
             return m;
         },
         false, "11 smoothing groups for 12 faces"},
        {"no smoothing chunk",
         [] {
             kw::MeshDesc m = cube();
             m.smoothingGroups.clear();
             return m;
         },
         false, "0 smoothing groups for 12 faces"},
        {"fewer face materials than faces",
         [] {
             kw::MeshDesc m = cube();
             // A second name is needed for this row: with one name the face materials are not
             // looked at and the short list would pass.
             m.materials->names.push_back("second");
             m.materials->faceMaterials.resize(5);
             return m;
         },
         false, "5 face materials for 12 faces"},
        {"fewer coordinate polygons than faces",
         [] {
             kw::MeshDesc m = texturedCube();
             m.texCoordSets[0].polygons.resize(6);
             return m;
         },
         false, "6 polygons for 12 faces"},
        {"a coordinate index beyond the set",
         [] {
             kw::MeshDesc m = texturedCube();
             m.texCoordSets[0].polygons[2].corners[1] = 3;
             return m;
         },
         false, "names coordinate 3 of 3"},
        {"a corner index at the vertex count",
         [] {
             kw::MeshDesc m = cube();
             // The cube has vertices 0 to 7, so 8 is the first index past the end.
             m.faces->polygons[11].corners[2] = 8;
             return m;
         },
         false, "names vertex 8 of 8"},
        {"more than 65536 vertices in one material", hugeMaterial, false, "65538 vertices"},
        {"a stored index at its material's vertex count",
         [] {
             kw::MeshDesc m;
             m.version = 2;
             m.header = kw::NodeHeaderDesc{.name = "crate"};
             m.vertices = kw::VerticesDesc{.version = 1,
                                           .positions = {V3(), V3(), V3(), V3()},
                                           .normals = {V3(), V3(), V3(), V3()},
                                           .materialCounts = {3, 1}};
             // Index 1 would be valid in the mesh as a whole, which has 4 vertices. Material 1 has
             // just one of them, so there it is out of range.
             m.faces = kw::FacesDesc{.version = 1, .indices = {0, 1, 2, 0, 1, 0}, .materialTriangleCounts = {1, 1}};
             return m;
         },
         false, "index 1 of material 1"},
        {"stored vertex counts that miss vertices",
         [] {
             kw::MeshDesc m;
             m.version = 2;
             m.header = kw::NodeHeaderDesc{.name = "crate"};
             m.vertices = kw::VerticesDesc{
                 .version = 1, .positions = {V3(), V3()}, .normals = {V3(), V3()}, .materialCounts = {1}};
             return m;
         },
         false, "add up to 1"},
        {"a mesh to build with stored parts",
         [] {
             kw::MeshDesc m = cube();
             m.version = 1;
             // Mixes layouts: the mesh is marked as one still to be built, but its faces come as
             // stored indices.
             m.faces = kw::FacesDesc{.version = 1, .indices = {0, 1, 2}, .materialTriangleCounts = {1}};
             return m;
         },
         false, "first layout"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const kw::MeshDesc desc = row.make();
        KFFile file("broken/mesh.kf", [&](O_MemoryFile& f) { kw::writeMesh(f, desc); });
        kftest::Recorder recorder;
        // The recorder is installed before the read to prove that a refused mesh is never
        // delivered.
        recorder.install();
        std::string text;
        if (row.shortRead) {
            text = errorOf<O_MemoryFileException_ShortRead>([&] { KF2::readFile(file.c_str(), true); });
        } else {
            text = errorOf<KF2::KF_Exception_InvalidGeometry>([&] { KF2::readFile(file.c_str(), true); });
            // Finding the prefix at position 0 means that the message starts with it.
            EXPECT_EQ(text.rfind("KF2: Invalid Geometry: ", 0), 0u) << text;
            EXPECT_NE(text.find("mesh \"" + desc.header->name + "\""), std::string::npos) << text;
        }
        EXPECT_NE(text.find("mesh.kf"), std::string::npos) << text;
        EXPECT_NE(text.find(row.fragment), std::string::npos) << text;
        EXPECT_TRUE(recorder.meshes.empty());
        // Runs after each row, while this row's recorder still exists, so that a failed read does
        // not carry over into the next.
        reset();
    }
}

} // namespace
