#pragma once

// The projectile part of an object that makes projectiles on request: it holds the projectile service and
// passes the checks and requests of the projectile messages to it. The service is observed, never owned; it
// outlives every object that holds it.

#include "M_Matrix3Template.h"
#include "M_Vector3Template.h"

#include "weapons/X_ProjectileInterface.h"

class X_LevelRuntimeRoom;
class X_ProjectileMessage_CreateProjectile;

class X_ProjectileReceiver
{
public:
    X_ProjectileReceiver() = default;
    ~X_ProjectileReceiver() { release(); }
    // Objects copy their parts with copy(), never through C++ copying.
    X_ProjectileReceiver(const X_ProjectileReceiver&) = delete;
    X_ProjectileReceiver& operator=(const X_ProjectileReceiver&) = delete;

    // Releases the part, then holds the service.
    void setImplementation(X_ProjectileInterface* service);
    // Takes the other part's service; nothing when other is this part.
    void copy(const X_ProjectileReceiver& other);
    // Forgets the service, when one is held.
    void release();

    bool isSet() const { return m_set; }
    X_ProjectileInterface* getImplementation() const { return m_service; }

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

private:
    X_ProjectileInterface* m_service = nullptr;
    bool m_set = false;
};
