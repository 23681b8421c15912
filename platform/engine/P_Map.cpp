/*
 * Takes a picture through stages to a device texture, with m_state recording how far it has come.
 * setSource merges alpha into m_source, prepare moves or scales that into m_image, and allocate
 * hands m_image to the driver. validate runs whichever of the last two steps are still due, and
 * releaseDeviceTexture steps back to STATE_CONVERTED so that a later validate uploads again
 * without preparing again. The maps are chained on a list in construction order, which the static
 * methods walk to preload them or to cut their ties with a driver that is closing.
 */
#include "P_Map.h"

#include "P_Device.h"
#include "P_Driver.h"
#include "P_DriverCaps.h"
#include "P_DriverException.h"
#include "P_DriverMap.h"
#include "P_Statistics.h"

#include "O_String.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {
P_Map* s_firstMap = nullptr;
P_Map* s_lastMap = nullptr;

// Used where an exception must stop here, in release, clean-up and preload. With no device there
// is nowhere to write, and the failure passes without a message.
void reportFailure(const char* what, const P_Map* map, O_Exception* e)
{
    if (P_Device* device = P_Device::getDevice()) {
        device->verbose("P_Map - %s of map %s failed: %s\n", what, o_printable(map->getName()).c_str(),
                        e->getErrorMessage());
    }
}

// Whether any pixel's alpha (its fourth byte) is below 255. Most pictures are opaque, so every pixel is read:
// 64 pixels are folded together at a time and only the fold is tested.
bool anyTranslucent(const unsigned char* pixels, std::size_t bytes)
{
    constexpr std::size_t kFold = 64 * 4;
    std::size_t at = 0;
    for (; at + kFold <= bytes; at += kFold) {
        // All ones is neutral for AND, so the fold's alpha byte stays 255 only if all 64 alphas
        // are 255; a single 254 leaves 254 or less.
        std::uint32_t all = 0xFFFFFFFFu;
        for (std::size_t i = 0; i < kFold; i += 4) {
            std::uint32_t word = 0;
            // memcpy puts no alignment demand on the pixel pointer. Copying the fold back to bytes
            // below keeps alpha in fourth place on either byte order.
            std::memcpy(&word, pixels + at + i, 4);
            all &= word;
        }
        unsigned char folded[4];
        std::memcpy(folded, &all, 4);
        if (folded[3] != 255) {
            return true;
        }
    }
    // Pixels left over after the last full block. For 70 pixels (280 bytes) the blocks cover 256
    // bytes, and this loop reads bytes 259, 263 and so on up to 279.
    for (at += 3; at < bytes; at += 4) {
        if (pixels[at] != 255) {
            return true;
        }
    }
    return false;
}
} // namespace

P_Map::BitsPerTexel P_Map::m_defaultBitsPerTexel = P_Map::BITS_PER_TEXEL_NORMAL;
float P_Map::m_defaultLODBias = 0.0f;
P_MapScalingCallback* P_Map::m_scalingCallback = nullptr;
bool P_Map::sm_automaticPreload = true;

P_Map::P_Map() : m_bitsPerTexel(m_defaultBitsPerTexel), m_lodBias(m_defaultLODBias)
{
    link();
}

P_Map::P_Map(int width, int height) : m_bitsPerTexel(m_defaultBitsPerTexel), m_lodBias(m_defaultLODBias)
{
    // Sizes below 1 are raised to 1, so this constructor never yields a map in STATE_EMPTY.
    G_Image black(std::max(width, 1), std::max(height, 1));
    for (std::size_t i = 3; i < black.getPixelBytes(); i += 4) {
        black.getPixels()[i] = 255;
    }
    setSource(black, nullptr, "picture", nullptr);
    link();
}

P_Map::P_Map(const G_Image& colour, const G_Image* alpha)
    : m_bitsPerTexel(m_defaultBitsPerTexel), m_lodBias(m_defaultLODBias)
{
    setSource(colour, alpha, "colour image", "alpha image");
    link();
}

P_Map::P_Map(G_Image&& colour, const G_Image* alpha)
    : m_bitsPerTexel(m_defaultBitsPerTexel), m_lodBias(m_defaultLODBias)
{
    setSource(std::move(colour), alpha, "colour image", "alpha image");
    link();
}

P_Map::P_Map(const char* colourFile, const char* alphaFile)
    : m_bitsPerTexel(m_defaultBitsPerTexel), m_lodBias(m_defaultLODBias)
{
    G_Image colour(colourFile);
    if (alphaFile) {
        // The alpha picture need only live through setSource, which copies one byte per pixel out
        // of it.
        const G_Image alpha(alphaFile);
        setSource(std::move(colour), &alpha, colourFile, alphaFile);
    } else {
        setSource(std::move(colour), nullptr, colourFile, nullptr);
    }
    m_name = colourFile ? colourFile : "";
    link(); // last: a constructor that throws leaves no map on the list
}

// The driver has to release the texture while m_driverMap and its owner are still set, so that
// comes first. Unlinking then joins the two neighbours, or moves an end of the list when there is
// no neighbour on that side.
P_Map::~P_Map()
{
    releaseDeviceTexture();
    m_driverMap.reset();
    (m_previous ? m_previous->m_next : s_firstMap) = m_next;
    (m_next ? m_next->m_previous : s_lastMap) = m_previous;
}

void P_Map::link()
{
    m_previous = s_lastMap;
    (s_lastMap ? s_lastMap->m_next : s_firstMap) = this;
    s_lastMap = this;
}

// The map keeps its place on the list. If the sizes differ, the exception comes before anything is
// changed, so the old picture and its device texture stay usable.
void P_Map::construct(const G_Image& colour, const G_Image* alpha)
{
    setSource(colour, alpha, "colour image", "alpha image");
}

void P_Map::checkSizes(const G_Image& colour, const G_Image* alpha, const char* colourName,
                       const char* alphaName) const
{
    if (alpha && (alpha->getWidth() != colour.getWidth() || alpha->getHeight() != colour.getHeight())) {
        O_Exception::raise<P_DriverException_Failed>(
            "P_Map - %s is %dx%d but %s is %dx%d", o_printable(alphaName ? alphaName : "").c_str(), alpha->getWidth(),
            alpha->getHeight(), o_printable(colourName ? colourName : "").c_str(), colour.getWidth(),
            colour.getHeight());
    }
}

void P_Map::setSource(const G_Image& colour, const G_Image* alpha, const char* colourName, const char* alphaName)
{
    // Checked before copying, because the memcpy below and the alpha merge both count on equal
    // sizes.
    checkSizes(colour, alpha, colourName, alphaName);
    if (!alpha) {
        setSource(G_Image(colour), nullptr, colourName, alphaName);
        return;
    }
    // A merged alpha makes any DDS bytes of the colour picture stale, so the copy is pixels only.
    G_Image pixels(colour.getWidth(), colour.getHeight());
    std::memcpy(pixels.getPixels(), colour.getPixels(), colour.getPixelBytes());
    setSource(std::move(pixels), alpha, colourName, alphaName);
}

void P_Map::setSource(G_Image&& colour, const G_Image* alpha, const char* colourName, const char* alphaName)
{
    // The copying overload calls back here with a pixels-only picture, so this branch is not taken
    // a second time and the two overloads cannot loop.
    if (alpha && colour.hasDDSData()) {
        setSource(static_cast<const G_Image&>(colour), alpha, colourName, alphaName);
        return;
    }
    checkSizes(colour, alpha, colourName, alphaName);
    // Comes after the size check, so a refused picture does not cost the map its present texture.
    // In a constructor the state is still STATE_EMPTY and this does nothing.
    releaseDeviceTexture();
    m_source = std::move(colour);
    if (alpha) {
        unsigned char* out = m_source.getPixels();
        const unsigned char* grey = alpha->getPixels();
        for (std::size_t i = 0; i < m_source.getPixelBytes(); i += 4) {
            // Both pictures hold four bytes per pixel. For the third pixel i is 8, so byte 8 of
            // the alpha picture goes to byte 11 of the colour picture.
            out[i + 3] = grey[i];
        }
        // A supplied alpha picture counts as alpha even if all its values are 255; only pictures
        // without one are scanned. Either way m_alpha is overwritten, so a caller's own choice
        // must be written after the picture is set.
        m_alpha = true;
    } else {
        m_alpha = anyTranslucent(m_source.getPixels(), m_source.getPixelBytes());
    }
    sourceSet();
}

// Dropping m_image and going back to STATE_NOT_VALIDATED makes the next validate prepare the new
// picture. Until then getWidth and getHeight give the source size.
void P_Map::sourceSet()
{
    m_image = G_Image();
    m_width = m_source.getWidth();
    m_height = m_source.getHeight();
    m_state = (m_width > 0 && m_height > 0) ? STATE_NOT_VALIDATED : STATE_EMPTY;
}

void P_Map::prepare()
{
    // Only a new picture (setSource) is prepared again: the prepared one takes the source's pixels over, so a
    // map holds one copy of its picture.
    if (m_source.hasDDSData()) {
        // The driver reads the file bytes itself and reports the sizes it built (setDeviceSize).
        m_width = m_source.getWidth();
        m_height = m_source.getHeight();
        m_image = std::move(m_source);
        m_mipLevelCount = 1;
        m_state = STATE_CONVERTED;
        return;
    }
    int width = m_source.getWidth(), height = m_source.getHeight();
    if (m_scalingCallback) {
        m_scalingCallback->scaleMap(this, 0, width, height);
    }
    // The callback may hand back any number, so the clamp has to follow it.
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (const P_Driver* driver = P_Driver::m_initializedDriver) {
        if (const P_DriverCaps* caps = driver->getDriverCaps()) {
            // Halving rounds up: 1025 against a limit of 512 becomes 513, then 257. The limit is
            // held at 1 or more because 1 halves to 1 again, and a limit of 0 would never end the
            // loop. Each side is reduced alone, so the proportions can change.
            while (width > std::max(caps->getMaxTextureWidth(), 1)) {
                width = (width + 1) / 2;
            }
            while (height > std::max(caps->getMaxTextureHeight(), 1)) {
                height = (height + 1) / 2;
            }
        }
    }
    if (width == m_source.getWidth() && height == m_source.getHeight()) {
        m_image = std::move(m_source);
    } else {
        m_image.construct(width, height);
        m_image.copyWithScale(m_source, 1.0f);
        m_source = G_Image();
    }
    m_width = width;
    m_height = height;

    int levels = 1;
    // Counts the halvings of the longer side down to 1: 256 by 64 takes eight halvings and so has
    // nine levels.
    for (int side = std::max(width, height); side > 1; side /= 2) {
        ++levels;
    }
    if (m_levelLimit > 0) {
        levels = std::min(levels, m_levelLimit);
    }
    // Both limits apply and the smaller one wins; zero or a negative value sets no limit. Nine
    // levels with m_levelLimit 4 and m_mipLevels 2 end as two.
    if (m_mipLevels > 0) {
        levels = std::min(levels, m_mipLevels);
    }
    m_mipLevelCount = levels;
    m_state = STATE_CONVERTED;
}

void P_Map::validate()
{
    if (m_state == STATE_EMPTY) {
        O_Exception::raise<P_DriverException_Failed>("P_Map::validate - map %s has no picture",
                                                     o_printable(getName()).c_str());
    }
    // Settings changed after the upload have no effect until the texture is released and the map
    // is validated again.
    if (m_state == STATE_ON_DEVICE) {
        return;
    }
    if (m_state < STATE_CONVERTED) {
        prepare();
    }
    // Without an open display mode the map waits in STATE_CONVERTED, and a later call goes
    // straight to allocate.
    P_Driver* driver = P_Driver::m_initializedDriver;
    if (driver && driver->getState() == P_Driver::STATE_DISPLAY_MODE) {
        allocate(driver);
    }
}

void P_Map::allocate(P_Driver* driver)
{
    if (m_driverMap && m_driverMapOwner != driver) {
        m_driverMap.reset();
    }
    // The driver part outlives a plain release, so uploading again to the same driver reuses it.
    if (!m_driverMap) {
        m_driverMap.reset(driver->DRV_createDriverMap());
        m_driverMapOwner = driver;
    }

    int slot;
    switch (m_mapType) {
    case MAP_ENVIRONMENT_BUMP:
        slot = P_DisplayMode::COLOR_ENVIRONMENT_BUMP + 1;
        break;
    case MAP_LUMINANCE_BUMP:
        slot = P_DisplayMode::COLOR_LUMINANCE_BUMP + 1;
        break;
    case MAP_BUMP_NORMAL:
        slot = P_DisplayMode::COLOR_BUMP_NORMAL + 1;
        break;
    default: {
        // A map's own NORMAL or MAXIMUM wins over the default. Any other value, such as 0, follows
        // m_defaultBitsPerTexel.
        const bool maximum =
            m_bitsPerTexel == BITS_PER_TEXEL_MAXIMUM ||
            (m_bitsPerTexel != BITS_PER_TEXEL_NORMAL && m_defaultBitsPerTexel == BITS_PER_TEXEL_MAXIMUM);
        slot = m_alpha ? (maximum ? P_DisplayMode::COLOR_MAXIMUM_ARGB : P_DisplayMode::COLOR_ARGB)
                       : (maximum ? P_DisplayMode::COLOR_MAXIMUM_RGB : P_DisplayMode::COLOR_RGB);
        break;
    }
    }
    // Must come before DRV_allocateMap, whose arguments carry the map and its picture but not the
    // format.
    m_driverMap->setTextureFormat(getTextureFormat(slot));

    try {
        m_size = driver->DRV_allocateMap(this, &m_image);
    } catch (...) {
        // A failure of the clean-up is only reported, so that the rethrow below still passes on
        // the allocation's own exception.
        try {
            driver->DRV_deallocateMap(this);
        } catch (O_Exception* e) {
            reportFailure("release after a failed allocation", this, e);
        }
        m_size = 0;
        throw;
    }
    // Set only once the allocation has succeeded; after a throw the map is still STATE_CONVERTED
    // and validate can try again.
    m_state = STATE_ON_DEVICE;
    ++P_Statistics::m_textureUploads;
    if (sm_automaticPreload) {
        driver->DRV_addToTextureMemory(this);
    }
}

void P_Map::releaseDeviceTexture()
{
    if (m_state != STATE_ON_DEVICE) {
        return;
    }
    // The state changes before the driver is called, so a nested call returns at once and a driver
    // failure still leaves the map counted as released.
    m_state = STATE_CONVERTED;
    m_size = 0;
    ++P_Statistics::m_textureRemoves;
    P_Driver* driver = m_driverMapOwner;
    if (!driver) {
        return;
    }
    try {
        // The driver must stop drawing into this texture before it is freed.
        if (driver->getRenderTarget() == this) {
            driver->setRenderTarget(nullptr);
        }
        driver->DRV_deallocateMap(this);
    } catch (O_Exception* e) {
        reportFailure("release", this, e);
    }
}

void P_Map::addToTextureMemory()
{
    validate();
    // validate may have stopped at STATE_CONVERTED for want of an open display mode, and then
    // there is nothing to preload.
    if (m_state == STATE_ON_DEVICE && m_driverMapOwner) {
        m_driverMapOwner->DRV_addToTextureMemory(this);
    }
}

void P_Map::setDeviceSize(int width, int height, int mipLevels)
{
    m_width = width;
    m_height = height;
    m_mipLevelCount = std::max(mipLevels, 1);
}

P_TextureFormat P_Map::getTextureFormat(int colorFormatSlot)
{
    const P_Driver* driver = P_Driver::m_initializedDriver;
    const P_DisplayMode* mode = driver ? driver->getDisplayMode() : nullptr;
    const P_TextureFormat* format = mode ? mode->getColorFormat(colorFormatSlot) : nullptr;
    return format ? *format : P_TextureFormat{};
}

P_Map* P_Map::getFirstMap()
{
    return s_firstMap;
}

P_Map* P_Map::getNextMap(const P_Map* map)
{
    return map ? map->m_next : nullptr;
}

void P_Map::preloadAll()
{
    for (P_Map* map = s_firstMap; map; map = map->m_next) {
        // validate would raise for a map without a picture. Other failures are reported map by
        // map, so one bad texture does not end the walk.
        if (map->m_state == STATE_EMPTY) {
            continue;
        }
        try {
            map->addToTextureMemory();
        } catch (O_Exception* e) {
            reportFailure("preload", map, e);
        }
    }
}

void P_Map::doneLoadingMaps()
{
    if (sm_automaticPreload) {
        preloadAll();
    }
}

void P_Map::releaseDeviceResourcesAll(P_Driver* driver)
{
    for (P_Map* map = s_firstMap; map; map = map->m_next) {
        if (map->m_driverMapOwner == driver) {
            // m_driverMap and its owner stay set, ready for the next upload by the same driver.
            map->releaseDeviceTexture();
        }
    }
}

void P_Map::deleteDeviceDependentAll(P_Driver* driver)
{
    for (P_Map* map = s_firstMap; map; map = map->m_next) {
        if (map->m_driverMapOwner == driver) {
            // The release needs the driver part and the owner, so both are dropped only
            // afterwards.
            map->releaseDeviceTexture();
            map->m_driverMap.reset();
            map->m_driverMapOwner = nullptr;
        }
    }
}

void P_Map::forgetDriver(P_Driver* driver)
{
    for (P_Map* map = s_firstMap; map; map = map->m_next) {
        if (map->m_driverMapOwner == driver) {
            // The state is stepped back by hand because releaseDeviceTexture would call the
            // driver. These textures are therefore not counted in m_textureRemoves.
            if (map->m_state == STATE_ON_DEVICE) {
                map->m_state = STATE_CONVERTED;
                map->m_size = 0;
            }
            map->m_driverMap.reset();
            map->m_driverMapOwner = nullptr;
        }
    }
}
