#pragma once

// The small sphere that stands for the camera while a camera path or an attachment plays: the camera-path service
// moves it through the level along an absolute path, so that it crosses exits and meets walls; places it once at
// the parent of a parented path; or hangs it on a dynamic object, where it keeps itself at the object's origin as
// the object moves and turns. Other objects never find it: it senses contacts but cannot be touched. Main thread
// only.

#include "runtime/X_LevelRuntimeShapes.h"

class X_CameraPathTestSphere final : public X_LevelRuntimeSphereObjectBase
{
public:
    X_CameraPathTestSphere() = default;
    ~X_CameraPathTestSphere() override;
    X_CameraPathTestSphere(const X_CameraPathTestSphere&) = delete;
    X_CameraPathTestSphere& operator=(const X_CameraPathTestSphere&) = delete;

    // Releases, then stands in the room at the place with the placement flags, and activates. A failure releases
    // again and passes on.
    void setUp(float radius, X_LevelRuntimeRoom* room, const V3& position, const M3& orientation, int flags);
    void activate();
    void release();
    bool isActive() const { return m_active; }

    // Where a dynamic object's origin stands: its position less its motion vector carried into the world frame.
    static V3 originOf(X_LevelRuntimeObjectBase& object);
    // At the object's room and orientation, then moved to its origin without a collision test.
    void placeAtOriginOf(X_LevelRuntimeObjectBase& object);

    int getClassID() const override;
    // Every dynamic object it touches learns of the contact.
    void onCollision(const M43& transform, V3& motion, X_LevelRuntimeCollisionInfo& info, int mode) override;
    void onMovementSourceDetached(X_LevelRuntimeObjectBase* source) override;
    void onMovementSourceMoved(X_LevelRuntimeObjectBase* source, const V3& delta) override;
    void onMovementSourceRotated(X_LevelRuntimeObjectBase* source) override;

private:
    bool m_active = false;
};
