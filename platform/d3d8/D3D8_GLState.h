#pragma once

// What the renderer last set in its OpenGL context, so that a draw sends only what differs from the draw before:
// each OpenGL call costs the driver a validation of everything it marks dirty, and most of a frame's draws differ
// only in a matrix and a texture. Everything set outside these setters must be followed by forget() (the whole
// shadow) before the next draw; a deleted object must be dropped from it (OpenGL unbinds it, and may hand its name
// to the next object made).

#include "D3D8_GL.h"

#include <cstdint>

class D3D8_GLState final
{
public:
    static constexpr unsigned kUnits = 8;
    static constexpr unsigned kAttributes = 16;
    // The bone palette, the fixed-function uniforms and the shader constants.
    static constexpr unsigned kUniformBlocks = 3;

    explicit D3D8_GLState(const D3D8_GLFunctions& gl) : m_gl(gl) { forget(); }
    D3D8_GLState(const D3D8_GLState&) = delete;
    D3D8_GLState& operator=(const D3D8_GLState&) = delete;

    void forget();
    void forgetTexture(unsigned name);
    void forgetBuffer(unsigned name);
    void forgetSampler(unsigned name);
    void forgetProgram(unsigned name);

    // GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE, GL_DEPTH_CLAMP, GL_SCISSOR_TEST and GL_CLIP_DISTANCE0 to 7.
    void enable(unsigned capability, bool on);
    void useProgram(unsigned program);
    void blendFunc(unsigned source, unsigned destination);
    void blendEquation(unsigned equation);
    void depthFunc(unsigned function);
    void depthMask(bool write);
    void depthRange(double nearZ, double farZ);
    void cullFace(unsigned face);
    void polygonMode(unsigned mode);
    void colorMask(bool red, bool green, bool blue, bool alpha);
    void viewport(int x, int y, int width, int height);

    // A 2D texture on a unit (made the active one when it is not bound there yet).
    void bindTexture(unsigned unit, unsigned texture);
    // On whichever unit is active, for uploads.
    void bindTextureForUpload(unsigned texture);
    void bindSampler(unsigned unit, unsigned sampler);
    // GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER (part of the one vertex array) or GL_UNIFORM_BUFFER.
    void bindBuffer(unsigned target, unsigned buffer);
    void bindUniformBlock(unsigned binding, unsigned buffer);
    // GL_FRAMEBUFFER sets both the draw and the read binding.
    void bindFramebuffer(unsigned target, unsigned framebuffer);
    // Reads the buffer bound to GL_ARRAY_BUFFER.
    void vertexAttribute(unsigned index, int size, unsigned type, bool normalized, int stride, std::intptr_t offset);
    void enableAttributes(unsigned mask);

private:
    struct Attribute
    {
        unsigned buffer;
        int size;
        unsigned type;
        bool normalized;
        int stride;
        std::intptr_t offset;

        bool operator==(const Attribute&) const = default;
    };

    static constexpr unsigned kUnknown = ~0u;
    static constexpr unsigned kCapabilities = 13;

    const D3D8_GLFunctions& m_gl;
    std::int8_t m_enabled[kCapabilities]; // -1 = not known
    unsigned m_program;
    unsigned m_blendSource, m_blendDestination, m_blendEquation;
    unsigned m_depthFunc, m_depthMask;
    double m_depthNear, m_depthFar;
    unsigned m_cullFace, m_polygonMode, m_colorMask;
    int m_viewport[4];
    unsigned m_activeUnit;
    unsigned m_textures[kUnits];
    unsigned m_samplers[kUnits];
    unsigned m_arrayBuffer, m_elementBuffer, m_uniformBuffer;
    unsigned m_uniformBlocks[kUniformBlocks];
    unsigned m_drawFramebuffer, m_readFramebuffer;
    Attribute m_attributes[kAttributes];
    unsigned m_enabledAttributes;
};
