// The contact queries and casts against one collision tree. Single precision with fixed tolerances, so that
// the runtime's movement gives the same answers on every run.

#include "levelimport/X_LevelDBImportBSP.h"

#include "leveldb/X_LevelPolygon.h"

#include <algorithm>
#include <cmath>

namespace {
using namespace X_CollisionGeometry;

constexpr float kNodeSlack = 0.04f;    // plane distance and node sphere of the contact queries
constexpr float kPolygonSlack = 0.02f; // side, polygon, face, edge and vertex tests of the contact queries
// The two cast factors widen the culling tests by 0.1 and 0.2 percent, so that rounding does not
// drop a node, side or polygon that is just touched.
constexpr float kCastSphereSlack = 1.001f;
constexpr float kCastPlaneSlack = 1.002f;
// Length of edge cross half-axis up to which the quad swept by an edge along the capsule's axis is
// skipped: the edge is then about parallel to the axis, or one of the two is about zero.
constexpr float kShortExtrusion = 0.00001f;
// The largest finite float, the starting value for the nearest squared distance, so that the first
// contact found replaces it.
constexpr float kNoHit = 3.4028235e38f;

float planeDistance(const X_LevelPolygon& polygon, const V3& x)
{
    // Positive in front of the polygon, negative behind it; a true distance as long as the normal
    // has unit length.
    return (x - polygon.getPlanePoint()).dot(polygon.getNormal());
}

const V3* verticesOf(const X_LevelPolygon& polygon)
{
    // The callers index onwards from this pointer, so the polygon's vertices must lie next to each
    // other in memory. Asking for vertex 0 of an empty polygon is avoided.
    return polygon.getVertexCount() > 0 ? &polygon.getVertex(0) : nullptr;
}

float lengthOf(const V3& v)
{
    return std::sqrt(v.dot(v));
}

void addContact(std::vector<X_CollisionContact>& contacts, const V3& normal, const V3& point, float distance,
                const X_LevelPolygon& polygon)
{
    X_CollisionContact contact;
    contact.plane.setRawNormal(normal);
    contact.plane.setPoint(point);
    contact.distance = distance;
    // The contact keeps a pointer into the level's polygons, so it must not outlive them or a
    // reallocation of their array.
    contact.polygon = &polygon;
    contacts.push_back(contact);
}

// The point of segment a-b nearest to p.
V3 closestOnSegment(const V3& p, const V3& a, const V3& b)
{
    const V3 d = b - a;
    const float dd = d.dot(d);
    if (dd <= kDegenerateSquaredLength) {
        return a;
    }
    // For a = (0, 0, 0), b = (4, 0, 0) and p = (5, 1, 0) the quotient is 20 / 16, which the clamp
    // turns into 1, so the answer is b.
    return a + d * std::clamp((p - a).dot(d) / dd, 0.0f, 1.0f);
}

// The points of segments p1-q1 and p2-q2 nearest to each other, both parameters clamped to [0, 1].
void closestBetweenSegments(const V3& p1, const V3& q1, const V3& p2, const V3& q2, V3& c1, V3& c2)
{
    const V3 d1 = q1 - p1;
    const V3 d2 = q2 - p2;
    const V3 r = p1 - p2;
    // a and e are the squared lengths of the two segments. Each is checked before it is used as a
    // divisor, so that a segment shrunk to a point is handled as a point.
    const float a = d1.dot(d1);
    const float e = d2.dot(d2);
    const float f = d2.dot(r);
    float s = 0.0f;
    float t = 0.0f;
    if (a <= kDegenerateSquaredLength && e <= kDegenerateSquaredLength) {
        s = t = 0.0f;
    } else if (a <= kDegenerateSquaredLength) {
        t = std::clamp(f / e, 0.0f, 1.0f);
    } else {
        const float c = d1.dot(r);
        if (e <= kDegenerateSquaredLength) {
            s = std::clamp(-c / a, 0.0f, 1.0f);
        } else {
            const float b = d1.dot(d2);
            const float denominator = a * e - b * b;
            // Parallel segments: any s will do; 0 is taken.
            s = denominator != 0.0f ? std::clamp((b * f - c * e) / denominator, 0.0f, 1.0f) : 0.0f;
            // The t that belongs to the s just found. Example: (0, 0, 0)-(4, 0, 0) against (1, 2,
            // -1)-(1, 2, 1) has a = 16, e = 4, b = 0, c = -4 and f = 2, so s = 16 / 64 = 0.25 and
            // t = 2 / 4 = 0.5, which are the points (1, 0, 0) and (1, 2, 0).
            t = (b * s + f) / e;
            // When t has to be pulled back to an end of the second segment, the old s no longer
            // belongs to it, so s is solved again for that end.
            if (t < 0.0f) {
                t = 0.0f;
                s = std::clamp(-c / a, 0.0f, 1.0f);
            } else if (t > 1.0f) {
                t = 1.0f;
                s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    c1 = p1 + d1 * s;
    c2 = p2 + d2 * t;
}

enum class Clip
{
    Nothing,
    Kept
};

// Keeps the part of a-b at signed distance <= 0 from the plane of unit normal n through q. Nothing remains when
// both ends lie at distance >= 0, also both in the plane.
Clip clipBelow(V3& a, V3& b, const V3& n, const V3& q)
{
    const float da = (a - q).dot(n);
    const float db = (b - q).dot(n);
    if (da >= 0.0f && db >= 0.0f) {
        return Clip::Nothing;
    }
    // The end above the plane moves to the crossing and the other stays. With da = 3 and db = -1,
    // a moves 3 / 4 of the way to b; with da = -1 and db = 3, b ends up 1 / 4 of the way from a.
    // The signs differ in both cases, so the divisor is not zero.
    if (da > 0.0f) {
        a = a + (b - a) * (da / (da - db));
    } else if (db > 0.0f) {
        b = a + (b - a) * (da / (da - db));
    }
    return Clip::Kept;
}

bool isDegenerate(const V3& a, const V3& b)
{
    const V3 d = b - a;
    return d.dot(d) <= kDegenerateSquaredLength;
}

// ---- contact queries ----

struct ContactQuery
{
    // Holds references to the tree and the caller's vector, so it must not outlive the collect
    // call that builds it.
    const X_LevelDBImportBSP& tree;
    X_CollisionMask mask;
    std::vector<X_CollisionContact>& contacts;
};

void sphereAgainstPolygon(const ContactQuery& q, const X_LevelPolygon& polygon, const V3& p, float radius)
{
    // The slack also reports shapes that are close but not yet touching: with radius 0.5 and a
    // centre 0.51 above the face, m is 0.52 and the contact's distance is +0.01.
    const float m = radius + kPolygonSlack;
    const float h = planeDistance(polygon, p);
    // p is projected onto the plane, and the face counts only when that spot is on the polygon.
    // The caller has already made sure that h is above 0.
    if (h < m && polygon.containsPoint(p - polygon.getNormal() * h)) {
        addContact(q.contacts, polygon.getNormal(), polygon.getPlanePoint(), h - radius, polygon);
        return;
    }
    const int count = polygon.getVertexCount();
    for (int i = 0; i < count; ++i) {
        const V3& a = polygon.getVertex(i == 0 ? count - 1 : i - 1);
        const V3& b = polygon.getVertex(i);
        const V3 e = b - a;
        const float ee = e.dot(e);
        // A zero-length edge is the point a.
        const float t = ee <= kDegenerateSquaredLength ? 0.5f : (p - a).dot(e) / ee;
        const V3 c = ee <= kDegenerateSquaredLength ? a : a + e * t;
        const V3 off = p - c;
        // t must lie strictly between the ends; a centre beyond them is left to the vertex loop,
        // which runs only when no edge has matched.
        if (t > 0.0f && t < 1.0f && off.dot(off) < m * m) {
            // off is perpendicular to the edge, so b lies in the same contact plane as the nearest
            // point c and can define it.
            addContact(q.contacts, unitOr(off), b, lengthOf(off) - radius, polygon);
            return;
        }
    }
    for (int i = 0; i < count; ++i) {
        const V3& v = polygon.getVertex(i);
        const V3 off = p - v;
        if (off.dot(off) < m * m) {
            addContact(q.contacts, unitOr(off), v, lengthOf(off) - radius, polygon);
            return;
        }
    }
}

void sphereAgainstSide(const ContactQuery& q, const X_LevelTreeChild& side, const V3& p, float radius)
{
    const float m = radius + kPolygonSlack;
    if (!side.getBoundingSphere().contains(p, m)) {
        return;
    }
    for (int i = 0; i < side.getPolygonCount(); ++i) {
        const X_LevelPolygon& polygon = side.getPolygon(q.tree, i);
        // The cheap tests come first. A centre behind the polygon or exactly in its plane gives no
        // contact, which is what makes the polygons one-sided.
        if (planeDistance(polygon, p) > 0.0f && polygon.getMask().intersects(q.mask) &&
            polygon.getBoundingSphere().contains(p, m)) {
            sphereAgainstPolygon(q, polygon, p, radius);
        }
    }
}

void sphereAgainstNode(const ContactQuery& q, const X_LevelTreeNode& node, const V3& p, float radius)
{
    if (!node.getBoundingSphere().contains(p, radius + kNodeSlack)) {
        return;
    }
    // From here on s is the distance to the node's plane without its sign, and near names the side
    // that holds the centre.
    float s = node.getPlane().distance(p);
    int near = 0;
    if (s < 0.0f) {
        s = -s;
        near = 1;
    }
    const X_LevelTreeChild& nearSide = node.getSide(near);
    const X_LevelTreeChild& farSide = node.getSide(1 - near);
    if (!nearSide.isLeaf()) {
        sphereAgainstNode(q, nearSide.getChildNode(q.tree), p, radius);
    }
    // The near child was visited first because it matters even when the sphere stays clear of the
    // plane. The polygons of this node and the far child can be skipped then; this rests on a
    // node's polygons lying in its plane. The far side's own polygons are not tested here, as they
    // face away from the centre.
    if (s >= radius + kNodeSlack) {
        return;
    }
    sphereAgainstSide(q, nearSide, p, radius);
    if (!farSide.isLeaf()) {
        sphereAgainstNode(q, farSide.getChildNode(q.tree), p, radius);
    }
}

// The capsule's axis x1-x2 against one polygon: face, else the first edge, else the first vertex.
void capsuleAgainstPolygon(const ContactQuery& q, const X_LevelPolygon& polygon, const V3& x1, const V3& x2,
                           float radius)
{
    const float m = radius + kPolygonSlack;
    const V3& n = polygon.getNormal();
    const int count = polygon.getVertexCount();
    if (planeDistance(polygon, x1) < m || planeDistance(polygon, x2) < m) {
        V3 a = x1;
        V3 b = x2;
        // Cuts the axis down to the part lower than m above the plane; the loop then cuts it at
        // the outward plane of each edge. If a piece of some length is left, that part of the axis
        // is over the face.
        bool kept = clipBelow(a, b, n, polygon.getPlanePoint() + n * m) == Clip::Kept && !isDegenerate(a, b);
        for (int i = 0; kept && i < count; ++i) {
            const V3& from = polygon.getVertex(i == 0 ? count - 1 : i - 1);
            const V3& to = polygon.getVertex(i);
            const V3 out = (to - from).cross(n);
            // A repeated vertex bounds nothing, as on the polygon itself.
            if (out.dot(out) <= kDegenerateSquaredLength) {
                continue;
            }
            kept = clipBelow(a, b, unitOr(out), to) == Clip::Kept && !isDegenerate(a, b);
        }
        if (kept) {
            // Height changes evenly along the axis, so the lowest point of the piece is one of its
            // ends. Parts behind the plane are kept: an axis running from 2 above to 0.3 below
            // with radius 0.5 gives -0.3 - 0.5 = -0.8.
            const float distance = std::min(planeDistance(polygon, a), planeDistance(polygon, b));
            addContact(q.contacts, n, polygon.getCentroid(), distance - radius, polygon);
            return;
        }
    }
    for (int i = 0; i < count; ++i) {
        const V3& ea = polygon.getVertex(i == 0 ? count - 1 : i - 1);
        const V3& eb = polygon.getVertex(i);
        const V3 e = eb - ea;
        const float ee = e.dot(e);
        V3 point;
        V3 c;
        bool inSlab = true;
        if (ee <= kDegenerateSquaredLength) {
            point = closestOnSegment(ea, x1, x2);
            c = ea;
        } else {
            const V3 u = e * (1.0f / std::sqrt(ee));
            V3 a = x1;
            V3 b = x2;
            // Two cuts, one at each end of the edge, keep the part of the axis that lies beside
            // the edge. Whatever lies past the ends is left to the vertex loop.
            inSlab = clipBelow(a, b, u * -1.0f, ea) == Clip::Kept && clipBelow(a, b, u, eb) == Clip::Kept;
            if (inSlab) {
                if (isDegenerate(a, b)) {
                    // A point of the axis: as in the sphere test, it must lie strictly between the ends.
                    const float t = (a - ea).dot(e) / ee;
                    inSlab = t > 0.0f && t < 1.0f;
                    point = a;
                } else {
                    V3 onEdge;
                    closestBetweenSegments(a, b, ea, eb, point, onEdge);
                }
                // The edge point is taken again by projecting onto the edge's line, and onEdge is
                // not used further. This keeps off perpendicular to the edge, so that eb is a
                // valid point of the contact plane.
                c = ea + u * (point - ea).dot(u);
            }
        }
        const V3 off = point - c;
        if (inSlab && off.dot(off) < m * m) {
            addContact(q.contacts, unitOr(off), eb, lengthOf(off) - radius, polygon);
            return;
        }
    }
    for (int i = 0; i < count; ++i) {
        const V3& v = polygon.getVertex(i);
        // Here the whole axis counts, not a clipped part: the nearest point of the axis to the
        // vertex stands for the sphere's centre.
        const V3 off = closestOnSegment(v, x1, x2) - v;
        if (off.dot(off) < m * m) {
            addContact(q.contacts, unitOr(off), v, lengthOf(off) - radius, polygon);
            return;
        }
    }
}

void capsuleAgainstNode(const ContactQuery& q, const X_LevelTreeNode& node, const V3& centre, const V3& x1,
                        const V3& x2, float radius, float reach)
{
    if (!node.getBoundingSphere().contains(centre, reach + 0.02f)) {
        return;
    }
    // The centre picks the near side, and flipping all three signs makes positive mean near for
    // the ends as well.
    float s = node.getPlane().distance(centre);
    float s1 = node.getPlane().distance(x1);
    float s2 = node.getPlane().distance(x2);
    int near = 0;
    if (s < 0.0f) {
        s = -s;
        s1 = -s1;
        s2 = -s2;
        near = 1;
    }
    const X_LevelTreeChild& nearSide = node.getSide(near);
    const X_LevelTreeChild& farSide = node.getSide(1 - near);
    if (!nearSide.isLeaf()) {
        capsuleAgainstNode(q, nearSide.getChildNode(q.tree), centre, x1, x2, radius, reach);
    }
    // Both ends have to be clear of the plane. With the centre 1 away and a half-axis of 3 along
    // the normal, the ends are at -2 and 4, so the capsule passes through the plane although its
    // centre looks clear at a small radius.
    if (s1 > radius + kNodeSlack && s2 > radius + kNodeSlack) {
        return;
    }
    if (nearSide.getBoundingSphere().contains(centre, reach)) {
        for (int i = 0; i < nearSide.getPolygonCount(); ++i) {
            const X_LevelPolygon& polygon = nearSide.getPolygon(q.tree, i);
            if (planeDistance(polygon, centre) > 0.0f && polygon.getMask().intersects(q.mask) &&
                polygon.getBoundingSphere().contains(centre, reach)) {
                capsuleAgainstPolygon(q, polygon, x1, x2, radius);
            }
        }
    }
    if (!farSide.isLeaf()) {
        capsuleAgainstNode(q, farSide.getChildNode(q.tree), centre, x1, x2, radius, reach);
    }
}
} // namespace

const M_Vector3Template<float>& X_LevelDBImportBSP::upVector()
{
    static const M_Vector3Template<float> up(0.0f, 1.0f, 0.0f);
    return up;
}

int X_LevelDBImportBSP::collectSphereContacts(const M_Vector3Template<float>& point, float radius, X_CollisionMask mask,
                                              std::vector<X_CollisionContact>& contacts)
{
    // The traversal reads the mask from the query struct; the member is what getQueryMask reports.
    m_queryMask = mask;
    contacts.clear();
    if (getNodeCount() > 0) {
        sphereAgainstNode({*this, mask, contacts}, getRootNode(), point, radius);
    }
    return static_cast<int>(contacts.size());
}

int X_LevelDBImportBSP::collectCapsuleContacts(const M_Vector3Template<float>& centre, float radius,
                                               const M_Vector3Template<float>& halfAxis, X_CollisionMask mask,
                                               std::vector<X_CollisionContact>& contacts)
{
    m_queryMask = mask;
    contacts.clear();
    if (getNodeCount() > 0) {
        // Radius of a sphere around the centre that holds the whole capsule plus slack:
        // half-length 1 and radius 0.5 give 1.52. It serves the bounding sphere tests, where the
        // direction of the axis does not matter.
        const float reach = lengthOf(halfAxis) + kPolygonSlack + radius;
        capsuleAgainstNode({*this, mask, contacts}, getRootNode(), centre, centre - halfAxis, centre + halfAxis, radius,
                           reach);
    }
    return static_cast<int>(contacts.size());
}

namespace {
// ---- casts ----

struct Cast
{
    const X_LevelDBImportBSP& tree;
    // hit.position is both result and working state: it is the end of the motion still to be
    // examined. Each recorded contact pulls it back, so the parts visited later look only at the
    // shorter motion.
    X_CollisionHit& hit;
    V3 start;
    float radius;
    X_CollisionMask mask;
    V3 halfAxis;      // zero for a sphere
    float halfLength; // |halfAxis|
    bool capsule;
    // The considered polygons of the side being tested: the tree's scratch, so a tree's casts are not re-entrant.
    std::vector<const X_LevelPolygon*>& considered;

    void fill(const X_LevelTreeChild& side, const X_LevelPolygon& polygon, const V3& normal, const V3& position)
    {
        hit.normal = normal;
        hit.position = position;
        hit.side = &side;
        hit.staticMeshKey = polygon.getStaticMeshKey();
        hit.meshPolygonKey = polygon.getMeshPolygonKey();
        hit.polygon = &polygon;
    }

    // Start lies strictly in front, the motion points into the plane, some vertex lies ahead of start.
    static bool approaches(const X_LevelPolygon& polygon, const V3& start, const V3& motion)
    {
        // The conditions are written negated so that a NaN also drops the polygon.
        if (!(planeDistance(polygon, start) > 0.0f) || !(motion.dot(polygon.getNormal()) < 0.0f)) {
            return false;
        }
        for (int v = 0; v < polygon.getVertexCount(); ++v) {
            if ((polygon.getVertex(v) - start).dot(motion) > 0.0f) {
                return true;
            }
        }
        return false;
    }

    // The polygons of the side that the motion may reach; false when the side is out of reach.
    bool gather(const X_LevelTreeChild& side, const V3& end)
    {
        std::vector<const X_LevelPolygon*>& list = considered;
        // One list is enough for the whole traversal, because testSide finishes with it before
        // visit goes on to another side or node.
        list.clear();
        if (side.getPolygonCount() == 0) {
            return false;
        }
        // A sphere around the middle of the motion that holds every position of the shape: a
        // motion of length 6 with radius 1 has a reach of 3 + 1 = 4. A capsule adds its
        // half-length, whatever direction its axis has.
        const V3 middle = (start + end) * 0.5f;
        const V3 motion = end - start;
        const float half = lengthOf(motion) * 0.5f;
        const float reach = capsule ? half + halfLength + radius : half + radius;
        const auto outOfReach = [&](const X_BoundingSphere& sphere) {
            const V3 d = sphere.centre - middle;
            const float limit = (sphere.radius + reach) * kCastSphereSlack;
            if (d.dot(d) > limit * limit) {
                return true;
            }
            V3 point;
            V3 normal;
            // A sphere gets a second, tighter test of the centre's path against the bounding
            // sphere grown by the radius, which drops polygons beside a long motion. A capsule
            // makes do with the coarse test.
            return !capsule && testSegmentAgainstSphere(point, normal, sphere.centre,
                                                        (sphere.radius + radius) * kCastSphereSlack, start, end) == 0;
        };
        if (outOfReach(side.getBoundingSphere())) {
            return false;
        }
        for (int i = 0; i < side.getPolygonCount(); ++i) {
            const X_LevelPolygon& polygon = side.getPolygon(tree, i);
            if (approaches(polygon, start, motion) && polygon.getMask().intersects(mask) &&
                !outOfReach(polygon.getBoundingSphere())) {
                list.push_back(&polygon);
            }
        }
        return !list.empty();
    }

    // The half-axis turned towards the polygon's front.
    V3 frontHalfAxis(const X_LevelPolygon& polygon) const
    {
        // With this sign, centre minus the result is the end of the axis that lies deeper towards
        // the polygon's plane, and so the end that arrives first.
        return halfAxis.dot(polygon.getNormal()) >= 0.0f ? halfAxis : halfAxis * -1.0f;
    }

    // Faces of a front side: the leading point of the shape crossing the polygon. 1 hit, 2 overlap, 0 none.
    int faces(const X_LevelTreeChild& side, const V3& end)
    {
        for (const X_LevelPolygon* polygon : considered) {
            const V3& n = polygon->getNormal();
            // The path of the leading point is tested and lead is added back to get the centre.
            // With radius 1, a floor at height 0 and a motion from height 5 to -5, the leading
            // point goes from 4 to -6 and crosses at 0, so the centre stops at height 1.
            const V3 lead = n * radius + (capsule ? frontHalfAxis(*polygon) : V3());
            V3 point;
            const Crossing crossing = crossPolygon(verticesOf(*polygon), polygon->getVertexCount(), n,
                                                   polygon->getPlanePoint(), start - lead, end - lead, point);
            if (crossing == Crossing::FrontToBack) {
                // The first polygon crossed is taken without comparing distances. This rests on
                // the polygons of a side sharing one plane and normal, so that the leading point
                // would cross all of them at the same place.
                fill(side, *polygon, n, point + lead);
                return 1;
            }
            if (crossing == Crossing::BackToFront) {
                fill(side, *polygon, n, start);
                return 2;
            }
        }
        return 0;
    }

    // One candidate of the edge and vertex pass: a nearer contact replaces the hit; false for an overlap at the
    // start, which ends the cast.
    bool candidate(int result, int touch, int overlap1, int overlap2, const X_LevelTreeChild& side,
                   const X_LevelPolygon& polygon, const V3& contact, const V3& normal, float& best, bool& recorded)
    {
        if (result == touch) {
            const V3 d = contact - start;
            // Squared distances from start are compared, and on a tie the contact found first
            // stays. The hit is overwritten at once, but the caller keeps using its own copy of
            // the end.
            if (d.dot(d) < best) {
                best = d.dot(d);
                fill(side, polygon, normal, contact);
                recorded = true;
            }
        } else if (result != 0 && (result == overlap1 || result == overlap2)) {
            // An overlap has no usable contact normal, so the polygon's own normal is given, and
            // the position goes back to the start.
            fill(side, polygon, polygon.getNormal(), start);
            return false;
        }
        return true;
    }

    // Edges and vertices of the polygon moved by offset: edge cylinders, then the vertex spheres.
    bool edgesAndVertices(const X_LevelTreeChild& side, const X_LevelPolygon& polygon, const V3& offset, const V3& end,
                          float& best, bool& recorded)
    {
        const int count = polygon.getVertexCount();
        for (int i = 0; i < count; ++i) {
            const V3 a = polygon.getVertex(i == 0 ? count - 1 : i - 1) + offset;
            const V3 b = polygon.getVertex(i) + offset;
            V3 contact;
            V3 normal;
            // Result 3 of the edge test, a touch past an end, matches none of the codes passed
            // here and is ignored, because the vertex spheres cover the ends.
            if (!candidate(sweepAgainstEdge(a, b, radius, start, end, contact, normal), 2, 1, 1, side, polygon, contact,
                           normal, best, recorded)) {
                return false;
            }
            // For the vertex sphere both 1 and 3 mean that the start was inside, hence two overlap
            // codes. Each vertex is the end of exactly one edge in this loop, so none is tested
            // twice.
            if (!candidate(testSegmentAgainstSphere(contact, normal, b, radius, start, end), 2, 1, 3, side, polygon,
                           contact, normal, best, recorded)) {
                return false;
            }
        }
        return true;
    }

    // The capsule's extra shapes: edge quads, the edges and vertices moved along the axis, the vertex axes.
    bool capsuleShapes(const X_LevelTreeChild& side, const X_LevelPolygon& polygon, const V3& end, float& best,
                       bool& recorded)
    {
        // The capsule's centre is treated as a moving point and the polygon is grown by the
        // capsule's shape instead. The face itself is handled in faces; what is left are the
        // surfaces around its rim.
        const V3 b = frontHalfAxis(polygon);
        const int count = polygon.getVertexCount();
        for (int i = 0; i < count; ++i) {
            const V3& from = polygon.getVertex(i == 0 ? count - 1 : i - 1);
            const V3& to = polygon.getVertex(i);
            // b leans to the polygon's front, so edge cross b points away from the polygon just as
            // edge cross normal does: edge (1, 0, 0) and b = (0, 0, 1) give (0, -1, 0).
            const V3 q = (to - from).cross(b);
            if (!(lengthOf(q) > kShortExtrusion)) {
                continue;
            }
            const V3 nq = unitOr(q);
            const V3 shift = nq * radius;
            // The quad is the edge drawn out along the axis in both directions and pushed outwards
            // by the radius. The corner order matters: it makes each side's cross product with nq
            // point out of the quad, as pointOnPolygon needs.
            const V3 quad[4] = {to + b + shift, from + b + shift, from - b + shift, to - b + shift};
            V3 point;
            const Crossing crossing = crossPolygon(quad, 4, nq, quad[0], start, end, point);
            if (!candidate(crossing == Crossing::FrontToBack   ? 2
                           : crossing == Crossing::BackToFront ? 1
                                                               : 0,
                           2, 1, 1, side, polygon, point, nq, best, recorded)) {
                return false;
            }
        }
        if (!edgesAndVertices(side, polygon, b, end, best, recorded) ||
            !edgesAndVertices(side, polygon, b * -1.0f, end, best, recorded)) {
            return false;
        }
        for (int i = 0; i < count; ++i) {
            const V3& v = polygon.getVertex(i);
            V3 contact;
            V3 normal;
            // The axis drawn through a vertex acts as an edge of its own, which closes the gap
            // between the quads of the two edges that meet there.
            if (!candidate(sweepAgainstEdge(v + b, v - b, radius, start, end, contact, normal), 2, 1, 1, side, polygon,
                           contact, normal, best, recorded)) {
                return false;
            }
        }
        return true;
    }

    int testSide(const X_LevelTreeChild& side, bool front)
    {
        // A copy, because fill changes hit.position during the loops below. All candidates of this
        // side are measured over the same motion, and best picks the nearest.
        const V3 end = hit.position;
        if (!gather(side, end)) {
            return 0;
        }
        if (front) {
            // The leading point is the first part of the shape to reach the plane, so after a face
            // hit the edges and vertices of this side have nothing nearer to offer.
            if (const int result = faces(side, end)) {
                return result;
            }
        }
        float best = kNoHit;
        bool recorded = false;
        for (const X_LevelPolygon* polygon : considered) {
            if (capsule) {
                if (!capsuleShapes(side, *polygon, end, best, recorded)) {
                    return 2;
                }
            } else if (!edgesAndVertices(side, *polygon, V3(), end, best, recorded)) {
                return 2;
            }
        }
        return recorded ? 1 : 0;
    }

    int visitChild(const X_LevelTreeChild& side) { return side.isLeaf() ? 0 : visit(side.getChildNode(tree)); }

    int visit(const X_LevelTreeNode& node)
    {
        const X_BoundingSphere& sphere = node.getBoundingSphere();
        const float nodeRadius = capsule ? (sphere.radius + halfLength + radius) * kCastPlaneSlack
                                         : (sphere.radius + radius) * kCastSphereSlack;
        V3 point;
        V3 normal;
        // Uses the current hit.position, so a hit found earlier also rules out nodes that lie
        // behind it.
        if (testSegmentAgainstSphere(point, normal, sphere.centre, nodeRadius, start, hit.position) == 0) {
            return 0;
        }
        // h and k are the distances of start and current end from the plane, counted positive on
        // the side where the start lies.
        float h = node.getPlane().distance(start);
        float k = node.getPlane().distance(hit.position);
        int near = 0;
        if (h < 0.0f) {
            h = -h;
            k = -k;
            near = 1;
        }
        const X_LevelTreeChild& nearSide = node.getSide(near);
        const X_LevelTreeChild& farSide = node.getSide(1 - near);
        const float sign = near == 0 ? 1.0f : -1.0f;
        // How far the shape extends from its centre towards the plane. A half-axis of 2 along the
        // normal with radius 0.5 gives 2.5 * 1.002 = 2.505; a half-axis lying in the plane adds
        // nothing.
        const float margin = capsule ? (std::fabs(halfAxis.dot(node.getPlane().getNormal())) + radius) * kCastPlaneSlack
                                     : radius * kCastPlaneSlack;
        // At both ends the shape is clear of the plane on the same side, and so it is in between:
        // this node's polygons and the far child are out of reach.
        if (h >= margin && k >= margin) {
            return visitChild(nearSide);
        }
        bool any = false;
        // Runs the parts in order; an overlap at the start ends the cast at once.
        const auto run = [&any](int result) {
            any = any || result == 1;
            return result == 2;
        };
        if (h >= margin) {
            const int result = visitChild(nearSide);
            if (result == 2) {
                return 2;
            }
            if (result == 1) {
                any = true;
                // hit.position has been pulled back by the near child's hit. If the shortened
                // motion stays clear of the plane, nothing at the plane or beyond it can be
                // nearer; otherwise the search goes on over what is left.
                if (sign * node.getPlane().distance(hit.position) >= margin) {
                    return 1;
                }
            }
            if (run(testSide(nearSide, true)) || run(visitChild(farSide))) {
                return 2;
            }
        } else if (k < margin) {
            // A polygon is hit only by motion against its normal: h >= k moves towards the near
            // side's polygons, h <= k towards those of the far side, and equal distances try both.
            // run returns true for an overlap alone, so a plain hit sets any and lets the chain
            // continue with the shorter motion.
            if ((h >= k && run(testSide(nearSide, true))) || (h <= k && run(testSide(farSide, false))) ||
                run(visitChild(nearSide)) || run(visitChild(farSide))) {
                return 2;
            }
        } else {
            // The shape starts within reach of the plane and ends clear of it on the near side, so
            // it is moving away and the near side's polygons need no test.
            if (run(testSide(farSide, false)) || run(visitChild(nearSide)) || run(visitChild(farSide))) {
                return 2;
            }
        }
        return any ? 1 : 0;
    }
};
} // namespace

int X_LevelDBImportBSP::castSphere(X_CollisionHit& hit, const M_Vector3Template<float>& start,
                                   const M_Vector3Template<float>& end, float radius, X_CollisionMask mask)
{
    m_queryMask = mask;
    // Must be set before visit, which reads the end of the motion from here. It also means that
    // start must not refer to hit.position, since start is copied only later. When 0 is returned
    // the position is still end, and the other fields hold what the caller left in them.
    hit.position = end;
    if (getNodeCount() == 0) {
        return 0;
    }
    Cast cast{*this, hit, start, radius, mask, V3(), 0.0f, false, m_castScratch};
    return cast.visit(getRootNode());
}

int X_LevelDBImportBSP::castCapsule(X_CollisionHit& hit, const M_Vector3Template<float>& start,
                                    const M_Vector3Template<float>& end, float radius,
                                    const M_Vector3Template<float>& halfAxis, X_CollisionMask mask)
{
    m_queryMask = mask;
    hit.position = end;
    if (getNodeCount() == 0) {
        return 0;
    }
    // The half-length is worked out once here, because gather and visit need it for every side and
    // node.
    Cast cast{*this, hit, start, radius, mask, halfAxis, lengthOf(halfAxis), true, m_castScratch};
    return cast.visit(getRootNode());
}

// ---- swept tests against one polygon (exit portals, other objects' polygons) ----

namespace {
float sweptRadius(float radius)
{
    // Makes the tests below respond a little before the real shape touches: a radius of 0.4
    // becomes 0.42 + 0.025 = 0.445.
    return radius * 1.05f + 0.025f;
}

// x lies between low and high from the plane (normal n through q) and over the polygon.
bool overPolygon(const V3* vertices, int count, const V3& n, const V3& q, const V3& x, float low, float high)
{
    const float d = (x - q).dot(n);
    // x is moved onto the plane first, so that in pointOnPolygon the outline decides and not the
    // height.
    return d >= low && d <= high && pointOnPolygon(vertices, count, n, q, x - n * d);
}

bool crosses(const V3* vertices, int count, const V3& n, const V3& q, const V3& from, const V3& to)
{
    V3 point;
    return crossPolygon(vertices, count, n, q, from, to, point) != Crossing::None;
}

// Any contact of the sphere of radius r moving from start to end with the edges and vertices of the polygon
// moved by offset.
bool touchesEdgesOrVertices(const V3* vertices, int count, const V3& offset, float r, const V3& start, const V3& end)
{
    for (int i = 0; i < count; ++i) {
        const V3 a = vertices[i == 0 ? count - 1 : i - 1] + offset;
        const V3 b = vertices[i] + offset;
        V3 point;
        V3 normal;
        // Any non-zero code counts, including a touch past an edge's end and a start inside, since
        // the callers want a yes or no and not the nearest contact.
        if (sweepAgainstEdge(a, b, r, start, end, point, normal) != 0 ||
            testSegmentAgainstSphere(point, normal, b, r, start, end) != 0) {
            return true;
        }
    }
    return false;
}
} // namespace

bool X_LevelPolygon::sweptSphereTouches(const std::vector<M_Vector3Template<float>>& vertices,
                                        const M_Vector3Template<float>& normal,
                                        const M_Vector3Template<float>& planePoint,
                                        const M_Vector3Template<float>& start, const M_Vector3Template<float>& end,
                                        float radius)
{
    // An exit with an empty outline has no portal to pass.
    if (vertices.empty()) {
        return false;
    }
    const V3* v = vertices.data();
    const int count = static_cast<int>(vertices.size());
    const float r = sweptRadius(radius);
    // If both ends lie deeper than r behind the plane, the straight path between them does too.
    // There is no such early exit for the front.
    if ((start - v[0]).dot(normal) < -r && (end - v[0]).dot(normal) < -r) {
        return false;
    }
    const V3 lead = normal * r;
    // First the two resting positions over the face, then the path of the sphere's points nearest
    // the plane, once for each direction of approach, and last the rim. Unlike the polygons of a
    // cast, this one responds from both sides.
    return overPolygon(v, count, normal, planePoint, start, -r, r) ||
           overPolygon(v, count, normal, planePoint, end, -r, r) ||
           crosses(v, count, normal, planePoint, start - lead, end - lead) ||
           crosses(v, count, normal, planePoint, start + lead, end + lead) ||
           touchesEdgesOrVertices(v, count, V3(), r, start, end);
}

bool X_LevelPolygon::sweptCapsuleTouches(const std::vector<M_Vector3Template<float>>& vertices,
                                         const M_Vector3Template<float>& normal,
                                         const M_Vector3Template<float>& planePoint,
                                         const M_Vector3Template<float>& halfAxis,
                                         const M_Vector3Template<float>& start, const M_Vector3Template<float>& end,
                                         float radius)
{
    if (vertices.empty()) {
        return false;
    }
    const V3* v = vertices.data();
    const int count = static_cast<int>(vertices.size());
    const float r = sweptRadius(radius);
    const auto behind = [&](const V3& x) { return (x - v[0]).dot(normal) < -r; };
    // The four axis ends at start and end are the corners of the area the axis sweeps; when all of
    // them are behind by more than r, the whole capsule stays behind.
    if (behind(start + halfAxis) && behind(start - halfAxis) && behind(end + halfAxis) && behind(end - halfAxis)) {
        return false;
    }
    const V3& n = normal;
    const V3& q = planePoint;
    for (const V3& centre : {start, end}) {
        // An axis that pierces the polygon at the start or the end is a touch at once. Each half
        // is tested from the centre outwards.
        if (crosses(v, count, n, q, centre, centre + halfAxis) || crosses(v, count, n, q, centre, centre - halfAxis)) {
            return true;
        }
    }
    const V3 b = halfAxis.dot(n) >= 0.0f ? halfAxis : halfAxis * -1.0f;
    const V3 lead = n * r;
    // start - b and end - b are the axis end that lies deeper towards the back, which matters for
    // an approach from the front: it rests within r above the face, or its leading surface point
    // passes through it.
    if (overPolygon(v, count, n, q, start - b, 0.0f, r) || overPolygon(v, count, n, q, end - b, 0.0f, r) ||
        crosses(v, count, n, q, start - b - lead, end - b - lead)) {
        return true;
    }
    // The mirror case for an approach from behind, with the front end of the axis and heights from
    // -r to 0.
    if (overPolygon(v, count, n, q, start + b, -r, 0.0f) || overPolygon(v, count, n, q, end + b, -r, 0.0f) ||
        crosses(v, count, n, q, start + b + lead, end + b + lead)) {
        return true;
    }
    for (int i = 0; i < count; ++i) {
        const V3& from = v[i == 0 ? count - 1 : i - 1];
        const V3& to = v[i];
        const V3 side = (to - from).cross(b);
        if (!(lengthOf(side) > kShortExtrusion)) {
            continue;
        }
        const V3 nq = unitOr(side);
        const V3 quad[4] = {to + b, from + b, from - b, to - b};
        const V3 shift = nq * r;
        const V3 shifted[4] = {quad[0] + shift, quad[1] + shift, quad[2] + shift, quad[3] + shift};
        // Resting positions are measured from the unshifted quad, up to r outside it, whereas the
        // path is tested against the quad already pushed out by r. Both are needed, as a motion
        // that stays within that band never crosses the shifted quad.
        if (overPolygon(quad, 4, nq, quad[0], start, 0.0f, r) || overPolygon(quad, 4, nq, quad[0], end, 0.0f, r) ||
            crosses(shifted, 4, nq, shifted[0], start, end)) {
            return true;
        }
    }
    // The outline moved to both ends of the axis: these are the rounded rims above and below the
    // quads.
    if (touchesEdgesOrVertices(v, count, b, r, start, end) ||
        touchesEdgesOrVertices(v, count, b * -1.0f, r, start, end)) {
        return true;
    }
    for (int i = 0; i < count; ++i) {
        V3 point;
        V3 normalOut;
        // The vertex axes fill the gaps between neighbouring quads. They come last, so false means
        // that none of the surfaces of the grown polygon was met.
        if (sweepAgainstEdge(v[i] + b, v[i] - b, r, start, end, point, normalOut) != 0) {
            return true;
        }
    }
    return false;
}
