/*
 * Keeps every primitive on a global list and stamps each one from a rising counter when it is
 * drawn, so that the device copies of the one drawn longest ago can be freed first. The base class
 * passes drawing requests on to the output primitive held by the object's instance, which must
 * have been created before render or recycle has any effect. The mesh, particle and line classes
 * own buffers made by the CPU driver and forward their element access and device-copy handling to
 * them. Meshes also find their bounding boxes by scanning the used vertices.
 */
#include "P_Primitive.h"

#include "P_Buffer.h"
#include "P_CPUDriver.h"
#include "P_Driver.h"
#include "P_DriverException.h"
#include "P_OutputPrimitive.h"
#include "P_PrimitiveInstance.h"
#include "P_VirtualObject.h"

#include <algorithm>

namespace {
P_Primitive* s_firstPrimitive = nullptr;
P_Primitive* s_lastPrimitive = nullptr;
// Counts markDrawn calls rather than frames, so primitives drawn within one frame are still
// ordered among themselves.
unsigned s_drawCounter = 0;
unsigned s_renderStart = 0; // the draw counter when the outermost scene render began
int s_renderDepth = 0;

// Derived constructors call this in the base initializer, which runs before their members are
// initialized, so a null driver raises before any buffer is requested through it.
P_CPUDriver* requireDriver(P_CPUDriver* driver)
{
    if (!driver) {
        O_Exception::raise<P_DriverException_Failed>("P_Primitive - a primitive needs a CPU driver");
    }
    return driver;
}
} // namespace

P_Primitive::P_Primitive(P_CPUDriver* driver) : m_cpuDriver(driver)
{
    // Appends at the tail. The old tail, or the head when the list is empty, must be linked to
    // this primitive before the tail pointer moves on.
    m_previous = s_lastPrimitive;
    (s_lastPrimitive ? s_lastPrimitive->m_next : s_firstPrimitive) = this;
    s_lastPrimitive = this;
}

// A missing neighbour means this primitive was the head or the tail, so that list end is moved
// instead; removing the sole element leaves both ends null.
P_Primitive::~P_Primitive()
{
    (m_previous ? m_previous->m_next : s_firstPrimitive) = m_next;
    (m_next ? m_next->m_previous : s_lastPrimitive) = m_previous;
}

// Copies nothing, because the list links, the driver and the draw stamp belong to the individual
// primitive.
void P_Primitive::duplicate(const P_Primitive&)
{}

void P_Primitive::createOutputPrimitive(P_VirtualObject* object, int instanceIndex)
{
    P_PrimitiveInstance* instance = object->getPrimitiveInstance(instanceIndex);
    // An output primitive that already exists is kept, so the scene can call this before each
    // draw.
    if (!instance || instance->getOutputPrimitive()) {
        return;
    }
    P_Driver* driver = P_Driver::m_initializedDriver;
    if (!driver) {
        O_Exception::raise<P_DriverException_Failed>("P_Primitive::createOutputPrimitive - no initialised driver");
    }
    P_OutputPrimitive* primitive = driver->createOutputPrimitive();
    primitive->setInstance(object, instanceIndex);
    // From here on the instance owns the output primitive and deletes it.
    instance->setOutputPrimitive(primitive);
}

void P_Primitive::deleteOutputPrimitive(P_VirtualObject* object, int instanceIndex)
{
    if (P_PrimitiveInstance* instance = object->getPrimitiveInstance(instanceIndex)) {
        instance->deleteOutputPrimitive();
    }
}

// Does nothing when the instance or its output primitive is absent.
void P_Primitive::render(P_VirtualObject* object, int instanceIndex, std::ov<int>* triangles)
{
    P_PrimitiveInstance* instance = object->getPrimitiveInstance(instanceIndex);
    if (instance && instance->getOutputPrimitive()) {
        instance->getOutputPrimitive()->render(triangles);
    }
}

void P_Primitive::recycle(P_VirtualObject* object, int instanceIndex)
{
    P_PrimitiveInstance* instance = object->getPrimitiveInstance(instanceIndex);
    if (instance && instance->getOutputPrimitive()) {
        instance->getOutputPrimitive()->recycle();
    }
}

bool P_Primitive::calculateBoundingVolumes(M_Vector3Template<float>&, M_Vector3Template<float>&)
{
    return false;
}

// Scans the whole list for the lowest stamp. A primitive that was never drawn has stamp 0 and so
// goes before all drawn ones; among equal stamps the one constructed first wins, because the
// comparison is strict.
bool P_Primitive::deleteOneDeviceDependent()
{
    P_Primitive* oldest = nullptr;
    for (P_Primitive* p = s_firstPrimitive; p; p = p->m_next) {
        // Stamps above the start value were given during the render under way. If the counter
        // stood at 40 when it began, its first primitive gets 41 and is skipped, while one last
        // drawn at 40 may still be chosen.
        if (s_renderDepth > 0 && p->m_lastDrawn > s_renderStart) {
            continue;
        }
        if ((!oldest || p->m_lastDrawn < oldest->m_lastDrawn) && p->hasDeviceDependent()) {
            oldest = p;
        }
    }
    if (!oldest) {
        return false;
    }
    oldest->deleteDeviceDependent();
    return true;
}

// Only the outermost call records the counter. A nested render must not move the start forward, or
// primitives already stamped by the outer render would become eligible for freeing.
void P_Primitive::beginSceneRender()
{
    if (s_renderDepth++ == 0) {
        s_renderStart = s_drawCounter;
    }
}

void P_Primitive::endSceneRender()
{
    // An unmatched call must not take the depth below zero, since the next outermost begin would
    // then not see zero and would keep an old start value.
    if (s_renderDepth > 0) {
        --s_renderDepth;
    }
}

// The next link is read after preload returns, so preload must not destroy its own primitive.
// Primitives it creates join the tail and are visited too.
void P_Primitive::preloadAll()
{
    for (P_Primitive* p = s_firstPrimitive; p; p = p->m_next) {
        p->preload();
    }
}

void P_Primitive::markDrawn(P_Primitive* primitive)
{
    // Incremented before use, so the first stamp is 1 and 0 stays reserved for never drawn.
    primitive->m_lastDrawn = ++s_drawCounter;
}

P_TriangleMeshBase::P_TriangleMeshBase(P_CPUDriver* driver, P_VertexFormat format)
    : P_Primitive(requireDriver(driver)), m_format(format), m_vertexBuffer(driver->createVertexBuffer()),
      m_triangleBuffer(driver->createTriangleBuffer())
{
    m_vertexBuffer->setFormat(m_format);
    // Of the mesh's usage flags only the dynamic one is handed to the triangle buffer.
    m_triangleBuffer->setFormat(P_VertexFormat(1, m_format.getUsage() & P_VertexFormat::VF_DYNAMIC));
}

// The buffers are destructed explicitly while the unique_ptr members still hold them; the members
// delete the objects after this body.
P_TriangleMeshBase::~P_TriangleMeshBase()
{
    m_vertexBuffer->destruct();
    m_triangleBuffer->destruct();
}

void P_TriangleMeshBase::allocate(int triangles, int vertices, bool keep)
{
    // The limit follows from the 16-bit indices: 65536 vertices use indices 0 to 65535. Negative
    // counts are refused before the casts to unsigned below would turn them into huge sizes.
    if (vertices < 0 || vertices > kMaxVertices || triangles < 0) {
        O_Exception::raise<P_DriverException_Failed>(
            "P_TriangleMeshBase::allocate - %d vertices and %d triangles (at most %d vertices)", vertices, triangles,
            kMaxVertices);
    }
    // Keeping passes the used counts as the number of elements to preserve and sets no new counts
    // here. Buffers not allocated yet have nothing to keep and take the path below, even when keep
    // is set.
    if (keep && m_vertexBuffer->isAllocated()) {
        m_vertexBuffer->resize(unsigned(vertices), m_vertexBuffer->getUsedCount());
        m_triangleBuffer->resize(unsigned(triangles), m_triangleBuffer->getUsedCount());
        return;
    }
    m_vertexBuffer->construct(unsigned(vertices), m_format);
    m_triangleBuffer->construct(unsigned(triangles), m_triangleBuffer->getFormat());
    m_vertexBuffer->setUsedCount(unsigned(vertices));
    m_triangleBuffer->setUsedCount(unsigned(triangles));
}

void P_TriangleMeshBase::lock()
{
    m_vertexBuffer->lock();
    m_triangleBuffer->lock();
}

// Releases in the reverse order of lock.
void P_TriangleMeshBase::unlock()
{
    m_triangleBuffer->unlock();
    m_vertexBuffer->unlock();
}

int P_TriangleMeshBase::getVertexCapacity() const
{
    return static_cast<int>(m_vertexBuffer->getCapacity());
}

int P_TriangleMeshBase::getTriangleCapacity() const
{
    return static_cast<int>(m_triangleBuffer->getCapacity());
}

int P_TriangleMeshBase::getVertexCount() const
{
    return static_cast<int>(m_vertexBuffer->getUsedCount());
}

int P_TriangleMeshBase::getTriangleCount() const
{
    return static_cast<int>(m_triangleBuffer->getUsedCount());
}

void P_TriangleMeshBase::setVertexCount(int count)
{
    // Clamped before the cast, as -1 would otherwise become a count of about four billion. The
    // triangle count is treated the same way.
    m_vertexBuffer->setUsedCount(unsigned(std::max(count, 0)));
}

void P_TriangleMeshBase::setTriangleCount(int count)
{
    m_triangleBuffer->setUsedCount(unsigned(std::max(count, 0)));
}

void P_TriangleMeshBase::setPosition(int vertex, const M_Vector3Template<float>& position)
{
    m_vertexBuffer->setPosition(unsigned(vertex), position);
}

M_Vector3Template<float> P_TriangleMeshBase::getPosition(int vertex) const
{
    return m_vertexBuffer->getPosition(unsigned(vertex));
}

void P_TriangleMeshBase::setVertexNormal(int vertex, const M_Vector3Template<float>& normal)
{
    m_vertexBuffer->setVertexNormal(unsigned(vertex), normal);
}

M_Vector3Template<float> P_TriangleMeshBase::getVertexNormal(int vertex) const
{
    return m_vertexBuffer->getVertexNormal(unsigned(vertex));
}

void P_TriangleMeshBase::setTextureCoordinate(int vertex, int set, const M_Vector2Template<float>& uv)
{
    m_vertexBuffer->setTextureCoordinate2D(unsigned(vertex), set, uv);
}

M_Vector2Template<float> P_TriangleMeshBase::getTextureCoordinate(int vertex, int set) const
{
    return m_vertexBuffer->getTextureCoordinate2D(unsigned(vertex), set);
}

void P_TriangleMeshBase::setDiffuseRGBA(int vertex, G_Color color)
{
    m_vertexBuffer->setDiffuseRGBA(unsigned(vertex), color);
}

G_Color P_TriangleMeshBase::getDiffuseRGBA(int vertex) const
{
    return m_vertexBuffer->getDiffuseRGBA(unsigned(vertex));
}

void P_TriangleMeshBase::setAlpha(int vertex, float alpha)
{
    m_vertexBuffer->setAlpha(unsigned(vertex), alpha);
}

float P_TriangleMeshBase::getAlpha(int vertex) const
{
    return m_vertexBuffer->getAlpha(unsigned(vertex));
}

void P_TriangleMeshBase::setMatrixIndex(int vertex, int slot, int index)
{
    m_vertexBuffer->setMatrixIndex(unsigned(vertex), slot, index);
}

int P_TriangleMeshBase::getMatrixIndex(int vertex, int slot) const
{
    return m_vertexBuffer->getMatrixIndex(unsigned(vertex), slot);
}

void P_TriangleMeshBase::setWeight(int vertex, int slot, float weight)
{
    m_vertexBuffer->setWeight(unsigned(vertex), slot, weight);
}

float P_TriangleMeshBase::getWeight(int vertex, int slot) const
{
    return m_vertexBuffer->getWeight(unsigned(vertex), slot);
}

void P_TriangleMeshBase::setTriangle(int triangle, int a, int b, int c)
{
    m_triangleBuffer->setVertexIndices(unsigned(triangle), a, b, c);
}

int P_TriangleMeshBase::getTriangleVertex(int triangle, int corner) const
{
    return m_triangleBuffer->getVertexIndex(unsigned(triangle), corner);
}

void P_TriangleMeshBase::duplicate(const P_TriangleMeshBase& source)
{
    // Constructing the buffers below would discard the very contents that are to be copied if
    // source and target were the same mesh.
    if (&source == this) {
        return;
    }
    P_Primitive::duplicate(source);
    m_format = source.m_format;
    m_normalsValid = source.m_normalsValid;
    m_vertexBuffer->construct(source.m_vertexBuffer->getCapacity(), m_format);
    m_triangleBuffer->construct(source.m_triangleBuffer->getCapacity(), source.m_triangleBuffer->getFormat());
    // The whole capacity is copied, not just the used part: with capacity 100 and 60 vertices in
    // use, all 100 are transferred and the count is then set to 60.
    m_vertexBuffer->copy(source.m_vertexBuffer.get(), source.m_vertexBuffer->getCapacity());
    m_triangleBuffer->copy(source.m_triangleBuffer.get(), source.m_triangleBuffer->getCapacity());
    m_vertexBuffer->setUsedCount(source.m_vertexBuffer->getUsedCount());
    m_triangleBuffer->setUsedCount(source.m_triangleBuffer->getUsedCount());
}

// Locks the vertex buffer itself, and leaves both outputs untouched when it returns false. That
// happens for an empty mesh, a format without positions or one with already transformed vertices.
bool P_TriangleMeshBase::calculateBoundingVolumes(M_Vector3Template<float>& boxMin, M_Vector3Template<float>& boxMax)
{
    const int count = getVertexCount();
    if (count == 0 || !m_format.hasPosition() || m_format.isTransformed()) {
        return false;
    }
    m_vertexBuffer->lock();
    // Starting from the first vertex keeps the caller's old values and the origin out of the box,
    // and lets the loop begin at 1.
    boxMin = boxMax = m_vertexBuffer->getPosition(0);
    for (int v = 1; v < count; ++v) {
        const M_Vector3Template<float> p = m_vertexBuffer->getPosition(unsigned(v));
        boxMin = {std::min(boxMin.x, p.x), std::min(boxMin.y, p.y), std::min(boxMin.z, p.z)};
        boxMax = {std::max(boxMax.x, p.x), std::max(boxMax.y, p.y), std::max(boxMax.z, p.z)};
    }
    m_vertexBuffer->unlock();
    return true;
}

void P_TriangleMeshBase::deleteDeviceDependent()
{
    m_vertexBuffer->invalidateDeviceDependent();
    m_triangleBuffer->invalidateDeviceDependent();
}

bool P_TriangleMeshBase::hasDeviceDependent()
{
    return m_vertexBuffer->isDeviceDependentValidated() || m_triangleBuffer->isDeviceDependentValidated();
}

bool P_SkinMesh::debugGetBoundingVolumes(P_VirtualObject* object, M_Vector3Template<float>& boxMin,
                                         M_Vector3Template<float>& boxMax)
{
    const int count = getVertexCount();
    const int bones = getFormat().getBoneCount();
    const auto& matrices = object->getBoneMatrices();
    // Without vertices, bones or a pose there is nothing to skin, so the box of the stored
    // positions is used. This comes before lock because that method does its own locking.
    if (count == 0 || bones == 0 || matrices.empty()) {
        return calculateBoundingVolumes(boxMin, boxMax);
    }
    lock();
    for (int v = 0; v < count; ++v) {
        const M_Vector3Template<float> p = getPosition(v);
        M_Vector3Template<float> skinned;
        for (int k = 0; k < bones; ++k) {
            const int index = getMatrixIndex(v, k);
            if (index >= 0 && index < static_cast<int>(matrices.size()) && matrices[index]) {
                // Blends the position as moved by each bone. If two bones move x to 4 and 8 with
                // weights 0.75 and 0.25, the result is 3 + 2 = 5. Slots with an index out of range
                // or a null matrix add nothing.
                skinned += matrices[index]->transformPoint(p) * getWeight(v, k);
            }
        }
        if (v == 0) {
            boxMin = boxMax = skinned;
        }
        boxMin = {std::min(boxMin.x, skinned.x), std::min(boxMin.y, skinned.y), std::min(boxMin.z, skinned.z)};
        boxMax = {std::max(boxMax.x, skinned.x), std::max(boxMax.y, skinned.y), std::max(boxMax.z, skinned.z)};
    }
    unlock();
    return true;
}

P_ParticlePrimitive::P_ParticlePrimitive(P_CPUDriver* driver)
    : P_Primitive(requireDriver(driver)), m_particleBuffer(driver->createParticleBuffer())
{}

P_ParticlePrimitive::~P_ParticlePrimitive()
{
    m_particleBuffer->destruct();
}

void P_ParticlePrimitive::deleteDeviceDependent()
{
    m_particleBuffer->invalidateDeviceDependent();
}

// Lets deleteOneDeviceDependent pass over primitives whose release would gain nothing.
bool P_ParticlePrimitive::hasDeviceDependent()
{
    return m_particleBuffer->isDeviceDependentValidated();
}

P_LinePrimitive::P_LinePrimitive(P_CPUDriver* driver)
    : P_Primitive(requireDriver(driver)), m_lineBuffer(driver->createLineBuffer())
{}

// As in the meshes, the buffer is destructed before its owning pointer deletes it.
P_LinePrimitive::~P_LinePrimitive()
{
    m_lineBuffer->destruct();
}

void P_LinePrimitive::deleteDeviceDependent()
{
    m_lineBuffer->invalidateDeviceDependent();
}

bool P_LinePrimitive::hasDeviceDependent()
{
    return m_lineBuffer->isDeviceDependentValidated();
}
