#pragma once

// A projectile in flight: a sphere in the rooms that moves by its free ballistic motion. So far what the level
// objects ask of it: a projectile resting on a dynamic object that disappears falls from where it is. Main
// thread only.

#include "cameras/interface/X_CameraReceiver.h"
#include "runtime/X_BallisticMotion.h"
#include "runtime/X_LevelRuntimeShapes.h"

#include "messages/X_ObjectID.h"

// Its camera part is bound by whoever sets it up; unbound, CAM_ messages sent to it start nothing.
class X_Projectile final : public X_LevelRuntimeSphereObjectBase, public X_CameraReceiver
{
public:
    X_Projectile();
    ~X_Projectile() override;
    X_Projectile(const X_Projectile&) = delete;
    X_Projectile& operator=(const X_Projectile&) = delete;

    // Takes a number from the X_Projectile pool and places the sphere, resting; a second call releases first.
    void init(float radius, X_LevelRuntimeRoom* room, const V3& position, const M3& rotation);
    void release();

    // Restarts the free flight with this velocity under the motion's acceleration; the zero vector lets a
    // projectile that rested on something fall from rest.
    void restartWithVelocity(const V3& velocity);
    const X_BallisticMotion& getMotion() const { return m_motion; }
    X_BallisticMotion& accessMotion() { return m_motion; }

    X_ObjectID* getObjectID() override { return &m_id; }
    int getClassID() const override;

    // CAM_AnimateParented: a path around the projectile as it stands now.
    void onAnimateParented(const X_CameraMessage_AnimateParented& message);

private:
    X_ObjectID m_id;
    X_BallisticMotion m_motion;
};
