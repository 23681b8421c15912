#pragma once

// The collision polygons of a level: convex, one-sided, counter-clockwise seen from the side the normal
// points to. Polygons, tree nodes, vertices and polygon-number lists of all collision trees of a level live in
// the level's four geometry arrays (X_LevelDBGeometry); a polygon's vertices are a range of the vertex array.

#include "leveldb/X_CollisionMask.h"

#include "M_Vector3Template.h"

#include <vector>

class O_MemoryFile;
class X_SharedDBSurfaceMaterial;

// A view of count elements of one array from element first; the empty range is (no array, -1, 0).
template <class T> struct X_LevelDBArrayRange
{
    const std::vector<T>* array = nullptr;
    int first = -1;
    int count = 0;

    // 0 <= i < count; the level validated the range when it read it.
    const T& operator[](int i) const { return (*array)[static_cast<std::size_t>(first + i)]; }
    bool isInside(const std::vector<T>& a) const
    {
        return count == 0 || (first >= 0 && static_cast<long long>(first) + count <= static_cast<long long>(a.size()));
    }
};

// A radius of exactly 0 marks the empty sphere.
struct X_BoundingSphere
{
    M_Vector3Template<float> centre;
    float radius = 0.0f;

    bool isEmpty() const { return radius == 0.0f; }
    // The squared distance from the centre to p is at most (radius + margin) squared.
    bool contains(const M_Vector3Template<float>& p, float margin) const;
    // Grows to enclose other; empty spheres take part as nothing.
    void merge(const X_BoundingSphere& other);
    // The middle of the box of the points and the largest distance from it.
    void enclose(const std::vector<const M_Vector3Template<float>*>& points);
};

class X_LevelPolygon
{
public:
    // first vertex, vertex count, two keys, normal, plane point
    static constexpr unsigned kFileSize = 40;

    X_LevelPolygon() = default;

    // The 40-byte record, field by field. The vertex range's array is the level's vertex array, set by the
    // level when it reads its geometry.
    void read(O_MemoryFile& f);
    void write(O_MemoryFile& f) const;
    void setVertexArray(const std::vector<M_Vector3Template<float>>* vertices) { m_vertices.array = vertices; }
    void resetRange() { m_vertices = {}; }

    int getVertexCount() const { return m_vertices.count; }
    int getFirstVertex() const { return m_vertices.first; }
    const M_Vector3Template<float>& getVertex(int i) const { return m_vertices[i]; }
    const X_LevelDBArrayRange<M_Vector3Template<float>>& getVertexRange() const { return m_vertices; }
    const M_Vector3Template<float>& getNormal() const { return m_normal; }
    const M_Vector3Template<float>& getPlanePoint() const { return m_planePoint; }
    // Key of the level mesh polygon it comes from, in the polygon container of its static mesh.
    int getMeshPolygonKey() const { return m_meshPolygonKey; }
    // Key of its static mesh in the level's static-mesh container (rooms only).
    int getStaticMeshKey() const { return m_staticMeshKey; }
    X_CollisionMask getMask() const { return m_mask; }
    void setMask(X_CollisionMask mask) { m_mask = mask; }
    X_SharedDBSurfaceMaterial* getMaterial() const { return m_material; }
    void setMaterial(X_SharedDBSurfaceMaterial* material) { m_material = material; }
    const X_BoundingSphere& getBoundingSphere() const { return m_sphere; }

    M_Vector3Template<float> getCentroid() const;
    void computeBounds();
    // p lies within 0.001 of the plane and at most 0.001 outside every edge.
    bool containsPoint(const M_Vector3Template<float>& p) const;

    // Whether a sphere, or the capsule of the given half-axis, moving with its centre from start to end comes
    // within radius x 1.05 + 0.025 of the convex polygon given by its vertices (counter-clockwise seen from
    // the front), normal and plane point: the portal test of exits and the sweep against other objects'
    // polygons. False without vertices. Defined with the collision queries in levelimport/.
    static bool sweptSphereTouches(const std::vector<M_Vector3Template<float>>& vertices,
                                   const M_Vector3Template<float>& normal, const M_Vector3Template<float>& planePoint,
                                   const M_Vector3Template<float>& start, const M_Vector3Template<float>& end,
                                   float radius);
    static bool sweptCapsuleTouches(const std::vector<M_Vector3Template<float>>& vertices,
                                    const M_Vector3Template<float>& normal, const M_Vector3Template<float>& planePoint,
                                    const M_Vector3Template<float>& halfAxis, const M_Vector3Template<float>& start,
                                    const M_Vector3Template<float>& end, float radius);

private:
    X_BoundingSphere m_sphere;
    X_LevelDBArrayRange<M_Vector3Template<float>> m_vertices;
    int m_meshPolygonKey = -1;
    int m_staticMeshKey = -1;
    M_Vector3Template<float> m_normal;
    M_Vector3Template<float> m_planePoint;
    X_CollisionMask m_mask = X_CollisionMask::all;
    X_SharedDBSurfaceMaterial* m_material = nullptr;
};
