#pragma once

// The collision trees of a level. One tree per room and per dynamic mesh; each is only a pair of ranges into
// the level's geometry arrays (vertices, polygons, tree nodes, polygon-number lists), which the level owns and
// which live exactly as long as it does. A node splits space by a plane; each of its two sides lists the
// polygons of the plane tested for shapes on that side and may lead to a subtree.

#include "leveldb/X_LevelDBObjectBase.h"
#include "leveldb/X_LevelPolygon.h"

#include "M_Plane3Template.h"
#include "M_Vector3Template.h"

#include <vector>

class X_LevelDBBSP;
class X_LevelTreeNode;

// One side of a tree node. List entries are polygon numbers relative to the tree's first polygon; the child
// is a node number relative to the tree's first node, -1 for a leaf side.
class X_LevelTreeChild
{
public:
    bool isLeaf() const { return m_childNode == -1; }
    int getChildNodeNumber() const { return m_childNode; }
    int getPolygonCount() const { return m_list.count; }
    // Polygon number of entry i of the list, relative to the tree's first polygon.
    int getListEntry(int i) const { return m_list[i]; }
    const X_LevelDBArrayRange<int>& getList() const { return m_list; }
    const X_LevelPolygon& getPolygon(const X_LevelDBBSP& tree, int i) const;
    const X_LevelTreeNode& getChildNode(const X_LevelDBBSP& tree) const;
    const X_BoundingSphere& getBoundingSphere() const { return m_sphere; }
    void computeBounds(const X_LevelDBBSP& tree);

    // first entry, entry count, child node
    void read(O_MemoryFile& f);
    void write(O_MemoryFile& f) const;
    void setIndexArray(const std::vector<int>* indices) { m_list.array = indices; }

private:
    X_BoundingSphere m_sphere;
    X_LevelDBArrayRange<int> m_list;
    int m_childNode = -1;
};

class X_LevelTreeNode
{
public:
    // plane normal, plane point, two sides of three ints
    static constexpr unsigned kFileSize = 48;

    X_LevelTreeNode() = default;
    void copy(const X_LevelTreeNode& other) { *this = other; }

    // The 48-byte record, field by field; the bounding sphere starts empty again.
    void read(O_MemoryFile& f);
    void write(O_MemoryFile& f) const;

    const M_Plane3Template<float>& getPlane() const { return m_plane; }
    const X_BoundingSphere& getBoundingSphere() const { return m_sphere; }
    void setBoundingSphere(const X_BoundingSphere& sphere) { m_sphere = sphere; }
    // 0 front (the side the normal points to), 1 back.
    const X_LevelTreeChild& getSide(int side) const { return m_sides[side & 1]; }
    X_LevelTreeChild& getSide(int side) { return m_sides[side & 1]; }

private:
    M_Plane3Template<float> m_plane;
    X_BoundingSphere m_sphere;
    X_LevelTreeChild m_sides[2];
};

// The four geometry arrays of one level. The importer reads them in front of the level record; trees and
// polygons refer into them, so they stay with the level until it is destroyed.
class X_LevelDBGeometry
{
public:
    X_LevelDBGeometry() = default;
    X_LevelDBGeometry(const X_LevelDBGeometry&) = delete;
    X_LevelDBGeometry& operator=(const X_LevelDBGeometry&) = delete;

    // Vertices, polygons, tree nodes, indices, each as tag 28, int count and the elements. Counts beyond the
    // file and polygon vertex ranges outside the vertices throw X_LevelDBException_*; a failed read leaves
    // the arrays empty.
    void read(O_MemoryFile& f);
    void write(O_MemoryFile& f) const;
    void clear();

    const std::vector<M_Vector3Template<float>>& getVertices() const { return m_vertices; }
    const std::vector<X_LevelPolygon>& getPolygons() const { return m_polygons; }
    std::vector<X_LevelPolygon>& getPolygons() { return m_polygons; }
    const std::vector<X_LevelTreeNode>& getTreeNodes() const { return m_treeNodes; }
    std::vector<X_LevelTreeNode>& getTreeNodes() { return m_treeNodes; }
    const std::vector<int>& getIndices() const { return m_indices; }

private:
    std::vector<M_Vector3Template<float>> m_vertices;
    std::vector<X_LevelPolygon> m_polygons;
    std::vector<X_LevelTreeNode> m_treeNodes;
    std::vector<int> m_indices;
};

// The description of one collision tree: its polygon range and node range in the level's geometry; node 0 of
// the range is the root. Held by the import forms of rooms and dynamic meshes, which give it their level.
class X_LevelDBBSP : public X_LevelDBObjectBase, public X_LevelDBLevelPointerImplementation
{
public:
    static constexpr unsigned kFileSize = 16;

    X_LevelDBBSP() = default;

    // First polygon, polygon count, first node, node count. The ranges, every side's list and child are
    // checked against the level's geometry, and a cycle of children is refused (X_LevelDBException_BadIndex,
    // _BadRecord), so queries never read outside the arrays or loop.
    void read(O_MemoryFile& f) override;
    void write(O_MemoryFile& f) override;

    bool isLoaded() const { return m_loaded; }
    int getPolygonCount() const { return m_polygons.count; }
    int getNodeCount() const { return m_nodes.count; }
    int getFirstPolygon() const { return m_polygons.first; }
    int getFirstNode() const { return m_nodes.first; }
    const X_LevelPolygon& getPolygon(int i) const { return m_polygons[i]; }
    const X_LevelTreeNode& getNode(int i) const { return m_nodes[i]; }
    const X_LevelTreeNode& getRootNode() const { return m_nodes[0]; }

private:
    void validate(const O_MemoryFile& f) const;

    X_LevelDBArrayRange<X_LevelPolygon> m_polygons;
    X_LevelDBArrayRange<X_LevelTreeNode> m_nodes;
    bool m_loaded = false;
};
