/*
 * Moves pixels between Direct3D surfaces and a plain array of 32-bit pixels, and scales such
 * arrays. readSurface locks a surface and lets read decode its blocks or unpack its rows;
 * writeSurface packs an array back into a surface. In between, resample and halve make a new array
 * of another size. The linear, triangle and box filters each build one weight table per axis,
 * which filtered applies; other filter values pick the nearest pixel.
 */
#include "D3DX8_Image.h"

#include "D3D8_PixelFormat.h"
#include "D3DX8_Dxt.h"
#include "d3dx8.h"

#include <algorithm>
#include <cmath>

namespace {
// One source position's share in a destination position; in a finished table the shares of each
// destination position add up to 1.
struct Weight
{
    UINT index;
    float weight;
};

// For each destination position, the source positions and weights of a filter of the given radius (in source
// pixels) centred where the destination pixel's centre falls; the weights are normalised.
std::vector<std::vector<Weight>> weights(UINT sourceSize, UINT destinationSize, float radius)
{
    std::vector<std::vector<Weight>> table(destinationSize);
    const float scale = float(sourceSize) / float(destinationSize);
    for (UINT i = 0; i < destinationSize; ++i) {
        // Pixel centres lie at half positions, hence both halves: from 4 pixels to 2, i = 0 gives
        // 0.5 * 2 - 0.5 = 0.5, midway between source pixels 0 and 1.
        const float centre = (float(i) + 0.5f) * scale - 0.5f;
        const int first = int(std::floor(centre - radius)), last = int(std::ceil(centre + radius));
        float total = 0.0f;
        for (int s = first; s <= last; ++s) {
            // The weight falls in a straight line from 1 at the centre to 0 at the radius. With
            // centre 0.5 and radius 2, positions -1 to 2 get 0.25, 0.75, 0.75 and 0.25.
            const float w = 1.0f - std::fabs(float(s) - centre) / radius;
            if (w <= 0.0f)
                continue;
            // Positions outside the source count towards the edge pixel with their full weight, so
            // an index can occur more than once in a list.
            const UINT clamped = UINT(std::clamp(s, 0, int(sourceSize) - 1));
            table[i].push_back({clamped, w});
            total += w;
        }
        // With no weight gathered the division below would be by zero, so the nearest pixel is
        // taken whole.
        if (table[i].empty()) {
            table[i].push_back({UINT(std::clamp(int(std::lround(centre)), 0, int(sourceSize) - 1)), 1.0f});
            total = 1.0f;
        }
        for (Weight& w : table[i])
            w.weight /= total;
    }
    return table;
}

// Box: every source pixel whose centre lies inside the destination pixel, equally weighted.
std::vector<std::vector<Weight>> boxWeights(UINT sourceSize, UINT destinationSize)
{
    std::vector<std::vector<Weight>> table(destinationSize);
    const float scale = float(sourceSize) / float(destinationSize);
    for (UINT i = 0; i < destinationSize; ++i) {
        // The range includes its begin but not its end, so no source centre is counted twice. From
        // 5 pixels to 2, pixel 0 covers 0 to 2.5 and takes the centres 0.5 and 1.5; the centre at
        // 2.5 goes to pixel 1.
        const float begin = float(i) * scale, end = float(i + 1) * scale;
        for (UINT s = UINT(std::max(0.0f, std::floor(begin))); s < sourceSize && float(s) + 0.5f < end; ++s) {
            if (float(s) + 0.5f >= begin)
                table[i].push_back({s, 1.0f});
        }
        // When enlarging, a destination pixel may contain no source centre; it then copies the
        // pixel in which it begins.
        if (table[i].empty())
            table[i].push_back({std::min(UINT(begin), sourceSize - 1), 1.0f});
        for (Weight& w : table[i])
            w.weight = 1.0f / float(table[i].size());
    }
    return table;
}

DWORD channel(DWORD pixel, int shift)
{
    return (pixel >> shift) & 0xFF;
}

// Separable filtering: rows first, then columns, in floats.
D3DX8_Image filtered(const D3DX8_Image& source, const std::vector<std::vector<Weight>>& columns,
                     const std::vector<std::vector<Weight>>& rows)
{
    // The tables' lengths set the new size. Their indices are used as they are, so they must have
    // been built for this source's width and height.
    const UINT width = UINT(columns.size()), height = UINT(rows.size());
    // The first pass has the new width but still the source's height, and keeps fractions so that
    // rounding happens once, at the end.
    std::vector<float> horizontal(std::size_t(width) * source.height * 4, 0.0f);
    for (UINT y = 0; y < source.height; ++y) {
        for (UINT x = 0; x < width; ++x) {
            float* out = &horizontal[(std::size_t(y) * width + x) * 4];
            for (const Weight& w : columns[x]) {
                const DWORD p = source.at(w.index, y);
                for (int c = 0; c < 4; ++c)
                    out[c] += w.weight * float(channel(p, 24 - 8 * c));
            }
        }
    }
    D3DX8_Image result{width, height, std::vector<DWORD>(std::size_t(width) * height)};
    for (UINT y = 0; y < height; ++y) {
        for (UINT x = 0; x < width; ++x) {
            float sum[4] = {};
            for (const Weight& w : rows[y]) {
                const float* in = &horizontal[(std::size_t(w.index) * width + x) * 4];
                for (int c = 0; c < 4; ++c)
                    sum[c] += w.weight * in[c];
            }
            DWORD pixel = 0;
            // The clamp holds each value to 8 bits; a larger one would spill into the neighbouring
            // channel.
            for (int c = 0; c < 4; ++c)
                pixel |= DWORD(std::clamp(std::lround(sum[c]), 0L, 255L)) << (24 - 8 * c);
            result.pixels[std::size_t(y) * width + x] = pixel;
        }
    }
    return result;
}
} // namespace

bool D3DX8_ImageOps::read(const BYTE* memory, D3DFORMAT format, UINT pitch, const RECT& rect, D3DX8_Image& out)
{
    // The rectangle must lie inside the image, with right and bottom not below left and top, as
    // the sizes are unsigned.
    const UINT width = UINT(rect.right - rect.left), height = UINT(rect.bottom - rect.top);
    out.width = width;
    out.height = height;
    out.pixels.assign(std::size_t(width) * height, 0);
    if (D3DX8_Dxt::isDxt(format)) {
        // Decode the blocks that cover the rectangle, then cut it out.
        const UINT bx = UINT(rect.left) / 4, by = UINT(rect.top) / 4;
        // The span begins on a block boundary because blocks decode as a whole. For left = 6 and
        // right = 10, bx is 1, the span holds columns 4 to 9, and dx is 2.
        const UINT spanWidth = UINT(rect.right) - bx * 4, spanHeight = UINT(rect.bottom) - by * 4;
        std::vector<DWORD> span(std::size_t(spanWidth) * spanHeight);
        D3DX8_Dxt::decodeImage(format,
                               memory + std::size_t(by) * pitch + std::size_t(bx) * D3DX8_Dxt::blockBytes(format),
                               pitch, spanWidth, spanHeight, span.data());
        const UINT dx = UINT(rect.left) - bx * 4, dy = UINT(rect.top) - by * 4;
        for (UINT y = 0; y < height; ++y)
            std::copy_n(&span[std::size_t(y + dy) * spanWidth + dx], width, &out.pixels[std::size_t(y) * width]);
        return true;
    }
    const D3D8_FormatInfo* info = D3D8_PixelFormat::info(format);
    // On this failure `out` already has the new size, filled with zeros.
    if (!info || !D3D8_PixelFormat::isConvertible(*info))
        return false;
    for (UINT y = 0; y < height; ++y) {
        const BYTE* row =
            memory + std::size_t(rect.top + LONG(y)) * pitch + std::size_t(rect.left) * info->bytesPerPixel;
        D3D8_PixelFormat::unpack(*info, row, &out.pixels[std::size_t(y) * width], width);
    }
    return true;
}

D3DX8_Image D3DX8_ImageOps::resample(const D3DX8_Image& source, UINT width, UINT height, DWORD filterType)
{
    if (source.width == width && source.height == height)
        return source;
    switch (filterType) {
    case D3DX_FILTER_LINEAR:
        // A radius of 1 blends at most two neighbours per axis, even when shrinking. The triangle
        // filter below widens its radius with the ratio, so 4 pixels to 1 uses a radius of 4.
        return filtered(source, weights(source.width, width, 1.0f), weights(source.height, height, 1.0f));
    case D3DX_FILTER_TRIANGLE:
        return filtered(source, weights(source.width, width, std::max(1.0f, float(source.width) / float(width))),
                        weights(source.height, height, std::max(1.0f, float(source.height) / float(height))));
    case D3DX_FILTER_BOX:
        return filtered(source, boxWeights(source.width, width), boxWeights(source.height, height));
    default: {
        D3DX8_Image result{width, height, std::vector<DWORD>(std::size_t(width) * height)};
        for (UINT y = 0; y < height; ++y) {
            // The source row under the destination row's centre, in integers: from 4 rows to 2, y
            // = 1 gives 3 * 4 / 4 = 3. The 64-bit products cannot overflow.
            const UINT sy = UINT((std::uint64_t(y) * 2 + 1) * source.height / (std::uint64_t(height) * 2));
            for (UINT x = 0; x < width; ++x) {
                const UINT sx = UINT((std::uint64_t(x) * 2 + 1) * source.width / (std::uint64_t(width) * 2));
                result.pixels[std::size_t(y) * width + x] = source.at(sx, sy);
            }
        }
        return result;
    }
    }
}

D3DX8_Image D3DX8_ImageOps::halve(const D3DX8_Image& source, UINT width, UINT height)
{
    D3DX8_Image result{width, height, std::vector<DWORD>(std::size_t(width) * height)};
    for (UINT y = 0; y < height; ++y) {
        // Clamping repeats the last row or column where the source has no second one: a source of
        // height 1 reads row 0 twice, which averages just the columns.
        const UINT y0 = std::min(2 * y, source.height - 1), y1 = std::min(2 * y + 1, source.height - 1);
        for (UINT x = 0; x < width; ++x) {
            const UINT x0 = std::min(2 * x, source.width - 1), x1 = std::min(2 * x + 1, source.width - 1);
            const DWORD p[4] = {source.at(x0, y0), source.at(x1, y0), source.at(x0, y1), source.at(x1, y1)};
            DWORD pixel = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const DWORD sum =
                    channel(p[0], shift) + channel(p[1], shift) + channel(p[2], shift) + channel(p[3], shift);
                // Adding 2 rounds to nearest: values 0, 0, 1 and 1 give (2 + 2) / 4 = 1.
                pixel |= ((sum + 2) / 4) << shift;
            }
            result.pixels[std::size_t(y) * width + x] = pixel;
        }
    }
    return result;
}

HRESULT D3DX8_ImageOps::readSurface(IDirect3DSurface8* surface, D3DX8_Image& out)
{
    D3DSURFACE_DESC desc;
    if (FAILED(surface->GetDesc(&desc)))
        return D3DERR_INVALIDCALL;
    D3DLOCKED_RECT locked;
    if (const HRESULT hr = surface->LockRect(&locked, nullptr, D3DLOCK_READONLY); FAILED(hr))
        return hr;
    const RECT whole{0, 0, LONG(desc.Width), LONG(desc.Height)};
    const bool converted = read(static_cast<const BYTE*>(locked.pBits), desc.Format, UINT(locked.Pitch), whole, out);
    // Unlocked before the result is looked at, so a format that cannot be read does not leave the
    // surface locked.
    surface->UnlockRect();
    return converted ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT D3DX8_ImageOps::writeSurface(IDirect3DSurface8* surface, const RECT* rect, const D3DX8_Image& image)
{
    D3DSURFACE_DESC desc;
    if (FAILED(surface->GetDesc(&desc)))
        return D3DERR_INVALIDCALL;
    // The format is checked before locking, so this refusal has nothing to unlock.
    const D3D8_FormatInfo* info = D3D8_PixelFormat::info(desc.Format);
    if (!info || !D3D8_PixelFormat::isConvertible(*info))
        return D3DERR_INVALIDCALL;
    D3DLOCKED_RECT locked;
    if (const HRESULT hr = surface->LockRect(&locked, rect, 0); FAILED(hr))
        return hr;
    // With a rectangle, pBits points at its top left corner, so rows count from 0. The loop
    // follows the image's size, which must not exceed the locked area.
    for (UINT y = 0; y < image.height; ++y) {
        D3D8_PixelFormat::pack(*info, &image.pixels[std::size_t(y) * image.width],
                               static_cast<BYTE*>(locked.pBits) + std::size_t(y) * UINT(locked.Pitch), image.width);
    }
    return surface->UnlockRect();
}
