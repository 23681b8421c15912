/*
 * Keeps a carried sphere at its owner's place and gives that placement to attached effects, sounds
 * and meshes. placeMesh builds on the matrix followOwner sets, so followOwner must run first for
 * the mesh to land at the owner's new place.
 */
#include "weapons/X_CarriedObject.h"

#include "P_BaseObject.h"

namespace {
constexpr float kSphereRadius = 1.0f;
// No collision class: a carried object is never hit and never blocks.
constexpr int kFlags = X_LevelRuntimeObjectBase::kNoCollisionClasses;
} // namespace

X_CarriedObject::X_CarriedObject() : X_LevelRuntimeSphereObjectBase(kSphereRadius, kFlags)
{}

X_CarriedObject::~X_CarriedObject() = default;

bool X_CarriedObject::hasAttachmentPoint(const char* name)
{
    return name && name[0] == '\0';
}

void X_CarriedObject::getReceiverPlacement(X_LevelRuntimeRoom*& room, M43& transform)
{
    room = getRoom();
    transform = getMatrix();
}

void X_CarriedObject::transformBy(const M43& transform)
{
    X_ParticleSystemReceiver::setTransform(transform);
}

void X_CarriedObject::followOwner(X_LevelRuntimeObjectBase& owner, const M43& placement, float margin)
{
    // An offset of (3, 4, 0) with margin 2 gives radius 7. The radius changes even while the owner
    // has no room, but place and memberships then stay as they were.
    setRadius(placement.t.length() + margin);
    if (owner.getRoom()) {
        place(owner.getRoom(), owner.getPosition(), owner.getMatrix().R);
        copyRoomMemberships(owner);
    }
}

void X_CarriedObject::placeMesh(P_BaseObject& mesh, const M43& placement)
{
    M43 placed;
    placed.multiply(placement, getMatrix());
    mesh.setLocalTransform(placed);
    mesh.invalidateMatrices();
}

void X_CarriedObject::resetSphere()
{
    X_LevelRuntimeSphereObjectBase::reinitialise(kSphereRadius, kFlags);
}
