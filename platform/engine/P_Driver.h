#pragma once

// A render driver: one display adapter of a render-driver plug-in. The plug-in derives from this class,
// registers its acceleration levels and itself from its constructor (linkHWAccelerationLevel, linkDriver) and
// implements the DRV_ operations and the factories; the engine owns the object from then on (P_Device deletes
// it before it unloads the plug-in). The game selects one driver, initialises it with one acceleration level,
// opens a display mode and brackets its frames through the public operations. Main thread only.

#include "P_WindowTypes.h"

#include "G_Color.h"
#include "M_Matrix4x3Template.h"
#include "O_String.h"

#include <cstdint>
#include <memory>
#include <vector>

class G_Image;
class P_CPUDriver;
class P_DeviceDependentPixelShader;
class P_DeviceDependentVertexShader;
class P_DeviceMaterialInfo;
class P_Device;
class P_DisplayMode;
class P_DriverCaps;
class P_DriverMap;
class P_Map;
class P_MaterialInfo;
class P_OutputPrimitive;
class P_VertexFormat;
struct P_TextureFormat;
struct P_ZBufferFormat;

class P_Driver
{
public:
    enum HWAccelerationID
    {
        HWACCELERATION_REFERENCE = 0,
        HWACCELERATION_SOFTWARE = 2,
        HWACCELERATION_HAL = 3,
        HWACCELERATION_HAL_TNL = 4,
        HWACCELERATION_HAL_PURE_TNL = 5,
    };

    enum ClearingMode
    {
        CLEAR_NOTHING = 0,
        CLEAR_DEPTH = 1,
        CLEAR_COLOR = 2,
        CLEAR_COLOR_AND_DEPTH = 3,
    };

    // The driver's life: not initialised, initialised for inspection (no level), initialised with a level,
    // display mode open.
    enum State
    {
        STATE_NONE = 0,
        STATE_INSPECTION = 1,
        STATE_INITIALIZED = 2,
        STATE_DISPLAY_MODE = 3,
    };

    // One way the adapter can draw; owns its capability record.
    class P_HWAccelerationLevel
    {
    public:
        P_HWAccelerationLevel(const char* name, HWAccelerationID id, P_DriverCaps* caps);
        ~P_HWAccelerationLevel();
        P_HWAccelerationLevel(const P_HWAccelerationLevel&) = delete;
        P_HWAccelerationLevel& operator=(const P_HWAccelerationLevel&) = delete;

        const char* getName() const { return m_name.c_str(); }
        HWAccelerationID getID() const { return m_id; }
        const P_DriverCaps* getDriverCaps() const { return m_caps.get(); }

    private:
        std::os m_name;
        HWAccelerationID m_id;
        std::unique_ptr<P_DriverCaps> m_caps;
    };

    // The driver in use (initialised), or null.
    static P_Driver* m_initializedDriver;

    P_Driver();
    virtual ~P_Driver();
    P_Driver(const P_Driver&) = delete;
    P_Driver& operator=(const P_Driver&) = delete;

    // Registration, called by the plug-in's constructor. The level keeps the record (takes ownership).
    void linkHWAccelerationLevel(const char* name, HWAccelerationID id, P_DriverCaps* caps);
    void linkDriver(const char* name, const char* description, const char* fileName, const char* versionText,
                    int driverId);
    bool isLinked() const { return m_linked; }

    const char* getName() const { return m_name.c_str(); }
    const char* getDescription() const { return m_description.c_str(); }
    const char* getFileName() const { return m_fileName.c_str(); }
    const char* getVersionText() const { return m_versionText.c_str(); }
    int getDriverID() const { return m_driverId; }
    P_Device* getDevice() const;

    const P_HWAccelerationLevel* getFirstHWAccelerationLevel() const;
    const P_HWAccelerationLevel* getNextHWAccelerationLevel(const P_HWAccelerationLevel* level) const;

    // Initialises the driver with one of its own levels, or with none to inspect it; another initialised
    // driver is deinitialised first. Throws P_DriverException_Failed for a level of another driver; the
    // driver's own failures propagate and leave it uninitialised.
    void init(const P_HWAccelerationLevel* level);
    // Closes the display mode, drops every device resource made through this driver, then the driver's own
    // state. Does nothing when not initialised.
    void deinit();
    int getState() const { return m_state; }
    const P_HWAccelerationLevel* getHWAccelerationLevel() const { return m_level; }
    // The current level's record; with none selected, the record of the highest linked level; null without
    // levels.
    const P_DriverCaps* getDriverCaps() const;

    // Opens a full-screen mode of the current level. zBufferFormat null takes the mode's first depth format;
    // a multisample type the mode lacks becomes P_DisplayMode::MULTISAMPLE_NONE. Throws
    // P_DriverException_Failed for a size the level does not list; the driver's failures propagate and leave
    // no mode open.
    void setFullscreenMode(HWND window, int width, int height, int bitsPerPixel, int frameBuffers, int refreshRate,
                           const P_ZBufferFormat* zBufferFormat, bool wBuffer, int multiSample, bool verticalSync,
                           bool lockableBackBuffer);
    // Opens a mode that renders into the window at that size; throws P_DriverException_Failed when the level
    // cannot render into a window.
    void setWindowMode(HWND window, int width, int height, const P_ZBufferFormat* zBufferFormat, bool wBuffer,
                       int multiSample, bool lockableBackBuffer);
    // Closes the open mode: textures on the device are released first (the maps keep their pixels).
    void restoreDisplayMode();
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    bool isFullscreen() const { return m_fullscreen; }

    void beginScene(); // throws P_DriverException_Failed without an open display mode
    void endScene();
    bool isInScene() const { return m_inScene; }
    void swapScreen(); // the time it takes goes to P_Statistics::m_swapTime
    void clearScreen(ClearingMode mode, const G_Color& color);
    void clearScreen(const RECT& rect, const G_Color& color, ClearingMode mode); // real pixels
    void setGamma(float gamma);
    float getGamma() const { return m_gamma; }
    void setFillMode(bool solid);
    // The front buffer into the image, which is first sized to the driver's width and height.
    void getScreenShot(G_Image& image);
    void getBackBufferImage(G_Image& image);
    // Writes the front buffer as a TGA file; throws G_ImageWriterException when the file cannot be written.
    void saveScreenShot(const char* fileName);
    void clearTextureMemory();
    // Draws into a validated render-target map from now on, or into the back buffer again with null.
    void setRenderTarget(P_Map* map);
    // Rebuilds the device-side buffers without a new device.
    void resetDevice();

    // Pixel conversion between two uncompressed mask-described formats (any of 8, 16, 24, 32 bits); a
    // channel the source lacks becomes 0, alpha 255.
    static void convertTexture(const P_TextureFormat& destinationFormat, void* destination, int destinationPitch,
                               const P_TextureFormat& sourceFormat, const void* source, int sourcePitch, int width,
                               int height);

    // What the plug-in reads of the open mode.
    const P_DisplayMode* getDisplayMode() const { return m_displayMode; }
    const P_ZBufferFormat* getZBufferFormat() const { return m_zBufferFormat; }
    int getFrameBufferCount() const { return m_frameBuffers; }
    int getMultiSampleType() const { return m_multiSample; }
    int getRefreshRate() const { return m_refreshRate; }
    bool isWBufferRequested() const { return m_wBuffer; }
    void clearWBufferRequest() { m_wBuffer = false; } // the driver cannot honour it
    bool isVerticalSync() const { return m_verticalSync; }
    bool isLockableBackBuffer() const { return m_lockableBackBuffer; }
    P_Map* getRenderTarget() const { return m_renderTarget; }
    HWND getWindow() const { return m_window; }
    int getDithering() const { return m_dithering; } // dithering is on while below 3

    // The plug-in's state cache and factories.
    virtual void resetDriver() = 0;
    virtual long setRenderState(unsigned state, unsigned value) = 0;
    virtual long setTextureStageState(unsigned stage, unsigned type, unsigned value) = 0;
    virtual long setTransform(unsigned state, const float matrix[16]) = 0;
    virtual long validateDevice(unsigned* passes) = 0;
    virtual void applyD3DStateInfo() = 0;
    virtual void resetD3DStateInfo() = 0;
    virtual long setVertexShader(unsigned handle) = 0;
    virtual long setPixelShader(unsigned handle) = 0;
    virtual int getAPI_ID() = 0;
    virtual P_OutputPrimitive* createOutputPrimitive() = 0; // caller owns the result

protected:
    virtual void DRV_beginScene() = 0;
    virtual void DRV_endScene() = 0;
    virtual void DRV_init(int reserved, const P_HWAccelerationLevel* level) = 0;
    virtual void DRV_deinit() = 0;
    virtual void DRV_setFullscreen(int reserved) = 0;
    virtual void DRV_setWindow(int reserved) = 0;
    virtual void DRV_freeMode() = 0;
    virtual void DRV_clearBuffer(const G_Color& color, const RECT& rect, ClearingMode mode) = 0;
    virtual void DRV_getScreen(G_Image* image, const RECT& rect) = 0;
    virtual void DRV_getBackBuffer(G_Image* image, const RECT& rect) = 0;
    virtual void DRV_swapBuffer(const RECT& rect) = 0;
    virtual void DRV_setViewport(const RECT& rect, float minZ, float maxZ) = 0;
    virtual void DRV_setFillMode(bool solid) = 0;
    virtual void DRV_setGamma() = 0;
    virtual unsigned DRV_getAvailableTextureMemory() = 0; // 0xFFFFFFFF: unknown
    virtual unsigned DRV_getTotalTextureMemory() = 0;
    virtual unsigned DRV_getAvailableVideoMemory() = 0;
    virtual unsigned DRV_getTotalVideoMemory() = 0;
    virtual void DRV_clearTextureMemory() = 0;
    virtual void DRV_setRenderTarget(P_Map* map) = 0;
    virtual void DRV_setViewMatrix(const M_Matrix4x3Template<float>& worldToCamera) = 0;
    // Creates the device texture of a map from the image; returns the bytes it uses.
    virtual unsigned DRV_allocateMap(P_Map* map, G_Image* image) = 0;
    virtual void DRV_deallocateMap(P_Map* map) = 0;
    virtual void DRV_convertMap(P_Map* map, int level, const P_TextureFormat& format, void* pixels, int pitch,
                                int width, int height) = 0;
    virtual void DRV_unconvertMap(P_Map* map, int level, const P_TextureFormat& format, void* pixels, int pitch,
                                  int width, int height) = 0;
    virtual void DRV_addToTextureMemory(P_Map* map) = 0;
    virtual void DRV_removeFromTextureMemory(P_Map* map) = 0;
    virtual P_DriverMap* DRV_createDriverMap() = 0;                                       // caller owns
    virtual P_DeviceMaterialInfo* DRV_createDeviceMaterialInfo(P_MaterialInfo* info) = 0; // caller owns
    virtual P_DeviceDependentVertexShader* DRV_createVertexShader(const char* source, P_VertexFormat format) = 0;
    virtual P_DeviceDependentPixelShader* DRV_createPixelShader(const char* source) = 0;

    // Engine objects call the DRV_ operations of the driver that made their device data.
    friend class P_Map;
    friend class P_Material;
    friend class P_Camera;
    friend class P_Scene;

private:
    void openMode(bool fullscreen, HWND window, int width, int height, const P_DisplayMode* mode,
                  const P_ZBufferFormat* zBufferFormat, bool wBuffer, int multiSample, int frameBuffers,
                  int refreshRate, bool verticalSync, bool lockableBackBuffer);
    void releaseDeviceResources();
    RECT fullRect() const;

    std::os m_name;
    std::os m_description;
    std::os m_fileName;
    std::os m_versionText;
    int m_driverId = 0;
    bool m_linked = false;
    std::vector<std::unique_ptr<P_HWAccelerationLevel>> m_levels;

    int m_state = STATE_NONE;
    const P_HWAccelerationLevel* m_level = nullptr;
    const P_DisplayMode* m_displayMode = nullptr;
    const P_ZBufferFormat* m_zBufferFormat = nullptr;
    HWND m_window = nullptr;
    int m_width = 0;
    int m_height = 0;
    bool m_fullscreen = false;
    int m_frameBuffers = 2;
    int m_refreshRate = -1;
    int m_multiSample = 1;
    bool m_wBuffer = false;
    bool m_verticalSync = false;
    bool m_lockableBackBuffer = false;
    int m_dithering = 0;
    float m_gamma = 1.0f;
    bool m_inScene = false;
    P_Map* m_renderTarget = nullptr;
};
