/*
 * Measures how far the player camera can travel towards a goal, and narrows its collisions to
 * dynamic objects that block characters. predictReach moves the camera itself as a probe, starting
 * at the prediction radius and shrinking near contact planes, and the restore object puts it back.
 * onCollision and reduceContactPlanes pick out the dynamic objects, and each leaves the
 * blocksCharacters test to a helper. The two helpers must agree, or planes would be gathered for
 * objects the camera passes through.
 */
#include "cameras/Duskfall_PlayerCamera.h"

#include "messages/X_ObjectIDImplementation.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "scripting/X_LevelRuntimeDynamicObject.h"
#include "settings/Duskfall_CameraConfig.h"

#include "leveldb/X_LevelDBExit.h"

#include <algorithm>

namespace {

// Puts the camera back as it stood, radius included, however the probe ends.
class PlayerCameraProbeRestore
{
public:
    explicit PlayerCameraProbeRestore(Duskfall_PlayerCamera& camera)
        : m_camera(camera), m_room(camera.getRoom()), m_place(camera.getMatrix()), m_radius(camera.getRadius())
    {}
    // Runs after predictReach has worked out its return value. m_record isn't put back and keeps
    // the last probe move.
    ~PlayerCameraProbeRestore()
    {
        m_camera.setRadius(m_radius);
        m_camera.place(m_room, m_place.t, m_place.R);
    }
    PlayerCameraProbeRestore(const PlayerCameraProbeRestore&) = delete;
    PlayerCameraProbeRestore& operator=(const PlayerCameraProbeRestore&) = delete;

private:
    Duskfall_PlayerCamera& m_camera;
    X_LevelRuntimeRoom* m_room;
    X_LevelRuntimeObjectBase::M43 m_place;
    float m_radius;
};

} // namespace

float Duskfall_PlayerCamera::distanceToSegment(const V3& point, const V3& a, const V3& b)
{
    const V3 d = b - a;
    const float dd = d.dot(d);
    // A segment of no length counts as the point a, which avoids a division by zero. From (0,0,0)
    // to (2,0,0), the point (3,1,0) gives 6 / 4 = 1.5, clamped to 1, so the distance is to b,
    // about 1.41.
    float t = dd == 0.0f ? 0.0f : (point - a).dot(d) / dd;
    t = std::clamp(t, 0.0f, 1.0f);
    return (a + d * t - point).length();
}

float Duskfall_PlayerCamera::predictReach(const V3& goal)
{
    const V3 start = getPosition();
    const float ownRadius = getRadius();
    const PlayerCameraProbeRestore restore(*this);
    setRadius(m_settings->getCollisionPredictionSphereRadius());
    const unsigned iterations = m_settings->getMaximumPredictionIterations();
    V3 g = goal;
    float travelled = 0.0f;
    const auto probeTo = [&]() {
        const V3 from = getPosition();
        const bool hit = moveWithoutCollisions(g, m_record);
        // The move can end in another frame, so the goal is carried into it, while the length is
        // measured in the frame the move began in.
        g = m_record.startToResult.transformPoint(g);
        travelled += (m_record.startFramePosition - from).length();
        return hit;
    };
    bool finalMove = true;
    for (unsigned n = 0;;) {
        float nearest = X_LevelRuntimeCollisionInfo::kNoHit;
        const V3 position = getPosition();
        const float radius = getRadius();
        for (const X_LevelRuntimeContactPlane& plane : gatherContactPlanes()) {
            // The foot of the sphere's centre on the plane. With radius 0.5 and a gap of 0.1 it
            // lies 0.6 away; a way along the plane keeps that 0.6, one through the foot gives 0.
            const V3 onPlane = position - plane.plane.getNormal() * (radius + plane.distance);
            nearest = std::min(nearest, distanceToSegment(onPlane, position, g));
        }
        const float shrunk = 0.98f * nearest;
        // Leaves for the last move at ownRadius once the gap is too tight or the rounds run out; a
        // limit of 1 goes there without a wide probe.
        if (shrunk < ownRadius || ++n >= iterations) {
            break;
        }
        if (nearest < radius) {
            // nearest is at least ownRadius and below radius here, so the divisor is positive and
            // f stays below 1. With ownRadius 0.2, radius 0.6, nearest 0.4 and 2 to go, f is 0.5,
            // delta 0.208 and the new length 1.104.
            const float f = (nearest - ownRadius) / (radius - ownRadius);
            V3 direction = g - position;
            direction.normalize();
            const float delta = radius - shrunk;
            const float length = (g - position).length();
            g = position + direction * ((length - delta) * f + delta);
            setRadius(shrunk);
        }
        // A move that meets nothing has reached g, so no narrower one is needed. A hit goes round
        // again from where it stopped.
        if (!probeTo() || !(getRadius() > ownRadius)) {
            finalMove = false;
            break;
        }
    }
    if (finalMove) {
        setRadius(ownRadius);
        probeTo();
    }
    return std::min(travelled, (goal - start).length());
}

void Duskfall_PlayerCamera::onCollision(const M43& transform, V3& motion, X_LevelRuntimeCollisionInfo& info, int mode)
{
    const int dynamicObjectClass = X_ObjectIDImplementation<X_LevelRuntimeDynamicObject>::getClassID();
    // The pushes clip the motion against one object each and gather nothing, so the list stays put.
    for (const X_LevelRuntimeContact& contact : gatherContacts()) {
        X_LevelRuntimeObjectBase* object = contact.getObject();
        if (object != this && object->getClassID() == dynamicObjectClass) {
            collideWithDynamicObject(transform, motion, *static_cast<X_LevelRuntimeDynamicObject*>(object),
                                     contact.getTransform(), info, mode);
        }
    }
}

void Duskfall_PlayerCamera::collideWithDynamicObject(const M43& transform, V3& motion,
                                                     X_LevelRuntimeDynamicObject& object, const M43& contactTransform,
                                                     X_LevelRuntimeCollisionInfo& info, int)
{
    if (object.blocksCharacters()) {
        X_LevelRuntimeSphereObjectBase::move(transform, motion, object, contactTransform, info);
    }
}

int Duskfall_PlayerCamera::reduceContactPlanes(X_LevelDBImportBSP& tree, const V3& position,
                                               std::vector<X_LevelRuntimeContactPlane>& planes)
{
    // Whatever the list held is dropped: it ends up with planes of dynamic objects alone, or empty
    // when there is no room to search.
    planes.clear();
    // The tree is the camera's room's or a neighbour's: the plane gathering goes no further before asking. A tree
    // of neither gathers the camera's own room's objects.
    X_LevelRuntimeRoom* room = findRoomOfTree(tree);
    if (!room) {
        room = getRoom();
    }
    if (!room) {
        return 0;
    }
    const M43 working = contactPlaneFrame(*room, position);
    const int dynamicObjectClass = X_ObjectIDImplementation<X_LevelRuntimeDynamicObject>::getClassID();
    for (X_LevelRuntimeRoomMembership* link = room->getFirstObjectLink(); link; link = link->getNext()) {
        X_LevelRuntimeObjectBase* object = link->getObject();
        if (object && object != this && object->isTouchable() && object->getClassID() == dynamicObjectClass) {
            addDynamicObjectPlanes(working, *static_cast<X_LevelRuntimeDynamicObject*>(object), link->getTransform(),
                                   planes);
        }
    }
    return static_cast<int>(planes.size());
}

void Duskfall_PlayerCamera::addDynamicObjectPlanes(const M43& transform, X_LevelRuntimeDynamicObject& object,
                                                   const M43& membershipTransform,
                                                   std::vector<X_LevelRuntimeContactPlane>& planes)
{
    if (object.blocksCharacters()) {
        collectObjectPlanes(transform, object, membershipTransform, planes);
    }
}
