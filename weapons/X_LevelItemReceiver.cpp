#include "weapons/X_LevelItemReceiver.h"

void X_LevelItemReceiver::setImplementation(X_LevelItemInterface* service)
{
    release();
    m_service = service;
    m_set = true;
}

void X_LevelItemReceiver::copy(const X_LevelItemReceiver& other)
{
    if (&other == this) {
        return;
    }
    release();
    // The other part's flag comes along: copying a part that holds nothing must not pass for a set one.
    m_service = other.m_service;
    m_set = other.m_set;
}

void X_LevelItemReceiver::release()
{
    if (m_set) {
        m_service = nullptr;
        m_set = false;
    }
}

X_LevelItemInterface& X_LevelItemReceiver::service() const
{
    if (!m_set || !m_service) {
        O_Exception::raise<X_LevelItemException_NoService>("X_LevelItemReceiver: no level-item service set");
    }
    return *m_service;
}

const X_SharedDBLevelItem*
X_LevelItemReceiver::checkCreateLevelItem(const X_LevelItemMessage_CreateLevelItem& message) const
{
    return service().checkCreateLevelItem(message);
}

void X_LevelItemReceiver::createLevelItem(const X_LevelItemMessage_CreateLevelItem& message, X_LevelRuntimeRoom* room,
                                          const M_Vector3Template<float>& position,
                                          const M_Matrix4x3Template<float>& transform) const
{
    service().createLevelItem(message, room, position, transform);
}
