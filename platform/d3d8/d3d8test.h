#pragma once

// Inspection and fault injection for tests of code that draws through the Direct3D 8 stand-in. Not part of the
// Direct3D surface: nothing the plug-in ships calls it. Exported by libd3d8.so beside Direct3DCreate8.

#include "d3d8.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

struct D3D8_LightState
{
    D3DLIGHT8 light;
    bool enabled;
};

// The state of a device as set through IDirect3DDevice8, reset to Direct3D's defaults at creation and Reset.
// Bound objects are the pointers the caller set (the device holds one reference on each).
struct D3D8_DeviceState
{
    static constexpr int kStages = 8;
    static constexpr int kClipPlanes = 6;
    static constexpr int kVertexShaderConstants = 96;
    static constexpr int kPixelShaderConstants = 8;

    DWORD renderStates[256];
    DWORD stageStates[kStages][32];
    D3DMATRIX view;
    D3DMATRIX projection;
    D3DMATRIX textureTransforms[kStages];
    D3DMATRIX world[256]; // the vertex-blending palette; world[0] is the world transform
    D3DMATERIAL8 material;
    std::map<DWORD, D3D8_LightState> lights; // by light index, as set or enabled
    float clipPlanes[kClipPlanes][4];
    D3DVIEWPORT8 viewport;
    D3DGAMMARAMP gammaRamp;
    IDirect3DBaseTexture8* textures[kStages];
    IDirect3DVertexBuffer8* streamSource;
    UINT streamStride;
    IDirect3DIndexBuffer8* indices;
    UINT baseVertexIndex;
    DWORD vertexShader; // a flexible vertex format or a shader handle
    DWORD pixelShader;
    float vertexShaderConstants[kVertexShaderConstants][4];
    float pixelShaderConstants[kPixelShaderConstants][4];
    IDirect3DSurface8* renderTarget;
    IDirect3DSurface8* depthStencil; // null when drawing without depth
    DWORD lastClearFlags = 0;        // the flags of the last Clear the device accepted
};

// One draw call the device accepted: the primitive type, the vertex range (DrawPrimitive's start vertex or
// DrawIndexedPrimitive's minimum index and vertex count), the primitive count, what was bound, and for indexed
// draws the indices read.
struct D3D8_DrawCall
{
    D3DPRIMITIVETYPE type;
    bool indexed;
    UINT firstVertex;
    UINT vertexCount;
    UINT primitiveCount;
    IDirect3DVertexBuffer8* stream;
    UINT stride;
    IDirect3DIndexBuffer8* indices;
    DWORD vertexShader;
    std::vector<WORD> indexValues;
    std::vector<DWORD> renderStates;  // all 256, as they were at the draw
    std::vector<DWORD> enabledLights; // the indices of the lights switched on, ascending
};

// What one adapter reports instead of the default: its full-screen modes, the formats CheckDeviceFormat accepts
// as textures (usage 0; creating textures of these formats works too) and as depth buffers. Unset members keep
// the defaults. Capability bits (cube, volume, bump operations, coordinate sets, stages) go through
// D3D8_Test::setCapsAdjuster.
struct D3D8_Profile
{
    std::optional<std::vector<D3DDISPLAYMODE>> modes;
    std::optional<std::vector<D3DFORMAT>> textureFormats;
    std::optional<std::vector<D3DFORMAT>> depthFormats;
};

class D3D8_API D3D8_Test final
{
public:
    D3D8_Test() = delete;

    // The device must be one made by this library.
    static const D3D8_DeviceState& state(IDirect3DDevice8* device);
    // The draw calls of the device since the last clear (kept only while recording is on; off by default).
    static void recordDrawCalls(IDirect3DDevice8* device, bool on);
    static const std::vector<D3D8_DrawCall>& drawCalls(IDirect3DDevice8* device);
    static void clearDrawCalls(IDirect3DDevice8* device);

    // What a full-screen device sees when its window loses focus (TestCooperativeLevel then answers
    // D3DERR_DEVICELOST) and regains it (D3DERR_DEVICENOTRESET until Reset succeeds). Works on any device.
    static void loseDevice(IDirect3DDevice8* device);
    static void regainDevice(IDirect3DDevice8* device);

    // Presentations that showed nothing new: the frame repeated the frames before it and was not drawn.
    static std::uint64_t repeatedFrames(IDirect3DDevice8* device);

    // The flags of the buffer's last successful Lock, as given (D3DLOCK_DISCARD included on a static buffer).
    static DWORD lastLockFlags(IDirect3DVertexBuffer8* buffer);
    static DWORD lastLockFlags(IDirect3DIndexBuffer8* buffer);

    // Of the allocations to come (devices, textures, surfaces, vertex and index buffers), let the first `skip`
    // succeed and the next `count` fail with `result` (E_OUTOFMEMORY or D3DERR_OUTOFVIDEOMEMORY).
    static void failAllocations(unsigned skip, unsigned count, HRESULT result);

    // The video memory that GetAvailableTextureMem reports and default-pool resources draw from; 256 MiB unless
    // set. Applies to every device from the next allocation on.
    static void setTextureMemoryBudget(std::uint64_t bytes);

    // Objects of this library (Direct3D objects, devices, resources) not yet freed by their last Release.
    static int liveObjects();

    // Adapter faults for the Direct3D objects made or queried from now on: Direct3DCreate8 answers null; the
    // object lists `count` copies of the first adapter (0: none); GetAdapterIdentifier or GetDeviceCaps of one
    // adapter fails with `result`; every capability record GetDeviceCaps answers passes through `adjust`
    // first; CheckDeviceFormat refuses `format` as a render-target surface.
    static void failDirect3DCreate(bool fail);
    static void setAdapterCount(UINT count);
    static void failAdapterIdentifier(UINT adapter, HRESULT result);
    static void failDeviceCaps(UINT adapter, HRESULT result);
    static void setCapsAdjuster(void (*adjust)(D3DCAPS8& caps, UINT adapter));
    static void refuseRenderTargetFormat(D3DFORMAT format);

    // The profile of one adapter for the Direct3D objects made from now on (set it before the plug-in loads).
    static void setProfile(UINT adapter, const D3D8_Profile& profile);

    // A rule ValidateDevice consults before its own checks: a failure it answers is ValidateDevice's answer
    // (a device that refuses linear mip filters, say). Null for none.
    static void setValidateRule(HRESULT (*rule)(const D3D8_DeviceState& state));

    // The Direct3D object Direct3DCreate8 made last, while it lives (no reference is added); null otherwise.
    static IDirect3D8* latestDirect3D();

    // Back to no injected faults and the default budget.
    static void resetFaults();

    // A hidden window at (x, y) for tests that present into a window (SDL's offscreen driver when headless), made
    // without OpenGL as the game makes its windows: the first device on it makes it an OpenGL window;
    // null when SDL has no video. Destroy it after every device using it is released.
    static HWND createWindow(int x, int y, UINT width, UINT height);
    static void destroyWindow(HWND window);
    // The window manager's word that the window lost or regained the input focus.
    static void sendFocus(HWND window, bool gained);
    // What the window shows after the device's last Present into it (the gamma ramp applied): its client area's
    // pixels as 0xAARRGGBB, top row first; empty when the window has no OpenGL surface.
    static std::vector<DWORD> windowPixels(IDirect3DDevice8* device, HWND window, UINT& width, UINT& height);
    // Fills the window with a colour (0x00RRGGBB) through a renderer of its own, as the clip player shows a clip's
    // pictures in the game's window.
    static void fillWindowElsewhere(HWND window, DWORD colour);
};
