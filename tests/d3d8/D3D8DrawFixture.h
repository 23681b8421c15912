/*
 * Sets up a Direct3D 8 device in a known state, draws vertex lists with it and returns the
 * finished picture as pixel values a test can compare. The vertex structs pair with their format
 * constants, and the quad builders fill them for draw(). SetUp() leaves a scene open, cleared to
 * black with depth 1, culling and lighting off and stage 0 passing its texture through. A test
 * then binds textures or changes states, calls draw(), which uploads a temporary vertex buffer,
 * and copies the back buffer out with frame(). Pointers from texture() are borrowed: the fixture
 * owns the textures until TearDown().
 */
#pragma once

// A 64 x 64 device for golden images: vertices in screen space and in a small orthographic scene, textures made
// from pixel lists, draws from memory, and the back buffer read back as 0x00RRGGBB words.

#include "tests/d3d8/D3D8Fixture.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

struct ScreenVertex
{
    // The field order is the one Direct3D lays down for this vertex format: position with rhw,
    // diffuse, texture coordinates. draw() copies the bytes unchanged, so a reordered field would
    // be misread.
    float x, y, z, rhw;
    DWORD diffuse;
    float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | (1 << D3DFVF_TEXCOUNT_SHIFT);

struct SceneVertex
{
    float x, y, z;
    DWORD diffuse;
    float u, v;
};
constexpr DWORD kSceneFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | (1 << D3DFVF_TEXCOUNT_SHIFT);

struct LitVertex
{
    float x, y, z;
    float nx, ny, nz;
};
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL;

struct Rgb
{
    int r, g, b;
};

// Two clockwise triangles over a screen rectangle, texture corners (u0, v0) to (u1, v1).
inline std::vector<ScreenVertex> screenQuad(float x0, float y0, float x1, float y1, DWORD diffuse = 0xFFFFFFFF,
                                            float u0 = 0.0f, float v0 = 0.0f, float u1 = 1.0f, float v1 = 1.0f,
                                            float z = 0.5f)
{
    // An rhw of 1 at each corner keeps the interpolation of colours and coordinates linear across
    // the screen.
    const ScreenVertex tl{x0, y0, z, 1.0f, diffuse, u0, v0}, tr{x1, y0, z, 1.0f, diffuse, u1, v0};
    const ScreenVertex bl{x0, y1, z, 1.0f, diffuse, u0, v1}, br{x1, y1, z, 1.0f, diffuse, u1, v1};
    return {tl, tr, bl, tr, br, bl};
}

// The whole 64 x 64 target: pixel centres on integers, so the edges lie half a pixel out.
inline std::vector<ScreenVertex> fullScreen(DWORD diffuse = 0xFFFFFFFF, float u1 = 1.0f, float v1 = 1.0f)
{
    return screenQuad(-0.5f, -0.5f, 63.5f, 63.5f, diffuse, 0.0f, 0.0f, u1, v1);
}

// A square in the z = depth plane, x and y from -1 to 1, as seen through the orthographic projection below.
inline std::vector<SceneVertex> scenePlane(float depthLeft, float depthRight, DWORD diffuse = 0xFFFFFFFF)
{
    const SceneVertex tl{-1, 1, depthLeft, diffuse, 0, 0}, tr{1, 1, depthRight, diffuse, 1, 0};
    const SceneVertex bl{-1, -1, depthLeft, diffuse, 0, 1}, br{1, -1, depthRight, diffuse, 1, 1};
    return {tl, tr, bl, tr, br, bl};
}

inline D3DMATRIX identity()
{
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

inline D3DMATRIX translation(float x, float y, float z)
{
    D3DMATRIX m = identity();
    // Direct3D multiplies row vectors by the matrix, so the offsets stand in the fourth row.
    m._41 = x;
    m._42 = y;
    m._43 = z;
    return m;
}

inline DWORD floatBits(float value)
{
    return std::bit_cast<DWORD>(value);
}

class D3D8DrawTest : public D3D8Fixture
{
protected:
    void SetUp() override
    {
        D3D8Fixture::SetUp();
        ASSERT_EQ(m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
        m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
        // Orthographic: x and y from -1 to 1 fill the target, z from 0 to 10 fills the depth range.
        D3DMATRIX projection = identity();
        // Depth 5 becomes 0.5; w stays 1, so x and y do not shrink with distance.
        projection._33 = 0.1f;
        m_device->SetTransform(D3DTS_PROJECTION, &projection);
        useTextureOnly(0);
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    }

    void TearDown() override
    {
        // Drops the textures before the base fixture is torn down; as a member, the list would
        // otherwise outlive that call.
        m_textures.clear();
        D3D8Fixture::TearDown();
    }

    void useTextureOnly(DWORD stage)
    {
        m_device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        m_device->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        m_device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        m_device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    }

    void useDiffuseOnly()
    {
        m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    }

    // A managed A8R8G8B8 texture; `levels` holds the pixels of each level, rows top first.
    IDirect3DTexture8* texture(UINT width, UINT height, const std::vector<std::vector<DWORD>>& levels)
    {
        // Each holder is allocated on its own, so the list can grow without moving the references
        // already handed out.
        m_textures.emplace_back(std::make_unique<D3D8Ref<IDirect3DTexture8>>());
        IDirect3DTexture8** out = m_textures.back()->out();
        EXPECT_EQ(m_device->CreateTexture(width, height, UINT(levels.size()), 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, out),
                  D3D_OK);
        for (UINT level = 0; level < levels.size(); ++level) {
            D3DLOCKED_RECT locked;
            EXPECT_EQ((*out)->LockRect(level, &locked, nullptr, 0), D3D_OK);
            // No side falls below 1: a 4 x 1 texture has levels 4 x 1, 2 x 1 and 1 x 1. Each list
            // must hold at least w * h pixels, as the copy below does not check.
            const UINT w = std::max(width >> level, 1u), h = std::max(height >> level, 1u);
            for (UINT y = 0; y < h; ++y)
                std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, &levels[level][y * w], w * 4);
            (*out)->UnlockRect(level);
        }
        return *out;
    }

    // `fvf` is a vertex format or a vertex-shader handle (odd).
    template <class Vertex>
    void draw(DWORD fvf, const std::vector<Vertex>& vertices, D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST)
    {
        D3D8Ref<IDirect3DVertexBuffer8> buffer;
        const UINT bytes = UINT(vertices.size() * sizeof(Vertex));
        // A shader handle is no vertex format, so its buffer is created without one.
        const DWORD bufferFvf = (fvf & 1) ? 0 : fvf;
        // A failed ASSERT in here leaves draw() only; the calling test carries on.
        ASSERT_EQ(m_device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, bufferFvf, D3DPOOL_DEFAULT, buffer.out()),
                  D3D_OK);
        BYTE* data = nullptr;
        ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, vertices.data(), bytes);
        buffer->Unlock();
        ASSERT_EQ(m_device->SetVertexShader(fvf), D3D_OK);
        ASSERT_EQ(m_device->SetStreamSource(0, buffer.get(), sizeof(Vertex)), D3D_OK);
        // Counts primitives of a list: six vertices make three lines or two triangles. A strip or
        // a fan would need another formula.
        const UINT perPrimitive = type == D3DPT_LINELIST ? 2 : 3;
        ASSERT_EQ(m_device->DrawPrimitive(type, 0, UINT(vertices.size()) / perPrimitive), D3D_OK);
        m_device->SetStreamSource(0, nullptr, 0);
    }

    std::vector<DWORD> frame()
    {
        D3D8Ref<IDirect3DSurface8> back;
        EXPECT_EQ(m_device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, back.out()), D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::vector<DWORD> pixels(kWidth * kHeight);
        for (UINT y = 0; y < kHeight; ++y)
            std::memcpy(&pixels[y * kWidth], static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, kWidth * 4);
        back->UnlockRect();
        // Clears the byte that carries no colour, so that tests can compare with a colour masked
        // by 0xFFFFFF.
        for (DWORD& pixel : pixels)
            pixel &= 0xFFFFFF;
        return pixels;
    }

    static void expectNear(DWORD pixel, Rgb expected, int tolerance, const char* what)
    {
        const int r = int((pixel >> 16) & 0xFF), g = int((pixel >> 8) & 0xFF), b = int(pixel & 0xFF);
        EXPECT_NEAR(r, expected.r, tolerance) << what;
        EXPECT_NEAR(g, expected.g, tolerance) << what;
        EXPECT_NEAR(b, expected.b, tolerance) << what;
    }

    std::vector<std::unique_ptr<D3D8Ref<IDirect3DTexture8>>> m_textures;
};
