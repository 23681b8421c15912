/*
 * Each test describes a mesh as a plain MeshDesc, writes it to a mesh file, reads that file back
 * and compares the KF_MeshData that comes out. readMesh carries the whole path: the writer fills
 * the file, the reader reports to a Recorder, and the first recorded mesh is returned. storedMesh
 * supplies a mesh whose per-material counts all differ, so an offset taken from the wrong material
 * shows up as a wrong value.
 */
#include "kf2/KF_MeshData.h"

#include "kf2/KF_Exception.h"
#include "tests/kf2/KFTestSupport.h"

namespace {

using kftest::errorOf;
using kftest::KFFile;
namespace kw = kfwriter;
using kw::V3;

class KFMeshDataTest : public kftest::ReaderTest
{
protected:
    // Returns the mesh by value because the file and the recorder are both destroyed when this
    // call ends.
    KF2::KF_MeshData readMesh(const kw::MeshDesc& desc)
    {
        KFFile file("mesh.kf", [&](O_MemoryFile& f) { kw::writeMesh(f, desc); });
        kftest::Recorder recorder = readAll(file.c_str());
        // ASSERT_EQ cannot be used in a function that returns a value, so a wrong count is only
        // recorded here; the check for an empty list then keeps meshes[0] from being read when
        // nothing arrived.
        EXPECT_EQ(recorder.meshes.size(), 1u);
        return recorder.meshes.empty() ? KF2::KF_MeshData() : recorder.meshes[0];
    }
};

// A stored render-layout mesh: materials of 3, 5 and 2 vertices with 1, 4 and 0 triangles.
kw::MeshDesc storedMesh()
{
    kw::MeshDesc mesh;
    mesh.version = 2;
    mesh.header = kw::NodeHeaderDesc{.version = 1,
                                     .name = "hull",
                                     .parentName = "body",
                                     .transform = kw::M43(1, 0, 0, 0, 1, 0, 0, 0, 1, 7, 8, 9),
                                     .hasParent = true,
                                     .extraName = "x"};
    kw::VerticesDesc vertices{.version = 1, .materialCounts = {3, 5, 2}};
    for (int i = 0; i < 10; ++i) {
        vertices.positions.push_back(V3(float(i), 0, 0));
        vertices.normals.push_back(V3(0, float(i), 0)); // no real normals: a rebuild would change them
    }
    mesh.vertices = vertices;
    // Indices count from the start of their own material: the four triangles of the second
    // material use 0 to 4 for its five vertices, not 3 to 7.
    mesh.faces = kw::FacesDesc{
        .version = 1, .indices = {0, 1, 2, 0, 1, 2, 1, 2, 3, 2, 3, 4, 4, 3, 0}, .materialTriangleCounts = {1, 4, 0}};
    // Two masks for five triangles, so a reader that matched masks to triangles would not return
    // this list unchanged.
    mesh.smoothingGroups.push_back({.masks = {1, 2}});
    mesh.materials = kw::MeshMaterialsDesc{.version = 1, .names = {"a", "b", "c"}};
    for (int set = 0; set < 2; ++set) {
        // The set numbers are 4 and 5 while the slots are 0 and 1, which keeps the two from being
        // mixed up unnoticed.
        kw::TexCoordSetDesc coordinates{.version = 1, .setNumber = 4 + set, .materialCounts = {3, 5, 2}};
        coordinates.coordinates.assign(10, V3(float(set), 0.5f, 0));
        mesh.texCoordSets.push_back(coordinates);
    }
    mesh.text = "note";
    return mesh;
}

TEST_F(KFMeshDataTest, aStoredRenderLayoutIsHandedOverAsStored)
{
    const KF2::KF_MeshData mesh = readMesh(storedMesh());
    const KF2::KF_NodeHeaderData& header = mesh.getNodeHeader();
    EXPECT_EQ(header.name, "hull");
    EXPECT_EQ(header.parentName, "body");
    EXPECT_TRUE(header.hasParent);
    EXPECT_EQ(header.extraName, "x");
    EXPECT_EQ(header.transform.t, V3(7, 8, 9));

    ASSERT_TRUE(mesh.hasVertices() && mesh.hasFaces() && mesh.hasMaterials() && mesh.hasText());
    EXPECT_EQ(mesh.getText(), "note");
    // The starts are running sums of the counts before each material: 3 vertices, then 3 + 5 = 8.
    EXPECT_EQ(mesh.getVertices().materialVertexStart, (std::ov<int>{0, 3, 8}));
    EXPECT_EQ(mesh.getFaces().materialIndexStart, (std::ov<int>{0, 3, 15}));
    EXPECT_EQ(mesh.getFaces().materialTriangleCount, (std::ov<int>{1, 4, 0}));
    ASSERT_EQ(mesh.getMaterialCount(), 3);
    EXPECT_EQ(mesh.getVertexCount(1), 5);
    // Material 2 starts at vertex 8, so its vertex 1 is stored vertex 9.
    EXPECT_EQ(mesh.getNormal(2, 1), V3(0, 9, 0)) << "normals as stored, not computed";
    EXPECT_EQ(mesh.getPosition(1, 0), V3(3, 0, 0));
    // Material 1 starts at index 3; triangle 3, corner 2 is therefore entry 3 + 3 * 3 + 2 = 14,
    // the last one.
    EXPECT_EQ(mesh.getIndex(1, 3, 2), 0);
    EXPECT_EQ(mesh.getSmoothingGroups(), (std::ov<unsigned>{1, 2})) << "kept, not read";
    EXPECT_TRUE(mesh.getMaterials().faceMaterials.empty()) << "a material chunk of version 1 has no face list";
    EXPECT_EQ(mesh.getMaterials().names, (std::ov<std::os>{"a", "b", "c"}));

    for (int slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE(slot);
        ASSERT_TRUE(mesh.hasTexCoordSet(slot));
        EXPECT_EQ(mesh.getTexCoordSet(slot).setNumber, 4 + slot);
        EXPECT_EQ(mesh.getTexCoordCount(slot, 1), 5);
        EXPECT_EQ(mesh.getTexCoord(slot, 2, 1), V3(float(slot), 0.5f, 0));
    }
    EXPECT_FALSE(mesh.hasTexCoordSet(2));
}

TEST_F(KFMeshDataTest, aMeshWithoutHeaderKeepsTheClearedHeaderAndTheLastSmoothingChunkWins)
{
    kw::MeshDesc desc = storedMesh();
    desc.header.reset();
    // The second list replaces the first; appending would give 1, 2, 3, 8.
    desc.smoothingGroups = {{.masks = {1, 2, 3}}, {.version = 3, .masks = {8}}};
    const KF2::KF_MeshData mesh = readMesh(desc);
    EXPECT_EQ(mesh.getNodeHeader().name, "");
    EXPECT_EQ(mesh.getNodeHeader().parentName, "");
    EXPECT_FALSE(mesh.getNodeHeader().hasParent);
    EXPECT_EQ(mesh.getNodeHeader().transform, kw::M43());
    EXPECT_EQ(mesh.getSmoothingGroups(), (std::ov<unsigned>{8}));
}

TEST_F(KFMeshDataTest, versionZeroPartsKeepTheirLayoutInALaterMesh)
{
    // Unbuilt first-layout parts in a version-2 mesh are the mesh handler's to judge; they arrive as read.
    kw::MeshDesc desc = kw::makeCubeMesh("raw", {1, 1, 1, 1, 1, 1});
    desc.version = 2;
    const KF2::KF_MeshData mesh = readMesh(desc);
    EXPECT_FALSE(mesh.getVertices().renderLayout);
    EXPECT_FALSE(mesh.getFaces().renderLayout);
    EXPECT_EQ(mesh.getVertices().positions.size(), 8u);
    EXPECT_EQ(mesh.getFaces().polygons.size(), 12u);
    EXPECT_EQ(mesh.getFaces().polygons[1].index, (std::array<int, 3>{0, 3, 1}));
    EXPECT_EQ(mesh.getFaces().polygons[1].count, 3);
    EXPECT_EQ(mesh.getMaterials().faceMaterials.size(), 12u);
}

} // namespace
