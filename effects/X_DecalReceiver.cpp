#include "effects/X_DecalReceiver.h"

void X_DecalReceiver::setImplementation(X_DecalInterface* service)
{
    release();
    m_service = service;
    m_set = true;
}

void X_DecalReceiver::copy(const X_DecalReceiver& other)
{
    if (&other == this) {
        return;
    }
    release();
    // The other part's flag comes along: copying a part that holds nothing must not pass for a set one.
    m_service = other.m_service;
    m_set = other.m_set;
}

void X_DecalReceiver::release()
{
    if (m_set) {
        m_service = nullptr;
        m_set = false;
    }
}

X_DecalInterface& X_DecalReceiver::service() const
{
    if (!m_set || !m_service) {
        O_Exception::raise<X_DecalException_NoService>("X_DecalReceiver: no decal service set");
    }
    return *m_service;
}

const X_SharedDBDecal* X_DecalReceiver::checkCreateDecal(const X_DecalMessage_CreateDecal& message) const
{
    return service().checkCreateDecal(message);
}

void X_DecalReceiver::createDecal(const X_DecalMessage_CreateDecal& message, X_LevelRuntimeRoom* room,
                                  const M_Matrix4x3Template<float>& transform,
                                  const X_SharedDBSurfaceMaterial* material,
                                  const M_Vector3Template<float>& offset) const
{
    service().createDecal(message, room, transform, material, offset);
}
