/*
 * Keeps a copy of the OpenGL state it sets and leaves out calls that would change nothing. A
 * setter compares the wanted value with the copy, calls OpenGL if they differ and then records the
 * value. The copy holds only while changes to this state go through here; after others have
 * touched the context, forget() marks it all unknown so that the next setters call through. The
 * forget functions that take a name drop one object's bindings, which matters on deletion because
 * OpenGL may hand the same name out again.
 */
#include "D3D8_GLState.h"

#include <GL/glcorearb.h>

#include <algorithm>
#include <iterator>

namespace {
// Slots 0 to 4 are the capabilities named here and clip distances follow, so GL_CLIP_DISTANCE0 + 2
// gets slot 7. Any other capability needs its own case, because enable() uses the result as an
// array index unchecked.
unsigned capabilityIndex(unsigned capability)
{
    switch (capability) {
    case GL_BLEND:
        return 0;
    case GL_DEPTH_TEST:
        return 1;
    case GL_CULL_FACE:
        return 2;
    case GL_DEPTH_CLAMP:
        return 3;
    case GL_SCISSOR_TEST:
        return 4;
    default:
        return 5 + (capability - GL_CLIP_DISTANCE0);
    }
}
} // namespace

void D3D8_GLState::forget()
{
    // -1 equals neither 0 nor 1, so the next enable() calls OpenGL whether it is asked for on or
    // off.
    std::fill(std::begin(m_enabled), std::end(m_enabled), std::int8_t(-1));
    m_program = kUnknown;
    m_blendSource = m_blendDestination = m_blendEquation = kUnknown;
    m_depthFunc = m_depthMask = kUnknown;
    m_depthNear = m_depthFar = -1.0;
    m_cullFace = m_polygonMode = m_colorMask = kUnknown;
    std::fill(std::begin(m_viewport), std::end(m_viewport), -1);
    m_activeUnit = kUnknown;
    std::fill(std::begin(m_textures), std::end(m_textures), kUnknown);
    std::fill(std::begin(m_samplers), std::end(m_samplers), kUnknown);
    m_arrayBuffer = m_elementBuffer = m_uniformBuffer = kUnknown;
    std::fill(std::begin(m_uniformBlocks), std::end(m_uniformBlocks), kUnknown);
    m_drawFramebuffer = m_readFramebuffer = kUnknown;
    std::fill(std::begin(m_attributes), std::end(m_attributes), Attribute{kUnknown, 0, 0, false, 0, 0});
    m_enabledAttributes = kUnknown;
}

void D3D8_GLState::forgetTexture(unsigned name)
{
    std::replace(std::begin(m_textures), std::end(m_textures), name, kUnknown);
}

void D3D8_GLState::forgetBuffer(unsigned name)
{
    for (unsigned* binding : {&m_arrayBuffer, &m_elementBuffer, &m_uniformBuffer}) {
        if (*binding == name)
            *binding = kUnknown;
    }
    std::replace(std::begin(m_uniformBlocks), std::end(m_uniformBlocks), name, kUnknown);
    // An attribute keeps the buffer that was bound when its pointer was set. If a new buffer got
    // the old name, the stale entry would match and the pointer would not be set again.
    for (Attribute& attribute : m_attributes) {
        if (attribute.buffer == name)
            attribute.buffer = kUnknown;
    }
}

void D3D8_GLState::forgetSampler(unsigned name)
{
    std::replace(std::begin(m_samplers), std::end(m_samplers), name, kUnknown);
}

void D3D8_GLState::forgetProgram(unsigned name)
{
    if (m_program == name)
        m_program = kUnknown;
}

void D3D8_GLState::enable(unsigned capability, bool on)
{
    std::int8_t& known = m_enabled[capabilityIndex(capability)];
    if (known == std::int8_t(on))
        return;
    if (on)
        m_gl.Enable(capability);
    else
        m_gl.Disable(capability);
    known = std::int8_t(on);
}

void D3D8_GLState::useProgram(unsigned program)
{
    if (m_program != program) {
        m_gl.UseProgram(program);
        m_program = program;
    }
}

void D3D8_GLState::blendFunc(unsigned source, unsigned destination)
{
    if (m_blendSource != source || m_blendDestination != destination) {
        m_gl.BlendFunc(source, destination);
        m_blendSource = source;
        m_blendDestination = destination;
    }
}

void D3D8_GLState::blendEquation(unsigned equation)
{
    if (m_blendEquation != equation) {
        m_gl.BlendEquation(equation);
        m_blendEquation = equation;
    }
}

void D3D8_GLState::depthFunc(unsigned function)
{
    if (m_depthFunc != function) {
        m_gl.DepthFunc(function);
        m_depthFunc = function;
    }
}

void D3D8_GLState::depthMask(bool write)
{
    if (m_depthMask != unsigned(write)) {
        m_gl.DepthMask(write ? GL_TRUE : GL_FALSE);
        m_depthMask = unsigned(write);
    }
}

void D3D8_GLState::depthRange(double nearZ, double farZ)
{
    if (m_depthNear != nearZ || m_depthFar != farZ) {
        m_gl.DepthRange(nearZ, farZ);
        m_depthNear = nearZ;
        m_depthFar = farZ;
    }
}

void D3D8_GLState::cullFace(unsigned face)
{
    if (m_cullFace != face) {
        m_gl.CullFace(face);
        m_cullFace = face;
    }
}

void D3D8_GLState::polygonMode(unsigned mode)
{
    if (m_polygonMode != mode) {
        m_gl.PolygonMode(GL_FRONT_AND_BACK, mode);
        m_polygonMode = mode;
    }
}

void D3D8_GLState::colorMask(bool red, bool green, bool blue, bool alpha)
{
    // One bit per channel, red lowest: colour without alpha gives 1 + 2 + 4 = 7.
    const unsigned mask = unsigned(red) | unsigned(green) << 1 | unsigned(blue) << 2 | unsigned(alpha) << 3;
    if (m_colorMask != mask) {
        m_gl.ColorMask(red ? GL_TRUE : GL_FALSE, green ? GL_TRUE : GL_FALSE, blue ? GL_TRUE : GL_FALSE,
                       alpha ? GL_TRUE : GL_FALSE);
        m_colorMask = mask;
    }
}

void D3D8_GLState::viewport(int x, int y, int width, int height)
{
    const int wanted[4] = {x, y, width, height};
    if (!std::equal(std::begin(wanted), std::end(wanted), std::begin(m_viewport))) {
        m_gl.Viewport(x, y, width, height);
        std::copy(std::begin(wanted), std::end(wanted), std::begin(m_viewport));
    }
}

void D3D8_GLState::bindTexture(unsigned unit, unsigned texture)
{
    // A hit returns before the active unit is looked at, so callers cannot count on `unit` being
    // the active one afterwards.
    if (m_textures[unit] == texture)
        return;
    if (m_activeUnit != unit) {
        m_gl.ActiveTexture(GL_TEXTURE0 + unit);
        m_activeUnit = unit;
    }
    m_gl.BindTexture(GL_TEXTURE_2D, texture);
    m_textures[unit] = texture;
}

void D3D8_GLState::bindTextureForUpload(unsigned texture)
{
    // An upload works through whichever unit is active, which saves a switch; unit 0 is chosen
    // only when the active one is unknown. The unit's record changes too: if unit 2 held texture 5
    // and 9 is uploaded, the next bindTexture(2, 5) binds again.
    if (m_activeUnit == kUnknown) {
        m_gl.ActiveTexture(GL_TEXTURE0);
        m_activeUnit = 0;
    }
    if (m_textures[m_activeUnit] != texture) {
        m_gl.BindTexture(GL_TEXTURE_2D, texture);
        m_textures[m_activeUnit] = texture;
    }
}

void D3D8_GLState::bindSampler(unsigned unit, unsigned sampler)
{
    if (m_samplers[unit] != sampler) {
        m_gl.BindSampler(unit, sampler);
        m_samplers[unit] = sampler;
    }
}

void D3D8_GLState::bindBuffer(unsigned target, unsigned buffer)
{
    // Targets other than the array and element ones count as the uniform target. OpenGL keeps the
    // element binding in the vertex array object, so that record holds only while the same one
    // stays bound.
    unsigned& bound = target == GL_ARRAY_BUFFER           ? m_arrayBuffer
                      : target == GL_ELEMENT_ARRAY_BUFFER ? m_elementBuffer
                                                          : m_uniformBuffer;
    if (bound != buffer) {
        m_gl.BindBuffer(target, buffer);
        bound = buffer;
    }
}

void D3D8_GLState::bindUniformBlock(unsigned binding, unsigned buffer)
{
    // A hit leaves the general uniform target as it was, so writing through that target still
    // takes a bindBuffer() first.
    if (m_uniformBlocks[binding] != buffer) {
        // Binding a block also binds the buffer to the general uniform target.
        m_gl.BindBufferBase(GL_UNIFORM_BUFFER, binding, buffer);
        m_uniformBlocks[binding] = buffer;
        m_uniformBuffer = buffer;
    }
}

void D3D8_GLState::bindFramebuffer(unsigned target, unsigned framebuffer)
{
    // GL_FRAMEBUFFER counts as both. With 3 bound for drawing and 5 for reading, binding 3 to it
    // still makes the call, because the read side differs.
    const bool draw = target != GL_READ_FRAMEBUFFER, read = target != GL_DRAW_FRAMEBUFFER;
    if ((draw && m_drawFramebuffer != framebuffer) || (read && m_readFramebuffer != framebuffer)) {
        m_gl.BindFramebuffer(target, framebuffer);
        if (draw)
            m_drawFramebuffer = framebuffer;
        if (read)
            m_readFramebuffer = framebuffer;
    }
}

void D3D8_GLState::vertexAttribute(unsigned index, int size, unsigned type, bool normalized, int stride,
                                   std::intptr_t offset)
{
    // The pointer call takes its buffer from the current GL_ARRAY_BUFFER binding, so that buffer
    // is part of the comparison and bindBuffer() has to come first.
    const Attribute wanted{m_arrayBuffer, size, type, normalized, stride, offset};
    // With the array buffer unknown, `wanted` could equal an entry that is itself unknown, so the
    // call is made regardless.
    if (m_arrayBuffer == kUnknown || !(m_attributes[index] == wanted)) {
        m_gl.VertexAttribPointer(index, size, type, normalized ? GL_TRUE : GL_FALSE, stride,
                                 reinterpret_cast<const void*>(offset));
        m_attributes[index] = wanted;
    }
}

void D3D8_GLState::enableAttributes(unsigned mask)
{
    if (m_enabledAttributes == mask)
        return;
    for (unsigned i = 0; i < kAttributes; ++i) {
        const unsigned bit = 1u << i;
        // The bits of kUnknown say nothing about single attributes, so each one is then set
        // explicitly. Otherwise only differences are sent: from mask 3 to mask 5, attribute 1 goes
        // off, 2 goes on and 0 is left alone.
        const bool known = m_enabledAttributes != kUnknown;
        if ((mask & bit) && (!known || !(m_enabledAttributes & bit)))
            m_gl.EnableVertexAttribArray(i);
        else if (!(mask & bit) && (!known || (m_enabledAttributes & bit)))
            m_gl.DisableVertexAttribArray(i);
    }
    m_enabledAttributes = mask;
}
