#pragma once

// The decal part of an object that leaves decals (a projectile, for D_CreateDecal): it holds the decal service and
// hands the check and the creation over to it unchanged. The service is observed, never owned; it outlives every
// object that holds it.

#include "effects/X_DecalInterface.h"

class X_DecalReceiver
{
public:
    X_DecalReceiver() = default;
    ~X_DecalReceiver() { release(); }
    // Objects copy their parts with copy(), never through C++ copying.
    X_DecalReceiver(const X_DecalReceiver&) = delete;
    X_DecalReceiver& operator=(const X_DecalReceiver&) = delete;

    // Releases the part, then holds the service.
    void setImplementation(X_DecalInterface* service);
    // Takes the other part's service; nothing when other is this part.
    void copy(const X_DecalReceiver& other);
    // Forgets the service, when one is held.
    void release();

    bool isSet() const { return m_set; }
    X_DecalInterface* getImplementation() const { return m_service; }

    // The service's answers and exceptions pass through unchanged; without a service both throw
    // X_DecalException_NoService.
    const X_SharedDBDecal* checkCreateDecal(const X_DecalMessage_CreateDecal& message) const;
    void createDecal(const X_DecalMessage_CreateDecal& message, X_LevelRuntimeRoom* room,
                     const M_Matrix4x3Template<float>& transform, const X_SharedDBSurfaceMaterial* material,
                     const M_Vector3Template<float>& offset) const;

private:
    X_DecalInterface& service() const;

    X_DecalInterface* m_service = nullptr;
    bool m_set = false;
};
