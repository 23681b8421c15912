#pragma once

// The many-draws scene of the drawing benchmark done in plain OpenGL, as a hand-written game loop would: one small
// mesh drawn many times a frame, each draw with its own world matrix, the texture alternating between two and
// alpha blending on every fourth draw. For comparing what the Direct3D 8 stand-in costs per draw. Only bench/
// uses it.

#include "D3D8_GLBenchTarget.h"
#include "d3d8types.h"

#include <array>
#include <memory>
#include <vector>

class D3D8_GLContext;

class D3D8_GLDrawLoop final
{
public:
    struct Vertex
    {
        float x, y, z;
        DWORD colour; // 0xAARRGGBB
        float u, v;
    };

    // `worlds` holds one row-vector world matrix per draw (x and y from -1 to 1 across the target, z from 0 to 1
    // after it); `textures` two square 0xAARRGGBB textures of `textureSize`. Null without OpenGL.
    static std::unique_ptr<D3D8_GLDrawLoop> create(UINT width, UINT height, const std::vector<Vertex>& mesh,
                                                   const std::vector<D3DMATRIX>& worlds, UINT textureSize,
                                                   const std::array<std::vector<DWORD>, 2>& textures);
    ~D3D8_GLDrawLoop();
    D3D8_GLDrawLoop(const D3D8_GLDrawLoop&) = delete;
    D3D8_GLDrawLoop& operator=(const D3D8_GLDrawLoop&) = delete;

    // Clears, draws every object, copies the picture to a front texture and reads it back (which waits for the
    // drawing). Answers the first pixel read back.
    DWORD frame();

private:
    D3D8_GLDrawLoop() = default;

    std::unique_ptr<D3D8_GLContext> m_context;
    int m_vertexCount = 0;
    int m_worldLocation = -1;
    std::vector<D3DMATRIX> m_worlds;
    unsigned m_program = 0, m_vertexArray = 0, m_buffer = 0;
    unsigned m_textures[2] = {};
    D3D8_GLBenchTarget m_target;
    std::vector<DWORD> m_pixels;
};
