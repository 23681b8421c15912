/*
 * Forwards item checks and creations to the level-item service, fetching it anew on each call, so
 * a service set later is picked up.
 */
#include "weapons/X_LevelItemReceiver.h"

X_LevelItemInterface& X_LevelItemReceiver::service() const
{
    X_LevelItemInterface* items = getImplementation();
    // Tested here once for both forwarding methods, so neither dereferences a null service.
    if (!items) {
        O_Exception::raise<X_LevelItemException_NoService>("X_LevelItemReceiver: no level-item service set");
    }
    return *items;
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
