/*
 * Expands compressed blocks into 32-bit pixels. decodeImage walks the grid of blocks and hands
 * each to decodeBlock, which fills in the colours first and then, except for DXT1, replaces the
 * alpha bytes from the first eight bytes of the block. A block decodes to 16 pixels, and
 * decodeImage drops those beyond the image's edges.
 */
#include "D3DX8_Dxt.h"

namespace {
struct Rgb
{
    DWORD r, g, b;
};

Rgb expand565(DWORD c)
{
    // Repeating the top bits at the bottom reaches the full range: 31 becomes 248 | 7 = 255, where
    // a shift alone would stop at 248.
    const DWORD r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
}

// (weightA * a + weightB * b) / (weightA + weightB), rounded to nearest.
DWORD mix(DWORD a, DWORD b, DWORD weightA, DWORD weightB)
{
    const DWORD total = weightA + weightB;
    // Half the total is added before dividing: mixing 100 and 0 by 2 to 1 gives (200 + 1) / 3 =
    // 67, not 66.
    return (weightA * a + weightB * b + total / 2) / total;
}

DWORD argb(DWORD a, const Rgb& c)
{
    return (a << 24) | (c.r << 16) | (c.g << 8) | c.b;
}

// The colour half of a block; DXT3 and DXT5 always use four colours.
void decodeColours(const BYTE* block, bool allowTransparent, DWORD pixels[16])
{
    const DWORD c0 = DWORD(block[0]) | (DWORD(block[1]) << 8);
    const DWORD c1 = DWORD(block[2]) | (DWORD(block[3]) << 8);
    const Rgb e0 = expand565(c0), e1 = expand565(c1);
    DWORD palette[4];
    palette[0] = argb(255, e0);
    palette[1] = argb(255, e1);
    if (c0 > c1 || !allowTransparent) {
        palette[2] = argb(255, {mix(e0.r, e1.r, 2, 1), mix(e0.g, e1.g, 2, 1), mix(e0.b, e1.b, 2, 1)});
        palette[3] = argb(255, {mix(e0.r, e1.r, 1, 2), mix(e0.g, e1.g, 1, 2), mix(e0.b, e1.b, 1, 2)});
    } else {
        palette[2] = argb(255, {mix(e0.r, e1.r, 1, 1), mix(e0.g, e1.g, 1, 1), mix(e0.b, e1.b, 1, 1)});
        palette[3] = 0;
    }
    // Two bits per pixel, lowest first: pixel 5 uses bits 10 and 11.
    const DWORD indices = DWORD(block[4]) | (DWORD(block[5]) << 8) | (DWORD(block[6]) << 16) | (DWORD(block[7]) << 24);
    for (int i = 0; i < 16; ++i)
        pixels[i] = palette[(indices >> (2 * i)) & 3];
}

void setAlpha(DWORD& pixel, DWORD alpha)
{
    pixel = (pixel & 0x00FFFFFFu) | (alpha << 24);
}
} // namespace

bool D3DX8_Dxt::isDxt(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT3 || format == D3DFMT_DXT5;
}

UINT D3DX8_Dxt::blockBytes(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 ? 8 : 16;
}

void D3DX8_Dxt::decodeBlock(D3DFORMAT format, const BYTE* block, DWORD pixels[16])
{
    if (format == D3DFMT_DXT1) {
        decodeColours(block, true, pixels);
        return;
    }
    decodeColours(block + 8, false, pixels);
    if (format == D3DFMT_DXT3) {
        // Four bits per pixel, low nibble first; the factor 17 spreads 0 to 15 over 0 to 255.
        for (int i = 0; i < 16; ++i)
            setAlpha(pixels[i], ((block[i / 2] >> (4 * (i % 2))) & 0xF) * 17);
        return;
    }
    const DWORD a0 = block[0], a1 = block[1];
    DWORD alphas[8] = {a0, a1};
    // The order of the endpoints picks the table: six steps between them, or four steps plus 0 and
    // 255. With a0 = 255 and a1 = 0, alphas[2] is (6 * 255 + 3) / 7 = 219.
    if (a0 > a1) {
        for (DWORD i = 2; i < 8; ++i)
            alphas[i] = mix(a0, a1, 8 - i, i - 1);
    } else {
        for (DWORD i = 2; i < 6; ++i)
            alphas[i] = mix(a0, a1, 6 - i, i - 1);
        alphas[6] = 0;
        alphas[7] = 255;
    }
    // Some of the 3-bit indices cross byte boundaries, so the six bytes are joined first.
    std::uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= std::uint64_t(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        setAlpha(pixels[i], alphas[(bits >> (3 * i)) & 7]);
}

void D3DX8_Dxt::decodeImage(D3DFORMAT format, const BYTE* blocks, UINT pitch, UINT width, UINT height, DWORD* argb)
{
    const UINT bytes = blockBytes(format);
    // Rounding up includes partial blocks: a width of 6 takes two blocks, the second giving two
    // columns.
    for (UINT by = 0; by < (height + 3) / 4; ++by) {
        for (UINT bx = 0; bx < (width + 3) / 4; ++bx) {
            DWORD pixels[16];
            decodeBlock(format, blocks + std::size_t(by) * pitch + std::size_t(bx) * bytes, pixels);
            for (UINT y = 0; y < 4 && by * 4 + y < height; ++y) {
                for (UINT x = 0; x < 4 && bx * 4 + x < width; ++x)
                    argb[std::size_t(by * 4 + y) * width + bx * 4 + x] = pixels[y * 4 + x];
            }
        }
    }
}
