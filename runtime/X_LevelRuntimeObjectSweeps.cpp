// The shapes against one other object: moves clipped at its collision geometry, the planes of that geometry
// touching the shape, and the planes between two capsules.

#include "runtime/X_LevelRuntimeShapes.h"

#include "runtime/X_LevelRuntimeRoom.h"

#include "levelimport/X_LevelDBImportBSP.h"

#include "M_FastInverseSqrt.h"

#include <cmath>

namespace {
using V3 = M_Vector3Template<float>;
using M3 = M_Matrix3Template<float>;
using M43 = M_Matrix4x3Template<float>;
using Planes = std::vector<X_LevelRuntimeContactPlane>;

// The smallest normal float. The capsule test below treats a length at or under it as zero, which
// keeps 1 / len finite.
constexpr float kSweepSmallest = 1.1754944e-38f;

// Applies a first and b second, so sweepProduct(O, F) carries a point of the other object's own
// frame through O and then through F.
M43 sweepProduct(const M43& a, const M43& b)
{
    M43 r;
    r.multiply(a, b);
    return r;
}

M43 sweepInverseOf(const M43& m)
{
    M43 r = m;
    r.invert();
    return r;
}

// Takes the length as vv times the inverse root of vv, so (3, 4, 0) gives 25 * 0.2 = 5, as closely
// as the fast root allows. Zero is answered beforehand because the inverse root has no finite
// value there.
float fastLength(const V3& v)
{
    const float vv = v.dot(v);
    return vv <= 0.0f ? 0.0f : vv * M_fastInverseSqrt(vv);
}

// The two flags are asked of opposite sides: with direction set, self is the one touched and other
// the one that senses; otherwise the roles swap. One matching flag alone is not enough.
bool flagsAllow(X_LevelRuntimeObjectBase& self, X_LevelRuntimeObjectBase& other, bool direction)
{
    return direction ? self.isTouchable() && other.sensesContacts() : other.isTouchable() && self.sensesContacts();
}

// Only the yes or no of the segment test matters here; the point and normal it writes are dropped.
bool segmentNear(const V3& centre, float radius, const V3& start, const V3& end)
{
    V3 point;
    V3 normal;
    return testSegmentAgainstSphere(point, normal, centre, radius, start, end) != 0;
}

// The sweep's contact turned into the caller's motion and record (see the shapes' moves).
void takeContact(int code, const X_CollisionHit& hit, const V3& s, const M43& G, const M43& O, const M43& F,
                 X_LevelRuntimeObjectBase& other, V3& motion, X_LevelRuntimeCollisionInfo& record)
{
    // Any other code leaves motion and record as the caller passed them, so an earlier and nearer
    // contact in them survives a miss.
    if (code != 1 && code != 2) {
        return;
    }
    // With code 2 the stop is the start itself, so motion becomes zero; with code 1 it is the hit
    // position. Both points are in the geometry's frame, hence the turn back through the inverse
    // of G before motion is written.
    const V3 stop = code == 2 ? s : hit.position;
    const M43 back = sweepInverseOf(G);
    motion = back.rotateDirection(stop - s);
    X_LevelRuntimeRoom* room = other.getRoom();
    record = X_LevelRuntimeCollisionInfo(O.transformPoint(stop), O.rotateDirection(hit.normal), F, &other,
                                         room ? room->getLevelDBRoom() : nullptr, motion.dot(motion), hit.polygon);
}

void sphereStep(X_LevelRuntimeObjectBase& self, float r, bool preTest, const M43& T, V3& motion,
                X_LevelRuntimeObjectBase& other, const M43& F, X_LevelRuntimeCollisionInfo& record, bool fromOther)
{
    // Without geometry or without both flags the function returns with motion and record
    // untouched, which callers see as an unhindered move.
    X_LevelDBImportBSP* geometry = other.hasCollisionGeometry() ? other.getCollisionGeometry() : nullptr;
    if (!geometry || !other.isTouchable() || !self.sensesContacts()) {
        return;
    }
    const M43 O = other.getMatrix();
    const M43 OF = sweepProduct(O, F);
    const V3& c = OF.t;
    // Adding the two radii lets the pre-test treat one body as a point: radii 2 and 0.5 become one
    // sphere of 2.5 against a bare segment.
    const float reach = other.getBoundingRadius() + r;
    if (preTest) {
        // The point tests its own path against the other's sphere; the sphere the other's centre moving back.
        if (fromOther ? !segmentNear(T.t, reach, c, c - motion) : !segmentNear(c, reach, T.t, T.t + motion)) {
            return;
        }
    }
    // The cast runs in the geometry's own frame, so the start and end are moved there instead of
    // the tree being moved here. The radius goes in unscaled, which is right only while O and F
    // keep lengths.
    const M43 G = sweepInverseOf(OF);
    const V3 s = G.transformPoint(self.getPosition());
    const V3 e = G.transformPoint(self.getPosition() + motion);
    X_CollisionHit hit;
    const int code = geometry->castSphere(hit, s, e, r, self.getCollisionMask());
    takeContact(code, hit, s, G, O, F, other, motion, record);
}
} // namespace

// ---- capsule

void X_LevelRuntimeCapsuleObjectBase::move(const M43& T, V3& motion, X_LevelRuntimeObjectBase& other, const M43& F,
                                           X_LevelRuntimeCollisionInfo& record, bool direction)
{
    X_LevelDBImportBSP* geometry = other.hasCollisionGeometry() ? other.getCollisionGeometry() : nullptr;
    if (!geometry || !flagsAllow(*this, other, direction)) {
        return;
    }
    const M43 O = other.getMatrix();
    const M43 OF = sweepProduct(O, F);
    // The half axis reaches from the capsule's centre to one end of its core segment. It is a
    // direction, so only the rotation of T applies.
    const V3 w = M3::rotate(m_halfAxis, T.R);
    // Cheap rejection by relative motion: the capsule stands still, grown by the other's bounding
    // radius, and the other's centre travels backwards by motion. The contact details are not
    // wanted, hence the null outputs.
    if (!sweepPointAgainstCapsule(OF.t, motion * -1.0f, T, other.getBoundingRadius() + m_radius, w, nullptr, nullptr,
                                  nullptr)) {
        return;
    }
    const M43 G = sweepInverseOf(OF);
    const V3 s = G.transformPoint(T.t);
    const V3 e = G.transformPoint(T.t + motion);
    X_CollisionHit hit;
    const int code = geometry->castCapsule(hit, s, e, m_radius, G.rotateDirection(w), getCollisionMask());
    takeContact(code, hit, s, G, O, F, other, motion, record);
}

// Returns 1 once the geometry has been queried, even if that found no contact, and 0 when the
// flags, the missing geometry or the distance ruled the query out. Planes are appended; the
// caller's earlier ones stay.
int X_LevelRuntimeCapsuleObjectBase::collectObjectPlanes(const M43& T, X_LevelRuntimeObjectBase& other, const M43& F,
                                                         Planes& planes, bool direction)
{
    X_LevelDBImportBSP* geometry = other.hasCollisionGeometry() ? other.getCollisionGeometry() : nullptr;
    if (!geometry || !flagsAllow(*this, other, direction)) {
        return 0;
    }
    const M43 O = other.getMatrix();
    const M43 OF = sweepProduct(O, F);
    const V3 w = getMatrix().rotateDirection(m_halfAxis);
    // The capsule's core segment is tested against the other's bounding sphere grown by m_radius,
    // which is the same as testing the full capsule against the sphere itself.
    if (!segmentNear(OF.t, other.getBoundingRadius() + m_radius, T.t - w, T.t + w)) {
        return 0;
    }
    const M43 G = sweepInverseOf(OF);
    // A shared scratch list, so it must be emptied before use. It is separate from the
    // penetrationPlanes list, which isPenetrating hands to this method as its output.
    std::vector<X_CollisionContact>& contacts = queryScratch().objectContacts;
    contacts.clear();
    geometry->collectCapsuleContacts(G.transformPoint(T.t), m_radius, G.rotateDirection(w), getCollisionMask(),
                                     contacts);
    // The contacts are in the geometry's frame. They are gathered apart so that only these new
    // planes go through OF, not those already in the caller's list.
    Planes local;
    local.reserve(contacts.size());
    for (const X_CollisionContact& contact : contacts) {
        local.push_back({contact.plane, contact.distance, contact.polygon, &other});
    }
    appendPlanesTransformed(local, OF, planes);
    return 1;
}

void X_LevelRuntimeCapsuleObjectBase::collectCapsulePlanes(const M43& T, X_LevelRuntimeCapsuleObjectBase& other,
                                                           const M43& F, Planes& planes)
{
    const M43 O = other.getMatrix();
    const V3 b = sweepProduct(O, F).t;
    const V3 a = T.t;
    // Bounding radii plus the same 0.02 margin that the gap tests below use, so near but not yet
    // touching capsules still give a plane.
    const float limit = getBoundingRadius() + other.getBoundingRadius() + 0.02f;
    if (fastLength(a - b) > limit) {
        return;
    }
    const float rA = m_radius;
    const float rB = other.m_radius;
    const V3 wA = M3::rotate(m_halfAxis, T.R);
    // The other's half axis goes through O and then F, the same order as its centre b, so that
    // both capsules are compared in the frame of T.
    const V3 wB = M3::rotate(M3::rotate(other.m_halfAxis, O.R), F.R);
    const V3 A0 = a - wA;
    const V3 B0 = b - wB;
    const V3 DA = wA * 2.0f;
    const V3 DB = wB * 2.0f;
    const V3 A1 = A0 + DA;
    const V3 B1 = B0 + DB;
    const float daLength = std::sqrt(DA.dot(DA));
    // A capsule without length gets a zero direction instead of a division by zero; the projection
    // below then takes nothing away from v.
    const V3 nA = daLength > 0.0f ? DA * (1.0f / daLength) : V3(0, 0, 0);
    const float p0 = (B0 - A0).dot(DA);
    const float p1 = (B1 - A0).dot(DA);
    const bool sideBySide = (p0 >= 0.0f && p0 <= 1.0f) || (p1 >= 0.0f && p1 <= 1.0f) || (p1 >= 1.0f && p0 <= 0.0f) ||
                            (p0 >= 1.0f && p1 <= 0.0f);
    V3 n;
    V3 q;
    float gap = 0.0f;
    if (sideBySide) {
        const V3 v = A0 - B0;
        // Removing the part of v along this capsule's axis leaves the perpendicular offset between
        // the axes, pointing from the other towards this one.
        const V3 u = v - nA * v.dot(nA);
        const float len = fastLength(u);
        gap = len - rA - rB;
        if (gap > 0.02f || len <= kSweepSmallest) {
            return;
        }
        n = u * (1.0f / len);
        // Puts the plane on the other's surface. With rA 0.4, rB 0.6 and len 1.01 the gap is 0.01,
        // and q lies 0.41 from a towards the other, which is 0.6 from its axis.
        q = a + n * (-rA - gap);
    } else {
        // Tests two end points as spheres and writes n, q and gap through the captured references.
        // It returns 1 for a plane, 0 when the ends are too far apart and -1 when they coincide
        // and give no normal.
        const auto ends = [&](const V3& from, const V3& to, const V3& at) {
            const V3 v = from - to;
            const float len = fastLength(v);
            gap = len - rA - rB;
            if (gap > 0.02f) {
                return 0;
            }
            if (len <= kSweepSmallest) {
                return -1;
            }
            n = v * (1.0f / len);
            q = at + n * (-rA - gap);
            return 1;
        };
        int found = ends(A0, B1, A0);
        // The second pair of ends is tried only when the first was too far apart; coinciding ends
        // stop the search without a plane.
        if (found == 0) {
            found = ends(A1, B0, A1);
        }
        if (found != 1) {
            return;
        }
    }
    planes.push_back({M_Plane3Template<float>(n, q), gap, nullptr, &other});
}

bool X_LevelRuntimeCapsuleObjectBase::isPenetrating(const M43& T, X_LevelRuntimeObjectBase& other, const M43& F,
                                                    bool direction)
{
    Planes& planes = queryScratch().penetrationPlanes;
    planes.clear();
    // The return value is not needed: a query that was ruled out leaves the cleared list empty and
    // the answer false. A distance of exactly zero counts as touching, not as penetrating.
    collectObjectPlanes(T, other, F, planes, direction);
    for (const X_LevelRuntimeContactPlane& plane : planes) {
        if (plane.distance < 0.0f) {
            return true;
        }
    }
    return false;
}

// ---- point and sphere

void X_LevelRuntimePointObjectBase::move(const M43& T, V3& motion, X_LevelRuntimeObjectBase& other, const M43& F,
                                         X_LevelRuntimeCollisionInfo& record, bool preTest)
{
    // A point moves as a sphere of the fixed radius kRadius, and here the caller decides about the
    // pre-test.
    sphereStep(*this, kRadius, preTest, T, motion, other, F, record, false);
}

int X_LevelRuntimePointObjectBase::collectObjectPlanes(const M43& T, X_LevelRuntimeObjectBase& other, const M43& F,
                                                       Planes& planes)
{
    return collectSphereObjectPlanes(kRadius, T, other, F, planes);
}

void X_LevelRuntimeSphereObjectBase::move(const M43& T, V3& motion, X_LevelRuntimeObjectBase& other, const M43& F,
                                          X_LevelRuntimeCollisionInfo& record)
{
    // The sphere runs the pre-test on every call, with the other's centre moving back against it.
    sphereStep(*this, m_radius, true, T, motion, other, F, record, true);
}

int X_LevelRuntimeSphereObjectBase::collectObjectPlanes(const M43& T, X_LevelRuntimeObjectBase& other, const M43& F,
                                                        Planes& planes)
{
    return collectSphereObjectPlanes(m_radius, T, other, F, planes);
}
