/*
 * Declares abstract classes whose implementation lives in a library loaded at run time, so calls
 * go through virtual tables and the order of the virtual methods is part of the binary contract:
 * adding, removing or moving one means rebuilding both sides. A caller starts with
 * Direct3DCreate8, asks the IDirect3D8 object about adapters and formats, creates a device from
 * it, and creates textures, buffers and shaders from the device. State set on the device applies
 * to the draws that follow, until it is changed or the device is reset.
 */
#pragma once

// The Direct3D 8 stand-in: the interfaces the render-driver plug-in calls, implemented by libd3d8.so over OpenGL.
// The library is loaded at run time ("D3D8.DLL") and entered through Direct3DCreate8; every object is reference
// counted and freed by its last Release. Methods answer D3D_OK or one of the D3DERR_ codes below; nothing throws.

#include "d3d8caps.h"
#include "d3d8types.h"

// Keeps the symbol exported even when the library is built with hidden visibility, which a lookup
// by name at run time depends on.
#define D3D8_API __attribute__((visibility("default")))

constexpr UINT D3D_SDK_VERSION = 120;
constexpr UINT D3DADAPTER_DEFAULT = 0;

// Bits to combine in CreateDevice's behaviorFlags. Direct3D expects one of the three
// vertex-processing modes; the pure-device bit is an addition to the hardware one.
constexpr DWORD D3DCREATE_PUREDEVICE = 0x00000010;
constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x00000020;
constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x00000040;
constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x00000080;

// Puts the Direct3D facility and the failure bit above a code, which must fit in 16 bits to leave
// them intact. 2156 is 0x86C, so D3DERR_INVALIDCALL becomes 0x8876086C; bit 31 makes it negative,
// which is what FAILED tests.
constexpr HRESULT MAKE_D3DHRESULT(DWORD code)
{
    return static_cast<HRESULT>(0x88760000u | code);
}

constexpr HRESULT D3D_OK = S_OK;
// In Direct3D, this code and those down to D3DERR_CONFLICTINGTEXTUREPALETTE are mainly
// ValidateDevice's answers, saying why a combination of stage and render states cannot be drawn.
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = MAKE_D3DHRESULT(2072);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = MAKE_D3DHRESULT(2073);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLORARG = MAKE_D3DHRESULT(2074);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAOPERATION = MAKE_D3DHRESULT(2075);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAARG = MAKE_D3DHRESULT(2076);
constexpr HRESULT D3DERR_TOOMANYOPERATIONS = MAKE_D3DHRESULT(2077);
constexpr HRESULT D3DERR_CONFLICTINGTEXTUREFILTER = MAKE_D3DHRESULT(2078);
constexpr HRESULT D3DERR_UNSUPPORTEDFACTORVALUE = MAKE_D3DHRESULT(2079);
constexpr HRESULT D3DERR_CONFLICTINGRENDERSTATE = MAKE_D3DHRESULT(2081);
constexpr HRESULT D3DERR_UNSUPPORTEDTEXTUREFILTER = MAKE_D3DHRESULT(2082);
constexpr HRESULT D3DERR_CONFLICTINGTEXTUREPALETTE = MAKE_D3DHRESULT(2086);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = MAKE_D3DHRESULT(2087);
constexpr HRESULT D3DERR_NOTFOUND = MAKE_D3DHRESULT(2150);
constexpr HRESULT D3DERR_MOREDATA = MAKE_D3DHRESULT(2151);
// Lost means that the device cannot be reset yet; D3DERR_DEVICENOTRESET means that it can, and
// that Reset is the next step.
constexpr HRESULT D3DERR_DEVICELOST = MAKE_D3DHRESULT(2152);
constexpr HRESULT D3DERR_DEVICENOTRESET = MAKE_D3DHRESULT(2153);
constexpr HRESULT D3DERR_NOTAVAILABLE = MAKE_D3DHRESULT(2154);
// Numbered apart from its neighbours: 380 is 0x17C, giving 0x8876017C.
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = MAKE_D3DHRESULT(380);
constexpr HRESULT D3DERR_INVALIDDEVICE = MAKE_D3DHRESULT(2155);
constexpr HRESULT D3DERR_INVALIDCALL = MAKE_D3DHRESULT(2156);
constexpr HRESULT D3DERR_DRIVERINVALIDCALL = MAKE_D3DHRESULT(2157);

// Declared ahead because the interfaces name one another: IDirect3D8 returns devices, and the
// device takes textures, surfaces and buffers defined further down.
class IDirect3D8;
class IDirect3DDevice8;
class IDirect3DResource8;
class IDirect3DBaseTexture8;
class IDirect3DTexture8;
class IDirect3DCubeTexture8;
class IDirect3DVolumeTexture8;
class IDirect3DSurface8;
class IDirect3DVertexBuffer8;
class IDirect3DIndexBuffer8;

// Plain pointer aliases: const in front of one makes the pointer constant, not the object it
// points to.
typedef IDirect3D8* LPDIRECT3D8;
typedef IDirect3DDevice8* LPDIRECT3DDEVICE8;
typedef IDirect3DBaseTexture8* LPDIRECT3DBASETEXTURE8;
typedef IDirect3DTexture8* LPDIRECT3DTEXTURE8;
typedef IDirect3DCubeTexture8* LPDIRECT3DCUBETEXTURE8;
typedef IDirect3DVolumeTexture8* LPDIRECT3DVOLUMETEXTURE8;
typedef IDirect3DSurface8* LPDIRECT3DSURFACE8;
typedef IDirect3DVertexBuffer8* LPDIRECT3DVERTEXBUFFER8;
typedef IDirect3DIndexBuffer8* LPDIRECT3DINDEXBUFFER8;

// The adapters (one per display; one fixed adapter when headless) and the devices made on them.
class IDirect3D8
{
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0; // the remaining count; 0 frees the object

    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* identifier) = 0;
    virtual UINT GetAdapterModeCount(UINT adapter) = 0;
    // The mode argument is an index below the count that GetAdapterModeCount gives for the same
    // adapter.
    virtual HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) = 0;
    virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                                    BOOL windowed) = 0;
    // The answer depends on usage and resource type as well as on the format: one that works as a
    // texture with usage 0 may still be refused as a render target or depth buffer.
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
    virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                                               D3DMULTISAMPLE_TYPE multiSampleType) = 0;
    virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) = 0;
    // Fills zero sizes and the back-buffer count of the parameters in as the device was made.
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DDevice8** returnedDevice) = 0;

protected:
    // Protected and not virtual, so deleting through an interface pointer does not compile and
    // Release remains the way to let an object go. The same holds for the interfaces below.
    ~IDirect3D8() = default;
};

// The rendering context: it creates resources, holds the current state and draws with it. A draw
// call names little more than a vertex or index range; textures, streams, shaders and transforms
// come from the earlier Set calls.
class IDirect3DDevice8
{
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    // Polled after a loss: it answers D3DERR_DEVICELOST while the focus is away, then
    // D3DERR_DEVICENOTRESET until Reset succeeds.
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual UINT GetAvailableTextureMem() = 0; // bytes
    virtual HRESULT ResourceManagerDiscardBytes(DWORD bytes) = 0;
    virtual HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) = 0;
    // Puts the device state back to Direct3D's defaults, so a caller has to set its own states
    // again afterwards.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* presentationParameters) = 0;
    virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                            const RGNDATA* dirtyRegion) = 0;
    virtual HRESULT GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** backBufferSurface) = 0;
    virtual void SetGammaRamp(DWORD flags, const D3DGAMMARAMP* ramp) = 0;

    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture8** texture) = 0;
    virtual HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                        D3DPOOL pool, IDirect3DVolumeTexture8** volumeTexture) = 0;
    virtual HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DCubeTexture8** cubeTexture) = 0;
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer8** vertexBuffer) = 0;
    virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer8** indexBuffer) = 0;
    virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample, IDirect3DSurface8** surface) = 0;
    virtual HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) = 0;

    virtual HRESULT GetFrontBuffer(IDirect3DSurface8* destinationSurface) = 0;
    virtual HRESULT SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* newZStencil) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface8** zStencilSurface) = 0;

    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) = 0;

    // One call serves several ranges of state numbers: view 2, projection 3, texture stages 16 to
    // 23, and world matrices from 256 on.
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT8* viewport) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL8* material) = 0;
    virtual HRESULT SetLight(DWORD index, const D3DLIGHT8* light) = 0;
    virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
    virtual HRESULT SetClipPlane(DWORD index, const float* plane) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT ValidateDevice(DWORD* numPasses) = 0;
    // The device holds a reference on what is bound, so the caller may release its own meanwhile.
    // Taking the base type lets 2D, cube and volume textures share the call.
    virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;

    // Counts primitives, not vertices: a triangle list with startVertex 3 and primitiveCount 2
    // reads vertices 3 to 8.
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) = 0;
    // In Direct3D 8 the base vertex given to SetIndices is added to each index read, and minIndex
    // is relative to that base too. For a triangle list, startIndex 6 and primitiveCount 2 read
    // indices 6 to 11.
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, UINT minIndex, UINT numVertices,
                                         UINT startIndex, UINT primitiveCount) = 0;

    // Shaders are token streams of vs.1.0-1.1 and ps.1.0-1.4 (the device reports 1.1 and 1.4); each is checked
    // (a vertex shader also against its declaration) and translated into GLSL once, at creation. Handles have
    // bit 0 set, so a handle never equals a vertex format.
    virtual HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD usage) = 0;
    virtual HRESULT SetVertexShader(DWORD handle) = 0; // a shader handle or a flexible vertex format
    virtual HRESULT DeleteVertexShader(DWORD handle) = 0;
    // Registers are four floats wide and constantCount counts registers, so a 4 x 4 matrix is a
    // count of 4 and reads 64 bytes.
    virtual HRESULT SetVertexShaderConstant(DWORD reg, const void* constantData, DWORD constantCount) = 0;
    virtual HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* streamData, UINT stride) = 0;
    // The base vertex travels with the buffer binding rather than with the draw, so drawing
    // another mesh from shared buffers means calling this again.
    virtual HRESULT SetIndices(IDirect3DIndexBuffer8* indexData, UINT baseVertexIndex) = 0;
    virtual HRESULT CreatePixelShader(const DWORD* function, DWORD* handle) = 0;
    virtual HRESULT SetPixelShader(DWORD handle) = 0;
    virtual HRESULT DeletePixelShader(DWORD handle) = 0;
    virtual HRESULT SetPixelShaderConstant(DWORD reg, const void* constantData, DWORD constantCount) = 0;

protected:
    ~IDirect3DDevice8() = default;
};

// What textures and buffers have in common. GetType tells a holder of this base pointer which
// derived interface it may cast to.
class IDirect3DResource8
{
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual void PreLoad() = 0; // brings a managed resource into video memory now
    virtual D3DRESOURCETYPE GetType() = 0;

protected:
    ~IDirect3DResource8() = default;
};

// The type that SetTexture accepts; the derived interfaces differ in how their texels are reached.
class IDirect3DBaseTexture8 : public IDirect3DResource8
{
public:
    virtual DWORD GetLevelCount() = 0;

protected:
    ~IDirect3DBaseTexture8() = default;
};

// Surfaces of a texture share its reference count: holding a level keeps the texture alive.
class IDirect3DTexture8 : public IDirect3DBaseTexture8
{
public:
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surfaceLevel) = 0;
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;

protected:
    ~IDirect3DTexture8() = default;
};

// Has no lock of its own: texels are reached by fetching a face's level with GetCubeMapSurface and
// locking that surface.
class IDirect3DCubeTexture8 : public IDirect3DBaseTexture8
{
public:
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface8** cubeMapSurface) = 0;

protected:
    ~IDirect3DCubeTexture8() = default;
};

// Levels are locked directly on the texture, with a box instead of a rectangle; there is no
// separate object for a level.
class IDirect3DVolumeTexture8 : public IDirect3DBaseTexture8
{
public:
    virtual HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) = 0;
    virtual HRESULT LockBox(UINT level, D3DLOCKED_BOX* lockedVolume, const D3DBOX* box, DWORD flags) = 0;
    virtual HRESULT UnlockBox(UINT level) = 0;

protected:
    ~IDirect3DVolumeTexture8() = default;
};

// Stands outside IDirect3DResource8, so a surface has no PreLoad and cannot be passed where a
// resource is expected. The same type serves texture levels, back buffers, depth buffers and image
// surfaces.
class IDirect3DSurface8
{
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;

protected:
    ~IDirect3DSurface8() = default;
};

// Locks may nest; a size of 0 locks the whole buffer.
class IDirect3DVertexBuffer8 : public IDirect3DResource8
{
public:
    // Offset and size are in bytes, so the first vertex wanted is at its number times the stride:
    // vertex 10 with a stride of 32 starts at 320.
    virtual HRESULT Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;

protected:
    ~IDirect3DVertexBuffer8() = default;
};

// Offsets here are bytes as well. With D3DFMT_INDEX16, the one index format declared, index 10
// starts at offset 20.
class IDirect3DIndexBuffer8 : public IDirect3DResource8
{
public:
    virtual HRESULT Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;

protected:
    ~IDirect3DIndexBuffer8() = default;
};

// The library's one entry point; null when sdkVersion is not D3D_SDK_VERSION. The caller owns the result.
extern "C" D3D8_API IDirect3D8* Direct3DCreate8(UINT sdkVersion);
