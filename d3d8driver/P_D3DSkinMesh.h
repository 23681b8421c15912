#pragma once

// A skinned mesh of the Direct3D 8 driver, built by its CPU driver.

#include "P_D3DMeshImplementation.h"

#include "P_Primitive.h"

class P_D3DSkinMesh final : public P_SkinMesh
{
public:
    P_D3DSkinMesh(P_CPUDriver* driver, P_VertexFormat format);
    ~P_D3DSkinMesh() override;

    P_Primitive* createDuplicate() override;
    void process(P_VirtualObject* object, int instanceIndex, P_SortBuffer* sortBuffer) override;

    P_D3DMeshImplementation& getMeshImplementation() { return m_implementation; }

private:
    // Copies would share the device data; these only exist to forbid copying.
    P_D3DSkinMesh(const P_D3DSkinMesh& other);
    P_D3DSkinMesh& operator=(const P_D3DSkinMesh& other);

    P_D3DMeshImplementation m_implementation;
};
