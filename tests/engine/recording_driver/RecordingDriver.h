#pragma once

// The recording render driver: a plug-in for tests that draws nothing and records every call the engine makes
// on the driver interface, with its arguments, in one process-wide log. Its adapters, acceleration levels,
// capability records and display modes come from RecordingConfig, and so does the rule by which it accepts or
// refuses materials.
//
// Tests either load the plug-in file through P_Device (RecordingEngine does all of it: device, driver
// initialised at its highest level, CPU driver, a window mode) or query it through the log:
//
//     RecordingEngine engine;                          // 640 x 480 window mode
//     scene.render(&camera);
//     EXPECT_EQ(engine.log().count("DRV_setViewport"), 1);

#include "P_CPUDriver.h"
#include "P_DeviceMaterialInfo.h"
#include "P_Driver.h"
#include "P_DriverMap.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class P_Device;
class P_DriverCaps;
class P_LayerArray;
class P_MaterialInfo;

// One call on the driver interface.
struct RecordedCall
{
    std::string name;             // the operation, e.g. "DRV_clearBuffer"
    std::string text;             // the arguments as text, e.g. "0,0,640,480 mode 3 colour 0,0,0,255"
    const void* object = nullptr; // the engine object concerned (map, material info, virtual object), if any
    std::vector<double> numbers;  // the numeric arguments in order
};

class RecordingLog
{
public:
    static RecordingLog& instance();

    void record(std::string name, std::string text = {}, const void* object = nullptr,
                std::vector<double> numbers = {});
    void clear() { m_calls.clear(); }
    // Off: calls are not kept (benchmarks draw many frames).
    void setEnabled(bool on) { m_enabled = on; }

    const std::vector<RecordedCall>& calls() const { return m_calls; }
    std::vector<std::string> names() const;
    int count(std::string_view name) const;
    const RecordedCall* last(std::string_view name) const;
    std::vector<const RecordedCall*> all(std::string_view name) const;
    // Index of the first call of that name at or after from; -1 when none.
    int indexOf(std::string_view name, int from = 0) const;

    // Recording objects (drivers, CPU drivers, driver maps, material infos) alive now.
    int liveObjects() const { return m_liveObjects; }
    void objectCreated() { ++m_liveObjects; }
    void objectDestroyed() { --m_liveObjects; }

private:
    std::vector<RecordedCall> m_calls;
    int m_liveObjects = 0;
    bool m_enabled = true;
};

struct RecordingLevel
{
    P_Driver::HWAccelerationID id;
    std::string name;
    bool canRenderToWindow = true;
};

struct RecordingAdapter
{
    std::string name;
    int id;
    std::vector<RecordingLevel> levels;
};

// What the next load of the plug-in builds. Tests change current() before they construct the device and call
// reset() when they are done.
struct RecordingConfig
{
    enum class Attach
    {
        Succeed,
        Throw, // the entry point throws P_DriverException_Failed after registering its drivers
    };

    std::vector<RecordingAdapter> adapters;
    std::string cpuDriverName = "Recording CPU";
    int cpuDriverId = 1;
    int cpuDriverApi = 1;
    Attach attach = Attach::Succeed;
    // Fills every level's capability record; the default offers 640 x 480, 800 x 600 and 1024 x 768 in 32 bits
    // (and 640 x 480 in 16), a window mode, the usual texture and depth formats, maximum textures 2048.
    std::function<void(P_DriverCaps&, const RecordingLevel&)> capabilities;
    // The pass count a material validates into; 0 or less refuses it ("Failed to validate material"). The
    // default takes two texture layers per pass.
    std::function<int(const P_LayerArray&)> materialRule;
    // Operations that throw P_DriverException_Failed instead of working, by name ("DRV_allocateMap",
    // "DRV_setWindow", "DRV_setFullscreen", ...).
    std::vector<std::string> failingOperations;

    static RecordingConfig& current();
    static void reset();
    static void defaultCapabilities(P_DriverCaps& caps, const RecordingLevel& level);
    bool fails(std::string_view operation) const;
};

class RecordingDriverMap final : public P_DriverMap
{
public:
    RecordingDriverMap();
    ~RecordingDriverMap() override;
};

class RecordingMaterialInfo final : public P_DeviceMaterialInfo
{
public:
    explicit RecordingMaterialInfo(P_MaterialInfo* info);
    ~RecordingMaterialInfo() override;
    void validate(P_LayerArray* layers) override;
    using P_DeviceMaterialInfo::validate;
};

class RecordingDriver final : public P_Driver
{
public:
    explicit RecordingDriver(const RecordingAdapter& adapter);
    ~RecordingDriver() override;

    // The colour of the last clear, which screen reads return.
    G_Color getClearColor() const { return m_clearColor; }

    void resetDriver() override;
    long setRenderState(unsigned state, unsigned value) override;
    long setTextureStageState(unsigned stage, unsigned type, unsigned value) override;
    long setTransform(unsigned state, const float matrix[16]) override;
    long validateDevice(unsigned* passes) override;
    void applyD3DStateInfo() override;
    void resetD3DStateInfo() override;
    long setVertexShader(unsigned handle) override;
    long setPixelShader(unsigned handle) override;
    int getAPI_ID() override { return 1; }
    P_OutputPrimitive* createOutputPrimitive() override;

protected:
    void DRV_beginScene() override;
    void DRV_endScene() override;
    void DRV_init(int reserved, const P_HWAccelerationLevel* level) override;
    void DRV_deinit() override;
    void DRV_setFullscreen(int reserved) override;
    void DRV_setWindow(int reserved) override;
    void DRV_freeMode() override;
    void DRV_clearBuffer(const G_Color& color, const RECT& rect, ClearingMode mode) override;
    void DRV_getScreen(G_Image* image, const RECT& rect) override;
    void DRV_getBackBuffer(G_Image* image, const RECT& rect) override;
    void DRV_swapBuffer(const RECT& rect) override;
    void DRV_setViewport(const RECT& rect, float minZ, float maxZ) override;
    void DRV_setFillMode(bool solid) override;
    void DRV_setGamma() override;
    unsigned DRV_getAvailableTextureMemory() override;
    unsigned DRV_getTotalTextureMemory() override;
    unsigned DRV_getAvailableVideoMemory() override;
    unsigned DRV_getTotalVideoMemory() override;
    void DRV_clearTextureMemory() override;
    void DRV_setRenderTarget(P_Map* map) override;
    void DRV_setViewMatrix(const M_Matrix4x3Template<float>& worldToCamera) override;
    unsigned DRV_allocateMap(P_Map* map, G_Image* image) override;
    void DRV_deallocateMap(P_Map* map) override;
    void DRV_convertMap(P_Map* map, int level, const P_TextureFormat& format, void* pixels, int pitch, int width,
                        int height) override;
    void DRV_unconvertMap(P_Map* map, int level, const P_TextureFormat& format, void* pixels, int pitch, int width,
                          int height) override;
    void DRV_addToTextureMemory(P_Map* map) override;
    void DRV_removeFromTextureMemory(P_Map* map) override;
    P_DriverMap* DRV_createDriverMap() override;
    P_DeviceMaterialInfo* DRV_createDeviceMaterialInfo(P_MaterialInfo* info) override;
    P_DeviceDependentVertexShader* DRV_createVertexShader(const char* source, P_VertexFormat format) override;
    P_DeviceDependentPixelShader* DRV_createPixelShader(const char* source) override;

private:
    void call(const char* name, std::string text = {}, const void* object = nullptr, std::vector<double> numbers = {});

    G_Color m_clearColor;
};

class RecordingCPUDriver final : public P_CPUDriver
{
public:
    RecordingCPUDriver(); // throws O_CPUException_NoCaps as the engine's initialize() does
    ~RecordingCPUDriver() override;

    bool supportsParticleSystems() override { return true; }
    P_DeviceDependentVirtualObject* createDeviceDependentVirtualObject(P_VirtualObject* object) override;
    void* createDeviceDependentBaseObject(P_BaseObject*) override { return nullptr; }
    P_TriangleMesh* createTriangleMesh(P_VertexFormat format) override;
    P_SkinMesh* createSkinMesh(P_VertexFormat format) override;
    P_ParticlePrimitive* createParticlePrimitive() override;
    P_LinePrimitive* createLinePrimitive() override;
    P_VertexBuffer* createVertexBuffer() override;
    P_TriangleBuffer* createTriangleBuffer() override;
    P_ParticleBuffer* createParticleBuffer() override;
    P_LineBuffer* createLineBuffer() override;
    void prepareSceneDirectionalLight(P_DirectionalLight* light, int lightIndex) override;
    void prepareScenePointLight(P_PointLight* light, int lightIndex) override;
    void prepareSceneSpotLight(P_SpotLight* light, int lightIndex) override;
};

// What a plug-in entry point does on process attach with the current configuration: one driver per adapter
// and the CPU driver. Answers whether anything usable was registered.
bool recordingPluginAttach();

// An engine on the recording plug-in, ready to draw: the device has loaded the plug-in, its first driver is
// initialised at its highest level, the CPU driver too, and a window mode of the given size is open.
class RecordingEngine
{
public:
    explicit RecordingEngine(int width = 640, int height = 480);
    ~RecordingEngine();
    RecordingEngine(const RecordingEngine&) = delete;
    RecordingEngine& operator=(const RecordingEngine&) = delete;

    // The plug-in files of this build.
    static const char* pluginPath();
    static const char* failingPluginPath();

    P_Device& device() { return *m_device; }
    RecordingDriver& driver() { return *m_driver; }
    P_CPUDriver& cpuDriver() { return *m_cpuDriver; }
    RecordingLog& log() { return RecordingLog::instance(); }

private:
    std::unique_ptr<P_Device> m_device;
    RecordingDriver* m_driver = nullptr;
    P_CPUDriver* m_cpuDriver = nullptr;
};

// Sets DUSKFALL_DRIVER_PATH for its lifetime and restores the former value.
class DriverPathScope
{
public:
    explicit DriverPathScope(const std::string& path);
    ~DriverPathScope();
    DriverPathScope(const DriverPathScope&) = delete;
    DriverPathScope& operator=(const DriverPathScope&) = delete;

private:
    bool m_hadValue;
    std::string m_previous;
};
