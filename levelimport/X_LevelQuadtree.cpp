/*
 * Builds and queries quadtrees over the polygons on each side of a tree's nodes. A side's
 * polygons, or the render triangles that draw its curved ones, are boxed in the plane's own 2D
 * frame and divided into cells, and the leaves pack their items into 16-bit words. Cells, words
 * and quadtrees of all trees sit in shared pools and refer to each other by index, so growing a
 * pool breaks no link. Queries walk the cells with a shared stack and use a running number to
 * avoid repeats. The pools are emptied when the last side is gone.
 */
#include "levelimport/X_LevelQuadtree.h"

#include "levelimport/X_LevelDBImportBSP.h"
#include "levelimport/X_LevelDBImportMeshPolygon.h"

#include "leveldb/X_LevelDBLevel.h"
#include "leveldb/X_LevelDBMaterial.h"
#include "leveldb/X_LevelDBStaticMesh.h"

#include "O_Memory.h"
#include "P_Primitive.h"
#include "P_VirtualObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>

namespace {

using V2 = M_Vector2Template<float>;
using V3 = M_Vector3Template<float>;

// Pools grow in whole multiples of this many elements.
constexpr std::size_t kPoolStep = 4096;
constexpr std::size_t kItemListReserve = 20;
// The largest finite float; with swapped signs it makes the empty box that any point widens.
constexpr float kLargest = 3.4028235e38f;
constexpr int kPointerWords = 4; // a pointer spread over four 16-bit words, so any pointer width up to 64 bits fits
constexpr int kGroupHeaderWords = 2 + kPointerWords; // mesh, pointer, triangle count

// One item being built, with its box in the side's frame.
struct BuildItem
{
    X_LevelQuadtreeItem item;
    V2 min;
    V2 max;
};

using BuildList = std::vector<BuildItem>;

// The class-wide pools of the class comment, with the side count that frees them and the query's stack and
// number: every tree of the level indexes into them.
struct Pools
{
    std::vector<X_LevelQuadtree> quadtrees;
    std::vector<X_LevelQuadtreeCell> cells;
    std::vector<std::uint16_t> words;
    // Two per node of every tree built so far and not yet destroyed.
    int sideCount = 0;
    std::int32_t queryNumber = 0;
    std::vector<int> stack; // the query's cells still to visit
};

Pools& pools()
{
    static Pools p;
    return p;
}

// Class-wide build data, kept between the builds of a level's trees and freed by releaseBuildTables.
struct BuildTables
{
    // Emptied item lists that wait for reuse with their memory still reserved.
    std::vector<BuildList> freeLists;
    std::set<int> meshPolygonKeys;
    std::set<const X_LevelPolygon*> polygons;
};

BuildTables& tables()
{
    static BuildTables t;
    return t;
}

template <class T> void growInSteps(std::vector<T>& pool, std::size_t extra)
{
    // With 4090 elements and 10 more to come, 4100 are needed and 8192 are reserved. Reserving may
    // move the elements, so references into a pool must not be kept across this call.
    const std::size_t needed = pool.size() + extra;
    if (needed > pool.capacity()) {
        pool.reserve((needed + kPoolStep - 1) / kPoolStep * kPoolStep);
    }
}

// Hands out an empty list, preferably one given back earlier, because subdivide needs four of them
// for every cell it tries to divide.
BuildList takeList()
{
    std::vector<BuildList>& free = tables().freeLists;
    if (free.empty()) {
        BuildList list;
        list.reserve(kItemListReserve);
        return list;
    }
    BuildList list = std::move(free.back());
    free.pop_back();
    list.clear();
    return list;
}

void giveBack(BuildList&& list)
{
    list.clear();
    tables().freeLists.push_back(std::move(list));
}

// The lowest 16 bits go first, and readPointer must start from the last word to match. The value
// 0x0001000200030004 is stored as 4, 3, 2, 1.
void pushPointer(std::vector<std::uint16_t>& words, const void* pointer)
{
    std::uint64_t value = reinterpret_cast<std::uintptr_t>(pointer);
    for (int i = 0; i < kPointerWords; ++i) {
        words.push_back(static_cast<std::uint16_t>(value & 0xffffu));
        value >>= 16;
    }
}

const void* readPointer(const std::uint16_t* words)
{
    std::uint64_t value = 0;
    for (int i = kPointerWords - 1; i >= 0; --i) {
        value = (value << 16) | words[i];
    }
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(value));
}

void widenBox(V2& min, V2& max, const V2& p)
{
    min.x = std::min(min.x, p.x);
    min.y = std::min(min.y, p.y);
    max.x = std::max(max.x, p.x);
    max.y = std::max(max.y, p.y);
}

// First match wins; an item that straddles the centre goes to the quadrant opposite the cell's own.
int quadrantOf(const BuildItem& item, const V2& c, int cellQuadrant)
{
    // An item left of the centre lands here even if it crosses the centre's y. With centre (0, 0),
    // a box from (-2, -1) to (-1, 1) goes to quadrant 0, while its mirror image from (1, -1) to
    // (2, 1) matches no test and takes the fallback. Items can thus reach beyond their quarter,
    // which is why finished cells take the box of their items.
    if (item.max.x < c.x && item.min.y <= c.y) {
        return 0;
    }
    if (item.max.x >= c.x && item.max.y < c.y) {
        return 1;
    }
    if (item.min.x <= c.x && item.min.y > c.y) {
        return 2;
    }
    if (item.min.x > c.x && item.min.y >= c.y) {
        return 3;
    }
    return 3 - cellQuadrant;
}

} // namespace

// Builds the quadtrees of one tree: the class-wide build data of one build.
class X_LevelQuadtreeBuilder
{
public:
    X_LevelQuadtreeBuilder(X_LevelDBImportBSP& tree, P_VirtualObject& object, const X_LevelDBStaticMesh& mesh,
                           const std::int32_t* keyTable, std::map<int, std::vector<std::int32_t>>& stamps)
        : m_tree(tree), m_object(object), m_mesh(mesh), m_stamps(stamps)
    {
        m_meshCount = object.getTriangleMeshCount();
        // Where each triangle mesh's entry starts in the key table.
        if (keyTable) {
            // Each entry is a count followed by that many mesh polygon keys, one per triangle. The
            // table 2, 7, 7, 0, 1, 9 gives entries at positions 0, 3 and 4. A negative count is
            // taken as 0. The stored pointers lead into the caller's table, which must outlive the
            // builder.
            const std::int32_t* entry = keyTable;
            for (int k = 0; k < m_meshCount; ++k) {
                m_entries.push_back(entry);
                entry += 1 + std::max(0, *entry);
            }
        }
        m_roomMesh = isRoomMesh();
    }

    // Fills one quadtree for one side of a node. Without triangle meshes or items it ends with a
    // cell count of 0; its first cell is then 0 as well, an index that may belong to another tree,
    // so the count has to be checked first.
    void build(X_LevelQuadtree& quadtree, const X_LevelTreeChild& side, const X_LevelTreeNode& node)
    {
        quadtree.m_frame = X_LevelQuadtreeFrame::fromPlane(node.getPlane().getNormal(), node.getPlane().getPoint());
        quadtree.m_firstCell = 0;
        quadtree.m_cellCount = 0;
        if (m_meshCount == 0) {
            return;
        }
        BuildList items = gather(quadtree.m_frame, side);
        if (items.empty()) {
            giveBack(std::move(items));
            return;
        }
        Pools& p = pools();
        V2 min;
        V2 max;
        X_LevelQuadtree::resetBoundingBox(min, max);
        for (const BuildItem& item : items) {
            widenBox(min, max, item.min);
            widenBox(min, max, item.max);
        }
        growInSteps(p.cells, 1);
        const int root = static_cast<int>(p.cells.size());
        // The root starts with the exact box of its items, so the width test in subdivide cannot
        // stop at the root.
        p.cells.emplace_back();
        p.cells[static_cast<std::size_t>(root)].min = min;
        p.cells[static_cast<std::size_t>(root)].max = max;
        quadtree.m_firstCell = root;
        // The root counts as quadrant 3, so that what straddles its centre goes to quadrant 0.
        subdivide(root, std::move(items), min, max, (min + max) * 0.5f, 3, false);
        // The whole subtree was appended behind the root, so the tree's cells form one unbroken
        // range.
        quadtree.m_cellCount = static_cast<int>(p.cells.size()) - root;
    }

private:
    bool isRoomMesh() const
    {
        const X_LevelDBLevel* level = m_mesh.getLevel();
        const X_LevelDBStaticMeshContainer* meshes = level ? level->getStaticMeshContainer() : nullptr;
        if (!meshes) {
            return false;
        }
        for (const auto& entry : meshes->getEntries()) {
            // Compared by address: the record itself must be one of the level's meshes, and an
            // equal copy does not count.
            if (entry.second == &m_mesh) {
                return true;
            }
        }
        return false;
    }

    // A room polygon is looked up in the mesh it names; one of another of the room's meshes has no render
    // triangles in this object.
    const X_LevelDBMeshPolygon* meshPolygonOf(const X_LevelPolygon& polygon) const
    {
        if (m_roomMesh) {
            const X_LevelDBStaticMesh* named =
                m_mesh.getLevel()->getStaticMeshContainer()->find(polygon.getStaticMeshKey());
            if (named != &m_mesh) {
                return nullptr;
            }
        }
        return m_mesh.getPolygons()->find(polygon.getMeshPolygonKey());
    }

    // The triangle mesh that draws the mesh polygon, or -1 when none of this object's does.
    int drawingMesh(const X_LevelDBMeshPolygon& meshPolygon) const
    {
        const auto* imported = dynamic_cast<const X_LevelDBImportMeshPolygon*>(&meshPolygon);
        if (!imported || imported->getPrimitiveIndex() == X_LevelDBImportMeshPolygon::kNoPrimitive) {
            return -1;
        }
        const int k = imported->getPrimitiveIndex();
        // Without a key table there are no entries, so every polygon counts as undrawn and is
        // stored as a polygon item.
        return k < static_cast<int>(m_entries.size()) ? k : -1;
    }

    BuildList gather(const X_LevelQuadtreeFrame& frame, const X_LevelTreeChild& side)
    {
        // The two sets remove duplicates. Several polygons of the side can stem from one curved
        // mesh polygon, whose triangles must be added once only.
        BuildTables& t = tables();
        t.meshPolygonKeys.clear();
        t.polygons.clear();
        for (int i = 0; i < side.getPolygonCount(); ++i) {
            const X_LevelPolygon& polygon = side.getPolygon(m_tree, i);
            const X_LevelDBMeshPolygon* meshPolygon = meshPolygonOf(polygon);
            if (meshPolygon && meshPolygon->isCurved() != 0 && drawingMesh(*meshPolygon) >= 0) {
                t.meshPolygonKeys.insert(polygon.getMeshPolygonKey());
            } else {
                t.polygons.insert(&polygon);
            }
        }
        BuildList items = takeList();
        for (const int key : t.meshPolygonKeys) {
            // The key was entered only after the same lookup in this mesh had succeeded, so the
            // result is not null here.
            const X_LevelDBMeshPolygon* meshPolygon = m_mesh.getPolygons()->find(key);
            addTriangles(frame, *meshPolygon, key, items);
        }
        for (const X_LevelPolygon* polygon : t.polygons) {
            BuildItem item{{X_LevelQuadtreeItem::kPolygon, X_LevelQuadtreeItem::kPolygon, polygon}, {}, {}};
            X_LevelQuadtree::resetBoundingBox(item.min, item.max);
            for (int v = 0; v < polygon->getVertexCount(); ++v) {
                widenBox(item.min, item.max, frame.map(polygon->getVertex(v)));
            }
            items.push_back(item);
        }
        return items;
    }

    void addTriangles(const X_LevelQuadtreeFrame& frame, const X_LevelDBMeshPolygon& meshPolygon, int key,
                      BuildList& items)
    {
        const int k = drawingMesh(meshPolygon);
        const std::int32_t* entry = m_entries[static_cast<std::size_t>(k)];
        const int n = std::max(0, entry[0]);
        std::vector<std::int32_t>& stamps = m_stamps[k];
        // The stamps are created on first use and shared by all quadtrees of the tree, since the
        // same triangle can lie in more than one of them. They start at -1, a number that no query
        // gets.
        if (stamps.empty()) {
            stamps.assign(static_cast<std::size_t>(n), -1);
        }
        const X_LevelDBMaterial* material = meshPolygon.getMaterial();
        const void* surface = material ? material->getSharedDBCategory() : nullptr;
        P_TriangleMeshBase* mesh = m_object.getTriangleMesh(k);
        mesh->lock();
        // The table and the mesh may disagree on the number of triangles; only those that both
        // have are read.
        const int triangles = std::min(n, mesh->getTriangleCount());
        for (int j = 0; j < triangles; ++j) {
            if (entry[1 + j] != key) {
                continue;
            }
            BuildItem item{{static_cast<std::uint16_t>(k), static_cast<std::uint16_t>(j), surface}, {}, {}};
            X_LevelQuadtree::resetBoundingBox(item.min, item.max);
            for (int c = 0; c < 3; ++c) {
                widenBox(item.min, item.max, frame.map(mesh->getPosition(mesh->getTriangleVertex(j, c))));
            }
            items.push_back(item);
        }
        mesh->unlock();
    }

    // Divides a cell or turns it into a leaf. On entry the cell's box is the quarter it was given,
    // while itemsMin and itemsMax enclose what it holds; the two are compared before the second
    // replaces the first. Cells are addressed by index through at, because the recursion may move
    // the pool.
    void subdivide(int cell, BuildList&& items, const V2& itemsMin, const V2& itemsMax, const V2& c, int quadrant,
                   bool forced)
    {
        Pools& p = pools();
        const auto at = [&p](int index) -> X_LevelQuadtreeCell& { return p.cells[static_cast<std::size_t>(index)]; };
        const float width = at(cell).max.x - at(cell).min.x;
        const float height = at(cell).max.y - at(cell).min.y;
        // Items much wider than the cell (the straddlers a quarter inherited) would only be split again and
        // again; half their extent against the cell's size stops that.
        const bool tooWide = 0.5f * (itemsMax.x - itemsMin.x) > width || 0.5f * (itemsMax.y - itemsMin.y) > height;
        if (forced || items.size() < 4 || tooWide) {
            makeLeaf(cell, std::move(items), itemsMin, itemsMax);
            return;
        }
        BuildList quarters[4] = {takeList(), takeList(), takeList(), takeList()};
        V2 mins[4];
        V2 maxs[4];
        for (int q = 0; q < 4; ++q) {
            X_LevelQuadtree::resetBoundingBox(mins[q], maxs[q]);
        }
        for (const BuildItem& item : items) {
            const int q = quadrantOf(item, c, quadrant);
            quarters[q].push_back(item);
            widenBox(mins[q], maxs[q], item.min);
            widenBox(mins[q], maxs[q], item.max);
        }
        const int filled = static_cast<int>(
            std::count_if(std::begin(quarters), std::end(quarters), [](const BuildList& l) { return !l.empty(); }));
        // Everything fell into one quadrant, so dividing would gain nothing. The quarters received
        // copies and items is still complete; it goes round once more with forced set, which makes
        // the cell a leaf.
        if (filled <= 1) {
            for (BuildList& list : quarters) {
                giveBack(std::move(list));
            }
            subdivide(cell, std::move(items), itemsMin, itemsMax, c, quadrant, true);
            return;
        }
        // Returned before the recursion, so that the cells below can use the list again.
        giveBack(std::move(items));
        // Copied before the cell's box is overwritten with that of its items; the quarters are cut
        // from the original box.
        const V2 lo = at(cell).min;
        const V2 hi = at(cell).max;
        const V2 boxes[4][2] = {{lo, c}, {{c.x, lo.y}, {hi.x, c.y}}, {{lo.x, c.y}, {c.x, hi.y}}, {c, hi}};
        // The four children are added together and lie side by side, because a cell stores the
        // index of the first one only.
        growInSteps(p.cells, 4);
        const int first = static_cast<int>(p.cells.size());
        for (int q = 0; q < 4; ++q) {
            X_LevelQuadtreeCell child;
            child.min = boxes[q][0];
            child.max = boxes[q][1];
            p.cells.push_back(child);
        }
        at(cell).firstChild = first;
        at(cell).min = itemsMin;
        at(cell).max = itemsMax;
        for (int q = 0; q < 4; ++q) {
            const V2 centre = (boxes[q][0] + boxes[q][1]) * 0.5f;
            // An empty quarter becomes a leaf too. Its box remains the reversed one from
            // resetBoundingBox, which overlaps no query rectangle, so the query never enters it.
            subdivide(first + q, std::move(quarters[q]), mins[q], maxs[q], centre, q, false);
        }
    }

    void makeLeaf(int cell, BuildList&& items, const V2& itemsMin, const V2& itemsMax)
    {
        Pools& p = pools();
        // Triangle items first, by mesh; a new group starts wherever the mesh or the surface changes.
        std::stable_sort(items.begin(), items.end(), [](const BuildItem& a, const BuildItem& b) {
            const bool aPolygon = a.item.isPolygon();
            const bool bPolygon = b.item.isPolygon();
            if (aPolygon != bPolygon) {
                return bPolygon;
            }
            return !aPolygon && a.item.mesh < b.item.mesh;
        });
        std::vector<std::uint16_t>& words = p.words;
        const std::size_t first = words.size();
        // An upper bound: a triangle alone in its group takes 7 words and a polygon 4, and 10 are
        // reserved for each item.
        growInSteps(words, items.size() * (kGroupHeaderWords + kPointerWords));
        std::size_t i = 0;
        while (i < items.size() && !items[i].item.isPolygon()) {
            // A group is a run of triangles with the same mesh and the same pointer. Its header
            // holds the mesh, the pointer and the count, and the triangle numbers follow. The sort
            // goes by mesh only, so one surface can appear in several groups of a mesh.
            std::size_t end = i;
            while (end < items.size() && !items[end].item.isPolygon() && items[end].item.mesh == items[i].item.mesh &&
                   items[end].item.pointer == items[i].item.pointer) {
                ++end;
            }
            words.push_back(items[i].item.mesh);
            pushPointer(words, items[i].item.pointer);
            words.push_back(static_cast<std::uint16_t>(end - i));
            for (std::size_t j = i; j < end; ++j) {
                words.push_back(items[j].item.triangle);
            }
            i = end;
        }
        const std::size_t triangleEnd = words.size();
        for (; i < items.size(); ++i) {
            pushPointer(words, items[i].item.pointer);
        }
        X_LevelQuadtreeCell& leaf = p.cells[static_cast<std::size_t>(cell)];
        leaf.min = itemsMin;
        leaf.max = itemsMax;
        // Three triangles of one group and one polygon give 6 + 3 = 9 triangle words, 13 words
        // altogether and 4 items. The iterator needs the first two figures to know where groups
        // end and bare pointers begin.
        leaf.firstWord = static_cast<int>(first);
        leaf.triangleWords = static_cast<int>(triangleEnd - first);
        leaf.wordCount = static_cast<int>(words.size() - first);
        leaf.itemCount = static_cast<int>(items.size());
        leaf.firstChild = -1;
        giveBack(std::move(items));
    }

    X_LevelDBImportBSP& m_tree;
    P_VirtualObject& m_object;
    const X_LevelDBStaticMesh& m_mesh;
    std::map<int, std::vector<std::int32_t>>& m_stamps;
    std::vector<const std::int32_t*> m_entries;
    int m_meshCount = 0;
    bool m_roomMesh = false;
};

X_LevelQuadtreeFrame X_LevelQuadtreeFrame::fromPlane(const V3& normal, const V3& point)
{
    static const V3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    V3 axis = axes[2];
    for (const V3& a : axes) {
        // Takes the first axis whose cosine with the normal is at most about 0.8; for a unit
        // normal there always is one. A nearly parallel axis would leave hardly anything after the
        // projection below.
        if (1.0f - std::fabs(normal.dot(a)) >= 0.2f) {
            axis = a;
            break;
        }
    }
    X_LevelQuadtreeFrame frame;
    frame.normal = normal;
    frame.origin = point;
    const float nn = normal.dot(normal);
    // Removes the part of the axis that lies along the normal. For the normal (0, 0, 1) the x axis
    // is chosen and stays as it is, which gives u = (1, 0, 0) and v = (0, 1, 0).
    V3 u = nn > 0.0f ? axis - normal * (normal.dot(axis) / nn) : axis;
    const float length = std::sqrt(u.dot(u));
    frame.u = length > 0.0f ? u * (1.0f / length) : u;
    frame.v = normal.cross(frame.u);
    return frame;
}

V2 X_LevelQuadtreeFrame::map(const V3& p) const
{
    const V3 d = p - origin;
    return {d.dot(u), d.dot(v)};
}

const X_LevelQuadtreeCell& X_LevelQuadtree::getRootCell() const
{
    // Meant for a tree that has cells. The reference leads into the pool and lasts only until the
    // pool next grows or is emptied.
    return pools().cells[static_cast<std::size_t>(m_firstCell)];
}

const X_LevelQuadtreeCell& X_LevelQuadtree::getChild(const X_LevelQuadtreeCell& cell, int k)
{
    return pools().cells[static_cast<std::size_t>(cell.firstChild + (k & 3))];
}

// Appends the items of all leaves that the rectangle reaches; items are not tested one by one, and
// the list is not cleared. The number is read and not advanced here, so calls that share a number
// skip triangles already returned. A new query needs nextQueryStamp first.
void X_LevelQuadtree::collectInRect(X_LevelDBImportBSP& tree, const V2& rectMin, const V2& rectMax,
                                    std::vector<X_LevelQuadtreeItem>& items) const
{
    if (!hasCells()) {
        return;
    }
    Pools& p = pools();
    const std::int32_t query = p.queryNumber;
    std::vector<int>& stack = p.stack;
    stack.clear();
    // The root goes in untested, so a tree that consists of one leaf returns its items whatever
    // the rectangle is.
    stack.push_back(m_firstCell);
    while (!stack.empty()) {
        const int index = stack.back();
        stack.pop_back();
        X_LevelQuadtreeCell& cell = p.cells[static_cast<std::size_t>(index)];
        if (!cell.isLeaf()) {
            for (int k = 0; k < 4; ++k) {
                const X_LevelQuadtreeCell& child = p.cells[static_cast<std::size_t>(cell.firstChild + k)];
                // The overlap may be zero, so a box that only touches the rectangle, or has no
                // width, is still visited.
                if (std::min(rectMax.x, child.max.x) - std::max(rectMin.x, child.min.x) >= 0.0f &&
                    std::min(rectMax.y, child.max.y) - std::max(rectMin.y, child.min.y) >= 0.0f) {
                    stack.push_back(cell.firstChild + k);
                }
            }
            continue;
        }
        // A leaf of polygons alone has nothing new for the same query number. One with triangles
        // is read again, and stampTriangle sorts out those already returned.
        if (cell.stamp == query && !cell.hasTriangleItems()) {
            continue;
        }
        cell.stamp = query;
        X_LevelQuadtreeLeafIterator it(cell);
        X_LevelQuadtreeItem item;
        while (it.next(item)) {
            if (item.isPolygon() || tree.stampTriangle(item.mesh, item.triangle, query)) {
                items.push_back(item);
            }
        }
    }
}

void X_LevelQuadtree::resetBoundingBox(V2& min, V2& max)
{
    // The box is inside out, so the first point added sets both corners.
    min = {kLargest, kLargest};
    max = {-kLargest, -kLargest};
}

void X_LevelQuadtree::widen(V2& min, V2& max, const V3& p) const
{
    widenBox(min, max, m_frame.map(p));
}

std::int32_t X_LevelQuadtree::nextQueryStamp()
{
    std::int32_t& number = pools().queryNumber;
    // Unsigned arithmetic wraps without overflow; -1 is skipped because new cells and triangles carry it.
    number = static_cast<std::int32_t>(static_cast<std::uint32_t>(number) + 1u);
    // The number after -2 would be -1 and becomes 0 instead.
    if (number == -1) {
        number = 0;
    }
    return number;
}

std::int32_t X_LevelQuadtree::getQueryStamp()
{
    return pools().queryNumber;
}

int X_LevelQuadtree::getSideCount()
{
    return pools().sideCount;
}

std::size_t X_LevelQuadtree::getPooledCellCount()
{
    return pools().cells.size();
}

std::size_t X_LevelQuadtree::getPooledWordCount()
{
    return pools().words.size();
}

std::size_t X_LevelQuadtree::getPooledQuadtreeCount()
{
    return pools().quadtrees.size();
}

X_LevelQuadtreeLeafIterator::X_LevelQuadtreeLeafIterator(const X_LevelQuadtreeCell& leaf)
    : m_word(leaf.firstWord), m_triangleEnd(leaf.firstWord + leaf.triangleWords),
      m_end(leaf.isLeaf() ? leaf.firstWord + leaf.wordCount : leaf.firstWord)
{}

bool X_LevelQuadtreeLeafIterator::next(X_LevelQuadtreeItem& item)
{
    // Fetched on every call, since the iterator holds indices and the pool may have moved in
    // between.
    const std::uint16_t* words = pools().words.data();
    // makeLeaf writes no empty group, so one header is always followed by at least one triangle
    // and no loop is needed. Once the triangle words are used up, the rest are bare polygon
    // pointers.
    if (m_groupLeft == 0 && m_word < m_triangleEnd) {
        m_groupMesh = words[m_word];
        m_groupPointer = readPointer(words + m_word + 1);
        m_groupLeft = words[m_word + 1 + kPointerWords];
        m_word += kGroupHeaderWords;
    }
    if (m_groupLeft > 0) {
        item = {m_groupMesh, words[m_word], m_groupPointer};
        ++m_word;
        --m_groupLeft;
        return true;
    }
    if (m_word + kPointerWords <= m_end) {
        item = {X_LevelQuadtreeItem::kPolygon, X_LevelQuadtreeItem::kPolygon, readPointer(words + m_word)};
        m_word += kPointerWords;
        return true;
    }
    return false;
}

// ---- the tree's side of it

X_LevelDBImportBSP::~X_LevelDBImportBSP()
{
    // No build took place, so this tree has no share in the pools.
    if (m_firstQuadtree < 0) {
        return;
    }
    Pools& p = pools();
    // The same number that buildQuadtrees added, so the node count must not change between the
    // two. Entries of this tree stay in the pools while other trees remain, because removing them
    // would shift the indices of those trees.
    p.sideCount -= 2 * getNodeCount();
    if (p.sideCount <= 0) {
        p.sideCount = 0;
        // Swapping with a temporary gives the memory back, which clear would not do.
        std::vector<X_LevelQuadtree>().swap(p.quadtrees);
        std::vector<X_LevelQuadtreeCell>().swap(p.cells);
        std::vector<std::uint16_t>().swap(p.words);
        std::vector<int>().swap(p.stack);
    }
}

void X_LevelDBImportBSP::buildQuadtrees(P_VirtualObject* engineObject, const X_LevelDBStaticMesh& meshRecord)
{
    O_MemoryScope scope("Level Database Importer");
    // The table goes with this build whatever happens.
    std::unique_ptr<std::int32_t[]> keyTable;
    if (engineObject) {
        // Takes over the table that hangs on the engine object, which must have been allocated
        // with new[]. The object's pointer is cleared so that nobody reaches the table after it is
        // freed.
        keyTable.reset(static_cast<std::int32_t*>(engineObject->getUserDataPointer()));
        engineObject->setUserDataPointer(nullptr);
    }
    Pools& p = pools();
    const int nodes = getNodeCount();
    if (m_firstQuadtree >= 0) {
        // A second build replaces the first; its pool entries stay until the pools are emptied.
        p.sideCount -= 2 * nodes;
    }
    // Stamps from an earlier build could have the wrong size for the new triangle meshes, and
    // addTriangles creates them only where they are empty.
    m_triangleStamps.clear();
    growInSteps(p.quadtrees, static_cast<std::size_t>(2 * nodes));
    const int first = static_cast<int>(p.quadtrees.size());
    p.quadtrees.resize(p.quadtrees.size() + static_cast<std::size_t>(2 * nodes));
    m_firstQuadtree = first;
    p.sideCount += 2 * nodes;
    if (engineObject) {
        X_LevelQuadtreeBuilder builder(*this, *engineObject, meshRecord, keyTable.get(), m_triangleStamps);
        for (int n = 0; n < nodes; ++n) {
            for (int side = 0; side < 2; ++side) {
                // All first sides come before all second sides. With 3 nodes, side 1 of node 2 is
                // at first + 5, and getQuadtree uses the same formula. The reference stays valid
                // during the build because only the cell and word pools grow meanwhile.
                X_LevelQuadtree& quadtree = p.quadtrees[static_cast<std::size_t>(first + side * nodes + n)];
                builder.build(quadtree, getNode(n).getSide(side), getNode(n));
            }
        }
    }
    // The sets hold pointers into this tree's polygons and must not outlast the build; the list
    // memory is kept for the next one.
    tables().meshPolygonKeys.clear();
    tables().polygons.clear();
}

// Frees what the builds kept for each other. It can be called after any build, since the tables
// simply fill again on the next one.
void X_LevelDBImportBSP::releaseBuildTables()
{
    BuildTables& t = tables();
    std::vector<BuildList>().swap(t.freeLists);
    std::set<int>().swap(t.meshPolygonKeys);
    std::set<const X_LevelPolygon*>().swap(t.polygons);
}

// Returns null before the first build. The pointer leads into the shared pool, so building another
// tree can make it invalid.
const X_LevelQuadtree* X_LevelDBImportBSP::getQuadtree(int node, int side) const
{
    if (m_firstQuadtree < 0) {
        return nullptr;
    }
    return &pools().quadtrees[static_cast<std::size_t>(m_firstQuadtree + (side & 1) * getNodeCount() + node)];
}

bool X_LevelDBImportBSP::stampTriangle(std::uint16_t mesh, std::uint16_t triangle, std::int32_t query)
{
    const auto it = m_triangleStamps.find(mesh);
    // A triangle without a stamp is reported as new each time, so it is returned rather than lost.
    if (it == m_triangleStamps.end() || triangle >= it->second.size()) {
        return true;
    }
    std::int32_t& stamp = it->second[triangle];
    // The first call with a number stores it and returns true; a second call for the same triangle
    // and number returns false.
    if (stamp == query) {
        return false;
    }
    stamp = query;
    return true;
}
