/*
 * Keeps a contact-sensing sphere standing in a room and ties it to a movement source. The source's
 * move and turn callbacks place the sphere afresh at the source's origin, and the detach callback
 * takes it out of the level. Gathered contacts become single steps against the touched object.
 * setUp comes first, since the move and turn callbacks do nothing while the sphere is in no room.
 */
#include "cameras/X_CameraPathTestSphere.h"

#include "messages/X_ObjectIDImplementation.h"
#include "runtime/X_LevelRuntimeCollisionInfo.h"
#include "runtime/X_LevelRuntimeRecords.h"

#include "leveldb/X_CollisionMask.h"

#include <vector>

X_CameraPathTestSphere::~X_CameraPathTestSphere()
{
    release();
}

void X_CameraPathTestSphere::setUp(float radius, X_LevelRuntimeRoom* room, const V3& position, const M3& orientation,
                                   int flags)
{
    release();
    try {
        reinitialise(radius, room, position, orientation, flags);
        activate();
    } catch (...) {
        release();
        throw;
    }
}

void X_CameraPathTestSphere::activate()
{
    m_active = true;
    setSensesContacts(true);
    setTouchable(false);
}

void X_CameraPathTestSphere::release()
{
    m_active = false;
    X_LevelRuntimeSphereObjectBase::release();
}

X_CameraPathTestSphere::V3 X_CameraPathTestSphere::originOf(X_LevelRuntimeObjectBase& object)
{
    // The motion vector is in the object's own frame, so it is rotated before it is subtracted:
    // position (10, 0, 0), motion vector (0, 0, 2) and an unturned object give (10, 0, -2).
    return object.getPosition() - M3::rotate(object.getMotionVector(), object.getMatrix().R);
}

void X_CameraPathTestSphere::placeAtOriginOf(X_LevelRuntimeObjectBase& object)
{
    const V3 origin = originOf(object);
    const M43& there = object.getMatrix();
    // The object's room goes with the object's own position, so the sphere starts there and the
    // second call carries it to the origin.
    setInitialPosition(object.getRoom(), there.t, there.R);
    X_LevelRuntimeCollisionInfo record;
    setPositionAndUpdate(origin, record, false);
}

int X_CameraPathTestSphere::getClassID() const
{
    return X_ObjectIDImplementation<X_CameraPathTestSphere>::getClassID();
}

void X_CameraPathTestSphere::onCollision(const M43& transform, V3& motion, X_LevelRuntimeCollisionInfo& info, int)
{
    // Copied: the list belongs to the object and a step must not change it under the walk.
    const std::vector<X_LevelRuntimeContact> contacts = gatherContacts();
    for (const X_LevelRuntimeContact& contact : contacts) {
        X_LevelRuntimeObjectBase* object = contact.getObject();
        if (object != this && object->isTouchable() && object->hasCollisionGeometry()) {
            // A step against the object alone, the only time the probe collides with anything.
            const X_CollisionMask mask = getCollisionMask();
            setCollisionMask(X_CollisionMask::all);
            move(transform, motion, *object, contact.getTransform(), info);
            setCollisionMask(mask);
        }
    }
}

void X_CameraPathTestSphere::onMovementSourceDetached(X_LevelRuntimeObjectBase*)
{
    clearMovementSources();
    if (isInRoom()) {
        removeFromLevel();
    }
}

void X_CameraPathTestSphere::onMovementSourceMoved(X_LevelRuntimeObjectBase* source, const V3&)
{
    if (isInRoom()) {
        // Worked out from the source's present place, not by adding the delta, so rounding errors
        // do not pile up.
        placeAtOriginOf(*source);
    }
}

void X_CameraPathTestSphere::onMovementSourceRotated(X_LevelRuntimeObjectBase* source)
{
    // A turn alone shifts the origin too, because the motion vector turns with the object.
    if (isInRoom()) {
        placeAtOriginOf(*source);
    }
}
