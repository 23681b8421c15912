/*
 * Gives three kinds of object their shape's set-up, release and room queries. Setting a shape
 * stores its values and flag first, then checkPlace tests the object where it stands, and a failed
 * test releases the object and rethrows. A sweep returns the level tree's cast result, an exit
 * test goes through touchesPortal, and touching planes pass through a scratch contact list that
 * toPlanes copies out. Capsule queries first turn the half axis by the object's matrix; points and
 * spheres share the sphere queries, one with a constant radius and the other with its stored one.
 */
#include "runtime/X_LevelRuntimeShapes.h"

#include "runtime/X_LevelRuntimeRoom.h"

#include "leveldb/X_LevelPolygon.h"
#include "levelimport/X_LevelDBImportBSP.h"
#include "levelimport/X_LevelDBImportExit.h"
#include "messages/X_ObjectIDImplementation.h"

#include "O_String.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace {
using V3 = M_Vector3Template<float>;

// "class " and the demangled class name, as the descriptions print the type.
std::os typeText(const X_LevelRuntimeObjectBase& object)
{
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter. When demangling
    // fails, the raw typeid name is printed instead. While a base class constructor is still
    // running, typeid names that class and not the derived one.
    const std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(object).name(), nullptr, nullptr, &status), std::free);
    return "class " + (status == 0 && name ? std::os(name.get()) : std::os(typeid(object).name()));
}

std::os format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::os format(const char* format, ...)
{
    // vsnprintf cuts longer text to 511 characters and the terminator, so a very long object name
    // shortens the description and cannot overrun the buffer.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// The portal test: the exit's hull, its normal and the outline's first point as the plane point.
bool touchesPortal(const X_LevelDBExit& exit, const V3& start, const V3& end, float radius, const V3* halfAxis)
{
    // An exit that is not passable counts as untouched, whatever the sweep, and its hull is never
    // looked at.
    if (!X_LevelRuntimeRoom::isPassable(&exit)) {
        return false;
    }
    // The cast is unchecked, so exits that reach this point must be X_LevelDBImportExit objects,
    // and their outline needs at least one point for front().
    const auto& hull = static_cast<const X_LevelDBImportExit&>(exit).getHull();
    const V3& q = exit.getOutline().front();
    // A null halfAxis selects the sphere test, which is how points and spheres call this; a
    // capsule passes its half axis already turned into the room's frame.
    return halfAxis ? X_LevelPolygon::sweptCapsuleTouches(hull, exit.getNormal(), q, *halfAxis, start, end, radius)
                    : X_LevelPolygon::sweptSphereTouches(hull, exit.getNormal(), q, start, end, radius);
}

void toPlanes(const std::vector<X_CollisionContact>& contacts, std::vector<X_LevelRuntimeContactPlane>& planes)
{
    // The caller's list is replaced, not extended, so no contacts leaves it empty.
    planes.clear();
    for (const X_CollisionContact& contact : contacts) {
        planes.push_back({contact.plane, contact.distance, contact.polygon, nullptr});
    }
}

// Stores nothing more: the shape is already set; checks the object's place in its room.
void checkPlace(X_LevelRuntimeObjectBase& object)
{
    // An object in no room has nothing to collide with, so its shape is accepted untested.
    if (!object.isInRoom()) {
        return;
    }
    // The memberships are brought up to date for the new shape before the place is judged.
    object.updateRoomMemberships();
    if (!object.isCurrentPlaceValid()) {
        const V3& p = object.getPosition();
        X_LevelRuntimeRoom* room = object.getRoom();
        // The text is built before the exception reaches setShape, whose release zeroes a
        // capsule's or sphere's size, so the message still shows the radius that did not fit.
        O_Exception::raise<X_LevelRuntimeObjectBase_Exception_InitialPositionCollides>(
            "%s initial position (%.02f %.02f %.02f) in room %s [%i] is not valid", object.describe().c_str(), p.x, p.y,
            p.z, o_printable(*room->getName()).c_str(), room->getIndex());
    }
}
} // namespace

// ---- capsule

X_LevelRuntimeCapsuleObjectBase::X_LevelRuntimeCapsuleObjectBase(float radius, const V3& halfAxis, int flags)
    : X_LevelRuntimeObjectBase(flags)
{
    // If this throws, the capsule's own destructor does not run, because its constructor never
    // finished; setShape has already released the object by then, and the language still destroys
    // the base part.
    setShape(radius, halfAxis);
}

X_LevelRuntimeCapsuleObjectBase::~X_LevelRuntimeCapsuleObjectBase()
{
    releaseShape();
}

void X_LevelRuntimeCapsuleObjectBase::reinitialise(float radius, const V3& halfAxis, int flags)
{
    release();
    X_LevelRuntimeObjectBase::reinitialise(flags);
    setShape(radius, halfAxis);
}

void X_LevelRuntimeCapsuleObjectBase::reinitialise(float radius, const V3& halfAxis, X_LevelRuntimeRoom* room,
                                                   const V3& position, const M3& rotation, int flags)
{
    // The old state goes first, then the base takes the new room and position, and the shape comes
    // last because its place check needs both.
    release();
    X_LevelRuntimeObjectBase::reinitialise(room, position, rotation, flags);
    setShape(radius, halfAxis);
}

void X_LevelRuntimeCapsuleObjectBase::releaseShape()
{
    // The flag makes a repeated call harmless, as when release is followed by the destructor.
    if (m_shapeSet) {
        m_radius = 0.0f;
        m_halfAxis = V3();
        m_shapeSet = false;
    }
}

void X_LevelRuntimeCapsuleObjectBase::release()
{
    releaseShape();
    X_LevelRuntimeObjectBase::release();
}

void X_LevelRuntimeCapsuleObjectBase::setShape(float radius, const V3& halfAxis)
{
    try {
        m_radius = radius;
        m_halfAxis = halfAxis;
        // Both the values and the flag must be set before the check: the place test may query the
        // shape, and releaseShape clears the values only while the flag is set.
        m_shapeSet = true;
        checkPlace(*this);
    } catch (...) {
        // The caller gets the original exception and an object without shape, not one left
        // standing in an invalid place.
        release();
        throw;
    }
}

void X_LevelRuntimeCapsuleObjectBase::setRadius(float radius)
{
    m_radius = radius;
    markMoved();
}

void X_LevelRuntimeCapsuleObjectBase::setHalfAxis(const V3& halfAxis)
{
    m_halfAxis = halfAxis;
    markMoved();
}

V3 X_LevelRuntimeCapsuleObjectBase::getTurnedHalfAxis() const
{
    return getMatrix().rotateDirection(m_halfAxis);
}

float X_LevelRuntimeCapsuleObjectBase::getBoundingRadius()
{
    // The farthest point of a capsule is the tip of a cap, and turning does not change that
    // distance, so the unturned axis will do: radius 10 with half axis (0, 0, 30) gives 40.
    return m_radius + m_halfAxis.length();
}

std::os X_LevelRuntimeCapsuleObjectBase::describe() const
{
    return format("Capsule <halfaxis=(%.02f %.02f %.02f) radius=%.02f, type=%s>", m_halfAxis.x, m_halfAxis.y,
                  m_halfAxis.z, m_radius, typeText(*this).c_str());
}

int X_LevelRuntimeCapsuleObjectBase::getClassID() const
{
    return X_ObjectIDImplementation<X_LevelRuntimeCapsuleObjectBase>::getClassID();
}

void X_LevelRuntimeCapsuleObjectBase::drawDebugShape(X_LevelRuntimeRoom* room, const M43& place, G_Color colour)
{
    // The axis is turned by the given place, not by the object's own matrix, so the shape can be
    // drawn somewhere other than where the object stands. The segment runs from centre minus w to
    // centre plus w.
    const V3 w = place.rotateDirection(m_halfAxis);
    room->addDebugCapsule(place.t - w, m_radius, place.t + w, colour);
}

int X_LevelRuntimeCapsuleObjectBase::sweepAgainstRoom(X_LevelDBImportBSP& tree, const V3& start, const V3& end,
                                                      X_CollisionHit& hit)
{
    // The half axis is turned once, by the current rotation, and holds for the whole sweep: the
    // capsule slides from start to end without turning.
    return tree.castCapsule(hit, start, end, m_radius, getTurnedHalfAxis(), getCollisionMask());
}

int X_LevelRuntimeCapsuleObjectBase::sweepThroughExit(X_LevelDBImportBSP&, X_LevelDBExit& exit, const V3& start,
                                                      const V3& end)
{
    const V3 w = getTurnedHalfAxis();
    return touchesPortal(exit, start, end, m_radius, &w) ? 1 : 0;
}

void X_LevelRuntimeCapsuleObjectBase::collectTouchingPlanes(X_LevelDBImportBSP& tree, const V3& position,
                                                            std::vector<X_LevelRuntimeContactPlane>& planes)
{
    // The scratch list is reused between queries to spare an allocation, so it is cleared first,
    // and its contents are copied into planes before returning because the next shape query
    // overwrites them.
    std::vector<X_CollisionContact>& contacts = queryScratch().shapeContacts;
    contacts.clear();
    tree.collectCapsuleContacts(position, m_radius, getTurnedHalfAxis(), getCollisionMask(), contacts);
    toPlanes(contacts, planes);
}

// ---- point

X_LevelRuntimePointObjectBase::X_LevelRuntimePointObjectBase(int flags) : X_LevelRuntimeObjectBase(flags)
{
    setShape();
}

X_LevelRuntimePointObjectBase::~X_LevelRuntimePointObjectBase()
{
    m_shapeSet = false;
}

X_LevelRuntimePointObjectBase& X_LevelRuntimePointObjectBase::operator=(const X_LevelRuntimePointObjectBase& other)
{
    // Without this test, self-assignment would release the object and then copy from its own
    // released state.
    if (this != &other) {
        release();
        X_LevelRuntimeObjectBase::operator=(other);
        setShape();
    }
    return *this;
}

void X_LevelRuntimePointObjectBase::reinitialise(int flags)
{
    release();
    X_LevelRuntimeObjectBase::reinitialise(flags);
    setShape();
}

void X_LevelRuntimePointObjectBase::release()
{
    m_shapeSet = false;
    X_LevelRuntimeObjectBase::release();
}

void X_LevelRuntimePointObjectBase::setShape()
{
    try {
        // A point has no size to store, so the flag is its whole shape; the place check still
        // applies and can throw.
        m_shapeSet = true;
        checkPlace(*this);
    } catch (...) {
        release();
        throw;
    }
}

std::os X_LevelRuntimePointObjectBase::describe() const
{
    return format("Point %s <type=%s>", o_printable(getName()).c_str(), typeText(*this).c_str());
}

int X_LevelRuntimePointObjectBase::sweepAgainstRoom(X_LevelDBImportBSP& tree, const V3& start, const V3& end,
                                                    X_CollisionHit& hit)
{
    // The constant radius lets a point use the sphere cast, so it stops 0.04 short of a surface it
    // meets head on.
    return tree.castSphere(hit, start, end, kRadius, getCollisionMask());
}

int X_LevelRuntimePointObjectBase::sweepThroughExit(X_LevelDBImportBSP&, X_LevelDBExit& exit, const V3& start,
                                                    const V3& end)
{
    return touchesPortal(exit, start, end, kRadius, nullptr) ? 1 : 0;
}

void X_LevelRuntimePointObjectBase::collectTouchingPlanes(X_LevelDBImportBSP& tree, const V3& position,
                                                          std::vector<X_LevelRuntimeContactPlane>& planes)
{
    std::vector<X_CollisionContact>& contacts = queryScratch().shapeContacts;
    contacts.clear();
    tree.collectSphereContacts(position, kRadius, getCollisionMask(), contacts);
    toPlanes(contacts, planes);
}

// ---- sphere

X_LevelRuntimeSphereObjectBase::X_LevelRuntimeSphereObjectBase(float radius, int flags)
    : X_LevelRuntimeObjectBase(flags)
{
    setShape(radius);
}

X_LevelRuntimeSphereObjectBase::X_LevelRuntimeSphereObjectBase(float radius, X_LevelRuntimeRoom* room,
                                                               const V3& position, const M3& rotation, int flags)
    : X_LevelRuntimeObjectBase(room, position, rotation, flags)
{
    // The base constructor has already received the room and position, so the check inside
    // setShape judges the sphere at that place.
    setShape(radius);
}

X_LevelRuntimeSphereObjectBase::~X_LevelRuntimeSphereObjectBase()
{
    releaseShape();
}

X_LevelRuntimeSphereObjectBase& X_LevelRuntimeSphereObjectBase::operator=(const X_LevelRuntimeSphereObjectBase& other)
{
    if (this == &other) {
        return *this;
    }
    release();
    X_LevelRuntimeObjectBase::operator=(other);
    // Copying also checks the place, so an assignment can throw and leave this sphere released.
    setShape(other.m_radius);
    // setShape has just turned the flag on; copying it keeps a sphere without a shape marked as
    // such in the copy.
    m_shapeSet = other.m_shapeSet;
    return *this;
}

void X_LevelRuntimeSphereObjectBase::reinitialise(float radius, int flags)
{
    release();
    X_LevelRuntimeObjectBase::reinitialise(flags);
    setShape(radius);
}

void X_LevelRuntimeSphereObjectBase::reinitialise(float radius, X_LevelRuntimeRoom* room, const V3& position,
                                                  const M3& rotation, int flags)
{
    release();
    X_LevelRuntimeObjectBase::reinitialise(room, position, rotation, flags);
    setShape(radius);
}

void X_LevelRuntimeSphereObjectBase::releaseShape()
{
    if (m_shapeSet) {
        m_radius = 0.0f;
        m_shapeSet = false;
    }
}

void X_LevelRuntimeSphereObjectBase::release()
{
    releaseShape();
    X_LevelRuntimeObjectBase::release();
}

void X_LevelRuntimeSphereObjectBase::setShape(float radius)
{
    try {
        m_radius = radius;
        // As with the capsule, the flag goes up before the check so that a failed check can clear
        // the radius through releaseShape.
        m_shapeSet = true;
        checkPlace(*this);
    } catch (...) {
        release();
        throw;
    }
}

void X_LevelRuntimeSphereObjectBase::setRadius(float radius)
{
    m_radius = radius;
    markMoved();
}

float X_LevelRuntimeSphereObjectBase::getBoundingRadius()
{
    return m_radius;
}

std::os X_LevelRuntimeSphereObjectBase::describe() const
{
    return format("Sphere %s <radius=%.02f, type=%s>", o_printable(getName()).c_str(), m_radius,
                  typeText(*this).c_str());
}

void X_LevelRuntimeSphereObjectBase::drawDebugShape(X_LevelRuntimeRoom* room, const M43& place, G_Color colour)
{
    room->addDebugSphere(place.t, m_radius, colour);
}

int X_LevelRuntimeSphereObjectBase::sweepAgainstRoom(X_LevelDBImportBSP& tree, const V3& start, const V3& end,
                                                     X_CollisionHit& hit)
{
    return tree.castSphere(hit, start, end, m_radius, getCollisionMask());
}

int X_LevelRuntimeSphereObjectBase::sweepThroughExit(X_LevelDBImportBSP&, X_LevelDBExit& exit, const V3& start,
                                                     const V3& end)
{
    // The null half axis asks for the sphere test; the tree is not needed, since the exit carries
    // its own hull.
    return touchesPortal(exit, start, end, m_radius, nullptr) ? 1 : 0;
}

void X_LevelRuntimeSphereObjectBase::collectTouchingPlanes(X_LevelDBImportBSP& tree, const V3& position,
                                                           std::vector<X_LevelRuntimeContactPlane>& planes)
{
    std::vector<X_CollisionContact>& contacts = queryScratch().shapeContacts;
    contacts.clear();
    tree.collectSphereContacts(position, m_radius, getCollisionMask(), contacts);
    toPlanes(contacts, planes);
}
