#pragma once

// One Direct3D vertex buffer: the engine's two-word vertex format becomes a flexible vertex format, a vertex
// size and the byte offset of every attribute; the usage word chooses the usage flags and the pool. Element
// operations read and write single attributes of single vertices between lock and unlock, at
// locked pointer + vertex x vertex size + offset. The output primitive takes these from the device's pool; every
// CPU-side buffer embeds one for its device copy.

#include "P_Buffer.h"

#include "d3d8.h"

#include <cstdint>
#include <functional>

class P_D3D;

class P_D3DDDVertexBuffer : public P_DDVertexBuffer
{
public:
    static constexpr std::uint8_t kAbsent = 255;
    static constexpr int kMaxBones = 4;

    // Built on the engine's Direct3D CPU driver; no Direct3D resource until alloc.
    P_D3DDDVertexBuffer();
    ~P_D3DDDVertexBuffer() override;

    bool isDeviceDependentValidated() override { return isAllocated(); }
    // Lays out the format and creates the Direct3D buffer. Throws P_DriverException_TooManyBonesPerVertex for more
    // than four bones, P_DriverException_OutOfVideoMemory or _OutOfMemory when freeing other primitives' device
    // data and the texture memory did not make room, P_DriverException_DirectDrawError for any other failure.
    void alloc(unsigned count, const P_VertexFormat& format) override;
    // A new buffer in the new format keeping the first keepCount vertices (bounded by both capacities).
    void reallocate(unsigned newCount, unsigned keepCount, const P_VertexFormat& format) override;
    void dealloc() override;
    // The first count vertices of another device vertex buffer, converted attribute by attribute when the
    // layouts differ; this buffer keeps its own layout.
    void copy(P_Buffer* source, unsigned count) override;
    void internalLock() override;
    void internalUnlock() override;

    void setPosition(unsigned vertex, const M_Vector3Template<float>& position) override;
    void setTransformedPosition(unsigned vertex, const M_Vector4Template<float>& position) override;
    void setVertexNormal(unsigned vertex, const M_Vector3Template<float>& normal) override;
    void setDiffuseRGBA(unsigned vertex, G_Color color) override;
    void setSpecularRGBA(unsigned vertex, G_Color color) override;
    void setDiffuseRGB(unsigned vertex, const M_Vector3Template<float>& rgb) override;
    void setSpecularRGB(unsigned vertex, const M_Vector3Template<float>& rgb) override;
    void setAlpha(unsigned vertex, float alpha) override;
    void setFog(unsigned vertex, float fog) override;
    void setTextureCoordinate2D(unsigned vertex, int set, const M_Vector2Template<float>& uv) override;
    void setTextureCoordinate3D(unsigned vertex, int set, const M_Vector3Template<float>& uvw) override;
    void setTextureCoordinate4D(unsigned vertex, int set, const M_Vector4Template<float>& uvwq) override;
    // The last slot's weight is implicit (1 minus the others) and is not stored.
    void setWeight(unsigned vertex, int slot, float weight) override;
    void setMatrixIndex(unsigned vertex, int slot, int index) override;

    M_Vector3Template<float> getPosition(unsigned vertex) override;
    M_Vector4Template<float> getTransformedPosition(unsigned vertex) override;
    M_Vector3Template<float> getVertexNormal(unsigned vertex) override;
    G_Color getDiffuseRGBA(unsigned vertex) override;
    G_Color getSpecularRGBA(unsigned vertex) override;
    M_Vector3Template<float> getDiffuseRGB(unsigned vertex) override;
    M_Vector3Template<float> getSpecularRGB(unsigned vertex) override;
    float getAlpha(unsigned vertex) override;
    float getFog(unsigned vertex) override;
    M_Vector2Template<float> getTextureCoordinate2D(unsigned vertex, int set) override;
    M_Vector3Template<float> getTextureCoordinate3D(unsigned vertex, int set) override;
    M_Vector4Template<float> getTextureCoordinate4D(unsigned vertex, int set) override;
    float getWeight(unsigned vertex, int slot) override;
    int getMatrixIndex(unsigned vertex, int slot) override;

    unsigned getVertexSize() const { return m_vertexSize; }
    BYTE* getVertexAddress() const { return m_locked; }
    BYTE* getPositionAddress() const { return m_locked; }
    BYTE* getNormalAddress() const { return m_locked + m_normalOffset; }
    BYTE* getDiffuseAddress() const { return m_locked + m_diffuseOffset; }
    BYTE* getSpecularAddress() const { return m_locked + m_specularOffset; }
    BYTE* getTextureCoordinateAddress(int set) const { return m_locked + m_textureOffsets[set]; }
    BYTE* getWeightAddress() const { return m_locked + m_weightOffset; }
    BYTE* getMatrixIndexAddress() const { return m_locked + m_matrixIndexOffset; }
    BYTE* getVSVectorAddress() const { return m_locked + m_vsVectorOffset; }
    DWORD getFVF() const { return m_fvf; }

    // The byte offsets within a vertex, kAbsent for attributes the format lacks.
    std::uint8_t getNormalOffset() const { return m_normalOffset; }
    std::uint8_t getDiffuseOffset() const { return m_diffuseOffset; }
    std::uint8_t getSpecularOffset() const { return m_specularOffset; }
    std::uint8_t getWeightOffset() const { return m_weightOffset; }
    std::uint8_t getMatrixIndexOffset() const { return m_matrixIndexOffset; }
    std::uint8_t getVSVectorOffset() const { return m_vsVectorOffset; }
    std::uint8_t getTextureCoordinateOffset(int set) const { return m_textureOffsets[set]; }
    IDirect3DVertexBuffer8* getD3DVertexBuffer() const { return m_buffer; }

    // The device of the initialised driver; throws P_DriverException_Failed when no display mode is open.
    static IDirect3DDevice8* requireDevice(const char* operation);
    // Before a buffer is released: the device keeps a reference on the buffers of the last draw, which would make
    // every release look like a leak. Every draw binds its own buffers anew, so letting go of them costs nothing.
    static void unbindBuffers();
    // Runs create until it succeeds. Out of memory is answered by freeing the device data of other primitives
    // one at a time, then by clearing the texture memory once; only when that does not help is it thrown, with
    // "Out of video memory in <what> creation" or "Out of memory in <what> creation". Any other failure throws
    // P_DriverException_DirectDrawError with otherFailure as its context.
    static void createWithRetry(const std::function<HRESULT()>& create, const char* what, const char* otherFailure);

private:
    void reset();
    BYTE* at(unsigned vertex, std::uint8_t offset) const { return m_locked + vertex * m_vertexSize + offset; }
    void takeOver(P_D3DDDVertexBuffer& other);

    IDirect3DVertexBuffer8* m_buffer = nullptr;
    BYTE* m_locked = nullptr;
    DWORD m_fvf = 0;
    std::uint16_t m_vertexSize = 0;
    std::uint8_t m_normalOffset = kAbsent;
    std::uint8_t m_diffuseOffset = kAbsent;
    std::uint8_t m_specularOffset = kAbsent;
    std::uint8_t m_weightOffset = kAbsent;
    std::uint8_t m_matrixIndexOffset = kAbsent;
    std::uint8_t m_vsVectorOffset = kAbsent;
    std::uint8_t m_textureOffsets[8] = {kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent};
    P_VertexFormat m_layoutFormat; // the format the layout was made from
};
