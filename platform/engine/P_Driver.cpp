/*
 * Keeps the engine's side of a render driver: its acceleration levels, its state and the settings
 * of the open display mode. Public calls check the state, record what was asked for in members and
 * then hand the device work to the DRV_ operations, so those members must be set first. The order
 * is init with a level, then setFullscreenMode or setWindowMode, which both end in openMode, then
 * frames of beginScene, endScene and swapScreen; deinit takes it all down in reverse. The static
 * m_initializedDriver ties the drivers together, since init shuts down the one it names.
 * convertTexture stands apart and only works on pixels in memory.
 */
#include "P_Driver.h"

#include "P_Buffer.h"
#include "P_Device.h"
#include "P_DisplayMode.h"
#include "P_DriverCaps.h"
#include "P_DriverException.h"
#include "P_Map.h"
#include "P_Material.h"
#include "P_Registry.h"
#include "P_Statistics.h"
#include "P_VirtualObject.h"

#include "G_Image.h"
#include "O_String.h"

#include <algorithm>
#include <cstring>

P_Driver* P_Driver::m_initializedDriver = nullptr;

P_Driver::P_HWAccelerationLevel::P_HWAccelerationLevel(const char* name, HWAccelerationID id, P_DriverCaps* caps)
    : m_name(name ? name : ""), m_id(id), m_caps(caps)
{}

// Defined here rather than in the header because deleting the capability record needs the complete
// P_DriverCaps type, which the header only forward-declares.
P_Driver::P_HWAccelerationLevel::~P_HWAccelerationLevel() = default;

P_Driver::P_Driver() = default;

P_Driver::~P_Driver()
{
    // The derived driver is gone by now, so nothing here may reach a DRV_ operation; P_Device deinitialises a
    // driver before it deletes it.
    if (m_initializedDriver == this) {
        m_initializedDriver = nullptr;
    }
    P_Map::forgetDriver(this);
    P_Material::deleteDeviceDependentAll(this);
    // Still set only when the driver is destroyed without a deinit, which would already have
    // dropped these objects and returned the state to STATE_NONE.
    if (m_state != STATE_NONE) {
        P_VirtualObject::deleteDeviceDependentAll();
    }
    if (m_linked) {
        p_registry::removeDriver(this);
    }
}

void P_Driver::linkHWAccelerationLevel(const char* name, HWAccelerationID id, P_DriverCaps* caps)
{
    m_levels.push_back(std::make_unique<P_HWAccelerationLevel>(name, id, caps));
}

// May be called again to change the texts and the id; m_linked makes sure the registry receives
// the driver once. Null texts are stored as empty strings.
void P_Driver::linkDriver(const char* name, const char* description, const char* fileName, const char* versionText,
                          int driverId)
{
    m_name = name ? name : "";
    m_description = description ? description : "";
    m_fileName = fileName ? fileName : "";
    m_versionText = versionText ? versionText : "";
    m_driverId = driverId;
    if (!m_linked) {
        m_linked = true;
        p_registry::addDriver(this);
    }
}

P_Device* P_Driver::getDevice() const
{
    return P_Device::getDevice();
}

const P_Driver::P_HWAccelerationLevel* P_Driver::getFirstHWAccelerationLevel() const
{
    return m_levels.empty() ? nullptr : m_levels.front().get();
}

// Finds the level by address and returns its successor in link order. The last level, a null
// pointer and a level of another driver all give null, so a loop from getFirstHWAccelerationLevel
// ends by itself.
const P_Driver::P_HWAccelerationLevel* P_Driver::getNextHWAccelerationLevel(const P_HWAccelerationLevel* level) const
{
    // Written as i + 1 < size because size() - 1 would wrap to a huge unsigned value for an empty
    // list.
    for (std::size_t i = 0; i + 1 < m_levels.size(); ++i) {
        if (m_levels[i].get() == level) {
            return m_levels[i + 1].get();
        }
    }
    return nullptr;
}

const P_DriverCaps* P_Driver::getDriverCaps() const
{
    if (m_level) {
        return m_level->getDriverCaps();
    }
    // Highest goes by the numeric id, not by link order: with ids 3, 5 and 4 linked, the record of
    // 5 is returned. This also serves a driver under inspection, which has no level.
    const P_HWAccelerationLevel* highest = nullptr;
    for (const auto& level : m_levels) {
        if (!highest || level->getID() > highest->getID()) {
            highest = level.get();
        }
    }
    return highest ? highest->getDriverCaps() : nullptr;
}

void P_Driver::init(const P_HWAccelerationLevel* level)
{
    // Checked before anything is torn down, so a foreign level leaves the running driver and its
    // mode untouched.
    if (level && std::none_of(m_levels.begin(), m_levels.end(), [&](const auto& l) { return l.get() == level; })) {
        O_Exception::raise<P_DriverException_Failed>(
            "P_Driver::init - acceleration level %s does not belong to driver %s", level->getName(), getName());
    }
    if (m_initializedDriver && m_initializedDriver != this) {
        m_initializedDriver->deinit();
    }
    // Initialising again, even with the same level, starts from STATE_NONE, so DRV_init is not
    // called on top of an earlier one.
    deinit();
    // Set before DRV_init so that getDriverCaps already answers for the new level during that
    // call; the catch block takes it back on failure.
    m_level = level;
    try {
        DRV_init(0, level);
    } catch (...) {
        m_level = nullptr;
        throw;
    }
    // STATE_INSPECTION lies below STATE_INITIALIZED, which is how the two mode-opening methods
    // refuse a driver without a level. From STATE_INITIALIZED up, m_level is not null.
    m_state = level ? STATE_INITIALIZED : STATE_INSPECTION;
    m_initializedDriver = this;
}

void P_Driver::deinit()
{
    if (m_state == STATE_NONE) {
        return;
    }
    // The mode goes first, then the device data of maps, materials and virtual objects, and
    // DRV_deinit last: engine objects release their data through this driver's DRV_ operations,
    // which need it still initialised.
    restoreDisplayMode();
    P_Map::deleteDeviceDependentAll(this);
    P_Material::deleteDeviceDependentAll(this);
    P_VirtualObject::deleteDeviceDependentAll(); // drawing records and companions belong to the driver in use
    DRV_deinit();
    m_state = STATE_NONE;
    m_level = nullptr;
    if (m_initializedDriver == this) {
        m_initializedDriver = nullptr;
    }
}

void P_Driver::setFullscreenMode(HWND window, int width, int height, int bitsPerPixel, int frameBuffers,
                                 int refreshRate, const P_ZBufferFormat* zBufferFormat, bool wBuffer, int multiSample,
                                 bool verticalSync, bool lockableBackBuffer)
{
    // STATE_DISPLAY_MODE passes too, so the game can switch modes directly; openMode closes the
    // old one.
    if (m_state < STATE_INITIALIZED) {
        O_Exception::raise<P_DriverException_Failed>(
            "P_Driver::setFullscreenMode - driver %s is not initialised with an acceleration level", getName());
    }
    const P_DriverCaps* caps = m_level->getDriverCaps();
    const P_DisplayMode* mode = caps ? caps->findDisplayMode(width, height, bitsPerPixel) : nullptr;
    if (!mode) {
        O_Exception::raise<P_DriverException_Failed>(
            "P_Driver::setFullscreenMode - %s does not offer the display mode %dx%d in %d bits", getName(), width,
            height, bitsPerPixel);
    }
    openMode(true, window, width, height, mode, zBufferFormat, wBuffer, multiSample, frameBuffers, refreshRate,
             verticalSync, lockableBackBuffer);
}

void P_Driver::setWindowMode(HWND window, int width, int height, const P_ZBufferFormat* zBufferFormat, bool wBuffer,
                             int multiSample, bool lockableBackBuffer)
{
    if (m_state < STATE_INITIALIZED) {
        O_Exception::raise<P_DriverException_Failed>(
            "P_Driver::setWindowMode - driver %s is not initialised with an acceleration level", getName());
    }
    const P_DriverCaps* caps = m_level->getDriverCaps();
    if (!caps || !caps->canRenderToWindow()) {
        O_Exception::raise<P_DriverException_Failed>("P_Driver::setWindowMode - %s (%s) cannot render into a window",
                                                     getName(), m_level->getName());
    }
    if (width <= 0 || height <= 0) {
        O_Exception::raise<P_DriverException_Failed>("P_Driver::setWindowMode - invalid window size %dx%d", width,
                                                     height);
    }
    // A window has no say over the screen, so the mode comes from the capability record and the
    // call fixes two frame buffers, the default refresh rate and no vertical sync.
    openMode(false, window, width, height, caps->getWindowMode(), zBufferFormat, wBuffer, multiSample, 2,
             P_DisplayMode::REFRESHRATE_DEFAULT, false, lockableBackBuffer);
}

void P_Driver::openMode(bool fullscreen, HWND window, int width, int height, const P_DisplayMode* mode,
                        const P_ZBufferFormat* zBufferFormat, bool wBuffer, int multiSample, int frameBuffers,
                        int refreshRate, bool verticalSync, bool lockableBackBuffer)
{
    // Must run before the members below are overwritten, because the old mode is released while
    // they still describe it. It also leaves the state at STATE_INITIALIZED, which is where a
    // failed opening stays.
    restoreDisplayMode();
    // Stays null when the mode lists no depth format at all.
    if (!zBufferFormat && mode->getZBufferFormatCount() > 0) {
        zBufferFormat = mode->getZBufferFormat(0);
    }
    const auto& rates = mode->getRefreshRates();
    // An unlisted rate is replaced, not refused: asking for 75 where the mode lists 60 and 85
    // gives REFRESHRATE_DEFAULT, -1.
    if (std::find(rates.begin(), rates.end(), refreshRate) == rates.end()) {
        refreshRate = P_DisplayMode::REFRESHRATE_DEFAULT;
    }
    m_fullscreen = fullscreen;
    m_window = window;
    m_width = width;
    m_height = height;
    m_displayMode = mode;
    m_zBufferFormat = zBufferFormat;
    m_wBuffer = wBuffer;
    m_multiSample = mode->supportsMultiSampleMode(multiSample) ? multiSample : P_DisplayMode::MULTISAMPLE_NONE;
    // Out-of-range counts are pulled in silently: 0 becomes 1 and 5 becomes 3.
    m_frameBuffers = std::clamp(frameBuffers, 1, 3);
    m_refreshRate = refreshRate;
    m_verticalSync = verticalSync;
    m_lockableBackBuffer = lockableBackBuffer;
    m_renderTarget = nullptr;
    try {
        if (fullscreen) {
            DRV_setFullscreen(0);
        } else {
            DRV_setWindow(0);
        }
    } catch (...) {
        m_displayMode = nullptr;
        m_zBufferFormat = nullptr;
        m_width = m_height = 0;
        throw;
    }
    m_state = STATE_DISPLAY_MODE;
    // setGamma only stores its value while no mode is open, so the stored gamma has to be applied
    // to each newly opened mode.
    DRV_setGamma();
}

// Ends an open scene, releases the device resources and only then frees the mode they depend on.
// The level stays selected, so another mode can be opened without a new init. Does nothing when no
// mode is open.
void P_Driver::restoreDisplayMode()
{
    if (m_state != STATE_DISPLAY_MODE) {
        return;
    }
    if (m_inScene) {
        endScene();
    }
    releaseDeviceResources();
    DRV_freeMode();
    m_state = STATE_INITIALIZED;
    m_displayMode = nullptr;
    m_zBufferFormat = nullptr;
    m_renderTarget = nullptr;
    m_width = m_height = 0;
}

void P_Driver::releaseDeviceResources()
{
    P_Map::releaseDeviceResourcesAll(this);
    // Walks every buffer in the engine's list without asking which driver it belongs to, unlike
    // the map call above, which is given this driver.
    for (P_Buffer* buffer = P_Buffer::getFirstBuffer(); buffer; buffer = P_Buffer::getNextBuffer(buffer)) {
        buffer->invalidateDeviceDependent();
    }
}

// Right and bottom are exclusive: a 640x480 mode gives {0, 0, 640, 480}.
RECT P_Driver::fullRect() const
{
    return RECT{0, 0, m_width, m_height};
}

void P_Driver::beginScene()
{
    if (m_state != STATE_DISPLAY_MODE) {
        O_Exception::raise<P_DriverException_Failed>("P_Driver::beginScene - %s has no display mode open", getName());
    }
    // A second call inside a scene is ignored, so it neither samples the frame timer again nor
    // needs a second endScene.
    if (m_inScene) {
        return;
    }
    P_Statistics::m_frameTimer.sample();
    DRV_beginScene();
    // Set only after DRV_beginScene returns, so a failure there leaves no scene to end.
    m_inScene = true;
}

void P_Driver::endScene()
{
    if (!m_inScene) {
        return;
    }
    // Cleared before the driver call, so if DRV_endScene throws, a later restoreDisplayMode does
    // not try to end the same scene again.
    m_inScene = false;
    DRV_endScene();
}

// Does not end an open scene; the caller calls endScene first. Without an open mode it returns
// quietly, where beginScene throws.
void P_Driver::swapScreen()
{
    if (m_state != STATE_DISPLAY_MODE) {
        return;
    }
    O_Timer timer;
    DRV_swapBuffer(fullRect());
    P_Statistics::m_swapTime = timer.sample();
}

void P_Driver::clearScreen(ClearingMode mode, const G_Color& color)
{
    clearScreen(fullRect(), color, mode);
}

void P_Driver::clearScreen(const RECT& rect, const G_Color& color, ClearingMode mode)
{
    if (m_state != STATE_DISPLAY_MODE) {
        O_Exception::raise<P_DriverException_Failed>("P_Driver::clearScreen - %s has no display mode open", getName());
    }
    // In a 640x480 mode {-10, 20, 700, 100} becomes {0, 20, 640, 100}. A rectangle wholly off to
    // the right, such as {700, 0, 800, 50}, collapses to left = right = 640 and is dropped by the
    // next test.
    const RECT clipped{std::clamp(rect.left, 0, m_width), std::clamp(rect.top, 0, m_height),
                       std::clamp(rect.right, 0, m_width), std::clamp(rect.bottom, 0, m_height)};
    if (mode == CLEAR_NOTHING || clipped.left >= clipped.right || clipped.top >= clipped.bottom) {
        return;
    }
    DRV_clearBuffer(color, clipped, mode);
}

void P_Driver::setGamma(float gamma)
{
    m_gamma = gamma;
    if (m_state == STATE_DISPLAY_MODE) {
        DRV_setGamma();
    }
}

// Unlike the gamma, the fill mode is not remembered: a call without an open mode is lost.
void P_Driver::setFillMode(bool solid)
{
    if (m_state == STATE_DISPLAY_MODE) {
        DRV_setFillMode(solid);
    }
}

void P_Driver::getScreenShot(G_Image& image)
{
    if (m_state != STATE_DISPLAY_MODE) {
        O_Exception::raise<P_DriverException_Failed>("P_Driver::getScreenShot - %s has no display mode open",
                                                     getName());
    }
    // The driver writes width x height pixels; an image of another size would be overrun.
    if (image.getWidth() != m_width || image.getHeight() != m_height) {
        image.construct(m_width, m_height);
    }
    DRV_getScreen(&image, fullRect());
}

void P_Driver::getBackBufferImage(G_Image& image)
{
    if (m_state != STATE_DISPLAY_MODE) {
        O_Exception::raise<P_DriverException_Failed>("P_Driver::getBackBufferImage - %s has no display mode open",
                                                     getName());
    }
    if (image.getWidth() != m_width || image.getHeight() != m_height) {
        image.construct(m_width, m_height);
    }
    DRV_getBackBuffer(&image, fullRect());
}

void P_Driver::saveScreenShot(const char* fileName)
{
    // Sized in advance so that getScreenShot finds matching dimensions. With no mode open,
    // getScreenShot throws before save is reached.
    G_Image image(m_width, m_height);
    getScreenShot(image);
    image.save(fileName);
}

void P_Driver::clearTextureMemory()
{
    if (m_state == STATE_DISPLAY_MODE) {
        DRV_clearTextureMemory();
    }
}

void P_Driver::setRenderTarget(P_Map* map)
{
    if (m_state != STATE_DISPLAY_MODE) {
        O_Exception::raise<P_DriverException_Failed>("P_Driver::setRenderTarget - %s has no display mode open",
                                                     getName());
    }
    if (map) {
        if (map->m_renderTargetKind != P_Map::RENDER_TARGET_COLOR &&
            map->m_renderTargetKind != P_Map::RENDER_TARGET_COLOR_DEPTH) {
            O_Exception::raise<P_DriverException_Failed>("P_Driver::setRenderTarget - map %s is not a render target",
                                                         o_printable(map->getName()).c_str());
        }
        // The map has to be validated before the driver is asked to draw into it.
        map->validate();
    }
    DRV_setRenderTarget(map);
    // Recorded only once the driver has accepted the target, so a failure keeps the previous
    // value. The pointer is observed, not owned.
    m_renderTarget = map;
}

void P_Driver::resetDevice()
{
    if (m_state == STATE_DISPLAY_MODE) {
        resetDriver();
    }
}

namespace {

// One colour channel of a mask-described format. Mask 0xF800 gives shift 11 and max 31; a zero
// mask leaves max at 0, which marks the channel as absent.
struct Channel
{
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    explicit Channel(std::uint32_t m) : mask(m)
    {
        // Without this test the loop would search a zero mask for a set bit that is not there.
        if (mask) {
            while (!((mask >> shift) & 1)) {
                ++shift;
            }
            max = mask >> shift;
        }
    }
};

// Builds the value byte by byte, lowest first, so three-byte pixels and unaligned addresses work:
// bytes 00 F8 read as 0xF800.
std::uint32_t readPixel(const unsigned char* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        v |= std::uint32_t(p[i]) << (8 * i);
    }
    return v;
}

void writePixel(unsigned char* p, int bytes, std::uint32_t v)
{
    for (int i = 0; i < bytes; ++i) {
        p[i] = static_cast<unsigned char>(v >> (8 * i));
    }
}

} // namespace

// Converts pixel by pixel, rescaling each channel from the source's range to the destination's.
// Pitches are in bytes and may exceed the row's pixels; the padding is left alone.
void P_Driver::convertTexture(const P_TextureFormat& destinationFormat, void* destination, int destinationPitch,
                              const P_TextureFormat& sourceFormat, const void* source, int sourcePitch, int width,
                              int height)
{
    const int sourceBytes = sourceFormat.bitsPerPixel / 8, destinationBytes = destinationFormat.bitsPerPixel / 8;
    // Pixels outside one to four bytes, such as 4-bit ones, return here with the destination
    // untouched.
    if (sourceBytes < 1 || sourceBytes > 4 || destinationBytes < 1 || destinationBytes > 4) {
        return;
    }
    // Both arrays use the order alpha, red, green, blue; the opaque default below relies on alpha
    // being index 0.
    const Channel src[4] = {Channel(sourceFormat.alphaMask), Channel(sourceFormat.redMask),
                            Channel(sourceFormat.greenMask), Channel(sourceFormat.blueMask)};
    const Channel dst[4] = {Channel(destinationFormat.alphaMask), Channel(destinationFormat.redMask),
                            Channel(destinationFormat.greenMask), Channel(destinationFormat.blueMask)};
    for (int y = 0; y < height; ++y) {
        const auto* in = static_cast<const unsigned char*>(source) + std::ptrdiff_t(y) * sourcePitch;
        auto* out = static_cast<unsigned char*>(destination) + std::ptrdiff_t(y) * destinationPitch;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = readPixel(in + x * sourceBytes, sourceBytes);
            std::uint32_t result = 0;
            for (int c = 0; c < 4; ++c) {
                if (!dst[c].max) {
                    continue;
                }
                std::uint64_t value;
                if (src[c].max) {
                    const std::uint64_t v = (pixel & src[c].mask) >> src[c].shift;
                    // Adding half the source maximum rounds to the nearest value: from 5 to 8
                    // bits, 16 gives (16 * 255 + 15) / 31 = 132, and 31 gives exactly 255. The
                    // arithmetic is 64-bit because the product of two wide channels can exceed 32
                    // bits.
                    value = (v * dst[c].max + src[c].max / 2) / src[c].max;
                } else {
                    value = c == 0 ? dst[c].max : 0; // no alpha in the source means opaque
                }
                result |= static_cast<std::uint32_t>(value << dst[c].shift) & dst[c].mask;
            }
            writePixel(out + x * destinationBytes, destinationBytes, result);
        }
    }
}
