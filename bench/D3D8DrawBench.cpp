// Drawing through the Direct3D 8 stand-in against the same scene in plain OpenGL, headless: 100,000 textured
// triangles in one draw, and a frame of 1,000 small draws as a game frame has (each object its own world matrix,
// the texture alternating between two, alpha blending on every fourth), that frame also with the transform in a
// vertex shader. Each frame clears, draws, presents (copies to the front buffer) and reads the picture back, which
// waits for the drawing to finish. The ratio of each pair is what the stand-in costs; the shader's frame against
// the fixed pipeline's is what translating shaders costs.
#include <d3d8.h>
#include <d3dx8.h>

#include "D3D8_GLBaseline.h"
#include "D3D8_GLDrawLoop.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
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

// A headless device with a lockable back buffer and depth, or null.
IDirect3DDevice8* createDevice(IDirect3D8*& d3d)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    d3d = Direct3DCreate8(D3D_SDK_VERSION);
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
    if (!d3d ||
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device) != D3D_OK) {
        if (d3d)
            d3d->Release();
        d3d = nullptr;
        return nullptr;
    }
    return device;
}

IDirect3DTexture8* createTexture(IDirect3DDevice8* device, const std::vector<DWORD>& texels)
{
    IDirect3DTexture8* texture = nullptr;
    device->CreateTexture(kTextureSize, kTextureSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture);
    D3DLOCKED_RECT locked;
    texture->LockRect(0, &locked, nullptr, 0);
    std::memcpy(locked.pBits, texels.data(), texels.size() * 4);
    texture->UnlockRect(0);
    return texture;
}

// Presents and reads the back buffer, which waits for the frame's drawing.
void finishFrame(IDirect3DDevice8* device, IDirect3DSurface8* back)
{
    device->Present(nullptr, nullptr, nullptr, nullptr);
    D3DLOCKED_RECT locked;
    back->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    benchmark::DoNotOptimize(*static_cast<DWORD*>(locked.pBits));
    back->UnlockRect();
}

void BM_DrawThroughDirect3D8(benchmark::State& state)
{
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = createDevice(d3d);
    if (!device) {
        state.SkipWithError("no Direct3D 8 device");
        return;
    }
    const std::vector<float> vertices = gridVertices();
    const DWORD fvf = D3DFVF_XYZ | (1 << D3DFVF_TEXCOUNT_SHIFT);
    IDirect3DVertexBuffer8* buffer = nullptr;
    device->CreateVertexBuffer(UINT(vertices.size() * sizeof(float)), D3DUSAGE_WRITEONLY, fvf, D3DPOOL_MANAGED,
                               &buffer);
    BYTE* data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    std::memcpy(data, vertices.data(), vertices.size() * sizeof(float));
    buffer->Unlock();
    IDirect3DTexture8* texture = createTexture(device, checkerTexels());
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
        finishFrame(device, back);
    }
    state.counters["triangles/s"] =
        benchmark::Counter(double(kTriangles), benchmark::Counter::kIsIterationInvariantRate);
    back->Release();
    texture->Release();
    buffer->Release();
    device->Release();
    d3d->Release();
}
BENCHMARK(BM_DrawThroughDirect3D8)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    state.counters["triangles/s"] =
        benchmark::Counter(double(kTriangles), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DrawThroughPlainOpenGL)->Unit(benchmark::kMillisecond)->UseRealTime();

// The many-draws scene: a cube of 12 triangles drawn kObjects times in a grid, each copy turned its own way.
constexpr UINT kObjects = 1000;
constexpr UINT kObjectColumns = 40;
constexpr UINT kObjectRows = 25;

std::vector<D3D8_GLDrawLoop::Vertex> cubeVertices()
{
    static const int faces[6][4][3] = {
        {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}}, {{-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}, {1, -1, 1}},
        {{-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}}, {{1, -1, -1}, {1, -1, 1}, {1, 1, 1}, {1, 1, -1}},
        {{-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, -1, -1}}, {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}}};
    static const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<D3D8_GLDrawLoop::Vertex> v;
    for (const auto& face : faces) {
        for (int corner : {0, 1, 2, 0, 2, 3}) {
            const auto& p = face[corner];
            v.push_back({float(p[0]), float(p[1]), float(p[2]), 0xFFFFFFFFu, uv[corner][0], uv[corner][1]});
        }
    }
    return v;
}

std::vector<D3DMATRIX> objectWorlds()
{
    std::vector<D3DMATRIX> worlds(kObjects);
    const float scale = 0.02f;
    for (UINT i = 0; i < kObjects; ++i) {
        const float angle = 0.1f * float(i);
        const float c = std::cos(angle) * scale, s = std::sin(angle) * scale;
        D3DMATRIX& m = worlds[i];
        std::memset(&m, 0, sizeof m);
        // A turn about y then x, scaled; rows are the images of the axes, the last row the position.
        m._11 = c;
        m._13 = -s;
        m._21 = s * 0.6f;
        m._22 = 0.8f * scale;
        m._23 = c * 0.6f;
        m._31 = s * 0.8f;
        m._32 = -0.6f * scale;
        m._33 = c * 0.8f;
        m._41 = -1.0f + (2.0f * float(i % kObjectColumns) + 1.0f) / kObjectColumns;
        m._42 = 1.0f - (2.0f * float(i / kObjectColumns % kObjectRows) + 1.0f) / kObjectRows;
        m._43 = 0.5f;
        m._44 = 1.0f;
    }
    return worlds;
}

// Half-transparent texels, so that the blended draws really mix.
std::array<std::vector<DWORD>, 2> objectTextures()
{
    std::array<std::vector<DWORD>, 2> textures{checkerTexels(), checkerTexels()};
    for (DWORD& texel : textures[0])
        texel = (texel & 0x00FFFFFFu) | 0x80000000u;
    for (DWORD& texel : textures[1])
        texel = (~texel & 0x00FFFFFFu) | 0xC0000000u;
    return textures;
}

// The many-draws frame on a device: `useMesh` binds how the cube's vertices are processed, `placeObject` hands the
// device object i's transform.
template <class Bind, class Place> void runManyDraws(benchmark::State& state, Bind useMesh, Place placeObject)
{
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = createDevice(d3d);
    if (!device) {
        state.SkipWithError("no Direct3D 8 device");
        return;
    }
    const std::vector<D3D8_GLDrawLoop::Vertex> mesh = cubeVertices();
    const std::vector<D3DMATRIX> worlds = objectWorlds();
    static_assert(sizeof(D3D8_GLDrawLoop::Vertex) == 24);
    IDirect3DVertexBuffer8* buffer = nullptr;
    device->CreateVertexBuffer(UINT(mesh.size() * sizeof mesh[0]), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &buffer);
    BYTE* data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    std::memcpy(data, mesh.data(), mesh.size() * sizeof mesh[0]);
    buffer->Unlock();
    const std::array<std::vector<DWORD>, 2> texels = objectTextures();
    IDirect3DTexture8* textures[2] = {createTexture(device, texels[0]), createTexture(device, texels[1])};
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &identity);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    const DWORD shader = useMesh(device);
    device->SetStreamSource(0, buffer, sizeof mesh[0]);
    IDirect3DSurface8* back = nullptr;
    device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    const UINT triangles = UINT(mesh.size() / 3);
    for (auto _ : state) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
        device->BeginScene();
        // States go down only when they change, as the plug-in's own caches send them.
        bool blending = false;
        for (UINT i = 0; i < kObjects; ++i) {
            placeObject(device, worlds[i]);
            device->SetTexture(0, textures[i & 1]);
            if (const bool blend = i % 4 == 0; blend != blending) {
                device->SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
                blending = blend;
            }
            device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangles);
        }
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->EndScene();
        finishFrame(device, back);
    }
    state.counters["draws/s"] = benchmark::Counter(double(kObjects), benchmark::Counter::kIsIterationInvariantRate);
    device->SetTexture(0, nullptr);
    if (shader & 1) {
        device->SetVertexShader(D3DFVF_XYZ);
        device->DeleteVertexShader(shader);
    }
    back->Release();
    textures[0]->Release();
    textures[1]->Release();
    buffer->Release();
    device->Release();
    d3d->Release();
}

void BM_ManyDrawsThroughDirect3D8(benchmark::State& state)
{
    runManyDraws(
        state,
        [](IDirect3DDevice8* device) {
            const DWORD fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | (1 << D3DFVF_TEXCOUNT_SHIFT);
            device->SetVertexShader(fvf);
            return fvf;
        },
        [](IDirect3DDevice8* device, const D3DMATRIX& world) { device->SetTransform(D3DTS_WORLD, &world); });
}
BENCHMARK(BM_ManyDrawsThroughDirect3D8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame with the transform done by a vertex shader: each object's matrix goes into c0 to c3, as the
// plug-in hands a shader its world x view x projection.
void BM_ManyDrawsThroughAVertexShader(benchmark::State& state)
{
    runManyDraws(
        state,
        [](IDirect3DDevice8* device) {
            const char source[] = "vs.1.1\nm4x4 oPos, v0, c0\nmov oD0, v1\nmov oT0, v2\n";
            const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3),
                                         D3DVSD_REG(1, D3DVSDT_D3DCOLOR), D3DVSD_REG(2, D3DVSDT_FLOAT2), D3DVSD_END()};
            LPD3DXBUFFER code = nullptr;
            DWORD shader = 0;
            if (D3DXAssembleShader(source, sizeof source - 1, 0, nullptr, &code, nullptr) == D3D_OK) {
                device->CreateVertexShader(declaration, static_cast<const DWORD*>(code->GetBufferPointer()), &shader,
                                           0);
                code->Release();
            }
            device->SetVertexShader(shader);
            return shader;
        },
        [](IDirect3DDevice8* device, const D3DMATRIX& world) {
            D3DXMATRIX transposed;
            D3DXMatrixTranspose(&transposed, static_cast<const D3DXMATRIX*>(&world));
            device->SetVertexShaderConstant(0, &transposed, 4);
        });
}
BENCHMARK(BM_ManyDrawsThroughAVertexShader)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ManyDrawsThroughPlainOpenGL(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    auto loop = D3D8_GLDrawLoop::create(kSize, kSize, cubeVertices(), objectWorlds(), kTextureSize, objectTextures());
    if (!loop) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(loop->frame());
    state.counters["draws/s"] = benchmark::Counter(double(kObjects), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ManyDrawsThroughPlainOpenGL)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    // A frame's large blocks stay with the process: otherwise whichever benchmark runs after another's frees pays
    // the page faults of getting them back, and the pair's ratio depends on their order.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    // Two seconds a benchmark unless the command line asks otherwise.
    std::vector<char*> arguments(argv, argv + argc);
    char defaultMinTime[] = "--benchmark_min_time=2";
    bool minTimeGiven = false;
    for (int i = 1; i < argc; ++i)
        minTimeGiven = minTimeGiven || std::string_view(argv[i]).starts_with("--benchmark_min_time");
    if (!minTimeGiven)
        arguments.insert(arguments.begin() + 1, defaultMinTime);
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
