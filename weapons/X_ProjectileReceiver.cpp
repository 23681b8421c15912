/*
 * Forwards projectile checks and requests to the service this part holds, asking getImplementation
 * for it on each call. A missing service has two outcomes: the check throws, while the two create
 * calls do nothing.
 */
#include "weapons/X_ProjectileReceiver.h"

#include "weapons/X_ProjectileMessage.h"

#include "O_Exception.h"
#include "O_String.h"

int X_ProjectileReceiver::checkCreateProjectile(const X_ProjectileMessage_CreateProjectile& message) const
{
    X_ProjectileInterface* projectiles = getImplementation();
    if (!projectiles) {
        // Uses the exception type and wording that X_ProjectileImplementation uses for an unknown
        // name, so one handler covers both cases. The call below relies on raise not returning, as
        // the pointer is null here.
        O_Exception::raise<X_ProjectileException_ProjectileNotFound>("Projectile \"%s\" not found from database",
                                                                     o_printable(message.getProjectileName()).c_str());
    }
    return projectiles->checkCreateProjectile(message);
}

void X_ProjectileReceiver::createProjectile(const X_ProjectileMessage_CreateProjectile& message, int owner,
                                            X_LevelRuntimeRoom* room, const M_Vector3Template<float>& validPosition,
                                            const M_Vector3Template<float>& startPosition,
                                            const M_Matrix3Template<float>& aim, bool sniperMode)
{
    // A request without a service is dropped silently; with no return value, the caller cannot
    // tell.
    if (X_ProjectileInterface* projectiles = getImplementation()) {
        projectiles->createProjectile(message, owner, room, validPosition, startPosition, aim, sniperMode);
    }
}

void X_ProjectileReceiver::createOwnerlessProjectile(const X_ProjectileMessage_CreateProjectile& message,
                                                     X_LevelRuntimeRoom* room,
                                                     const M_Vector3Template<float>& validPosition,
                                                     const M_Vector3Template<float>& startPosition,
                                                     const M_Matrix3Template<float>& aim)
{
    // No owner number passes through here; how an ownerless shot is marked is left to the service.
    if (X_ProjectileInterface* projectiles = getImplementation()) {
        projectiles->createOwnerlessProjectile(message, room, validPosition, startPosition, aim);
    }
}
