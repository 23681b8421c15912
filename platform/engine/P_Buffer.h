#pragma once

// Buffers of geometry: vertices, triangles, lines and particles kept on the CPU side (made by the CPU driver),
// and the device-side vertex and index buffers the render driver fills from them. The engine base keeps the
// capacity, the used count, the format, a change mask the element setters OR into, and whether the device copy
// is up to date; the render driver implements storage and element access. Every buffer is on one global list.
//
// Element operations are valid between lock() and unlock() on device buffers; indices are not checked.

#include "P_VertexFormat.h"

#include "G_Color.h"
#include "M_Vector2Template.h"
#include "M_Vector3Template.h"
#include "M_Vector4Template.h"

#include <cstdint>

class P_CPUDriver;

class P_Buffer
{
public:
    explicit P_Buffer(P_CPUDriver* driver);
    virtual ~P_Buffer();
    P_Buffer(const P_Buffer&) = delete;
    P_Buffer& operator=(const P_Buffer&) = delete;

    virtual bool isDeviceDependentValidated() = 0;
    virtual void alloc(unsigned count, const P_VertexFormat& format) = 0;
    virtual void reallocate(unsigned newCount, unsigned keepCount, const P_VertexFormat& format) = 0;
    virtual void dealloc() = 0;
    virtual void copy(P_Buffer* source, unsigned count) = 0; // the first count elements of a buffer of its class
    virtual void internalLock() {}
    virtual void internalUnlock() {}
    // Fills the device copy from this buffer's data and format (the render driver's "device fill").
    virtual void allocDeviceDependent() {}
    virtual void deallocDeviceDependent() {}

    // Sizes the buffer (alloc) for count elements of that format; used count 0.
    void construct(unsigned count, const P_VertexFormat& format);
    // Frees the storage (dealloc) and the device copy.
    void destruct();
    // A new capacity keeping the first keepCount elements; the device copy is refilled on next use.
    void resize(unsigned newCount, unsigned keepCount);
    void lock();
    void unlock();
    bool isLocked() const { return m_lockCount > 0; }

    // Refills the device copy when it is missing, when elements changed since the last fill, or when the
    // masked format or the processing usage bits (software, N-patches) differ from those of the last fill.
    // The usage bits become the buffer's processing bits before the fill.
    void validateDeviceDependent(const P_VertexFormat& formatMask, std::uint32_t usageBits);
    // Marks the device copy stale and lets the driver free it (deallocDeviceDependent).
    void invalidateDeviceDependent();
    // Forces the next validation to refill (the two validation words become all ones).
    void setValidationInvalid();

    unsigned getCapacity() const { return m_capacity; }
    unsigned getUsedCount() const { return m_usedCount; }
    void setUsedCount(unsigned count) { m_usedCount = count < m_capacity ? count : m_capacity; }
    const P_VertexFormat& getFormat() const { return m_format; }
    void setFormat(const P_VertexFormat& format) { m_format = format; }
    const P_VertexFormat& getChangeMask() const { return m_changeMask; }
    void addChange(const P_VertexFormat& bits) { m_changeMask |= bits; }
    bool isAllocated() const { return m_allocated; }
    P_CPUDriver* getCPUDriver() const { return m_cpuDriver; }
    std::uint32_t getValidationWord(int i) const { return m_validation[i & 1]; }

    static P_Buffer* getFirstBuffer();
    static P_Buffer* getNextBuffer(const P_Buffer* buffer);

private:
    P_CPUDriver* m_cpuDriver;
    unsigned m_capacity = 0;
    unsigned m_usedCount = 0;
    P_VertexFormat m_format;
    P_VertexFormat m_changeMask;
    bool m_allocated = false;
    std::uint32_t m_validation[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    int m_lockCount = 0;
    P_Buffer* m_previous = nullptr;
    P_Buffer* m_next = nullptr;
};

// Vertices. The engine's own element operations do nothing and answer zero; the driver's classes override
// the ones their storage holds.
class P_VertexBuffer : public P_Buffer
{
public:
    using P_Buffer::P_Buffer;

    virtual void setPosition(unsigned vertex, const M_Vector3Template<float>& position);
    virtual void setTransformedPosition(unsigned vertex, const M_Vector4Template<float>& position);
    virtual void setVertexNormal(unsigned vertex, const M_Vector3Template<float>& normal);
    virtual void setDiffuseRGBA(unsigned vertex, G_Color color);
    virtual void setSpecularRGBA(unsigned vertex, G_Color color);
    virtual void setDiffuseRGB(unsigned vertex, const M_Vector3Template<float>& rgb);
    virtual void setSpecularRGB(unsigned vertex, const M_Vector3Template<float>& rgb);
    virtual void setAlpha(unsigned vertex, float alpha);
    virtual void setFog(unsigned vertex, float fog);
    virtual void setTextureCoordinate2D(unsigned vertex, int set, const M_Vector2Template<float>& uv);
    virtual void setTextureCoordinate3D(unsigned vertex, int set, const M_Vector3Template<float>& uvw);
    virtual void setTextureCoordinate4D(unsigned vertex, int set, const M_Vector4Template<float>& uvwq);
    virtual void setWeight(unsigned vertex, int slot, float weight);
    virtual void setMatrixIndex(unsigned vertex, int slot, int index);
    virtual void setVSVector1(unsigned vertex, int vector, const float& value);
    virtual void setVSVector2(unsigned vertex, int vector, const M_Vector2Template<float>& value);
    virtual void setVSVector3(unsigned vertex, int vector, const M_Vector3Template<float>& value);
    virtual void setVSVector4(unsigned vertex, int vector, const M_Vector4Template<float>& value);

    virtual M_Vector3Template<float> getPosition(unsigned vertex);
    virtual M_Vector4Template<float> getTransformedPosition(unsigned vertex);
    virtual M_Vector3Template<float> getVertexNormal(unsigned vertex);
    virtual G_Color getDiffuseRGBA(unsigned vertex);
    virtual G_Color getSpecularRGBA(unsigned vertex);
    virtual M_Vector3Template<float> getDiffuseRGB(unsigned vertex);
    virtual M_Vector3Template<float> getSpecularRGB(unsigned vertex);
    virtual float getAlpha(unsigned vertex);
    virtual float getFog(unsigned vertex);
    virtual M_Vector2Template<float> getTextureCoordinate2D(unsigned vertex, int set);
    virtual M_Vector3Template<float> getTextureCoordinate3D(unsigned vertex, int set);
    virtual M_Vector4Template<float> getTextureCoordinate4D(unsigned vertex, int set);
    virtual float getWeight(unsigned vertex, int slot);
    virtual int getMatrixIndex(unsigned vertex, int slot);
    virtual float getVSVector1(unsigned vertex, int vector);
    virtual M_Vector2Template<float> getVSVector2(unsigned vertex, int vector);
    virtual M_Vector3Template<float> getVSVector3(unsigned vertex, int vector);
    virtual M_Vector4Template<float> getVSVector4(unsigned vertex, int vector);
};

// A vertex buffer on the device (the render driver's pooled and embedded buffers).
class P_DDVertexBuffer : public P_VertexBuffer
{
public:
    using P_VertexBuffer::P_VertexBuffer;
};

// Triangles as three 16-bit vertex indices each.
class P_TriangleBuffer : public P_Buffer
{
public:
    using P_Buffer::P_Buffer;

    virtual void setVertexIndices(unsigned triangle, int a, int b, int c);
    virtual void setVertexIndex(unsigned triangle, int corner, int index);
    virtual int getVertexIndex(unsigned triangle, int corner);
};

// Lines with a position and a colour at each end.
class P_LineBuffer : public P_Buffer
{
public:
    using P_Buffer::P_Buffer;

    virtual void setStartPosition(unsigned line, const M_Vector3Template<float>& position);
    virtual void setStartDiffuseRGBA(unsigned line, const G_FColor& color);
    virtual void setStartDiffuseRGB(unsigned line, const M_Vector3Template<float>& rgb);
    virtual void setStartAlpha(unsigned line, float alpha);
    virtual void setEndPosition(unsigned line, const M_Vector3Template<float>& position);
    virtual void setEndDiffuseRGBA(unsigned line, const G_FColor& color);
    virtual void setEndDiffuseRGB(unsigned line, const M_Vector3Template<float>& rgb);
    virtual void setEndAlpha(unsigned line, float alpha);
    virtual M_Vector3Template<float> getStartPosition(unsigned line);
    virtual G_FColor getStartDiffuseRGBA(unsigned line);
    virtual M_Vector3Template<float> getStartDiffuseRGB(unsigned line);
    virtual float getStartAlpha(unsigned line);
    virtual M_Vector3Template<float> getEndPosition(unsigned line);
    virtual G_FColor getEndDiffuseRGBA(unsigned line);
    virtual M_Vector3Template<float> getEndDiffuseRGB(unsigned line);
    virtual float getEndAlpha(unsigned line);
};

// Particles as draw records.
class P_ParticleBuffer : public P_Buffer
{
public:
    struct ParticleData
    {
        M_Vector3Template<float> position;
        float width = 0.0f;
        float height = 0.0f;
        float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f; // texture rectangle
        G_Color color;
        float angle = 0.0f; // radians
        int materialIndex = 0;
    };

    using P_Buffer::P_Buffer;

    virtual void setParticleData(unsigned index, const ParticleData& data);
};

// 16-bit indices on the device.
class P_DDIndexBuffer : public P_Buffer
{
public:
    using P_Buffer::P_Buffer;

    virtual void setIndex(unsigned position, int index);
    virtual int getIndex(unsigned position);
    virtual std::uint16_t* getIndexAddress();
};
