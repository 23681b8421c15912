#pragma once

// The decal part of an object that leaves decals (a projectile, for D_CreateDecal): it holds the decal service and
// hands the check and the creation over to it unchanged. The service is observed, never owned; it outlives every
// object that holds it.

#include "effects/X_DecalInterface.h"
#include "messages/X_ReceiverPart.h"

class X_DecalReceiver : public X_ReceiverPart<X_DecalInterface>
{
public:
    // The service's answers and exceptions pass through unchanged; without a service both throw
    // X_DecalException_NoService.
    const X_SharedDBDecal* checkCreateDecal(const X_DecalMessage_CreateDecal& message) const;
    void createDecal(const X_DecalMessage_CreateDecal& message, X_LevelRuntimeRoom* room,
                     const M_Matrix4x3Template<float>& transform, const X_SharedDBSurfaceMaterial* material,
                     const M_Vector3Template<float>& offset) const;

private:
    X_DecalInterface& service() const;
};
