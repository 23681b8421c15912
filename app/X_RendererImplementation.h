#pragma once

// The renderer front end over the engine library: it owns the engine's device (which loads the render-driver
// plug-ins), selects one driver, acceleration level and CPU driver by the start-up dialog's choice, opens the
// display modes the game window asks for, brackets frames, takes screenshots, keeps the four video settings in
// the "Video Settings" profile section and snapshots the engine's statistics once per frame. It also holds the
// texture-scaling callback driven by the texture-detail settings. The application owns the one instance.

#include "modes/X_VideoInterface.h"

#include "P_Map.h"
#include "P_WindowTypes.h"

#include "O_Exception.h"
#include "O_String.h"

#include <memory>

class P_CPUDriver;
class P_Device;
class P_Driver;
struct Duskfall_FrameTimeRing;

class X_RendererImplementationException : public O_Exception
{
};
// "Platform not selected. See settings."
class X_RendererImplementationException_PlatformNotSelected final : public X_RendererImplementationException
{
};

class X_RendererImplementation final : public X_VideoInterface
{
public:
    // Shrinks texture maps by the texture-detail settings, chosen by the map kind the program stores in each
    // map: kinds 0 and 5 (weapons) follow the other-texture detail, kind 2 (level textures) the level-texture
    // detail; other kinds are never scaled. Settings: 0 low, 1 medium, 2 high.
    class MapScalingCallback final : public P_MapScalingCallback
    {
    public:
        void scaleMap(P_Map* map, int mode, int& width, int& height) override;

        int getLevelTextureDetail() const { return m_levelTextureDetail; }
        void setLevelTextureDetail(int detail) { m_levelTextureDetail = detail; }
        int getOtherTextureDetail() const { return m_otherTextureDetail; }
        void setOtherTextureDetail(int detail) { m_otherTextureDetail = detail; }

    private:
        int m_levelTextureDetail = 2;
        int m_otherTextureDetail = 2;
    };

    // The one callback; the application's settings step fills it and installs it as P_Map::m_scalingCallback.
    static MapScalingCallback sm_mapScalingCallback;

    // The profile defaults of the video settings, times 10000.
    static const int kDefaultFramerateSmoothness;
    static const int kDefaultMipmapBias;
    static const int kDefaultLODBias;
    static const int kDefaultGamma;

    // Creates the engine device, which loads the driver plug-ins; engine failures propagate.
    explicit X_RendererImplementation(HWND window);
    ~X_RendererImplementation() override;
    X_RendererImplementation(const X_RendererImplementation&) = delete;
    X_RendererImplementation& operator=(const X_RendererImplementation&) = delete;

    // Initialises the CPU driver of that identifier, the driver of exactly that name and its acceleration level
    // of that identifier, then loads the video settings. Throws
    // X_RendererImplementationException_PlatformNotSelected when one of the three does not exist; driver
    // failures propagate.
    void selectPlatform(const std::os& driverName, int cpuDriverId, int accelerationLevelId);
    // Deinitialises the selected drivers (once) and saves the video settings.
    void deinitDrivers();
    P_Device* getDevice() const { return m_device.get(); }

    // The application's frame-time ring, which the smoothness setting resizes; null for none. Observed.
    void setFrameTimeRing(Duskfall_FrameTimeRing* ring) { m_frameTimeRing = ring; }
    // The error text of the last failed window mode, shown where the driver cannot draw into the window.
    const std::os& getGdiText() const { return m_gdiText; }

    bool beginScene() override;
    void renderScene(P_Scene* scene, P_Camera* camera, bool firstClear, int clearingMode,
                     const G_Color& color) override;
    void endScene() override;
    void takeStatisticsSnapshot() override;
    bool isInScene() const override { return m_inScene; }
    void setFullscreenMode(int width, int height, int bitsPerPixel, int buffering, int multisample) override;
    void setWindowMode(int width, int height, int multisample) override;
    void restoreDisplayMode() override;
    bool isDisplayModeSet() const override { return m_displayModeSet; }
    bool isFullscreen() const override { return m_fullscreen; }
    void releaseTextureMemory() override;
    void preloadMaps() override;
    void preloadPrimitives() override;
    void saveScreenShot() override;
    void getScreenShot(G_Image& image) override;
    void setFramerateSmoothness(float value) override;
    float getFramerateSmoothness() const override { return m_framerateSmoothness; }
    void setMipmapBias(float value) override;
    float getMipmapBias() const override { return m_mipmapBias; }
    void setLODBias(float value) override;
    float getLODBias() const override { return m_lodBias; }
    void setGamma(float value) override;
    float getGamma() const override { return m_gamma; }
    void loadVideoSettings() override;
    void saveVideoSettings() override;

    int getPolygonsRendered() const override { return m_statistics.polygonsRendered; }
    int getPolygonsInViewVolume() const override { return m_statistics.polygonsInViewVolume; }
    int getPrimitivesInViewVolume() const override { return m_statistics.primitivesInViewVolume; }
    int getPrimitivesRendered() const override { return m_statistics.primitivesRendered; }
    int getPolygonsSorted() const override { return m_statistics.polygonsSorted; }
    float getPolygonsPerPrimitiveInViewVolume() const override { return m_statistics.polygonsPerPrimitiveInViewVolume; }
    float getPolygonsPerPrimitiveRendered() const override { return m_statistics.polygonsPerPrimitiveRendered; }
    int getRenderedTextureAmount() const override { return m_statistics.renderedTextureAmount; }
    int getRenderedTextureCount() const override { return m_statistics.renderedTextureCount; }
    int getObjectsInViewVolume() const override { return m_statistics.objectsInViewVolume; }
    int getLightsInViewVolume() const override { return m_statistics.lightsInViewVolume; }
    int getTextureChanges() const override { return m_statistics.textureChanges; }
    int getMaterialChanges() const override { return m_statistics.materialChanges; }
    int getTextureUploads() const override { return m_statistics.textureUploads; }
    int getTextureRemoves() const override { return m_statistics.textureRemoves; }
    int getVideoMemoryTextureCount() const override { return m_statistics.videoMemoryTextureCount; }
    int getVideoMemoryTextureAmount() const override { return m_statistics.videoMemoryTextureAmount; }
    int getBoundingVolumeUpdates() const override { return m_statistics.boundingVolumeUpdates; }
    int getVertexNormalUpdates() const override { return m_statistics.vertexNormalUpdates; }
    int getDatabaseVertexBufferCount() const override { return m_statistics.databaseVertexBufferCount; }
    int getOutputVertexBufferCount() const override { return m_statistics.outputVertexBufferCount; }
    int getVertexBufferAllocations() const override { return m_statistics.vertexBufferAllocations; }
    int getDatabaseVertexBufferUpdates() const override { return m_statistics.databaseVertexBufferUpdates; }
    int getUsedOutputVertexBuffers() const override { return m_statistics.usedOutputVertexBuffers; }
    int getDatabaseTriangleBufferCount() const override { return m_statistics.databaseTriangleBufferCount; }
    int getOutputTriangleBufferCount() const override { return m_statistics.outputTriangleBufferCount; }
    int getTriangleBufferAllocations() const override { return m_statistics.triangleBufferAllocations; }
    int getDatabaseTriangleBufferUpdates() const override { return m_statistics.databaseTriangleBufferUpdates; }
    int getUsedOutputTriangleBuffers() const override { return m_statistics.usedOutputTriangleBuffers; }
    int getSetRenderStateRequests() const override { return m_statistics.setRenderStateRequests; }
    int getSetRenderStateCalls() const override { return m_statistics.setRenderStateCalls; }
    int getSetTextureStageStateRequests() const override { return m_statistics.setTextureStageStateRequests; }
    int getSetTextureStageStateCalls() const override { return m_statistics.setTextureStageStateCalls; }
    int getSetVertexShaderRequests() const override { return m_statistics.setVertexShaderRequests; }
    int getSetVertexShaderCalls() const override { return m_statistics.setVertexShaderCalls; }
    int getSetPixelShaderRequests() const override { return m_statistics.setPixelShaderRequests; }
    int getSetPixelShaderCalls() const override { return m_statistics.setPixelShaderCalls; }
    float getFrameTime() const override { return m_statistics.frameTime; }
    float getVertexBufferLockTime() const override { return m_statistics.vertexBufferLockTime; }
    float getTriangleBufferLockTime() const override { return m_statistics.triangleBufferLockTime; }
    float getSwapTime() const override { return m_statistics.swapTime; }

private:
    struct Statistics
    {
        int polygonsInViewVolume = 0;
        int polygonsRendered = 0;
        int primitivesInViewVolume = 0;
        int primitivesRendered = 0;
        int polygonsSorted = 0;
        float polygonsPerPrimitiveInViewVolume = 0.0f;
        float polygonsPerPrimitiveRendered = 0.0f;
        int renderedTextureAmount = 0;
        int renderedTextureCount = 0;
        int objectsInViewVolume = 0;
        int lightsInViewVolume = 0;
        int textureChanges = 0;
        int materialChanges = 0;
        int textureUploads = 0;
        int textureRemoves = 0;
        int videoMemoryTextureCount = 0;
        int videoMemoryTextureAmount = 0;
        int boundingVolumeUpdates = 0;
        int vertexNormalUpdates = 0;
        int databaseVertexBufferCount = 0;
        int outputVertexBufferCount = 0;
        int vertexBufferAllocations = 0;
        int databaseVertexBufferUpdates = 0;
        int usedOutputVertexBuffers = 0;
        int databaseTriangleBufferCount = 0;
        int outputTriangleBufferCount = 0;
        int triangleBufferAllocations = 0;
        int databaseTriangleBufferUpdates = 0;
        int usedOutputTriangleBuffers = 0;
        int setRenderStateRequests = 0;
        int setRenderStateCalls = 0;
        int setTextureStageStateRequests = 0;
        int setTextureStageStateCalls = 0;
        int setVertexShaderRequests = 0;
        int setVertexShaderCalls = 0;
        int setPixelShaderRequests = 0;
        int setPixelShaderCalls = 0;
        float frameTime = 0.0f;
        float vertexBufferLockTime = 0.0f;
        float triangleBufferLockTime = 0.0f;
        float swapTime = 0.0f;
    };

    void init(HWND window);
    void shutdown();
    void resetFields();
    P_Driver& selectedDriver() const; // throws ..._PlatformNotSelected without one
    void showGdiText();

    bool m_initialised = false;
    std::unique_ptr<P_Device> m_device;
    P_Driver* m_driver = nullptr;       // observed; the device owns it
    P_CPUDriver* m_cpuDriver = nullptr; // observed; the device owns it
    HWND m_window = nullptr;
    std::os m_gdiText;
    std::os m_gdiTextShown;
    bool m_fullscreen = false;
    unsigned m_windowWidth = 0;
    unsigned m_windowHeight = 0;
    bool m_displayModeSet = false;
    bool m_clearPending = true;
    bool m_canRenderToWindow = false;
    bool m_inScene = false;
    bool m_videoSettingsLoaded = false;
    float m_framerateSmoothness = 0.0f;
    float m_mipmapBias = 0.0f;
    float m_lodBias = 0.0f;
    float m_gamma = 0.0f;
    Statistics m_statistics;
    Duskfall_FrameTimeRing* m_frameTimeRing = nullptr;
};
