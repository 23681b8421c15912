#pragma once

// The CPU-side buffer of line primitives: 32-byte records whose halves are each one device vertex of position
// and diffuse colour, so the device copy is a plain copy; and an embedded device vertex buffer for that copy.

#include "P_D3DDDVertexBuffer.h"

#include "P_Buffer.h"

#include <vector>

class P_D3DLineBuffer : public P_LineBuffer
{
public:
    struct Line
    {
        M_Vector3Template<float> start;
        G_Color startColor;
        M_Vector3Template<float> end;
        G_Color endColor;
    };

    explicit P_D3DLineBuffer(P_CPUDriver* driver);
    ~P_D3DLineBuffer() override;

    bool isDeviceDependentValidated() override;
    // Lines at the origin, opaque black.
    void alloc(unsigned count, const P_VertexFormat& format) override;
    void reallocate(unsigned newCount, unsigned keepCount, const P_VertexFormat& format) override;
    void dealloc() override;
    void copy(P_Buffer* source, unsigned count) override;
    void allocDeviceDependent() override;
    void deallocDeviceDependent() override;

    // Every setter marks the whole buffer changed.
    void setStartPosition(unsigned line, const M_Vector3Template<float>& position) override;
    void setStartDiffuseRGBA(unsigned line, const G_FColor& color) override;
    void setStartDiffuseRGB(unsigned line, const M_Vector3Template<float>& rgb) override;
    // Truncated toward zero, modulo 256, as the vertex buffer's alpha.
    void setStartAlpha(unsigned line, float alpha) override;
    void setEndPosition(unsigned line, const M_Vector3Template<float>& position) override;
    void setEndDiffuseRGBA(unsigned line, const G_FColor& color) override;
    void setEndDiffuseRGB(unsigned line, const M_Vector3Template<float>& rgb) override;
    void setEndAlpha(unsigned line, float alpha) override;
    M_Vector3Template<float> getStartPosition(unsigned line) override;
    G_FColor getStartDiffuseRGBA(unsigned line) override;
    M_Vector3Template<float> getStartDiffuseRGB(unsigned line) override;
    float getStartAlpha(unsigned line) override;
    M_Vector3Template<float> getEndPosition(unsigned line) override;
    G_FColor getEndDiffuseRGBA(unsigned line) override;
    M_Vector3Template<float> getEndDiffuseRGB(unsigned line) override;
    float getEndAlpha(unsigned line) override;

    P_D3DDDVertexBuffer& getDeviceBuffer() { return m_deviceBuffer; }

private:
    std::vector<Line> m_lines;
    P_D3DDDVertexBuffer m_deviceBuffer;
    bool m_filling = false;
};

static_assert(sizeof(P_D3DLineBuffer::Line) == 32, "each half of a line record is one 16-byte device vertex");
