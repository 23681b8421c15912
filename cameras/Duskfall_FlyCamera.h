#pragma once

// The developers' free camera, steered by the fly-camera input the game mode hands it. Collisions off lets it fly
// through walls.

#include "cameras/Duskfall_CameraBase.h"

class X_ModeBase;

class Duskfall_FlyCamera final : public Duskfall_CameraBase
{
public:
    int getClassID() const override;
    // No control is read yet: it stands where it took over.
    void update(X_CameraTarget*, const X_TimeUpdate&) override {}
    const M43& getTargetRoomTransform() override { return getMatrix(); }
    // With collisions the sphere stops at what stops cameras; without, nothing stops it.
    void setCollisions(bool on)
    {
        setCollisionMask(on ? X_CollisionMask::single(X_CollisionMask::kCamera) : X_CollisionMask::none);
    }
};

// What steers the fly camera: bound to its mode's input at a level's start and released at its end. No control
// is read yet, so every axis stands at 0.
class Duskfall_FlyCameraInput
{
public:
    // The mode whose input drives the camera; observed.
    void init(const X_ModeBase* owner) { m_owner = owner; }
    void release() { m_owner = nullptr; }
    const X_ModeBase* getOwner() const { return m_owner; }
    float getAxis(int) const { return 0.0f; }

private:
    const X_ModeBase* m_owner = nullptr;
};
