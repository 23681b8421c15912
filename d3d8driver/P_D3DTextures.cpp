// Maps as Direct3D textures: DDS images (DXT data kept or decompressed), render targets, plain, cube, volume
// and bump maps with their mip levels; pixel copies into and out of a level; the render target; texture memory.

#include "P_D3D.h"

#include "P_D3DDriverCaps.h"
#include "P_D3DMap.h"

#include "P_Device.h"
#include "P_DisplayMode.h"
#include "P_DriverException.h"
#include "P_Map.h"
#include "P_OutputPrimitive.h"

#include "G_Image.h"
#include "G_ImageException.h"

#include "d3dx8.h"

#include <algorithm>
#include <cstring>

namespace {
// Four bytes of magic and 124 of surface description. The pixel data starts right behind them.
constexpr std::size_t kDdsHeaderBytes = 128; // magic and surface description
// Set in the description's flags when the depth field counts; without it a volume is taken to be
// one slice deep.
constexpr DWORD kDdsDepthFlag = 0x800000;

// The fields of the DDS surface description the driver reads, by byte offset into the file.
struct DdsDescription
{
    DWORD flags, height, width, depth, mipCount;
    DWORD pixelFlags, fourCC, rgbBits, redMask, greenMask, blueMask, alphaMask;
    DWORD caps2;
};

// The copy through memcpy allows any alignment of the data. There is no bounds check: readDds
// makes sure of 128 bytes first, and its last read ends at byte 116.
DWORD readWord(const unsigned char* data, std::size_t offset)
{
    DWORD value;
    std::memcpy(&value, data + offset, sizeof value);
    return value;
}

[[noreturn]] void ddsFailure(const P_Map* map, const char* reason)
{
    if (map->getName()[0]) {
        O_Exception::raise<G_ImageLoaderException_DDSDecode>("%s: Failed to decode DDS image: \"%s\"", map->getName(),
                                                             reason);
    }
    O_Exception::raise<G_ImageLoaderException_DDSDecode>("Failed to decode DDS image: \"%s\"", reason);
}

// The description of a map's DDS bytes; a short file or another magic is no DDS image.
DdsDescription readDds(const P_Map* map, const G_Image& image)
{
    const unsigned char* data = image.getDDSData();
    // The length has to be checked before the magic and the fields are read, since both lie within
    // the first 128 bytes.
    if (image.getDDSDataSize() < kDdsHeaderBytes) {
        ddsFailure(map, "File too short for a DDS header");
    }
    if (std::memcmp(data, "DDS ", 4) != 0) {
        ddsFailure(map, "Not a DDS file");
    }
    DdsDescription d{};
    // The offsets count from the start of the file, so they include the four magic bytes.
    d.flags = readWord(data, 8);
    d.height = readWord(data, 12);
    d.width = readWord(data, 16);
    d.depth = readWord(data, 24);
    d.mipCount = readWord(data, 28);
    d.pixelFlags = readWord(data, 80);
    d.fourCC = readWord(data, 84);
    d.rgbBits = readWord(data, 88);
    d.redMask = readWord(data, 92);
    d.greenMask = readWord(data, 96);
    d.blueMask = readWord(data, 100);
    d.alphaMask = readWord(data, 104);
    d.caps2 = readWord(data, 112);
    return d;
}

int bytesPerPixel(D3DFORMAT format)
{
    return P_D3D::getBitsPerPixel(format) / 8;
}

// A full mip chain adds 1/4 + 1/16 + ..., about a third, to the top level. The result is an
// estimate for accounting, not an exact sum: 262144 bytes with mips count as 351272, whether the
// chain has two levels or nine.
unsigned withMips(unsigned bytes, int levels)
{
    return levels > 1 ? unsigned(double(bytes) * 1.34) : bytes;
}

// Indexed by the map type, 1 to 5. Slot 0 is null because a plain map can be a render target and
// never looks up a text.
const char* const kRenderTargetTypeTexts[] = {
    nullptr,
    "P_D3D::DRV_allocateMap\t- rendering to a bump map not supported",
    "P_D3D::DRV_allocateMap\t- rendering to a luminance bump map not supported",
    "P_D3D::DRV_allocateMap\t- rendering to a cube map not supported",
    "P_D3D::DRV_allocateMap\t- rendering to a volume map not supported",
    "P_D3D::DRV_allocateMap\t- rendering to a bump normal map not supported",
};

// Indexed by the map type as well, and in the same order as the table of supported types in
// DRV_allocateMap; the two have to change together.
const char* const kUnsupportedTypeTexts[] = {
    nullptr,
    "P_D3D::DRV_allocateMap\t- device does not support bump maps",
    "P_D3D::DRV_allocateMap\t- device does not support luminance bump maps",
    "P_D3D::DRV_allocateMap\t- device does not support cube maps",
    "P_D3D::DRV_allocateMap\t- device does not support volume maps",
    "P_D3D::DRV_allocateMap\t- device does not support bump normal maps",
};

// Releases a resource on every path out of a scope.
template <class Interface> struct Held
{
    // Calls such as GetSurfaceLevel hand out a reference that has to be given back. Where such a
    // call fails, the users set the pointer to null so that nothing is released.
    Interface* pointer = nullptr;
    ~Held()
    {
        if (pointer) {
            pointer->Release();
        }
    }
};
} // namespace

// Gives null for a map without a driver map, which callers that may meet such a map have to test.
P_D3DMap* P_D3D::driverMapOf(P_Map* map)
{
    return static_cast<P_D3DMap*>(map->getDriverMap());
}

// Managed textures keep a system memory copy and so survive a device reset. Where the device
// cannot texture from video memory, or its caps are unknown, textures stay in system memory.
D3DPOOL P_D3D::texturePool() const
{
    return m_driverCaps && m_driverCaps->m_videoMemoryTexturing ? D3DPOOL_MANAGED : D3DPOOL_SYSTEMMEM;
}

P_DriverMap* P_D3D::DRV_createDriverMap()
{
    return new P_D3DMap();
}

// Makes the device texture of a map and returns its approximate size in bytes. DDS images, render
// targets and the remaining map types take separate paths, but a failure in any of them ends in
// the catch block, which releases what had been stored in the driver map and rethrows.
unsigned P_D3D::DRV_allocateMap(P_Map* map, G_Image* image)
{
    P_D3DMap* driverMap = driverMapOf(map);
    try {
        // The old pointer is overwritten without a Release, so an earlier texture must have gone
        // through DRV_deallocateMap before. Starting from null also keeps the catch block from
        // releasing a stale pointer.
        driverMap->m_texture = nullptr;
        // Volume maps with DDS data go on to createVolumeFromDds further down, because allocateDds
        // makes two-dimensional textures only.
        if (image && image->hasDDSData() && map->m_mapType != P_Map::MAP_VOLUME) {
            return allocateDds(map, *image);
        }
        const int type = map->m_mapType;
        if (map->m_renderTargetKind == P_Map::RENDER_TARGET_COLOR ||
            map->m_renderTargetKind == P_Map::RENDER_TARGET_COLOR_DEPTH) {
            if (type >= 1 && type <= 5) {
                O_Exception::raiseText<P_DriverException_Failed>(kRenderTargetTypeTexts[type]);
            }
            return allocateRenderTarget(map);
        }
        const P_DisplayMode* mode = getDisplayMode();
        // Indexed by the map type. Plain maps, type 0, need no special support; missing caps or a
        // missing display mode count as no support for the others.
        const bool supported[6] = {true,
                                   mode && mode->supportsEnvBump(),
                                   mode && mode->supportsEnvBumpWithLuminance(),
                                   m_driverCaps && m_driverCaps->m_cubeMaps,
                                   m_driverCaps && m_driverCaps->m_volumeMaps,
                                   mode && mode->supportsBumpNormalMaps()};
        if (type >= 1 && type <= 5 && !supported[type]) {
            O_Exception::raiseText<P_DriverException_Failed>(kUnsupportedTypeTexts[type]);
        }
        // The two environment bump types take their format from the display mode, and a volume
        // with DDS data takes it from the file, so neither needs one in the driver map beforehand.
        const bool needsFormat =
            (type == P_Map::MAP_PLAIN || type == P_Map::MAP_CUBE || type == P_Map::MAP_BUMP_NORMAL ||
             (type == P_Map::MAP_VOLUME && !(image && image->hasDDSData())));
        if (needsFormat && driverMap->getTextureFormat().deviceFormat == 0) {
            O_Exception::raise<P_DriverException_Failed>(
                "P_D3D::allocateMap - the display mode has no texture format for map %s", map->getName());
        }
        IDirect3DBaseTexture8* texture = nullptr;
        // The texture pointer is filled in as soon as the texture exists, even if loading its
        // pixels fails afterwards.
        const HRESULT hr = createAndLoadTexture(&texture, image, map, texturePool(),
                                                D3DFORMAT(driverMap->getTextureFormat().deviceFormat));
        driverMap->m_texture = texture; // released by the deallocation below when loading failed
        if (FAILED(hr)) {
            raiseDirectDrawError("P_D3D::allocateMap - DRV_createAndLoadTexture failed ", hr);
        }
        // For example, a 256x128 map at 16 bits per pixel counts 2 * 128 * 256 = 65536 bytes
        // before mips.
        const unsigned bytes = unsigned(driverMap->getTextureFormat().bitsPerPixel / 8) * unsigned(map->getHeight()) *
                               unsigned(map->getWidth());
        return withMips(bytes, map->getMipLevelCount());
    } catch (O_Exception* e) {
        if (P_Device* device = getDevice()) {
            device->verbose("P_D3D::allocateMap - %s\n", e->getErrorMessage());
        }
        // Releases a texture or depth surface stored before the failure, so the map is left
        // without device resources when the exception reaches the caller.
        DRV_deallocateMap(map);
        throw;
    }
}

// Loads a DXT1, DXT3 or DXT5 file through D3DX. The blocks are kept as they are when the display
// mode has that compressed format; otherwise D3DX unpacks them into an uncompressed one. The map's
// alpha flag and size and the driver map's format are updated to match the result.
unsigned P_D3D::allocateDds(P_Map* map, const G_Image& image)
{
    P_D3DMap* driverMap = driverMapOf(map);
    const DdsDescription dds = readDds(map, image);
    const P_DisplayMode* mode = getDisplayMode();
    P_TextureFormat format;
    bool compressed = false;
    // The D3DFMT_DXT constants are the four-character codes themselves, so the file's code can be
    // compared with them directly.
    switch (dds.fourCC) {
    case D3DFMT_DXT1:
        compressed = mode && mode->supportsDXT1();
        format = compressed ? *mode->getColorFormat(P_DisplayMode::COLOR_DXT1) : P_Map::getTextureFormat(0);
        // Alpha follows from the compression type alone, so a DXT1 image counts as opaque whatever
        // its blocks contain.
        map->m_alpha = false;
        break;
    case D3DFMT_DXT3:
    case D3DFMT_DXT5: {
        const bool three = dds.fourCC == D3DFMT_DXT3;
        compressed = mode && (three ? mode->supportsDXT3() : mode->supportsDXT5());
        format = compressed ? *mode->getColorFormat(three ? P_DisplayMode::COLOR_DXT3 : P_DisplayMode::COLOR_DXT5)
                            : P_Map::getTextureFormat(1);
        map->m_alpha = true;
        break;
    }
    default:
        ddsFailure(map, "Unsupported compression type (only DXT1, DXT3 and DXT5 are supported)");
    }
    // Format 0 is D3DFMT_UNKNOWN, for which D3DX would pick a format from the file itself instead
    // of failing.
    if (format.deviceFormat == 0) {
        O_Exception::raise<P_DriverException_Failed>(
            "P_D3D::allocateMap - the display mode has no texture format for map %s", map->getName());
    }
    // D3DX_DEFAULT lets D3DX take the size from the file. The scaling callback is asked only when
    // the data gets unpacked, and its answer is kept at 1 or more.
    UINT width = D3DX_DEFAULT, height = D3DX_DEFAULT;
    if (!compressed && P_Map::m_scalingCallback) {
        int w = int(dds.width), h = int(dds.height);
        P_Map::m_scalingCallback->scaleMap(map, 1, w, h);
        width = UINT(std::max(w, 1));
        height = UINT(std::max(h, 1));
    }
    D3DXIMAGE_INFO info{};
    IDirect3DTexture8* texture = nullptr;
    if (const HRESULT hr =
            D3DXCreateTextureFromFileInMemoryEx(m_device, image.getDDSData(), UINT(image.getDDSDataSize()), width,
                                                height, D3DX_DEFAULT, 0, D3DFORMAT(format.deviceFormat), texturePool(),
                                                D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0, &info, nullptr, &texture);
        FAILED(hr)) {
        raiseDirectDrawError("compressed texture:D3DXCreateTextureFromFileInMemoryEx ", hr);
    }
    // The size and level count are read back from the texture, because D3DX may have chosen others
    // than the file states.
    D3DSURFACE_DESC level{};
    texture->GetLevelDesc(0, &level);
    const int levels = int(texture->GetLevelCount());
    map->setDeviceSize(int(level.Width), int(level.Height), levels);
    driverMap->m_texture = texture;
    driverMap->setTextureFormat(format);
    // Kept blocks are counted by file size, header included: a 256x256 DXT1 file without mips
    // gives 32768 + 128 = 32896 bytes.
    if (compressed) {
        return unsigned(image.getDDSDataSize());
    }
    return withMips(unsigned(format.bitsPerPixel / 8) * level.Width * level.Height, levels);
}

// Makes a single-level colour texture and, if the map asks for it, a depth surface of the same
// size. Direct3D allows render targets only in the default pool, so they do not survive a device
// reset as managed textures do; releaseRenderTargets and createRenderTargets deal with that.
unsigned P_D3D::allocateRenderTarget(P_Map* map)
{
    P_D3DMap* driverMap = driverMapOf(map);
    const P_DisplayMode* mode = getDisplayMode();
    const D3DFORMAT colour = mode ? D3DFORMAT(mode->getRenderTargetColorFormat()) : D3DFMT_UNKNOWN;
    const D3DFORMAT depth = mode ? D3DFORMAT(mode->getRenderTargetDepthFormat()) : D3DFMT_UNKNOWN;
    // A target with depth on a mode that has no depth format for targets would be made without one.
    if (map->m_renderTargetKind == P_Map::RENDER_TARGET_COLOR_DEPTH && depth == D3DFMT_UNKNOWN) {
        O_Exception::raise<P_DriverException_Failed>(
            "P_D3D::allocateMap - the display mode has no depth format for the render target %s", map->getName());
    }
    // Evicts the managed textures from video memory first, since default-pool resources need room
    // there and cannot be swapped out later.
    DRV_clearTextureMemory();
    IDirect3DTexture8* texture = nullptr;
    if (const HRESULT hr = m_device->CreateTexture(UINT(map->getWidth()), UINT(map->getHeight()), 1,
                                                   D3DUSAGE_RENDERTARGET, colour, D3DPOOL_DEFAULT, &texture);
        FAILED(hr)) {
        raiseDirectDrawError("P_D3D::allocateMap - CreateTexture ( for a rendertarget) failed ", hr);
    }
    // Stored before the depth surface is made, so that DRV_allocateMap can release it if that
    // second step fails.
    driverMap->m_texture = texture;
    driverMap->setTextureFormat(getTextureFormat(colour));
    const unsigned bytes = unsigned(bytesPerPixel(colour)) * unsigned(map->getWidth()) * unsigned(map->getHeight());
    if (map->m_renderTargetKind != P_Map::RENDER_TARGET_COLOR_DEPTH) {
        return bytes;
    }
    // Direct3D needs a depth surface at least as large as the colour target it is used with, hence
    // the map's own size.
    if (const HRESULT hr = m_device->CreateDepthStencilSurface(UINT(map->getWidth()), UINT(map->getHeight()), depth,
                                                               D3DMULTISAMPLE_NONE, &driverMap->m_depthSurface);
        FAILED(hr)) {
        driverMap->m_depthSurface = nullptr;
        raiseDirectDrawError("rendertarget texture:CreateTexture ", hr);
    }
    // The depth surface is counted as large as the colour one: a 512x512 target at 32 bits gives
    // 1048576 * 2 = 2097152 bytes.
    return bytes * 2;
}

// Makes new textures and depth surfaces for the render target maps that are marked as on the
// device. The counterpart of releaseRenderTargets, which leaves that mark alone so that the same
// maps are found again here. The new targets do not have their former contents, and a current
// display mode is required.
void P_D3D::createRenderTargets()
{
    const P_DisplayMode* mode = getDisplayMode();
    for (P_Map* map = P_Map::getFirstMap(); map; map = P_Map::getNextMap(map)) {
        if (map->getState() != P_Map::STATE_ON_DEVICE || !map->getDriverMap() ||
            (map->m_renderTargetKind != P_Map::RENDER_TARGET_COLOR &&
             map->m_renderTargetKind != P_Map::RENDER_TARGET_COLOR_DEPTH)) {
            continue;
        }
        P_D3DMap* driverMap = driverMapOf(map);
        IDirect3DTexture8* texture = nullptr;
        if (const HRESULT hr =
                m_device->CreateTexture(UINT(map->getWidth()), UINT(map->getHeight()), 1, D3DUSAGE_RENDERTARGET,
                                        D3DFORMAT(mode->getRenderTargetColorFormat()), D3DPOOL_DEFAULT, &texture);
            FAILED(hr)) {
            raiseDirectDrawError("rendertarget texture:CreateTexture ", hr);
        }
        // Overwrites the pointer without a Release, so releaseRenderTargets must have run before.
        driverMap->m_texture = texture;
        if (map->m_renderTargetKind == P_Map::RENDER_TARGET_COLOR_DEPTH) {
            if (const HRESULT hr = m_device->CreateDepthStencilSurface(UINT(map->getWidth()), UINT(map->getHeight()),
                                                                       D3DFORMAT(mode->getRenderTargetDepthFormat()),
                                                                       D3DMULTISAMPLE_NONE, &driverMap->m_depthSurface);
                FAILED(hr)) {
                driverMap->m_depthSurface = nullptr;
                raiseDirectDrawError("rendertarget texture:CreateTexture ", hr);
            }
        }
    }
}

// Gives up the default-pool resources of the render target maps, as Direct3D 8 demands before a
// device can be reset. The pointers become null, so a repeated call does nothing; the maps keep
// their state for createRenderTargets.
void P_D3D::releaseRenderTargets()
{
    for (P_Map* map = P_Map::getFirstMap(); map; map = P_Map::getNextMap(map)) {
        if (map->getState() != P_Map::STATE_ON_DEVICE || !map->getDriverMap() ||
            (map->m_renderTargetKind != P_Map::RENDER_TARGET_COLOR &&
             map->m_renderTargetKind != P_Map::RENDER_TARGET_COLOR_DEPTH)) {
            continue;
        }
        P_D3DMap* driverMap = driverMapOf(map);
        if (driverMap->m_texture) {
            driverMap->m_texture->Release();
            driverMap->m_texture = nullptr;
        }
        if (driverMap->m_depthSurface) {
            driverMap->m_depthSurface->Release();
            driverMap->m_depthSurface = nullptr;
        }
    }
}

// Chooses the loader by map type and reports failure partly by result code, partly by exception.
// The out pointer is set once the texture exists and stays set when a later step fails, so the
// caller has to release it in either case.
HRESULT P_D3D::createAndLoadTexture(IDirect3DBaseTexture8** out, const G_Image* image, P_Map* map, D3DPOOL pool,
                                    D3DFORMAT format)
{
    const int type = map->m_mapType;
    if (type > P_Map::MAP_BUMP_NORMAL || type < 0) {
        O_Exception::raiseText<P_DriverException_Failed>("P_D3D::DRV_createAndLoadTexture - an unknown P_Map style ");
    }
    // Bump maps cannot be made without a picture. Their loader picks its own format and pool, so
    // those two arguments are not passed on.
    if (type == P_Map::MAP_ENVIRONMENT_BUMP || type == P_Map::MAP_LUMINANCE_BUMP) {
        return image ? createBumpTexture(out, *image, map) : E_FAIL;
    }
    // Only volumes load DDS data here; for other types DRV_allocateMap has already branched off to
    // allocateDds.
    if (image && image->hasDDSData()) {
        return type == P_Map::MAP_VOLUME ? createVolumeFromDds(out, *image, map, pool) : D3DERR_NOTAVAILABLE;
    }
    const UINT width = UINT(map->getWidth()), height = UINT(map->getHeight()), levels = UINT(map->getMipLevelCount());
    if (type == P_Map::MAP_VOLUME) {
        return D3DERR_NOTAVAILABLE; // a volume is only made from a DDS image with depth
    }
    if (type == P_Map::MAP_CUBE) {
        // The image holds the six square faces (edge = the map's width) one after another.
        if (!image ||
            std::size_t(image->getWidth()) * std::size_t(image->getHeight()) < std::size_t(width) * width * 6) {
            // A cube with an edge of 64 needs 64 * 64 * 6 = 24576 pixels, which a 64x384 picture
            // holds exactly. With fewer, loadLevels would read beyond the end of the pixels for
            // the last faces.
            O_Exception::raise<P_DriverException_Failed>(
                "P_D3D::allocateMap - the picture of cube map %s does not hold six %ux%u faces", map->getName(), width,
                width);
        }
        IDirect3DCubeTexture8* cube = nullptr;
        if (const HRESULT hr = m_device->CreateCubeTexture(width, levels, 0, format, pool, &cube); FAILED(hr)) {
            return hr;
        }
        *out = cube;
        // Faces 0 to 5 follow Direct3D's order: positive and negative x, then y, then z.
        for (int face = 0; face < 6; ++face) {
            if (const HRESULT hr = loadLevels(cube, nullptr, face, *image, map); FAILED(hr)) {
                return hr;
            }
        }
        return D3D_OK;
    }
    IDirect3DTexture8* texture = nullptr;
    if (const HRESULT hr = m_device->CreateTexture(width, height, levels, 0, format, pool, &texture); FAILED(hr)) {
        return hr;
    }
    *out = texture;
    // Without an image the texture is created but its texels are left unset. The face of -1 has no
    // meaning for a plain texture.
    return image ? loadLevels(nullptr, texture, -1, *image, map) : D3D_OK;
}

// Fills one cube face or one plain texture; exactly one of the two texture pointers is given.
// Level 0 comes from the image, and the smaller levels come either from D3DX's box filter or from
// the map's level generator.
HRESULT P_D3D::loadLevels(IDirect3DCubeTexture8* cube, IDirect3DTexture8* texture, int face, const G_Image& image,
                          P_Map* map)
{
    const int type = map->m_mapType;
    // The image has four bytes per pixel in each case; the format only tells D3DX how to read
    // them, for instance as signed components for a bump normal map.
    const D3DFORMAT sourceFormat = type == P_Map::MAP_ENVIRONMENT_BUMP || type == P_Map::MAP_BUMP_NORMAL
                                       ? D3DFMT_Q8W8V8U8
                                       : (type == P_Map::MAP_LUMINANCE_BUMP ? D3DFMT_X8L8V8U8 : D3DFMT_A8R8G8B8);
    const int width = map->getWidth(), height = map->getHeight();
    // Copies one picture into one level. D3DX converts from the source format to the surface's own
    // and, with no target rectangle given, covers the whole level.
    auto load = [&](UINT level, const unsigned char* pixels, int pitch, int w, int h, DWORD filter) -> HRESULT {
        Held<IDirect3DSurface8> surface;
        const HRESULT hr = cube ? cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), level, &surface.pointer)
                                : texture->GetSurfaceLevel(level, &surface.pointer);
        if (FAILED(hr)) {
            surface.pointer = nullptr;
            return hr;
        }
        const RECT source{0, 0, w, h};
        return D3DXLoadSurfaceFromMemory(surface.pointer, nullptr, nullptr, pixels, sourceFormat, UINT(pitch), nullptr,
                                         &source, filter, 0);
    };

    const unsigned char* pixels = image.getPixels();
    int sourceWidth = image.getWidth(), sourceHeight = image.getHeight();
    int levelWidth = width, levelHeight = height;
    // Faces lie one after another at four bytes a pixel: with an edge of 64, face 2 starts at 64 *
    // 64 * 4 * 2 = 32768.
    if (cube) {
        // Each face is read as one square face of the cube's edge.
        pixels += std::size_t(width) * std::size_t(width) * 4 * std::size_t(face);
        sourceWidth = sourceHeight = levelWidth = levelHeight = width;
    }
    // Equal sizes are copied pixel for pixel; otherwise the image is resampled to the size of the
    // map.
    const DWORD filter =
        sourceWidth == levelWidth && sourceHeight == levelHeight ? D3DX_FILTER_NONE : D3DX_FILTER_TRIANGLE;
    if (const HRESULT hr = load(0, pixels, sourceWidth * 4, sourceWidth, sourceHeight, filter); FAILED(hr)) {
        return hr;
    }
    // The filter derives each smaller level from level 0, which must therefore be loaded by now.
    if (!map->m_levelGenerator) {
        return cube ? D3DXFilterCubeTexture(cube, nullptr, 0, D3DX_FILTER_BOX)
                    : D3DXFilterTexture(texture, nullptr, 0, D3DX_FILTER_BOX);
    }
    // The generator writes the levels it makes itself into the image's pixels, one level at a time.
    std::vector<unsigned char> scratch(image.getPixels(), image.getPixels() + image.getPixelBytes());
    // Starts at 0, so the generator may replace the top level too. The pixels are a fresh copy for
    // each call, which leaves the image unchanged for the next cube face.
    for (int level = 0; level < map->getMipLevelCount(); ++level) {
        // Halves each side per level but never below 1: a 64x16 map at level 5 gives 2x1, since 16
        // >> 5 is 0.
        const int w = std::max(1, levelWidth >> level), h = std::max(1, levelHeight >> level);
        // The last argument is 1 to 6 for a cube face and 0 for a plain texture. A false result
        // means the generator made nothing for this level, so nothing is uploaded.
        if (!map->m_levelGenerator->generate(scratch.data(), level, w, h, 1, cube ? face + 1 : 0)) {
            continue;
        }
        if (const HRESULT hr = load(UINT(level), scratch.data(), w * 4, w, h, D3DX_FILTER_NONE); FAILED(hr)) {
            return hr;
        }
    }
    return D3D_OK;
}

// Builds a volume texture from an uncompressed DDS file, copying the levels as they stand in the
// file without conversion or filtering. Size, depth and level count come from the file's header
// and not from the map. An unsupported pixel format or a file that is too short gives E_FAIL
// before any texture is made.
HRESULT P_D3D::createVolumeFromDds(IDirect3DBaseTexture8** out, const G_Image& image, P_Map* map, D3DPOOL pool)
{
    const DdsDescription dds = readDds(map, image);
    // A file without mips may state a count of 0, which still means one level.
    const UINT width = dds.width, height = dds.height, levels = std::max<DWORD>(dds.mipCount, 1);
    const UINT depth = (dds.flags & kDdsDepthFlag) ? std::max<DWORD>(dds.depth, 1) : 1;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    const bool dxt = dds.fourCC == D3DFMT_DXT1 || dds.fourCC == D3DFMT_DXT2 || dds.fourCC == D3DFMT_DXT3 ||
                     dds.fourCC == D3DFMT_DXT4 || dds.fourCC == D3DFMT_DXT5;
    if (!(dds.flags & kDdsDepthFlag) && dxt) {
        format = D3DFORMAT(dds.fourCC); // volumes are copied texel by texel: no block format is copied
    } else if (dds.pixelFlags == 0x41) {
        // Pixel flags 0x41 mean RGB with alpha. The alpha mask then tells the two 16-bit layouts
        // apart: 0x8000 is one bit of alpha, 0xF000 is four.
        if (dds.rgbBits == 32 && dds.alphaMask == 0xFF000000) {
            format = D3DFMT_A8R8G8B8;
        } else if (dds.rgbBits == 16 && dds.alphaMask == 0x8000) {
            format = D3DFMT_A1R5G5B5;
        } else if (dds.rgbBits == 16 && dds.alphaMask == 0xF000) {
            format = D3DFMT_A4R4G4B4;
        }
    } else if (dds.pixelFlags == 0x40) {
        // Pixel flags 0x40 mean RGB without alpha. At 16 bits only a six-bit green mask, 0x7E0, is
        // accepted; a five-bit one leaves the format unknown and the load fails.
        if (dds.rgbBits == 24) {
            format = D3DFMT_R8G8B8;
        } else if (dds.rgbBits == 16 && dds.greenMask == 0x7E0) {
            format = D3DFMT_R5G6B5;
        }
    }
    const int bytes = format == D3DFMT_R8G8B8                                                               ? 3
                      : format == D3DFMT_A8R8G8B8                                                           ? 4
                      : (format == D3DFMT_R5G6B5 || format == D3DFMT_A1R5G5B5 || format == D3DFMT_A4R4G4B4) ? 2
                                                                                                            : 0;
    // Catches the unknown formats as well as the block-compressed ones, which have no whole number
    // of bytes per texel to copy.
    if (bytes == 0) {
        return E_FAIL;
    }
    // The file must hold every level it announces before anything is copied.
    std::size_t needed = 0;
    // For a 16x16x4 volume at 4 bytes with three levels this adds 4096 + 512 + 64 = 4672 bytes;
    // depth halves along with width and height and also stops at 1.
    for (UINT level = 0; level < levels; ++level) {
        needed += std::size_t(std::max(1u, width >> level)) * std::max(1u, height >> level) *
                  std::max(1u, depth >> level) * std::size_t(bytes);
    }
    // The subtraction cannot wrap, because readDds has refused files shorter than the header.
    if (image.getDDSDataSize() - kDdsHeaderBytes < needed) {
        return E_FAIL;
    }
    IDirect3DVolumeTexture8* volume = nullptr;
    if (const HRESULT hr = m_device->CreateVolumeTexture(width, height, depth, levels, 0, format, pool, &volume);
        FAILED(hr)) {
        return hr;
    }
    *out = volume;
    const unsigned char* source = image.getDDSData() + kDdsHeaderBytes;
    for (UINT level = 0; level < levels; ++level) {
        D3DVOLUME_DESC description{};
        volume->GetLevelDesc(level, &description);
        D3DLOCKED_BOX box{};
        if (const HRESULT hr = volume->LockBox(level, &box, nullptr, 0); FAILED(hr)) {
            return hr;
        }
        // Rows are packed tightly in the file, while the locked box may pad its rows and slices.
        // So each row is copied on its own: the target moves by the pitches, the source by the
        // bare row length.
        const std::size_t row = std::size_t(description.Width) * std::size_t(bytes);
        for (UINT z = 0; z < description.Depth; ++z) {
            for (UINT y = 0; y < description.Height; ++y) {
                std::memcpy(static_cast<unsigned char*>(box.pBits) + z * box.SlicePitch + y * box.RowPitch, source,
                            row);
                source += row;
            }
        }
        volume->UnlockBox(level);
    }
    // The map takes over the size and level count of the file, which is what the texture was made
    // with.
    map->setDeviceSize(int(width), int(height), int(levels));
    return D3D_OK;
}

// Makes a bump texture in the format the display mode offers, in the managed pool, and has
// writeBumpTexels convert the image's pixels straight into the locked top level.
HRESULT P_D3D::createBumpTexture(IDirect3DBaseTexture8** out, const G_Image& image, P_Map* map)
{
    const P_DisplayMode* mode = getDisplayMode();
    const P_TextureFormat* format = mode ? mode->getColorFormat(P_DisplayMode::COLOR_ENVIRONMENT_BUMP + 1) : nullptr;
    if (!format) {
        return E_FAIL;
    }
    const D3DFORMAT d3dFormat = D3DFORMAT(format->deviceFormat);
    const int width = map->getWidth(), height = map->getHeight();
    IDirect3DTexture8* texture = nullptr;
    if (FAILED(m_device->CreateTexture(UINT(width), UINT(height), UINT(map->getMipLevelCount()), 0, d3dFormat,
                                       D3DPOOL_MANAGED, &texture))) {
        return E_FAIL;
    }
    *out = texture;
    // The texels are written one for one without scaling, so the sizes have to agree. The texture
    // is already in the out pointer at this point and is released by the caller.
    if (image.getWidth() != width || image.getHeight() != height) {
        return E_FAIL;
    }
    D3DLOCKED_RECT locked;
    if (const HRESULT hr = texture->LockRect(0, &locked, nullptr, 0); FAILED(hr)) {
        return hr;
    }
    // The pitch goes along because the locked rows may be longer than the texels in them.
    writeBumpTexels(d3dFormat, image.getPixels(), width, height, locked.pBits, locked.Pitch);
    return texture->UnlockRect(0);
}

// Releases the map's texture and depth surface and nulls both pointers, so it can be called again,
// or after an allocation that failed halfway. It also does nothing for a map without a driver map.
void P_D3D::DRV_deallocateMap(P_Map* map)
{
    P_D3DMap* driverMap = driverMapOf(map);
    if (!driverMap) {
        return;
    }
    if (m_device) {
        // A Direct3D 8 device holds a reference to each bound texture, so all eight stages are
        // emptied first; otherwise the Release below might not free the texture. The current
        // material is reset too, as its textures are no longer bound.
        P_OutputPrimitive::resetCurrentMaterial();
        for (DWORD stage = 0; stage < 8; ++stage) {
            m_device->SetTexture(stage, nullptr);
        }
    }
    P_Device* device = getDevice();
    if (driverMap->m_texture) {
        // Release returns the references that remain. A count above 0 means something else still
        // holds the texture, which is only logged.
        if (const ULONG left = driverMap->m_texture->Release(); left != 0 && device) {
            device->verbose("P_D3D::DRV_deallocateMap\t- texture ref count\t%d\n", int(left));
        }
        driverMap->m_texture = nullptr;
    }
    if (driverMap->m_depthSurface) {
        if (const ULONG left = driverMap->m_depthSurface->Release(); left != 0 && device) {
            device->verbose("P_D3D::DRV_deallocateMap\t- texture zbuffer ref count\t%d\n", int(left));
        }
        driverMap->m_depthSurface = nullptr;
    }
}

// Does the work of both DRV_convertMap and DRV_unconvertMap: locks one whole level and converts
// pixels into it or out of it, depending on the flag. The caller's memory must hold height rows at
// the given pitch.
void P_D3D::copyLevel(P_Map* map, int level, const P_TextureFormat& format, void* pixels, int pitch, int width,
                      int height, bool intoTexture)
{
    P_D3DMap* driverMap = driverMapOf(map);
    auto* texture = driverMap ? static_cast<IDirect3DTexture8*>(driverMap->m_texture) : nullptr;
    bool locked = false;
    try {
        // The driver map stores a base texture, which may also be a cube or a volume. The type is
        // checked because LockRect in this form exists only for plain textures.
        if (!texture || texture->GetType() != D3DRTYPE_TEXTURE) {
            O_Exception::raise<P_DriverException_Failed>("texture:LockRect - map %s has no texture", map->getName());
        }
        D3DLOCKED_RECT rect;
        if (const HRESULT hr = texture->LockRect(UINT(level), &rect, nullptr, 0); FAILED(hr)) {
            raiseDirectDrawError("texture:LockRect ", hr);
        }
        locked = true;
        if (intoTexture) {
            // The destination comes first in convertTexture and the source second, so the two
            // directions differ only in the order of the arguments.
            convertTexture(driverMap->getTextureFormat(), rect.pBits, rect.Pitch, format, pixels, pitch, width, height);
        } else {
            convertTexture(format, pixels, pitch, driverMap->getTextureFormat(), rect.pBits, rect.Pitch, width, height);
        }
        // Cleared before the unlock, so that a failing UnlockRect is not tried a second time in
        // the handler.
        locked = false;
        if (const HRESULT hr = texture->UnlockRect(UINT(level)); FAILED(hr)) {
            raiseDirectDrawError("texture:UnlockRect ", hr);
        }
    } catch (P_DriverException* e) {
        if (P_Device* device = getDevice()) {
            device->verbose(intoTexture ? "P_D3D::convertMap -\t%s\n" : "P_D3D::unconvertMap - %s\n",
                            e->getErrorMessage());
        }
        // Reached when the conversion failed in between; without this the level would stay locked.
        if (locked) {
            texture->UnlockRect(UINT(level));
        }
        throw;
    }
}

void P_D3D::DRV_convertMap(P_Map* map, int level, const P_TextureFormat& format, void* pixels, int pitch, int width,
                           int height)
{
    copyLevel(map, level, format, pixels, pitch, width, height, true);
}

void P_D3D::DRV_unconvertMap(P_Map* map, int level, const P_TextureFormat& format, void* pixels, int pitch, int width,
                             int height)
{
    copyLevel(map, level, format, pixels, pitch, width, height, false);
}

// Directs drawing into a map's texture or, with a null map, back to the back buffer with the
// driver's own depth surface. Does nothing without a device.
void P_D3D::DRV_setRenderTarget(P_Map* map)
{
    if (!m_device) {
        return;
    }
    Held<IDirect3DSurface8> surface;
    if (map) {
        P_D3DMap* driverMap = driverMapOf(map);
        auto* texture = driverMap ? static_cast<IDirect3DTexture8*>(driverMap->m_texture) : nullptr;
        if (!texture) {
            O_Exception::raise<P_DriverException_Failed>("SetRenderTarget - map %s has no texture", map->getName());
        }
        // Adds a reference to the surface, which the holder gives back on return; the device keeps
        // its own reference to the current target.
        if (const HRESULT hr = texture->GetSurfaceLevel(0, &surface.pointer); FAILED(hr)) {
            surface.pointer = nullptr;
            raiseDirectDrawError("GetSurfaceLevel", hr);
        }
        if (const HRESULT hr = m_device->SetRenderTarget(surface.pointer, driverMap->m_depthSurface); FAILED(hr)) {
            raiseDirectDrawError("SetRenderTarget", hr);
        }
        // With no depth surface bound there is nothing to test against, so depth testing is
        // switched off. The change goes through setRenderState to keep the state cache in step.
        if (!driverMap->m_depthSurface) {
            setRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        }
        return;
    }
    if (const HRESULT hr = m_device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface.pointer); FAILED(hr)) {
        surface.pointer = nullptr;
        raiseDirectDrawError("GetBackBuffer", hr);
    }
    m_device->SetRenderTarget(surface.pointer, m_depthSurface);
    const bool wBuffer = m_driverCaps && m_driverCaps->m_wBuffer && isWBufferRequested();
    // Turns depth testing back on after a target without depth. The w-buffer is used only if the
    // device has one and it was requested.
    setRenderState(D3DRS_ZENABLE, wBuffer ? D3DZB_USEW : D3DZB_TRUE);
}

void P_D3D::DRV_clearTextureMemory()
{
    if (!m_device) {
        return;
    }
    // An argument of 0 discards all managed textures from video memory. Their system memory copies
    // remain, and Direct3D uploads them again when they are next used.
    if (const HRESULT hr = m_device->ResourceManagerDiscardBytes(0); FAILED(hr)) {
        raiseDirectDrawError("ResourceManagerDiscardBytes", hr);
    }
}

// Uploads a texture ahead of its first use so that drawing does not have to wait for it.
void P_D3D::DRV_addToTextureMemory(P_Map* map)
{
    P_D3DMap* driverMap = driverMapOf(map);
    // A map that would not fit into the free texture memory is skipped, since loading it would
    // push other textures out.
    if (!driverMap || !driverMap->m_texture || !m_device || map->getSize() >= m_device->GetAvailableTextureMem()) {
        return;
    }
    P_Device* device = getDevice();
    if (device) {
        // The shift turns bytes into kilobytes, rounding down: 351272 bytes are shown as 343K.
        device->runtimeVerbose("map preload begin (%dK) ", int(map->getSize() >> 10));
    }
    driverMap->m_texture->PreLoad();
    if (device) {
        device->runtimeVerbose("end\n");
    }
}

// Does nothing; Direct3D itself evicts managed textures when memory runs short.
void P_D3D::DRV_removeFromTextureMemory(P_Map*)
{}

unsigned P_D3D::DRV_getAvailableTextureMemory()
{
    return m_device ? m_device->GetAvailableTextureMem() : 0;
}

// A fixed maximum and not a measured size, as in the two video memory queries below; only
// DRV_getAvailableTextureMemory asks the device.
unsigned P_D3D::DRV_getTotalTextureMemory()
{
    return 0xFFFFFFFFu;
}

unsigned P_D3D::DRV_getAvailableVideoMemory()
{
    return 0xFFFFFFFFu;
}

unsigned P_D3D::DRV_getTotalVideoMemory()
{
    return 0xFFFFFFFFu;
}
