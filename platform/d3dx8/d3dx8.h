#pragma once

// The D3DX 8 functions the render-driver plug-in calls: error names, shader assembly, textures from
// DDS files in memory, surface loading with format conversion and resampling, mip-chain filtering and two matrix
// helpers. Plain code over the Direct3D 8 interfaces: it links into its caller, never into libd3d8.

#include <d3d8.h>

constexpr UINT D3DX_DEFAULT = 0xFFFFFFFFu;

// Filters: the low byte picks one, the bits above modify it (mirroring and dithering are accepted and ignored).
constexpr DWORD D3DX_FILTER_NONE = 1;
constexpr DWORD D3DX_FILTER_POINT = 2;
constexpr DWORD D3DX_FILTER_LINEAR = 3;
constexpr DWORD D3DX_FILTER_TRIANGLE = 4;
constexpr DWORD D3DX_FILTER_BOX = 5;

constexpr HRESULT D3DXERR_INVALIDDATA = static_cast<HRESULT>(0x88760B59u);

enum D3DXIMAGE_FILEFORMAT : DWORD
{
    D3DXIFF_DDS = 4,
};

struct D3DXIMAGE_INFO
{
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

struct D3DXMATRIX : public D3DMATRIX
{
    D3DXMATRIX() = default;
    D3DXMATRIX(const D3DMATRIX& matrix) : D3DMATRIX(matrix) {}
};

class ID3DXBuffer
{
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;

protected:
    ~ID3DXBuffer() = default;
};

typedef ID3DXBuffer* LPD3DXBUFFER;

// Writes the symbolic name of a result (e.g. "D3DERR_OUTOFVIDEOMEMORY") into `buffer`, cut to fit and always
// terminated. Fails with D3DERR_INVALIDCALL for a code it does not know.
HRESULT D3DXGetErrorString(HRESULT hr, char* buffer, UINT bufferLength);

// Assembles vertex shaders 1.0 and 1.1 and pixel shaders 1.0 to 1.4 into Direct3D 8 token streams (the version
// token, the instructions, the end token). `constants`, when asked for, gets a vertex shader's def constants as
// declaration tokens (D3DVSD_CONST); the def instructions stay in the code as well. A text that is no such shader
// fails with D3DXERR_INVALIDDATA and, when asked for, an error buffer "line N: what is wrong"; the others come
// back null.
HRESULT D3DXAssembleShader(const void* srcData, UINT srcDataLength, DWORD flags, LPD3DXBUFFER* constants,
                           LPD3DXBUFFER* compiledShader, LPD3DXBUFFER* compilationErrors);

// Makes a 2D texture from a DDS file in memory (DXT1, DXT3, DXT5 or uncompressed RGB; a cube or volume file gives
// its first face or slice). D3DX_DEFAULT sizes, levels and D3DFMT_UNKNOWN take the file's; D3DX_DEFAULT levels
// means the whole chain: levels the file has are used as they are, missing ones are box-filtered. Keeps DXT
// blocks when the format asked for is the file's and the device takes it; otherwise decompresses, and falls back
// to D3DFMT_A8R8G8B8 when the device refuses the format asked for. `srcInfo` describes the file.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* device, const void* srcData, UINT srcDataSize, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                            PALETTEENTRY* palette, IDirect3DTexture8** texture);

// Converts the source rectangle into the destination surface's format, resampling when the sizes differ
// (D3DX_FILTER_NONE then takes the nearest sample rather than cropping). A non-zero colour key (0xAARRGGBB)
// turns matching pixels into transparent black. Same-format copies of the same size are bit exact.
HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface8* destSurface, const PALETTEENTRY* destPalette, const RECT* destRect,
                                  const void* srcMemory, D3DFORMAT srcFormat, UINT srcPitch,
                                  const PALETTEENTRY* srcPalette, const RECT* srcRect, DWORD filter, D3DCOLOR colorKey);

// Rebuilds every level below `srcLevel` from the one above it (D3DX_FILTER_BOX: 2 x 2 averages, odd sizes
// clamped at the edge).
HRESULT D3DXFilterTexture(IDirect3DBaseTexture8* baseTexture, const PALETTEENTRY* palette, UINT srcLevel, DWORD filter);
HRESULT D3DXFilterCubeTexture(IDirect3DCubeTexture8* cubeTexture, const PALETTEENTRY* palette, UINT srcLevel,
                              DWORD filter);

// Row-major products; `out` may be one of the inputs.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2);
D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m);
