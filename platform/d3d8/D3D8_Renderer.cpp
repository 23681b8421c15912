/*
 * Does the OpenGL work behind a Direct3D 8 device: it allocates targets, uploads textures and
 * buffers that have changed, clears, presents, and reads frames back. create builds the context
 * and then runs setUp; after that, methods make the context current before they touch OpenGL.
 * Bindings go through the shadow in m_glState where possible, and presentation and read-back,
 * which bind directly, finish by making it forget. Frames are stored top row first, so rows are
 * turned over only where a window's framebuffer is involved. The front texture keeps the last
 * presented frame for readFront.
 */
#include "D3D8_Renderer.h"

#include "D3D8_Buffer.h"
#include "D3D8_Caps.h"
#include "D3D8_GLContext.h"
#include "D3D8_PixelFormat.h"
#include "D3D8_Surface.h"
#include "D3D8_Texture.h"

#include <GL/glcorearb.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
constexpr std::size_t kPaletteBytes = 256 * sizeof(D3DMATRIX);
// Presentation's own block binding, past those the state cache keeps (it forgets everything after presenting).
constexpr unsigned kGammaRampBinding = D3D8_GLState::kUniformBlocks;

// Draws a quad without a vertex buffer: gl_VertexID 0 to 3 gives the corners (0,0), (1,0), (0,1)
// and (1,1), in triangle strip order. uDestination holds the lower left and upper right corners in
// clip coordinates. v is reversed because the frame's top row is at v = 0 and belongs at the
// quad's upper edge.
const char* kGammaVertex = R"(#version 330 core
uniform vec4 uDestination;
out vec2 uv;
void main()
{
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    uv = vec2(corner.x, 1.0 - corner.y);
    gl_Position = vec4(mix(uDestination.xy, uDestination.zw, corner), 0.0, 1.0);
}
)";

// The frame through the ramp. The ramp is a uniform block of 256 entries (each channel's WORD over 65535), read
// by the index a stored 0..255 value names: a block read costs the software rasteriser a fraction of a texture
// fetch, and there are three a pixel. A frame presented at its own size reads its pixels by index too
// (kGammaExactFragment), the same values the filtered read gives at pixel centres for a fraction of the work; a
// frame stretched to another size is filtered (kGammaScaledFragment).
#define DF_GAMMA_RAMP                                                                                                  \
    "#version 330 core\n"                                                                                              \
    "uniform sampler2D uFrame;\n"                                                                                      \
    "layout(std140) uniform GammaRamp { vec4 uRamp[256]; };\n"                                                         \
    "layout(location = 0) out vec4 colour;\n"                                                                          \
    "float ramp(float value, int channel)\n"                                                                           \
    "{\n"                                                                                                              \
    "    return uRamp[clamp(int(value * 255.0 + 0.5), 0, 255)][channel];\n"                                            \
    "}\n"
// The ramp is applied after filtering, to the blended colour, which ramp rounds to the nearest of
// its 256 entries.
const char* kGammaScaledFragment = DF_GAMMA_RAMP R"(
in vec2 uv;
void main()
{
    vec4 c = texture(uFrame, uv);
    colour = vec4(ramp(c.r, 0), ramp(c.g, 1), ramp(c.b, 2), 1.0);
}
)";
// uOrigin: the window's column of the frame's first column and its row of the frame's first (top) row.
const char* kGammaExactFragment = DF_GAMMA_RAMP R"(
uniform ivec2 uOrigin;
void main()
{
    vec4 c = texelFetch(uFrame, ivec2(int(gl_FragCoord.x) - uOrigin.x, uOrigin.y - int(gl_FragCoord.y)), 0);
    colour = vec4(ramp(c.r, 0), ramp(c.g, 1), ramp(c.b, 2), 1.0);
}
)";
#undef DF_GAMMA_RAMP

struct DepthFormat
{
    unsigned internalFormat;
    // Decides the attachment point in bindTarget: the combined depth and stencil one, or depth
    // alone.
    bool stencil;
};

DepthFormat depthFormat(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_D16:
        return {GL_DEPTH_COMPONENT16, false};
    case D3DFMT_D24X8:
        return {GL_DEPTH_COMPONENT24, false};
    case D3DFMT_D32:
        return {GL_DEPTH_COMPONENT32F, false};
    // The remaining formats share one 24-bit depth and 8-bit stencil store, which holds at least
    // the bits that D15S1, D24X4S4 and D24S8 ask for.
    default:
        return {GL_DEPTH24_STENCIL8, true};
    }
}

// Targets without alpha keep an opaque alpha, so that destination-alpha blending reads 1 as it would there.
bool hasAlpha(D3DFORMAT format)
{
    return format == D3DFMT_A8R8G8B8;
}

// Returns a program the caller must delete, or 0 if linking fails. A shader that does not compile
// is logged with its source, and the work goes on: the link then fails and gives the 0.
unsigned compile(const D3D8_GLFunctions& gl, const char* vertex, const char* fragment)
{
    const unsigned program = gl.CreateProgram();
    const char* sources[2] = {vertex, fragment};
    const unsigned kinds[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    for (int i = 0; i < 2; ++i) {
        const unsigned shader = gl.CreateShader(kinds[i]);
        gl.ShaderSource(shader, 1, &sources[i], nullptr);
        gl.CompileShader(shader);
        int compiled = 0;
        gl.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        if (!compiled) {
            char log[2048] = {};
            gl.GetShaderInfoLog(shader, sizeof log, nullptr, log);
            SDL_LogError(SDL_LOG_CATEGORY_RENDER, "d3d8: shader does not compile: %s\n%s", log, sources[i]);
        }
        gl.AttachShader(program, shader);
        // A shader deleted while attached is only marked; OpenGL frees it together with the
        // program.
        gl.DeleteShader(shader);
    }
    gl.LinkProgram(program);
    int linked = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[2048] = {};
        gl.GetProgramInfoLog(program, sizeof log, nullptr, log);
        SDL_LogError(SDL_LOG_CATEGORY_RENDER, "d3d8: program does not link: %s", log);
        gl.DeleteProgram(program);
        return 0;
    }
    return program;
}

// OpenGL can hold several error flags and GetError clears one per call, so the loop runs until
// none is left. Errors other than out-of-memory are dropped, and flags raised before the
// allocation are consumed here as well.
bool outOfMemory(const D3D8_GLFunctions& gl)
{
    bool failed = false;
    for (unsigned error = gl.GetError(); error != GL_NO_ERROR; error = gl.GetError())
        failed = failed || error == GL_OUT_OF_MEMORY;
    return failed;
}
} // namespace

std::unique_ptr<D3D8_Renderer> D3D8_Renderer::create(HWND window)
{
    std::unique_ptr<D3D8_GLContext> context = D3D8_GLContext::create(window);
    if (!context)
        return nullptr;
    std::unique_ptr<D3D8_Renderer> renderer(new D3D8_Renderer(std::move(context)));
    // Returning here destroys the renderer, whose destructor deletes what setUp had already made.
    if (!renderer->setUp())
        return nullptr;
    return renderer;
}

// Each member is built from the one before, so the class must declare m_context, m_gl and
// m_glState in this order. The parameter is empty after the move, which is why the function table
// is taken from the member.
D3D8_Renderer::D3D8_Renderer(std::unique_ptr<D3D8_GLContext> context)
    : m_context(std::move(context)), m_gl(m_context->gl()), m_glState(m_gl)
{}

bool D3D8_Renderer::setUp()
{
    // A core profile context draws only with a vertex array bound. This single one stays bound for
    // the renderer's life, and the element buffer binding belongs to it.
    m_gl.GenVertexArrays(1, &m_vertexArray);
    m_gl.BindVertexArray(m_vertexArray);
    m_gl.GenFramebuffers(1, &m_framebuffer);
    // Reading back and presenting use framebuffers of their own, so the attachments of
    // m_framebuffer stay as m_attachedColour and m_attachedDepth record them.
    m_gl.GenFramebuffers(1, &m_readFramebuffer);
    m_gl.GenFramebuffers(1, &m_frontFramebuffer);
    m_gl.GenBuffers(1, &m_palette);
    m_gl.BindBuffer(GL_UNIFORM_BUFFER, m_palette);
    // A null pointer reserves the store without filling it.
    m_gl.BufferData(GL_UNIFORM_BUFFER, std::ptrdiff_t(kPaletteBytes), nullptr, GL_DYNAMIC_DRAW);
    m_gl.GenBuffers(1, &m_uniformBuffer);
    m_gl.BindBuffer(GL_UNIFORM_BUFFER, m_uniformBuffer);
    m_gl.BufferData(GL_UNIFORM_BUFFER, std::ptrdiff_t(sizeof m_uniforms), nullptr, GL_DYNAMIC_DRAW);
    m_gl.GenBuffers(1, &m_constantBuffer);
    m_gl.BindBuffer(GL_UNIFORM_BUFFER, m_constantBuffer);
    m_gl.BufferData(GL_UNIFORM_BUFFER, std::ptrdiff_t(sizeof(D3D8_ShaderConstantBlock)), nullptr, GL_DYNAMIC_DRAW);
    m_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    m_gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    // Window coordinates equal Direct3D's screen coordinates here, so Direct3D's clockwise fronts are OpenGL's
    // counter-clockwise ones.
    m_gl.FrontFace(GL_CCW);
    return m_gl.GetError() == GL_NO_ERROR;
}

D3D8_Renderer::~D3D8_Renderer()
{
    // The names below belong to this context, so it has to be current before they are deleted.
    // m_context is a member and outlives this body.
    makeCurrent();
    for (auto& [key, program] : m_programs)
        m_gl.DeleteProgram(program->name);
    for (auto& [key, sampler] : m_samplers)
        m_gl.DeleteSamplers(1, &sampler);
    for (const unsigned program : m_gammaPrograms) {
        if (program)
            m_gl.DeleteProgram(program);
    }
    m_gl.DeleteTextures(1, &m_frontTexture);
    const unsigned framebuffers[] = {m_framebuffer, m_readFramebuffer, m_frontFramebuffer};
    m_gl.DeleteFramebuffers(3, framebuffers);
    // m_gammaRamp is still 0 if no frame was presented with a ramp; OpenGL ignores the name 0 when
    // deleting.
    const unsigned buffers[] = {m_palette, m_uniformBuffer, m_constantBuffer, m_gammaRamp};
    m_gl.DeleteBuffers(4, buffers);
    m_gl.DeleteVertexArrays(1, &m_vertexArray);
}

void D3D8_Renderer::makeCurrent()
{
    m_context->makeCurrent();
}

bool D3D8_Renderer::current() const
{
    return m_context->current();
}

// Null unless the context made its own window; showInWindow compares against it and does not
// present there.
SDL_Window* D3D8_Renderer::ownWindow() const
{
    return m_context->ownsWindow() ? m_context->window() : nullptr;
}

bool D3D8_Renderer::allocateColourTarget(D3D8_Surface& backBuffer)
{
    makeCurrent();
    // The reference writes the new name straight into the surface. It stays there when the
    // allocation fails, so it must still be released.
    unsigned& name = backBuffer.glName();
    m_gl.GenTextures(1, &name);
    m_glState.bindTextureForUpload(name);
    // The store is 8 bits per channel whatever the surface's own format; readBack and writeBack
    // convert between the two.
    m_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, int(backBuffer.width()), int(backBuffer.height()), 0, GL_BGRA,
                    GL_UNSIGNED_BYTE, nullptr);
    // Only level 0 exists. With the default maximum level, a mipmapping filter would find the
    // texture incomplete and sampling would not return its pixels.
    m_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    return !outOfMemory(m_gl);
}

// Depth goes into a renderbuffer, which can be attached to a framebuffer but not sampled as a
// texture.
bool D3D8_Renderer::allocateDepth(D3D8_Surface& depth)
{
    makeCurrent();
    unsigned& name = depth.glName();
    m_gl.GenRenderbuffers(1, &name);
    m_gl.BindRenderbuffer(GL_RENDERBUFFER, name);
    m_gl.RenderbufferStorage(GL_RENDERBUFFER, depthFormat(depth.format()).internalFormat, int(depth.width()),
                             int(depth.height()));
    return !outOfMemory(m_gl);
}

bool D3D8_Renderer::allocateRenderTexture(D3D8_SurfaceTexture& texture)
{
    makeCurrent();
    D3D8_Surface& level = texture.surface(0, 0);
    unsigned& name = texture.glTexture();
    m_gl.GenTextures(1, &name);
    m_glState.bindTextureForUpload(name);
    m_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, int(level.width()), int(level.height()), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                    nullptr);
    m_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Sampling then reads alpha as 1, whatever alpha drawing left in the RGBA8 store.
    if (!hasAlpha(texture.format()))
        m_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    // The contents come from drawing, so there are no pixels in system memory waiting to be
    // uploaded.
    texture.clearDirty();
    return !outOfMemory(m_gl);
}

// Sets the caller's name to 0, so a second call does nothing. Detaching and forgetting come before
// the deletion, while the name still means this texture.
void D3D8_Renderer::releaseTexture(unsigned& name)
{
    if (!name)
        return;
    makeCurrent();
    // A name deleted while attached could come back for another texture; forget the attachment.
    if (m_attachedColour == name) {
        // bindTarget compares names only: a new texture with the same name would look attached
        // already and be skipped.
        m_glState.bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        m_gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        m_attachedColour = 0;
    }
    m_glState.forgetTexture(name);
    m_gl.DeleteTextures(1, &name);
    name = 0;
}

void D3D8_Renderer::releaseRenderbuffer(unsigned& name)
{
    if (!name)
        return;
    makeCurrent();
    // The same precaution as for textures, at both attachment points, since the buffer may be on
    // the combined one or on depth alone. m_attachedStencil can stay as it is: a new depth surface
    // has a nonzero name, which differs from the recorded 0 and so is attached.
    if (m_attachedDepth == name) {
        m_glState.bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        m_gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        m_gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        m_attachedDepth = 0;
    }
    m_gl.DeleteRenderbuffers(1, &name);
    name = 0;
}

void D3D8_Renderer::releaseBuffer(unsigned& name)
{
    if (!name)
        return;
    makeCurrent();
    // OpenGL may give this name to the next buffer, which the shadow would otherwise take for
    // already bound.
    m_glState.forgetBuffer(name);
    m_gl.DeleteBuffers(1, &name);
    name = 0;
}

// Levels go up as 0xAARRGGBB words (B, G, R, A bytes), converted from their own format where they differ.
void D3D8_Renderer::prepareTexture(D3D8_SurfaceTexture& texture)
{
    if (texture.pool() == D3DPOOL_DEFAULT || texture.faceCount() != 1)
        return; // render targets are made at creation; cube maps are never sampled
    // The first call gives every convertible level its store and contents; later calls send only
    // the levels marked dirty.
    const bool create = texture.glTexture() == 0;
    if (!create && !texture.anyDirty())
        return;
    makeCurrent();
    if (create) {
        m_gl.GenTextures(1, &texture.glTexture());
        m_glState.bindTextureForUpload(texture.glTexture());
        m_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        // Limits sampling to the levels that exist, so a chain need not go down to 1 x 1: with 3
        // levels the maximum is 2.
        m_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, int(texture.levelCount()) - 1);
    } else {
        m_glState.bindTextureForUpload(texture.glTexture());
    }
    std::vector<DWORD> converted;
    for (UINT level = 0; level < texture.levelCount(); ++level) {
        D3D8_Surface& surface = texture.surface(0, level);
        if (!create && !surface.dirty())
            continue;
        const D3D8_FormatInfo& info = surface.formatInfo();
        const void* pixels = surface.bits();
        // A8R8G8B8 goes up straight from the surface's memory, which relies on its rows having no
        // padding. Other formats are unpacked row by row, from the surface's pitch to tight rows.
        if (info.format != D3DFMT_A8R8G8B8) {
            if (!D3D8_PixelFormat::isConvertible(info))
                continue;
            // One vector serves all levels; as they shrink, the memory taken for the first one is
            // enough for the rest.
            converted.resize(std::size_t(surface.width()) * surface.height());
            for (UINT y = 0; y < surface.height(); ++y)
                D3D8_PixelFormat::unpack(info, surface.bits() + std::size_t(y) * surface.pitch(),
                                         converted.data() + std::size_t(y) * surface.width(), surface.width());
            pixels = converted.data();
        }
        // TexImage2D makes the level's store, while TexSubImage2D replaces the pixels and keeps
        // the store.
        if (create)
            m_gl.TexImage2D(GL_TEXTURE_2D, int(level), GL_RGBA8, int(surface.width()), int(surface.height()), 0,
                            GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        else
            m_gl.TexSubImage2D(GL_TEXTURE_2D, int(level), 0, 0, int(surface.width()), int(surface.height()), GL_BGRA,
                               GL_UNSIGNED_BYTE, pixels);
    }
    texture.clearDirty();
}

// Uploads what has changed and leaves the buffer bound to its target on every path, including the
// one with nothing to send. vertexAttribute reads that binding, so the order of calls matters.
void D3D8_Renderer::prepareBuffer(D3D8_BufferCore& buffer, bool indices)
{
    const unsigned target = indices ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
    const unsigned usage = (buffer.usage() & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
    makeCurrent();
    if (buffer.glBuffer() == 0) {
        m_gl.GenBuffers(1, &buffer.glBuffer());
        m_glState.bindBuffer(target, buffer.glBuffer());
        // The whole buffer goes up the first time, so the dirty range does not matter and is
        // simply cleared.
        m_gl.BufferData(target, std::ptrdiff_t(buffer.length()), buffer.bytes(), usage);
        buffer.clearDirty();
        return;
    }
    m_glState.bindBuffer(target, buffer.glBuffer());
    // Equal ends mean an empty range. The test comes after the bind because the caller needs the
    // binding either way.
    if (buffer.dirtyBegin() == buffer.dirtyEnd())
        return;
    if (buffer.discarded()) {
        // A fresh store: draws still reading the old contents need not finish first.
        m_gl.BufferData(target, std::ptrdiff_t(buffer.length()), buffer.bytes(), usage);
    } else {
        // Only the changed bytes are sent: a range from 256 to 320 uploads 64 bytes at offset 256.
        m_gl.BufferSubData(target, std::ptrdiff_t(buffer.dirtyBegin()),
                           std::ptrdiff_t(buffer.dirtyEnd() - buffer.dirtyBegin()),
                           buffer.bytes() + buffer.dirtyBegin());
    }
    buffer.clearDirty();
}

// Copies the back buffer's texture into its system memory, converting to its own format. Row 0 of
// the texture is the frame's top row, so no rows are turned over.
void D3D8_Renderer::readBack(D3D8_Surface& backBuffer)
{
    makeCurrent();
    // A member shared with writeBack, so that repeated transfers reuse its memory; its contents
    // mean nothing between calls.
    std::vector<DWORD>& argb = m_transferPixels;
    argb.resize(std::size_t(backBuffer.width()) * backBuffer.height());
    m_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
    m_gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, backBuffer.glName(), 0);
    m_gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    // GL_BGRA with unsigned bytes delivers B, G, R, A in memory, the 0xAARRGGBB words that pack
    // expects.
    m_gl.ReadPixels(0, 0, int(backBuffer.width()), int(backBuffer.height()), GL_BGRA, GL_UNSIGNED_BYTE, argb.data());
    for (UINT y = 0; y < backBuffer.height(); ++y)
        D3D8_PixelFormat::pack(backBuffer.formatInfo(), argb.data() + std::size_t(y) * backBuffer.width(),
                               backBuffer.bits() + std::size_t(y) * backBuffer.pitch(), backBuffer.width());
    // The read framebuffer was bound directly, so the shadow no longer matches.
    m_glState.forget();
}

// The reverse of readBack: system memory is unpacked and replaces the whole texture. The bind goes
// through the shadow, so nothing has to be forgotten.
void D3D8_Renderer::writeBack(D3D8_Surface& backBuffer)
{
    makeCurrent();
    std::vector<DWORD>& argb = m_transferPixels;
    argb.resize(std::size_t(backBuffer.width()) * backBuffer.height());
    for (UINT y = 0; y < backBuffer.height(); ++y)
        D3D8_PixelFormat::unpack(backBuffer.formatInfo(), backBuffer.bits() + std::size_t(y) * backBuffer.pitch(),
                                 argb.data() + std::size_t(y) * backBuffer.width(), backBuffer.width());
    m_glState.bindTextureForUpload(backBuffer.glName());
    m_gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, int(backBuffer.width()), int(backBuffer.height()), GL_BGRA,
                       GL_UNSIGNED_BYTE, argb.data());
    // Cleared only after the upload, when texture and memory agree again.
    backBuffer.setDirty(false);
}

// A texture's level surface has no OpenGL name of its own, so the name comes from the texture that
// contains it. The result is 0 if the container is not a D3D8_SurfaceTexture; other surfaces
// return their own name.
unsigned D3D8_Renderer::colourTextureOf(IDirect3DSurface8* surface)
{
    auto* own = static_cast<D3D8_Surface*>(surface);
    if (own->role() == D3D8_Surface::Role::Level) {
        D3D8_SurfaceTexture* texture = D3D8_SurfaceTexture::from(own->container());
        return texture ? texture->glTexture() : 0;
    }
    return own->glName();
}

// Attaches the state's colour and depth surfaces to m_framebuffer, changing only what differs from
// the last call. A null depth surface gives the name 0, which detaches depth.
bool D3D8_Renderer::bindTarget(const D3D8_DeviceState& state)
{
    m_glState.bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    const unsigned colour = colourTextureOf(state.renderTarget);
    auto* depthSurface = static_cast<D3D8_Surface*>(state.depthStencil);
    const unsigned depth = depthSurface ? depthSurface->glName() : 0;
    const bool stencil = depthSurface && depthFormat(depthSurface->format()).stencil;
    bool changed = false;
    if (colour != m_attachedColour) {
        m_gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        m_attachedColour = colour;
        changed = true;
    }
    if (depth != m_attachedDepth || stencil != m_attachedStencil) {
        // Both points are emptied first. Going from a depth and stencil buffer to a depth-only one
        // would otherwise leave the old buffer attached for stencil.
        m_gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        m_gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                     GL_RENDERBUFFER, depth);
        m_attachedDepth = depth;
        m_attachedStencil = stencil;
        changed = true;
    }
    // The status is queried only after a change, which spares the driver a check at each draw to
    // the same target.
    return !changed || m_gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

HRESULT D3D8_Renderer::clear(const D3D8_DeviceState& state, DWORD count, const D3DRECT* rects, DWORD flags,
                             D3DCOLOR color, float z, DWORD stencil)
{
    makeCurrent();
    if (!bindTarget(state))
        return D3DERR_DRIVERINTERNALERROR;
    const auto* target = static_cast<const D3D8_Surface*>(state.renderTarget);
    unsigned mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        const float alpha = hasAlpha(target->format()) ? float(color >> 24) / 255.0f : 1.0f;
        // OpenGL clears obey the write masks, so each buffer's mask is opened before its clear.
        // Colour and depth masks go through the shadow, so the next draw sees them as changed and
        // sets its own.
        m_glState.colorMask(true, true, true, true);
        m_gl.ClearColor(float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                        float(color & 0xFF) / 255.0f, alpha);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        m_glState.depthMask(true);
        // Depth is cut to the range 0 to 1, so a z of 1.5 clears to 1.
        m_gl.ClearDepth(double(std::clamp(z, 0.0f, 1.0f)));
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL) {
        m_gl.StencilMask(0xFF);
        m_gl.ClearStencil(int(stencil & 0xFF));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // Clears cover the viewport, or the rectangles within it.
    const D3DVIEWPORT8& vp = state.viewport;
    // x2 and y2 are exclusive: a viewport at X 10 with Width 100 covers columns 10 to 109.
    const D3DRECT whole{LONG(vp.X), LONG(vp.Y), LONG(vp.X + vp.Width), LONG(vp.Y + vp.Height)};
    m_glState.enable(GL_SCISSOR_TEST, true);
    // Without rectangles the loop runs once over the whole viewport and count is ignored.
    for (DWORD i = 0; i < (rects ? count : 1); ++i) {
        const D3DRECT& rect = rects ? rects[i] : whole;
        const LONG left = std::max(whole.x1, rect.x1), top = std::max(whole.y1, rect.y1);
        const LONG right = std::min(whole.x2, rect.x2), bottom = std::min(whole.y2, rect.y2);
        // A rectangle outside the viewport leaves nothing to clear, and Scissor raises an error on
        // a negative size. With a viewport 640 wide, a rectangle from 600 to 700 is cut to 600 to
        // 640 and clears 40 columns.
        if (left >= right || top >= bottom)
            continue;
        // top serves as the scissor's y without conversion, because the target's row 0 is the top
        // of the picture.
        m_gl.Scissor(left, top, right - left, bottom - top);
        m_gl.Clear(mask);
    }
    // The test must be off again, or later draws would be cut to the last rectangle.
    m_glState.enable(GL_SCISSOR_TEST, false);
    return D3D_OK;
}

// Shows the frame and makes it the front texture, either by copying it first (keepBackBuffer) or
// by exchanging texture names afterwards. After an exchange the back buffer holds an older frame's
// pixels or, with a new front texture, undefined ones.
void D3D8_Renderer::present(D3D8_Surface& backBuffer, const RECT* sourceRect, const RECT* destRect, SDL_Window* window,
                            const D3DGAMMARAMP* gamma, int swapInterval, bool keepBackBuffer)
{
    makeCurrent();
    // Presentation sets OpenGL state behind the shadow's back.
    m_glState.forget();
    const int width = int(backBuffer.width()), height = int(backBuffer.height());
    // The front texture must have the back buffer's size and layout, because the exchange below
    // turns it into the next back buffer.
    if (!m_frontTexture || m_frontWidth != backBuffer.width() || m_frontHeight != backBuffer.height()) {
        releaseTexture(m_frontTexture);
        m_gl.GenTextures(1, &m_frontTexture);
        m_gl.BindTexture(GL_TEXTURE_2D, m_frontTexture);
        m_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        m_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        m_frontWidth = backBuffer.width();
        m_frontHeight = backBuffer.height();
    }
    // This attachment also serves showInWindow, whose plain blit reads the frame from it.
    m_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
    m_gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, backBuffer.glName(), 0);
    m_gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    if (keepBackBuffer) {
        m_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_frontFramebuffer);
        m_gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_frontTexture, 0);
        // Same size and same row order on both sides, so this is an exact copy.
        m_gl.BlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    showInWindow(backBuffer, sourceRect, destRect, window, gamma, swapInterval);
    // The exchange waits until the frame is shown, because showInWindow reads it through
    // backBuffer.glName(). bindTarget then sees another name and attaches the new back buffer.
    if (!keepBackBuffer)
        std::swap(backBuffer.glName(), m_frontTexture);
    // showInWindow may have left the context current on the application's window.
    makeCurrent();
    m_glState.forget();
}

void D3D8_Renderer::showInWindow(D3D8_Surface& backBuffer, const RECT* sourceRect, const RECT* destRect,
                                 SDL_Window* window, const D3DGAMMARAMP* gamma, int swapInterval)
{
    // With no window, the context's own window, or one that cannot be made current, nothing is
    // shown. present still updates the front texture, so readFront works.
    if (!window || window == ownWindow() || !m_context->makeCurrentOn(window))
        return;
    const int width = int(backBuffer.width()), height = int(backBuffer.height());
    int windowWidth = 0, windowHeight = 0;
    SDL_GL_GetDrawableSize(window, &windowWidth, &windowHeight);
    const RECT source = sourceRect ? *sourceRect : RECT{0, 0, width, height};
    const RECT destination = destRect ? *destRect : RECT{0, 0, windowWidth, windowHeight};
    // The frame's rows run top first; the window's run bottom first.
    const int x0 = destination.left, y0 = windowHeight - destination.top;
    // In a window 600 pixels high, a destination from 100 to 500 gives y0 = 500 and y1 = 100.
    // Because y1 lies below y0, the blit turns the rows over.
    const int x1 = destination.right, y1 = windowHeight - destination.bottom;
    m_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The scissor test cuts blits and draws alike, so it must be off to fill the whole
    // destination.
    m_gl.Disable(GL_SCISSOR_TEST);
    if (gamma) {
        presentWithGamma(backBuffer.glName(), width, height, x0, y0, x1, y1, *gamma);
    } else {
        m_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
        // Filtering is used only when the size changes; at equal size GL_NEAREST copies each pixel
        // unchanged. The height is y0 - y1 because y0 is the upper edge.
        const bool scaled = source.right - source.left != x1 - x0 || source.bottom - source.top != y0 - y1;
        m_gl.BlitFramebuffer(source.left, source.top, source.right, source.bottom, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT,
                             scaled ? GL_LINEAR : GL_NEAREST);
    }
    // The interval is sent only when it differs from the last one set, and it has to be in place
    // before the swap below.
    if (swapInterval != m_swapInterval) {
        SDL_GL_SetSwapInterval(swapInterval);
        m_swapInterval = swapInterval;
    }
    SDL_GL_SwapWindow(window);
}

// Draws the frame as a quad through the gamma ramp into the window's framebuffer, which the caller
// has bound. It sets OpenGL state directly, so present has to make the shadow forget afterwards.
void D3D8_Renderer::presentWithGamma(unsigned frame, int width, int height, int x0, int y0, int x1, int y1,
                                     const D3DGAMMARAMP& gamma)
{
    const bool exact = x1 - x0 == width && y0 - y1 == height;
    // Slot 1 holds the program for frames shown at their own size, slot 0 the one for stretched
    // frames. Each is compiled when first needed and kept until the destructor.
    unsigned& program = m_gammaPrograms[exact ? 1 : 0];
    if (!program) {
        program = compile(m_gl, kGammaVertex, exact ? kGammaExactFragment : kGammaScaledFragment);
        if (program)
            m_gl.UniformBlockBinding(program, m_gl.GetUniformBlockIndex(program, "GammaRamp"), kGammaRampBinding);
    }
    if (!m_gammaRamp)
        m_gl.GenBuffers(1, &m_gammaRamp);
    // Without a program nothing is drawn, and no other state has been touched yet.
    if (!program)
        return;
    // std140 gives each array element 16 bytes, hence four floats per entry; the shaders read only
    // the first three. A ramp word of 65535 becomes 1.0.
    float ramp[256 * 4];
    for (int i = 0; i < 256; ++i) {
        ramp[i * 4 + 0] = float(gamma.red[i]) / 65535.0f;
        ramp[i * 4 + 1] = float(gamma.green[i]) / 65535.0f;
        ramp[i * 4 + 2] = float(gamma.blue[i]) / 65535.0f;
        ramp[i * 4 + 3] = 1.0f;
    }
    // Kept so that the last line can put the viewport back after the quad has been drawn over the
    // full drawable.
    int windowViewport[4] = {};
    m_gl.GetIntegerv(GL_VIEWPORT, windowViewport);
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(SDL_GL_GetCurrentWindow(), &drawableWidth, &drawableHeight);
    m_gl.Viewport(0, 0, drawableWidth, drawableHeight);
    m_gl.BindBuffer(GL_UNIFORM_BUFFER, m_gammaRamp);
    m_gl.BufferData(GL_UNIFORM_BUFFER, sizeof ramp, ramp, GL_STREAM_DRAW);
    m_gl.BindBufferBase(GL_UNIFORM_BUFFER, kGammaRampBinding, m_gammaRamp);
    m_gl.ActiveTexture(GL_TEXTURE0);
    m_gl.BindTexture(GL_TEXTURE_2D, frame);
    // A sampler object bound to the unit would override the texture's own filter parameters set
    // below.
    m_gl.BindSampler(0, 0);
    const unsigned filter = exact ? GL_NEAREST : GL_LINEAR;
    m_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, int(filter));
    m_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, int(filter));
    m_gl.UseProgram(program);
    m_gl.Uniform1i(m_gl.GetUniformLocation(program, "uFrame"), 0);
    // y0 - 1 is the window row of the frame's top row. With y0 = 600, the fragment at y 599.5
    // reads row 599 - 599 = 0 and the one at 0.5 reads row 599.
    if (exact)
        m_gl.Uniform2i(m_gl.GetUniformLocation(program, "uOrigin"), x0, y0 - 1);
    // Converts window pixels to clip coordinates from -1 to 1: in a drawable 800 wide, x 0 gives
    // -1, 400 gives 0 and 800 gives 1.
    const float destination[4] = {
        2.0f * float(x0) / float(drawableWidth) - 1.0f, 2.0f * float(y0) / float(drawableHeight) - 1.0f,
        2.0f * float(x1) / float(drawableWidth) - 1.0f, 2.0f * float(y1) / float(drawableHeight) - 1.0f};
    // y0 is the top edge here: the quad's first corner row must be its bottom.
    const float flipped[4] = {destination[0], destination[3], destination[2], destination[1]};
    m_gl.Uniform4fv(m_gl.GetUniformLocation(program, "uDestination"), 1, flipped);
    // What the last draw left on, such as blending, culling or wireframe, would change or hide the
    // quad.
    m_gl.Disable(GL_BLEND);
    m_gl.Disable(GL_DEPTH_TEST);
    m_gl.Disable(GL_CULL_FACE);
    m_gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    m_gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The blit writes no clip distances: any left on from the last draw would cut it unpredictably.
    for (unsigned i = 0; i < 8; ++i)
        m_gl.Disable(GL_CLIP_DISTANCE0 + i);
    // The quad takes its corners from gl_VertexID alone, so no array of the last draw needs to be
    // fetched.
    for (unsigned i = 0; i < 16; ++i)
        m_gl.DisableVertexAttribArray(i);
    m_gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    m_gl.Viewport(windowViewport[0], windowViewport[1], windowViewport[2], windowViewport[3]);
}

// Returns the window's pixels top row first, or an empty vector with both sizes 0 if the window is
// null or cannot be made current.
std::vector<DWORD> D3D8_Renderer::readWindow(SDL_Window* window, UINT& width, UINT& height)
{
    width = height = 0;
    if (!window || !m_context->makeCurrentOn(window))
        return {};
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    std::vector<DWORD> bottomFirst(std::size_t(w) * std::size_t(h));
    // Framebuffer 0 is the window's own; ReadPixels delivers its bottom row first.
    m_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    m_gl.ReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, bottomFirst.data());
    // Goes back from the given window before the shadow is reset, so later calls find the usual
    // context state.
    makeCurrent();
    m_glState.forget();
    std::vector<DWORD> argb(bottomFirst.size());
    // Row y comes from row h - 1 - y: with 600 rows, the top row is the last one read.
    for (int y = 0; y < h; ++y)
        std::copy_n(bottomFirst.data() + std::size_t(h - 1 - y) * std::size_t(w), w,
                    argb.data() + std::size_t(y) * std::size_t(w));
    width = UINT(w);
    height = UINT(h);
    return argb;
}

// Returns the last presented frame from the front texture instead of the window, so the window's
// size and the gamma ramp have no effect on it. The texture is stored top row first and needs no
// turning.
void D3D8_Renderer::readFront(std::vector<DWORD>& argb, UINT& width, UINT& height)
{
    width = m_frontWidth;
    height = m_frontHeight;
    // Filled with opaque black first, which is the result when there is no front texture yet.
    argb.assign(std::size_t(width) * height, 0xFF000000u);
    if (!m_frontTexture)
        return;
    makeCurrent();
    // The front texture changes name with every flip; it is attached when it is read.
    m_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_frontFramebuffer);
    m_gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_frontTexture, 0);
    m_gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    m_gl.ReadPixels(0, 0, int(width), int(height), GL_BGRA, GL_UNSIGNED_BYTE, argb.data());
    m_glState.forget();
    // The stored alpha is whatever drawing left there; a displayed frame counts as opaque.
    for (DWORD& pixel : argb)
        pixel |= 0xFF000000u;
}
