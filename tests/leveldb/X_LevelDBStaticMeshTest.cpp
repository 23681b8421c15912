/*
 * Checks static meshes in two settings: inside a level, where polygons reach corners, neighbours
 * and materials through the level's tables, and alone, where one mesh object is read several times
 * and released. The square built at the top serves both. The level test also writes everything
 * back and compares the bytes, so references that lead nowhere have to survive.
 */
#include "leveldb/X_LevelDBStaticMesh.h"
#include "leveldb/X_LevelDBLevel.h"
#include "leveldb/X_LevelDBMeshPolygon.h"
#include "tests/leveldb/LevelTestSupport.h"
#include "tools/levelwriter/LevelWriter.h"

#include <gtest/gtest.h>

namespace {
using namespace leveltest;
namespace lw = levelwriter;
using V3 = M_Vector3Template<float>;

// A 2 by 2 square at height 0, placed at (5, 0, 5) by its transform. Polygon 0 uses corners 0 to 2
// of the level's corner list and polygon 1 corners 3 to 5, so this mesh needs squareCorners()
// beside it.
lw::StaticMeshDesc square()
{
    lw::StaticMeshDesc mesh;
    mesh.key = 3;
    mesh.vertices = {{0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {2, 0, 0}};
    mesh.normals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    mesh.transform.t = V3(5, 0, 5);
    mesh.polygons = {{.key = 0, .firstCorner = 0, .cornerCount = 3, .materialIndex = 9, .lightmapIndex = 4},
                     {.key = 1, .firstCorner = 3, .cornerCount = 3}};
    mesh.vectorMap = {{1, {1, 1, 1}}};
    return mesh;
}

// Two triangles across the diagonal 0-2; the second's edge 2 is the first's edge 1, and it is a crease.
std::vector<lw::CornerDesc> squareCorners()
{
    // In 0x02800001 the top byte is the neighbour's edge, 2, and the low end its polygon, 1;
    // 0x01800000 points back to edge 1 of polygon 0. Each value sits on the corner opposite the
    // diagonal: vertex 1 in the first triangle, vertex 3 in the second.
    return {{.vertexIndex = 0}, {.vertexIndex = 1, .adjacency = 0x02800001u}, {.vertexIndex = 2}, {.vertexIndex = 0},
            {.vertexIndex = 2}, {.vertexIndex = 3, .adjacency = 0x01800000u}};
}

TEST(XLevelDBStaticMeshTest, polygonsReachTheirCornersNeighboursAndNames)
{
    lw::LevelDesc desc;
    desc.staticMeshCorners = squareCorners();
    desc.staticMeshes = {square()};
    NamedFile file("square.lvl", [&](O_MemoryFile& f) { lw::writeLevel(f, desc); });
    X_LevelDBLevel level;
    level.read(file.file());

    const X_LevelDBStaticMesh* mesh = level.getStaticMeshContainer()->find(3);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getVertexCount(), 4);
    EXPECT_EQ(*mesh->getNormal(3), V3(0, 1, 0));
    V3 centroid;
    // The mean of the four vertices, (0+0+2+2)/4 = 1 for x and likewise for z. The transform's (5,
    // 0, 5) is not added.
    EXPECT_EQ(mesh->getVertexCentroid(centroid), V3(1, 0, 1));
    const X_LevelDBMeshPolygon& first = *mesh->getPolygons()->find(0);
    const X_LevelDBMeshPolygon& second = *mesh->getPolygons()->find(1);
    EXPECT_EQ(first.getCornerVertex(2), 2);
    EXPECT_EQ(first.getNeighbourPolygon(0), -1) << "all bits set: nobody across the edge";
    EXPECT_EQ(first.getNeighbourEdge(0), -1);
    EXPECT_EQ(first.getNeighbourPolygon(1), 1);
    EXPECT_EQ(first.getNeighbourEdge(1), 2);
    EXPECT_TRUE(first.isCreaseEdge(1));
    EXPECT_EQ(second.getNeighbourPolygon(2), 0);
    EXPECT_EQ(second.getNeighbourEdge(2), 1);
    EXPECT_EQ(first.getMaterial(), nullptr) << "material index 9 is in no table";
    EXPECT_EQ(first.getLightmap(), nullptr) << "lightmap 4 does not exist: no error";
    // With no material to ask, the names come back empty instead of failing.
    EXPECT_EQ(first.getCategoryName(), "");
    EXPECT_EQ(first.getMaterialName(), "");

    O_MemoryFile out;
    level.write(out);
    EXPECT_EQ(bytesOf(out), file.bytes());
}

TEST(XLevelDBStaticMeshTest, readingReplacesGeometryAndReleasingKeepsTheTransform)
{
    lw::StaticMeshDesc small;
    small.vertices = {{1, 1, 1}};
    small.normals = {{0, 0, 1}};
    small.vectorMap = {{5, {5, 5, 5}}};
    NamedFile big("big.mesh", [](O_MemoryFile& f) {
        lw::StaticMeshDesc mesh = square();
        // The mesh is read without a level here, so the polygons that refer to a level's corner
        // list are left out.
        mesh.polygons.clear();
        lw::writeStaticMesh(f, mesh);
    });
    NamedFile little("small.mesh", [&](O_MemoryFile& f) { lw::writeStaticMesh(f, small); });
    NamedFile empty("empty.mesh", [](O_MemoryFile& f) { lw::writeStaticMesh(f, {}); });

    X_LevelDBStaticMesh mesh;
    mesh.read(big.file());
    mesh.read(little.file());
    EXPECT_EQ(mesh.getVertices(), std::vector<V3>{V3(1, 1, 1)}) << "a shorter record shortens the arrays";
    // Without that emptying the map would hold both key 1 from the square and key 5.
    ASSERT_EQ(mesh.getPolygons()->getVectorMap().size(), 1u) << "the second read emptied the vector map first";
    EXPECT_EQ(mesh.getPolygons()->getVectorMap().count(5), 1u);

    // The first read left the file position behind the record, so it has to go back to the start
    // before the same file is read again.
    big.file().seek(0, O_MemoryFile::kSeekBegin);
    mesh.read(big.file());
    mesh.releaseGeometry();
    EXPECT_EQ(mesh.getVertexCount(), 0);
    EXPECT_TRUE(mesh.getNormals().empty());
    EXPECT_EQ(mesh.getPolygons()->getCount(), 0);
    EXPECT_EQ(mesh.getTransform().t, V3(5, 0, 5));

    mesh.read(empty.file());
    // The 9s would show if the call handed its argument back untouched; for a mesh without
    // vertices the centroid is the zero vector, not a division by zero.
    V3 centroid(9, 9, 9);
    EXPECT_EQ(mesh.getVertexCentroid(centroid), V3());
}
} // namespace
