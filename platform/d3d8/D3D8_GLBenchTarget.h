#pragma once

// The off-screen target that the plain-OpenGL benchmark scenes draw into, shaped as the stand-in's own: a colour
// texture with depth and stencil, and a front texture that the finished picture is copied to and read back from,
// so both sides of a comparison pay for the same copy and the same wait. Only the benchmark scenes use it.

#include "d3d8types.h"

#include <vector>

struct D3D8_GLFunctions;

class D3D8_GLBenchTarget final
{
public:
    // On the current context. Leaves the drawing framebuffer bound.
    void create(const D3D8_GLFunctions& gl, int width, int height);
    void destroy(const D3D8_GLFunctions& gl);

    // Binds the drawing framebuffer, sets the viewport to the whole target and clears colour, depth and stencil.
    void begin(const D3D8_GLFunctions& gl) const;
    // Copies the picture to the front texture and reads it into `pixels` (width x height), which waits for the
    // drawing. Answers the first pixel.
    DWORD finish(const D3D8_GLFunctions& gl, std::vector<DWORD>& pixels) const;

private:
    int m_width = 0;
    int m_height = 0;
    unsigned m_colour = 0, m_depth = 0, m_front = 0, m_framebuffer = 0, m_frontFramebuffer = 0;
};
