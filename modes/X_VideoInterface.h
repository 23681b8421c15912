#pragma once

// The renderer front end as every mode and all game code see it: frame bracketing, display modes, screenshots,
// the four video settings and the snapshot of the engine's per-frame statistics. X_RendererImplementation is the
// one implementation; the application owns it. Main thread only.

class G_Color;
class G_Image;
class P_Camera;
class P_Scene;

class X_VideoInterface
{
public:
    virtual ~X_VideoInterface() = default;

    // A frame: beginScene, any number of renderScene calls, endScene (which also shows the frame).
    virtual bool beginScene() = 0;
    // The first call of a frame with firstClear set clears colour and depth in colour; later ones with it set
    // clear depth only; without it, clearingMode (P_Driver::ClearingMode) is cleared in colour.
    virtual void renderScene(P_Scene* scene, P_Camera* camera, bool firstClear, int clearingMode,
                             const G_Color& color) = 0;
    virtual void endScene() = 0;
    // Copies the engine's counters of the frame just drawn; the statistics getters answer this copy.
    virtual void takeStatisticsSnapshot() = 0;
    virtual bool isInScene() const = 0;

    // Engine exceptions (P_DriverException family) propagate. buffering: 3 triple, else double; multisample 0
    // for none.
    virtual void setFullscreenMode(int width, int height, int bitsPerPixel, int buffering, int multisample) = 0;
    virtual void setWindowMode(int width, int height, int multisample) = 0;
    virtual void restoreDisplayMode() = 0;
    virtual bool isDisplayModeSet() const = 0;
    virtual bool isFullscreen() const = 0;

    virtual void releaseTextureMemory() = 0;
    virtual void preloadMaps() = 0;
    virtual void preloadPrimitives() = 0;
    // Writes the screen to the next free screenshots/shotNNNN.tga; a failure is reported through the verbose
    // output and never thrown.
    virtual void saveScreenShot() = 0;
    // The screen, at the display mode's size.
    virtual void getScreenShot(G_Image& image) = 0;

    // The video settings, each 0..1; a value outside (or not a number) takes the setting's default.
    virtual void setFramerateSmoothness(float value) = 0;
    virtual float getFramerateSmoothness() const = 0;
    virtual void setMipmapBias(float value) = 0;
    virtual float getMipmapBias() const = 0;
    virtual void setLODBias(float value) = 0;
    virtual float getLODBias() const = 0;
    virtual void setGamma(float value) = 0;
    virtual float getGamma() const = 0;
    // The "Video Settings" profile section.
    virtual void loadVideoSettings() = 0;
    virtual void saveVideoSettings() = 0;

    // The last snapshot (all zero before the first).
    virtual int getPolygonsRendered() const = 0;
    virtual int getPolygonsInViewVolume() const = 0;
    virtual int getPrimitivesInViewVolume() const = 0;
    virtual int getPrimitivesRendered() const = 0;
    virtual int getPolygonsSorted() const = 0;
    virtual float getPolygonsPerPrimitiveInViewVolume() const = 0; // 0 without primitives
    virtual float getPolygonsPerPrimitiveRendered() const = 0;     // 0 without primitives
    virtual int getRenderedTextureAmount() const = 0;
    virtual int getRenderedTextureCount() const = 0;
    virtual int getObjectsInViewVolume() const = 0;
    virtual int getLightsInViewVolume() const = 0;
    virtual int getTextureChanges() const = 0;
    virtual int getMaterialChanges() const = 0;
    virtual int getTextureUploads() const = 0;
    virtual int getTextureRemoves() const = 0;
    virtual int getVideoMemoryTextureCount() const = 0;
    virtual int getVideoMemoryTextureAmount() const = 0;
    virtual int getBoundingVolumeUpdates() const = 0;
    virtual int getVertexNormalUpdates() const = 0;
    virtual int getDatabaseVertexBufferCount() const = 0;
    virtual int getOutputVertexBufferCount() const = 0;
    virtual int getVertexBufferAllocations() const = 0;
    virtual int getDatabaseVertexBufferUpdates() const = 0;
    virtual int getUsedOutputVertexBuffers() const = 0;
    virtual int getDatabaseTriangleBufferCount() const = 0;
    virtual int getOutputTriangleBufferCount() const = 0;
    virtual int getTriangleBufferAllocations() const = 0;
    virtual int getDatabaseTriangleBufferUpdates() const = 0;
    virtual int getUsedOutputTriangleBuffers() const = 0;
    virtual int getSetRenderStateRequests() const = 0;
    virtual int getSetRenderStateCalls() const = 0;
    virtual int getSetTextureStageStateRequests() const = 0;
    virtual int getSetTextureStageStateCalls() const = 0;
    virtual int getSetVertexShaderRequests() const = 0;
    virtual int getSetVertexShaderCalls() const = 0;
    virtual int getSetPixelShaderRequests() const = 0;
    virtual int getSetPixelShaderCalls() const = 0;
    virtual float getFrameTime() const = 0;              // seconds
    virtual float getVertexBufferLockTime() const = 0;   // seconds
    virtual float getTriangleBufferLockTime() const = 0; // seconds
    virtual float getSwapTime() const = 0;               // seconds
};
