/*
 * Holds one off-screen picture in two framebuffers: one with colour and depth-stencil to draw
 * into, and one around the front texture to copy to. The context behind `gl` must be current for
 * each call. create() comes first, then begin() and finish() around the draws of each frame, and
 * destroy() deletes the objects while the context still exists.
 */
#include "D3D8_GLBenchTarget.h"

#include "D3D8_GL.h"

#include <GL/glcorearb.h>

void D3D8_GLBenchTarget::create(const D3D8_GLFunctions& gl, int width, int height)
{
    m_width = width;
    m_height = height;
    for (unsigned* target : {&m_colour, &m_front}) {
        gl.GenTextures(1, target);
        gl.BindTexture(GL_TEXTURE_2D, *target);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    gl.GenRenderbuffers(1, &m_depth);
    gl.BindRenderbuffer(GL_RENDERBUFFER, m_depth);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    gl.GenFramebuffers(1, &m_frontFramebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, m_frontFramebuffer);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_front, 0);
    gl.GenFramebuffers(1, &m_framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_colour, 0);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depth);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
}

void D3D8_GLBenchTarget::destroy(const D3D8_GLFunctions& gl)
{
    // OpenGL skips name 0 when deleting, and the reset at the end zeroes the names, so a second
    // call deletes nothing.
    const unsigned textures[] = {m_colour, m_front};
    gl.DeleteTextures(2, textures);
    gl.DeleteRenderbuffers(1, &m_depth);
    const unsigned framebuffers[] = {m_framebuffer, m_frontFramebuffer};
    gl.DeleteFramebuffers(2, framebuffers);
    *this = D3D8_GLBenchTarget();
}

void D3D8_GLBenchTarget::begin(const D3D8_GLFunctions& gl) const
{
    // finish() leaves both bindings on the front framebuffer, so each frame has to bind the
    // drawing one again.
    gl.BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    gl.Viewport(0, 0, m_width, m_height);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.ClearDepth(1.0);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

DWORD D3D8_GLBenchTarget::finish(const D3D8_GLFunctions& gl, std::vector<DWORD>& pixels) const
{
    pixels.resize(std::size_t(m_width) * std::size_t(m_height));
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_frontFramebuffer);
    gl.BlitFramebuffer(0, 0, m_width, m_height, 0, 0, m_width, m_height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_frontFramebuffer);
    gl.ReadPixels(0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    // Row 0 is OpenGL's bottom row, which is the picture's top for a scene that flips y. The
    // target needs at least one pixel.
    return pixels[0];
}
