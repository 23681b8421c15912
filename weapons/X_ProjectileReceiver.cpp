#include "weapons/X_ProjectileReceiver.h"

void X_ProjectileReceiver::setImplementation(X_ProjectileImplementation* service)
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
