#pragma once

// A picture of 0xAARRGGBB pixels, rows packed, that D3DX converts through: read from memory in any format it
// knows, resampled, and written into a surface in that surface's format.

#include <d3d8.h>

#include <vector>

struct D3DX8_Image
{
    UINT width = 0;
    UINT height = 0;
    std::vector<DWORD> pixels;

    DWORD at(UINT x, UINT y) const { return pixels[std::size_t(y) * width + x]; }
};

class D3DX8_ImageOps final
{
public:
    D3DX8_ImageOps() = delete;

    // The rectangle of an image `pitch` bytes per row in `format` (uncompressed or DXT); false when the format
    // cannot be converted.
    static bool read(const BYTE* memory, D3DFORMAT format, UINT pitch, const RECT& rect, D3DX8_Image& out);

    // To `width` x `height` with a D3DX filter type (the low byte: NONE and POINT take the nearest sample,
    // LINEAR is bilinear, TRIANGLE a separable triangle filter, BOX the average of the covered pixels).
    static D3DX8_Image resample(const D3DX8_Image& source, UINT width, UINT height, DWORD filterType);
    // Half the size by 2 x 2 averages; a last odd row or column is paired with itself.
    static D3DX8_Image halve(const D3DX8_Image& source, UINT width, UINT height);

    // Whole surfaces through their interface, in the surface's own format.
    static HRESULT readSurface(IDirect3DSurface8* surface, D3DX8_Image& out);
    static HRESULT writeSurface(IDirect3DSurface8* surface, const RECT* rect, const D3DX8_Image& image);
};
