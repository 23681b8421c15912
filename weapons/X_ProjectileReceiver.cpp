#include "weapons/X_ProjectileReceiver.h"

#include "weapons/X_ProjectileMessage.h"

#include "O_Exception.h"

void X_ProjectileReceiver::setImplementation(X_ProjectileInterface* service)
{
    release();
    m_service = service;
    m_set = true;
}

void X_ProjectileReceiver::copy(const X_ProjectileReceiver& other)
{
    if (&other == this) {
        return;
    }
    release();
    // The other part's flag comes along: copying a part that holds nothing must not pass for a set one.
    m_service = other.m_service;
    m_set = other.m_set;
}

void X_ProjectileReceiver::release()
{
    if (m_set) {
        m_service = nullptr;
        m_set = false;
    }
}

int X_ProjectileReceiver::checkCreateProjectile(const X_ProjectileMessage_CreateProjectile& message) const
{
    if (!m_service) {
        O_Exception::raise<X_ProjectileException_ProjectileNotFound>("Projectile \"%s\" not found from database",
                                                                     message.getProjectileName().c_str());
    }
    return m_service->checkCreateProjectile(message);
}

void X_ProjectileReceiver::createProjectile(const X_ProjectileMessage_CreateProjectile& message, int owner,
                                            X_LevelRuntimeRoom* room, const M_Vector3Template<float>& validPosition,
                                            const M_Vector3Template<float>& startPosition,
                                            const M_Matrix3Template<float>& aim, bool sniperMode)
{
    if (m_service) {
        m_service->createProjectile(message, owner, room, validPosition, startPosition, aim, sniperMode);
    }
}

void X_ProjectileReceiver::createOwnerlessProjectile(const X_ProjectileMessage_CreateProjectile& message,
                                                     X_LevelRuntimeRoom* room,
                                                     const M_Vector3Template<float>& validPosition,
                                                     const M_Vector3Template<float>& startPosition,
                                                     const M_Matrix3Template<float>& aim)
{
    if (m_service) {
        m_service->createOwnerlessProjectile(message, room, validPosition, startPosition, aim);
    }
}
