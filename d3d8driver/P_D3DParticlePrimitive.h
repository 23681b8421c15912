#pragma once

// The particles of one material, as the Direct3D 8 driver draws them. For now they are processed without drawing.

#include "P_D3DMeshImplementation.h"

#include "P_Primitive.h"

class P_D3DParticlePrimitive final : public P_ParticlePrimitive
{
public:
    explicit P_D3DParticlePrimitive(P_CPUDriver* driver);
    ~P_D3DParticlePrimitive() override;

    P_Primitive* createDuplicate() override;
    void process(P_VirtualObject* object, int instanceIndex, P_SortBuffer* sortBuffer) override;

    P_D3DMeshImplementation& getMeshImplementation() { return m_implementation; }

private:
    // Copies would share the device data; these only exist to forbid copying.
    P_D3DParticlePrimitive(const P_D3DParticlePrimitive& other);
    P_D3DParticlePrimitive& operator=(const P_D3DParticlePrimitive& other);

    P_D3DMeshImplementation m_implementation;
};
