#pragma once

// One refinement pass over the triangles of a static mesh that is being built: edges that are longer than
// their polygon allows, or whose vertex normals diverge too far, are split; new edge points get the smoothing
// weights of Loop subdivision (plain midpoints on boundaries and creases), each triangle is cut into two,
// three or four with exact neighbour links, and the old smooth vertices move by Loop's vertex rule. Texture
// and detail coordinates are carried across seams by re-expressing a vertex in the mapping of the triangle
// being refined. The static-mesh builder runs five passes. Main thread only; nothing here is re-entrant.

#include "M_Vector2Template.h"
#include "M_Vector3Template.h"

#include <cstdint>
#include <vector>

class X_LevelDBImportMeshPolygon;

class X_LevelDBImportTessellation
{
public:
    // One per polygon corner (a point shared by several polygons has one per polygon) and one per new edge
    // point and side.
    struct WorkVertex
    {
        M_Vector3Template<float> position;
        M_Vector3Template<float> normal;
        M_Vector2Template<float> textureCoordinate;
        M_Vector2Template<float> detailCoordinate;
        M_Vector2Template<float> lightmapCoordinate;
        X_LevelDBImportMeshPolygon* polygon = nullptr;
        std::int32_t outputIndex = -1; // the vertex's number in its engine mesh, set after the passes
        std::int32_t cornerRef = -1;   // 4 x triangle + corner of a triangle using it; written by every pass
        std::uint8_t smooth = 0;       // nonzero: the vertex rule may move it
    };

    // Edge k runs from vertex[k] to vertex[(k + 1) mod 3]; the neighbour across it holds the same edge as its
    // edge neighbourEdge[k], running the other way.
    struct WorkTriangle
    {
        std::int32_t vertex[3] = {};
        std::int32_t neighbour[3] = {-1, -1, -1};
        std::int32_t neighbourEdge[3] = {};
        std::uint8_t crease[3] = {};
        std::int32_t midpoint[3] = {-1, -1, -1}; // per pass: the new vertex on edge k for this side
        X_LevelDBImportMeshPolygon* polygon = nullptr;
        std::int32_t polygonKey = 0;
        float maxEdgeLength = 0.0f;
        float cosMaxAngle = 0.0f;
        std::int32_t splitInfo = 0; // per pass: first sub-triangle x 8 + mask of the split edges
    };

    using Vertices = std::vector<WorkVertex>;
    using Triangles = std::vector<WorkTriangle>;

    // One pass from the input lists into the output lists (filled from empty). Writes only cornerRef,
    // midpoint and splitInfo into the input. name names the object in the duplicate-edge warning (null: the
    // level geometry). Returns the number of edges split.
    static int tessellate(Triangles& outTriangles, Triangles& inTriangles, Vertices& outVertices, Vertices& inVertices,
                          const char* name);

    // The coordinate that x would have in the affine mapping of the triangle f0, f1, f2 for one coordinate set
    // (texture or detail); (0, 0) for a degenerate triangle.
    static M_Vector2Template<float> transferCoordinate(const WorkVertex& x, const WorkVertex& f0, const WorkVertex& f1,
                                                       const WorkVertex& f2, bool detail);
};
