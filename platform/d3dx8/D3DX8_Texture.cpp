/*
 * Loads pixels into Direct3D 8 surfaces and textures and rebuilds mip chains. Data takes one of
 * two paths: with equal format and size copyRaw moves the bytes unchanged, otherwise the pixels
 * are decoded into a D3DX8_Image, resampled and written in the surface's format. The public
 * functions check their arguments and reduce filter words to plain filter types, then leave the
 * loops over levels to filterChain and fillLevels. Those loops may throw, so they keep surfaces in
 * Held, and the public functions turn the exception into E_OUTOFMEMORY.
 */
#include "d3dx8.h"

#include "D3D8_PixelFormat.h"
#include "D3DX8_Dds.h"
#include "D3DX8_Dxt.h"
#include "D3DX8_Image.h"

#include <algorithm>
#include <cstring>

namespace {
// Releases an interface pointer D3D handed out when the scope ends.
template <class Interface> struct Held
{
    Interface* pointer = nullptr;
    Held() = default;
    // A copy would release the same reference a second time.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held()
    {
        if (pointer)
            pointer->Release();
    }
};

// The filter type of a D3DX filter word, or 0 when it names none.
DWORD filterType(DWORD filter, DWORD whenDefault)
{
    // Tested before masking: D3DX_DEFAULT has all bits set, so its low byte 0xFF would otherwise
    // count as an unknown filter and give 0.
    if (filter == D3DX_DEFAULT)
        return whenDefault;
    // Modifier bits above the low byte are dropped, so 0x10005 gives 5, D3DX_FILTER_BOX.
    const DWORD type = filter & 0xFF;
    return type >= D3DX_FILTER_NONE && type <= D3DX_FILTER_BOX ? type : 0;
}

bool validRect(const RECT& rect, UINT width, UINT height)
{
    // Right and bottom are exclusive and may equal the size; empty and inverted rectangles are
    // refused. The sign checks come first, so the later casts to UINT cannot wrap.
    return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
           rect.right <= LONG(width) && rect.bottom <= LONG(height);
}

// Copies the bytes of a rectangle as they are (same format, same size), in rows of pixels or of blocks.
HRESULT copyRaw(IDirect3DSurface8* destination, const RECT* destRect, const BYTE* source, UINT sourcePitch,
                const D3D8_FormatInfo& info, const RECT& sourceRect)
{
    const bool blocks = info.kind == D3D8_FormatKind::Compressed;
    const UINT width = UINT(sourceRect.right - sourceRect.left), height = UINT(sourceRect.bottom - sourceRect.top);
    const UINT rowBytes = D3D8_PixelFormat::rowPitch(info, width);
    const UINT rows = D3D8_PixelFormat::rowCount(info, height);
    // Byte offset of the rectangle's first pixel or block. For blocks at left 8, top 4 it skips
    // one row of blocks and two blocks. The division loses nothing only when left and top are
    // multiples of 4, which both callers ensure: one tests blockAligned, the other starts at 0, 0.
    const std::size_t start =
        blocks ? std::size_t(sourceRect.top / 4) * sourcePitch + std::size_t(sourceRect.left / 4) * info.blockBytes
               : std::size_t(sourceRect.top) * sourcePitch + std::size_t(sourceRect.left) * info.bytesPerPixel;
    D3DLOCKED_RECT locked;
    // The lock already points at the corner of destRect, so only the source needs an offset; a
    // null destRect locks the whole surface.
    if (const HRESULT hr = destination->LockRect(&locked, destRect, 0); FAILED(hr))
        return hr;
    // Each side advances by its own pitch while only rowBytes are copied, so the two pitches may
    // differ and padding is left alone.
    for (UINT row = 0; row < rows; ++row)
        std::memcpy(static_cast<BYTE*>(locked.pBits) + std::size_t(row) * UINT(locked.Pitch),
                    source + start + std::size_t(row) * sourcePitch, rowBytes);
    return destination->UnlockRect();
}

bool blockAligned(const RECT& rect, UINT width, UINT height)
{
    // A right or bottom edge may also lie on the image's own edge, where the last block is only
    // partly used: with a width of 10, the edges 8 and 10 pass and 6 does not.
    const auto edge = [](LONG value, UINT size) { return value % 4 == 0 || value == LONG(size); };
    return rect.left % 4 == 0 && rect.top % 4 == 0 && edge(rect.right, width) && edge(rect.bottom, height);
}

// Rebuilds levels below `sourceLevel` of one chain; `surfaceAt` hands out a level's surface (one reference).
template <class SurfaceAt> HRESULT filterChain(UINT levels, UINT sourceLevel, DWORD type, SurfaceAt surfaceAt)
{
    // The last level is accepted as a source; the loop below then has nothing to build.
    if (sourceLevel >= levels)
        return D3DERR_INVALIDCALL;
    D3DX8_Image image;
    {
        // The inner scope releases the source surface as soon as its pixels are in memory.
        Held<IDirect3DSurface8> source;
        if (const HRESULT hr = surfaceAt(sourceLevel, &source.pointer); FAILED(hr))
            return hr;
        if (const HRESULT hr = D3DX8_ImageOps::readSurface(source.pointer, image); FAILED(hr))
            return hr;
    }
    // Only the source level is read back from a surface. Each further level is made from the image
    // kept in memory, so rounding to the surface format does not build up down the chain.
    for (UINT level = sourceLevel + 1; level < levels; ++level) {
        Held<IDirect3DSurface8> destination;
        if (const HRESULT hr = surfaceAt(level, &destination.pointer); FAILED(hr))
            return hr;
        D3DSURFACE_DESC desc;
        destination.pointer->GetDesc(&desc);
        // Halving means each side is half the one above, rounded down but at least 1: 5 x 1
        // becomes 2 x 1. The 2 x 2 averages fit only this case, so other sizes and filters go
        // through resample.
        const bool halving =
            desc.Width == std::max(image.width / 2, 1u) && desc.Height == std::max(image.height / 2, 1u);
        image = type == D3DX_FILTER_BOX && halving ? D3DX8_ImageOps::halve(image, desc.Width, desc.Height)
                                                   : D3DX8_ImageOps::resample(image, desc.Width, desc.Height, type);
        if (const HRESULT hr = D3DX8_ImageOps::writeSurface(destination.pointer, nullptr, image); FAILED(hr))
            return hr;
    }
    return D3D_OK;
}
} // namespace

HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface8* destSurface, const PALETTEENTRY*, const RECT* destRect,
                                  const void* srcMemory, D3DFORMAT srcFormat, UINT srcPitch, const PALETTEENTRY*,
                                  const RECT* srcRect, DWORD filter, D3DCOLOR colorKey)
{
    const DWORD type = filterType(filter, D3DX_FILTER_TRIANGLE);
    // The memory comes without a size, so the source rectangle is required, and the caller answers
    // for the memory reaching its right and bottom edges.
    if (!destSurface || !srcMemory || !srcRect || type == 0 || srcRect->left < 0 || srcRect->top < 0 ||
        srcRect->left >= srcRect->right || srcRect->top >= srcRect->bottom)
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc;
    if (FAILED(destSurface->GetDesc(&desc)))
        return D3DERR_INVALIDCALL;
    // Without a rectangle the whole surface is the target.
    const RECT target = destRect ? *destRect : RECT{0, 0, LONG(desc.Width), LONG(desc.Height)};
    if (!validRect(target, desc.Width, desc.Height))
        return D3DERR_INVALIDCALL;
    const UINT width = UINT(target.right - target.left), height = UINT(target.bottom - target.top);
    const bool sameSize =
        UINT(srcRect->right - srcRect->left) == width && UINT(srcRect->bottom - srcRect->top) == height;
    const auto* source = static_cast<const BYTE*>(srcMemory);
    // Looked up before either path is chosen: copyRaw needs the block or pixel size from this
    // entry, and a format without one is refused.
    const D3D8_FormatInfo* sourceInfo = D3D8_PixelFormat::info(srcFormat);
    if (!sourceInfo)
        return D3DERR_INVALIDCALL;
    // The same format at the same size keeps every bit (bump data, DXT blocks).
    if (srcFormat == desc.Format && sameSize && colorKey == 0 &&
        (sourceInfo->kind != D3D8_FormatKind::Compressed ||
         (blockAligned(*srcRect, UINT(srcRect->right), UINT(srcRect->bottom)) &&
          blockAligned(target, desc.Width, desc.Height))))
        return copyRaw(destSurface, destRect, source, srcPitch, *sourceInfo, *srcRect);
    try {
        D3DX8_Image image;
        if (!D3DX8_ImageOps::read(source, srcFormat, srcPitch, *srcRect, image))
            return D3DERR_INVALIDCALL;
        image = D3DX8_ImageOps::resample(image, width, height, type);
        // A zero key means no key. Any other key also rules out the raw copy above, which never
        // looks at pixel values.
        if (colorKey != 0)
            std::replace(image.pixels.begin(), image.pixels.end(), DWORD(colorKey), DWORD(0));
        return D3DX8_ImageOps::writeSurface(destSurface, destRect, image);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT D3DXFilterCubeTexture(IDirect3DCubeTexture8* cubeTexture, const PALETTEENTRY*, UINT srcLevel, DWORD filter)
{
    const DWORD type = filterType(filter, D3DX_FILTER_BOX);
    if (!cubeTexture || type == 0)
        return D3DERR_INVALIDCALL;
    // No filtering was asked for, so the lower levels stay as they are and the call succeeds.
    if (type == D3DX_FILTER_NONE)
        return D3D_OK;
    const UINT source = srcLevel == D3DX_DEFAULT ? 0 : srcLevel;
    try {
        // The face constants are consecutive, from positive X to negative Z, and each face has a
        // chain of its own. A failure returns at once and leaves the faces before it rebuilt.
        for (DWORD face = D3DCUBEMAP_FACE_POSITIVE_X; face <= D3DCUBEMAP_FACE_NEGATIVE_Z; ++face) {
            const HRESULT hr =
                filterChain(cubeTexture->GetLevelCount(), source, type, [&](UINT level, IDirect3DSurface8** surface) {
                    // The reference obtained here belongs to the Held in filterChain, which
                    // releases it.
                    return cubeTexture->GetCubeMapSurface(D3DCUBEMAP_FACES(face), level, surface);
                });
            if (FAILED(hr))
                return hr;
        }
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

HRESULT D3DXFilterTexture(IDirect3DBaseTexture8* baseTexture, const PALETTEENTRY* palette, UINT srcLevel, DWORD filter)
{
    const DWORD type = filterType(filter, D3DX_FILTER_BOX);
    if (!baseTexture || type == 0)
        return D3DERR_INVALIDCALL;
    // The filter word is passed on undecoded, because the cube function decodes it again with the
    // same default.
    if (baseTexture->GetType() == D3DRTYPE_CUBETEXTURE)
        return D3DXFilterCubeTexture(static_cast<IDirect3DCubeTexture8*>(baseTexture), palette, srcLevel, filter);
    // Volume textures are refused here, as filterChain works on 2D surfaces only.
    if (baseTexture->GetType() != D3DRTYPE_TEXTURE)
        return D3DERR_INVALIDCALL;
    if (type == D3DX_FILTER_NONE)
        return D3D_OK;
    auto* texture = static_cast<IDirect3DTexture8*>(baseTexture);
    try {
        return filterChain(
            texture->GetLevelCount(), srcLevel == D3DX_DEFAULT ? 0 : srcLevel, type,
            [&](UINT level, IDirect3DSurface8** surface) { return texture->GetSurfaceLevel(level, surface); });
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

namespace {
// Counts the levels down to 1 x 1, halving both sides and holding each at 1 or more: 8 x 2, 4 x 1,
// 2 x 1, 1 x 1 makes 4.
UINT chainLength(UINT width, UINT height)
{
    UINT levels = 1;
    while (width > 1 || height > 1) {
        width = std::max(width / 2, 1u);
        height = std::max(height / 2, 1u);
        ++levels;
    }
    return levels;
}

// Fills every level of `texture` from the file: a file level of exactly the level's size is taken as it is
// (converted), level 0 is otherwise resampled from the smallest file level at least as large, and lower levels
// the file cannot give are box-filtered from the level above.
HRESULT fillLevels(IDirect3DTexture8* texture, const D3DX8_DdsImage& file, DWORD filter, DWORD mipFilter)
{
    // Pixels of the level just filled, the source for a next level that the file does not have.
    D3DX8_Image previous;
    for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
        Held<IDirect3DSurface8> surface;
        if (const HRESULT hr = texture->GetSurfaceLevel(level, &surface.pointer); FAILED(hr))
            return hr;
        D3DSURFACE_DESC desc;
        surface.pointer->GetDesc(&desc);
        const D3DX8_DdsLevel* exact = nullptr;
        // Starting with the first file level gives a fallback when no level covers the texture;
        // the picture is then enlarged from it.
        const D3DX8_DdsLevel* larger = &file.levels.front();
        // A later match replaces an earlier one, so with levels stored from large to small the
        // smallest that still covers wins: of 64, 32 and 16 square, a 20 x 20 surface takes 32.
        for (const D3DX8_DdsLevel& candidate : file.levels) {
            if (candidate.width == desc.Width && candidate.height == desc.Height)
                exact = &candidate;
            if (candidate.width >= desc.Width && candidate.height >= desc.Height)
                larger = &candidate;
        }
        if (exact && desc.Format == file.format) {
            const RECT whole{0, 0, LONG(exact->width), LONG(exact->height)};
            if (const HRESULT hr = copyRaw(surface.pointer, nullptr, exact->bits, exact->pitch,
                                           *D3D8_PixelFormat::info(file.format), whole);
                FAILED(hr))
                return hr;
            // The raw copy leaves no decoded pixels behind, so they are read separately, and only
            // when another level follows that may need them.
            if (level + 1 < texture->GetLevelCount())
                D3DX8_ImageOps::read(exact->bits, file.format, exact->pitch, whole, previous);
            continue;
        }
        D3DX8_Image image;
        // An exact level in another format is converted here at its own size. Level 0 has nothing
        // above it to filter from, so it alone may fall back to the larger file level.
        if (exact || level == 0) {
            const D3DX8_DdsLevel& from = exact ? *exact : *larger;
            D3DX8_ImageOps::read(from.bits, file.format, from.pitch, RECT{0, 0, LONG(from.width), LONG(from.height)},
                                 image);
            image = D3DX8_ImageOps::resample(image, desc.Width, desc.Height, filter);
        } else if (mipFilter == D3DX_FILTER_BOX && desc.Width == std::max(previous.width / 2, 1u) &&
                   desc.Height == std::max(previous.height / 2, 1u)) {
            image = D3DX8_ImageOps::halve(previous, desc.Width, desc.Height);
        } else {
            // Taken for filters other than box, or when the level is not exactly half of the
            // previous one.
            image = D3DX8_ImageOps::resample(previous, desc.Width, desc.Height, mipFilter);
        }
        if (const HRESULT hr = D3DX8_ImageOps::writeSurface(surface.pointer, nullptr, image); FAILED(hr))
            return hr;
        // Moved only after the surface is written, since the move empties image.
        previous = std::move(image);
    }
    return D3D_OK;
}
} // namespace

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* device, const void* srcData, UINT srcDataSize, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mipFilter, D3DCOLOR, D3DXIMAGE_INFO* srcInfo,
                                            PALETTEENTRY*, IDirect3DTexture8** texture)
{
    const DWORD type = filterType(filter, D3DX_FILTER_TRIANGLE);
    DWORD mipType = filterType(mipFilter, D3DX_FILTER_BOX);
    if (!device || !srcData || !texture || type == 0 || mipType == 0)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (mipType == D3DX_FILTER_NONE)
        mipType = D3DX_FILTER_BOX; // levels the file lacks are built either way
    try {
        const std::optional<D3DX8_DdsImage> file = D3DX8_Dds::parse(srcData, srcDataSize);
        if (!file)
            return D3DXERR_INVALIDDATA;
        // Filled right after parsing, so the caller learns about the file even when creating the
        // texture fails later.
        if (srcInfo)
            *srcInfo = {file->width,  file->height,       file->depth, file->mipLevels,
                        file->format, file->resourceType, D3DXIFF_DDS};
        const UINT w = (width == 0 || width == D3DX_DEFAULT) ? file->width : width;
        const UINT h = (height == 0 || height == D3DX_DEFAULT) ? file->height : height;
        // More levels than the chain holds are cut: 256 x 64 has 9, so a request for 12 gives 9.
        UINT levels =
            (mipLevels == 0 || mipLevels == D3DX_DEFAULT) ? chainLength(w, h) : std::min(mipLevels, chainLength(w, h));
        D3DFORMAT wanted = (format == D3DFMT_UNKNOWN || DWORD(format) == D3DX_DEFAULT) ? file->format : format;
        // Blocks are kept only as they are: no compression is done here.
        if (D3DX8_Dxt::isDxt(wanted)) {
            // Every level must then come from the file, so the count is capped at what it stores:
            // with 4 stored levels, a request for 9 makes 4. Any other DXT request is decompressed
            // instead.
            if (wanted == file->format && w == file->width && h == file->height)
                levels = std::min(levels, file->mipLevels);
            else
                wanted = D3DFMT_A8R8G8B8;
        }
        HRESULT hr = device->CreateTexture(w, h, levels, usage, wanted, pool, texture);
        // The retry is skipped if A8R8G8B8 itself was refused. Uncompressed levels can be built,
        // so a default level count gets the whole chain again instead of the DXT cap.
        if ((hr == D3DERR_INVALIDCALL || hr == D3DERR_NOTAVAILABLE) && wanted != D3DFMT_A8R8G8B8)
            hr = device->CreateTexture(w, h, (mipLevels == 0 || mipLevels == D3DX_DEFAULT) ? chainLength(w, h) : levels,
                                       usage, D3DFMT_A8R8G8B8, pool, texture);
        if (FAILED(hr))
            return hr;
        hr = fillLevels(*texture, *file, type, mipType);
        // The caller gets a completely filled texture or null, never a partly filled one.
        if (FAILED(hr)) {
            (*texture)->Release();
            *texture = nullptr;
        }
        return hr;
    } catch (...) {
        // The pointer was set to null before the try block, so a non-null value here is the
        // texture created above and must be released.
        if (*texture) {
            (*texture)->Release();
            *texture = nullptr;
        }
        return E_OUTOFMEMORY;
    }
}
