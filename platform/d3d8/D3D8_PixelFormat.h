#pragma once

// The memory layout of every Direct3D 8 format the stand-ins know, and conversion of uncompressed pixels to and
// from 32-bit 0xAARRGGBB words. Shared by libd3d8 (uploads, read-back, clears) and D3DX (surface loading).

#include "d3d8types.h"

enum class D3D8_FormatKind
{
    Colour,     // channels by mask; no alpha mask means opaque
    Luminance,  // the red mask holds the luminance, copied to red, green and blue
    Alpha,      // alpha only; colour reads as black
    Bump,       // signed or mixed channels, converted bit for bit through the masks
    Palette,    // indices into a palette: not converted
    Compressed, // 4 x 4 blocks: not converted here
    Depth,
    Index,
};

struct D3D8_FormatInfo
{
    D3DFORMAT format;
    D3D8_FormatKind kind;
    UINT bytesPerPixel; // 0 for block formats
    UINT blockBytes;    // bytes per 4 x 4 block of a compressed format, else 0
    DWORD alphaMask;
    DWORD redMask;
    DWORD greenMask;
    DWORD blueMask;
};

class D3D8_PixelFormat final
{
public:
    D3D8_PixelFormat() = delete;

    static const D3D8_FormatInfo* info(D3DFORMAT format); // null for a format the stand-ins do not know

    // Bytes from one row of pixels (or of 4 x 4 blocks) to the next, and the number of such rows.
    static UINT rowPitch(const D3D8_FormatInfo& info, UINT width);
    static UINT rowCount(const D3D8_FormatInfo& info, UINT height);
    static bool isConvertible(const D3D8_FormatInfo& info); // colour, luminance, alpha and bump formats

    // `count` pixels, tightly packed in the format, to or from 0xAARRGGBB; isConvertible must hold.
    static void unpack(const D3D8_FormatInfo& info, const BYTE* source, DWORD* argb, UINT count);
    static void pack(const D3D8_FormatInfo& info, const DWORD* argb, BYTE* destination, UINT count);
};
