// Runtime objects meeting each other: the contact lists of a mover and of an area, and the sweeps of a point,
// a sphere or a capsule against a capsule.

#include "runtime/X_LevelRuntimeObjectBase.h"

#include "runtime/X_LevelRuntimeRoom.h"

#include "leveldb/X_LevelPolygon.h"
#include "levelimport/X_LevelDBImportExit.h"
#include "messages/X_MessageQueue.h"

#include "M_FastInverseSqrt.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {
using V3 = M_Vector3Template<float>;
using M3 = M_Matrix3Template<float>;
using M43 = M_Matrix4x3Template<float>;

// The smallest normal float. Squared lengths at or below it count as zero, which keeps them out of
// divisions and roots.
constexpr float kSmallest = 1.1754944e-38f;

M43 product(const M43& a, const M43& b)
{
    M43 r;
    r.multiply(a, b);
    return r;
}

V3 unitOr(const V3& v, const V3& fallback)
{
    const float vv = v.dot(v);
    return vv <= kSmallest ? fallback : v * (1.0f / std::sqrt(vv));
}

// Walks the rooms the sphere reaches, depth first. c is the centre in this room's frame, and X
// leads from this room's frame to the start room's. The caller clears the gather marks first and
// holds the lock for the whole walk.
void collectHitTargets(X_LevelRuntimeRoom* room, const V3& c, const M43& X, float radius,
                       std::vector<X_LevelRuntimeContact>& out)
{
    // Marked before any exit is followed: rooms that lead back to each other would otherwise
    // recurse without end.
    room->setGatherMark(true);
    for (X_LevelRuntimeRoomMembership* link = room->getFirstObjectLink(); link; link = link->getNext()) {
        X_LevelRuntimeObjectBase* object = link->getObject();
        if (!object || !object->isHitTarget()) {
            continue;
        }
        const V3 p = link->getTransform().transformPoint(object->getPosition());
        const float rb = object->getBoundingRadius();
        const float d2 = (p - c).dot(p - c);
        // Compares squares: with radius 3 and bounding radius 4 an object is taken below a centre
        // distance of 5, since 25 - 16 = 9.
        if (d2 - rb * rb < radius * radius) {
            out.emplace_back(object, product(link->getTransform(), X), std::sqrt(d2));
        }
    }
    for (int i = 0; i < room->getExitCount(); ++i) {
        X_LevelDBExit* exit = room->getExit(i);
        if (!X_LevelRuntimeRoom::isPassable(exit) || exit->getOutline().empty()) {
            continue;
        }
        X_LevelRuntimeRoom* next = room->getRuntimeRoomOf(exit->getDestinationRoom());
        if (!next || next->getGatherMark()) {
            continue;
        }
        const auto& hull = static_cast<const X_LevelDBImportExit&>(*exit).getHull();
        if (X_LevelPolygon::sweptSphereTouches(hull, exit->getNormal(), exit->getOutline().front(), c, c, radius)) {
            const M43& inverse = static_cast<const X_LevelDBImportExit&>(*exit).getInverseTransform();
            // The centre goes forward through the exit while the transform gains the way back, the
            // exit's inverse, in front of X.
            collectHitTargets(next, exit->getTransform().transformPoint(c), product(inverse, X), radius, out);
        }
    }
}

// A contact found: point and normal written where asked.
bool report(float t, const V3& p, const V3& normal, float* fraction, V3* point, V3* outNormal)
{
    if (fraction) {
        *fraction = t;
    }
    if (point) {
        *point = p;
    }
    if (outNormal) {
        *outNormal = normal;
    }
    return true;
}
} // namespace

// Lists the touchable objects of the swept rooms, ordered along the last motion. The returned list
// belongs to this object and is overwritten by its next call.
const std::vector<X_LevelRuntimeContact>& X_LevelRuntimeObjectBase::gatherContacts()
{
    m_contacts.clear();
    if (!m_sensesContacts) {
        return m_contacts;
    }
    V3 u = m_lastMotion.dot(m_lastMotion) > kSmallest ? m_lastMotion : m_transform.R.row[2];
    u = unitOr(u, V3(0, 0, 1));
    // Every mover gathers and sorts its whole list at each move. The contacts are found into a scratch list and
    // sorted through small proxies, which compare as their contacts do: the sort takes the same steps and leaves
    // the same order, without moving the contacts about. Both lists are filled and emptied within the call.
    using ContactProxy = QueryScratch::ContactProxy;
    std::vector<X_LevelRuntimeContact>& found = m_queryScratch.found;
    std::vector<ContactProxy>& proxies = m_queryScratch.proxies;
    found.clear();
    proxies.clear();
    for (const X_LevelRuntimeSweptRoom& swept : m_sweptRooms) {
        const bool sweptIdentity = isExactIdentity(swept.transform);
        for (X_LevelRuntimeRoomMembership* link = swept.room->getFirstObjectLink(); link; link = link->getNext()) {
            X_LevelRuntimeObjectBase* other = link->getObject();
            // An object can be linked into several swept rooms; the mark lets in only the first
            // link met.
            if (!other || other == this || !other->m_touchable || other->m_contactMark) {
                continue;
            }
            const M43 C =
                sweptIdentity && link->hasIdentityTransform() ? M43() : product(link->getTransform(), swept.transform);
            const V3 p = C.transformPoint(other->getPosition());
            other->m_contactMark = true;
            // Signed distance along u from this object: with u = (0, 0, 1), something 2 behind
            // gets -2 and sorts before something 3 ahead.
            const float key = (p - m_transform.t).dot(u);
            // The index is taken before the contact is appended, so the two pushes must keep this
            // order.
            proxies.push_back({key, other, found.size()});
            found.emplace_back(other, C, key);
        }
    }
    // A mark left set would hide the object from the next gathering, whichever object does it.
    for (X_LevelRuntimeContact& contact : found) {
        contact.getObject()->m_contactMark = false;
    }
    std::sort(proxies.begin(), proxies.end(), [](const ContactProxy& a, const ContactProxy& b) {
        if (a.key != b.key) {
            return a.key < b.key;
        }
        return std::less<const X_LevelRuntimeObjectBase*>()(b.object, a.object);
    });
    m_contacts.reserve(found.size());
    for (const ContactProxy& proxy : proxies) {
        m_contacts.push_back(found[proxy.index]);
    }
    return m_contacts;
}

void gatherHitTargetsInSphere(X_LevelRuntimeRoom* room, const V3& centre, float radius,
                              std::vector<X_LevelRuntimeContact>& out)
{
    out.clear();
    if (!room) {
        return;
    }
    {
        X_MessageLock lock;
        room->clearGatherMarks();
        collectHitTargets(room, centre, M43(), radius, out);
    }
    std::sort(out.begin(), out.end());
    // unique drops only neighbouring equals, so it relies on the sort. The walk can add an object
    // once for each room it is linked into.
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

// Solves a·t² + b·t + k = 0 and accepts only the smaller root, within 0 to 1; root is untouched on
// failure. With a = 4, b = -10, k = 4, D is 36 and the roots are 0.5 and 2, so 0.5 is stored.
// Roots of -0.5 and 0.5 give false.
bool smallestRootInUnitRange(float a, float b, float k, float& root)
{
    if (std::fabs(a) <= kSmallest) {
        return false;
    }
    const float D = b * b - 4.0f * a * k;
    if (D < 0.0f) {
        return false;
    }
    float t = 0.0f;
    if (D > kSmallest) {
        const float s = std::sqrt(D);
        t = std::min((-b + s) / (2.0f * a), (-b - s) / (2.0f * a));
    } else {
        t = -b / (2.0f * a);
    }
    if (t < 0.0f || t > 1.0f) {
        return false;
    }
    root = t <= kSmallest ? 0.0f : t;
    return true;
}

// Sweeps the point p along d against a capsule centred at C's origin, trying the cylindrical side
// before the caps. The fraction is a share of d, and the point reported is the swept point's own
// place, so for a grown capsule it is the moving shape's centre.
bool sweepPointAgainstCapsule(const V3& p, const V3& d, const M43& C, float r, const V3& w, float* fraction, V3* point,
                              V3* normal)
{
    const V3& c = C.t;
    const float ww = w.dot(w);
    const float L = ww <= kSmallest ? 0.0f : ww * M_fastInverseSqrt(ww);
    // The capsule's frame: its local z axis is the object's own y axis.
    const V3 fx = C.R.row[0];
    const V3 fy = C.R.row[2] * -1.0f;
    const V3 fz = C.R.row[1];
    const V3 rel = p - c;
    const V3 pl(rel.dot(fx), rel.dot(fy), rel.dot(fz));
    const V3 dl(d.dot(fx), d.dot(fy), d.dot(fz));
    const float rr = r * r;

    bool side = false;
    float t = 1.0f;
    V3 contact = p;
    const float across = pl.x * pl.x + pl.y * pl.y;
    if (across <= rr + kSmallest) {
        if (std::fabs(pl.z) <= L) {
            side = true;
            // Already within the radius: moving towards the axis stops at once, while moving away
            // or along it gives 1, the whole motion.
            t = dl.x * pl.x + dl.y * pl.y < 0.0f ? 0.0f : 1.0f;
        }
    } else if (dl.x * dl.x + dl.y * dl.y <= kSmallest) {
        const V3 end = pl + dl;
        if (end.x * end.x + end.y * end.y <= rr && d.dot(d) > kSmallest && std::fabs(pl.z) <= L) {
            side = true;
            t = 1.0f;
        }
    } else {
        float root = 0.0f;
        // Solves for the time at which the distance from the axis equals r. From x = 3 moving by
        // -4 against r = 1: a = 16, b = -24, k = 8, giving 0.5, where x is 1. The height at that
        // time must still lie between the caps.
        if (smallestRootInUnitRange(dl.x * dl.x + dl.y * dl.y, 2.0f * (pl.x * dl.x + pl.y * dl.y), across - rr, root) &&
            std::fabs(pl.z + root * dl.z) <= L) {
            side = true;
            t = root;
            contact = p + d * root;
        }
    }
    if (side) {
        V3 out = contact - c;
        if (ww > kSmallest) {
            out = out - w * (out.dot(w) / ww);
        }
        return report(t, contact, unitOr(out, V3(1, 0, 0)), fraction, point, normal);
    }

    for (const float sign : {1.0f, -1.0f}) {
        const V3 q = pl - V3(0, 0, sign * L);
        // w must point along the object's y axis: the local tests use only its length L, the
        // normal uses w itself.
        const V3 capPoint = c + w * sign;
        const float qq = q.dot(q);
        float capT = 0.0f;
        V3 capContact = p;
        if (qq <= rr + kSmallest) {
            capT = q.dot(dl) < 0.0f ? 0.0f : 1.0f;
        } else if (smallestRootInUnitRange(dl.dot(dl), 2.0f * q.dot(dl), qq - rr, capT)) {
            capContact = p + d * capT;
        } else {
            continue;
        }
        return report(capT, capContact, unitOr(capContact - capPoint, V3(1, 0, 0)), fraction, point, normal);
    }
    return false;
}

bool sweepSphereAgainstCapsule(const V3& start, const V3& motion, float sphereRadius, const M43& capsule,
                               float capsuleRadius, const V3& capsuleHalfAxis, float* fraction, V3* point, V3* normal)
{
    return sweepPointAgainstCapsule(start, motion, capsule, sphereRadius + capsuleRadius,
                                    M3::rotate(capsuleHalfAxis, capsule.R), fraction, point, normal);
}

// Shrinks the moving capsule to its centre by adding radii and half axes: half lengths 2 and 1
// give 3. The reduction is exact when both half axes point along the other capsule's y axis.
bool sweepCapsuleAgainstCapsule(const M43& moving, const V3& motion, float movingRadius, const V3& movingHalfAxis,
                                const M43& other, float otherRadius, const V3& otherHalfAxis, float* fraction,
                                V3* point, V3* normal)
{
    const V3 w = M3::rotate(movingHalfAxis, moving.R) + M3::rotate(otherHalfAxis, other.R);
    return sweepPointAgainstCapsule(moving.t, motion, other, movingRadius + otherRadius, w, fraction, point, normal);
}

// Swaps the roles: the sphere's centre is swept by the opposite motion against the standing
// capsule, and the normal is turned round again. The fraction is counted from the other end, so
// 0.25 from the inner sweep is reported as 0.75.
bool sweepCapsuleAgainstSphereReversed(const M43& capsule, const V3& motion, float capsuleRadius,
                                       const V3& capsuleHalfAxis, const V3& sphereCentre, float sphereRadius,
                                       float* fraction, V3* point, V3* normal)
{
    float t = 0.0f;
    V3 n;
    if (!sweepPointAgainstCapsule(sphereCentre, motion * -1.0f, capsule, capsuleRadius + sphereRadius,
                                  M3::rotate(capsuleHalfAxis, capsule.R), &t, point, &n)) {
        return false;
    }
    return report(1.0f - t, point ? *point : V3(), n * -1.0f, fraction, nullptr, normal);
}
