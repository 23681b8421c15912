/*
 * Base of the objects that stand in runtime rooms: it keeps room, transform, flags, room
 * memberships and the links to objects that ride along. A move goes out as a target point. sweep
 * or setPosition follows it through the exits into a collision record, dispatchCollision lets the
 * object alter that record, and applySweepResult makes it the new place. Walks share the sweep
 * marks kept on the rooms, so these are cleared before a walk starts. Links between a movement
 * source and its listeners are stored on both sides and must be changed on both together.
 */
#include "runtime/X_LevelRuntimeObjectBase.h"

#include "runtime/X_LevelRuntimeRoom.h"

#include "leveldb/X_LevelPolygon.h"
#include "levelimport/X_LevelDBImportBSP.h"
#include "levelimport/X_LevelDBImportExit.h"
#include "levelimport/X_LevelDBImportRoom.h"
#include "messages/X_Dump.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_ObjectID.h"
#include "messages/X_SavedNumbers.h"

#include "M_FastInverseSqrt.h"
#include "O_ChunkVersions.h"
#include "O_MemoryFile.h"
#include "O_String.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace {
using V3 = M_Vector3Template<float>;
using M3 = M_Matrix3Template<float>;
using M43 = M_Matrix4x3Template<float>;

// Squared lengths up to this count as no motion. setPosition uses the same bound on single
// components, and crossesExit uses it to keep its division away from a zero difference.
constexpr float kSmallestSquared = 1.1754944e-38f;

// The class name of an object without object ID, for messages.
std::os className(const X_LevelRuntimeObjectBase& object)
{
    int status = 0;
    // The demangled name is a malloc buffer, so the pointer releases it with std::free. A nonzero
    // status falls back to the raw type name.
    const std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(object).name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::os(name.get()) : std::os(typeid(object).name());
}

// The listener set as it stands: a handler may make riders leave (or join) while the walk goes on.
std::vector<X_LevelRuntimeObjectBase*> snapshot(const X_LevelRuntimeObjectBase::ListenerSet& set)
{
    return {set.begin(), set.end()};
}
} // namespace

X_LevelRuntimeObjectBase::X_LevelRuntimeObjectBase()
{
    reset();
}

X_LevelRuntimeObjectBase::X_LevelRuntimeObjectBase(int flags)
{
    reset();
    applyConstructionFlags(flags);
}

X_LevelRuntimeObjectBase::X_LevelRuntimeObjectBase(X_LevelRuntimeRoom* room, const V3& position, const M3& rotation,
                                                   int flags)
{
    reset();
    applyConstructionFlags(flags);
    place(room, position, rotation);
}

// Starts from the reset state because copyFrom leaves some members alone, such as the swept rooms
// and the contacts, and clears link sets that must already be in order.
X_LevelRuntimeObjectBase::X_LevelRuntimeObjectBase(const X_LevelRuntimeObjectBase& other)
{
    reset();
    copyFrom(other);
}

// The self check comes first because release() would wipe the very values copyFrom is about to
// read.
X_LevelRuntimeObjectBase& X_LevelRuntimeObjectBase::operator=(const X_LevelRuntimeObjectBase& other)
{
    if (this == &other) {
        return *this;
    }
    release();
    try {
        copyFrom(other);
    } catch (...) {
        // A copy that throws midway is released again, so after copying from an initialised object
        // this one ends reset rather than half filled.
        release();
        throw;
    }
    return *this;
}

// Derived parts are already gone here, so a listener's onMovementSourceDetached that calls a
// virtual method on this object reaches the base's default, for instance a null object ID.
X_LevelRuntimeObjectBase::~X_LevelRuntimeObjectBase()
{
    release();
    // An object never initialised may still have been entered into rooms or linked by a caller.
    clearMovementListeners();
    clearMovementSources();
    m_roomMemberships.clear();
}

// Marks the object initialised, which is what lets release() do its work later. With
// kNoCollisionClasses the mask is empty, and isValidPlace then accepts whatever place it is given.
void X_LevelRuntimeObjectBase::applyConstructionFlags(int flags)
{
    m_listedPerRoom = (flags & kListedPerRoom) != 0;
    m_joinsNeighbourScenes = (flags & kJoinsNeighbourScenes) != 0;
    m_keepsOverlapsOut = (flags & kKeepsOverlapsOut) != 0;
    m_initialised = true;
    m_collisionMask = (flags & kNoCollisionClasses) ? X_CollisionMask::none : X_CollisionMask::all;
}

void X_LevelRuntimeObjectBase::reinitialise(int flags)
{
    // release() does nothing on an object that was not initialised, hence the explicit reset()
    // that follows.
    release();
    try {
        reset();
        applyConstructionFlags(flags);
    } catch (...) {
        release();
        throw;
    }
}

// Position and rotation must not refer into this object's own transform, since that is reset
// before place() reads them.
void X_LevelRuntimeObjectBase::reinitialise(X_LevelRuntimeRoom* room, const V3& position, const M3& rotation, int flags)
{
    release();
    try {
        reset();
        applyConstructionFlags(flags);
        place(room, position, rotation);
    } catch (...) {
        release();
        throw;
    }
}

// Puts the members back to their starting values without telling other objects. Links still held
// would stay in the partners' sets, so release() undoes them through the clear methods first.
void X_LevelRuntimeObjectBase::reset()
{
    m_transform = M43();
    m_initialised = false;
    m_sceneMarks.clear();
    m_listedPerRoom = false;
    m_joinsNeighbourScenes = false;
    m_keepsOverlapsOut = false;
    m_room = nullptr;
    m_collisionMask = X_CollisionMask::all;
    m_name = std::os();
    m_lastMotion = V3();
    m_membershipPosition = V3();
    m_pendingSourceMotion = V3();
    m_membershipRoom = nullptr;
    m_sensesContacts = false;
    m_touchable = false;
    m_hitTarget = false;
    m_auxiliaryFlag = false;
    m_contactMark = false;
    m_deferListenerMotion = false;
    m_collisionsEnabled = true;
    m_warnOutsideRoom = true;
    m_validatePlacement = true;
    // Starting as moved lets the first sweep or setPosition run even when the target equals the
    // current position.
    m_moved = true;
    m_planesDirty = true;
    m_planesFrame = -1;
    m_lastRenderedFrame = -1;
    m_contactPlanes.clear();
    m_roomPlanes.clear();
    m_listeners.clear();
    m_sources.clear();
    m_roomMemberships.clear();
    m_sweptRooms.clear();
    m_contacts.clear();
}

// Leaves rooms and links in an orderly way and then resets, which also drops the initialised mark,
// so a second call returns at once.
void X_LevelRuntimeObjectBase::release()
{
    if (!m_initialised) {
        return;
    }
    // Both link sets must be emptied while they still name their partners; reset() would merely
    // forget them on this side.
    clearMovementSources();
    clearMovementListeners();
    clearRoomMemberships();
    reset();
}

// Takes over placement, flags and gathered planes, but not what ties the other object to rooms and
// riders. The planes are marked dirty, so the copied ones serve only until they are next gathered.
void X_LevelRuntimeObjectBase::copyFrom(const X_LevelRuntimeObjectBase& other)
{
    m_transform = other.m_transform;
    m_initialised = other.m_initialised;
    m_sceneMarks = other.m_sceneMarks;
    m_listedPerRoom = other.m_listedPerRoom;
    m_joinsNeighbourScenes = other.m_joinsNeighbourScenes;
    m_keepsOverlapsOut = other.m_keepsOverlapsOut;
    m_name = other.m_name;
    m_lastMotion = other.m_lastMotion;
    m_collisionMask = other.m_collisionMask;
    m_room = other.m_room;
    m_sensesContacts = other.m_sensesContacts;
    m_touchable = other.m_touchable;
    m_warnOutsideRoom = other.m_warnOutsideRoom;
    m_validatePlacement = other.m_validatePlacement;
    m_collisionsEnabled = other.m_collisionsEnabled;
    m_hitTarget = other.m_hitTarget;
    m_auxiliaryFlag = other.m_auxiliaryFlag;
    m_membershipPosition = other.m_membershipPosition;
    m_contactPlanes = other.m_contactPlanes;
    m_roomPlanes = other.m_roomPlanes;
    m_pendingSourceMotion = other.m_pendingSourceMotion;
    m_deferListenerMotion = other.m_deferListenerMotion;
    m_lastRenderedFrame = other.m_lastRenderedFrame;
    // No links: riders link themselves again, as after a load.
    clearMovementListeners();
    clearMovementSources();
    m_moved = true;
    m_planesDirty = true;
    // Without a membership room the shortcut in updateRoomMemberships cannot match, so its next
    // call builds this object's own entries, whatever membership position was copied above.
    m_membershipRoom = nullptr;
    m_planesFrame = -1;
    m_roomMemberships.clear();
}

// ---- virtual operations: the base's defaults

P_BaseObject* X_LevelRuntimeObjectBase::getEngineObject(bool)
{
    return nullptr;
}

void X_LevelRuntimeObjectBase::onRoomChanged(X_LevelRuntimeRoom*)
{}

void X_LevelRuntimeObjectBase::transformBy(const M43&)
{}

void X_LevelRuntimeObjectBase::reservedHook(void*)
{}

// Expresses the other object's transform in this object's room and leaves the decision to
// isInSameRoom, which derived classes can make finer. Objects out of the level, or rooms with no
// path between them, give no contact.
bool X_LevelRuntimeObjectBase::testContactWith(X_LevelRuntimeObjectBase& other)
{
    if (!m_room || !other.m_room) {
        return false;
    }
    M43 path;
    if (!other.m_room->getRoomPath(m_room, path)) {
        return false;
    }
    M43 inThisRoom;
    // The left factor applies first: from the other object to its room, then along the path to
    // this room.
    inThisRoom.multiply(other.m_transform, path);
    return isInSameRoom(inThisRoom, other);
}

float X_LevelRuntimeObjectBase::getBoundingRadius()
{
    return 0.0f;
}

bool X_LevelRuntimeObjectBase::hasCollisionGeometry()
{
    return false;
}

X_LevelDBImportBSP* X_LevelRuntimeObjectBase::getCollisionGeometry()
{
    return nullptr;
}

// Enters the link on both sides. The sets take a repeated listener without a second entry; the
// object must not be null.
bool X_LevelRuntimeObjectBase::addMovementListener(X_LevelRuntimeObjectBase* object)
{
    m_listeners.insert(object);
    object->m_sources.insert(this);
    return true;
}

bool X_LevelRuntimeObjectBase::isShown()
{
    return false;
}

P_BaseObject* X_LevelRuntimeObjectBase::getShownEngineObject()
{
    return nullptr;
}

// The zero vector is static because a reference is returned, which must outlive the call.
const V3& X_LevelRuntimeObjectBase::getMotionVector()
{
    static const V3 zero;
    return zero;
}

void X_LevelRuntimeObjectBase::releaseEngineObject()
{}

X_ObjectID* X_LevelRuntimeObjectBase::getObjectID()
{
    return nullptr;
}

void X_LevelRuntimeObjectBase::onCollision(const M43&, V3&, X_LevelRuntimeCollisionInfo&, int)
{}

void X_LevelRuntimeObjectBase::drawDebugShape(X_LevelRuntimeRoom*, const M43&, G_Color)
{}

// The base ignores the transform and compares rooms alone, so two such objects are in contact as
// soon as they share a room.
bool X_LevelRuntimeObjectBase::isInSameRoom(const M43&, X_LevelRuntimeObjectBase& other)
{
    return m_room == other.m_room;
}

// The base reduces to nothing: the list is emptied and the count is 0.
int X_LevelRuntimeObjectBase::reduceContactPlanes(X_LevelDBImportBSP&, const V3&,
                                                  std::vector<X_LevelRuntimeContactPlane>& planes)
{
    planes.clear();
    return 0;
}

void X_LevelRuntimeObjectBase::onMovementSourceDetached(X_LevelRuntimeObjectBase*)
{}

void X_LevelRuntimeObjectBase::onMovementSourceMoved(X_LevelRuntimeObjectBase*, const V3&)
{}

void X_LevelRuntimeObjectBase::onMovementSourceRotated(X_LevelRuntimeObjectBase*)
{}

void X_LevelRuntimeObjectBase::onProjectileHit(X_ObjectID*, float, const M43&, X_LevelRuntimeRoom*, const V3&,
                                               X_AreaHitDescription)
{}

void X_LevelRuntimeObjectBase::onAlert()
{}

// ---- placement

void X_LevelRuntimeObjectBase::place(X_LevelRuntimeRoom* room, const V3& position, const M3& rotation)
{
    // Sets the place without testing it and without touching the memberships; callers follow with
    // updateRoomMemberships where they need it. Listeners are told last, so their handlers find
    // the new room and transform.
    m_room = room;
    m_transform = M43(rotation, position);
    m_moved = true;
    m_planesDirty = true;
    notifyListenersRotated(m_listeners);
}

// Tries a place by standing there for a moment: neither listeners nor memberships are touched, so
// other objects are not told of the test. With validation switched off or an empty collision mask
// there is nothing to test, and the answer is true.
bool X_LevelRuntimeObjectBase::isValidPlace(X_LevelRuntimeRoom* room, const V3& position, const M3& rotation)
{
    if (!m_validatePlacement || m_collisionMask.getBits() == 0) {
        return true;
    }
    // The contact planes are gathered at the tested place, then the object is put back; its planes are
    // gathered anew at the next use.
    X_LevelRuntimeRoom* keptRoom = m_room;
    const M43 keptTransform = m_transform;
    m_room = room;
    // The new matrix is built in full before the assignment, so position and rotation may refer to
    // m_transform itself, as they do when isCurrentPlaceValid calls.
    m_transform = M43(rotation, position);
    m_planesDirty = true;
    bool valid = true;
    for (const X_LevelRuntimeContactPlane& plane : gatherContactPlanes()) {
        // Overlap up to 0.01 passes: a distance of -0.005 is still valid, -0.02 is not.
        if (plane.distance < -0.01f) {
            valid = false;
            break;
        }
    }
    m_room = keptRoom;
    m_transform = keptTransform;
    m_planesDirty = true;
    return valid;
}

bool X_LevelRuntimeObjectBase::isCurrentPlaceValid()
{
    return isValidPlace(m_room, m_transform.t, m_transform.R);
}

// Throws before anything is changed when the place is refused, so the object then stays where it
// was.
void X_LevelRuntimeObjectBase::setInitialPosition(X_LevelRuntimeRoom* room, const V3& position, const M3& rotation)
{
    if (!isValidPlace(room, position, rotation)) {
        O_Exception::raise<X_LevelRuntimeObjectBase_Exception_InitialPositionCollides>(
            "%s initial position (%.02f %.02f %.02f) in room %s [%i] is not valid", describe().c_str(), position.x,
            position.y, position.z, o_printable(room ? *room->getName() : "").c_str(), room ? room->getIndex() : -1);
    }
    X_LevelRuntimeRoom* previous = m_room;
    place(room, position, rotation);
    updateRoomMemberships();
    // Told after the move, so the handler finds the new room in place and gets the old one,
    // possibly null, as its argument.
    if (room != previous) {
        onRoomChanged(previous);
    }
}

void X_LevelRuntimeObjectBase::setOrientation(const M3& rotation)
{
    m_transform.R = rotation;
    updateRoomMemberships();
    notifyListenersRotated(m_listeners);
}

// Builds the axes as rows: z towards the target, y as the part of up at right angles to z, x as
// their cross product. From the origin, target (0,0,5) with up (0,1,0) gives z (0,0,1), y (0,1,0)
// and x (1,0,0), the identity. A target at the object's own position faces along (0,0,1).
void X_LevelRuntimeObjectBase::setOrientationFromDirection(const V3& targetPoint, const V3& up)
{
    V3 z = targetPoint - m_transform.t;
    const float zz = z.dot(z);
    if (zz == 0.0f) {
        z = V3(0.0f, 0.0f, 1.0f);
    } else {
        z *= M_fastInverseSqrt(zz);
    }
    // Takes from v its part along z. The division by z's own squared length matters because the
    // fast inverse root leaves z only roughly of unit length.
    const auto perpendicular = [&z](const V3& v) {
        const float d = z.dot(z);
        return v - z * (z.dot(v) / d);
    };
    V3 y = perpendicular(up);
    // Facing straight along up leaves nothing of it: the current y axis, else the level axis least parallel to
    // the facing, takes its place.
    if (y.dot(y) < 1e-12f) {
        y = perpendicular(m_transform.R.row[1]);
    }
    // Reached with y still near zero when the current y axis lies along the facing too. For z
    // (0,1,0) the first axis (1,0,0) has dot product 0 and wins, since a later tie does not
    // replace it; x then becomes (0,0,1).
    if (y.dot(y) < 1e-12f) {
        const V3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        const V3* best = &axes[0];
        for (const V3& a : axes) {
            if (std::fabs(a.dot(z)) < std::fabs(best->dot(z))) {
                best = &a;
            }
        }
        y = perpendicular(*best);
    }
    // One of the axes is well away from the facing, so y has some length by now and the division
    // is sound.
    y *= 1.0f / std::sqrt(y.dot(y));
    const V3 x = y.cross(z);
    M3 rotation;
    rotation.row[0] = x;
    rotation.row[1] = y;
    rotation.row[2] = z;
    setOrientation(rotation);
}

// Takes the object out of the level but leaves it initialised, so it can be placed again. Links
// are cut while m_room is still set, so a listener's handler can still see where its source stood.
void X_LevelRuntimeObjectBase::removeFromLevel()
{
    clearMovementListeners();
    clearMovementSources();
    clearRoomMemberships();
    m_room = nullptr;
    m_transform = M43();
}

// Rebuilds the list of rooms the object reaches into, the first entry being its own room. Out of
// the level, the list is emptied.
void X_LevelRuntimeObjectBase::updateRoomMemberships()
{
    if (!m_room) {
        clearRoomMemberships();
        return;
    }
    const V3& p = m_transform.t;
    // The list is kept while room and position equal those it was built for. The comparison is
    // exact, so the smallest shift rebuilds it; a turn on the spot does not.
    if (m_membershipRoom == m_room && m_membershipPosition.x == p.x && m_membershipPosition.y == p.y &&
        m_membershipPosition.z == p.z && !m_roomMemberships.empty()) {
        return;
    }
    clearRoomMemberships();
    {
        X_MessageLock lock;
        clearVisitedRooms();
        collectMemberships(m_room, p, M43());
    }
    m_membershipRoom = m_room;
    m_membershipPosition = p;
}

// Enters this room and then goes depth first through the exits the resting shape reaches into. The
// transform carries points from the object's own room to this one, while point is the object's
// position already expressed here.
void X_LevelRuntimeObjectBase::collectMemberships(X_LevelRuntimeRoom* room, const V3& point, const M43& transform)
{
    addRoomMembership(room, transform);
    // Marked before the exits are followed, so a loop of rooms ends and a room reached by two ways
    // is entered once.
    room->setSweepMark(true);
    X_LevelDBImportBSP* tree = treeOf(room);
    for (int i = 0; i < room->getExitCount(); ++i) {
        X_LevelDBExit* exit = room->getExit(i);
        if (!X_LevelRuntimeRoom::isPassable(exit)) {
            continue;
        }
        X_LevelRuntimeRoom* next = room->getRuntimeRoomOf(exit->getDestinationRoom());
        // Start and end are the same point, so this asks whether the shape overlaps the exit
        // without moving. Only the result 1 leads on, and a room without a collision tree leads
        // nowhere.
        if (!next || next->getSweepMark() || !tree || sweepThroughExit(*tree, *exit, point, point) != 1) {
            continue;
        }
        M43 onward;
        // First to this room, then through the exit, which gives the next room's view of the
        // starting room.
        onward.multiply(transform, exit->getTransform());
        collectMemberships(next, exit->getTransform().transformPoint(point), onward);
    }
}

void X_LevelRuntimeObjectBase::addRoomMembership(X_LevelRuntimeRoom* room, const M43& transform)
{
    // Entries relink themselves when the vector moves them; growing by four keeps the moves rare.
    if (m_roomMemberships.size() == m_roomMemberships.capacity()) {
        m_roomMemberships.reserve(m_roomMemberships.size() + 4);
    }
    m_roomMemberships.emplace_back(room, this, transform);
}

// Takes over the entries of another object in the same room, which saves the walk through the
// exits. It must be a different object, since this object's list is emptied before the other's is
// read. In different rooms the list is built in the ordinary way.
void X_LevelRuntimeObjectBase::copyRoomMemberships(const X_LevelRuntimeObjectBase& other)
{
    if (!m_room || other.m_room != m_room) {
        updateRoomMemberships();
        return;
    }
    const X_LevelRuntimeRoom* keptRoom = m_membershipRoom;
    const V3 keptPosition = m_membershipPosition;
    clearRoomMemberships();
    for (const X_LevelRuntimeRoomMembership& entry : other.m_roomMemberships) {
        addRoomMembership(entry.getRoom(), entry.getTransform());
    }
    // The remembered place stays this object's earlier one, not that of the other object, so the
    // next updateRoomMemberships judges by it whether to rebuild.
    m_membershipRoom = const_cast<X_LevelRuntimeRoom*>(keptRoom);
    m_membershipPosition = keptPosition;
}

// Forgetting the room along with the entries keeps the shortcut in updateRoomMemberships from
// matching an emptied list.
void X_LevelRuntimeObjectBase::clearRoomMemberships()
{
    m_roomMemberships.clear();
    m_membershipRoom = nullptr;
}

// ---- accessors

const V3* X_LevelRuntimeObjectBase::getRoomVector() const
{
    // Null while the object is out of the level, as with the two matrix getters below; callers
    // that dereference the result need a room.
    return m_room ? m_room->getUpVector() : nullptr;
}

const M3* X_LevelRuntimeObjectBase::getRoomTransform() const
{
    return m_room ? m_room->getTransform() : nullptr;
}

const M3* X_LevelRuntimeObjectBase::getRoomAxes() const
{
    return m_room ? m_room->getInverseTransform() : nullptr;
}

// The index is not checked and must lie within the membership list. The transform is optional and
// leads from the object's own room to the returned one.
X_LevelRuntimeRoom* X_LevelRuntimeObjectBase::getRoomMembership(int i, M43* transform) const
{
    const X_LevelRuntimeRoomMembership& entry = m_roomMemberships[static_cast<std::size_t>(i)];
    if (transform) {
        *transform = entry.getTransform();
    }
    return entry.getRoom();
}

// Class ID and object number joined by a colon, such as 12:345, or "none" for an object without an
// ID.
std::os X_LevelRuntimeObjectBase::getMovementTrace()
{
    const X_ObjectID* id = getObjectID();
    if (!id) {
        return "none";
    }
    // Two ints of at most 11 characters each, the colon and the final zero need 24 bytes.
    char text[32];
    std::snprintf(text, sizeof text, "%i:%i", static_cast<int>(id->getClassID()),
                  static_cast<int>(id->getObjectNumber()));
    return text;
}

// Indices that are negative or beyond the stored marks read as unmarked, so the vector need not be
// sized beforehand.
bool X_LevelRuntimeObjectBase::hasSceneMark(int i) const
{
    return i >= 0 && static_cast<std::size_t>(i) < m_sceneMarks.size() && m_sceneMarks[static_cast<std::size_t>(i)];
}

void X_LevelRuntimeObjectBase::setSceneMark(int i, bool mark)
{
    if (i < 0) {
        return;
    }
    // Grows to just hold the index: mark 5 on an empty vector makes six entries, with 0 to 4
    // unmarked.
    if (static_cast<std::size_t>(i) >= m_sceneMarks.size()) {
        m_sceneMarks.resize(static_cast<std::size_t>(i) + 1, false);
    }
    m_sceneMarks[static_cast<std::size_t>(i)] = mark;
}

void X_LevelRuntimeObjectBase::setDrawContacts(bool on)
{
    sm_drawContacts = on;
}

bool X_LevelRuntimeObjectBase::getDrawContacts()
{
    return sm_drawContacts;
}

void X_LevelRuntimeObjectBase::setDrawInvalidCollisions(bool on)
{
    sm_drawInvalidCollisions = on;
}

bool X_LevelRuntimeObjectBase::getDrawInvalidCollisions()
{
    return sm_drawInvalidCollisions;
}

// Counts the calls of onCollision made by dispatchCollision, over all objects together.
int X_LevelRuntimeObjectBase::getCollisionDispatchCount()
{
    return sm_collisionDispatchCount;
}

// ---- flags

void X_LevelRuntimeObjectBase::setSensesContacts(bool on)
{
    // Switching on marks the object moved, so that contacts it already has are reported at its
    // next setPosition even if it stands still. Setting the flag again while it is on changes
    // nothing.
    const bool was = m_sensesContacts;
    m_sensesContacts = on;
    if (on && !was) {
        markMoved();
    }
}

void X_LevelRuntimeObjectBase::setTouchable(bool on)
{
    const bool was = m_touchable;
    m_touchable = on;
    if (on && !was) {
        markMoved();
    }
}

// Lets the next sweep or setPosition run without displacement and has the contact planes gathered
// anew.
bool X_LevelRuntimeObjectBase::markMoved()
{
    m_moved = true;
    m_planesDirty = true;
    return true;
}

void X_LevelRuntimeObjectBase::setDeferListenerMotion(bool on)
{
    // Switching in either direction discards the motion held back so far; what listeners should
    // still receive must be flushed before.
    m_deferListenerMotion = on;
    m_pendingSourceMotion = V3();
}

// Hands the collected motion to the listeners in one piece and empties the store, leaving the
// deferral as it was.
void X_LevelRuntimeObjectBase::flushPendingSourceMotion()
{
    const bool kept = m_deferListenerMotion;
    // Deferral has to be off during the call, or notifyListenersMoved would add the motion to the
    // store again instead of delivering it.
    m_deferListenerMotion = false;
    if (m_pendingSourceMotion.dot(m_pendingSourceMotion) > kSmallestSquared) {
        notifyListenersMoved(m_pendingSourceMotion, m_listeners);
    }
    m_pendingSourceMotion = V3();
    m_deferListenerMotion = kept;
}

// ---- movement sources and listeners

void X_LevelRuntimeObjectBase::clearMovementListeners()
{
    for (X_LevelRuntimeObjectBase* listener : snapshot(m_listeners)) {
        // The link is removed on both sides before the handler runs, so the handler sees a
        // finished separation and may link the two objects anew.
        if (m_listeners.erase(listener) == 0) {
            continue; // left meanwhile, through another listener's handler
        }
        listener->m_sources.erase(this);
        listener->onMovementSourceDetached(this);
    }
}

// The sources are not told, so no handler can change the set during this loop and it needs no
// snapshot.
void X_LevelRuntimeObjectBase::clearMovementSources()
{
    for (X_LevelRuntimeObjectBase* source : m_sources) {
        source->m_listeners.erase(this);
    }
    m_sources.clear();
}

// Takes a displacement in this object's room frame and turns it into the frame the rooms share.
// Without a room there is no such rotation, and too small a motion is dropped.
void X_LevelRuntimeObjectBase::passMotionToListeners(const V3& displacement, const ListenerSet& listeners)
{
    if (displacement.dot(displacement) <= kSmallestSquared || !m_room) {
        return;
    }
    notifyListenersMoved(M3::rotate(displacement, *m_room->getInverseTransform()), listeners);
}

// Expects the displacement in the shared frame, and turns it into the frame of the listener's own
// room before the call, since source and rider may stand in rooms with different axes.
void X_LevelRuntimeObjectBase::notifyListenersMoved(const V3& displacement, const ListenerSet& listeners)
{
    // Only the object's own set can be checked for leavers; another set passed in is worked
    // through as it was at the start, apart from listeners without a room.
    const bool ownSet = &listeners == &m_listeners;
    for (X_LevelRuntimeObjectBase* listener : snapshot(listeners)) {
        // A rider that left inside an earlier handler is not told any more.
        if (ownSet && m_listeners.count(listener) == 0) {
            continue;
        }
        if (!listener->m_room) {
            continue;
        }
        // The motion is stored once and the walk ends. With two riders and a move of (1,0,0) the
        // store grows by (1,0,0), not (2,0,0). If no listener stands in a room, this point is not
        // reached and nothing is stored.
        if (m_deferListenerMotion) {
            // Every deferred move counts: a push-out after the move must not lose the move itself.
            m_pendingSourceMotion += displacement;
            return;
        }
        listener->onMovementSourceMoved(this, M3::rotate(displacement, *listener->m_room->getTransform()));
    }
}

// Carries no rotation; the listener reads the new axes from the source, which is why callers set
// the transform first. Turns are not deferred as moves are.
void X_LevelRuntimeObjectBase::notifyListenersRotated(const ListenerSet& listeners)
{
    const bool ownSet = &listeners == &m_listeners;
    for (X_LevelRuntimeObjectBase* listener : snapshot(listeners)) {
        if (ownSet && m_listeners.count(listener) == 0) {
            continue;
        }
        if (listener->m_room) {
            listener->onMovementSourceRotated(this);
        }
    }
}

// ---- the base chunk

void X_LevelRuntimeObjectBase::save(O_MemoryFile& file)
{
    // The order of the values is the chunk's format: load() reads them back in this order, and a
    // new value needs a higher kChunkVersion and a version test there.
    file.createChunk(kChunk, kChunkVersion);
    file << m_transform;
    // Rooms are stored by name, with an empty name for an object out of the level.
    file << (m_room ? *m_room->getName() : std::os());
    file << m_collisionMask.getBits() << m_sensesContacts << m_touchable << m_hitTarget;
    file << static_cast<unsigned>(m_sources.size());
    for (X_LevelRuntimeObjectBase* source : m_sources) {
        // load() finds a source by its name alone, so an unnamed one could not be linked again and
        // the save is refused.
        if (source->getName().empty()) {
            const X_ObjectID* id = source->getObjectID();
            const std::os who = id ? source->getMovementTrace() : className(*source);
            O_Exception::raise<X_LevelRuntimeObjectBase_Exception_UnnamedMovementSource>(
                "Movement source object %s needs to have a name. The object is in room %s.", who.c_str(),
                o_printable(source->m_room ? *source->m_room->getName() : "").c_str());
        }
        file << source->getName();
    }
    file << m_auxiliaryFlag << m_pendingSourceMotion << m_deferListenerMotion;
    file.closeChunk();
}

// Reads and checks the chunk into local values, then applies them, so a refused chunk throws
// before the object is touched.
void X_LevelRuntimeObjectBase::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms)
{
    const unsigned at = file.getPosition();
    const unsigned version = O_ChunkVersions::range(1, kChunkVersion)
                                 .open<O_MemoryFileException_WrongChunk>(file, kChunk, "runtime-object chunk");
    // The whole chunk first: a short one must leave the object as it was. The subject keeps the chunk's byte
    // before the value's own: a player's report of a refused save names the chunk.
    const std::os subject = O_STR("runtime-object chunk at byte %u", at);
    X_SavedValues<X_LevelRuntimeObjectBase_Exception_BadPlacement> values(file, subject.c_str());
    M43 transform;
    values.read(transform, "placement");
    // The room and the movement sources are looked up as they are read: a name the level lacks came from no game
    // played on it, and the object would stand nowhere (a player without a room ends the first frame). Rooms
    // without a level (a chunk proved where none is loaded, what the player carries into the next level) look
    // nothing up: the object is out of the level.
    const bool level = rooms.getRoomCount() > 0;
    const unsigned roomAt = file.getPosition();
    std::os roomName;
    file >> roomName;
    X_LevelRuntimeRoom* room = roomName.empty() ? nullptr : rooms.findRoomByName(roomName);
    if (roomName.empty()) {
        values.checkName(roomAt, roomName, "room", !level || mayBeOutOfTheLevel(),
                         "and the object is never out of the level");
    } else {
        values.checkName(roomAt, roomName, "room", !level || room != nullptr || isPlacedByItsOwner());
    }
    unsigned mask = 0;
    const unsigned maskAt = file.getPosition();
    file >> mask;
    if (!holdsCollisionMask(X_CollisionMask(mask))) {
        O_Exception::raise<X_LevelRuntimeObjectBase_Exception_BadPlacement>(
            "%s: %s: collision mask at byte %u holds %u, which the object never has", file.getFilename(),
            subject.c_str(), maskAt, mask);
    }
    const bool senses = values.readFlag("contact-sensing flag");
    const bool touchable = values.readFlag("touchable flag");
    const bool hitTarget = values.readFlag("hit-target flag");
    // A name is at least its length.
    const unsigned count = file.readCount(4, "movement-source names");
    std::vector<X_LevelRuntimeObjectBase*> sources;
    for (unsigned i = 0; i < count; ++i) {
        sources.push_back(nullptr);
        values.readName("movement source", [&](const std::os& name) {
            sources.back() = rooms.findObjectByName(name);
            return !level || sources.back() != nullptr;
        });
    }
    // Older versions lack these values: below 2 the auxiliary flag and below 3 the deferral keep
    // what the object has now, while the pending motion becomes zero.
    bool auxiliary = m_auxiliaryFlag;
    V3 pending;
    bool defer = m_deferListenerMotion;
    if (version >= 2) {
        auxiliary = values.readFlag("auxiliary flag");
    }
    if (version >= 3) {
        values.read(pending, "pending source motion");
        defer = values.readFlag("deferred-motion flag");
    }
    file.skipChunk();

    // The room pointer can be null even with a name, when no level is loaded or the owner does the
    // placing; the object is then out of the level.
    if (room) {
        place(room, transform.t, transform.R);
    } else {
        removeFromLevel();
    }
    m_collisionMask = X_CollisionMask(mask);
    m_sensesContacts = senses;
    m_touchable = touchable;
    m_hitTarget = hitTarget;
    // Done after the placing and before the new links, so the object ends with exactly the sources
    // from the chunk. Sources left null for want of a level are passed over.
    clearMovementSources();
    for (X_LevelRuntimeObjectBase* source : sources) {
        if (source) {
            source->addMovementListener(this);
        }
    }
    m_auxiliaryFlag = auxiliary;
    m_pendingSourceMotion = pending;
    m_deferListenerMotion = defer;
    m_lastRenderedFrame = -1;
    if (m_room) {
        updateRoomMemberships();
    }
}

// ---- sweeps through rooms and exits

X_LevelDBImportBSP* X_LevelRuntimeObjectBase::treeOf(const X_LevelRuntimeRoom* room)
{
    // The cast is unchecked, so the rooms must have come from the level importer. Null for a null
    // room.
    return room ? static_cast<X_LevelDBImportRoom*>(room->getLevelDBRoom())->getCollisionTree() : nullptr;
}

// Looks in the object's own room and then one exit deep, passable or not. A tree further away
// gives null, as does any tree while the object is out of the level.
X_LevelRuntimeRoom* X_LevelRuntimeObjectBase::findRoomOfTree(const X_LevelDBImportBSP& tree) const
{
    X_LevelRuntimeRoom* room = m_room;
    if (!room || treeOf(room) == &tree) {
        return room;
    }
    for (int i = 0; i < room->getExitCount(); ++i) {
        X_LevelDBExit* exit = room->getExit(i);
        X_LevelRuntimeRoom* next = exit ? room->getRuntimeRoomOf(exit->getDestinationRoom()) : nullptr;
        if (next && treeOf(next) == &tree) {
            return next;
        }
    }
    return nullptr;
}

// Turns the object's axes from its own room to the shared frame and on into the given room, then
// sets them at the position, which must already be in that room's frame. The object must stand in
// a room.
X_LevelRuntimeObjectBase::M43 X_LevelRuntimeObjectBase::contactPlaneFrame(const X_LevelRuntimeRoom& room,
                                                                          const V3& position) const
{
    return M43((getMatrix().R * *getRoomAxes()) * *room.getTransform(), position);
}

namespace {

M43 objectInverseOf(const M43& m)
{
    M43 inverse = m;
    inverse.invert();
    return inverse;
}

// Applies a first and b second: with a leading from room B to A and b from A to the start room,
// the product leads from B to the start room.
M43 objectProduct(const M43& a, const M43& b)
{
    M43 r;
    r.multiply(a, b);
    return r;
}

// Works for exits made by the importer only; the cast is not checked.
const M43& objectInverseTransformOf(const X_LevelDBExit& exit)
{
    return static_cast<const X_LevelDBImportExit&>(exit).getInverseTransform();
}

// Within 0.001 of the portal's plane and at most 0.001 outside each edge of the convex hull.
bool hullContains(const std::vector<V3>& hull, const V3& normal, const V3& planePoint, const V3& p)
{
    const float nn = normal.dot(normal);
    // Fewer than three corners enclose no area, and a normal without length would make the
    // division below fail.
    if (hull.size() < 3 || nn <= 0.0f) {
        return false;
    }
    const float invLength = 1.0f / std::sqrt(nn);
    if (std::fabs(normal.dot(p - planePoint)) * invLength > 0.001f) {
        return false;
    }
    // The hull's winding about the normal decides which side of each edge is inside.
    V3 area(0, 0, 0);
    // The summed cross products give a vector along the hull's normal with twice its area. For a
    // unit square running anticlockwise about (0,0,1) it is (0,0,2), so winding is 1; the reverse
    // order gives -1.
    for (std::size_t i = 0; i < hull.size(); ++i) {
        area = area + hull[i].cross(hull[(i + 1) % hull.size()]);
    }
    const float winding = area.dot(normal) >= 0.0f ? 1.0f : -1.0f;
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const V3& a = hull[i];
        const V3 edge = hull[(i + 1) % hull.size()] - a;
        const float edgeLength = std::sqrt(edge.dot(edge));
        // Two equal neighbouring corners make an edge without direction; skipping it avoids
        // dividing by zero.
        if (edgeLength == 0.0f) {
            continue;
        }
        // Signed distance of p from the edge's line within the plane, positive inside.
        const float inside = winding * edge.cross(p - a).dot(normal) * invLength / edgeLength;
        // For the edge from (0,0) to (1,0) of that unit square, p at (0.5,-0.0005) still counts as
        // inside, while (0.5,-0.002) does not.
        if (inside < -0.001f) {
            return false;
        }
    }
    return true;
}

} // namespace

// The marks lie on the rooms and outlive a walk, so one left standing would make the next walk
// pass over that room.
void X_LevelRuntimeObjectBase::clearVisitedRooms()
{
    if (m_room) {
        m_room->clearSweepMarks();
    }
}

// Makes a record without a hit at the current place, so a caller that returns early still hands
// back a usable result.
void X_LevelRuntimeObjectBase::resetRecordToCurrentPlace(X_LevelRuntimeCollisionInfo& record)
{
    record = X_LevelRuntimeCollisionInfo(m_transform.t, M43(), m_room ? m_room->getLevelDBRoom() : nullptr);
}

// Tells whether the centre, taken as a point, passes out through the portal between from and to.
// The shape's extent plays no part, unlike in sweepThroughExit.
bool X_LevelRuntimeObjectBase::crossesExit(const V3& from, const V3& to, const X_LevelDBExit& exit)
{
    if (!X_LevelRuntimeRoom::isPassable(&exit) || exit.getOutline().empty()) {
        return false;
    }
    const V3& n = exit.getNormal();
    const V3& q = exit.getOutline().front();
    const float d0 = n.dot(from - q);
    const float d1 = n.dot(to - q);
    // The path must end behind the plane and lead further back than it began; a start up to 0.015
    // behind still counts, so a centre resting on the portal is not lost. Written as a negation,
    // the test also refuses NaN.
    if (!(d0 > -0.015f && d1 < 0.0f && d1 < d0 && std::fabs(d0 - d1) > kSmallestSquared)) {
        return false;
    }
    // Near the plane the start is projected straight onto it, as the ratio below would be poor or
    // negative there. Otherwise d0 = 3 and d1 = -1 put the crossing at 3/4 of the way.
    const V3 crossing = d0 <= 0.015f ? from - n * d0 : from + (to - from) * (d0 / (d0 - d1));
    return hullContains(static_cast<const X_LevelDBImportExit&>(exit).getHull(), n, q, crossing);
}

// Moves the shape towards the target against the level and fills the record, leaving the object
// where it is. The caller must hand in a prepared record, since its distance is compared with the
// hits found. True means a hit or a start already inside something.
bool X_LevelRuntimeObjectBase::sweep(const V3& target, X_LevelRuntimeCollisionInfo& record)
{
    m_sweptRooms.clear();
    m_lastMotion = target - m_transform.t;
    if (!m_room || (m_lastMotion.dot(m_lastMotion) <= kSmallestSquared && !m_moved)) {
        return false;
    }
    SweepResult result = SweepResult::Clear;
    {
        X_MessageLock lock;
        clearVisitedRooms();
        result = sweepRoom(m_room, m_room, m_transform.t, target, M43(), M43(), record);
        reportSweepProblems(target, record, result);
    }
    return result != SweepResult::Clear;
}

// Sweeps one room and then, recursively, those the shape reaches through exits. The swept room may
// differ from the result room, the one holding the centre: M leads from swept to result room, T
// from result to start room. If x = 12 here is x = 2 beyond a crossed exit, the next T takes 2
// back to this room's 12 and on to the start room.
X_LevelRuntimeObjectBase::SweepResult X_LevelRuntimeObjectBase::sweepRoom(X_LevelRuntimeRoom* sweptRoom,
                                                                          X_LevelRuntimeRoom* resultRoom, const V3& s,
                                                                          const V3& e, const M43& T, const M43& M,
                                                                          X_LevelRuntimeCollisionInfo& record)
{
    sweptRoom->setSweepMark(true);
    const M43 MT = objectProduct(M, T);
    const M43 inverseMT = objectInverseOf(MT);
    m_sweptRooms.push_back({sweptRoom, MT, inverseMT});

    X_LevelDBImportBSP* tree = treeOf(sweptRoom);
    X_CollisionHit hit;
    // The number returned is cast straight to SweepResult, so sweepAgainstRoom must use that
    // enumeration's values. A room without a tree counts as clear.
    const SweepResult code = tree ? static_cast<SweepResult>(sweepAgainstRoom(*tree, s, e, hit)) : SweepResult::Clear;
    V3 reached = e;
    float d2 = 0.0f;
    if (code == SweepResult::Hit || code == SweepResult::StartsInside) {
        if (code == SweepResult::Hit) {
            reached = hit.position;
            const V3 d = hit.position - s;
            d2 = d.dot(d);
        }
        // The nearest hit wins: one at (3,4,0) from the origin has d2 = 25 and replaces a record
        // at 100 but not one at 16. A start inside something replaces whatever was found.
        if (code == SweepResult::StartsInside || d2 < record.distanceSquared) {
            record = X_LevelRuntimeCollisionInfo(M.transformPoint(hit.position), M.rotateDirection(hit.normal), T,
                                                 nullptr, resultRoom->getLevelDBRoom(), d2, hit.polygon);
        }
        if (code == SweepResult::StartsInside) {
            return SweepResult::StartsInside;
        }
    } else if (!record.isHit() && sweptRoom == resultRoom) {
        // An unhindered end is recorded only by the room that holds the centre; a neighbour the
        // shape merely pokes into must not claim the position.
        record = X_LevelRuntimeCollisionInfo(M.transformPoint(e), T, resultRoom->getLevelDBRoom());
    }

    SweepResult result = code;
    for (int i = 0; i < sweptRoom->getExitCount(); ++i) {
        X_LevelDBExit* exit = sweptRoom->getExit(i);
        if (!X_LevelRuntimeRoom::isPassable(exit)) {
            continue;
        }
        X_LevelRuntimeRoom* next = sweptRoom->getRuntimeRoomOf(exit->getDestinationRoom());
        // Goes on with the path as far as reached, so rooms beyond this room's own hit are not
        // searched.
        if (!next || next->getSweepMark() || !tree || sweepThroughExit(*tree, *exit, s, reached) != 1) {
            continue;
        }
        const M43& E = exit->getTransform();
        const M43& Einv = objectInverseTransformOf(*exit);
        // If the centre passes through, the next room becomes the result room and its M starts
        // again as identity. If just the shape reaches over, the result room stays and M gains the
        // step back from the next room.
        const bool crossing = crossesExit(s, reached, *exit);
        M43 nextM;
        M43 nextT = T;
        X_LevelRuntimeRoom* nextResult = resultRoom;
        if (crossing) {
            nextT = objectProduct(Einv, MT);
            nextResult = next;
            // This room's hit lies beyond the portal, since the centre crossed on its way there.
            // Its record is moved into the next room's frame, so that the position belongs to the
            // room named with it.
            if (code == SweepResult::Hit && record.room == sweptRoom->getLevelDBRoom()) {
                record = X_LevelRuntimeCollisionInfo(E.transformPoint(hit.position), E.rotateDirection(hit.normal),
                                                     nextT, nullptr, next->getLevelDBRoom(), d2, hit.polygon);
            }
        } else {
            nextM = objectProduct(Einv, M);
        }
        const SweepResult r =
            sweepRoom(next, nextResult, E.transformPoint(s), E.transformPoint(reached), nextT, nextM, record);
        if (r == SweepResult::StartsInside) {
            return SweepResult::StartsInside;
        }
        if (r == SweepResult::Hit) {
            if (crossing) {
                // A nearer hit beyond the portal may have shortened the path, so the crossing is
                // tested again with the new end, brought back into this room's frame.
                const V3 p = inverseMT.transformPoint(record.startFramePosition);
                if (!crossesExit(s, p, *exit)) {
                    // Something beyond the portal stopped the shape before its centre got through.
                    record = X_LevelRuntimeCollisionInfo(p, inverseMT.rotateDirection(record.startFrameNormal), MT,
                                                         nullptr, sweptRoom->getLevelDBRoom(), record.distanceSquared,
                                                         record.polygon);
                }
            }
            result = SweepResult::Hit;
        }
    }
    return result;
}

// Follows the centre as a point, without testing for collisions, through the exits it crosses.
// setPosition and redirected moves use it.
void X_LevelRuntimeObjectBase::walkPath(X_LevelRuntimeRoom* sweptRoom, X_LevelRuntimeRoom* resultRoom, const V3& s,
                                        const V3& e, const M43& T, const M43& M, X_LevelRuntimeCollisionInfo& record)
{
    sweptRoom->setSweepMark(true);
    const M43 MT = objectProduct(M, T);
    m_sweptRooms.push_back({sweptRoom, MT, objectInverseOf(MT)});
    // The room just entered overwrites the record of the one before, so the end point finishes in
    // the frame of the room entered last. A record already holding a hit is left alone.
    if (!record.isHit() && sweptRoom == resultRoom) {
        record = X_LevelRuntimeCollisionInfo(M.transformPoint(e), T, resultRoom->getLevelDBRoom());
    }
    for (int i = 0; i < sweptRoom->getExitCount(); ++i) {
        X_LevelDBExit* exit = sweptRoom->getExit(i);
        if (!X_LevelRuntimeRoom::isPassable(exit)) {
            continue;
        }
        X_LevelRuntimeRoom* next = sweptRoom->getRuntimeRoomOf(exit->getDestinationRoom());
        if (!next || next->getSweepMark() || !crossesExit(s, e, *exit)) {
            continue;
        }
        const M43& E = exit->getTransform();
        // The whole path is handed on, not just the part behind the portal; crossesExit in the
        // next room picks out what matters there.
        walkPath(next, next, E.transformPoint(s), E.transformPoint(e),
                 objectProduct(objectInverseTransformOf(*exit), MT), M43(), record);
    }
}

// Moves the object to the record's place, without updating the memberships. False means that
// nothing was applied: no room, or neither a change of place nor a hit.
bool X_LevelRuntimeObjectBase::applySweepResult(const X_LevelRuntimeCollisionInfo& record)
{
    if (!m_room || !record.room) {
        return false;
    }
    const V3& p = m_transform.t;
    const bool changed = record.room != m_room->getLevelDBRoom() || record.position.x != p.x ||
                         record.position.y != p.y || record.position.z != p.z;
    if (!changed && !record.isHit()) {
        return false;
    }
    // place() sets both marks. The moved mark is put back, or the next move without displacement
    // would no longer be skipped; the planes become dirty only if they were so or the place
    // changed.
    const bool moved = m_moved;
    const bool dirty = m_planesDirty;
    X_LevelRuntimeRoom* previous = m_room;
    X_LevelRuntimeRoom* room = m_room->getRuntimeRoomOf(record.room);
    // The axes re-expressed in the result room's frame.
    place(room, record.position, m_transform.R * record.startToResult.R);
    m_moved = moved;
    m_planesDirty = dirty || changed;
    // Crossing into another room changes the frame, so derived classes convert what they hold in
    // room coordinates. While probing, this is left out.
    if (room != previous && !m_probing) {
        transformBy(record.startToResult);
    }
    if (getDrawContacts()) {
        drawContactPlanes();
    }
    return true;
}

// Draws the planes last gathered, as lines from a point of the plane along its normal, brighter
// for planes of objects. The object must stand in a room.
void X_LevelRuntimeObjectBase::drawContactPlanes()
{
    const G_Color level(0, 128, 0, 255);
    const G_Color object(0, 255, 0, 255);
    for (const X_LevelRuntimeContactPlane& plane : m_contactPlanes) {
        const V3& q = plane.plane.getPoint();
        m_room->addDebugLine(q, q + plane.plane.getNormal(), plane.object ? object : level);
    }
}

void X_LevelRuntimeObjectBase::reportSweepProblems(const V3& target, const X_LevelRuntimeCollisionInfo& record,
                                                   SweepResult result)
{
    (void)target;
    if (!m_warnOutsideRoom || !m_room || !record.room) {
        return;
    }
    X_LevelRuntimeRoom* resultRoom = m_room->getRuntimeRoomOf(record.room);
    // The position is in the result room's frame and must be tested against that room, while the
    // printed delta uses the start frame, where both points can be subtracted.
    const bool outside = !resultRoom->containsPoint(record.position);
    if (!outside && result != SweepResult::StartsInside) {
        // Probes sweep many times a frame: the names are only made for a warning.
        return;
    }
    const std::os who = className(*this);
    const std::os id = getMovementTrace();
    const std::os name = o_printable(m_name);
    const std::os roomName = o_printable(*m_room->getName());
    const V3& p = m_transform.t;
    if (outside) {
        const V3 delta = record.startFramePosition - p;
        X_Dump::printf("Warning: Object %s of %s (ID=%s) out of room bounding box!\n", name.c_str(), who.c_str(),
                       id.c_str());
        X_Dump::indent(2);
        X_Dump::printf("From room %s [%i], position (%.2f %.2f %.2f), delta (%.2f %.2f %.2f)\n", roomName.c_str(),
                       m_room->getIndex(), p.x, p.y, p.z, delta.x, delta.y, delta.z);
        X_Dump::printf("To room %s [%i], position (%.2f %.2f %.2f)\n", o_printable(*resultRoom->getName()).c_str(),
                       resultRoom->getIndex(), record.startFramePosition.x, record.startFramePosition.y,
                       record.startFramePosition.z);
        X_Dump::indent(-2);
    }
    if (result == SweepResult::StartsInside) {
        X_Dump::printf("Warning: Object %s of %s (ID=%s) start point already inside!\n", name.c_str(), who.c_str(),
                       id.c_str());
        X_Dump::indent(2);
        X_Dump::printf("Room %s [%i], position (%.2f %.2f %.2f)\n", roomName.c_str(), m_room->getIndex(), p.x, p.y,
                       p.z);
        X_Dump::indent(-2);
        if (getDrawInvalidCollisions() && record.polygon) {
            const G_Color red(255, 0, 0, 255);
            const int count = record.polygon->getVertexCount();
            for (int i = 0; i < count; ++i) {
                // The corner before the first is the last: with four vertices, i = 0 joins vertex
                // 3 to vertex 0 and closes the outline.
                m_room->addDebugLine(record.polygon->getVertex((i + count - 1) % count), record.polygon->getVertex(i),
                                     red);
            }
        }
    }
}

// Offers a finished move to onCollision before it is applied, and rewrites the record if the
// handler changes the motion. The object still stands at its start here.
void X_LevelRuntimeObjectBase::dispatchCollision(X_LevelRuntimeCollisionInfo& record, int mode)
{
    X_MessageLock lock;
    const V3 motion0 = record.startFramePosition - m_transform.t;
    if (m_sensesContacts && m_room && (motion0.dot(motion0) > 0.0f || m_moved)) {
        V3 motion = motion0;
        // The handler works on a copy, so its edits to the record count only if it also changes
        // the motion.
        X_LevelRuntimeCollisionInfo copy = record;
        ++sm_collisionDispatchCount;
        onCollision(m_transform, motion, copy, mode);
        if (motion.x != motion0.x || motion.y != motion0.y || motion.z != motion0.z) {
            // The handler redirected the move: follow the new motion's centre path.
            X_LevelRuntimeCollisionInfo redirected;
            resetRecordToCurrentPlace(redirected);
            // The rooms of the first path no longer apply, so the list is built again along the
            // new motion.
            m_sweptRooms.clear();
            m_lastMotion = motion;
            {
                X_MessageLock nested;
                clearVisitedRooms();
                walkPath(m_room, m_room, m_transform.t, m_transform.t + motion, M43(), M43(), redirected);
            }
            X_LevelRuntimeRoom* copyRoom = copy.room ? m_room->getRuntimeRoomOf(copy.room) : m_room;
            X_LevelRuntimeRoom* newRoom = m_room->getRuntimeRoomOf(redirected.room);
            // The handler's normal is in the frame of the copy's room; it goes through the shared
            // frame into that of the room where the new path ends.
            const V3 normal =
                M3::rotate(M3::rotate(copy.normal, *copyRoom->getInverseTransform()), *newRoom->getTransform());
            // The distance is now that of the redirected motion. The polygon is kept only along
            // with a hit object.
            record = X_LevelRuntimeCollisionInfo(redirected.position, normal, redirected.resultToStart, copy.hitObject,
                                                 redirected.room, motion.dot(motion),
                                                 copy.hitObject ? copy.polygon : nullptr);
        }
    }
    // Cleared even when no handler ran, so an object at rest is not processed again until
    // something marks it moved.
    m_moved = false;
}

// Moves the centre to the target through the exits, without stopping at level geometry. The order
// is walk, dispatch, tell the listeners, apply; the memberships are left to setPositionAndUpdate.
void X_LevelRuntimeObjectBase::setPosition(const V3& target, X_LevelRuntimeCollisionInfo& record, bool dispatch)
{
    resetRecordToCurrentPlace(record);
    const V3 d = target - m_transform.t;
    // A move without displacement still goes through while the moved mark is set, which is how a
    // newly contact-sensing object gets its first dispatch.
    if (!m_room || (std::fabs(d.x) <= kSmallestSquared && std::fabs(d.y) <= kSmallestSquared &&
                    std::fabs(d.z) <= kSmallestSquared && !m_moved)) {
        return;
    }
    m_sweptRooms.clear();
    m_lastMotion = d;
    {
        X_MessageLock lock;
        clearVisitedRooms();
        walkPath(m_room, m_room, m_transform.t, target, M43(), M43(), record);
    }
    reportSweepProblems(target, record, SweepResult::Clear);
    if (dispatch) {
        dispatchCollision(record, 0);
    }
    // Must come before applySweepResult: the displacement is measured from the old position in the
    // old room's frame, and both are replaced there.
    passMotionToListeners(record.startFramePosition - m_transform.t, m_listeners);
    applySweepResult(record);
}

void X_LevelRuntimeObjectBase::setPositionAndUpdate(const V3& target, X_LevelRuntimeCollisionInfo& record,
                                                    bool dispatch)
{
    setPosition(target, record, dispatch);
    // Needed after the move because the memberships still describe the old place; the call returns
    // early if nothing changed.
    updateRoomMemberships();
}
