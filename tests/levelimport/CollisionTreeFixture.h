#pragma once

// A collision tree built in memory for the query tests: polygons and nodes are described here, written with the
// level writer into a memory file and read back into a level's geometry and one tree, so that each query runs
// against geometry whose answers can be worked out by hand.

#include "levelimport/X_LevelDBImportBSP.h"
#include "tools/levelwriter/LevelWriter.h"

#include "leveldb/X_LevelDBLevel.h"

#include "O_MemoryFile.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace importtest {

class CollisionTreeFixture
{
public:
    using V3 = M_Vector3Template<float>;

    // A polygon of the given vertices, counter-clockwise seen from the front; returns its number in the tree.
    int polygon(std::initializer_list<V3> vertices)
    {
        const std::vector<V3> v(vertices);
        // Summed over every corner, so that a repeated vertex leaves the normal as it is.
        V3 normal;
        for (std::size_t i = 0; i < v.size(); ++i) {
            normal += v[i].cross(v[(i + 1) % v.size()]);
        }
        normal.normalize();
        const int number = static_cast<int>(m_geometry.polygons.size());
        m_geometry.polygons.push_back(
            {static_cast<int>(m_geometry.vertices.size()), static_cast<int>(v.size()), number, 0, normal, v[0]});
        m_geometry.vertices.insert(m_geometry.vertices.end(), v.begin(), v.end());
        return number;
    }

    // A node of the plane through point with normal; each side lists polygons and may lead to a child node.
    int node(const V3& normal, const V3& point, std::initializer_list<int> front, int frontChild,
             std::initializer_list<int> back = {}, int backChild = -1)
    {
        levelwriter::TreeNodeDesc n;
        n.normal = normal;
        n.point = point;
        n.front = side(front, frontChild);
        n.back = side(back, backChild);
        m_geometry.nodes.push_back(n);
        return static_cast<int>(m_geometry.nodes.size()) - 1;
    }

    // The tree over everything described; node 0 is the root.
    X_LevelDBImportBSP& build()
    {
        O_MemoryFile f;
        levelwriter::writeGeometry(f, m_geometry);
        levelwriter::writeTree(
            f, {0, static_cast<int>(m_geometry.polygons.size()), 0, static_cast<int>(m_geometry.nodes.size())});
        O_MemoryFile in(f.getData(), f.getSize());
        m_level = std::make_unique<X_LevelDBLevel>();
        m_level->getGeometry().read(in);
        m_tree = std::make_unique<X_LevelDBImportBSP>();
        m_tree->setLevel(m_level.get());
        m_tree->load(in);
        return *m_tree;
    }

    // The polygon as the tree holds it (after build).
    const X_LevelPolygon& at(int number) const { return m_tree->getPolygon(number); }

    // The floor quad from (-1, 0, -1) to (1, 0, 1), facing up, alone in a one-node tree.
    static void floorQuad(CollisionTreeFixture& f)
    {
        const int quad = f.polygon({{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}});
        f.node({0, 1, 0}, {0, 0, 0}, {quad}, -1);
    }

    // The inside of the box from -half to half on every axis: six quads facing in, one node each in a chain
    // through their front sides.
    static void closedBox(CollisionTreeFixture& f, float h)
    {
        const int floor = f.polygon({{-h, -h, -h}, {-h, -h, h}, {h, -h, h}, {h, -h, -h}});
        const int ceiling = f.polygon({{-h, h, -h}, {h, h, -h}, {h, h, h}, {-h, h, h}});
        const int west = f.polygon({{-h, -h, -h}, {-h, h, -h}, {-h, h, h}, {-h, -h, h}});
        const int east = f.polygon({{h, -h, -h}, {h, -h, h}, {h, h, h}, {h, h, -h}});
        const int north = f.polygon({{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h}});
        const int south = f.polygon({{-h, -h, h}, {-h, h, h}, {h, h, h}, {h, -h, h}});
        f.node({0, 1, 0}, {0, -h, 0}, {floor}, 1);
        f.node({0, -1, 0}, {0, h, 0}, {ceiling}, 2);
        f.node({1, 0, 0}, {-h, 0, 0}, {west}, 3);
        f.node({-1, 0, 0}, {h, 0, 0}, {east}, 4);
        f.node({0, 0, 1}, {0, 0, -h}, {north}, 5);
        f.node({0, 0, -1}, {0, 0, h}, {south}, -1);
    }

private:
    levelwriter::TreeSideDesc side(std::initializer_list<int> polygons, int child)
    {
        const levelwriter::TreeSideDesc s{static_cast<int>(m_geometry.indices.size()),
                                          static_cast<int>(polygons.size()), child};
        m_geometry.indices.insert(m_geometry.indices.end(), polygons.begin(), polygons.end());
        return s;
    }

    levelwriter::GeometryDesc m_geometry;
    std::unique_ptr<X_LevelDBLevel> m_level;
    std::unique_ptr<X_LevelDBImportBSP> m_tree;
};

} // namespace importtest
