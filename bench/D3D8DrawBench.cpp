// 100,000 textured triangles per frame drawn through the Direct3D 8 stand-in, and the same scene in plain OpenGL,
// headless. Each frame clears, draws, presents (copies to the front buffer) and reads the picture back, which waits
// for the drawing to finish. The ratio of the two is what the stand-in costs.
#include <d3d8.h>

#include "D3D8_GLBaseline.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
constexpr UINT kTriangles = 100000;
constexpr UINT kColumns = 250; // 250 x 200 quads of two triangles
constexpr UINT kRows = 200;
constexpr UINT kSize = 256;
constexpr UINT kTextureSize = 64;

// x, y, z, u, v per vertex: a grid over the whole target, each quad mapping the whole texture.
std::vector<float> gridVertices()
{
    std::vector<float> v;
    v.reserve(std::size_t(kTriangles) * 3 * 5);
    for (UINT row = 0; row < kRows; ++row) {
        for (UINT column = 0; column < kColumns; ++column) {
            const float x0 = -1.0f + 2.0f * float(column) / kColumns, x1 = -1.0f + 2.0f * float(column + 1) / kColumns;
            const float y0 = 1.0f - 2.0f * float(row) / kRows, y1 = 1.0f - 2.0f * float(row + 1) / kRows;
            const float z = 0.5f;
            const float corners[6][5] = {{x0, y0, z, 0, 0}, {x1, y0, z, 1, 0}, {x0, y1, z, 0, 1},
                                         {x1, y0, z, 1, 0}, {x1, y1, z, 1, 1}, {x0, y1, z, 0, 1}};
            for (const auto& corner : corners)
                v.insert(v.end(), corner, corner + 5);
        }
    }
    return v;
}

std::vector<DWORD> checkerTexels()
{
    std::vector<DWORD> texels(kTextureSize * kTextureSize);
    for (UINT i = 0; i < texels.size(); ++i)
        texels[i] = ((i / kTextureSize + i) % 2) ? 0xFFFF8040u : 0xFF2040C0u;
    return texels;
}

void BM_DrawThroughDirect3D8(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = kSize;
    p.BackBufferHeight = kSize;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    IDirect3DDevice8* device = nullptr;
    if (!d3d || d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device) != D3D_OK) {
        state.SkipWithError("no Direct3D 8 device");
        return;
    }
    const std::vector<float> vertices = gridVertices();
    const DWORD fvf = D3DFVF_XYZ | (1 << D3DFVF_TEXCOUNT_SHIFT);
    IDirect3DVertexBuffer8* buffer = nullptr;
    device->CreateVertexBuffer(UINT(vertices.size() * sizeof(float)), D3DUSAGE_WRITEONLY, fvf, D3DPOOL_MANAGED, &buffer);
    BYTE* data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    std::memcpy(data, vertices.data(), vertices.size() * sizeof(float));
    buffer->Unlock();
    IDirect3DTexture8* texture = nullptr;
    device->CreateTexture(kTextureSize, kTextureSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture);
    D3DLOCKED_RECT locked;
    texture->LockRect(0, &locked, nullptr, 0);
    const std::vector<DWORD> texels = checkerTexels();
    std::memcpy(locked.pBits, texels.data(), texels.size() * 4);
    texture->UnlockRect(0);
    D3DMATRIX projection{};
    projection._11 = projection._22 = projection._33 = projection._44 = 1.0f;
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetTexture(0, texture);
    device->SetVertexShader(fvf);
    device->SetStreamSource(0, buffer, 20);
    IDirect3DSurface8* back = nullptr;
    device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    for (auto _ : state) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
        device->BeginScene();
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, kTriangles);
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
        back->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        benchmark::DoNotOptimize(*static_cast<DWORD*>(locked.pBits));
        back->UnlockRect();
    }
    state.counters["triangles/s"] = benchmark::Counter(double(kTriangles), benchmark::Counter::kIsIterationInvariantRate);
    back->Release();
    texture->Release();
    buffer->Release();
    device->Release();
    d3d->Release();
}
BENCHMARK(BM_DrawThroughDirect3D8)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_DrawThroughPlainOpenGL(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    auto baseline = D3D8_GLBaseline::create(kSize, kSize, gridVertices(), kTextureSize, checkerTexels());
    if (!baseline) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(baseline->frame());
    state.counters["triangles/s"] = benchmark::Counter(double(kTriangles), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DrawThroughPlainOpenGL)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
} // namespace
