/*
 * Turns a list of convex polygons into collision data: first the polygons and their vertices are
 * appended to the shared geometry arrays, then a recursive builder adds a binary tree of splitting
 * planes over them. Polygon and node numbers inside the tree count from the tree's own first ones,
 * while vertex and index positions count through the whole arrays. The tree record is therefore
 * taken partly before and partly after the build, from how far the arrays have grown.
 */
#include "tools/levelwriter/CollisionTreeBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace levelwriter {

namespace {
// Vertices this close to a plane lie in it; level units, far below any wall thickness.
constexpr float kPlaneTolerance = 0.001f;

class TreeBuilder
{
public:
    TreeBuilder(GeometryDesc& geometry, const std::vector<ConvexPolygonDesc>& polygons, int firstNode)
        : m_geometry(geometry), m_polygons(polygons), m_firstNode(firstNode)
    {
        // Normals are worked out once, as build reads them again at each level of the recursion.
        // The builder keeps references to the geometry and the polygons, so both must outlive it.
        for (const ConvexPolygonDesc& p : polygons) {
            m_normals.push_back(polygonNormal(p.vertices));
        }
    }

    // The node over list, or -1 for an empty list; node numbers are relative to the tree's first node.
    int build(const std::vector<int>& list)
    {
        if (list.empty()) {
            return -1;
        }
        // The first polygon gives the plane and, being flat, ends up in one of the facing lists
        // rather than in a subtree. So the lists shrink and the recursion ends; a polygon bent
        // beyond the tolerance would break this.
        const V3 n = m_normals[static_cast<std::size_t>(list.front())];
        const V3 q = m_polygons[static_cast<std::size_t>(list.front())].vertices.front();
        std::vector<int> facingFront, facingBack, front, back;
        for (const int i : list) {
            // Distances are measured along the normal, negative behind the plane. Vertices from 0
            // to 2 put a polygon in front, from -1 to 2 on both sides.
            float low = 0.0f;
            float high = 0.0f;
            for (const V3& v : m_polygons[static_cast<std::size_t>(i)].vertices) {
                const float d = (v - q).dot(n);
                low = std::min(low, d);
                high = std::max(high, d);
            }
            if (low >= -kPlaneTolerance && high <= kPlaneTolerance) {
                (m_normals[static_cast<std::size_t>(i)].dot(n) > 0.0f ? facingFront : facingBack).push_back(i);
                continue;
            }
            if (low >= -kPlaneTolerance) {
                front.push_back(i);
            } else if (high <= kPlaneTolerance) {
                back.push_back(i);
            } else {
                front.push_back(i);
                back.push_back(i);
            }
        }
        const int node = static_cast<int>(m_geometry.nodes.size()) - m_firstNode;
        // The braces are evaluated left to right, so the front entries precede the back ones in
        // the index array.
        m_geometry.nodes.push_back({n, q, side(facingFront), side(facingBack)});
        const int frontChild = build(front);
        const int backChild = build(back);
        // Fetched again by number, because the two build calls append nodes and can move the
        // array.
        TreeNodeDesc& written = m_geometry.nodes[static_cast<std::size_t>(m_firstNode + node)];
        written.front.childNode = frontChild;
        written.back.childNode = backChild;
        return node;
    }

private:
    TreeSideDesc side(const std::vector<int>& entries)
    {
        const TreeSideDesc s{static_cast<int>(m_geometry.indices.size()), static_cast<int>(entries.size()), -1};
        m_geometry.indices.insert(m_geometry.indices.end(), entries.begin(), entries.end());
        return s;
    }

    GeometryDesc& m_geometry;
    const std::vector<ConvexPolygonDesc>& m_polygons;
    std::vector<V3> m_normals;
    int m_firstNode;
};
} // namespace

V3 polygonNormal(const std::vector<V3>& vertices)
{
    V3 normal;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        // The cross products add up to twice the area along the normal: a unit square in the xz
        // plane sums to (0, 2, 0) or its opposite, and the length is divided out at the end.
        normal += vertices[i].cross(vertices[(i + 1) % vertices.size()]);
    }
    return normal.normalize();
}

TreeDesc addCollisionTree(GeometryDesc& geometry, const std::vector<ConvexPolygonDesc>& polygons)
{
    TreeDesc tree;
    tree.firstPolygon = static_cast<int>(geometry.polygons.size());
    tree.polygonCount = static_cast<int>(polygons.size());
    tree.firstNode = static_cast<int>(geometry.nodes.size());
    for (const ConvexPolygonDesc& p : polygons) {
        // The first vertex number is the array's size before the insertion below. A polygon needs
        // at least one vertex, as its first is the point of its plane.
        geometry.polygons.push_back({static_cast<int>(geometry.vertices.size()), static_cast<int>(p.vertices.size()),
                                     p.meshPolygonKey, p.staticMeshKey, polygonNormal(p.vertices), p.vertices.front()});
        geometry.vertices.insert(geometry.vertices.end(), p.vertices.begin(), p.vertices.end());
    }
    std::vector<int> all(polygons.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i] = static_cast<int>(i);
    }
    TreeBuilder(geometry, polygons, tree.firstNode).build(all);
    tree.nodeCount = static_cast<int>(geometry.nodes.size()) - tree.firstNode;
    // Without polygons no node is built, and both first numbers become -1 instead of pointing at
    // the next tree's data.
    if (tree.nodeCount == 0) {
        tree.firstNode = -1;
    }
    if (tree.polygonCount == 0) {
        tree.firstPolygon = -1;
    }
    return tree;
}

} // namespace levelwriter
