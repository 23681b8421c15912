// The moves of runtime objects, their contact planes and ground tests, the push-out and the proximity queries.

#include "runtime/X_LevelRuntimeObjectBase.h"

#include "runtime/X_LevelRuntimeRoom.h"

#include "leveldb/X_LevelPolygon.h"
#include "levelimport/X_LevelDBImportBSP.h"
#include "levelimport/X_LevelDBImportExit.h"
#include "levelimport/X_LevelDBImportRoom.h"
#include "messages/X_MessageQueue.h"

#include "M_FastInverseSqrt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {
using V3 = M_Vector3Template<float>;
using M3 = M_Matrix3Template<float>;
using M43 = M_Matrix4x3Template<float>;
using Planes = std::vector<X_LevelRuntimeContactPlane>;

constexpr float kMovesSmallest = 1.1754944e-38f;
constexpr float kDegrees = 0.017453292f;

// The one game frame number of the program, behind the free functions the header declares: the game mode
// publishes it, whatever asks what was seen last frame reads it.
int& gameFrame()
{
    static int frame = 1;
    return frame;
}

M43 movesProduct(const M43& a, const M43& b)
{
    M43 r;
    r.multiply(a, b);
    return r;
}

M43 movesInverseOf(const M43& m)
{
    M43 r = m;
    r.invert();
    return r;
}

bool isZero(const V3& v)
{
    return v.dot(v) <= kMovesSmallest;
}

bool sameComponents(const V3& a, const V3& b)
{
    return std::fabs(a.x - b.x) <= kMovesSmallest && std::fabs(a.y - b.y) <= kMovesSmallest &&
           std::fabs(a.z - b.z) <= kMovesSmallest;
}

float angleBetween(const V3& a, const V3& b)
{
    // Rounding can carry the dot product of two unit vectors just past 1, where acos has no
    // answer; the clamp prevents that.
    return std::acos(std::clamp(a.dot(b), -1.0f, 1.0f));
}

// The skipped planes are those v was just projected onto: there the dot product should be zero,
// and rounding may leave it slightly negative.
bool satisfiesAll(const V3& v, const Planes& planes, std::size_t skipA, std::size_t skipB)
{
    for (std::size_t i = 0; i < planes.size(); ++i) {
        if (i != skipA && i != skipB && v.dot(planes[i].plane.getNormal()) < 0.0f) {
            return false;
        }
    }
    return true;
}

const M43& movesInverseTransformOf(const X_LevelDBExit& exit)
{
    return static_cast<const X_LevelDBImportExit&>(exit).getInverseTransform();
}

X_LevelDBImportBSP* roomTree(const X_LevelRuntimeRoom* room)
{
    return room ? static_cast<X_LevelDBImportRoom*>(room->getLevelDBRoom())->getCollisionTree() : nullptr;
}

bool sphereTouchesPortal(const X_LevelDBExit& exit, const V3& centre, float radius)
{
    if (!X_LevelRuntimeRoom::isPassable(&exit) || exit.getOutline().empty()) {
        return false;
    }
    const auto& hull = static_cast<const X_LevelDBImportExit&>(exit).getHull();
    return X_LevelPolygon::sweptSphereTouches(hull, exit.getNormal(), exit.getOutline().front(), centre, centre,
                                              radius);
}
} // namespace

int getGameFrameNumber()
{
    return gameFrame();
}

void setGameFrameNumber(int frame)
{
    gameFrame() = frame;
}

// ---- clipping

void clipAgainstPlanes(V3& d, const Planes& planes)
{
    // Repeats the clipping because leaving one plane can push d back into another. The number of
    // passes grows with the planes: three give 3 · 13 + 1 = 40. No planes leave d as it is.
    const std::size_t n = planes.size();
    const std::size_t passes = n * (n + 10) + 1;
    for (std::size_t pass = 0; pass < passes; ++pass) {
        for (const X_LevelRuntimeContactPlane& plane : planes) {
            const V3& normal = plane.plane.getNormal();
            const float along = d.dot(normal);
            if (along <= kMovesSmallest) {
                d = d - normal * along;
            }
        }
    }
}

// Finds a direction that enters no plane: v itself, then v slid along one plane, then v along the
// crease of two, and zero last. True means only that nothing was left; a changed v still returns
// false.
bool clipToPlanes(V3& v, const Planes& planes)
{
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    if (satisfiesAll(v, planes, none, none)) {
        return false;
    }
    for (std::size_t i = 0; i < planes.size(); ++i) {
        const V3& n = planes[i].plane.getNormal();
        if (v.dot(n) >= 0.0f) {
            continue;
        }
        const V3 along = v - n * v.dot(n);
        if (satisfiesAll(along, planes, i, none)) {
            v = along;
            return false;
        }
    }
    for (std::size_t k = 0; k < planes.size(); ++k) {
        const V3& nk = planes[k].plane.getNormal();
        if (v.dot(nk) >= 0.0f) {
            continue;
        }
        for (std::size_t l = 0; l < planes.size(); ++l) {
            const V3& nl = planes[l].plane.getNormal();
            // Normals within one degree of each other have a cross product near zero, which gives
            // no usable crease and would blow up the division below.
            if (l == k || v.dot(nl) >= 0.0f || angleBetween(nk, nl) <= 0.017453293f) {
                continue;
            }
            V3 e = nk.cross(nl);
            e *= 1.0f / std::sqrt(e.dot(e));
            // The part of v along the crease: v = (1, -1, -1) between normals (0, 1, 0) and (0, 0,
            // 1) leaves (1, 0, 0).
            const V3 crease = e * v.dot(e);
            if (satisfiesAll(crease, planes, k, l)) {
                v = crease;
                return false;
            }
        }
    }
    v = V3(0, 0, 0);
    return true;
}

// The contact carries when its slope is below the limit and direction does not lead off it. At 45
// degrees up·normal must exceed 0.707, which a 30-degree slope passes with 0.866. up and normal
// must have unit length.
bool isWalkableContact(const V3& up, const V3& direction, float maxSlopeDegrees, const V3& normal)
{
    return std::cos(maxSlopeDegrees * kDegrees) < up.dot(normal) && direction.dot(normal) <= kMovesSmallest;
}

void appendPlanesTransformed(const Planes& source, const M43& transform, Planes& target)
{
    for (const X_LevelRuntimeContactPlane& plane : source) {
        X_LevelRuntimeContactPlane carried = plane;
        V3 normal = transform.rotateDirection(plane.plane.getNormal());
        normal *= 1.0f / std::sqrt(normal.dot(normal));
        carried.plane.setRawNormal(normal);
        carried.plane.setPoint(transform.transformPoint(plane.plane.getPoint()));
        target.push_back(carried);
    }
}

bool intersectSegmentTriangle(const V3& s, const V3& d, const V3& a, const V3& b, const V3& c, float* fraction,
                              V3* point, V3* normal)
{
    const V3 ab = b - a;
    const V3 ac = c - a;
    const V3 n = ab.cross(ac);
    const float dp = (s - a).dot(n);
    const float dq = (s + d - a).dot(n);
    // dp and dq are the signed distances of the segment's ends from the plane, scaled by the
    // length of n. Only opposite signs go on, so a segment that starts or ends on the plane
    // misses, as does a triangle without area.
    if (dp * dq >= -kMovesSmallest) {
        return false;
    }
    const float t = std::fabs(dp) / std::fabs(dq - dp);
    const V3 h = s + d * t;
    // Each edge crossed with n points out of the triangle, so three negative products mean inside;
    // a point exactly on an edge is outside.
    const bool inside =
        (h - a).dot(ab.cross(n)) < 0.0f && (h - b).dot((c - b).cross(n)) < 0.0f && (h - c).dot((a - c).cross(n)) < 0.0f;
    if (!inside) {
        return false;
    }
    if (fraction) {
        *fraction = t;
    }
    if (point) {
        *point = h;
    }
    if (normal) {
        V3 unit = n;
        unit.normalize();
        *normal = unit;
    }
    return true;
}

// ---- moves

bool X_LevelRuntimeObjectBase::move(const V3& target, X_LevelRuntimeCollisionInfo& record, bool followPath)
{
    resetRecordToCurrentPlace(record);
    // m_moved forces the sweep even when the target is the place the object is already at.
    if (!m_room || (sameComponents(target, m_transform.t) && !m_moved)) {
        return record.isHit();
    }
    sweep(target, record);
    dispatchCollision(record, 0);
    if (followPath) {
        X_LevelRuntimeCollisionInfo path;
        resetRecordToCurrentPlace(path);
        {
            X_MessageLock lock;
            clearVisitedRooms();
            walkPath(m_room, m_room, m_transform.t, record.startFramePosition, M43(), M43(), path);
        }
        // The extra transform first undoes the record's own and then applies the path's, so the
        // record ends up with path.resultToStart. The normal is turned from the old result frame
        // through the start frame into the path's.
        record.reframe(path.position, movesProduct(record.startToResult, path.resultToStart),
                       movesProduct(record.resultToStart, path.startToResult).R, path.room);
    }
    // Must run before applySweepResult, while m_transform.t is still the start the motion is
    // measured from.
    passMotionToListeners(record.startFramePosition - m_transform.t, m_listeners);
    if (applySweepResult(record)) {
        pushOutOfPlanes(record);
    }
    return record.isHit();
}

bool X_LevelRuntimeObjectBase::moveTo(const V3& target, X_LevelRuntimeCollisionInfo& record)
{
    const bool hit = move(target, record, false);
    updateRoomMemberships();
    return hit;
}

// Sweeps and dispatches like move but applies nothing: the object stays where it is, and a caller
// that wants the result, such as followGround, applies it itself.
bool X_LevelRuntimeObjectBase::moveToward(const V3& target, X_LevelRuntimeCollisionInfo& record)
{
    resetRecordToCurrentPlace(record);
    if (!m_room || (sameComponents(target, m_transform.t) && !m_moved)) {
        return record.isHit();
    }
    sweep(target, record);
    dispatchCollision(record, 1);
    return record.isHit();
}

bool X_LevelRuntimeObjectBase::slideTo(const V3& target, X_LevelRuntimeCollisionInfo& record, bool followPath)
{
    resetRecordToCurrentPlace(record);
    V3 d = target - m_transform.t;
    if (isZero(d) && !m_moved) {
        return false;
    }
    // The wish is clipped before the sweep, so the object slides along what it already touches
    // instead of running into it.
    clipAgainstPlanes(d, gatherContactPlanes());
    if (!isZero(d)) {
        return move(m_transform.t + d, record, followPath);
    }
    // Blocked on every side, the move applies nothing; yet the object may be inside what blocks it, so it is
    // pushed out as after any slide.
    move(m_transform.t, record, followPath);
    pushOutOfPlanes(record);
    return record.isHit();
}

bool X_LevelRuntimeObjectBase::moveAlong(const V3& target, X_LevelRuntimeCollisionInfo& record, bool followPath)
{
    const bool hit = slideTo(target, record, followPath);
    updateRoomMemberships();
    return hit;
}

bool X_LevelRuntimeObjectBase::moveWithoutCollisions(const V3& target, X_LevelRuntimeCollisionInfo& record)
{
    // The former value is put back rather than true, so a call made with collisions already off
    // leaves them off. pushOutOfPlanes reads the same flag and does nothing meanwhile.
    const bool kept = m_collisionsEnabled;
    m_collisionsEnabled = false;
    const bool hit = move(target, record, false);
    m_collisionsEnabled = kept;
    return hit;
}

// ---- ground

bool X_LevelRuntimeObjectBase::followGround(const V3& up, float minimumDrop, const V3& motion, float probeSlopeDegrees,
                                            float maxSlopeDegrees, X_LevelRuntimeCollisionInfo& record)
{
    resetRecordToCurrentPlace(record);
    const float mm = motion.dot(motion);
    const float length = mm <= kMovesSmallest ? 0.0f : mm * M_fastInverseSqrt(mm);
    // The probe reaches as far as ground of the probe slope falls over this motion: a length of 2
    // at 45 degrees gives 2. minimumDrop takes over when that is shorter.
    const float drop = std::max(length * std::tan(probeSlopeDegrees * kDegrees), minimumDrop);
    const V3 target = m_transform.t + m_transform.R.row[1] * -drop;
    // The normal is read only after a hit. Ground that is too steep, or an object without
    // collision geometry, leaves this object unmoved, though moveToward has called
    // dispatchCollision by then.
    if (moveToward(target, record) && std::cos(maxSlopeDegrees * kDegrees) < up.dot(record.startFrameNormal) &&
        (!record.hitObject || record.hitObject->hasCollisionGeometry())) {
        if (applySweepResult(record)) {
            pushOutOfPlanes(record);
        }
        updateRoomMemberships();
        return true;
    }
    return false;
}

bool X_LevelRuntimeObjectBase::findSupport(const V3& up, float maxSlopeDegrees, const V3& direction,
                                           X_LevelRuntimeObjectBase*& outSupportObject)
{
    // Looks for one walkable plane first, then for planes that together stop the fall, which a
    // short downward probe must confirm. True with a null support object means the supporting
    // plane belongs to no object.
    outSupportObject = nullptr;
    const Planes& planes = gatherContactPlanes();
    const auto supports = [](const X_LevelRuntimeContactPlane& plane) {
        return !plane.object || plane.object->hasCollisionGeometry();
    };
    for (const X_LevelRuntimeContactPlane& plane : planes) {
        if (supports(plane) && isWalkableContact(up, direction, maxSlopeDegrees, plane.plane.getNormal())) {
            outSupportObject = plane.object;
            return true;
        }
    }
    // Between two 60-degree slopes facing each other no plane passes a 45-degree limit, yet down
    // is clipped to zero and the object can rest. If 0.03 or more of down remains along up, it can
    // still sink and is not supported.
    V3 down = up * -1.0f;
    clipToPlanes(down, planes);
    if (std::fabs(down.dot(up)) >= 0.03f) {
        return false;
    }
    X_LevelRuntimeObjectBase* best = nullptr;
    float bestUp = 0.0f;
    for (const X_LevelRuntimeContactPlane& plane : planes) {
        const float facing = plane.plane.getNormal().dot(up);
        if (supports(plane) && facing > bestUp) {
            bestUp = facing;
            best = plane.object;
        }
    }

    // The probe is no move of the object: it dispatches nothing, the riders hear nothing of it, and the object
    // ends with its transform, room, flags and memberships as they were. It keeps its own record, so a handler
    // elsewhere asking for its own support cannot disturb it.
    X_LevelRuntimeRoom* keptRoom = m_room;
    const M43 keptTransform = m_transform;
    const bool keptMoved = m_moved;
    const bool keptDirty = m_planesDirty;
    const bool keptSenses = m_sensesContacts;
    const bool keptCollisions = m_collisionsEnabled;
    const V3 keptLastMotion = m_lastMotion;
    const std::vector<X_LevelRuntimeSweptRoom> keptSwept = m_sweptRooms;
    ListenerSet listeners;
    listeners.swap(m_listeners);
    const V3 y = m_transform.R.row[1];
    X_LevelRuntimeCollisionInfo probe;
    resetRecordToCurrentPlace(probe);
    bool hit = false;
    m_sensesContacts = false;
    m_collisionsEnabled = false;
    m_probing = true;
    {
        // Up by 0.05, then down by 0.1: unhindered, the object ends 0.05 below its place, so
        // support must lie within that reach.
        const V3 above = m_transform.t + y * 0.05f;
        {
            X_MessageLock lock;
            clearVisitedRooms();
            walkPath(m_room, m_room, m_transform.t, above, M43(), M43(), probe);
        }
        applySweepResult(probe);
        hit = move(m_transform.t - y * 0.1f, probe, false);
    }
    m_probing = false;
    m_sensesContacts = keptSenses;
    m_collisionsEnabled = keptCollisions;
    m_listeners.swap(listeners);
    // Back without place(): that would tell the riders the object rotated.
    m_room = keptRoom;
    m_transform = keptTransform;
    m_moved = keptMoved;
    m_planesDirty = keptDirty;
    m_lastMotion = keptLastMotion;
    m_sweptRooms = keptSwept;
    outSupportObject = hit ? best : nullptr;
    return hit;
}

// ---- contact planes

const Planes& X_LevelRuntimeObjectBase::gatherContactPlanes()
{
    const int frame = getGameFrameNumber();
    // Room planes are kept until the object is marked dirty; those reduceContactPlanes adds are
    // renewed in a new frame. Lists of equal size are taken to mean that only room planes are
    // present, and then the old result serves on.
    if (!m_planesDirty && (m_planesFrame == frame || m_contactPlanes.size() == m_roomPlanes.size())) {
        return m_contactPlanes;
    }
    m_contactPlanes.clear();
    if (m_planesDirty) {
        m_roomPlanes.clear();
    }
    if (m_room) {
        X_MessageLock lock;
        clearVisitedRooms();
        collectPlanes(m_room, m_transform.t, M43());
    }
    // Room planes go last, and the merging below keeps the earlier of two, so a plane put in
    // during the walk wins over a room plane with the same normal.
    m_contactPlanes.insert(m_contactPlanes.end(), m_roomPlanes.begin(), m_roomPlanes.end());
    for (std::size_t i = 0; i < m_contactPlanes.size(); ++i) {
        const V3 ni = m_contactPlanes[i].plane.getNormal();
        const auto from = m_contactPlanes.begin() + static_cast<std::ptrdiff_t>(i) + 1;
        // Normals within half a degree count as one plane, wherever their points lie. The iterator
        // is formed anew in each round because erase invalidates it.
        m_contactPlanes.erase(std::remove_if(from, m_contactPlanes.end(),
                                             [&ni](const X_LevelRuntimeContactPlane& p) {
                                                 return std::fabs(angleBetween(ni, p.plane.getNormal())) < 0.008726646f;
                                             }),
                              m_contactPlanes.end());
    }
    for (X_LevelRuntimeContactPlane& p : m_contactPlanes) {
        for (int twice = 0; twice < 2; ++twice) {
            V3 n = p.plane.getNormal();
            const float nn = n.dot(n);
            if (nn > 0.0f) {
                n *= 1.0f / std::sqrt(nn);
            }
            p.plane.setRawNormal(n);
        }
    }
    const V3 position = m_transform.t;
    m_contactPlanes.erase(std::remove_if(m_contactPlanes.begin(), m_contactPlanes.end(),
                                         [&position](const X_LevelRuntimeContactPlane& p) {
                                             // Planes that have the object's position on or behind
                                             // them are dropped, so those left face the object.
                                             return (position - p.plane.getPoint()).dot(p.plane.getNormal()) <= 0.0f;
                                         }),
                          m_contactPlanes.end());
    m_planesFrame = frame;
    m_planesDirty = false;
    return m_contactPlanes;
}

// Collects the planes of this room and goes on through the exits the object stands in. point is in
// this room's frame; transform leads from there to the frame of the object's own room.
void X_LevelRuntimeObjectBase::collectPlanes(X_LevelRuntimeRoom* room, const V3& point, const M43& transform)
{
    X_LevelDBImportBSP* tree = roomTree(room);
    if (tree && m_planesDirty) {
        // The scratch list is copied into m_roomPlanes before the recursion, which empties and
        // fills the same list again.
        Planes& scratch = queryScratch().roomPlanes;
        scratch.clear();
        collectTouchingPlanes(*tree, point, scratch);
        appendPlanesTransformed(scratch, transform, m_roomPlanes);
    }
    if (tree && m_sensesContacts) {
        Planes& scratch = queryScratch().objectPlanes;
        scratch.clear();
        reduceContactPlanes(*tree, point, scratch);
        appendPlanesTransformed(scratch, transform, m_contactPlanes);
    }
    room->setSweepMark(true);
    for (int i = 0; i < room->getExitCount(); ++i) {
        X_LevelDBExit* exit = room->getExit(i);
        if (!X_LevelRuntimeRoom::isPassable(exit)) {
            continue;
        }
        X_LevelRuntimeRoom* next = room->getRuntimeRoomOf(exit->getDestinationRoom());
        // A room without a tree is a dead end here, as the exit test needs one. The sweep has no
        // length, so it asks about the object where it stands.
        if (!next || next->getSweepMark() || !tree || sweepThroughExit(*tree, *exit, point, point) != 1) {
            continue;
        }
        collectPlanes(next, exit->getTransform().transformPoint(point),
                      movesProduct(movesInverseTransformOf(*exit), transform));
    }
}

// Returns 1 when the geometry was queried, even if that added no plane, and 0 when the object was
// passed over. T places the sphere, and F leads from the other object's room into the same frame.
int X_LevelRuntimeObjectBase::collectSphereObjectPlanes(float radius, const M43& T, X_LevelRuntimeObjectBase& other,
                                                        const M43& F, Planes& planes)
{
    X_LevelDBImportBSP* geometry = other.hasCollisionGeometry() ? other.getCollisionGeometry() : nullptr;
    if (!geometry || !other.m_touchable || !m_sensesContacts) {
        return 0;
    }
    const M43 OF = movesProduct(other.getMatrix(), F);
    const V3 toCentre = T.t - OF.t;
    const float reach = other.getBoundingRadius() + radius;
    if (toCentre.dot(toCentre) > reach * reach) {
        return 0;
    }
    const M43 G = movesInverseOf(OF);
    std::vector<X_CollisionContact>& contacts = queryScratch().sphereContacts;
    contacts.clear();
    // The sphere is brought into the geometry's own frame with its radius unchanged, so OF must
    // not scale.
    geometry->collectSphereContacts(G.transformPoint(T.t), radius, m_collisionMask, contacts);
    Planes local;
    local.reserve(contacts.size());
    for (const X_CollisionContact& contact : contacts) {
        local.push_back({contact.plane, contact.distance, contact.polygon, &other});
    }
    appendPlanesTransformed(local, OF, planes);
    return 1;
}

// ---- push-out

void X_LevelRuntimeObjectBase::pushOutOfPlanes(X_LevelRuntimeCollisionInfo& record)
{
    if (!m_collisionsEnabled) {
        return;
    }
    const Planes& planes = gatherContactPlanes();
    if (planes.empty()) {
        return;
    }
    V3 acc(0, 0, 0);
    int n = 0;
    for (const X_LevelRuntimeContactPlane& plane : planes) {
        const float f = plane.distance;
        // Planes 2 or more deep, or 0.02 or more away, are left alone. Written this way round, the
        // test also drops a distance that is not a number.
        if (!(f > -2.0f && f < 0.02f)) {
            continue;
        }
        ++n;
        // Aims at a gap of 0.015: a distance of -0.1 gives a push of 0.115. Between 0.015 and 0.02
        // the push is negative and draws the object closer.
        const V3 push = plane.plane.getNormal() * (0.015f - f);
        // b is the share of this push that acc already contains. For push (0.1, 0, 0) and acc
        // (0.04, 0.2, 0) it is 0.4, so 0.6 of the push is added and x becomes 0.1. A zero push
        // makes b not a number, and neither branch adds anything.
        const float b = push.dot(acc) / push.dot(push);
        if (b <= 0.0f) {
            acc += push;
        } else if (b < 1.0f) {
            acc += push * (1.0f - b);
        }
    }
    if (n >= 1) {
        // A record of its own: the riders this teleport tells may move and push out in their handlers.
        X_LevelRuntimeCollisionInfo pushed;
        setPosition(m_transform.t + acc, pushed, false);
        record.merge(pushed);
    }
}

// ---- proximity queries

void X_LevelRuntimeObjectBase::gatherObjectsInSphere(X_LevelRuntimeRoom* room, const V3& centre, float radius,
                                                     std::vector<X_LevelRuntimeGeometryEntry>& result)
{
    result.clear();
    if (!room) {
        return;
    }
    {
        X_MessageLock lock;
        room->clearGatherMarks();
        // A named struct can call itself for the next room. A leads from the visited room's frame
        // to the start room's, and c is the centre in the visited room's frame.
        struct Visit
        {
            float radius;
            std::vector<X_LevelRuntimeGeometryEntry>& result;
            void operator()(X_LevelRuntimeRoom* r, const M43& A, const V3& c)
            {
                r->setGatherMark(true);
                X_LevelDBImportBSP* tree = roomTree(r);
                if (tree) {
                    // The stored transform is the inverse, from the start frame into the
                    // geometry's own, so a query can be carried into each tree.
                    result.push_back({tree, movesInverseOf(A), nullptr, r});
                }
                for (X_LevelRuntimeRoomMembership* link = r->getFirstObjectLink(); link; link = link->getNext()) {
                    X_LevelRuntimeObjectBase* object = link->getObject();
                    if (!object || !object->hasCollisionGeometry()) {
                        continue;
                    }
                    const V3 p = link->getTransform().transformPoint(object->getPosition());
                    const float N = object->getBoundingRadius();
                    const V3 d = p - c;
                    if (d.dot(d) - N * N < radius * radius) {
                        result.push_back(
                            {object->getCollisionGeometry(),
                             movesInverseOf(movesProduct(movesProduct(object->getMatrix(), link->getTransform()), A)),
                             object, nullptr});
                    }
                }
                for (int i = 0; i < r->getExitCount(); ++i) {
                    X_LevelDBExit* exit = r->getExit(i);
                    if (!X_LevelRuntimeRoom::isPassable(exit)) {
                        continue;
                    }
                    X_LevelRuntimeRoom* next = r->getRuntimeRoomOf(exit->getDestinationRoom());
                    if (next && !next->getGatherMark() && sphereTouchesPortal(*exit, c, radius)) {
                        (*this)(next, movesProduct(movesInverseTransformOf(*exit), A),
                                exit->getTransform().transformPoint(c));
                    }
                }
            }
        };
        Visit{radius, result}(room, M43(), centre);
    }
    // Duplicates, such as an object linked into two rooms, must be neighbours for unique to drop
    // them. Entries are told apart by geometry pointer alone, and the final order follows
    // addresses, so it can differ between runs.
    std::sort(result.begin(), result.end(),
              [](const X_LevelRuntimeGeometryEntry& a, const X_LevelRuntimeGeometryEntry& b) {
                  return reinterpret_cast<std::uintptr_t>(a.geometry) < reinterpret_cast<std::uintptr_t>(b.geometry);
              });
    result.erase(std::unique(result.begin(), result.end(),
                             [](const X_LevelRuntimeGeometryEntry& a, const X_LevelRuntimeGeometryEntry& b) {
                                 return a.geometry == b.geometry;
                             }),
                 result.end());
    result.shrink_to_fit();
}

void X_LevelRuntimeObjectBase::markNearbyObjectsMoved()
{
    const float own = getBoundingRadius();
    for (const X_LevelRuntimeRoomMembership& membership : m_roomMemberships) {
        // Both positions are taken into the membership's room, since the two objects may stand in
        // rooms with different frames.
        const V3 here = membership.getTransform().transformPoint(m_transform.t);
        for (X_LevelRuntimeRoomMembership* link = membership.getRoom()->getFirstObjectLink(); link;
             link = link->getNext()) {
            X_LevelRuntimeObjectBase* object = link->getObject();
            if (!object) {
                continue;
            }
            const V3 d = link->getTransform().transformPoint(object->getPosition()) - here;
            const float reach = own + object->getBoundingRadius();
            if (d.dot(d) <= reach * reach) {
                object->markMoved();
            }
        }
    }
}

bool X_LevelRuntimeObjectBase::crossesAnyExit(const V3& point)
{
    if (!m_room) {
        return false;
    }
    // Tests the line from the object's place to point against the exits of its own room only;
    // exits farther along are not followed.
    for (int i = 0; i < m_room->getExitCount(); ++i) {
        const X_LevelDBExit* exit = m_room->getExit(i);
        if (exit && crossesExit(m_transform.t, point, *exit)) {
            return true;
        }
    }
    return false;
}
