/*
 * Tests a start point by placing a temporary capsule there and moving it through the level's own
 * collision code. The static test first asks whether the whole capsule fits, then shrinks the
 * probe to a sphere and moves it in two steps, from the point to just above the floor and on to
 * the capsule's centre. During a move, onCollision hands the gathered contacts to
 * moveAgainstObject, which lets only blocking dynamic objects clip the motion. The first step that
 * fails ends the test with an exception.
 */
#include "gamemode/Duskfall_StartPointTestCapsule.h"

#include "gamemode/Duskfall_GameMode.h"

#include "leveldb/X_LevelDBRoom.h"
#include "messages/X_ObjectIDImplementation.h"
#include "runtime/X_LevelRuntimeCollisionInfo.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "scripting/X_LevelRuntimeDynamicObject.h"

#include "O_Exception.h"
#include "O_String.h"

#include <cmath>

namespace {

// The clearance kept above the floor, so that the probe starts off the polygon the point lies on.
constexpr float kLift = 0.05f;

// Never returns, which lets test go on without a return after each call. A missing room or level
// record gives an empty room name in the text.
[[noreturn]] void fail(const char* what, const char* startpointName, X_LevelRuntimeRoom* room)
{
    const X_LevelDBRoom* dbRoom = room ? room->getLevelDBRoom() : nullptr;
    O_Exception::raise<Duskfall_GameModeException_StartpointInside>(
        "%s(startpoint \"%s\", room \"%s\")", what, o_printable(startpointName).c_str(),
        o_printable(dbRoom ? dbRoom->getName() : std::os()).c_str());
}

} // namespace

Duskfall_StartPointTestCapsule::Duskfall_StartPointTestCapsule(float radius, const V3& halfAxis)
    : X_LevelRuntimeCapsuleObjectBase(radius, halfAxis, 0)
{
    setSensesContacts(true);
    setTouchable(true);
}

// The probe in test is a local variable, so this release also runs when a failed step throws.
Duskfall_StartPointTestCapsule::~Duskfall_StartPointTestCapsule()
{
    release();
}

float Duskfall_StartPointTestCapsule::getBoundingRadius()
{
    const V3& halfAxis = getHalfAxis();
    return std::sqrt(halfAxis.dot(halfAxis)) + getRadius();
}

int Duskfall_StartPointTestCapsule::getClassID() const
{
    return X_ObjectIDImplementation<Duskfall_StartPointTestCapsule>::getClassID();
}

void Duskfall_StartPointTestCapsule::onCollision(const M43& transform, V3& motion, X_LevelRuntimeCollisionInfo& info,
                                                 int)
{
    // Copied: the list belongs to the probe and must stay put while the steps clip the motion.
    const std::vector<X_LevelRuntimeContact> contacts = gatherContacts();
    for (const X_LevelRuntimeContact& contact : contacts) {
        moveAgainstObject(transform, motion, *contact.getObject(), contact.getTransform(), info);
    }
}

// The cast gives null for anything that is not a dynamic object, so such contacts are passed over
// just like dynamic ones that let characters through.
void Duskfall_StartPointTestCapsule::moveAgainstObject(const M43& T, V3& motion, X_LevelRuntimeObjectBase& other,
                                                       const M43& F, X_LevelRuntimeCollisionInfo& record)
{
    const auto* dynamic = dynamic_cast<const X_LevelRuntimeDynamicObject*>(&other);
    if (dynamic && dynamic->blocksCharacters()) {
        move(T, motion, other, F, record, false);
    }
}

void Duskfall_StartPointTestCapsule::test(const char* startpointName, X_LevelRuntimeRoom* room, const M43& transform,
                                          float radius, const V3& halfAxis)
{
    Duskfall_StartPointTestCapsule probe(radius, halfAxis);
    const V3& position = transform.t;
    const V3 up = transform.R.row[1];
    // The start point lies at the feet. With a half axis of length 0.6 and a radius of 0.4 the
    // centre is 1.05 above it, which leaves kLift under an upright capsule.
    const V3 centre = position + up * (std::sqrt(halfAxis.dot(halfAxis)) + radius + kLift);
    if (!probe.isValidPlace(room, centre, transform.R)) {
        fail("Startpoint position invalid", startpointName, room);
    }

    // A sphere lifted off the floor without collisions must stay in the start point's room ...
    const X_CollisionMask mask = probe.getCollisionMask();
    // A zero half axis turns the capsule into a sphere, which can start at the point itself and
    // follow the centre line.
    probe.setHalfAxis(V3());
    probe.setCollisionMask(X_CollisionMask());
    probe.setInitialPosition(room, position, transform.R);
    X_LevelRuntimeCollisionInfo lift;
    probe.moveTo(position + up * (radius + kLift), lift);
    if (lift.room != room->getLevelDBRoom()) {
        fail("Startpoint above floor translation collided", startpointName, room);
    }

    // ... and then reach the capsule's centre without meeting anything or leaving the room.
    probe.setCollisionMask(mask);
    // A fresh record, so that the room compared below comes from this move and not from the lift.
    // In the example above the sphere rises from 0.45 to 1.05.
    X_LevelRuntimeCollisionInfo rise;
    const bool collided = probe.moveToward(centre, rise);
    probe.setHalfAxis(halfAxis);
    if (collided) {
        fail("Startpoint to capsule center translation collided", startpointName, room);
    }
    if (rise.room != room->getLevelDBRoom()) {
        fail("Startpoint to capsule center translation crossed an exit", startpointName, room);
    }
}
