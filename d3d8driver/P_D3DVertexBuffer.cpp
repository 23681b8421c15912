/*
 * Vertex data live on the CPU as one array per attribute and are interleaved into an embedded
 * device vertex buffer. alloc creates just the arrays the format asks for, and from then on an
 * empty array means that the attribute is absent. The setters change the arrays alone;
 * allocDeviceDependent carries them to the device. For a skin blended on the CPU it only prepares
 * the device buffer, and blendInto then writes the blended positions and normals with the other
 * attributes. Both paths share writeAttributes, which needs the device buffer locked.
 */
#include "P_D3DVertexBuffer.h"

#include "P_D3DCPUBufferBytes.h"

#include "P_Device.h"
#include "P_Statistics.h"

#include "M_FastInverseSqrt.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace {
constexpr unsigned kBlock = 64; // vertices copied or blended at a time
constexpr P_VertexFormat kPositionChange(P_VertexFormat::VF_POSITION);
constexpr P_VertexFormat kNormalChange(P_VertexFormat::VF_NORMAL);
constexpr P_VertexFormat kDiffuseChange(P_VertexFormat::VF_DIFFUSE);
constexpr P_VertexFormat kSpecularChange(P_VertexFormat::VF_SPECULAR);
// One mask covers all texture sets, so a change does not tell which set was written.
constexpr P_VertexFormat kTextureChange(P_VertexFormat::VF_TEXTURE_SET_MASK);
constexpr P_VertexFormat kBoneChange(P_VertexFormat::VF_BONE_MASK);
// The vector count is part of the usage word, the second constructor argument, hence the zero
// format word.
constexpr P_VertexFormat kVSVectorChange(0, P_VertexFormat::VF_VSVECTOR_COUNT_MASK);

// Each set has a two-bit code in the format word, set 1 two bits above set 0. Code 1 gives three
// floats per vertex; code 3 gives none, which leaves the set's array empty and so absent.
int dimensionFloats(const P_VertexFormat& format, int set)
{
    static const int kFloats[] = {2, 3, 4, 0};
    return kFloats[(format.getFormat() >> (P_VertexFormat::VF_DIMENSION_SHIFT + 2 * set)) & 3];
}
} // namespace

P_D3DVertexBuffer::P_D3DVertexBuffer(P_CPUDriver* driver) : P_VertexBuffer(driver)
{}

P_D3DVertexBuffer::~P_D3DVertexBuffer()
{
    m_deviceBuffer.destruct();
}

// A buffer in the middle of a fill does not count as valid. For a skin blended on the CPU, true
// means only that the device buffer exists, since its contents come from blendInto.
bool P_D3DVertexBuffer::isDeviceDependentValidated()
{
    return m_deviceBuffer.isAllocated() && !m_filling;
}

void P_D3DVertexBuffer::alloc(unsigned count, const P_VertexFormat& format)
{
    // Arrays of an earlier format have to go first: one left behind would pass the emptiness tests
    // and be treated as part of the new format.
    dealloc();
    m_elements = count;
    if (format.hasPosition()) {
        m_positions.assign(count, M_Vector3Template<float>(0.0f, 0.0f, 0.0f));
        // The fourth position component is kept apart, so that only transformed formats pay for
        // it. It starts at 1, the same value getTransformedPosition returns when the array is
        // absent.
        if (format.isTransformed()) {
            m_rhw.assign(count, 1.0f);
        }
    }
    if (format.hasNormal()) {
        m_normals.assign(count, M_Vector3Template<float>(0.0f, 0.0f, 0.0f));
    }
    if (format.hasDiffuse()) {
        m_diffuse.assign(count, G_Color());
    }
    if (format.hasSpecular()) {
        m_specular.assign(count, G_Color());
    }
    // The limits match the fixed member arrays, eight texture sets and four bone slots, whatever
    // the format reports.
    const int sets = std::min(format.getTextureSetCount(), 8);
    for (int set = 0; set < sets; ++set) {
        m_textureFloats[set] = dimensionFloats(format, set);
        m_textureSets[set].assign(std::size_t(count) * unsigned(m_textureFloats[set]), 0.0f);
    }
    const int bones = std::min(format.getBoneCount(), 4);
    for (int slot = 0; slot < bones; ++slot) {
        // A zero entry is both weight 0 and matrix index 0, as the two share one word.
        m_boneSlots[slot].assign(count, 0u);
    }
    if (format.getVSVectorCount() > 0) {
        m_vsVectorCount = format.getVSVectorCount();
        m_vsComponents = format.getVSVectorComponents();
        // Every component count is zeroed, the single-float one too: the device fill copies whole capacities.
        m_vsVectors.assign(std::size_t(count) * unsigned(m_vsVectorCount * m_vsComponents), 0.0f);
    }
}

void P_D3DVertexBuffer::dealloc()
{
    // Exchanging with an empty array releases the storage as well as the elements.
    auto release = [](auto& array) { std::exchange(array, {}); };
    release(m_positions);
    release(m_rhw);
    release(m_normals);
    release(m_diffuse);
    release(m_specular);
    for (int set = 0; set < 8; ++set) {
        release(m_textureSets[set]);
        m_textureFloats[set] = 0;
    }
    for (auto& slot : m_boneSlots) {
        release(slot);
    }
    release(m_vsVectors);
    m_vsVectorCount = m_vsComponents = 0;
    m_elements = 0;
}

// Builds the new arrays in a temporary, so the old ones are still there to copy from and stay
// untouched if an allocation throws. The device buffer is left alone; allocDeviceDependent notices
// a changed capacity or format later.
void P_D3DVertexBuffer::reallocate(unsigned newCount, unsigned keepCount, const P_VertexFormat& format)
{
    P_D3DVertexBuffer temporary(getCPUDriver());
    temporary.alloc(newCount, format);
    temporary.copy(this, keepCount);
    // After this the swaps hand empty arrays to the temporary, and the strides and element count
    // must follow their arrays or the offsets would no longer fit.
    dealloc();
    m_positions.swap(temporary.m_positions);
    m_rhw.swap(temporary.m_rhw);
    m_normals.swap(temporary.m_normals);
    m_diffuse.swap(temporary.m_diffuse);
    m_specular.swap(temporary.m_specular);
    for (int set = 0; set < 8; ++set) {
        m_textureSets[set].swap(temporary.m_textureSets[set]);
        m_textureFloats[set] = temporary.m_textureFloats[set];
    }
    for (int slot = 0; slot < 4; ++slot) {
        m_boneSlots[slot].swap(temporary.m_boneSlots[slot]);
    }
    m_vsVectors.swap(temporary.m_vsVectors);
    m_vsVectorCount = temporary.m_vsVectorCount;
    m_vsComponents = temporary.m_vsComponents;
    m_elements = temporary.m_elements;
}

// Copies what both buffers have and leaves the rest of the target as it was. The source must be a
// P_D3DVertexBuffer, as the cast is not checked.
void P_D3DVertexBuffer::copy(P_Buffer* sourceBuffer, unsigned count)
{
    auto* source = static_cast<P_D3DVertexBuffer*>(sourceBuffer);
    // A count above either buffer would read or write past an array.
    const unsigned n = std::min({count, m_elements, source->m_elements});
    auto copyArray = [n](auto& to, const auto& from) {
        if (!to.empty() && !from.empty()) {
            std::copy_n(from.begin(), n, to.begin());
        }
    };
    copyArray(m_positions, source->m_positions);
    copyArray(m_rhw, source->m_rhw);
    copyArray(m_normals, source->m_normals);
    copyArray(m_diffuse, source->m_diffuse);
    copyArray(m_specular, source->m_specular);
    for (int set = 0; set < 8; ++set) {
        const int mine = m_textureFloats[set], theirs = source->m_textureFloats[set];
        if (m_textureSets[set].empty() || source->m_textureSets[set].empty()) {
            continue;
        }
        // The strides may differ, so each vertex is copied by itself. From two floats to three,
        // vertex 5 goes from element 10 to element 15, and its third float keeps the target's
        // value.
        const int floats = std::min(mine, theirs);
        for (unsigned v = 0; v < n; ++v) {
            std::copy_n(source->m_textureSets[set].begin() + std::ptrdiff_t(v) * theirs, floats,
                        m_textureSets[set].begin() + std::ptrdiff_t(v) * mine);
        }
    }
    for (int slot = 0; slot < 4; ++slot) {
        copyArray(m_boneSlots[slot], source->m_boneSlots[slot]);
    }
    // Vectors with different component counts are not converted but skipped. With equal components
    // the vector counts may differ, and the smaller one is copied.
    if (!m_vsVectors.empty() && !source->m_vsVectors.empty() && m_vsComponents == source->m_vsComponents) {
        const int mine = m_vsVectorCount * m_vsComponents, theirs = source->m_vsVectorCount * m_vsComponents;
        const int floats = std::min(mine, theirs);
        for (unsigned v = 0; v < n; ++v) {
            std::copy_n(source->m_vsVectors.begin() + std::ptrdiff_t(v) * theirs, floats,
                        m_vsVectors.begin() + std::ptrdiff_t(v) * mine);
        }
    }
}

// The device copy in the layout of the device buffer; a skin the CPU blends gets a dynamic buffer without bones
// and no copy here, as the blend writes it every frame.
void P_D3DVertexBuffer::allocDeviceDependent()
{
    // Makes isDeviceDependentValidated answer false until the fill is over; the catch block clears
    // it too, or a failed fill would leave it set.
    m_filling = true;
    P_VertexFormat deviceFormat = getFormat();
    const bool blendOnCpu = deviceFormat.getBoneCount() > 0 && !m_keepBones;
    if (blendOnCpu) {
        // Bones leave the device format because the blend has already applied them.
        deviceFormat = P_VertexFormat(deviceFormat.getFormat() & ~P_VertexFormat::VF_BONE_MASK,
                                      deviceFormat.getUsage() | P_VertexFormat::VF_DYNAMIC);
    }
    try {
        // The comparison uses the adjusted format, so a change of m_keepBones on a buffer with
        // bones also leads to a rebuild. Only the first allocation raises the buffer count, not a
        // replacement.
        if (!m_deviceBuffer.isAllocated() || m_deviceBuffer.getCapacity() != getCapacity() ||
            m_deviceBuffer.getFormat() != deviceFormat) {
            if (!m_deviceBuffer.isAllocated()) {
                ++P_Statistics::m_databaseVertexBufferCount;
            }
            m_deviceBuffer.destruct();
            m_deviceBuffer.construct(getCapacity(), deviceFormat);
        }
        if (!blendOnCpu) {
            ++P_Statistics::m_databaseVertexBufferUpdates;
            if (P_Device* device = P_Device::getDevice()) {
                device->runtimeVerbose("P_D3DMeshImplementation - vertex buffer fill (%d)\n", int(getCapacity()));
            }
            m_deviceBuffer.lock();
            // The arrays hold m_elements vertices, so a larger capacity must not drive the reads
            // past their end.
            const unsigned capacity = std::min(getCapacity(), m_elements);
            const unsigned size = m_deviceBuffer.getVertexSize();
            // With 150 vertices the blocks are 0 to 63, 64 to 127 and 128 to 149; the end is
            // clamped for the last one.
            for (unsigned first = 0; first < capacity; first += kBlock) {
                const unsigned end = std::min(first + kBlock, capacity);
                BYTE* base = m_deviceBuffer.getVertexAddress();
                if (!m_positions.empty()) {
                    for (unsigned v = first; v < end; ++v) {
                        // Positions are at the start of the vertex: x, y and z take bytes 0 to 11,
                        // and a transformed vertex has its fourth component at byte 12.
                        std::memcpy(base + v * size, &m_positions[v], 12);
                        if (!m_rhw.empty()) {
                            std::memcpy(base + v * size + 12, &m_rhw[v], 4);
                        }
                    }
                }
                writeAttributes(first, end, true);
            }
            m_deviceBuffer.unlock();
        }
    } catch (...) {
        m_filling = false;
        throw;
    }
    m_deviceBuffer.setUsedCount(getUsedCount());
    m_filling = false;
}

// Writes all attributes but the position for vertices first up to, not including, end. withBones
// governs the normals as well as the bones: blendInto passes false because it has just written
// blended normals, which the stored ones would overwrite.
void P_D3DVertexBuffer::writeAttributes(unsigned first, unsigned end, bool withBones)
{
    BYTE* base = m_deviceBuffer.getVertexAddress();
    const unsigned size = m_deviceBuffer.getVertexSize();
    const P_D3DDDVertexBuffer& d = m_deviceBuffer;
    auto put = [&](std::uint8_t offset, unsigned v, const void* data, std::size_t bytes) {
        // An attribute can exist on the CPU and have no place in the device layout; it is then
        // dropped.
        if (offset != P_D3DDDVertexBuffer::kAbsent) {
            std::memcpy(base + v * size + offset, data, bytes);
        }
    };
    for (unsigned v = first; v < end; ++v) {
        if (!m_normals.empty() && withBones) {
            put(d.getNormalOffset(), v, &m_normals[v], 12);
        }
        if (!m_diffuse.empty()) {
            put(d.getDiffuseOffset(), v, &m_diffuse[v], 4);
        }
        if (!m_specular.empty()) {
            put(d.getSpecularOffset(), v, &m_specular[v], 4);
        }
        for (int set = 0; set < 8; ++set) {
            if (!m_textureSets[set].empty()) {
                const unsigned floats = unsigned(m_textureFloats[set]);
                put(d.getTextureCoordinateOffset(set), v, m_textureSets[set].data() + v * floats, 4 * floats);
            }
        }
        if (!m_vsVectors.empty()) {
            const unsigned floats = unsigned(m_vsVectorCount * m_vsComponents);
            put(d.getVSVectorOffset(), v, m_vsVectors.data() + v * floats, 4 * floats);
        }
        int bones = 0;
        // Slots are filled from 0 upwards by alloc, so the first empty one gives the count.
        while (bones < 4 && !m_boneSlots[bones].empty()) {
            ++bones;
        }
        if (withBones && bones > 0) {
            // n - 1 weights as stored (their low byte is the index), then one word of indices, slot k in byte k.
            std::uint32_t indices = 0;
            for (int k = 0; k < bones; ++k) {
                // Matrix indices 5, 9 and 2 in slots 0 to 2 become 0x00020905.
                indices |= (m_boneSlots[k][v] & 0xFFu) << (8 * k);
                // The last slot's weight is not written; fixed-function blending in Direct3D takes
                // it as one minus the others. A single bone therefore writes only its index.
                if (k < bones - 1 && d.getWeightOffset() != P_D3DDDVertexBuffer::kAbsent) {
                    std::memcpy(base + v * size + d.getWeightOffset() + 4 * unsigned(k), &m_boneSlots[k][v], 4);
                }
            }
            put(d.getMatrixIndexOffset(), v, &indices, 4);
        }
    }
}

// Blends each vertex as the weighted sum of its transforms by up to four bone matrices and writes
// the result straight to the device buffer, leaving the CPU arrays as they are for the next pose.
// allocDeviceDependent must have constructed the device buffer first, and at least one bone slot
// is needed, since the sums start at zero.
void P_D3DVertexBuffer::blendInto(const std::ov<M_Matrix4x3Template<float>*>& boneMatrices)
{
    int bones = 0;
    while (bones < 4 && !m_boneSlots[bones].empty()) {
        ++bones;
    }
    const unsigned count = std::min(getCapacity(), m_elements);
    const unsigned size = m_deviceBuffer.getVertexSize();
    const std::uint8_t normalOffset = m_deviceBuffer.getNormalOffset();
    bool badIndex = false;
    m_deviceBuffer.lock();
    for (unsigned first = 0; first < count; first += kBlock) {
        const unsigned end = std::min(first + kBlock, count);
        BYTE* base = m_deviceBuffer.getVertexAddress();
        for (unsigned v = first; v < end; ++v) {
            M_Vector3Template<float> position(0.0f, 0.0f, 0.0f), normal(0.0f, 0.0f, 0.0f);
            const M_Vector3Template<float> p = m_positions.empty() ? position : m_positions[v];
            const M_Vector3Template<float> n = m_normals.empty() ? normal : m_normals[v];
            for (int k = 0; k < bones; ++k) {
                const std::uint32_t entry = m_boneSlots[k][v];
                const unsigned index = entry & 0xFFu;
                // The whole word is read as the weight, index byte included. Weight 0.5 with index
                // 7 is 0x3F000007, about 0.5000004, so the index disturbs only the lowest mantissa
                // bits.
                const float weight = std::bit_cast<float>(entry);
                const M_Matrix4x3Template<float>* m = index < boneMatrices.size() ? boneMatrices[index] : nullptr;
                // A bone with no matrix adds the untransformed vertex by its weight, so the
                // weights still add up and the vertex is not pulled towards the origin. The flag
                // delays the message until after the loop, one per call instead of one per vertex.
                if (!m) {
                    badIndex = true;
                    position += p * weight;
                    normal += n * weight;
                    continue;
                }
                position += m->transformPoint(p) * weight;
                normal += m->rotateDirection(n) * weight;
            }
            std::memcpy(base + v * size, &position, 12);
            if (!m_normals.empty() && normalOffset != P_D3DDDVertexBuffer::kAbsent) {
                const float squared = normal.dot(normal);
                // A zero normal has no direction to scale, so it is written unchanged.
                if (squared != 0.0f) {
                    const std::uint32_t b = std::bit_cast<std::uint32_t>(squared);
                    // Approximate 1 / sqrt(squared) without a division. Subtracting and shifting
                    // negates and halves the exponent, and the mask keeps just that part. The
                    // table supplies the mantissa, indexed by the lowest exponent bit and the top
                    // seven mantissa bits, because odd and even exponents need different values.
                    // For 2.0, which is 0x40000000, the exponent part is 0x3F000000 and the index
                    // is 0.
                    const std::uint32_t bits = (((0xBE7FFFFFu - b) >> 1) & 0xFF800000u) |
                                               (std::uint32_t(M_LUTInverseSqrt[(b >> 16) & 0xFF]) << 15);
                    normal = normal * std::bit_cast<float>(bits);
                }
                std::memcpy(base + v * size + normalOffset, &normal, 12);
            }
        }
        // The remaining attributes do not depend on the pose, but they are rewritten with it so
        // that each vertex is complete.
        writeAttributes(first, end, false);
    }
    m_deviceBuffer.unlock();
    m_deviceBuffer.setUsedCount(getUsedCount());
    if (badIndex) {
        if (P_Device* device = P_Device::getDevice()) {
            device->runtimeVerbose("P_D3DMeshImplementation - bone matrix index beyond the object's %d bones\n",
                                   int(boneMatrices.size()));
        }
    }
}

void P_D3DVertexBuffer::deallocDeviceDependent()
{
    // Has to be asked before destruct, while the buffer can still tell whether it was counted.
    if (m_deviceBuffer.isAllocated()) {
        --P_Statistics::m_databaseVertexBufferCount;
    }
    m_deviceBuffer.destruct();
}

// As in the other setters, the index is not checked and the array must exist, so the format given
// to alloc has to include the attribute.
void P_D3DVertexBuffer::setPosition(unsigned vertex, const M_Vector3Template<float>& position)
{
    m_positions[vertex] = position;
    addChange(kPositionChange);
}

void P_D3DVertexBuffer::setTransformedPosition(unsigned vertex, const M_Vector4Template<float>& position)
{
    m_positions[vertex] = M_Vector3Template<float>(position.x, position.y, position.z);
    // Without a transformed format, w has no storage and is dropped.
    if (!m_rhw.empty()) {
        m_rhw[vertex] = position.w;
    }
    addChange(kPositionChange);
}

M_Vector4Template<float> P_D3DVertexBuffer::getTransformedPosition(unsigned vertex)
{
    const M_Vector3Template<float>& p = m_positions[vertex];
    return {p.x, p.y, p.z, m_rhw.empty() ? 1.0f : m_rhw[vertex]};
}

void P_D3DVertexBuffer::setVertexNormal(unsigned vertex, const M_Vector3Template<float>& normal)
{
    m_normals[vertex] = normal;
    addChange(kNormalChange);
}

void P_D3DVertexBuffer::setDiffuseRGBA(unsigned vertex, G_Color color)
{
    m_diffuse[vertex] = color;
    addChange(kDiffuseChange);
}

void P_D3DVertexBuffer::setSpecularRGBA(unsigned vertex, G_Color color)
{
    m_specular[vertex] = color;
    addChange(kSpecularChange);
}

void P_D3DVertexBuffer::setDiffuseRGB(unsigned vertex, const M_Vector3Template<float>& rgb)
{
    m_diffuse[vertex] = rgb;
    addChange(kDiffuseChange);
}

void P_D3DVertexBuffer::setSpecularRGB(unsigned vertex, const M_Vector3Template<float>& rgb)
{
    m_specular[vertex] = rgb;
    addChange(kSpecularChange);
}

// Alpha is the fourth channel of the diffuse color, so a later setDiffuseRGBA replaces it.
void P_D3DVertexBuffer::setAlpha(unsigned vertex, float alpha)
{
    m_diffuse[vertex].a = P_D3DTruncateToByte(alpha);
    addChange(kDiffuseChange);
}

// Fog is kept in the alpha of the specular color, so the format needs specular even if only fog is
// used, and setSpecularRGBA overwrites it.
void P_D3DVertexBuffer::setFog(unsigned vertex, float fog)
{
    m_specular[vertex].a = P_D3DTruncateToByte(fog);
    addChange(kSpecularChange);
}

// The offset uses the set's own stride, so a set with more than two floats keeps its others. The
// set must hold at least as many floats as the setter writes; four written to a two-float set
// would run into the next vertex.
void P_D3DVertexBuffer::setTextureCoordinate2D(unsigned vertex, int set, const M_Vector2Template<float>& uv)
{
    float* p = m_textureSets[set].data() + std::size_t(vertex) * unsigned(m_textureFloats[set]);
    p[0] = uv.x;
    p[1] = uv.y;
    addChange(kTextureChange);
}

void P_D3DVertexBuffer::setTextureCoordinate3D(unsigned vertex, int set, const M_Vector3Template<float>& uvw)
{
    float* p = m_textureSets[set].data() + std::size_t(vertex) * unsigned(m_textureFloats[set]);
    p[0] = uvw.x;
    p[1] = uvw.y;
    p[2] = uvw.z;
    addChange(kTextureChange);
}

void P_D3DVertexBuffer::setTextureCoordinate4D(unsigned vertex, int set, const M_Vector4Template<float>& uvwq)
{
    float* p = m_textureSets[set].data() + std::size_t(vertex) * unsigned(m_textureFloats[set]);
    p[0] = uvwq.x;
    p[1] = uvwq.y;
    p[2] = uvwq.z;
    p[3] = uvwq.w;
    addChange(kTextureChange);
}

void P_D3DVertexBuffer::setWeight(unsigned vertex, int slot, float weight)
{
    std::uint32_t& entry = m_boneSlots[slot][vertex];
    // Weight and matrix index share the word, and each setter keeps the other's bits, so they can
    // be called in either order. Weight 0.5 over index 7 gives 0x3F000007.
    entry = (std::bit_cast<std::uint32_t>(weight) & ~0xFFu) | (entry & 0xFFu);
    addChange(kBoneChange);
}

void P_D3DVertexBuffer::setMatrixIndex(unsigned vertex, int slot, int index)
{
    std::uint32_t& entry = m_boneSlots[slot][vertex];
    // Only the low eight bits fit: 255 is the highest index, and 256 would be stored as 0.
    entry = (entry & ~0xFFu) | (std::uint32_t(index) & 0xFFu);
    addChange(kBoneChange);
}

// Finds a vector from the vector count per vertex. The components passed in act as the stride, so
// they must equal those of the format. With two vectors of three floats, vector 1 of vertex 4
// starts at (4 * 2 + 1) * 3 = 27.
float* P_D3DVertexBuffer::vsVector(unsigned vertex, int vector, int components)
{
    return m_vsVectors.data() +
           (std::size_t(vertex) * unsigned(m_vsVectorCount) + unsigned(vector)) * unsigned(components);
}

void P_D3DVertexBuffer::setVSVector(unsigned vertex, int vector, const float* values, int components)
{
    std::copy_n(values, components, vsVector(vertex, vector, components));
    addChange(kVSVectorChange);
}

void P_D3DVertexBuffer::setVSVector1(unsigned vertex, int vector, float value)
{
    setVSVector(vertex, vector, &value, 1);
}

void P_D3DVertexBuffer::setVSVector2(unsigned vertex, int vector, const M_Vector2Template<float>& value)
{
    const float values[] = {value.x, value.y};
    setVSVector(vertex, vector, values, 2);
}

void P_D3DVertexBuffer::setVSVector3(unsigned vertex, int vector, const M_Vector3Template<float>& value)
{
    const float values[] = {value.x, value.y, value.z};
    setVSVector(vertex, vector, values, 3);
}

void P_D3DVertexBuffer::setVSVector4(unsigned vertex, int vector, const M_Vector4Template<float>& value)
{
    const float values[] = {value.x, value.y, value.z, value.w};
    setVSVector(vertex, vector, values, 4);
}

M_Vector3Template<float> P_D3DVertexBuffer::getPosition(unsigned vertex)
{
    return m_positions[vertex];
}

M_Vector3Template<float> P_D3DVertexBuffer::getVertexNormal(unsigned vertex)
{
    return m_normals[vertex];
}

G_Color P_D3DVertexBuffer::getDiffuseRGBA(unsigned vertex)
{
    return m_diffuse[vertex];
}

G_Color P_D3DVertexBuffer::getSpecularRGBA(unsigned vertex)
{
    return m_specular[vertex];
}

M_Vector3Template<float> P_D3DVertexBuffer::getDiffuseRGB(unsigned vertex)
{
    const G_Color c = m_diffuse[vertex];
    // Channels come back as stored, without scaling: 255 returns as 255.0, not 1.0. The same holds
    // for the specular, alpha and fog getters.
    return {float(c.r), float(c.g), float(c.b)};
}

M_Vector3Template<float> P_D3DVertexBuffer::getSpecularRGB(unsigned vertex)
{
    const G_Color c = m_specular[vertex];
    return {float(c.r), float(c.g), float(c.b)};
}

float P_D3DVertexBuffer::getAlpha(unsigned vertex)
{
    return float(m_diffuse[vertex].a);
}

float P_D3DVertexBuffer::getFog(unsigned vertex)
{
    return float(m_specular[vertex].a);
}

M_Vector2Template<float> P_D3DVertexBuffer::getTextureCoordinate2D(unsigned vertex, int set)
{
    // The set needs at least as many floats as the getter reads, as with the setters.
    const float* p = m_textureSets[set].data() + std::size_t(vertex) * unsigned(m_textureFloats[set]);
    return {p[0], p[1]};
}

M_Vector3Template<float> P_D3DVertexBuffer::getTextureCoordinate3D(unsigned vertex, int set)
{
    const float* p = m_textureSets[set].data() + std::size_t(vertex) * unsigned(m_textureFloats[set]);
    return {p[0], p[1], p[2]};
}

M_Vector4Template<float> P_D3DVertexBuffer::getTextureCoordinate4D(unsigned vertex, int set)
{
    const float* p = m_textureSets[set].data() + std::size_t(vertex) * unsigned(m_textureFloats[set]);
    return {p[0], p[1], p[2], p[3]};
}

float P_D3DVertexBuffer::getWeight(unsigned vertex, int slot)
{
    // The index byte is not masked out, so the value can differ slightly from the one given to
    // setWeight; compare it with a tolerance.
    return std::bit_cast<float>(m_boneSlots[slot][vertex]);
}

int P_D3DVertexBuffer::getMatrixIndex(unsigned vertex, int slot)
{
    return int(m_boneSlots[slot][vertex] & 0xFFu);
}

float P_D3DVertexBuffer::getVSVector1(unsigned vertex, int vector)
{
    // Each of these getters passes its own width as the stride, so only the one matching the
    // format's component count reads the right vector.
    return *vsVector(vertex, vector, 1);
}

M_Vector2Template<float> P_D3DVertexBuffer::getVSVector2(unsigned vertex, int vector)
{
    const float* p = vsVector(vertex, vector, 2);
    return {p[0], p[1]};
}

M_Vector3Template<float> P_D3DVertexBuffer::getVSVector3(unsigned vertex, int vector)
{
    const float* p = vsVector(vertex, vector, 3);
    return {p[0], p[1], p[2]};
}

M_Vector4Template<float> P_D3DVertexBuffer::getVSVector4(unsigned vertex, int vector)
{
    const float* p = vsVector(vertex, vector, 4);
    return {p[0], p[1], p[2], p[3]};
}
