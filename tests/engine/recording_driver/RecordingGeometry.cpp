/*
 * Stands in for a real driver's geometry path without drawing: element writes land in plain
 * vectors, processing turns a buffer's used count into a number attached to the output primitive,
 * and rendering writes the draw to the shared RecordingLog. The order per object matters.
 * prepareProcess stores the camera in object space and the light count, process uses that camera
 * for sort depths and attaches the count, and render reads both the count and the lights. Both
 * kinds of mesh go through processMesh, while particles and lines have shorter versions of their
 * own. Setters ignore out-of-range elements and report accepted writes through addChange.
 */
#include "tests/engine/recording_driver/RecordingGeometry.h"

#include "tests/engine/recording_driver/RecordingDriver.h"

#include "P_Camera.h"
#include "P_Light.h"
#include "P_Material.h"
#include "P_PrimitiveInstance.h"
#include "P_SortBuffer.h"
#include "P_Statistics.h"
#include "P_VirtualObject.h"

#include <algorithm>
#include <cmath>

namespace {

// Every bit is set in both arguments. processMesh validates the vertex buffer against this rather
// than against the format of the mesh.
const P_VertexFormat kAllOnes(0xFFFFFFFF, 0xFFFFFFFF);

// Resizes by building a new vector and swapping it in, so the elements past the kept ones are
// value-initialised even where old data stood there. With 4 elements, newCount 6 and keepCount 3,
// elements 0 to 2 survive and 3 to 5 are fresh. Pointers into the old storage are dead afterwards.
template <class Vector> void keepFirst(Vector& elements, unsigned newCount, unsigned keepCount)
{
    Vector fresh(newCount);
    // The smallest of the three limits keeps the copy inside both vectors: shrinking to fewer than
    // keepCount, or asking to keep more than exists, copies only what fits.
    std::copy_n(elements.begin(), std::min<std::size_t>({keepCount, newCount, elements.size()}), fresh.begin());
    elements.swap(fresh);
}

// The cast is unchecked, so the instance must have been given an output primitive of the recording
// driver.
RecordingOutputPrimitive* outputOf(P_VirtualObject* object, int index)
{
    return static_cast<RecordingOutputPrimitive*>(object->getPrimitiveInstance(index)->getOutputPrimitive());
}

// Also an unchecked cast, and a null companion stays null. render copes with null, but the sorted
// branches of processing dereference the result, so they need an object whose companion exists.
RecordingVirtualObject* companionOf(P_VirtualObject* object)
{
    return static_cast<RecordingVirtualObject*>(object->getDeviceDependentVirtualObject());
}

// What the driver's mesh processing does, recorded: statistics, sort entries for a sorted instance, device
// copies of both buffers, the output primitive filled.
void processMesh(P_TriangleMeshBase& mesh, P_VirtualObject* object, int index, P_SortBuffer* sortBuffer)
{
    ++mesh.m_processingCounter;
    P_PrimitiveInstance* instance = object->getPrimitiveInstance(index);
    RecordingOutputPrimitive* output = outputOf(object, index);
    const unsigned vertices = mesh.getVertexBuffer()->getUsedCount();
    const unsigned triangles = mesh.getTriangleBuffer()->getUsedCount();
    // Recorded before the test for emptiness, so the log shows an empty mesh being processed too,
    // with 0 as its triangle count.
    RecordingLog::instance().record("process", object->getName(), object,
                                    {double(index), double(triangles), instance->isSorted() ? 1.0 : 0.0});
    // Without vertices or triangles there is nothing to count, sort or attach. The output
    // primitive is left untouched and keeps the count it had.
    if (vertices == 0 || triangles == 0) {
        return;
    }
    // Nothing is clipped here, so the whole mesh counts as in view and each used vertex counts
    // once as in view and once as transformed.
    P_Statistics::addPolygonsInViewVolume(int(triangles));
    P_Statistics::m_verticesInViewVolume += int(vertices);
    P_Statistics::m_verticesTransformed += int(vertices);
    if (instance->isSorted()) {
        // Viewer position and direction are those of the last prepareProcess, which therefore has
        // to run before a sorted mesh is processed.
        const RecordingVirtualObject* companion = companionOf(object);
        mesh.lock();
        for (unsigned t = 0; t < triangles; ++t) {
            float depth = 0.0f;
            for (int corner = 0; corner < 3; ++corner) {
                const M_Vector3Template<float> p = mesh.getPosition(mesh.getTriangleVertex(int(t), corner));
                // Adds up the distances of the three corners along the view direction without
                // dividing by 3. Corners at depths 1, 2 and 3 give 6, three times the depth of the
                // centre, which leaves finer steps once the sum is rounded to an integer.
                depth += (p - companion->getViewerPosition()).dot(companion->getViewDirection());
            }
            // One entry per triangle, identified by object, instance and the triangle's index in
            // its buffer. lround rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes
            // -3.
            sortBuffer->addEntry(static_cast<int>(std::lround(depth)), object, index, int(t));
        }
        // The lock only spans the position reads and ends before the buffers are validated below.
        mesh.unlock();
    }
    mesh.getVertexBuffer()->validateDeviceDependent(kAllOnes, 0);
    mesh.getTriangleBuffer()->validateDeviceDependent(P_VertexFormat(1, 0), 0);
    // An instance may have no material, in which case culling mode 0 is used.
    output->setCullingMode(instance->getMaterial() ? instance->getMaterial()->getBackfaceCullingMode() : 0);
    // The full triangle count is attached even for a sorted instance, as render takes the length
    // of its list when it is given one.
    output->attach(triangles, P_OutputPrimitive::KIND_TRIANGLES);
}

} // namespace

// Drops all former contents: count default vertices remain, each with position 0,0,0 and w 1. The
// format is ignored because a Vertex has room for every component.
void RecordingVertexBuffer::alloc(unsigned count, const P_VertexFormat&)
{
    m_vertices.assign(count, Vertex{});
}

void RecordingVertexBuffer::reallocate(unsigned newCount, unsigned keepCount, const P_VertexFormat&)
{
    keepFirst(m_vertices, newCount, keepCount);
}

// Both buffers must be recording vertex buffers, as the cast is unchecked. The target is never
// grown, so it has to be allocated first: copying 10 vertices into a buffer of 4 transfers the
// first 4 and leaves the source alone.
void RecordingVertexBuffer::copy(P_Buffer* source, unsigned count)
{
    const auto* other = static_cast<RecordingVertexBuffer*>(source);
    std::copy_n(other->m_vertices.begin(), std::min<std::size_t>({count, m_vertices.size(), other->m_vertices.size()}),
                m_vertices.begin());
}

// No device memory is involved. The fill is only counted, flagged as valid and recorded with the
// capacity of the buffer, not with its used count.
void RecordingVertexBuffer::allocDeviceDependent()
{
    ++m_fills;
    m_deviceValid = true;
    RecordingLog::instance().record("fillVertexBuffer", {}, this, {double(getCapacity())});
}

// Sets w to 1, so a w left by setTransformedPosition does not outlive a new untransformed
// position.
void RecordingVertexBuffer::setPosition(unsigned v, const M_Vector3Template<float>& p)
{
    if (Vertex* x = at(v)) {
        x->position = {p.x, p.y, p.z, 1.0f};
        addChange(P_VertexFormat::VF_POSITION);
    }
}

// Shares its storage with setPosition and keeps the caller's w. The later of the two calls decides
// what both position getters return.
void RecordingVertexBuffer::setTransformedPosition(unsigned v, const M_Vector4Template<float>& p)
{
    if (Vertex* x = at(v)) {
        x->position = p;
        addChange(P_VertexFormat::VF_POSITION);
    }
}

void RecordingVertexBuffer::setVertexNormal(unsigned v, const M_Vector3Template<float>& n)
{
    if (Vertex* x = at(v)) {
        x->normal = n;
        addChange(P_VertexFormat::VF_NORMAL);
    }
}

void RecordingVertexBuffer::setDiffuseRGBA(unsigned v, G_Color c)
{
    if (Vertex* x = at(v)) {
        x->diffuse = c;
        addChange(P_VertexFormat::VF_DIFFUSE);
    }
}

void RecordingVertexBuffer::setSpecularRGBA(unsigned v, G_Color c)
{
    if (Vertex* x = at(v)) {
        x->specular = c;
        addChange(P_VertexFormat::VF_SPECULAR);
    }
}

void RecordingVertexBuffer::setDiffuseRGB(unsigned v, const M_Vector3Template<float>& rgb)
{
    if (Vertex* x = at(v)) {
        x->diffuse = rgb;
        addChange(P_VertexFormat::VF_DIFFUSE);
    }
}

void RecordingVertexBuffer::setSpecularRGB(unsigned v, const M_Vector3Template<float>& rgb)
{
    if (Vertex* x = at(v)) {
        x->specular = rgb;
        addChange(P_VertexFormat::VF_SPECULAR);
    }
}

// Alpha has no field of its own: it is the alpha channel of the diffuse colour, so a later
// setDiffuseRGBA replaces it, and the change is reported as a diffuse one.
void RecordingVertexBuffer::setAlpha(unsigned v, float alpha)
{
    if (Vertex* x = at(v)) {
        x->diffuse.a = G_Color::toByte(alpha);
        addChange(P_VertexFormat::VF_DIFFUSE);
    }
}

// Fog is kept in the alpha channel of the specular colour. A later setSpecularRGBA therefore
// overwrites it, and the change is reported as specular.
void RecordingVertexBuffer::setFog(unsigned v, float fog)
{
    if (Vertex* x = at(v)) {
        x->specular.a = G_Color::toByte(fog);
        addChange(P_VertexFormat::VF_SPECULAR);
    }
}

// The unused third and fourth components are zeroed, so reading the set back as 3D or 4D yields no
// leftovers of an earlier write. The change flag is the mask of the texture sets as a whole, not
// just of the set written.
void RecordingVertexBuffer::setTextureCoordinate2D(unsigned v, int set, const M_Vector2Template<float>& uv)
{
    if (Vertex* x = at(v); x && set >= 0 && set < 8) {
        x->uv[set] = {uv.x, uv.y, 0.0f, 0.0f};
        addChange(P_VertexFormat::VF_TEXTURE_SET_MASK);
    }
}

void RecordingVertexBuffer::setTextureCoordinate3D(unsigned v, int set, const M_Vector3Template<float>& uvw)
{
    if (Vertex* x = at(v); x && set >= 0 && set < 8) {
        x->uv[set] = {uvw.x, uvw.y, uvw.z, 0.0f};
        addChange(P_VertexFormat::VF_TEXTURE_SET_MASK);
    }
}

void RecordingVertexBuffer::setTextureCoordinate4D(unsigned v, int set, const M_Vector4Template<float>& uvwq)
{
    if (Vertex* x = at(v); x && set >= 0 && set < 8) {
        x->uv[set] = uvwq;
        addChange(P_VertexFormat::VF_TEXTURE_SET_MASK);
    }
}

// Each vertex has four slots, 0 to 3, and other slots are ignored. Weights are stored as given,
// without being normalised to a sum of 1.
void RecordingVertexBuffer::setWeight(unsigned v, int slot, float weight)
{
    if (Vertex* x = at(v); x && slot >= 0 && slot < 4) {
        x->weights[slot] = weight;
        addChange(P_VertexFormat::VF_BONE_MASK);
    }
}

// Reports the same bone mask as setWeight, so a change to either is not told apart from the other
// by its flag.
void RecordingVertexBuffer::setMatrixIndex(unsigned v, int slot, int index)
{
    if (Vertex* x = at(v); x && slot >= 0 && slot < 4) {
        x->indices[slot] = index;
        addChange(P_VertexFormat::VF_BONE_MASK);
    }
}

// Returns x, y and z as stored and leaves w out without dividing by it. As with the other getters
// here, a vertex out of range yields a default value instead of an error.
M_Vector3Template<float> RecordingVertexBuffer::getPosition(unsigned v)
{
    const Vertex* x = at(v);
    return x ? M_Vector3Template<float>(x->position.x, x->position.y, x->position.z) : M_Vector3Template<float>();
}

M_Vector4Template<float> RecordingVertexBuffer::getTransformedPosition(unsigned v)
{
    const Vertex* x = at(v);
    return x ? x->position : M_Vector4Template<float>();
}

M_Vector3Template<float> RecordingVertexBuffer::getVertexNormal(unsigned v)
{
    const Vertex* x = at(v);
    return x ? x->normal : M_Vector3Template<float>();
}

G_Color RecordingVertexBuffer::getDiffuseRGBA(unsigned v)
{
    const Vertex* x = at(v);
    return x ? x->diffuse : G_Color();
}

G_Color RecordingVertexBuffer::getSpecularRGBA(unsigned v)
{
    const Vertex* x = at(v);
    return x ? x->specular : G_Color();
}

float RecordingVertexBuffer::getAlpha(unsigned v)
{
    const Vertex* x = at(v);
    return x ? float(x->diffuse.a) : 0.0f;
}

M_Vector2Template<float> RecordingVertexBuffer::getTextureCoordinate2D(unsigned v, int set)
{
    const Vertex* x = at(v);
    return (x && set >= 0 && set < 8) ? M_Vector2Template<float>(x->uv[set].x, x->uv[set].y)
                                      : M_Vector2Template<float>();
}

M_Vector3Template<float> RecordingVertexBuffer::getTextureCoordinate3D(unsigned v, int set)
{
    const Vertex* x = at(v);
    return (x && set >= 0 && set < 8) ? M_Vector3Template<float>(x->uv[set].x, x->uv[set].y, x->uv[set].z)
                                      : M_Vector3Template<float>();
}

M_Vector4Template<float> RecordingVertexBuffer::getTextureCoordinate4D(unsigned v, int set)
{
    const Vertex* x = at(v);
    return (x && set >= 0 && set < 8) ? x->uv[set] : M_Vector4Template<float>();
}

float RecordingVertexBuffer::getWeight(unsigned v, int slot)
{
    const Vertex* x = at(v);
    return (x && slot >= 0 && slot < 4) ? x->weights[slot] : 0.0f;
}

// Answers 0 for a vertex or slot out of range, which looks the same as a stored index of 0.
int RecordingVertexBuffer::getMatrixIndex(unsigned v, int slot)
{
    const Vertex* x = at(v);
    return (x && slot >= 0 && slot < 4) ? x->indices[slot] : 0;
}

void RecordingTriangleBuffer::reallocate(unsigned newCount, unsigned keepCount, const P_VertexFormat&)
{
    keepFirst(m_triangles, newCount, keepCount);
}

// Copies no more triangles than either buffer holds, so the target must be allocated to its full
// size beforehand. The source has to be a recording triangle buffer.
void RecordingTriangleBuffer::copy(P_Buffer* source, unsigned count)
{
    const auto* other = static_cast<RecordingTriangleBuffer*>(source);
    std::copy_n(other->m_triangles.begin(),
                std::min<std::size_t>({count, m_triangles.size(), other->m_triangles.size()}), m_triangles.begin());
}

void RecordingTriangleBuffer::allocDeviceDependent()
{
    m_deviceValid = true;
    RecordingLog::instance().record("fillTriangleBuffer", {}, this, {double(getCapacity())});
}

// Indices are narrowed to 16 bits, so they must lie in 0 to 65535: 65536 would be stored as 0.
// They are not compared with the size of the vertex buffer.
void RecordingTriangleBuffer::setVertexIndices(unsigned t, int a, int b, int c)
{
    if (t < m_triangles.size()) {
        m_triangles[t] = {std::uint16_t(a), std::uint16_t(b), std::uint16_t(c)};
        addChange(P_VertexFormat(3));
    }
}

// Changes one corner and leaves the other two. The cast to size_t comes after the test for a
// negative corner, which it would otherwise turn into a huge index.
void RecordingTriangleBuffer::setVertexIndex(unsigned t, int corner, int index)
{
    if (t < m_triangles.size() && corner >= 0 && corner < 3) {
        m_triangles[t][std::size_t(corner)] = std::uint16_t(index);
        addChange(P_VertexFormat(3));
    }
}

int RecordingTriangleBuffer::getVertexIndex(unsigned t, int corner)
{
    return (t < m_triangles.size() && corner >= 0 && corner < 3) ? m_triangles[t][std::size_t(corner)] : 0;
}

void RecordingLineBuffer::reallocate(unsigned newCount, unsigned keepCount, const P_VertexFormat&)
{
    keepFirst(m_lines, newCount, keepCount);
}

// Follows the rule of the other buffers: the shorter of the two limits the copy, and the target
// does not grow.
void RecordingLineBuffer::copy(P_Buffer* source, unsigned count)
{
    const auto* other = static_cast<RecordingLineBuffer*>(source);
    std::copy_n(other->m_lines.begin(), std::min<std::size_t>({count, m_lines.size(), other->m_lines.size()}),
                m_lines.begin());
}

// Records the used count, unlike the vertex and triangle buffers, which record their capacity.
void RecordingLineBuffer::allocDeviceDependent()
{
    m_deviceValid = true;
    RecordingLog::instance().record("fillLineBuffer", {}, this, {double(getUsedCount())});
}

// Each line setter reports a change of every component, so the flags do not tell which end or
// colour was written.
void RecordingLineBuffer::setStartPosition(unsigned l, const M_Vector3Template<float>& p)
{
    if (l < m_lines.size()) {
        m_lines[l].start = p;
        addChange(P_VertexFormat(0xFFFFFFFF, 0xFFFFFFFF));
    }
}

void RecordingLineBuffer::setStartDiffuseRGBA(unsigned l, const G_FColor& c)
{
    if (l < m_lines.size()) {
        m_lines[l].startColor = c;
        addChange(P_VertexFormat(0xFFFFFFFF, 0xFFFFFFFF));
    }
}

void RecordingLineBuffer::setEndPosition(unsigned l, const M_Vector3Template<float>& p)
{
    if (l < m_lines.size()) {
        m_lines[l].end = p;
        addChange(P_VertexFormat(0xFFFFFFFF, 0xFFFFFFFF));
    }
}

void RecordingLineBuffer::setEndDiffuseRGBA(unsigned l, const G_FColor& c)
{
    if (l < m_lines.size()) {
        m_lines[l].endColor = c;
        addChange(P_VertexFormat(0xFFFFFFFF, 0xFFFFFFFF));
    }
}

M_Vector3Template<float> RecordingLineBuffer::getStartPosition(unsigned l)
{
    return l < m_lines.size() ? m_lines[l].start : M_Vector3Template<float>();
}

G_FColor RecordingLineBuffer::getStartDiffuseRGBA(unsigned l)
{
    return l < m_lines.size() ? m_lines[l].startColor : G_FColor();
}

M_Vector3Template<float> RecordingLineBuffer::getEndPosition(unsigned l)
{
    return l < m_lines.size() ? m_lines[l].end : M_Vector3Template<float>();
}

G_FColor RecordingLineBuffer::getEndDiffuseRGBA(unsigned l)
{
    return l < m_lines.size() ? m_lines[l].endColor : G_FColor();
}

void RecordingParticleBuffer::reallocate(unsigned newCount, unsigned keepCount, const P_VertexFormat&)
{
    keepFirst(m_particles, newCount, keepCount);
}

// Transfers whole particle records, up to the size of the smaller buffer. The source must be a
// recording particle buffer.
void RecordingParticleBuffer::copy(P_Buffer* source, unsigned count)
{
    const auto* other = static_cast<RecordingParticleBuffer*>(source);
    std::copy_n(other->m_particles.begin(),
                std::min<std::size_t>({count, m_particles.size(), other->m_particles.size()}), m_particles.begin());
}

void RecordingParticleBuffer::allocDeviceDependent()
{
    m_deviceValid = true;
    RecordingLog::instance().record("fillParticleBuffer", {}, this, {double(getUsedCount())});
}

// A particle is replaced as a whole; an index at or past the allocated size is ignored and reports
// no change.
void RecordingParticleBuffer::setParticleData(unsigned index, const ParticleData& data)
{
    if (index < m_particles.size()) {
        m_particles[index] = data;
        addChange(P_VertexFormat(0xFFFFFFFF, 0xFFFFFFFF));
    }
}

// The new mesh starts with the same CPU driver and format, then duplicate takes over the rest from
// this mesh, passed as the base type common to both kinds of mesh. The caller receives a raw
// pointer to a heap object.
P_Primitive* RecordingTriangleMesh::createDuplicate()
{
    auto* copy = new RecordingTriangleMesh(getCPUDriver(), getFormat());
    copy->duplicate(static_cast<const P_TriangleMeshBase&>(*this));
    return copy;
}

void RecordingTriangleMesh::process(P_VirtualObject* object, int instanceIndex, P_SortBuffer* sortBuffer)
{
    processMesh(*this, object, instanceIndex, sortBuffer);
}

P_Primitive* RecordingSkinMesh::createDuplicate()
{
    auto* copy = new RecordingSkinMesh(getCPUDriver(), getFormat());
    copy->duplicate(static_cast<const P_TriangleMeshBase&>(*this));
    return copy;
}

// Takes the same path as a plain triangle mesh: no skinning happens here, and sort depths use the
// positions that getPosition returns.
void RecordingSkinMesh::process(P_VirtualObject* object, int instanceIndex, P_SortBuffer* sortBuffer)
{
    processMesh(*this, object, instanceIndex, sortBuffer);
}

// Only the CPU driver is handed to the new primitive; nothing is copied from the particle buffer
// here.
P_Primitive* RecordingParticlePrimitive::createDuplicate()
{
    return new RecordingParticlePrimitive(getCPUDriver());
}

// Treats each used particle as two triangles. Three particles are recorded as 3 in the log, but
// counted and attached as 6.
void RecordingParticlePrimitive::process(P_VirtualObject* object, int instanceIndex, P_SortBuffer* sortBuffer)
{
    ++m_processingCounter;
    P_PrimitiveInstance* instance = object->getPrimitiveInstance(instanceIndex);
    auto* buffer = static_cast<RecordingParticleBuffer*>(getParticleBuffer());
    const unsigned count = buffer->getUsedCount();
    RecordingLog::instance().record("process", object->getName(), object,
                                    {double(instanceIndex), double(count), instance->isSorted() ? 1.0 : 0.0});
    if (count == 0) {
        return;
    }
    P_Statistics::addPolygonsInViewVolume(int(count * 2));
    if (instance->isSorted()) {
        const RecordingVirtualObject* companion = companionOf(object);
        for (unsigned i = 0; i < count; ++i) {
            // The primitive's own transform is applied first, because the viewer it is compared
            // with is in object space.
            const M_Vector3Template<float> p = m_transform.transformPoint(buffer->getParticle(i).position);
            // The factor 3 matches processMesh, which sums three corners: a particle at depth 2
            // gets 6, as does a triangle centred at depth 2. Without it, particles and triangles
            // in one sort buffer would be ordered on different scales.
            const int depth = static_cast<int>(
                std::lround(3.0f * (p - companion->getViewerPosition()).dot(companion->getViewDirection())));
            // Both triangles of a particle get the same depth and have neighbouring numbers:
            // particle 3 yields triangles 6 and 7.
            sortBuffer->addEntry(depth, object, instanceIndex, int(2 * i));
            sortBuffer->addEntry(depth, object, instanceIndex, int(2 * i + 1));
        }
    }
    // Must come before the validation, which could otherwise find the copy from the previous frame
    // still valid.
    buffer->setValidationInvalid(); // particles are refilled every frame
    buffer->validateDeviceDependent(P_VertexFormat(0xFFFFFFFF, 0xFFFFFFFF), 0);
    outputOf(object, instanceIndex)->attach(count * 2, P_OutputPrimitive::KIND_TRIANGLES);
}

P_Primitive* RecordingLinePrimitive::createDuplicate()
{
    return new RecordingLinePrimitive(getCPUDriver());
}

// Lines are never sorted: the sort buffer is ignored and the third recorded number is fixed at 0.
// Each line counts as one polygon in the statistics.
void RecordingLinePrimitive::process(P_VirtualObject* object, int instanceIndex, P_SortBuffer*)
{
    ++m_processingCounter;
    const unsigned count = getLineBuffer()->getUsedCount();
    RecordingLog::instance().record("process", object->getName(), object, {double(instanceIndex), double(count), 0.0});
    if (count == 0) {
        return;
    }
    P_Statistics::addPolygonsInViewVolume(int(count));
    getLineBuffer()->validateDeviceDependent(P_VertexFormat(0xFFFFFFFF, 0xFFFFFFFF), 0);
    outputOf(object, instanceIndex)->attach(count, P_OutputPrimitive::KIND_LINES);
}

// Output primitives count towards liveObjects of the log, so a test that checks for leaks has to
// release them as well.
RecordingOutputPrimitive::RecordingOutputPrimitive()
{
    RecordingLog::instance().objectCreated();
}

RecordingOutputPrimitive::~RecordingOutputPrimitive()
{
    RecordingLog::instance().objectDestroyed();
}

// Replaces the former count instead of adding to it, so processing twice before a render does not
// double the draw.
void RecordingOutputPrimitive::attach(unsigned primitives, int kind)
{
    m_attached = primitives;
    setPrimitiveKind(kind);
}

// Draws everything attached when triangles is null, otherwise just the listed ones. For instance 0
// with the list 5, 2 the recorded numbers are 0, the kind, 2, the lights, 5, 2, so the drawing
// order can be checked.
void RecordingOutputPrimitive::render(std::ov<int>* triangles)
{
    P_VirtualObject* object = getVirtualObject();
    const RecordingVirtualObject* companion = companionOf(object);
    // A missing companion means no lights. Otherwise the count from prepareProcess is cut to the
    // engine's limit per object, so it can be lower than the number recorded there.
    const int lights =
        std::min(companion ? companion->getLightCount() : 0, P_VirtualLight::getMaximumLightsPerObject());
    const unsigned drawn = triangles ? unsigned(triangles->size()) : m_attached;
    std::vector<double> numbers{double(getInstanceIndex()), double(getPrimitiveKind()), double(drawn), double(lights)};
    if (triangles) {
        numbers.insert(numbers.end(), triangles->begin(), triangles->end());
    }
    RecordingLog::instance().record("render", object->getName(), object, std::move(numbers));
    // With nothing attached the call is still recorded, but the statistics stay as they are.
    if (m_attached > 0) {
        ++P_Statistics::m_primitivesRendered;
        P_Statistics::addPolygonsRendered(int(drawn));
    }
}

RecordingVirtualObject::RecordingVirtualObject(P_VirtualObject* object) : P_DeviceDependentVirtualObject(object)
{
    RecordingLog::instance().objectCreated();
}

RecordingVirtualObject::~RecordingVirtualObject()
{
    RecordingLog::instance().objectDestroyed();
}

// Has to run before process and render, which read the camera and the light count stored here.
// Without a camera the previous viewer and direction stay in force.
void RecordingVirtualObject::prepareProcess()
{
    P_VirtualObject* object = getVirtualObject();
    // The camera in the object's own space, as the sort depths of the driver measure it.
    if (P_Camera* camera = object->getCamera()) {
        // Chains camera to world and world to object. For an unrotated, unscaled object at z 5 and
        // a camera at z -10, the viewer ends up at z -15 in object space.
        M_Matrix4x3Template<float> cameraToObject;
        cameraToObject.multiply(camera->objectToWorld(), object->worldToObject());
        m_viewer = cameraToObject.t;
        // The third axis of the camera serves as view direction. It is normalised because a scaled
        // object changes its length: at scale 2 it would be 0.5 and halve every sort depth.
        m_direction = cameraToObject.R[2];
        m_direction.normalize();
    }
    // This is the full number of collisions, before the limit that render applies. It is recorded
    // ahead of the loop, so in the log it precedes whatever the lights add.
    m_lights = object->getLightCollisionCount();
    RecordingLog::instance().record("prepareProcess", object->getName(), object, {double(m_lights)});
    for (P_VirtualLight* light = object->getFirstLightCollision(); light; light = object->getNextLightCollision()) {
        light->prepare(this);
    }
}

// Like the two methods below, it only leaves a trace with the light as object; m_lights is not
// touched, as the count comes from the collisions.
void RecordingVirtualObject::prepareDirectionalLight(P_DirectionalLight* light)
{
    RecordingLog::instance().record("prepareDirectionalLight", light->getName(), light);
}

void RecordingVirtualObject::preparePointLight(P_PointLight* light)
{
    RecordingLog::instance().record("preparePointLight", light->getName(), light);
}

void RecordingVirtualObject::prepareSpotLight(P_SpotLight* light)
{
    RecordingLog::instance().record("prepareSpotLight", light->getName(), light);
}
