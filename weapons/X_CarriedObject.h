#pragma once

// What the objects a character carries share, a weapon set in a hand and an item worn on a bone: a sphere that takes
// part in no collision and stands where its owner stands, in the owner's rooms; the only attachment point of the
// 3D sounds and effects it starts; and a mesh drawn at a placement relative to it. Main thread only.

#include "runtime/X_LevelRuntimeShapes.h"

#include "audio/X_Receiver3DSound.h"
#include "effects/X_ParticleSystemReceiver.h"

class P_BaseObject;

class X_CarriedObject : public X_LevelRuntimeSphereObjectBase, public X_Receiver3DSound, public X_ParticleSystemReceiver
{
public:
    // Outside the rooms, radius 1.
    X_CarriedObject();
    ~X_CarriedObject() override;

    // The object itself, the empty name, is the only attachment point; it stands in its room at its transform.
    bool hasAttachmentPoint(const char* name) override;
    void getReceiverPlacement(X_LevelRuntimeRoom*& room, M43& transform) override;
    // The character's own transform: the running effects are carried along.
    void transformBy(const M43& transform) override;

protected:
    // The sphere reaches the placement's distance from the owner plus margin; it stands at the owner's place and
    // in the owner's rooms (nowhere while the owner is in none).
    void followOwner(X_LevelRuntimeObjectBase& owner, const M43& placement, float margin);
    // The mesh at the placement followed by this object's transform, its matrices marked changed.
    void placeMesh(P_BaseObject& mesh, const M43& placement);
    // Re-creates the sphere (radius 1, no collision class) outside the rooms.
    void resetSphere();
};
