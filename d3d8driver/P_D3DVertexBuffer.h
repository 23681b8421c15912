#pragma once

// The CPU-side vertex buffer of meshes and skin meshes: one system-memory array per attribute the format asks
// for, written and read element by element, and an embedded device buffer the device fill copies them into
// when the engine validates the buffer for drawing. Element operations do no range checking: their callers are
// the engine's own.

#include "P_D3DDDVertexBuffer.h"

#include "P_Buffer.h"

#include "M_Matrix4x3Template.h"
#include "O_String.h"

#include <cstdint>
#include <vector>

class P_CPUDriver;

class P_D3DVertexBuffer : public P_VertexBuffer
{
public:
    explicit P_D3DVertexBuffer(P_CPUDriver* driver);
    ~P_D3DVertexBuffer() override;

    // The device copy exists and no fill is running.
    bool isDeviceDependentValidated() override;
    // Zeroed arrays for every attribute of the format.
    void alloc(unsigned count, const P_VertexFormat& format) override;
    void reallocate(unsigned newCount, unsigned keepCount, const P_VertexFormat& format) override;
    void dealloc() override;
    // The first count elements of every array both buffers have (bounded by both).
    void copy(P_Buffer* source, unsigned count) override;
    void allocDeviceDependent() override;
    void deallocDeviceDependent() override;

    void setPosition(unsigned vertex, const M_Vector3Template<float>& position) override;
    // Screen-space vertices (sprites, texts) keep their 1/w beside the position.
    void setTransformedPosition(unsigned vertex, const M_Vector4Template<float>& position) override;
    M_Vector4Template<float> getTransformedPosition(unsigned vertex) override;
    void setVertexNormal(unsigned vertex, const M_Vector3Template<float>& normal) override;
    void setDiffuseRGBA(unsigned vertex, G_Color color) override;
    void setSpecularRGBA(unsigned vertex, G_Color color) override;
    void setDiffuseRGB(unsigned vertex, const M_Vector3Template<float>& rgb) override;
    void setSpecularRGB(unsigned vertex, const M_Vector3Template<float>& rgb) override;
    // The alpha and fog bytes take the value truncated toward zero, modulo 256.
    void setAlpha(unsigned vertex, float alpha) override;
    void setFog(unsigned vertex, float fog) override;
    void setTextureCoordinate2D(unsigned vertex, int set, const M_Vector2Template<float>& uv) override;
    void setTextureCoordinate3D(unsigned vertex, int set, const M_Vector3Template<float>& uvw) override;
    void setTextureCoordinate4D(unsigned vertex, int set, const M_Vector4Template<float>& uvwq) override;
    // A bone slot holds its weight's bits with the lowest byte replaced by the slot's matrix index.
    void setWeight(unsigned vertex, int slot, float weight) override;
    void setMatrixIndex(unsigned vertex, int slot, int index) override;
    void setVSVector2(unsigned vertex, int vector, const M_Vector2Template<float>& value) override;
    void setVSVector3(unsigned vertex, int vector, const M_Vector3Template<float>& value) override;
    void setVSVector4(unsigned vertex, int vector, const M_Vector4Template<float>& value) override;

    M_Vector3Template<float> getPosition(unsigned vertex) override;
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
    float getVSVector1(unsigned vertex, int vector) override;
    M_Vector2Template<float> getVSVector2(unsigned vertex, int vector) override;
    M_Vector3Template<float> getVSVector3(unsigned vertex, int vector) override;
    M_Vector4Template<float> getVSVector4(unsigned vertex, int vector) override;
    // The one-component vector by value; the engine's by-reference form is left as the engine made it, so a
    // call must name the form it means.
    using P_VertexBuffer::setVSVector1;
    virtual void setVSVector1(unsigned vertex, int vector, float value);

    // Set by the skin mesh when the device blends the bones itself.
    bool m_keepBones = false;

    P_D3DDDVertexBuffer& getDeviceBuffer() { return m_deviceBuffer; }
    // The raw entry of a bone slot: the weight's bits with the matrix index in the lowest byte.
    std::uint32_t getBoneSlot(unsigned vertex, int slot) const { return m_boneSlots[slot][vertex]; }

    // Blends the vertices by the object's bone matrices into the device buffer, which was filled for this
    // without bones. A matrix index beyond the object's bones counts as the identity.
    void blendInto(const std::ov<M_Matrix4x3Template<float>*>& bones);
    bool isFilling() const { return m_filling; }

private:
    // Every attribute but the position (and bones) of vertices [first, end) into the locked device buffer.
    void writeAttributes(unsigned first, unsigned end, bool withBones);
    float* vsVector(unsigned vertex, int vector, int components);
    void setVSVector(unsigned vertex, int vector, const float* values, int components);

    std::vector<M_Vector3Template<float>> m_positions;
    std::vector<float> m_rhw;
    std::vector<M_Vector3Template<float>> m_normals;
    std::vector<G_Color> m_diffuse;
    std::vector<G_Color> m_specular;
    std::vector<float> m_textureSets[8]; // 2, 3 or 4 floats per vertex
    int m_textureFloats[8] = {};
    std::vector<std::uint32_t> m_boneSlots[4];
    std::vector<float> m_vsVectors; // vertex-major, vector count x components per vertex
    int m_vsVectorCount = 0;
    int m_vsComponents = 0;
    unsigned m_elements = 0;
    P_D3DDDVertexBuffer m_deviceBuffer;
    bool m_filling = false;
};
