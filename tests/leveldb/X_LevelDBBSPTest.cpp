/*
 * Tests the level's collision geometry and the BSP tree over it, from the bytes in the file to the
 * queries on polygons, spheres and masks. Most tests start from one small geometry, write it with
 * the level writer into a named file and read it back through load, geometry before tree. The
 * refusal test breaks that geometry or its tree in one place per row and checks the error text.
 * The sphere and mask tests need no file.
 */
#include "leveldb/X_LevelDBBSP.h"
#include "leveldb/X_LevelDBException.h"
#include "leveldb/X_LevelDBLevel.h"
#include "tests/leveldb/LevelTestSupport.h"
#include "tools/levelwriter/LevelWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {
using namespace leveltest;
namespace lw = levelwriter;
using V3 = M_Vector3Template<float>;

// A unit square in the plane y = 0 (counter-clockwise seen from above) and a triangle beside it, one node whose
// front side lists both and whose back side leads to a second node.
lw::GeometryDesc twoPolygons()
{
    lw::GeometryDesc g;
    // Vertices 0 to 3 are the square and 4 to 6 the triangle; a polygon record starts with its
    // first vertex and its vertex count.
    g.vertices = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {4, 0, 0}, {6, 0, 0}, {4, 0, 2}};
    g.polygons = {{0, 4, 3, 0, {0, 1, 0}, {0, 0, 0}}, {4, 3, 5, 0, {0, 1, 0}, {4, 0, 0}}};
    // Each side holds its first entry in the index array, its polygon count and its child node,
    // with -1 for none. Node 1 splits at x = 2, and its front side starts at entry 1, which is the
    // triangle.
    g.nodes = {{{0, 1, 0}, {0, 0, 0}, {0, 2, -1}, {-1, 0, 1}}, {{1, 0, 0}, {2, 0, 0}, {1, 1, -1}, {-1, 0, -1}}};
    g.indices = {0, 1};
    return g;
}

// The tree is given the address of the level beside it, so the two stay together and are passed by
// reference.
struct Loaded
{
    X_LevelDBLevel level;
    X_LevelDBBSP tree;
};

// Reads geometry and then one tree description of the level.
void load(Loaded& loaded, const lw::GeometryDesc& geometry, const lw::TreeDesc& tree)
{
    NamedFile file("levels/tree.lvl", [&](O_MemoryFile& f) {
        lw::writeGeometry(f, geometry);
        lw::writeTree(f, tree);
    });
    // The order matters: both reads continue through one file, and the tree's ranges are checked
    // against the level's arrays, which must be filled by then.
    loaded.level.getGeometry().read(file.file());
    loaded.tree.setLevel(&loaded.level);
    loaded.tree.read(file.file());
}

// The sizes follow from 4-byte fields: a polygon has four integers and two vectors, 16 + 24 = 40
// bytes, and a node has two vectors and two sides of three integers, 24 + 24 = 48.
TEST(XLevelDBBSPTest, recordSizesHold)
{
    O_MemoryFile polygon;
    lw::writeCollisionPolygon(polygon, {});
    EXPECT_EQ(polygon.getSize(), 40u);
    EXPECT_EQ(X_LevelPolygon::kFileSize, 40u);
    O_MemoryFile node;
    lw::writeTreeNode(node, {});
    EXPECT_EQ(node.getSize(), 48u);
    EXPECT_EQ(X_LevelTreeNode::kFileSize, 48u);
    O_MemoryFile tree;
    lw::writeTree(tree, {});
    EXPECT_EQ(tree.getSize(), 16u);

    // Each reader takes exactly its record.
    NamedFile file("records.bin", [](O_MemoryFile& f) {
        // Every field of the polygon has a different value, so a reader that swaps two of them is
        // caught.
        lw::writeCollisionPolygon(f, {1, 2, 3, 4, {5, 6, 7}, {8, 9, 10}});
        lw::writeTreeNode(f, {{0, 0, 1}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    });
    X_LevelPolygon p;
    p.read(file.file());
    EXPECT_EQ(file.file().getPosition(), 40u);
    EXPECT_EQ(p.getFirstVertex(), 1);
    EXPECT_EQ(p.getVertexCount(), 2);
    EXPECT_EQ(p.getMeshPolygonKey(), 3);
    EXPECT_EQ(p.getStaticMeshKey(), 4);
    EXPECT_EQ(p.getPlanePoint(), V3(8, 9, 10));
    // The record has no field for the mask, so a polygon just read takes part in every query.
    EXPECT_EQ(p.getMask(), X_CollisionMask::all);
    X_LevelTreeNode n;
    n.read(file.file());
    // The position runs on from the polygon: 40 + 48 = 88.
    EXPECT_EQ(file.file().getPosition(), 88u);
    EXPECT_EQ(n.getPlane().getPoint(), V3(1, 2, 3));
    EXPECT_EQ(n.getSide(0).getChildNodeNumber(), 6);
    EXPECT_EQ(n.getSide(1).getPolygonCount(), 8);
    // The sphere is not in the file either; it stays empty until computeBounds is called.
    EXPECT_TRUE(n.getBoundingSphere().isEmpty());
}

TEST(XLevelDBBSPTest, geometryAndTreeReadBackAndReachTheirPolygons)
{
    Loaded loaded;
    load(loaded, twoPolygons(), {0, 2, 0, 2});
    const X_LevelDBBSP& tree = loaded.tree;
    ASSERT_TRUE(tree.isLoaded());
    const X_LevelTreeChild& front = tree.getRootNode().getSide(0);
    ASSERT_EQ(front.getPolygonCount(), 2);
    // Entry 0 + 1 of the index array names polygon 1, whose vertex 2 is vertex 4 + 2 = 6 of the
    // level, (4, 0, 2).
    EXPECT_EQ(front.getPolygon(tree, 1).getVertex(2), V3(4, 0, 2));
    EXPECT_TRUE(front.isLeaf());
    // Comparing addresses shows that the child is the tree's own node and not a copy.
    EXPECT_EQ(&tree.getRootNode().getSide(1).getChildNode(tree), &tree.getNode(1));

    O_MemoryFile out;
    loaded.level.getGeometry().write(out);
    O_MemoryFile expected;
    lw::writeGeometry(expected, twoPolygons());
    // Comparing whole files also catches a field that is lost or written in another order.
    EXPECT_EQ(bytesOf(out), bytesOf(expected));
}

TEST(XLevelDBBSPTest, brokenTreesAndGeometryAreRefused)
{
    struct Row
    {
        const char* name;
        std::function<void(lw::GeometryDesc&, lw::TreeDesc&)> change;
        const char* fragment;
    };
    // Each row goes just past one limit. Four vertices from vertex 4 would need vertex 7, but the
    // last is 6; two polygons from entry 1 would need entry 2 of a two-entry array. The cycle rows
    // keep every number in range, so only following the children finds them.
    const Row kRows[] = {
        {"polygon vertices outside the vertex array",
         [](lw::GeometryDesc& g, lw::TreeDesc&) { g.polygons[1].vertexCount = 4; },
         "polygon 1 has 4 vertices from vertex 4, outside the 7 vertices"},
        {"polygon range outside the polygons", [](lw::GeometryDesc&, lw::TreeDesc& t) { t.polygonCount = 3; },
         "3 polygons from polygon 0, outside the level's 2"},
        {"node range outside the nodes", [](lw::GeometryDesc&, lw::TreeDesc& t) { t.firstNode = 1; },
         "2 nodes from node 1, outside the level's 2"},
        {"list outside the index array", [](lw::GeometryDesc& g, lw::TreeDesc&) { g.nodes[0].front.firstEntry = 1; },
         "node 0, side 0 lists 2 polygons from entry 1"},
        {"list entry outside the tree's polygons", [](lw::GeometryDesc& g, lw::TreeDesc&) { g.indices[1] = 2; },
         "node 0, side 0: polygon 2 outside the tree's 2"},
        {"child outside the tree's nodes", [](lw::GeometryDesc& g, lw::TreeDesc&) { g.nodes[1].back.childNode = 2; },
         "node 1, side 1: child 2 outside the tree's 2 nodes"},
        {"child cycle", [](lw::GeometryDesc& g, lw::TreeDesc&) { g.nodes[1].back.childNode = 0; },
         "node 1 leads back to node 0, a cycle"},
        {"node that is its own child", [](lw::GeometryDesc& g, lw::TreeDesc&) { g.nodes[1].front.childNode = 1; },
         "node 1 leads back to node 1, a cycle"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        // Fresh copies for each row keep one row's damage out of the next.
        lw::GeometryDesc geometry = twoPolygons();
        lw::TreeDesc tree{0, 2, 0, 2};
        row.change(geometry, tree);
        Loaded loaded;
        const std::string text = failureOf<X_LevelDBException>([&] { load(loaded, geometry, tree); });
        // The text must name the file as well as the fault; if nothing is thrown, failureOf
        // returns an empty text and both searches fail too.
        EXPECT_NE(text.find("tree.lvl: "), std::string::npos) << text;
        EXPECT_NE(text.find(row.fragment), std::string::npos) << text;
    }
}

TEST(XLevelDBBSPTest, boundsAreTheMiddleOfTheBoxAndTheFarthestVertex)
{
    Loaded loaded;
    load(loaded, twoPolygons(), {0, 2, 0, 2});
    X_LevelPolygon triangle = loaded.level.getGeometry().getPolygons()[1];
    triangle.computeBounds();
    // The triangle's box is x 4..6 and z 0..2, so its middle is (5, 0, 1), and each corner is 1
    // away in x and in z, which makes the radius the root of 2.
    EXPECT_EQ(triangle.getBoundingSphere().centre, V3(5, 0, 1)) << "not the vertex average (4.67, 0, 0.67)";
    EXPECT_FLOAT_EQ(triangle.getBoundingSphere().radius, std::sqrt(2.0f));
    EXPECT_NEAR(triangle.getCentroid().x, 14.0f / 3.0f, 1e-5);
    EXPECT_NEAR(triangle.getCentroid().z, 2.0f / 3.0f, 1e-5);

    X_LevelTreeNode root = loaded.tree.getRootNode();
    root.getSide(0).computeBounds(loaded.tree);
    // The box round both polygons is x 0..6 and z 0..2. The smallest sphere round the two
    // polygons' own spheres would have its centre near x = 3.1 instead.
    EXPECT_EQ(root.getSide(0).getBoundingSphere().centre, V3(3, 0, 1));

    // Without vertices there is no box to take the middle of, so the result must be an empty
    // sphere at the origin.
    X_LevelPolygon empty;
    empty.computeBounds();
    EXPECT_TRUE(empty.getBoundingSphere().isEmpty());
    EXPECT_EQ(empty.getBoundingSphere().centre, V3());
}

TEST(XLevelDBBSPTest, pointsOnThePolygonAllowAThousandthEachWay)
{
    Loaded loaded;
    load(loaded, twoPolygons(), {0, 2, 0, 2});
    const X_LevelPolygon& square = loaded.level.getGeometry().getPolygons()[0];
    struct Row
    {
        V3 p;
        bool on;
    };
    // The limit itself still counts as on the polygon, both off the plane (0.001 passes, 0.0011
    // does not) and beyond an edge. A corner counts as inside.
    const Row kRows[] = {
        {{0.5f, 0.0f, 0.5f}, true},     {{0.5f, 0.001f, 0.5f}, true},  {{0.5f, 0.0011f, 0.5f}, false},
        {{0.5f, -0.001f, 0.5f}, true},  {{-0.001f, 0.0f, 0.5f}, true}, {{-0.002f, 0.0f, 0.5f}, false},
        {{0.5f, 0.0f, -0.002f}, false}, {{0.0f, 0.0f, 0.0f}, true},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(testing::Message() << row.p.x << " " << row.p.y << " " << row.p.z);
        EXPECT_EQ(square.containsPoint(row.p), row.on);
    }

    // With one corner repeated (a zero-length edge) the square still has the same edges.
    lw::GeometryDesc repeated = twoPolygons();
    // Vertices 2 and 3 are the same point, and the square now uses 0 to 4. The array keeps seven
    // vertices, so polygon 1 stays in range and shares vertex 4 with the square.
    repeated.vertices = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 1}, {1, 0, 0}, {6, 0, 0}, {4, 0, 2}};
    repeated.polygons[0].vertexCount = 5;
    repeated.polygons[1] = {4, 3, 5, 0, {0, 1, 0}, {4, 0, 0}};
    Loaded twice;
    load(twice, repeated, {0, 2, 0, 2});
    const X_LevelPolygon& withRepeat = twice.level.getGeometry().getPolygons()[0];
    EXPECT_TRUE(withRepeat.containsPoint({0.5f, 0.0f, 0.5f}));
    // This point is beyond the edge x = 1, which starts at the repeated corner, so the zero-length
    // edge must not switch off the one after it.
    EXPECT_FALSE(withRepeat.containsPoint({1.5f, 0.0f, 0.5f}));

    X_LevelPolygon empty;
    EXPECT_TRUE(empty.containsPoint({123.0f, 0.0f, -5.0f})) << "no edges: every point of the plane";
}

TEST(XLevelDBBSPTest, spheresMergeToEncloseBoth)
{
    struct Row
    {
        const char* name;
        X_BoundingSphere a;
        X_BoundingSphere b;
        X_BoundingSphere merged;
    };
    // A radius of 0 means empty, and such a sphere's centre is ignored, as (9, 9, 9) is. With a
    // shared centre the larger radius grows by 0.0001. For the spheres apart, the radius is (4 + 1
    // + 1) / 2 = 3 round (2, 0, 0), which covers x -1..5.
    const Row kRows[] = {
        {"into an empty sphere", {{0, 0, 0}, 0}, {{1, 2, 3}, 2}, {{1, 2, 3}, 2}},
        {"an empty sphere", {{1, 2, 3}, 2}, {{9, 9, 9}, 0}, {{1, 2, 3}, 2}},
        {"a sphere inside", {{0, 0, 0}, 5}, {{1, 0, 0}, 1}, {{0, 0, 0}, 5}},
        {"the same centre", {{1, 1, 1}, 2}, {{1, 1, 1}, 3}, {{1, 1, 1}, 3.0001f}},
        {"apart", {{0, 0, 0}, 1}, {{4, 0, 0}, 1}, {{2, 0, 0}, 3}},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        X_BoundingSphere s = row.a;
        s.merge(row.b);
        EXPECT_NEAR(s.centre.x, row.merged.centre.x, 1e-5);
        EXPECT_NEAR(s.centre.y, row.merged.centre.y, 1e-5);
        EXPECT_NEAR(s.centre.z, row.merged.centre.z, 1e-5);
        EXPECT_FLOAT_EQ(s.radius, row.merged.radius);
    }
    const X_BoundingSphere s{{0, 0, 0}, 1};
    // The second argument widens the sphere: 1 + 0.5 reaches 1.5, limit included, and not 1.6.
    EXPECT_TRUE(s.contains({1.5f, 0, 0}, 0.5f));
    EXPECT_FALSE(s.contains({1.6f, 0, 0}, 0.5f));
}

TEST(XLevelDBBSPTest, masksTakeTheSixMaterialKeysAndMeetOnSharedBits)
{
    // The six keys take bits 0, 1, 2, 3, 5 and 6 in argument order, so all of them give 0x6F and
    // the last alone 0x40.
    EXPECT_EQ(X_CollisionMask(true, true, true, true, true, true).getBits(), 0x6Fu) << "bit 4 is never a material's";
    EXPECT_EQ(X_CollisionMask(false, false, false, false, false, true).getBits(), 0x40u);
    const X_CollisionMask nothing(false, false, false, false, false, false);
    EXPECT_FALSE(nothing.intersects(X_CollisionMask::all)) << "a polygon without keys takes part in no query";
    EXPECT_TRUE(X_CollisionMask::single(3).intersects(X_CollisionMask(false, false, false, true, false, false)));
    X_CollisionMask m = X_CollisionMask::none;
    // 33 wraps to bit 1, value 2, so clear(1) below removes the same bit.
    m.set(33, true);
    EXPECT_EQ(m.getBits(), 2u) << "bit numbers wrap at 32";
    m.clear(1);
    EXPECT_EQ(m, X_CollisionMask::none);
    // Bits 0 and 6 are 1 + 64 = 0x41.
    EXPECT_EQ((X_CollisionMask::single(0) | X_CollisionMask::single(6)).getBits(), 0x41u);
    m.setAll();
    EXPECT_EQ(m, X_CollisionMask::all);
}
} // namespace
