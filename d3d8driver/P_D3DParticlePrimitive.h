#pragma once

// The particles of one material, as the Direct3D 8 driver draws them: each live particle a quad facing the camera,
// written into the buffer's device vertices and drawn through the output primitive with the shared quad indices.

#include "P_D3DMeshImplementation.h"

#include "P_Primitive.h"

#include "M_Matrix3Template.h"

class P_D3DDDVertexBuffer;
class P_D3DParticleBuffer;

class P_D3DParticlePrimitive final : public P_ParticlePrimitive
{
public:
    explicit P_D3DParticlePrimitive(P_CPUDriver* driver);
    ~P_D3DParticlePrimitive() override;

    P_Primitive* createDuplicate() override;
    void process(P_VirtualObject* object, int instanceIndex, P_SortBuffer* sortBuffer) override;

    // The viewer's right (row 0) and up (row 1) axes in the primitive's own space.
    M_Matrix3Template<float> billboardBasis(P_VirtualObject* object) const;
    // Four corners per particle, rotated in the basis plane and placed by the primitive's transform; two sort
    // entries per particle when a sort buffer is given; with lighting a normal toward the viewer.
    void writeVertices(const P_D3DParticleBuffer& particles, P_D3DDDVertexBuffer& vertices, unsigned count,
                       const M_Matrix3Template<float>& basis, P_VirtualObject* object, int instanceIndex,
                       P_SortBuffer* sortBuffer, const M_Vector3Template<float>& viewDirection,
                       const M_Vector3Template<float>& viewer, bool lighting) const;

    P_D3DMeshImplementation& getMeshImplementation() { return m_implementation; }

private:
    // Copies would share the device data; these only exist to forbid copying.
    P_D3DParticlePrimitive(const P_D3DParticlePrimitive& other);
    P_D3DParticlePrimitive& operator=(const P_D3DParticlePrimitive& other);

    P_D3DMeshImplementation m_implementation;
};
