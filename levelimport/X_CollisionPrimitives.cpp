/*
 * Works out where a moving point or a moving sphere meets a sphere, an edge or a flat polygon, and
 * answers with a small result code plus the point and normal. The functions share no state.
 * crossPolygon finds where the motion meets the plane and then lets pointOnPolygon check that spot
 * against the outline, while sweepAgainstEdge treats the edge as a cylinder cut off at both ends.
 * Polygon normals must come in with unit length, because their dot products are read as distances.
 */
#include "levelimport/X_CollisionPrimitives.h"

#include <algorithm>
#include <cmath>

using V3 = M_Vector3Template<float>;

int testSegmentAgainstSphere(V3& point, V3& normal, const V3& centre, float radius, const V3& start, const V3& end)
{
    const V3 d = end - start;
    const float length = std::sqrt(d.dot(d));
    const V3 toCentre = centre - start;
    const float r2 = radius * radius;
    const bool startInside = toCentre.dot(toCentre) < r2;
    if (length == 0.0f) {
        return startInside ? 1 : 0;
    }
    const V3 endToCentre = centre - end;
    if (startInside && endToCentre.dot(endToCentre) < r2) {
        return 1;
    }
    const V3 direction = d * (1.0f / length);
    const float a = toCentre.dot(direction);
    // a is how far along the motion the centre lies, k the squared half chord the line cuts
    // through the sphere. With the centre 5 straight ahead and radius 2, a = 5 and k = 25 + 4 - 25
    // = 4, so the entry is at 5 - 2 = 3. A grazing line has k = 0 and counts as a miss.
    const float k = a * a + r2 - toCentre.dot(toCentre);
    if (k <= 0.0f) {
        return 0;
    }
    const float root = std::sqrt(k);
    float t = 0.0f;
    int result = 0;
    if (!startInside) {
        t = a - root;
        if (t < 0.0f || t > length) {
            return 0;
        }
        result = 2;
    } else {
        t = a + root;
        result = 3;
    }
    point = start + direction * t;
    normal = X_CollisionGeometry::unitOr(point - centre);
    return result;
}

namespace X_CollisionGeometry {

V3 unitOr(const V3& v)
{
    const float lengthSquared = v.dot(v);
    if (lengthSquared <= kDegenerateSquaredLength) {
        return V3(1.0f, 0.0f, 0.0f);
    }
    return v * (1.0f / std::sqrt(lengthSquared));
}

bool pointOnPolygon(const V3* vertices, int count, const V3& normal, const V3& planePoint, const V3& p)
{
    if (std::fabs((p - planePoint).dot(normal)) > 0.001f) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const V3& from = vertices[i == 0 ? count - 1 : i - 1];
        const V3& to = vertices[i];
        // The cross product points outwards for a convex outline running counterclockwise as seen
        // from the front: edge (1, 0, 0) with normal (0, 0, 1) gives (0, -1, 0). It is scaled to
        // unit length below so that the tolerance is a distance.
        const V3 out = (to - from).cross(normal);
        const float lengthSquared = out.dot(out);
        if (lengthSquared == 0.0f) {
            continue;
        }
        if ((p - to).dot(out * (1.0f / std::sqrt(lengthSquared))) > 0.001f) {
            return false;
        }
    }
    return true;
}

Crossing crossPolygon(const V3* vertices, int count, const V3& normal, const V3& planePoint, const V3& start,
                      const V3& end, V3& point)
{
    const float a = (start - planePoint).dot(normal);
    const float b = (end - planePoint).dot(normal);
    if ((a > 0.0f && b > 0.0f) || (a < 0.0f && b < 0.0f) || (a == 0.0f && b == 0.0f)) {
        return Crossing::None;
    }
    Crossing crossing = Crossing::None;
    // A start exactly in the plane is reported as front to back, whichever side the end lies on.
    if (a == 0.0f) {
        point = start;
        crossing = Crossing::FrontToBack;
    } else if (b == 0.0f) {
        point = end;
        crossing = a > 0.0f ? Crossing::FrontToBack : Crossing::BackToFront;
    } else {
        // Distances 3 and -1 give t = 3 / 4. The point is written before the outline is checked,
        // so it can lie off the polygon when None is returned.
        const float t = std::clamp(a / (a - b), 0.0f, 1.0f);
        point = start + (end - start) * t;
        crossing = a >= 0.0f ? Crossing::FrontToBack : Crossing::BackToFront;
    }
    return pointOnPolygon(vertices, count, normal, planePoint, point) ? crossing : Crossing::None;
}

namespace {
float distanceToLineSquared(const V3& p, const V3& a, const V3& u)
{
    const V3 m = p - a;
    const V3 off = m - u * m.dot(u);
    return off.dot(off);
}
} // namespace

int sweepAgainstEdge(const V3& a, const V3& b, float r, const V3& start, const V3& end, V3& contact, V3& normal)
{
    const V3 edge = b - a;
    const float l = std::sqrt(edge.dot(edge));
    if (l == 0.0f) {
        return 0;
    }
    const V3 u = edge * (1.0f / l);
    const float w = (start - a).dot(u);
    const float c = (end - a).dot(u);
    // w and c are the positions of start and end along the edge, measured from a.
    if ((w <= 0.0f && c <= 0.0f) || (w >= l && c >= l)) {
        return 0;
    }
    const V3 motion = end - start;
    const float motionLength = std::sqrt(motion.dot(motion));
    const float r2 = r * r;
    if (motionLength == 0.0f) {
        return w > 0.0f && w < l && distanceToLineSquared(start, a, u) < r2 ? 1 : 0;
    }
    // Entering the slab of the edge through one of its ends: touching the end's rim there.
    if (w < 0.0f) {
        // Here c is above 0: w = -1 and c = 3 give f = 1 / 4. A centre too far from a at that
        // moment falls through to the side test.
        const float f = std::clamp(std::fabs(w) / (std::fabs(w) + std::fabs(c)), 0.0f, 1.0f);
        const V3 p = start + motion * f;
        if ((p - a).dot(p - a) < r2) {
            contact = p;
            normal = u * -1.0f;
            return 3;
        }
    } else if (w > l) {
        const float f = std::clamp(std::fabs(w - l) / (std::fabs(w - l) + std::fabs(c - l)), 0.0f, 1.0f);
        const V3 p = start + motion * f;
        if ((p - b).dot(p - b) < r2) {
            contact = p;
            normal = u;
            return 3;
        }
    } else if (distanceToLineSquared(start, a, u) < r2) {
        return 1;
    }
    const V3 direction = motion * (1.0f / motionLength);
    // Motion along the edge cannot meet the cylinder's side, and qa would be nearly zero in the
    // divisions below.
    if (std::fabs(std::fabs(direction.dot(u)) - 1.0f) < 0.0001f) {
        return 0;
    }
    // The motion line against the infinite cylinder: the parts of the offset and the direction across the edge.
    const V3 m = start - a;
    const V3 mAcross = m - u * m.dot(u);
    const V3 dAcross = direction - u * direction.dot(u);
    // Coefficients of |mAcross + t * dAcross| = r, squared. Head-on from 5 away with r = 1 they
    // are 1, -10 and 24, so t1 = (10 - 2) / 2 = 4.
    const float qa = dAcross.dot(dAcross);
    const float qb = 2.0f * mAcross.dot(dAcross);
    const float qc = mAcross.dot(mAcross) - r2;
    const float discriminant = qb * qb - 4.0f * qa * qc;
    if (qa == 0.0f || discriminant < 0.0f) {
        return 0;
    }
    const float root = std::sqrt(discriminant);
    const float t1 = (-qb - root) / (2.0f * qa);
    const float t2 = (-qb + root) / (2.0f * qa);
    float t = 0.0f;
    if (t1 >= 0.0f) {
        t = t1;
    } else if (t2 >= 0.0f) {
        t = t2;
    } else {
        return 0;
    }
    if (t > motionLength) {
        return 0;
    }
    const V3 centre = start + direction * t;
    const float along = (centre - a).dot(u);
    // Touches at or past the ends do not count as the side; the negated form refuses NaN too.
    if (!(along > 0.0f && along < l)) {
        return 0;
    }
    contact = centre;
    normal = unitOr(centre - (a + u * along));
    return 2;
}

} // namespace X_CollisionGeometry
