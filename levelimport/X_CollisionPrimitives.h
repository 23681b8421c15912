#pragma once

// The results of the collision queries against a level's collision trees, and the geometric tests the queries
// are made of. Single precision throughout, with the tolerances of the queries; main thread only.

#include "M_Plane3Template.h"
#include "M_Vector3Template.h"

class X_LevelPolygon;
class X_LevelTreeChild;

// One plane that a resting sphere or capsule touches or penetrates.
struct X_CollisionContact
{
    M_Plane3Template<float> plane; // unit normal from the surface towards the shape
    float distance = 0.0f;         // the shape centre's plane distance minus its radius; below 0: inside
    const X_LevelPolygon* polygon = nullptr;
    unsigned reserved = 0;
};

// The first hit of a moving sphere or capsule.
struct X_CollisionHit
{
    M_Vector3Template<float> normal;
    // The end of the motion when the cast starts; the shape's centre at the nearest contact found so far.
    M_Vector3Template<float> position;
    const X_LevelTreeChild* side = nullptr;
    int staticMeshKey = -1;
    int meshPolygonKey = -1;
    const X_LevelPolygon* polygon = nullptr;
};

// A segment from start to end against a sphere. 0: no contact; 1: zero length with start strictly inside, or
// both ends strictly inside; 2: enters (start on or outside the surface), point and normal at the entry;
// 3: leaves (start inside), point and normal at the exit.
int testSegmentAgainstSphere(M_Vector3Template<float>& point, M_Vector3Template<float>& normal,
                             const M_Vector3Template<float>& centre, float radius,
                             const M_Vector3Template<float>& start, const M_Vector3Template<float>& end);

namespace X_CollisionGeometry {

using V3 = M_Vector3Template<float>;

constexpr float kDegenerateSquaredLength = 1.1754944e-38f;

// The unit vector of v; (1, 0, 0) when v is (about) zero.
V3 unitOr(const V3& v);

// p lies within 0.001 of the polygon's plane and at most 0.001 outside each edge; an edge of zero length
// rejects nothing.
bool pointOnPolygon(const V3* vertices, int count, const V3& normal, const V3& planePoint, const V3& p);

enum class Crossing
{
    None,
    FrontToBack,
    BackToFront
};

// Where the motion from start to end crosses the polygon's plane, if it does on the polygon.
Crossing crossPolygon(const V3* vertices, int count, const V3& normal, const V3& planePoint, const V3& start,
                      const V3& end, V3& point);

// A sphere of radius r moving from start to end against the cylinder of the edge a-b. 0: none; 1: overlap at
// start; 2: touches the side (contact: the centre there; normal: from the edge line to it); 3: touches past
// an end of the edge (normal along the edge).
int sweepAgainstEdge(const V3& a, const V3& b, float r, const V3& start, const V3& end, V3& contact, V3& normal);

} // namespace X_CollisionGeometry
