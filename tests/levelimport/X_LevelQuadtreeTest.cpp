/*
 * Tests how the surfaces at a collision-tree node are indexed in a 2D quadtree per side of the
 * node's plane, and how rectangle queries read them back. The fixture writes a small level of
 * axis-aligned squares, loads it and builds mesh 0's object; buildQuadtrees then pairs that
 * object's triangles with the room's collision polygons. A test therefore runs loadFloor,
 * buildFloor and query in that order. The query number and the cell, word and quadtree pools are
 * static state shared by every quadtree, so each fixture test must leave the pools empty for the
 * next.
 */
#include "levelimport/X_LevelQuadtree.h"

#include "levelimport/X_LevelDBImportBSP.h"
#include "levelimport/X_LevelDBImportRoom.h"
#include "tests/levelimport/MeshBuildTestSupport.h"
#include "tools/levelwriter/CollisionTreeBuilder.h"

#include "leveldb/X_LevelDBRoom.h"

#include "O_Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {
using namespace meshtest;
using Item = X_LevelQuadtreeItem;

// fromPlane takes x as helper axis unless the normal's x is within 0.2 of 1, then y, and u is that
// axis with its normal part removed. For n = (0.9, 0.436, 0) that is y - 0.436n = (-0.392, 0.81,
// 0), in the direction of (-0.436, 0.9, 0). A change of this rule turns the 2D axes, and every
// expected rectangle with them.
TEST(XLevelQuadtreeFrameTest, theAuxiliaryAxisIsTheFirstNotNearlyParallelToTheNormal)
{
    struct Case
    {
        V3 normal;
        V3 expectedU;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}},                  // x itself is parallel: y
        {{0.9f, 0.436f, 0}, {-0.436f, 0.9f, 0}}, // 0.9 is within 0.2 of 1: y, projected
        {{0.7f, 0.714f, 0}, {0.714f, -0.7f, 0}}, // 0.7 is not: x, projected
        {{0, 1, 0}, {1, 0, 0}},
        {{0, 0, -1}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        // The table's components are rounded, so the length is only near 1; (0.9, 0.436, 0) has
        // squared length 1.000096.
        const V3 n = c.normal * (1.0f / std::sqrt(c.normal.dot(c.normal)));
        const X_LevelQuadtreeFrame frame = X_LevelQuadtreeFrame::fromPlane(n, {1, 2, 3});
        SCOPED_TRACE(testing::Message() << n.x << " " << n.y << " " << n.z);
        const V3 expected = c.expectedU * (1.0f / std::sqrt(c.expectedU.dot(c.expectedU)));
        // The dot product tells a flipped u from a correct one: the same direction gives 1, the
        // opposite one -1.
        EXPECT_NEAR(frame.u.dot(expected), 1.0f, 1e-3f);
        EXPECT_NEAR(frame.u.dot(n), 0.0f, 1e-5f);
        EXPECT_NEAR(frame.v.dot(frame.u), 0.0f, 1e-5f);
        EXPECT_NEAR(frame.v.dot(frame.v), 1.0f, 1e-4f);
        const V2 origin = frame.map({1, 2, 3});
        EXPECT_EQ(origin, V2(0.0f, 0.0f));
        // Mapping has to undo the combination of u and v, which works when the axes are
        // perpendicular and of unit length; 2 and -5 differ in size and sign, so swapped or
        // mirrored axes show.
        const V2 p = frame.map(V3(1, 2, 3) + frame.u * 2.0f + frame.v * -5.0f);
        EXPECT_NEAR(p.x, 2.0f, 1e-4f);
        EXPECT_NEAR(p.y, -5.0f, 1e-4f);
    }
}

TEST(XLevelQuadtreeStampTest, theQueryNumberAdvancesAndNeverTakesTheStampOfANewCell)
{
    // The counter is static and may have been moved by earlier queries, so the expectation is
    // relative to its present value.
    const std::int32_t before = X_LevelQuadtree::getQueryStamp();
    // 5 is followed by 6, but -2 by 0: the step over -1 keeps a query from using the number that
    // marks a cell as not yet visited.
    EXPECT_EQ(X_LevelQuadtree::nextQueryStamp(), before == -2 ? 0 : before + 1);
    V2 min;
    V2 max;
    X_LevelQuadtree::resetBoundingBox(min, max);
    // The reset box is inside out, with the largest float as minimum and its negative as maximum,
    // so the first point merged by min and max sets both corners.
    EXPECT_EQ(min, V2(3.4028235e38f, 3.4028235e38f));
    EXPECT_EQ(max, V2(-3.4028235e38f, -3.4028235e38f));
}

// A floor room whose tree is one node in the y = 0 plane (frame: u = +x, v = -z, so 2D (a, b) is 3D (a, 0, -b)).
class XLevelQuadtreeTest : public MeshBuildTest
{
protected:
    struct Square
    {
        float a0, b0, a1, b1;
        // Zero means flat: the square is indexed as its collision polygon. A curved one is indexed
        // by its mesh triangles, if the object has any for it.
        int curved = 0;
        int material = 0;
        int staticMeshKey = 0; // the mesh the collision polygon names
    };

    // Each square becomes a mesh polygon of mesh 0 (its key = its place) and a collision polygon of the room.
    X_LevelDBImportBSP& loadFloor(const std::vector<Square>& squares,
                                  const std::vector<std::string>& categories = {"plain"}, bool secondMesh = false)
    {
        lw::LevelDesc level = meshLevel(categories);
        // The second mesh receives the same polygons in the same order as mesh 0, so a polygon key
        // alone does not tell which mesh a triangle belongs to.
        if (secondMesh) {
            lw::StaticMeshDesc mesh;
            mesh.key = 1;
            level.staticMeshes.push_back(mesh);
            level.rooms[0].staticMeshes.push_back(1);
        }
        std::vector<lw::ConvexPolygonDesc> collision;
        for (const Square& s : squares) {
            std::vector<V3> corners = {{s.a0, 0, -s.b0}, {s.a1, 0, -s.b0}, {s.a1, 0, -s.b1}, {s.a0, 0, -s.b1}};
            // Every square has to face +y. One that faced down would go to the other side of the
            // node, and buildFloor returns side 0.
            if (lw::polygonNormal(corners).y < 0.0f) {
                std::reverse(corners.begin(), corners.end());
            }
            const int key = addPolygon(level, {.positions = corners, .material = s.material, .curved = s.curved});
            if (secondMesh) {
                addPolygon(level, {.positions = corners, .material = s.material, .curved = s.curved}, 1);
            }
            // The polygon refers to its mesh polygon by key and mesh. Entries keep the order of
            // the squares, which lets collisionPolygon(i) stand for square i.
            collision.push_back({corners, key, s.staticMeshKey});
        }
        lw::GeometryDesc geometry;
        level.rooms[0].tree = lw::addCollisionTree(geometry, collision);
        m_file = std::make_unique<leveltest::NamedFile>(
            "floor.lvl", [&](O_MemoryFile& f) { lw::writeImportLevel(f, level, geometry); });
        // Through a shared database, so that a category that is not drawn builds no triangles.
        m_db = std::make_unique<X_LevelDBImportLevel>(Surfaces::instance().sharedDB());
        m_db->load(m_file->file());
        return tree();
    }

    // Takes the first room of the loaded level, so loadFloor must have run. The reference dies
    // with the database and has to be fetched again after another load.
    X_LevelDBImportBSP& tree()
    {
        return *static_cast<X_LevelDBImportRoom*>(m_db->getRoomContainer()->getEntries().begin()->second)
                    ->getCollisionTree();
    }

    // Builds mesh 0's object and the quadtrees from it; the object stays with the fixture.
    const X_LevelQuadtree& buildFloor()
    {
        P_VirtualObject* object = build();
        // The build consumes the key table that the object carries as user data, so a further
        // build needs a new object, as in the pool test.
        tree().buildQuadtrees(object, mesh(0));
        EXPECT_EQ(object->getUserDataPointer(), nullptr) << "the key table is taken and freed";
        return *tree().getQuadtree(0, 0);
    }

    const X_LevelPolygon* collisionPolygon(int i) { return &tree().getPolygon(i); }

    // With advance false the search repeats under the last query number, and whatever was marked
    // as reported under it stays out of the result.
    std::vector<Item> query(const X_LevelQuadtree& quadtree, V2 min, V2 max, bool advance = true)
    {
        if (advance) {
            X_LevelQuadtree::nextQueryStamp();
        }
        std::vector<Item> items;
        quadtree.collectInRect(tree(), min, max, items);
        return items;
    }

    // Reads a leaf through its iterator instead of collectInRect, so the contents can be checked
    // without a rectangle.
    static std::vector<Item> leafItems(const X_LevelQuadtreeCell& leaf)
    {
        std::vector<Item> items;
        X_LevelQuadtreeLeafIterator it(leaf);
        Item item;
        while (it.next(item)) {
            items.push_back(item);
        }
        return items;
    }

    static int countPolygons(const std::vector<Item>& items)
    {
        return static_cast<int>(std::count_if(items.begin(), items.end(), [](const Item& i) { return i.isPolygon(); }));
    }

    void TearDown() override
    {
        // The quadtrees belong to the database, so it has to go before the counters are read. The
        // build tables are static and outlive the database, hence their separate release.
        releaseObjects();
        m_db.reset();
        X_LevelDBImportBSP::releaseBuildTables();
        EXPECT_EQ(X_LevelQuadtree::getSideCount(), 0);
        EXPECT_EQ(X_LevelQuadtree::getPooledCellCount(), 0u);
        EXPECT_EQ(X_LevelQuadtree::getPooledWordCount(), 0u);
        EXPECT_EQ(X_LevelQuadtree::getPooledQuadtreeCount(), 0u);
        MeshBuildTest::TearDown();
    }
};

// Quadrants count a first, then b: 0 is low a and low b, 1 high a, 2 high b, 3 both. An item
// across the centre goes to the quadrant diagonally opposite its cell's own number, so quadrant 1
// sends its straddler to 2.
TEST_F(XLevelQuadtreeTest, itemsAreSplitIntoQuadrantsWithStraddlersOppositeTheirCell)
{
    // Root box [0, 8]², centre (4, 4); quadrant 1's cell is split at (6, 2).
    const X_LevelDBImportBSP& t = loadFloor({
        {0, 0, 1, 1},             // 0: quadrant 0
        {3.5f, 3.5f, 4.5f, 4.5f}, // 1: straddles the root's centre: quadrant 0
        {0, 7, 1, 8},             // 2: quadrant 2
        {7, 7, 8, 8},             // 3: quadrant 3
        {4.2f, 0.2f, 4.7f, 0.7f}, // 4-7: quadrant 1, one in each of its quarters
        {7, 0.2f, 7.5f, 0.7f},
        {4.2f, 3, 4.7f, 3.5f},
        {7, 3, 7.5f, 3.5f},
        {5.8f, 1.8f, 6.2f, 2.2f}, // 8: straddles quadrant 1's centre: its quadrant 2
    });
    (void)t;
    const X_LevelQuadtree& quadtree = buildFloor();
    ASSERT_TRUE(quadtree.hasCells());
    const X_LevelQuadtreeCell& root = quadtree.getRootCell();
    ASSERT_FALSE(root.isLeaf());
    EXPECT_EQ(root.min, V2(0, 0));
    EXPECT_EQ(root.max, V2(8, 8));
    const auto polygonsOf = [](const X_LevelQuadtreeCell& leaf) {
        std::vector<const X_LevelPolygon*> out;
        for (const Item& item : leafItems(leaf)) {
            out.push_back(item.getPolygon());
        }
        // Sorted by address on both sides, because the test fixes which polygons a leaf holds and
        // not their order.
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto expected = [this](std::vector<int> indices) {
        std::vector<const X_LevelPolygon*> out;
        for (const int i : indices) {
            out.push_back(collisionPolygon(i));
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    const X_LevelQuadtreeCell& q0 = X_LevelQuadtree::getChild(root, 0);
    ASSERT_TRUE(q0.isLeaf()) << "two items";
    EXPECT_EQ(polygonsOf(q0), expected({0, 1}));
    EXPECT_EQ(q0.min, V2(0, 0)) << "a leaf's box is its items' box";
    // Square 1 reaches past the centre line at 4, so the leaf's box does too; a search limited to
    // the quadrant's own area would miss that strip.
    EXPECT_EQ(q0.max, V2(4.5f, 4.5f));
    EXPECT_EQ(polygonsOf(X_LevelQuadtree::getChild(root, 2)), expected({2}));
    EXPECT_EQ(polygonsOf(X_LevelQuadtree::getChild(root, 3)), expected({3}));
    const X_LevelQuadtreeCell& q1 = X_LevelQuadtree::getChild(root, 1);
    ASSERT_FALSE(q1.isLeaf());
    // An inner cell's box is fitted to its items as well: squares 4 to 8 span 4.2 to 7.5 by 0.2 to
    // 3.5, less than the quadrant's [4, 8] by [0, 4].
    EXPECT_EQ(q1.min, V2(4.2f, 0.2f));
    EXPECT_EQ(q1.max, V2(7.5f, 3.5f));
    EXPECT_EQ(polygonsOf(X_LevelQuadtree::getChild(q1, 0)), expected({4}));
    EXPECT_EQ(polygonsOf(X_LevelQuadtree::getChild(q1, 1)), expected({5}));
    EXPECT_EQ(polygonsOf(X_LevelQuadtree::getChild(q1, 2)), expected({6, 8}));
    EXPECT_EQ(polygonsOf(X_LevelQuadtree::getChild(q1, 3)), expected({7}));

    // Boxes overlap on closed intervals: a rectangle that touches quadrant 3's corner finds it.
    EXPECT_EQ(query(quadtree, {8, 8}, {9, 9}).size(), 1u);
    // Square 3 ends at 8, so a gap of 0.01 is enough to miss it. The result is empty because this
    // root has children whose boxes are tested; a root leaf would return its items.
    EXPECT_TRUE(query(quadtree, {8.01f, 8.01f}, {9, 9}).empty());
    EXPECT_EQ(query(quadtree, {-1, -1}, {10, 10}).size(), 9u);
    // The side with no polygons stays empty, and a query on it appends nothing.
    EXPECT_FALSE(tree().getQuadtree(0, 1)->hasCells());
    EXPECT_TRUE(query(*tree().getQuadtree(0, 1), {-100, -100}, {100, 100}).empty());
}

TEST_F(XLevelQuadtreeTest, fewItemsOrItemsInOneQuadrantMakeARootLeafThatYieldsEverything)
{
    struct Case
    {
        const char* name;
        std::vector<Square> squares;
    };
    // Three items are too few to split. The five squares span [0, 2.5]² and each covers the centre
    // (1.25, 1.25), so all would go to one quadrant and a split would separate nothing.
    const Case cases[] = {
        {"three apart", {{0, 0, 1, 1}, {5, 5, 6, 6}, {9, 0, 10, 1}}},
        {"five around the centre",
         {{0, 0, 2, 2},
          {0.5f, 0.5f, 2.5f, 2.5f},
          {0.2f, 0.2f, 2.2f, 2.2f},
          {0.1f, 0.3f, 2.1f, 2.3f},
          {0.4f, 0.1f, 2.4f, 2.1f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadFloor(c.squares);
        const X_LevelQuadtree& quadtree = buildFloor();
        ASSERT_TRUE(quadtree.hasCells());
        EXPECT_TRUE(quadtree.getRootCell().isLeaf());
        EXPECT_EQ(quadtree.getRootCell().itemCount, static_cast<int>(c.squares.size()));
        // The root is taken without a box test.
        EXPECT_EQ(query(quadtree, {100, 100}, {101, 101}).size(), c.squares.size());
        // The object goes before the next round's loadFloor replaces the database, the same order
        // as in TearDown.
        releaseObjects();
    }
}

// Under one query number a triangle is reported once, while a flat polygon in the same leaf can
// come out again. Callers that repeat a number must expect such duplicates.
TEST_F(XLevelQuadtreeTest, curvedSurfacesAreFoundByTheirTrianglesEachOncePerQuery)
{
    loadFloor({{0, 0, 1, 1, 1}, {2, 0, 3, 1, 0}});
    const X_LevelQuadtree& quadtree = buildFloor();
    ASSERT_TRUE(quadtree.getRootCell().isLeaf());

    const std::vector<Item> first = query(quadtree, {-1, -1}, {4, 4});
    ASSERT_EQ(first.size(), 3u) << "the curved square's two triangles and the flat square";
    EXPECT_FALSE(first[0].isPolygon()) << "triangles come first";
    EXPECT_FALSE(first[1].isPolygon());
    EXPECT_EQ(first[2].getPolygon(), collisionPolygon(1));
    EXPECT_EQ(first[0].getSurfaceMaterial(), Surfaces::instance().find("plain"));
    // Two different triangles, not one reported twice.
    EXPECT_NE(first[0].triangle, first[1].triangle);
    EXPECT_EQ(first[0].mesh, 0);

    // The same number again: the leaf holds triangles, so it is entered and gives its polygon once more.
    const std::vector<Item> again = query(quadtree, {-1, -1}, {4, 4}, false);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].getPolygon(), collisionPolygon(1));
    EXPECT_EQ(query(quadtree, {-1, -1}, {4, 4}).size(), 3u) << "a new number";
}

// Without triangles the whole leaf is skipped when its number matches the current one. Independent
// searches therefore need nextQueryStamp between them, or the second finds nothing here.
TEST_F(XLevelQuadtreeTest, aLeafOfPolygonsOnlyIsReportedOncePerQueryNumber)
{
    loadFloor({{0, 0, 1, 1}, {2, 0, 3, 1}});
    const X_LevelQuadtree& quadtree = buildFloor();
    const std::vector<Item> items = query(quadtree, {-1, -1}, {4, 4});
    EXPECT_EQ(items.size(), 2u);
    EXPECT_EQ(countPolygons(items), 2) << "flat polygons are polygon items";
    EXPECT_TRUE(query(quadtree, {-1, -1}, {4, 4}, false).empty());
}

TEST_F(XLevelQuadtreeTest, surfacesWithoutTrianglesOfTheObjectAreIndexedAsPolygons)
{
    struct Case
    {
        const char* name;
        std::vector<Square> squares;
        std::vector<std::string> categories;
        bool secondMesh;
        int triangles;
        int polygons;
    };
    // In each row square 0 is curved but has no triangles in this object, and square 1 gives two.
    // Square 0 must fall back to its polygon, or queries could not find that surface at all.
    const Case cases[] = {
        // A curved polygon whose category is not drawn has no triangles anywhere.
        {"undrawn category",
         {{0, 0, 1, 1, 1, materialIndex(1, kPlain)}, {2, 0, 3, 1, 1}},
         {"plain", "hidden"},
         false,
         2,
         1},
        // A room polygon naming the room's other mesh: this object's triangles of the same key are not its own.
        {"another mesh", {{0, 0, 1, 1, 1, 0, 1}, {2, 0, 3, 1, 1}}, {"plain"}, true, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadFloor(c.squares, c.categories, c.secondMesh);
        const std::vector<Item> items = query(buildFloor(), {-1, -1}, {4, 4});
        EXPECT_EQ(countPolygons(items), c.polygons);
        EXPECT_EQ(static_cast<int>(items.size()) - countPolygons(items), c.triangles);
        for (const Item& item : items) {
            if (item.isPolygon()) {
                EXPECT_EQ(item.getPolygon(), collisionPolygon(0));
            }
        }
        releaseObjects();
    }
}

// The single category is not drawn, so the object has no triangle meshes. Even the flat square,
// which needs no triangles, is then left out, yet the node's two sides still exist and are
// counted.
TEST_F(XLevelQuadtreeTest, anObjectWithoutTriangleMeshesLeavesEveryQuadtreeEmpty)
{
    loadFloor({{0, 0, 1, 1, 1}, {2, 0, 3, 1, 0}}, {"hidden"});
    const X_LevelQuadtree& quadtree = buildFloor();
    EXPECT_FALSE(quadtree.hasCells());
    EXPECT_TRUE(query(quadtree, {-100, -100}, {100, 100}).empty());
    EXPECT_EQ(X_LevelQuadtree::getSideCount(), 2);
}

TEST_F(XLevelQuadtreeTest, thePoolsStayWhileATreeUsesThemAndEmptyWithTheLast)
{
    // The second round starts from emptied pools, so it also checks that they can be filled again.
    for (int round = 0; round < 2; ++round) {
        loadFloor({{0, 0, 1, 1, 1}, {2, 0, 3, 1}, {4, 0, 5, 1}, {6, 6, 7, 7}, {0, 6, 1, 7}});
        buildFloor();
        EXPECT_EQ(X_LevelQuadtree::getSideCount(), 2);
        // More than one cell shows that the five squares were split, so the pools hold more than a
        // root.
        EXPECT_GT(X_LevelQuadtree::getPooledCellCount(), 1u);
        EXPECT_GT(X_LevelQuadtree::getPooledWordCount(), 0u);
        // A second build of the same tree replaces the first without counting its sides twice.
        P_VirtualObject* again = build();
        tree().buildQuadtrees(again, mesh(0));
        // One node has two sides; counting the rebuild again would give 4, and the count would not
        // return to 0 when the database goes.
        EXPECT_EQ(X_LevelQuadtree::getSideCount(), 2);
        EXPECT_EQ(query(*tree().getQuadtree(0, 0), {-1, -1}, {8, 8}).size(), 6u) << "two triangles, four polygons";
        releaseObjects();
        m_db.reset();
        EXPECT_EQ(X_LevelQuadtree::getSideCount(), 0);
        EXPECT_EQ(X_LevelQuadtree::getPooledCellCount(), 0u);
        EXPECT_EQ(X_LevelQuadtree::getPooledWordCount(), 0u);
        EXPECT_EQ(X_LevelQuadtree::getPooledQuadtreeCount(), 0u);
    }
}

} // namespace
