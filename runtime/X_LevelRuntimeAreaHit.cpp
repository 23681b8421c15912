/*
 * Delivers explosions and alerts to the hit targets around a point. applyAreaHit gathers the
 * targets within the outer radius, weighs each by distance through areaHitFactor, and sends a
 * TestSphere from the centre toward each one; only a target with a free path gets its handler
 * called. During such a move the sphere's overrides decide which dynamic objects can stop it.
 * alertObjectsInRadius uses the same gathering but notifies every target found, without testing
 * the path or weighing the distance.
 */
#include "runtime/X_LevelRuntimeAreaHit.h"

#include "runtime/X_LevelRuntimeRoom.h"

#include "levelimport/X_LevelDBImportExit.h"
#include "levelimport/X_LevelDBImportRoom.h"
#include "messages/X_ObjectIDImplementation.h"

#include <cmath>

namespace {
using V3 = M_Vector3Template<float>;
using M3 = M_Matrix3Template<float>;
using M43 = M_Matrix4x3Template<float>;
} // namespace

int TestSphere::getClassID() const
{
    return X_ObjectIDImplementation<TestSphere>::getClassID();
}

void TestSphere::onCollision(const M43& transform, V3& motion, X_LevelRuntimeCollisionInfo& info, int)
{
    // Copied: a step may not run handlers, but the list belongs to the object and must not move under the walk.
    const std::vector<X_LevelRuntimeContact> contacts = gatherContacts();
    for (const X_LevelRuntimeContact& contact : contacts) {
        if (contact.getObject()->hasCollisionGeometry()) {
            moveAgainstDynamicObject(transform, motion, *contact.getObject(), contact.getTransform(), info);
        }
    }
}

void TestSphere::moveAgainstDynamicObject(const M43& T, V3& motion, X_LevelRuntimeObjectBase& object, const M43& F,
                                          X_LevelRuntimeCollisionInfo& record)
{
    // The ignored object is recognised by address, so the pointer has to be set anew for each
    // target.
    if (object.getAuxiliaryFlag() && &object != m_ignored) {
        move(T, motion, object, F, record, true);
    }
}

int TestSphere::reduceContactPlanes(X_LevelDBImportBSP& tree, const V3& position,
                                    std::vector<X_LevelRuntimeContactPlane>& planes)
{
    // Cleared before any return, so a result of 0 always comes with an empty list.
    planes.clear();
    // The room of the tree among the probe's room and its neighbours, else the probe's own.
    X_LevelRuntimeRoom* room = findRoomOfTree(tree);
    if (!room) {
        room = getRoom();
    }
    if (!room) {
        return 0;
    }
    // Built once from the room and the position; each object's own link transform is passed
    // alongside it below.
    const M43 M = contactPlaneFrame(*room, position);
    for (X_LevelRuntimeRoomMembership* link = room->getFirstObjectLink(); link; link = link->getNext()) {
        X_LevelRuntimeObjectBase* object = link->getObject();
        // A link may carry no object, and the probe itself can be among the room's members.
        if (object && object != this && object->isTouchable() && object->hasCollisionGeometry()) {
            collectObjectPlanes(M, *object, link->getTransform(), planes);
        }
    }
    return static_cast<int>(planes.size());
}

float areaHitFactor(const X_AreaHitDescription& description, float d)
{
    // Testing the outer radius first settles equal radii: a distance at that radius gives 0, and
    // the division below is never reached with a zero divisor.
    if (d >= description.outerRadius) {
        return 0.0f;
    }
    if (d <= description.innerRadius) {
        return description.innerValue;
    }
    // With radii 2 and 10, values 100 and 20 and a distance of 4, x is 0.25 and the result is 75 +
    // 5 = 80. Just inside the outer radius the result nears the outer value, then drops to 0 at
    // the radius itself.
    const float x = (d - description.innerRadius) / (description.outerRadius - description.innerRadius);
    return (1.0f - x) * description.innerValue + x * description.outerValue;
}

void applyAreaHit(X_ObjectID* attacker, X_LevelRuntimeRoom* room, const X_AreaHitDescription& description)
{
    if (!room || !description.centre) {
        return;
    }
    // The description only points to its centre. The copy keeps every target measured from the
    // same point, even if a handler changes the original.
    const V3 centre = *description.centre;
    // A list of this call's own: a target's handler may set off another area hit.
    std::vector<X_LevelRuntimeContact> contacts;
    gatherHitTargetsInSphere(room, centre, description.outerRadius, contacts);

    TestSphere probe(0);
    probe.setSensesContacts(true);
    probe.setTouchable(false);
    probe.place(room, centre, M3());
    probe.setCollisionMask(X_CollisionMask::single(2));
    X_LevelRuntimeCollisionInfo record;
    for (const X_LevelRuntimeContact& contact : contacts) {
        X_LevelRuntimeObjectBase* object = contact.getObject();
        // Asked at each target's turn, because the list was gathered before any handler ran and an
        // earlier handler may have changed the answer.
        if (!object->isHitTarget()) {
            continue;
        }
        // The contact's transform brings the target's position into the frame of the centre, so
        // the two can be subtracted even when the target stands in another room.
        const V3 p = contact.getTransform().transformPoint(object->getPosition());
        const V3 between = centre - p;
        const float factor = areaHitFactor(description, std::sqrt(between.dot(between)));
        // The target's own surface must not stop the probe short of its centre.
        probe.setIgnoredObject(object);
        // A true result means something stopped the probe, and the target is spared. A factor of 0
        // is not filtered out: the handler is still called with it.
        if (!probe.moveToward(p, record)) {
            object->onProjectileHit(attacker, factor, contact.getTransform(), room, centre, description);
        }
    }
    // The probe lives on this function's stack, so it must leave the room before it is destroyed.
    probe.removeFromLevel();
}

void alertObjectsInRadius(X_LevelRuntimeRoom* room, const V3& centre, float radius)
{
    std::vector<X_LevelRuntimeContact> contacts;
    gatherHitTargetsInSphere(room, centre, radius, contacts);
    for (const X_LevelRuntimeContact& contact : contacts) {
        contact.getObject()->onAlert();
    }
}
