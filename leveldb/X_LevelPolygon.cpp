/*
 * Computes bounding spheres and reads, writes, measures and point-tests collision polygons. A
 * polygon holds only a range into a shared vertex array, so setVertexArray must come before the
 * centroid, bounds or point test of a polygon with vertices. read leaves the sphere alone;
 * computeBounds fills it from the vertices.
 */
#include "leveldb/X_LevelPolygon.h"

#include "O_MemoryFile.h"

#include <algorithm>
#include <cmath>

bool X_BoundingSphere::contains(const M_Vector3Template<float>& p, float margin) const
{
    const M_Vector3Template<float> d = p - centre;
    const float r = radius + margin;
    return d.dot(d) <= r * r;
}

void X_BoundingSphere::merge(const X_BoundingSphere& other)
{
    if (radius == 0.0f) {
        if (other.radius != 0.0f) {
            *this = other;
        }
        return;
    }
    if (other.radius == 0.0f) {
        return;
    }
    const M_Vector3Template<float> between = other.centre - centre;
    const float d = std::sqrt(between.dot(between));
    // Nearly equal centres give no usable direction for the division below. The added 0.0001
    // covers the gap between them, which is smaller than that.
    if (d < 0.0001f) {
        radius = std::max(radius, other.radius) + 0.0001f;
        return;
    }
    const M_Vector3Template<float> u = between * (1.0f / d);
    // Both spheres are laid on the line through the centres, with this centre at 0. Radius 1 here
    // and radius 2 at distance 5 give the ends 7 and -1, so the result has radius 4 and its centre
    // at 3.
    const float farEnd = std::max(radius, d + other.radius);
    const float nearEnd = std::min(-radius, d - other.radius);
    const M_Vector3Template<float> a = centre + u * nearEnd;
    const M_Vector3Template<float> b = centre + u * farEnd;
    centre = (a + b) * 0.5f;
    const M_Vector3Template<float> span = b - a;
    radius = std::sqrt(span.dot(span)) * 0.5f;
}

void X_BoundingSphere::enclose(const std::vector<const M_Vector3Template<float>*>& points)
{
    // The limits start at the largest float and its negative, so the first point replaces them on
    // each axis.
    M_Vector3Template<float> low(3.4028235e38f, 3.4028235e38f, 3.4028235e38f);
    M_Vector3Template<float> high(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f);
    for (const M_Vector3Template<float>* p : points) {
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], (*p)[axis]);
            high[axis] = std::max(high[axis], (*p)[axis]);
        }
    }
    if (points.empty()) {
        centre = M_Vector3Template<float>();
        radius = 0.0f;
        return;
    }
    centre = (low + high) * 0.5f;
    radius = 0.0f;
    for (const M_Vector3Template<float>* p : points) {
        const M_Vector3Template<float> d = *p - centre;
        radius = std::max(radius, std::sqrt(d.dot(d)));
    }
}

void X_LevelPolygon::read(O_MemoryFile& f)
{
    f >> m_vertices.first >> m_vertices.count >> m_meshPolygonKey >> m_staticMeshKey >> m_normal >> m_planePoint;
}

void X_LevelPolygon::write(O_MemoryFile& f) const
{
    f << m_vertices.first << m_vertices.count << m_meshPolygonKey << m_staticMeshKey << m_normal << m_planePoint;
}

M_Vector3Template<float> X_LevelPolygon::getCentroid() const
{
    M_Vector3Template<float> sum;
    for (int i = 0; i < m_vertices.count; ++i) {
        sum += m_vertices[i];
    }
    return m_vertices.count > 0 ? sum * (1.0f / static_cast<float>(m_vertices.count)) : sum;
}

void X_LevelPolygon::computeBounds()
{
    std::vector<const M_Vector3Template<float>*> points;
    points.reserve(static_cast<std::size_t>(m_vertices.count));
    for (int i = 0; i < m_vertices.count; ++i) {
        points.push_back(&m_vertices[i]);
    }
    m_sphere.enclose(points);
}

bool X_LevelPolygon::containsPoint(const M_Vector3Template<float>& p) const
{
    // The dot product is a distance from the plane only if the normal has length 1.
    if (std::fabs((p - m_planePoint).dot(m_normal)) > 0.001f) {
        return false;
    }
    for (int i = 0; i < m_vertices.count; ++i) {
        // Each edge ends at vertex i; for i = 0 it starts at the last vertex, which closes the
        // outline.
        const M_Vector3Template<float>& from = m_vertices[i == 0 ? m_vertices.count - 1 : i - 1];
        const M_Vector3Template<float>& to = m_vertices[i];
        // Edge cross normal points outwards for a counter-clockwise polygon: edge (1, 0, 0) with
        // normal (0, 0, 1) gives (0, -1, 0), away from the interior.
        M_Vector3Template<float> out = (to - from).cross(m_normal);
        const float lengthSquared = out.dot(out);
        // A repeated vertex has no edge to be outside of; skipped here rather than left to a NaN comparison.
        if (lengthSquared == 0.0f) {
            continue;
        }
        // Scaled to length 1 so that the 0.001 tolerance is a distance, whatever the length of the
        // edge.
        out = out * (1.0f / std::sqrt(lengthSquared));
        if ((p - to).dot(out) > 0.001f) {
            return false;
        }
    }
    return true;
}
