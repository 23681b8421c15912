#pragma once

// Decoding of DXT1, DXT3 and DXT5 blocks into 0xAARRGGBB pixels. Endpoints expand from 5 and 6 bits by bit
// replication; the colours and alphas between them round to nearest. A DXT1 block whose first endpoint is not
// above the second has three colours and transparent black (alpha 0; every other DXT1 pixel has alpha 255).

#include <d3d8types.h>

class D3DX8_Dxt final
{
public:
    D3DX8_Dxt() = delete;

    static bool isDxt(D3DFORMAT format);      // DXT1, DXT3 or DXT5
    static UINT blockBytes(D3DFORMAT format); // 8 for DXT1, 16 for DXT3 and DXT5

    // One 4 x 4 block into 16 pixels, row by row.
    static void decodeBlock(D3DFORMAT format, const BYTE* block, DWORD pixels[16]);
    // A whole image of `width` x `height` pixels from rows of blocks `pitch` bytes apart into `argb`, rows packed.
    static void decodeImage(D3DFORMAT format, const BYTE* blocks, UINT pitch, UINT width, UINT height, DWORD* argb);
};
