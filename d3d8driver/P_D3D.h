#pragma once

// One display adapter of the Direct3D 8 render driver. The plug-in's entry makes one per adapter; the
// constructor probes which device types the adapter offers and registers each usable one with the engine as
// an acceleration level, then the adapter itself as a driver. Once the engine initialises a level and opens a
// display mode, the object owns the IDirect3DDevice8, its depth surface and the render targets of maps, frames
// and presents, recovers from a lost device, and is the factory of the driver's device-side objects.
//
// The plug-in-wide statics (the Direct3D library, its IDirect3D8 object, the CPU driver) and the render-state
// cache are shared by every adapter; only the initialised one uses the cache. Main thread only.

#include "P_Driver.h"

#include "d3d8.h"
#include "winbase.h"

#include <cstdint>
#include <vector>

class P_D3DCPUDriver;
class P_D3DDriverCaps;
class P_D3DIndexBufferManager;
class P_D3DMap;
class P_D3DVertexBufferManager;
template <class T> class M_Matrix4Template;

class P_D3D : public P_Driver
{
public:
    using Direct3DCreateFunction = IDirect3D8* (*)(UINT sdkVersion);

    static HMODULE m_d3d8Library;
    static Direct3DCreateFunction m_direct3DCreate;
    static IDirect3D8* m_direct3D;
    static P_D3DCPUDriver* m_cpuDriver;

    // Releases the Direct3D object and unloads its library; safe to call twice. Answers false, which is what
    // the entry returns on most failure paths.
    static bool deinitialize();

    // Probes and registers; isLinked tells the entry whether to keep the object (some level was registered).
    // Throws P_DriverException when the adapter cannot be queried.
    explicit P_D3D(UINT adapter);
    // Makes no Direct3D call: the engine deletes drivers after their display mode is closed, possibly after
    // the plug-in released Direct3D.
    ~P_D3D() override;

    UINT getAdapter() const { return m_adapter; }
    IDirect3DDevice8* getD3DDevice() const { return m_device; }
    const P_D3DDriverCaps* getD3DDriverCaps() const { return m_driverCaps; }
    P_D3DVertexBufferManager* getVBManager() const { return m_vbManager; }
    P_D3DIndexBufferManager* getIBManager() const { return m_ibManager; }
    const D3DPRESENT_PARAMETERS& getPresentParameters() const { return m_presentParameters; }

    // The engine's accessors of the open mode share names with the format tables below.
    using P_Driver::getMultiSampleType;
    using P_Driver::getRefreshRate;
    using P_Driver::getZBufferFormat;

    // Format tables by Direct3D format number; formats not listed give 0.
    static int getBitsPerPixel(D3DFORMAT format);
    static std::uint32_t getAlphaMask(D3DFORMAT format);
    static std::uint32_t getRedMask(D3DFORMAT format);
    static std::uint32_t getGreenMask(D3DFORMAT format);
    static std::uint32_t getBlueMask(D3DFORMAT format);
    static std::uint32_t getZMask(D3DFORMAT format);
    static std::uint32_t getStencilMask(D3DFORMAT format);
    static P_TextureFormat getTextureFormat(D3DFORMAT format);
    static P_ZBufferFormat getZBufferFormat(D3DFORMAT format);
    // The engine's multisample setting and refresh rate in Direct3D terms.
    static D3DMULTISAMPLE_TYPE getMultiSampleType(int engineType);
    static UINT getRefreshRate(int engineRate);

    // Throws P_DriverException_DirectDrawError with "context : error name".
    [[noreturn]] static void raiseDirectDrawError(const char* context, HRESULT hr);

    // Picks the texture format of each of the engine's colour formats from the mode's list and ORs the
    // format flags; then the mode's listing through the runtime-verbose output.
    static void chooseColorFormats(P_DisplayMode& mode);
    static void verboseDisplayMode(const P_DisplayMode& mode);

    // A bump texture's level 0 from a height map (32-bit pixels, the height in the first byte), in one of the
    // six bump formats, rows `pitch` bytes apart.
    static void writeBumpTexels(D3DFORMAT format, const unsigned char* pixels, int width, int height, void* bits,
                                int pitch);

    // The stream declaration of a vertex shader for vertices of that format.
    static std::vector<DWORD> buildShaderDeclaration(P_VertexFormat format);

    static void convertMatrix(D3DMATRIX& destination, const M_Matrix4x3Template<float>& source);
    static void convertMatrix(D3DMATRIX& destination, const M_Matrix4Template<float>& source);

    // The render-state cache: calls whose value the device already has are skipped (answer 0).
    void resetDriver() override;
    long setRenderState(unsigned state, unsigned value) override;
    long setTextureStageState(unsigned stage, unsigned type, unsigned value) override;
    long setTransform(unsigned state, const float matrix[16]) override;
    long validateDevice(unsigned* passes) override;
    void applyD3DStateInfo() override;
    void resetD3DStateInfo() override;
    long setVertexShader(unsigned handle) override;
    long setPixelShader(unsigned handle) override;
    int getAPI_ID() override;
    P_OutputPrimitive* createOutputPrimitive() override;

    // The material and shader factories (public, as the engine's material calls them through its base).
    P_DeviceMaterialInfo* DRV_createDeviceMaterialInfo(P_MaterialInfo* info) override;
    P_DeviceDependentVertexShader* DRV_createVertexShader(const char* source, P_VertexFormat format) override;
    P_DeviceDependentPixelShader* DRV_createPixelShader(const char* source) override;

    // Pixels into and out of one level of a map's texture, converted from and to the caller's format.
    void DRV_convertMap(P_Map* map, int level, const P_TextureFormat& format, void* pixels, int pitch, int width,
                        int height) override;
    void DRV_unconvertMap(P_Map* map, int level, const P_TextureFormat& format, void* pixels, int pitch, int width,
                          int height) override;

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
    void DRV_addToTextureMemory(P_Map* map) override;
    void DRV_removeFromTextureMemory(P_Map* map) override;
    P_DriverMap* DRV_createDriverMap() override;

private:
    void probe();
    void probeDeviceType(D3DDEVTYPE type, const char* heading, const char* name, HWAccelerationID id, bool certified);
    // The capability test of one device type: a new record, or null when the type is unusable.
    P_D3DDriverCaps* testDriverCaps(D3DDEVTYPE type, const D3DCAPS8& caps);
    void linkDisplayModes(P_D3DDriverCaps& record, D3DDEVTYPE type);
    void linkModeFormats(const P_D3DDriverCaps& record, P_DisplayMode& mode, D3DDEVTYPE type, D3DFORMAT modeFormat,
                         bool windowed);
    bool hasTextureAlpha(D3DDEVTYPE type, D3DFORMAT modeFormat);
    bool hasCompressedTextures(D3DDEVTYPE type, D3DFORMAT modeFormat);
    bool isTextureFormatSupported(D3DDEVTYPE type, DWORD usage, D3DFORMAT adapterFormat, D3DFORMAT format);
    bool isDepthFormatSupported(D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                D3DFORMAT depthFormat);

    static P_D3DMap* driverMapOf(P_Map* map);
    D3DPOOL texturePool() const;
    unsigned allocateDds(P_Map* map, const G_Image& image);
    unsigned allocateRenderTarget(P_Map* map);
    void createRenderTargets();
    void releaseRenderTargets();
    HRESULT createAndLoadTexture(IDirect3DBaseTexture8** out, const G_Image* image, P_Map* map, D3DPOOL pool,
                                 D3DFORMAT format);
    HRESULT loadLevels(IDirect3DCubeTexture8* cube, IDirect3DTexture8* texture, int face, const G_Image& image,
                       P_Map* map);
    HRESULT createVolumeFromDds(IDirect3DBaseTexture8** out, const G_Image& image, P_Map* map, D3DPOOL pool);
    HRESULT createBumpTexture(IDirect3DBaseTexture8** out, const G_Image& image, P_Map* map);
    void copyLevel(P_Map* map, int level, const P_TextureFormat& format, void* pixels, int pitch, int width, int height,
                   bool intoTexture);

    void selectDeviceType(DWORD& behaviourFlags);
    void createDevice(DWORD behaviourFlags, bool retryOutOfVideoMemory, const char* failureContext);
    void fillCommonParameters();
    void createBuffers();
    void deleteBuffers();
    D3DFORMAT depthFormatInUse() const;

    UINT m_adapter;
    IDirect3DDevice8* m_device = nullptr;
    IDirect3DSurface8* m_depthSurface = nullptr;
    D3DPRESENT_PARAMETERS m_presentParameters{};
    D3DDEVTYPE m_deviceType = D3DDEVTYPE_HAL;
    P_D3DDriverCaps* m_driverCaps = nullptr; // observed: the engine's acceleration level owns it
    P_D3DVertexBufferManager* m_vbManager = nullptr;
    P_D3DIndexBufferManager* m_ibManager = nullptr;
    bool m_buffersCreated = false;
    bool m_inScene = false;
};
