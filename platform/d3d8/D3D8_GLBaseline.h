#pragma once

// The scene of the drawing benchmark done in plain OpenGL, as a hand-written program would: for comparing what the
// Direct3D 8 stand-in costs on top. Only bench/ uses it.

#include "D3D8_GLBenchTarget.h"
#include "d3d8types.h"

#include <memory>
#include <vector>

class D3D8_GLContext;

class D3D8_GLBaseline final
{
public:
    // Triangles from `vertices` (x, y, z, u, v per vertex, x and y from -1 to 1 across the target), textured with a
    // square 0xAARRGGBB texture, into a `width` x `height` target with depth. Null without OpenGL.
    static std::unique_ptr<D3D8_GLBaseline> create(UINT width, UINT height, const std::vector<float>& vertices,
                                                   UINT textureSize, const std::vector<DWORD>& texels);
    ~D3D8_GLBaseline();
    D3D8_GLBaseline(const D3D8_GLBaseline&) = delete;
    D3D8_GLBaseline& operator=(const D3D8_GLBaseline&) = delete;

    // Clears, draws, copies the picture to a front texture and reads it back (which waits for the drawing).
    // Answers the first pixel read back.
    DWORD frame();

private:
    D3D8_GLBaseline() = default;

    std::unique_ptr<D3D8_GLContext> m_context;
    int m_vertexCount = 0;
    unsigned m_program = 0, m_vertexArray = 0, m_buffer = 0, m_texture = 0;
    D3D8_GLBenchTarget m_target;
    std::vector<DWORD> m_pixels;
};
