/*
 * Stands in for a graphics plug-in: driver entry points write named records to the shared
 * RecordingLog instead of drawing, so a test can check which calls the engine made, in what order
 * and with what numbers. RecordingConfig decides which adapters, capabilities and failures the
 * plug-in shows. recordingPluginAttach builds the drivers from it, and RecordingEngine loads the
 * plug-in through a P_Device, initialises the drivers and opens a window mode. Adapters and
 * capabilities are read while the drivers are constructed, so a test must set them before it
 * builds the engine; failing operations are looked up at each call.
 */
#include "tests/engine/recording_driver/RecordingDriver.h"

#include "tests/engine/recording_driver/RecordingGeometry.h"

#include "P_Device.h"
#include "P_DisplayMode.h"
#include "P_DriverCaps.h"
#include "P_DriverException.h"
#include "P_LayerArray.h"
#include "P_Map.h"
#include "P_MaterialInfo.h"
#include "P_VertexFormat.h"

#include "G_Image.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

// Declared apart from its body because GCC accepts an attribute in this trailing place only on a
// declaration. It makes the compiler check the arguments against fmt.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    // Text longer than 511 characters is cut, and the result still ends in a zero.
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

std::string rectText(const RECT& r)
{
    return format("%d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
}

// Direct3D format numbers, so the records look like the real driver's.
constexpr std::uint32_t kA8R8G8B8 = 21, kX8R8G8B8 = 22, kR5G6B5 = 23, kA1R5G5B5 = 25, kA4R4G4B4 = 26;
constexpr std::uint32_t kD24S8 = 75, kD16 = 80;
constexpr std::uint32_t kDXT1 = 0x31545844, kDXT3 = 0x33545844, kDXT5 = 0x35545844;

// Gives one mode its refresh rates, multisampling, depth formats and texture formats. The colour
// slots further down refer to a texture format by its position among the linkTextureFormat calls,
// counted from 0, so a format inserted in the middle would shift the slots after it.
void addModeFormats(P_DisplayMode* mode)
{
    mode->addRefreshRate(P_DisplayMode::REFRESHRATE_DEFAULT);
    mode->addRefreshRate(60);
    mode->addMultiSampleMode(P_DisplayMode::MULTISAMPLE_NONE);
    mode->addMultiSampleMode(2);
    mode->addMultiSampleMode(4);
    mode->linkZBufferFormat(0xFFFFFF00, 0xFF, kD24S8);
    mode->linkZBufferFormat(0xFFFF, 0, kD16);
    mode->setRenderTargetFormat(kX8R8G8B8, kD24S8);
    mode->linkTextureFormat(32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF, 0, kA8R8G8B8, 0); // 0
    mode->linkTextureFormat(32, 0, 0xFF0000, 0xFF00, 0xFF, 0, kX8R8G8B8, 0);          // 1
    mode->linkTextureFormat(16, 0, 0xF800, 0x7E0, 0x1F, 0, kR5G6B5, 0);               // 2
    mode->linkTextureFormat(16, 0x8000, 0x7C00, 0x3E0, 0x1F, 0, kA1R5G5B5, 0);        // 3
    mode->linkTextureFormat(16, 0xF000, 0xF00, 0xF0, 0xF, 0, kA4R4G4B4, 0);           // 4
    mode->linkTextureFormat(0, 0, 0xF800, 0x7E0, 0x1F, 1, kDXT1, 0);                  // 5
    mode->linkTextureFormat(0, 0xF000, 0xF00, 0xF0, 0xF, 3, kDXT3, 0);                // 6
    mode->linkTextureFormat(0, 0xF000, 0xF00, 0xF0, 0xF, 5, kDXT5, 0);                // 7
    // For example, the plain RGB slot holds 2, the R5G6B5 format, while the maximum RGB slot holds
    // 1, the 32-bit X8R8G8B8 format.
    mode->setColorFormatSlot(P_DisplayMode::COLOR_RGB, 2);
    mode->setColorFormatSlot(P_DisplayMode::COLOR_ARGB, 4);
    mode->setColorFormatSlot(P_DisplayMode::COLOR_MINIMUM_RGB, 2);
    mode->setColorFormatSlot(P_DisplayMode::COLOR_MINIMUM_ARGB, 4);
    mode->setColorFormatSlot(P_DisplayMode::COLOR_MAXIMUM_RGB, 1);
    mode->setColorFormatSlot(P_DisplayMode::COLOR_MAXIMUM_ARGB, 0);
    mode->setColorFormatSlot(P_DisplayMode::COLOR_DXT1, 5);
    mode->setColorFormatSlot(P_DisplayMode::COLOR_DXT3, 6);
    mode->setColorFormatSlot(P_DisplayMode::COLOR_DXT5, 7);
    mode->orFormatFlags(P_DisplayMode::FORMAT_DXT1 | P_DisplayMode::FORMAT_DXT3 | P_DisplayMode::FORMAT_DXT5);
}

// Pass count used when the test sets no materialRule. Up to two texture layers fit in one pass,
// and more are spread two to a pass, rounded up: three layers give (3 + 1) / 2 = 2 passes, five
// give 3. The pair matches m_simultaneousTextures in defaultCapabilities. Shading layers don't
// count.
int defaultMaterialRule(const P_LayerArray& layers)
{
    int textures = 0;
    for (int i = 0; i < layers.getLayerCount(); ++i) {
        textures += P_LayerArray::isTextureLayer(layers.getLayer(i)) ? 1 : 0;
    }
    return textures <= 2 ? 1 : (textures + 1) / 2;
}

} // namespace

// The log is built on the first call, so it is ready for whoever records first, whatever the order
// of static initialisation.
RecordingLog& RecordingLog::instance()
{
    static RecordingLog log;
    return log;
}

// While the log is disabled the record is dropped. The object is kept as a bare address for
// comparison only: the destructors record their own this, so it may already be gone when a test
// reads the entry.
void RecordingLog::record(std::string name, std::string text, const void* object, std::vector<double> numbers)
{
    if (!m_enabled) {
        return;
    }
    m_calls.push_back({std::move(name), std::move(text), object, std::move(numbers)});
}

std::vector<std::string> RecordingLog::names() const
{
    std::vector<std::string> result;
    for (const RecordedCall& c : m_calls) {
        result.push_back(c.name);
    }
    return result;
}

int RecordingLog::count(std::string_view name) const
{
    int n = 0;
    for (const RecordedCall& c : m_calls) {
        n += c.name == name ? 1 : 0;
    }
    return n;
}

// Searches from the newest record back and returns null when the name was never recorded. The
// pointer leads into m_calls, so it shouldn't be kept while further calls are recorded.
const RecordedCall* RecordingLog::last(std::string_view name) const
{
    for (auto it = m_calls.rbegin(); it != m_calls.rend(); ++it) {
        if (it->name == name) {
            return &*it;
        }
    }
    return nullptr;
}

// Matches come in the order they were recorded, as pointers into m_calls; the same limit on
// keeping them applies as for last().
std::vector<const RecordedCall*> RecordingLog::all(std::string_view name) const
{
    std::vector<const RecordedCall*> result;
    for (const RecordedCall& c : m_calls) {
        if (c.name == name) {
            result.push_back(&c);
        }
    }
    return result;
}

// Passing an earlier result plus one finds the next match, which lets a test check that one call
// follows another. A negative start counts as 0, and -1 means no match.
int RecordingLog::indexOf(std::string_view name, int from) const
{
    for (int i = std::max(from, 0); i < static_cast<int>(m_calls.size()); ++i) {
        if (m_calls[i].name == name) {
            return i;
        }
    }
    return -1;
}

RecordingConfig& RecordingConfig::current()
{
    // The initialiser runs once, so later calls return the same object with whatever changes a
    // test has made to it.
    static RecordingConfig config = [] {
        RecordingConfig c;
        c.adapters = {{"Recording Adapter",
                       1,
                       {{P_Driver::HWACCELERATION_HAL, "Recording HAL"},
                        {P_Driver::HWACCELERATION_HAL_TNL, "Recording HAL HW T&L"}}}};
        return c;
    }();
    return config;
}

// Assigning a whole new object also drops rules, failing operations and other settings left by a
// test. The adapter list repeats the one in current(); change both together, or the first test
// would start with other adapters than those that follow a reset.
void RecordingConfig::reset()
{
    RecordingConfig fresh;
    fresh.adapters = {{"Recording Adapter",
                       1,
                       {{P_Driver::HWACCELERATION_HAL, "Recording HAL"},
                        {P_Driver::HWACCELERATION_HAL_TNL, "Recording HAL HW T&L"}}}};
    current() = std::move(fresh);
}

bool RecordingConfig::fails(std::string_view operation) const
{
    for (const std::string& name : failingOperations) {
        if (name == operation) {
            return true;
        }
    }
    return false;
}

// Fills in the capabilities of one level. The comparisons rely on the level ids rising with
// ability: from HWACCELERATION_HAL upward a level counts as hardware, and from
// HWACCELERATION_HAL_TNL upward it also has transform and lighting and anisotropic filtering.
void RecordingConfig::defaultCapabilities(P_DriverCaps& caps, const RecordingLevel& level)
{
    caps.m_hardware = level.id >= P_Driver::HWACCELERATION_HAL;
    caps.m_transformAndLighting = level.id >= P_Driver::HWACCELERATION_HAL_TNL;
    caps.m_gammaControl = true;
    caps.m_directionalLights = caps.m_pointLights = caps.m_spotLights = true;
    caps.m_maxTextureWidth = caps.m_maxTextureHeight = 2048;
    caps.m_maxAspectRatio = 2048;
    caps.m_textureCoordinateSets = 8;
    caps.m_simultaneousTextures = 2;
    caps.m_blendStages = 4;
    caps.m_filterTrilinear = true;
    caps.m_filterAnisotropic = level.id >= P_Driver::HWACCELERATION_HAL_TNL;
    caps.m_filterBilinear = caps.m_filterPoint = true;
    caps.m_additiveBlending = caps.m_multiplicativeBlending = true;
    caps.m_vertexAlphaBlending = caps.m_textureAlphaBlending = caps.m_vertexTextureAlphaBlending = true;
    caps.m_textureAddressWrap = caps.m_textureAddressClamp = true;
    addModeFormats(caps.linkMode(640, 480, 16, 0xF800, 0x7E0, 0x1F, kR5G6B5, true, true));
    addModeFormats(caps.linkMode(640, 480, 32, 0xFF0000, 0xFF00, 0xFF, kX8R8G8B8, true, true));
    addModeFormats(caps.linkMode(800, 600, 32, 0xFF0000, 0xFF00, 0xFF, kX8R8G8B8, true, true));
    addModeFormats(caps.linkMode(1024, 768, 32, 0xFF0000, 0xFF00, 0xFF, kX8R8G8B8, true, true));
    // A level that can't render to a window gets only the four fullscreen modes above.
    if (level.canRenderToWindow) {
        caps.m_canRenderWindowed = true;
        addModeFormats(caps.linkWindowMode(32, 0xFF0000, 0xFF00, 0xFF, kX8R8G8B8, true, true));
    }
}

RecordingDriverMap::RecordingDriverMap()
{
    // Constructors and destructors report to the log in pairs, so a test can see whether objects
    // handed to the engine were destroyed again.
    RecordingLog::instance().objectCreated();
}

RecordingDriverMap::~RecordingDriverMap()
{
    RecordingLog::instance().objectDestroyed();
}

RecordingMaterialInfo::RecordingMaterialInfo(P_MaterialInfo* info) : P_DeviceMaterialInfo(info)
{
    RecordingLog::instance().objectCreated();
}

RecordingMaterialInfo::~RecordingMaterialInfo()
{
    RecordingLog::instance().objectDestroyed();
}

// Records the raw layer words, then asks the test's rule, or the default one, for the pass count.
// A count of zero or less raises the driver exception before the material info is touched, so a
// rejected material keeps its former values.
void RecordingMaterialInfo::validate(P_LayerArray* layers)
{
    std::vector<double> words;
    for (int i = 0; i < layers->getLayerCount(); ++i) {
        words.push_back(layers->getLayer(i));
    }
    RecordingLog::instance().record("validateMaterial", format("%d layers", layers->getLayerCount()), this, words);
    const RecordingConfig& config = RecordingConfig::current();
    const int passes = config.materialRule ? config.materialRule(*layers) : defaultMaterialRule(*layers);
    if (passes <= 0) {
        O_Exception::raise<P_DriverException_Failed>("Failed to validate material");
    }
    P_MaterialInfo* info = getMaterialInfo();
    info->m_passCount = passes;
    info->m_flags = info->m_fog ? INFO_FOG : 0u;
    // Only layer 0 decides: the material is not opaque when that layer blends and blending is
    // allowed. With no layers at all it counts as opaque.
    const bool blended = layers->getLayerCount() > 0 && P_LayerArray::getBlending(layers->getLayer(0)) != BLEND_OPAQUE;
    info->m_opaque = !(blended && info->m_blendingAllowed);
}

RecordingDriver::RecordingDriver(const RecordingAdapter& adapter)
{
    RecordingLog::instance().objectCreated();
    const RecordingConfig& config = RecordingConfig::current();
    for (const RecordingLevel& level : adapter.levels) {
        auto caps = std::make_unique<P_DriverCaps>();
        // A function set by the test replaces the defaults entirely; it has to call
        // defaultCapabilities itself if it only wants to alter a few fields.
        if (config.capabilities) {
            config.capabilities(*caps, level);
        } else {
            RecordingConfig::defaultCapabilities(*caps, level);
        }
        // release() gives up the capability set here, so this constructor no longer deletes it.
        linkHWAccelerationLevel(level.name.c_str(), level.id, caps.release());
    }
    // An adapter without levels is left unlinked, and recordingPluginAttach then deletes the
    // driver.
    if (!adapter.levels.empty()) {
        linkDriver(adapter.name.c_str(), "recording adapter", "librecordingplugin.so", "1.0.0.0", adapter.id);
    }
}

RecordingDriver::~RecordingDriver()
{
    RecordingLog::instance().record("~RecordingDriver", getName(), this);
    RecordingLog::instance().objectDestroyed();
}

// Common path of the driver's recorded calls. The record is written before the failure is raised,
// so a failing operation still shows in the log. With "DRV_init" among the failing operations,
// DRV_init is recorded and then throws. The name must match the configured text exactly.
void RecordingDriver::call(const char* name, std::string text, const void* object, std::vector<double> numbers)
{
    RecordingLog::instance().record(name, std::move(text), object, std::move(numbers));
    if (RecordingConfig::current().fails(name)) {
        O_Exception::raise<P_DriverException_Failed>("%s fails on purpose", name);
    }
}

void RecordingDriver::resetDriver()
{
    call("resetDriver");
}

long RecordingDriver::setRenderState(unsigned state, unsigned value)
{
    call("setRenderState", {}, nullptr, {double(state), double(value)});
    return 0;
}

long RecordingDriver::setTextureStageState(unsigned stage, unsigned type, unsigned value)
{
    call("setTextureStageState", {}, nullptr, {double(stage), double(type), double(value)});
    return 0;
}

long RecordingDriver::setTransform(unsigned state, const float matrix[16])
{
    // The state comes first, so matrix element k is found at index k + 1 and the record holds 17
    // numbers.
    std::vector<double> numbers{double(state)};
    numbers.insert(numbers.end(), matrix, matrix + 16);
    call("setTransform", {}, nullptr, numbers);
    return 0;
}

long RecordingDriver::validateDevice(unsigned* passes)
{
    call("validateDevice");
    // The caller may pass null if it doesn't want the pass count.
    if (passes) {
        *passes = 1;
    }
    return 0;
}

void RecordingDriver::applyD3DStateInfo()
{
    call("applyD3DStateInfo");
}

void RecordingDriver::resetD3DStateInfo()
{
    call("resetD3DStateInfo");
}

long RecordingDriver::setVertexShader(unsigned handle)
{
    call("setVertexShader", {}, nullptr, {double(handle)});
    return 0;
}

long RecordingDriver::setPixelShader(unsigned handle)
{
    call("setPixelShader", {}, nullptr, {double(handle)});
    return 0;
}

P_OutputPrimitive* RecordingDriver::createOutputPrimitive()
{
    // Bypasses call(), so this creation leaves no record of its own here and can't be made to fail
    // by name.
    return new RecordingOutputPrimitive;
}

void RecordingDriver::DRV_beginScene()
{
    call("DRV_beginScene");
}

void RecordingDriver::DRV_endScene()
{
    call("DRV_endScene");
}

void RecordingDriver::DRV_init(int, const P_HWAccelerationLevel* level)
{
    // A null level is recorded as "none" with the number -1 instead of being dereferenced.
    call("DRV_init", level ? level->getName() : "none", level, {level ? double(level->getID()) : -1.0});
}

void RecordingDriver::DRV_deinit()
{
    call("DRV_deinit");
}

void RecordingDriver::DRV_setFullscreen(int)
{
    call("DRV_setFullscreen", format("%dx%d", getWidth(), getHeight()), getDisplayMode(),
         {double(getWidth()), double(getHeight()), double(getFrameBufferCount()), double(getMultiSampleType()),
          double(getRefreshRate())});
}

// Unlike the fullscreen record, this one has no frame buffer count or refresh rate, so the
// multisample type is at index 2 here and at index 3 there.
void RecordingDriver::DRV_setWindow(int)
{
    call("DRV_setWindow", format("%dx%d", getWidth(), getHeight()), getDisplayMode(),
         {double(getWidth()), double(getHeight()), double(getMultiSampleType())});
}

void RecordingDriver::DRV_freeMode()
{
    call("DRV_freeMode");
}

void RecordingDriver::DRV_clearBuffer(const G_Color& color, const RECT& rect, ClearingMode mode)
{
    // Remembered before call(), which may throw; DRV_getScreen later paints with this colour. In
    // the record the rectangle takes indices 0 to 3, the mode 4 and the colour 5 to 8.
    m_clearColor = color;
    call("DRV_clearBuffer",
         rectText(rect) + format(" mode %d colour %d,%d,%d,%d", mode, color.r, color.g, color.b, color.a), nullptr,
         {double(rect.left), double(rect.top), double(rect.right), double(rect.bottom), double(mode), double(color.r),
          double(color.g), double(color.b), double(color.a)});
}

void RecordingDriver::DRV_getScreen(G_Image* image, const RECT& rect)
{
    call("DRV_getScreen", rectText(rect), image);
    // Fills the whole image with the last clear colour, whatever the rectangle, in the byte order
    // blue, green, red, alpha. The step of 4 expects four bytes per pixel and a byte count
    // divisible by 4.
    for (std::size_t i = 0; i < image->getPixelBytes(); i += 4) {
        unsigned char* p = image->getPixels() + i;
        p[0] = m_clearColor.b;
        p[1] = m_clearColor.g;
        p[2] = m_clearColor.r;
        p[3] = 255;
    }
}

// Records the request only; the pixels of the image stay as they were.
void RecordingDriver::DRV_getBackBuffer(G_Image* image, const RECT& rect)
{
    call("DRV_getBackBuffer", rectText(rect), image);
}

void RecordingDriver::DRV_swapBuffer(const RECT& rect)
{
    call("DRV_swapBuffer", rectText(rect));
}

void RecordingDriver::DRV_setViewport(const RECT& rect, float minZ, float maxZ)
{
    call("DRV_setViewport", rectText(rect), nullptr,
         {double(rect.left), double(rect.top), double(rect.right), double(rect.bottom), minZ, maxZ});
}

void RecordingDriver::DRV_setFillMode(bool solid)
{
    call("DRV_setFillMode", solid ? "solid" : "wireframe");
}

void RecordingDriver::DRV_setGamma()
{
    call("DRV_setGamma", format("%g", getGamma()), nullptr, {getGamma()});
}

unsigned RecordingDriver::DRV_getAvailableTextureMemory()
{
    return 64u << 20;
}

unsigned RecordingDriver::DRV_getTotalTextureMemory()
{
    return 0xFFFFFFFF;
}

unsigned RecordingDriver::DRV_getAvailableVideoMemory()
{
    return 0xFFFFFFFF;
}

unsigned RecordingDriver::DRV_getTotalVideoMemory()
{
    return 0xFFFFFFFF;
}

void RecordingDriver::DRV_clearTextureMemory()
{
    call("DRV_clearTextureMemory");
}

void RecordingDriver::DRV_setRenderTarget(P_Map* map)
{
    call("DRV_setRenderTarget", map ? map->getName() : "back buffer", map);
}

// Twelve numbers: the three vectors of R take indices 0 to 8 and the translation 9 to 11.
void RecordingDriver::DRV_setViewMatrix(const M_Matrix4x3Template<float>& m)
{
    call("DRV_setViewMatrix", {}, nullptr,
         {m.R[0].x, m.R[0].y, m.R[0].z, m.R[1].x, m.R[1].y, m.R[1].z, m.R[2].x, m.R[2].y, m.R[2].z, m.t.x, m.t.y,
          m.t.z});
}

// Returns the size of the top level only, without the smaller mip levels. A 256 by 256 image at 16
// bits gives 131072 bytes; a format with 0 bits per pixel is counted at 4 bytes, giving 262144.
// The local variable format hides the text helper of the same name.
unsigned RecordingDriver::DRV_allocateMap(P_Map* map, G_Image* image)
{
    const P_TextureFormat& format = map->getDriverMap()->getTextureFormat();
    call("DRV_allocateMap", map->getName(), map,
         {double(image->getWidth()), double(image->getHeight()), double(map->getMipLevelCount()),
          double(format.deviceFormat)});
    const unsigned bytesPerPixel = format.bitsPerPixel > 0 ? unsigned(format.bitsPerPixel) / 8 : 4;
    return unsigned(image->getWidth()) * unsigned(image->getHeight()) * bytesPerPixel;
}

void RecordingDriver::DRV_deallocateMap(P_Map* map)
{
    call("DRV_deallocateMap", map->getName(), map);
}

// No pixels are converted: the destination pointer is ignored, and only the level and its size are
// recorded.
void RecordingDriver::DRV_convertMap(P_Map* map, int level, const P_TextureFormat&, void*, int, int width, int height)
{
    call("DRV_convertMap", map->getName(), map, {double(level), double(width), double(height)});
}

void RecordingDriver::DRV_unconvertMap(P_Map* map, int level, const P_TextureFormat&, void*, int, int width, int height)
{
    call("DRV_unconvertMap", map->getName(), map, {double(level), double(width), double(height)});
}

void RecordingDriver::DRV_addToTextureMemory(P_Map* map)
{
    call("DRV_addToTextureMemory", map->getName(), map);
}

void RecordingDriver::DRV_removeFromTextureMemory(P_Map* map)
{
    call("DRV_removeFromTextureMemory", map->getName(), map);
}

P_DriverMap* RecordingDriver::DRV_createDriverMap()
{
    // A configured failure throws here, before the map exists, so no object is counted as created.
    call("DRV_createDriverMap");
    return new RecordingDriverMap;
}

P_DeviceMaterialInfo* RecordingDriver::DRV_createDeviceMaterialInfo(P_MaterialInfo* info)
{
    call("DRV_createDeviceMaterialInfo", {}, info);
    return new RecordingMaterialInfo(info);
}

// Logs the source, with null as empty text, and returns no shader object; DRV_createPixelShader
// does the same.
P_DeviceDependentVertexShader* RecordingDriver::DRV_createVertexShader(const char* source, P_VertexFormat)
{
    call("DRV_createVertexShader", source ? source : "");
    return nullptr;
}

P_DeviceDependentPixelShader* RecordingDriver::DRV_createPixelShader(const char* source)
{
    call("DRV_createPixelShader", source ? source : "");
    return nullptr;
}

// The object is counted last on purpose of order: if linking or initialising throws, the
// destructor won't run, and an earlier count would never be balanced.
RecordingCPUDriver::RecordingCPUDriver()
{
    const RecordingConfig& config = RecordingConfig::current();
    linkCPUDriver(config.cpuDriverName.c_str(), config.cpuDriverId, config.cpuDriverApi);
    initialize();
    RecordingLog::instance().objectCreated();
}

RecordingCPUDriver::~RecordingCPUDriver()
{
    // Undoes the constructor's initialize() first, while the whole object still exists.
    deinitialize();
    RecordingLog::instance().record("~RecordingCPUDriver", getName(), this);
    RecordingLog::instance().objectDestroyed();
}

// The factory methods from here to createLineBuffer return newly allocated recording objects; the
// meshes, primitives and buffers also receive this driver.
P_DeviceDependentVirtualObject* RecordingCPUDriver::createDeviceDependentVirtualObject(P_VirtualObject* object)
{
    return new RecordingVirtualObject(object);
}
P_TriangleMesh* RecordingCPUDriver::createTriangleMesh(P_VertexFormat format)
{
    return new RecordingTriangleMesh(this, format);
}
P_SkinMesh* RecordingCPUDriver::createSkinMesh(P_VertexFormat format)
{
    return new RecordingSkinMesh(this, format);
}
P_ParticlePrimitive* RecordingCPUDriver::createParticlePrimitive()
{
    return new RecordingParticlePrimitive(this);
}
P_LinePrimitive* RecordingCPUDriver::createLinePrimitive()
{
    return new RecordingLinePrimitive(this);
}
P_VertexBuffer* RecordingCPUDriver::createVertexBuffer()
{
    return new RecordingVertexBuffer(this);
}
P_TriangleBuffer* RecordingCPUDriver::createTriangleBuffer()
{
    return new RecordingTriangleBuffer(this);
}
P_ParticleBuffer* RecordingCPUDriver::createParticleBuffer()
{
    return new RecordingParticleBuffer(this);
}
P_LineBuffer* RecordingCPUDriver::createLineBuffer()
{
    return new RecordingLineBuffer(this);
}

// The three light methods write to the log directly instead of through RecordingDriver::call, so
// naming them as failing operations has no effect.
void RecordingCPUDriver::prepareSceneDirectionalLight(P_DirectionalLight* light, int lightIndex)
{
    RecordingLog::instance().record("prepareSceneDirectionalLight", {}, light, {double(lightIndex)});
}

void RecordingCPUDriver::prepareScenePointLight(P_PointLight* light, int lightIndex)
{
    RecordingLog::instance().record("prepareScenePointLight", {}, light, {double(lightIndex)});
}

void RecordingCPUDriver::prepareSceneSpotLight(P_SpotLight* light, int lightIndex)
{
    RecordingLog::instance().record("prepareSceneSpotLight", {}, light, {double(lightIndex)});
}

// Registers one driver for each adapter that has levels, then the CPU driver. Returns false when
// no driver could be linked or the CPU driver reports missing capabilities.
bool recordingPluginAttach()
{
    const RecordingConfig& config = RecordingConfig::current();
    bool linked = false;
    for (const RecordingAdapter& adapter : config.adapters) {
        auto* driver = new RecordingDriver(adapter); // the engine owns it once linked
        if (driver->isLinked()) {
            linked = true;
        } else {
            delete driver;
        }
    }
    // Throws only after the drivers are linked, so the engine is tested with registrations it has
    // to undo, not with an empty list.
    if (config.attach == RecordingConfig::Attach::Throw) {
        O_Exception::raise<P_DriverException_Failed>("recording plug-in: attach fails on purpose");
    }
    if (!linked) {
        return false;
    }
    try {
        new RecordingCPUDriver; // registers itself; the engine owns it
    } catch (O_CPUException_NoCaps*) {
        return false;
    }
    return true;
}

// Brings up a device that is ready to render: loads the plug-in, initialises both drivers, then
// sets a window mode of the given size.
RecordingEngine::RecordingEngine(int width, int height)
{
    {
        // The path variable matters while P_Device is constructed; the block ends right after,
        // which restores the former value even if the constructor throws.
        DriverPathScope path(pluginPath());
        m_device = std::make_unique<P_Device>();
    }
    // The cast gives null when there is no driver or the first one is of another class, and the
    // check below turns that into an exception.
    m_driver = dynamic_cast<RecordingDriver*>(m_device->getFirstDriver());
    m_cpuDriver = m_device->getFirstCPUDriver();
    if (!m_driver || !m_cpuDriver) {
        throw std::runtime_error("the recording plug-in registered no driver");
    }
    // Picks the level with the highest id, whatever the order of the list. With the default
    // configuration that is HWACCELERATION_HAL_TNL. If the list is empty, highest stays null and
    // is passed on as such.
    const P_Driver::P_HWAccelerationLevel* highest = nullptr;
    for (auto* level = m_driver->getFirstHWAccelerationLevel(); level;
         level = m_driver->getNextHWAccelerationLevel(level)) {
        if (!highest || level->getID() > highest->getID()) {
            highest = level;
        }
    }
    m_driver->init(highest);
    m_cpuDriver->init();
    m_driver->setWindowMode(nullptr, width, height, nullptr, false, P_DisplayMode::MULTISAMPLE_NONE, false);
}

// Defined in this source, where P_Device is a complete type, as the unique_ptr needs to delete it.
RecordingEngine::~RecordingEngine() = default;

const char* RecordingEngine::pluginPath()
{
    return DF_RECORDING_PLUGIN;
}

const char* RecordingEngine::failingPluginPath()
{
    return DF_FAILING_PLUGIN;
}

// Points the driver path at the given plug-in until the scope ends. The old value is copied before
// setenv runs, because setenv may invalidate the text that getenv returned.
DriverPathScope::DriverPathScope(const std::string& path)
{
    const char* previous = std::getenv("DUSKFALL_DRIVER_PATH");
    // Kept apart from the text because an unset variable and one set to an empty string are
    // different states.
    m_hadValue = previous != nullptr;
    m_previous = previous ? previous : "";
    ::setenv("DUSKFALL_DRIVER_PATH", path.c_str(), 1);
}

DriverPathScope::~DriverPathScope()
{
    // A variable that was unset is removed again, not left empty. Nested scopes work as long as
    // they end in reverse order, each restoring what it found.
    if (m_hadValue) {
        ::setenv("DUSKFALL_DRIVER_PATH", m_previous.c_str(), 1);
    } else {
        ::unsetenv("DUSKFALL_DRIVER_PATH");
    }
}
