#pragma once

// The plane quadtrees of a collision tree: for each side of each node, a 2D quadtree over the node's plane that
// indexes the render triangles lying in that plane and, for surfaces no render triangle shows, the collision
// polygons themselves. Decals, shadows and the camera ask them for what lies inside a rectangle of the plane.
//
// Quadtrees, cells and leaf words live in class-wide pools shared by every tree of the level, so a whole level
// builds with few allocations; the pools are emptied when the last tree that built quadtrees goes. References
// to quadtrees and cells stay valid until the next build. Main thread only: build data, the query stack and
// the query number are class-wide, and neither building nor querying is re-entrant.

#include "M_Vector2Template.h"
#include "M_Vector3Template.h"

#include <cstdint>
#include <vector>

class X_LevelDBImportBSP;
class X_LevelPolygon;
class X_SharedDBSurfaceMaterial;

// One result of a query: a render triangle (engine triangle mesh, triangle, the surface material of its
// category, which may be null) or a collision polygon (both numbers kPolygon).
struct X_LevelQuadtreeItem
{
    static constexpr std::uint16_t kPolygon = 0xffff;

    std::uint16_t mesh = kPolygon;
    std::uint16_t triangle = kPolygon;
    const void* pointer = nullptr;

    bool isPolygon() const { return mesh == kPolygon && triangle == kPolygon; }
    const X_LevelPolygon* getPolygon() const
    {
        return isPolygon() ? static_cast<const X_LevelPolygon*>(pointer) : nullptr;
    }
    const X_SharedDBSurfaceMaterial* getSurfaceMaterial() const
    {
        return isPolygon() ? nullptr : static_cast<const X_SharedDBSurfaceMaterial*>(pointer);
    }
    bool operator==(const X_LevelQuadtreeItem&) const = default;
};

// The 2D frame of a node plane: unit axes u and v in the plane, the plane normal and a plane point as origin.
struct X_LevelQuadtreeFrame
{
    M_Vector3Template<float> u{};
    M_Vector3Template<float> v{};
    M_Vector3Template<float> normal{};
    M_Vector3Template<float> origin{};

    // u is the first of the axes x, y, z that is not within 0.2 of parallel to the normal (|dot| <= 0.8),
    // projected onto the plane; v = normal × u.
    static X_LevelQuadtreeFrame fromPlane(const M_Vector3Template<float>& normal,
                                          const M_Vector3Template<float>& point);
    M_Vector2Template<float> map(const M_Vector3Template<float>& p) const;
};

struct X_LevelQuadtreeCell
{
    M_Vector2Template<float> min{};
    M_Vector2Template<float> max{};
    std::int32_t stamp = -1;
    int triangleWords = 0; // words of the triangle groups at the front of the leaf's words
    int itemCount = 0;
    int firstWord = 0; // in the leaf-word pool
    int wordCount = 0;
    int firstChild = -1; // four consecutive cells in the cell pool; -1 for a leaf

    bool isLeaf() const { return firstChild == -1; }
    bool hasTriangleItems() const { return triangleWords > 0; }
};

class X_LevelQuadtree
{
public:
    bool hasCells() const { return m_cellCount > 0; }
    const X_LevelQuadtreeFrame& getFrame() const { return m_frame; }
    // Only when the quadtree has cells.
    const X_LevelQuadtreeCell& getRootCell() const;
    static const X_LevelQuadtreeCell& getChild(const X_LevelQuadtreeCell& cell, int k);
    int getCellCount() const { return m_cellCount; }

    // Appends every item of the leaves whose boxes overlap the rectangle (closed intervals, in the frame),
    // each triangle at most once per query number; a leaf that holds triangles yields its polygons again on
    // every visit, a leaf of polygons only once per query number. The tree is the one that built the quadtree
    // (its triangle stamps).
    void collectInRect(X_LevelDBImportBSP& tree, const M_Vector2Template<float>& rectMin,
                       const M_Vector2Template<float>& rectMax, std::vector<X_LevelQuadtreeItem>& items) const;

    // An empty box, which widen grows to hold points.
    static void resetBoundingBox(M_Vector2Template<float>& min, M_Vector2Template<float>& max);
    void widen(M_Vector2Template<float>& min, M_Vector2Template<float>& max, const M_Vector3Template<float>& p) const;

    // Advances the class-wide query number and returns it; callers advance it before each query and may then
    // query several quadtrees under the same number. It wraps around and never takes -1, the stamp of a new
    // cell or triangle.
    static std::int32_t nextQueryStamp();
    static std::int32_t getQueryStamp();

    // Quadtree sides of the trees that built quadtrees and are alive; the pools are emptied when it returns to 0.
    static int getSideCount();
    static std::size_t getPooledCellCount();
    static std::size_t getPooledWordCount();
    static std::size_t getPooledQuadtreeCount();

private:
    friend class X_LevelQuadtreeBuilder;

    X_LevelQuadtreeFrame m_frame{};
    int m_firstCell = 0;
    int m_cellCount = 0;
};

// Walks one leaf's items: the triangle items group by group, then the polygon items; next gives false at the end.
class X_LevelQuadtreeLeafIterator
{
public:
    explicit X_LevelQuadtreeLeafIterator(const X_LevelQuadtreeCell& leaf);
    bool next(X_LevelQuadtreeItem& item);

private:
    int m_word;
    int m_triangleEnd;
    int m_end;
    int m_groupLeft = 0;
    std::uint16_t m_groupMesh = 0;
    const void* m_groupPointer = nullptr;
};
