/*
 * Both public calls go through service(), which asks for the held implementation each time, so a
 * receiver may exist without a service and fails only once a decal is checked or created.
 */
#include "effects/X_DecalReceiver.h"

X_DecalInterface& X_DecalReceiver::service() const
{
    X_DecalInterface* decals = getImplementation();
    if (!decals) {
        O_Exception::raise<X_DecalException_NoService>("X_DecalReceiver: no decal service set");
    }
    // Null was refused above, so callers use the reference without a test.
    return *decals;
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
