#pragma once

// The projectile part of an object that makes projectiles on request: it holds the projectile service and
// passes the checks and requests of the projectile messages to it. The service is observed, never owned; it
// outlives every object that holds it.

#include "M_Matrix3Template.h"
#include "M_Vector3Template.h"

#include "messages/X_ReceiverPart.h"
#include "weapons/X_ProjectileInterface.h"

class X_LevelRuntimeRoom;
class X_ProjectileMessage_CreateProjectile;

class X_ProjectileReceiver : public X_ReceiverPart<X_ProjectileInterface>
{
public:
    // The service's check of a line addressed to the owner: the count. Without a service no projectile exists,
    // so the check throws X_ProjectileException_ProjectileNotFound as the service would.
    int checkCreateProjectile(const X_ProjectileMessage_CreateProjectile& message) const;
    // Passes the request on unchanged; nothing without a service.
    void createProjectile(const X_ProjectileMessage_CreateProjectile& message, int owner, X_LevelRuntimeRoom* room,
                          const M_Vector3Template<float>& validPosition, const M_Vector3Template<float>& startPosition,
                          const M_Matrix3Template<float>& aim, bool sniperMode);
    void createOwnerlessProjectile(const X_ProjectileMessage_CreateProjectile& message, X_LevelRuntimeRoom* room,
                                   const M_Vector3Template<float>& validPosition,
                                   const M_Vector3Template<float>& startPosition, const M_Matrix3Template<float>& aim);
};
