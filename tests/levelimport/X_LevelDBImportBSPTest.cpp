/*
 * Checks the collision tree of an imported level: the bounding spheres of polygons, sides and
 * nodes, the farthest vertex, and the mask each polygon gets from its surface material. A builder
 * collects triangles and nodes in one import description, importFile turns that into a level file,
 * and X_LevelDBImportLevel loads it before the test reads the tree of room 0. Masks need one step
 * more after loading: assignRoomMaterials, given a material list that the test writes to a scratch
 * directory.
 */
#include "levelimport/X_LevelDBImportBSP.h"

#include "levelimport/X_LevelDBImportRoom.h"
#include "tests/levelimport/ImportTestSupport.h"
#include "tests/support/ScratchDir.h"

#include "shareddb/X_SharedDBSurfaceMaterial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {
using namespace importtest;
using leveltest::NamedFile;
using V3 = M_Vector3Template<float>;

// One room keyed 0 with static mesh 0, whose mesh polygons are keyed 0, 1, ... and painted with the material
// index of their key; the room's tree is built triangle by triangle.
class TreeBuilder
{
public:
    TreeBuilder()
    {
        // The mesh must exist before the first triangle() call, which appends its polygon to the
        // last mesh in the list.
        m_desc.level.staticMeshes.push_back({});
        lw::StaticMeshDesc& mesh = m_desc.level.staticMeshes.back();
        mesh.vertices = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
        mesh.normals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
        lw::RoomDesc room;
        room.key = 0;
        room.staticMeshes = {0};
        room.name = "Test";
        m_desc.level.rooms.push_back(room);
    }

    // A collision triangle from its mesh polygon of key = its number; returns that number.
    int triangle(const V3& a, const V3& b, const V3& c)
    {
        lw::StaticMeshDesc& mesh = m_desc.level.staticMeshes.back();
        const int key = static_cast<int>(mesh.polygons.size());
        const int corner = static_cast<int>(m_desc.level.staticMeshCorners.size());
        for (int v = 0; v < 3; ++v) {
            // The corners index the mesh's three fixed vertices for each triangle, so the mesh
            // polygon only carries the key and material index. The positions passed in go to the
            // tree's own vertices below.
            m_desc.level.staticMeshCorners.push_back({.vertexIndex = v});
        }
        mesh.polygons.push_back({.key = key, .firstCorner = corner, .cornerCount = 3, .materialIndex = key});
        // The corner order decides the side the normal points to: (0,0,0), (0,0,2), (2,0,0) gives
        // the cross product (0,4,0), so the normal is +y.
        const V3 normal = (b - a).cross(c - a).normalize();
        // The first vertex is the current size of the shared vertex list, so this has to run
        // before the insert below; the second triangle starts at 3.
        m_desc.geometry.polygons.push_back({static_cast<int>(m_desc.geometry.vertices.size()), 3, key, 0, normal, a});
        m_desc.geometry.vertices.insert(m_desc.geometry.vertices.end(), {a, b, c});
        return key;
    }

    // A node of plane y = height whose sides list the given polygons and lead to the given children.
    void node(float height, const std::vector<int>& front, int frontChild, const std::vector<int>& back, int backChild)
    {
        // Nodes are numbered in the order of these calls, starting at 0 for the root. A child
        // number may name a node that is added later, and -1 means no child.
        lw::TreeNodeDesc n;
        n.point = V3(0, height, 0);
        n.front = side(front, frontChild);
        n.back = side(back, backChild);
        m_desc.geometry.nodes.push_back(n);
    }

    ImportDesc& finish()
    {
        // The ranges start at 0 and take the sizes at the time of the call, so call this again
        // after the last triangle or node. Earlier calls do no harm and give access to the
        // description, which stays owned by the builder.
        m_desc.level.rooms[0].tree = {0, static_cast<int>(m_desc.geometry.polygons.size()), 0,
                                      static_cast<int>(m_desc.geometry.nodes.size())};
        return m_desc;
    }

private:
    lw::TreeSideDesc side(const std::vector<int>& polygons, int child)
    {
        // Both sides of all nodes share one index list, and a side is a run in it: start, count,
        // child. The start is read before the indices are appended. An empty list gives a count of
        // 0 and leaves the shared list as it was.
        const lw::TreeSideDesc s{static_cast<int>(m_desc.geometry.indices.size()), static_cast<int>(polygons.size()),
                                 child};
        m_desc.geometry.indices.insert(m_desc.geometry.indices.end(), polygons.begin(), polygons.end());
        return s;
    }

    ImportDesc m_desc;
};

const X_LevelDBImportBSP& treeOf(const X_LevelDBImportLevel& db)
{
    // The level has to be loaded and hold a room keyed 0, since the result of find is dereferenced
    // without a check.
    return *static_cast<const X_LevelDBImportRoom*>(db.getRoomContainer()->find(0))->getCollisionTree();
}

// outer holds inner whole (to float precision).
::testing::AssertionResult encloses(const X_BoundingSphere& outer, const X_BoundingSphere& inner)
{
    const V3 d = inner.centre - outer.centre;
    // The farthest point of the inner sphere lies on the line through both centres, at their
    // distance plus the inner radius. With centres 3 apart and an inner radius of 1, the outer
    // radius must be at least 4, less the tolerance.
    const float reach = std::sqrt(d.dot(d)) + inner.radius;
    if (reach <= outer.radius + 1e-4f) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "reaches " << reach << " beyond radius " << outer.radius;
}

TEST(XLevelDBImportBSPTest, nodeSpheresEncloseBothSidesAndTheirChildrenAndAnEmptySideAddsNothing)
{
    TreeBuilder b;
    const int a = b.triangle({0, 0, 0}, {0, 0, 2}, {2, 0, 0});
    const int c = b.triangle({10, 0, 0}, {10, 0, 2}, {12, 0, 0});
    const int d = b.triangle({0, -5, 0}, {0, -5, 2}, {2, -5, 0});
    // The root lists nothing on its back side yet has a child there, so its sphere must take in
    // node 2 through the child alone. Triangle c, far out at x = 10 to 12, likewise reaches the
    // root only through node 1.
    b.node(0, {a}, 1, {}, 2);
    b.node(0, {c}, -1, {}, -1);
    b.node(-5, {}, -1, {d}, -1);
    const ImportDesc& desc = b.finish();
    const auto file = importFile("tree.lvl", desc);
    X_LevelDBImportLevel db;
    db.load(file->file());
    const X_LevelDBImportBSP& tree = treeOf(db);

    const X_LevelPolygon& first = tree.getPolygon(a);
    // The corners span x and z from 0 to 2, so the box middle is (1,0,1) and each corner is
    // sqrt(2) away; the average would be (2/3, 0, 2/3).
    EXPECT_EQ(first.getBoundingSphere().centre, V3(1, 0, 1)) << "the middle of the box, not the vertex average";
    EXPECT_FLOAT_EQ(first.getBoundingSphere().radius, std::sqrt(2.0f));

    const X_LevelTreeNode& root = tree.getNode(0);
    const X_LevelTreeNode& frontChild = tree.getNode(1);
    const X_LevelTreeNode& backChild = tree.getNode(2);
    // Exact equality is meant here: with one empty side and no children, the node's sphere must be
    // that of its filled side, without any growth from a merge.
    EXPECT_EQ(frontChild.getBoundingSphere().centre, frontChild.getSide(0).getBoundingSphere().centre);
    EXPECT_EQ(frontChild.getBoundingSphere().radius, frontChild.getSide(0).getBoundingSphere().radius);
    EXPECT_TRUE(frontChild.getSide(1).getBoundingSphere().isEmpty());
    EXPECT_EQ(backChild.getBoundingSphere().radius, backChild.getSide(1).getBoundingSphere().radius);
    EXPECT_TRUE(encloses(root.getBoundingSphere(), root.getSide(0).getBoundingSphere()));
    EXPECT_TRUE(encloses(root.getBoundingSphere(), frontChild.getBoundingSphere()));
    EXPECT_TRUE(encloses(root.getBoundingSphere(), backChild.getBoundingSphere()));
    for (const X_LevelPolygon* polygon : {&tree.getPolygon(a), &tree.getPolygon(c), &tree.getPolygon(d)}) {
        for (int v = 0; v < 3; ++v) {
            EXPECT_TRUE(root.getBoundingSphere().contains(polygon->getVertex(v), 1e-4f));
        }
    }
    // The corner (12,0,0) of c is 12 from the origin; the next farthest, (10,0,2), is at about
    // 10.2.
    EXPECT_FLOAT_EQ(tree.getMaxVertexDistance(), 12.0f);
}

TEST(XLevelDBImportBSPTest, anEmptyTreeAndATreeWithoutVerticesHaveNoReach)
{
    TreeBuilder b;
    const auto file = importFile("empty.lvl", b.finish());
    X_LevelDBImportLevel db;
    db.load(file->file());
    EXPECT_EQ(treeOf(db).getPolygonCount(), 0);
    EXPECT_EQ(treeOf(db).getMaxVertexDistance(), 0.0f);
    EXPECT_EQ(treeOf(db).getQueryMask(), X_CollisionMask::all);
}

// One block of a surface-material list with the given collision keys.
std::string materialBlock(const std::string& name, const bool keys[6])
{
    // The order must match the keys array, and so the columns of the case table in the mask test.
    static const char* const names[6] = {"CharacterCollides", "BigProjectileCollides",     "SmallProjectileCollides",
                                         "CameraCollides",    "SmallProjectilePenetrates", "AINodeCollides"};
    std::string text = "[" + name + "]\n{\n";
    for (int k = 0; k < 6; ++k) {
        text += std::string("    ") + names[k] + " = " + (keys[k] ? "1" : "0") + "\n";
    }
    text += "    DrawPolygons = 1\n    DetailOffset = 0\n    SortPriority = 0\n    AlphaReference = 0\n"
            "    BlendedAlphaTest = 0\n    DefaultMaxEdgeLength = 4.0\n    DefaultMaxAngle = 30.0\n    SkyBox = 0\n"
            "    WritesZBuffer = 1\n    AvailableInDetailLevels = 0\n    DetailTilesPerMeter = 0.0\n"
            "    DetailColorTextureName = \"\"\n    DetailAlphaTextureName = \"\"\n}\n";
    return text;
}

TEST(XLevelDBImportBSPTest, eachCollisionKeyOfTheSurfaceMaterialSetsItsOwnMaskBit)
{
    struct Case
    {
        const char* category;
        bool keys[6]; // character, big projectile, small projectile, camera, penetrates, AI node
        unsigned bits;
    };
    const std::vector<Case> cases = {
        {"none", {false, false, false, false, false, false}, 0x00u},
        {"character", {true, false, false, false, false, false}, 0x01u},
        {"big", {false, true, false, false, false, false}, 0x02u},
        {"small", {false, false, true, false, false, false}, 0x04u},
        // The shared database refuses a camera key without the character key.
        {"camera", {true, false, false, true, false, false}, 0x09u},
        {"penetrates", {false, false, false, false, true, false}, 0x20u},
        {"ainode", {false, false, false, false, false, true}, 0x40u},
    };
    // Everything but penetration is set, which gives 0x01 + 0x02 + 0x04 + 0x08 + 0x40 = 0x4F, the
    // mask expected of the fallback polygon at the end.
    const bool solid[6] = {true, true, true, true, false, true};
    std::string script = materialBlock("default", solid);
    TreeBuilder b;
    std::vector<int> listed;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        script += materialBlock(cases[i].category, cases[i].keys);
        // Level categories are matched regardless of letter case.
        std::string category = cases[i].category;
        // The script keeps the lower-case name while the level gets a capital, such as "none" and
        // "None". The cast to unsigned char is needed because toupper is undefined for negative
        // values other than EOF.
        category[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(category[0])));
        // The table index i equals the key of the triangle added next, as each pass adds exactly
        // one, and triangle() uses its key as the material index.
        b.finish().level.materials.indexTable.push_back({static_cast<int>(i), {category, "m"}});
        listed.push_back(b.triangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0}));
    }
    // The last triangle's material index is not in the level's table: no category, so the default.
    listed.push_back(b.triangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0}));
    b.node(0, listed, -1, {}, -1);
    const auto file = importFile("masks.lvl", b.finish());
    ScratchDir dir;
    dir.write("Materials.txt", script);
    // Declared ahead of the level, so it is destroyed after it and the materials that the polygons
    // point to outlive them. It also has to stand outside the try block to be usable afterwards.
    std::unique_ptr<X_SharedDBSurfaceMaterialContainer> materialsHolder;
    try {
        materialsHolder = std::make_unique<X_SharedDBSurfaceMaterialContainer>(dir.path().string(), "Materials.txt");
    } catch (O_Exception* e) {
        // The exception is thrown as a pointer, so it is caught here to report its message; FAIL
        // also returns from the test, so the empty holder is never dereferenced.
        FAIL() << e->getErrorMessage();
    }
    const X_SharedDBSurfaceMaterialContainer& materials = *materialsHolder;
    X_LevelDBImportLevel db;
    db.load(file->file());
    // The cast is repeated here because treeOf gives a const tree, and assigning materials changes
    // the polygons.
    X_LevelDBImportBSP& tree = *static_cast<X_LevelDBImportRoom*>(db.getRoomContainer()->find(0))->getCollisionTree();

    tree.assignRoomMaterials(*db.getStaticMeshContainer(), materials);

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const X_LevelPolygon& polygon = tree.getPolygon(static_cast<int>(i));
        // The assertion ends the test on a null material, before the next line would dereference
        // it.
        ASSERT_NE(polygon.getMaterial(), nullptr) << cases[i].category;
        EXPECT_EQ(polygon.getMaterial()->getName(), cases[i].category);
        EXPECT_EQ(polygon.getMask().getBits(), cases[i].bits) << cases[i].category;
    }
    // Keys 0 to 6 belong to the cases, so the extra triangle has key 7, equal to the number of
    // cases.
    const X_LevelPolygon& unknown = tree.getPolygon(static_cast<int>(cases.size()));
    ASSERT_NE(unknown.getMaterial(), nullptr);
    EXPECT_EQ(unknown.getMaterial()->getName(), "default");
    EXPECT_EQ(unknown.getMask().getBits(), 0x4Fu);
}

} // namespace
