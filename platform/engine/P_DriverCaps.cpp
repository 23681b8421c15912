/*
 * Collects what a graphics device offers: display modes, and for each mode its refresh rates,
 * multisample types, depth formats and texture formats. The link functions put a new object on the
 * heap, store it in its owner and return a raw pointer that stays the owner's property. Since the
 * lists hold unique_ptr elements, such a pointer remains valid when a list grows. Colour format
 * slots hold positions in the mode's texture format list, so a format has to be linked before a
 * slot can refer to it.
 */
#include "P_DriverCaps.h"

#include "P_Device.h"

#include <algorithm>
#include <cstring>

P_DisplayMode::P_DisplayMode(int width, int height, int bitsPerPixel, std::uint32_t redMask, std::uint32_t greenMask,
                             std::uint32_t blueMask, std::uint32_t deviceFormat, bool alphaTextures,
                             bool compressedTextures, bool windowMode)
    : m_width(width), m_height(height), m_bitsPerPixel(bitsPerPixel), m_redMask(redMask), m_greenMask(greenMask),
      m_blueMask(blueMask), m_deviceFormat(deviceFormat), m_alphaTextures(alphaTextures),
      m_compressedTextures(compressedTextures), m_windowMode(windowMode)
{
    // Marks the slots as empty, so a lookup before the first setColorFormatSlot does not read as
    // format 0.
    std::memset(m_colorFormatSlots, NO_FORMAT, sizeof m_colorFormatSlots);
}

void P_DisplayMode::addRefreshRate(int rate)
{
    // A repeated rate is dropped and first-seen order is kept: 60, 75, 60 leaves 60, 75.
    if (std::find(m_refreshRates.begin(), m_refreshRates.end(), rate) == m_refreshRates.end()) {
        m_refreshRates.push_back(rate);
    }
}

void P_DisplayMode::addMultiSampleMode(int type)
{
    if (!supportsMultiSampleMode(type)) {
        m_multiSampleModes.push_back(type);
    }
}

bool P_DisplayMode::supportsMultiSampleMode(int type) const
{
    return std::find(m_multiSampleModes.begin(), m_multiSampleModes.end(), type) != m_multiSampleModes.end();
}

P_ZBufferFormat* P_DisplayMode::linkZBufferFormat(std::uint32_t zMask, std::uint32_t stencilMask,
                                                  std::uint32_t deviceFormat)
{
    // make_unique initialises with parentheses, which an aggregate does not accept before C++20;
    // the braced temporary works either way.
    m_zBufferFormats.push_back(std::make_unique<P_ZBufferFormat>(P_ZBufferFormat{zMask, stencilMask, deviceFormat}));
    return m_zBufferFormats.back().get();
}

P_TextureFormat* P_DisplayMode::linkTextureFormat(int bitsPerPixel, std::uint32_t alphaMask, std::uint32_t redMask,
                                                  std::uint32_t greenMask, std::uint32_t blueMask, int compression,
                                                  std::uint32_t deviceFormat, int bumpType)
{
    // The position in this list is the index that setColorFormatSlot takes, so the order of
    // linking matters.
    m_textureFormats.push_back(std::make_unique<P_TextureFormat>(
        P_TextureFormat{bitsPerPixel, alphaMask, redMask, greenMask, blueMask, compression, deviceFormat, bumpType}));
    return m_textureFormats.back().get();
}

void P_DisplayMode::setRenderTargetFormat(std::uint32_t colorDeviceFormat, std::uint32_t depthDeviceFormat)
{
    m_renderTargetColor = colorDeviceFormat;
    m_renderTargetDepth = depthDeviceFormat;
}

void P_DisplayMode::setBumpSupport(bool environment, bool environmentLuminance, bool normal)
{
    m_environmentBump = environment;
    m_environmentLuminanceBump = environmentLuminance;
    m_bumpNormal = normal;
}

void P_DisplayMode::setColorFormatSlot(int slot, int formatIndex)
{
    if (slot >= 0 && slot < COLOR_FORMAT_SLOT_COUNT) {
        // A bad slot number is ignored, but a bad format index empties the slot: with 5 formats
        // linked, index 5 or -1 stores NO_FORMAT. An index must also stay below NO_FORMAT, or it
        // could not be told from the empty mark.
        const bool valid = formatIndex >= 0 && formatIndex < getTextureFormatCount() && formatIndex < NO_FORMAT;
        m_colorFormatSlots[slot] = static_cast<unsigned char>(valid ? formatIndex : NO_FORMAT);
    }
}

int P_DisplayMode::getColorFormatSlot(int slot) const
{
    return (slot >= 0 && slot < COLOR_FORMAT_SLOT_COUNT) ? m_colorFormatSlots[slot] : NO_FORMAT;
}

const P_TextureFormat* P_DisplayMode::getColorFormat(int slot) const
{
    // Goes from slot to list index, with the slot range checked by getColorFormatSlot, and then
    // from index to format.
    const int index = getColorFormatSlot(slot);
    return index < getTextureFormatCount() ? m_textureFormats[index].get() : nullptr;
}

bool P_DisplayMode::supports32BitTextures() const
{
    // Compressed and bump formats do not count even at 32 bits, and an empty list gives false.
    return std::any_of(m_textureFormats.begin(), m_textureFormats.end(),
                       [](const auto& f) { return f->bitsPerPixel == 32 && f->compression == 0 && f->bumpType == 0; });
}

void P_TextureFormat::verbose() const
{
    if (P_Device* device = P_Device::getDevice()) {
        device->runtimeVerbose("%d bit a:%08X r:%08X g:%08X b:%08X dxt:%d bump:%d format:%u\n", bitsPerPixel, alphaMask,
                               redMask, greenMask, blueMask, compression, bumpType, deviceFormat);
    }
}

P_DriverCaps::~P_DriverCaps() = default;

P_DisplayMode* P_DriverCaps::linkMode(int width, int height, int bitsPerPixel, std::uint32_t redMask,
                                      std::uint32_t greenMask, std::uint32_t blueMask, std::uint32_t deviceFormat,
                                      bool alphaTextures, bool compressedTextures)
{
    // Duplicates are not filtered here; the last argument marks the mode as full-screen.
    m_displayModes.push_back(std::make_unique<P_DisplayMode>(width, height, bitsPerPixel, redMask, greenMask, blueMask,
                                                             deviceFormat, alphaTextures, compressedTextures, false));
    return m_displayModes.back().get();
}

P_DisplayMode* P_DriverCaps::linkWindowMode(int bitsPerPixel, std::uint32_t redMask, std::uint32_t greenMask,
                                            std::uint32_t blueMask, std::uint32_t deviceFormat, bool alphaTextures,
                                            bool compressedTextures)
{
    // The size is stored as 0 x 0, as the caller gives none. Assigning destroys the previous
    // window mode, so pointers from an earlier call must not be used afterwards.
    m_windowMode = std::make_unique<P_DisplayMode>(0, 0, bitsPerPixel, redMask, greenMask, blueMask, deviceFormat,
                                                   alphaTextures, compressedTextures, true);
    return m_windowMode.get();
}

const P_DisplayMode* P_DriverCaps::findDisplayMode(int width, int height, int bitsPerPixel) const
{
    // Masks and device format are not compared: of two modes with equal size and depth, the one
    // linked first is returned.
    for (const auto& mode : m_displayModes) {
        if (mode->getWidth() == width && mode->getHeight() == height && mode->getBitsPerPixel() == bitsPerPixel) {
            return mode.get();
        }
    }
    return nullptr;
}
