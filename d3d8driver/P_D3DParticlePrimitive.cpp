/*
 * Turns each live particle into a quad facing the camera, rewritten every time the primitive is
 * processed. process picks the Direct3D processing, has the particle buffer make its device
 * storage ready, fills the corners through writeVertices and attaches the vertex and shared index
 * buffers to the instance's output primitive, which draws them later. billboardBasis supplies the
 * axes in which the quads are spread. Corner order, triangle numbers and index pattern must agree
 * between this code and P_D3DParticleBuffer.
 */
#include "P_D3DParticlePrimitive.h"

#include "P_D3DOutputPrimitive.h"
#include "P_D3DParticleBuffer.h"
#include "P_D3DVirtualObject.h"

#include "P_Camera.h"
#include "P_Device.h"
#include "P_Material.h"
#include "P_PrimitiveInstance.h"
#include "P_SortBuffer.h"
#include "P_Statistics.h"
#include "P_VirtualObject.h"

#include "O_Exception.h"
#include "O_Memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

P_D3DParticlePrimitive::P_D3DParticlePrimitive(P_CPUDriver* driver) : P_ParticlePrimitive(driver)
{}

P_D3DParticlePrimitive::~P_D3DParticlePrimitive() = default;

// Takes over the driver and nothing else; createDuplicate relies on duplicate() for the rest.
P_D3DParticlePrimitive::P_D3DParticlePrimitive(const P_D3DParticlePrimitive& other)
    : P_ParticlePrimitive(other.getCPUDriver())
{}

// Assignment deliberately leaves the target as it is; use createDuplicate to obtain a copy.
P_D3DParticlePrimitive& P_D3DParticlePrimitive::operator=(const P_D3DParticlePrimitive&)
{
    return *this;
}

P_Primitive* P_D3DParticlePrimitive::createDuplicate()
{
    auto* copy = new (std::nothrow) P_D3DParticlePrimitive(getCPUDriver());
    if (!copy) {
        O_Exception::raise<O_MemoryException_Allocation>("P_D3DParticlePrimitive::createDuplicate - out of memory");
    }
    copy->duplicate(*this);
    return copy;
}

namespace {
// The last normal computed: without lighting the normals are not recomputed and keep it.
M_Vector3Template<float> s_normal(0.0f, 0.0f, 0.0f);

// Copies bytes because the vertex layout is known at run time only, so the address has no C++ type
// to assign through.
void store(BYTE* at, const void* data, std::size_t bytes)
{
    std::memcpy(at, data, bytes);
}
} // namespace

// Takes the camera's axes from world into object space, then multiplies by the inverse of this
// primitive's own R. writeVertices later sends every corner through m_transform, and the inverse
// cancels that turn for the quad's offsets, leaving them aligned to the camera while the
// particle's position is still transformed. Without a camera the world axes are used instead. The
// inversion works on a copy, so m_transform is unchanged.
M_Matrix3Template<float> P_D3DParticlePrimitive::billboardBasis(P_VirtualObject* object) const
{
    P_Camera* camera = object->getCamera();
    M_Matrix3Template<float> basis = camera ? camera->getObjectToWorld().R : M_Matrix3Template<float>::identity();
    basis = basis * object->getWorldToObject().R;
    M_Matrix3Template<float> own = m_transform.R;
    own.invert();
    return basis * own;
}

// The order matters: the processing decides the buffer usage, validation may replace the device
// buffer, and only then can it be locked, filled and attached. With no live particles, or without
// a material, output primitive or companion, it returns before touching the output primitive.
void P_D3DParticlePrimitive::process(P_VirtualObject* object, int instanceIndex, P_SortBuffer* sortBuffer)
{
    ++m_processingCounter;
    auto* particles = static_cast<P_D3DParticleBuffer*>(getParticleBuffer());
    const unsigned used = particles ? particles->getUsedCount() : 0;
    if (used == 0) {
        return;
    }
    P_PrimitiveInstance* instance = object->getPrimitiveInstance(instanceIndex);
    P_Material* material = instance->getMaterial();
    auto* output = static_cast<P_D3DOutputPrimitive*>(instance->getOutputPrimitive());
    auto* companion = static_cast<P_D3DVirtualObject*>(object->getDeviceDependentVirtualObject());
    if (!material || !output || !companion) {
        return;
    }
    const unsigned n = std::min(used, P_D3DParticleBuffer::kMaxQuads);
    if (used > n) {
        if (P_Device* device = P_Device::getDevice()) {
            device->runtimeVerbose("P_D3DParticlePrimitive - %u particles alive, %u drawn\n", used, n);
        }
    }
    // A quad is two triangles and four corners, so 100 drawn particles add 200 polygons and 400
    // vertices.
    P_Statistics::addPolygonsInViewVolume(int(2 * n));
    P_Statistics::m_verticesInViewVolume += int(4 * n);
    P_Statistics::m_verticesTransformed += int(4 * n);

    const M_Matrix3Template<float> basis = billboardBasis(object);

    P_D3DMeshImplementation::Processing processing;
    bool blending = false;
    P_D3DMeshImplementation::chooseProcessing(material, object, processing, blending, 0);
    const std::uint32_t usage = processing.software ? P_VertexFormat::VF_SOFTWARE : 0u;
    output->setD3DProcessing(true, processing.software, processing.lighting, processing.fogging,
                             processing.texturePipeline, processing.clipping, processing.tesselation, 0);
    output->setCullingMode(material->getBackfaceCullingMode());
    output->setPrimitiveKind(P_OutputPrimitive::KIND_TRIANGLES);

    // Invalidated first so that validation is asked afresh each time: the particle count and the
    // software choice can differ from the last call.
    particles->setValidationInvalid();
    particles->validateDeviceDependent(P_VertexFormat(0xFFFFFFFFu, 0xFFFFFFFFu), usage);

    ++P_Statistics::m_databaseVertexBufferUpdates;
    if (P_Device* device = P_Device::getDevice()) {
        device->runtimeVerbose("P_D3DParticlePrimitive - particle vb fill\n");
    }
    P_D3DDDVertexBuffer& vertices = particles->getDeviceBuffer();
    vertices.setUsedCount(4 * n);
    // Attached as a borrowed buffer, since the particle buffer owns it and fills it again next
    // time.
    output->setVertices(&vertices);
    // Both locks span the whole fill, because writeVertices takes the vertex address once and
    // writes through it to the end.
    particles->lock();
    vertices.lock();
    writeVertices(*particles, vertices, n, basis, object, instanceIndex, instance->isSorted() ? sortBuffer : nullptr,
                  companion->getViewDirection(), companion->getCameraPosition(), processing.lighting);
    vertices.unlock();
    particles->unlock();
    // Must use the same software flag as the usage passed to validation, so that the indices match
    // the vertex processing chosen.
    P_D3DDDIndexBuffer* indices = P_D3DParticleBuffer::getSharedIndexBuffer(processing.software);
    indices->setUsedCount(6 * n);
    output->setIndices(indices);
}

// Writes four consecutive vertices per particle, in the order the quad indices expect. viewer and
// viewDirection are combined directly with corners already passed through m_transform, so they
// must be in that same space. A null sortBuffer means no depth entries are made.
void P_D3DParticlePrimitive::writeVertices(const P_D3DParticleBuffer& particles, P_D3DDDVertexBuffer& vertices,
                                           unsigned count, const M_Matrix3Template<float>& basis,
                                           P_VirtualObject* object, int instanceIndex, P_SortBuffer* sortBuffer,
                                           const M_Vector3Template<float>& viewDirection,
                                           const M_Vector3Template<float>& viewer, bool lighting) const
{
    BYTE* base = vertices.getVertexAddress();
    const unsigned size = vertices.getVertexSize();
    const std::uint8_t normalOffset = vertices.getNormalOffset();
    const std::uint8_t diffuseOffset = vertices.getDiffuseOffset();
    const std::uint8_t uvOffset = vertices.getTextureCoordinateOffset(0);
    for (unsigned i = 0; i < count; ++i) {
        const P_D3DParticleBuffer::Particle& p = particles.getParticle(i);
        const float c = std::cos(p.angle), s = std::sin(p.angle);
        const float hw = 0.5f * p.width, hh = 0.5f * p.height;
        // Clockwise from the upper left, in the quad's own plane. Width 2 and height 4 give (-1,
        // 2), (1, 2), (1, -2), (-1, -2).
        const float offsets[4][2] = {{-hw, hh}, {hw, hh}, {hw, -hh}, {-hw, -hh}};
        M_Vector3Template<float> corners[4];
        for (int k = 0; k < 4; ++k) {
            // Spins the corner about the particle's centre before the camera axes are applied, so
            // the turn stays in the quad's plane. At a quarter turn (c = 0, s = 1) corner (-1, 2)
            // becomes (-2, -1).
            const float x = offsets[k][0] * c - offsets[k][1] * s;
            const float y = offsets[k][0] * s + offsets[k][1] * c;
            corners[k] = m_transform.transformPoint(basis.row[0] * x + basis.row[1] * y + p.position);
        }
        if (sortBuffer) {
            // Despite their names, near and far are the depth sums of the first and second
            // triangle, whichever lies closer. Corner depths 4, 4, 6, 6 give 14 for corners 0, 1,
            // 2 and 16 for corners 0, 2, 3.
            double near = 0.0, far = 0.0;
            for (int k : {0, 1, 2}) {
                near += double((corners[k] - viewer).dot(viewDirection));
            }
            for (int k : {0, 2, 3}) {
                far += double((corners[k] - viewer).dot(viewDirection));
            }
            // Triangle numbers follow the index buffer: particle 5 owns triangles 10 and 11, which
            // are indices 30 to 35.
            sortBuffer->addEntry(P_D3DMeshImplementation::sortDepth(near), object, instanceIndex, int(2 * i));
            sortBuffer->addEntry(P_D3DMeshImplementation::sortDepth(far), object, instanceIndex, int(2 * i + 1));
        }
        if (lighting) {
            // One normal serves all four corners and points from the particle's centre to the
            // viewer. An offset of (0, 0, 5) has squared length 25 and is scaled by -0.2 to (0, 0,
            // -1); a particle exactly at the viewer gets a zero normal, avoiding the division by
            // zero.
            const M_Vector3Template<float> toParticle = m_transform.transformPoint(p.position) - viewer;
            const float squared = toParticle.dot(toParticle);
            s_normal = squared > 0.0f ? toParticle * (-1.0f / std::sqrt(squared)) : M_Vector3Template<float>(0, 0, 0);
        }
        // Same corner order as offsets, so (u0, v0) lands on the upper left and (u1, v1)
        // diagonally opposite.
        const float uv[4][2] = {{p.u0, p.v0}, {p.u1, p.v0}, {p.u1, p.v1}, {p.u0, p.v1}};
        for (int k = 0; k < 4; ++k) {
            // Corner 2 of particle 3 is vertex 14, matching the base of 12 that the indices use
            // for quad 3.
            BYTE* v = base + (4 * i + unsigned(k)) * size;
            store(v, &corners[k], 12);
            // The position is at the start of the vertex; the other elements are written where the
            // buffer's format has them, as an absent one has no usable offset.
            if (normalOffset != P_D3DDDVertexBuffer::kAbsent) {
                store(v + normalOffset, &s_normal, 12);
            }
            if (diffuseOffset != P_D3DDDVertexBuffer::kAbsent) {
                store(v + diffuseOffset, &p.color, 4);
            }
            if (uvOffset != P_D3DDDVertexBuffer::kAbsent) {
                store(v + uvOffset, uv[k], 8);
            }
        }
    }
}
