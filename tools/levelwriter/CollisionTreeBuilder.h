#pragma once

// Collision trees for levels described in code: convex polygons go into the geometry arrays and a tree is
// built over them, so that the importer's queries run against real trees rather than hand-made node lists.

#include "tools/levelwriter/LevelWriter.h"

#include <vector>

namespace levelwriter {

// A convex polygon, counter-clockwise seen from its front, in the frame of the room or dynamic mesh that owns
// the tree, with the keys of the mesh polygon it comes from.
struct ConvexPolygonDesc
{
    std::vector<V3> vertices{};
    int meshPolygonKey = -1;
    int staticMeshKey = -1;
};

// The unit normal of a polygon counter-clockwise seen from its front; summed over every corner, so that a
// repeated vertex leaves it as it is.
V3 polygonNormal(const std::vector<V3>& vertices);

// Appends the polygons in the order given (tree polygon i is polygons[i]) and a tree over them. Each node's
// plane is that of the first polygon left; polygons in that plane are listed on the side their normal faces,
// the others go to the front subtree, the back subtree, or both when they straddle the plane.
TreeDesc addCollisionTree(GeometryDesc& geometry, const std::vector<ConvexPolygonDesc>& polygons);

} // namespace levelwriter
