#pragma once

// The device: presentation parameters and the implicit back buffers, the render and texture-stage state, the
// resources it made and their share of video memory, scenes, lost-device handling and Reset. The state lives in
// a D3D8_DeviceState that tests read through D3D8_Test. Methods are split by topic over D3D8_Device*.cpp.

#include "D3D8_FrameRepeat.h"
#include "D3D8_Object.h"
#include "D3D8_Surface.h"
#include "D3D8_Renderer.h"
#include "d3d8test.h"

#include <atomic>

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

class D3D8_BufferCore;
class D3D8_Direct3D;
class D3D8_Renderer;
class D3D8_Resource;
class D3D8_SurfaceTexture;
struct D3D8_Adapter;
struct D3D8_PixelShader;
struct D3D8_VertexShader;

class D3D8_Device final : public D3D8_Object<IDirect3DDevice8>, public D3D8_SurfaceOwner
{
public:
    static HRESULT create(D3D8_Direct3D& direct3D, UINT adapter, HWND focusWindow, DWORD behaviorFlags,
                          D3DPRESENT_PARAMETERS& parameters, IDirect3DDevice8** device);

    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT ResourceManagerDiscardBytes(DWORD bytes) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* presentationParameters) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const RGNDATA* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** backBufferSurface) override;
    void SetGammaRamp(DWORD flags, const D3DGAMMARAMP* ramp) override;

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override;
    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DVolumeTexture8** volumeTexture) override;
    HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture8** cubeTexture) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** vertexBuffer) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer8** indexBuffer) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      IDirect3DSurface8** surface) override;
    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) override;

    HRESULT GetFrontBuffer(IDirect3DSurface8* destinationSurface) override;
    HRESULT SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* newZStencil) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface8** zStencilSurface) override;

    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL8* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT SetClipPlane(DWORD index, const float* plane) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT ValidateDevice(DWORD* numPasses) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, UINT minIndex, UINT numVertices, UINT startIndex,
                                 UINT primitiveCount) override;

    HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD usage) override;
    HRESULT SetVertexShader(DWORD handle) override;
    HRESULT DeleteVertexShader(DWORD handle) override;
    HRESULT SetVertexShaderConstant(DWORD reg, const void* constantData, DWORD constantCount) override;
    HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* streamData, UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer8* indexData, UINT baseVertexIndex) override;
    HRESULT CreatePixelShader(const DWORD* function, DWORD* handle) override;
    HRESULT SetPixelShader(DWORD handle) override;
    HRESULT DeletePixelShader(DWORD handle) override;
    HRESULT SetPixelShaderConstant(DWORD reg, const void* constantData, DWORD constantCount) override;

    // For resources: registration, the video-memory account and the resource manager.
    void registerResource(D3D8_Resource& resource);
    void unregisterResource(D3D8_Resource& resource);
    void accountVideoMemory(std::int64_t bytes);
    void makeRoomFor(std::uint64_t bytes, const D3D8_Resource* keep); // evicts managed resources, oldest use first
    std::uint64_t frame() const { return m_frame; }
    D3D8_Renderer& renderer() { return *m_renderer; }
    // PreLoad: into video memory now.
    void preload(D3D8_SurfaceTexture& texture);
    void preload(D3D8_BufferCore& buffer, bool indices);

    // For D3D8_Test.
    const D3D8_DeviceState& state() const { return m_state; }
    void recordDrawCalls(bool on) { m_recordDraws = on; }
    const std::vector<D3D8_DrawCall>& drawCalls() const { return m_drawCalls; }
    void clearDrawCalls() { m_drawCalls.clear(); }
    std::vector<DWORD> recordedStates() const;
    std::vector<DWORD> recordedLights() const;
    void loseDevice();
    void regainDevice();

    // A resource's content is about to change: the clears and draws held back for a repeated frame that read it
    // are drawn first (D3D8_DeviceRepeat.cpp).
    void resourceChanging();
    std::uint64_t repeatedFrames() const { return m_repeatedFrames; }

    void surfaceLocking(D3D8_Surface& surface) override;
    void surfaceChanged(D3D8_Surface& surface) override;

private:
    enum class Cooperation
    {
        Operational,
        Lost,     // waiting for focus
        NotReset, // focus is back; Reset is due
    };

    D3D8_Device(D3D8_Direct3D& direct3D, UINT adapter, HWND window, DWORD behaviorFlags);
    ~D3D8_Device() override;

    const D3D8_Adapter& adapterInfo() const;
    HRESULT completeParameters(D3DPRESENT_PARAMETERS& parameters) const;
    HRESULT buildImplicitSurfaces();
    void releaseImplicitSurfaces();
    void resetState();
    void releaseBindings();
    bool resetBlocked() const;
    HRESULT checkAllocation(std::uint64_t videoBytes); // injected faults, then the budget
    HWND presentationWindow() const;
    void enterDisplayMode();
    void leaveDisplayMode();
    static int watchFocus(void* device, union SDL_Event* event);
    bool ownsResource(const D3D8_Resource* resource) const;
    bool ownsSurface(IDirect3DSurface8* surface) const;
    D3D8_Surface* currentRenderTarget() const;
    HRESULT checkDraw(UINT vertexEnd) const;
    // The shaders of the current handles; null for a vertex format and pixel shader 0.
    const D3D8_VertexShader* vertexShaderInUse() const;
    const D3D8_PixelShader* pixelShaderInUse() const;
    void touchBoundTextures();
    // The library's own resource behind a texture interface (2D, cube or volume); null for none.
    static D3D8_Resource* textureResource(IDirect3DBaseTexture8* texture);

    // Frames that repeat the frames before them (D3D8_DeviceRepeat.cpp). While a frame may still repeat the last
    // one, its clears and draws are held back with the state they were made in; they are drawn when the frame
    // departs from the last one, or before anything could change what they read, and dropped when the frame is
    // presented as a repeat, which then shows nothing new.
    struct HeldOperation
    {
        D3D8_DeviceState state;
        bool draw;
        D3D8_Renderer::DrawCall call;
        const D3D8_VertexShader* vertexShader;
        const D3D8_PixelShader* pixelShader;
        std::vector<D3DRECT> rects; // a clear's; none for the whole viewport
        DWORD flags;
        D3DCOLOR color;
        float z;
        DWORD stencil;
    };
    // What each call's values are mixed into the digest with, so that two calls never read as one.
    enum NoteTag : DWORD
    {
        kNoteTransform = 1,
        kNoteViewport,
        kNoteMaterial,
        kNoteLight,
        kNoteLightEnable,
        kNoteClipPlane,
        kNoteRenderState,
        kNoteStageState,
        kNoteTexture,
        kNoteStream,
        kNoteIndices,
        kNoteVertexShader,
        kNoteDeleteVertexShader,
        kNoteVertexConstants,
        kNotePixelShader,
        kNoteDeletePixelShader,
        kNotePixelConstants,
        kNoteGamma,
        kNoteClear,
        kNoteDraw,
        kNotePresent,
    };
    template <class... Values> void noteCall(NoteTag tag, const Values&... values)
    {
        m_repeat.mixValues(tag, values...);
    }
    void noteResource(const D3D8_Resource* resource);
    void noteTexture(IDirect3DBaseTexture8* texture);
    // The frames in a row with one digest a frame needs before it to repeat the last: with a flipped back
    // buffer, the buffer drawn into next must hold the same picture too.
    unsigned runNeeded() const;
    bool holdsOperation();
    HRESULT clearOrHold(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil);
    HRESULT drawOrHold(const D3D8_Renderer::DrawCall& call);
    void hold(HeldOperation&& operation);
    void drawHeld();
    void dropHeld();
    bool presentsRepeat(const RECT* sourceRect, const RECT* destRect, struct SDL_Window* window, int interval);
    void waitForRetrace(struct SDL_Window* window, int interval) const;
    static int watchWindow(void* device, union SDL_Event* event);

    D3D8_Direct3D& m_direct3D; // the device holds a reference
    UINT m_adapter;
    HWND m_window;
    DWORD m_behaviorFlags;
    D3DPRESENT_PARAMETERS m_parameters{};
    Cooperation m_cooperation = Cooperation::Operational;
    bool m_inScene = false;
    std::vector<D3D8_Surface*> m_backBuffers; // the device holds one reference on each
    D3D8_Surface* m_autoDepth = nullptr;      // likewise; null without an automatic depth buffer
    std::unique_ptr<D3D8_Renderer> m_renderer;
    bool m_watchingFocus = false;
    D3D8_DeviceState m_state{};
    bool m_recordDraws = false;
    std::vector<D3D8_DrawCall> m_drawCalls;
    std::unordered_set<D3D8_Resource*> m_resources;
    std::uint64_t m_videoBytes = 0;
    std::uint64_t m_frame = 1;
    // Handles are odd and never reused, so a handle never equals a vertex format nor names a deleted shader.
    std::map<DWORD, std::unique_ptr<D3D8_VertexShader>> m_vertexShaders;
    std::map<DWORD, std::unique_ptr<D3D8_PixelShader>> m_pixelShaders;
    DWORD m_nextShaderHandle = 1;
    D3D8_FrameRepeat m_repeat;
    bool m_holding = false; // this frame's clears and draws are held back
    std::vector<HeldOperation> m_held;
    std::uint64_t m_repeatedFrames = 0;
    std::uint64_t m_lastPresentation = 0; // the performance counter at the last presentation, shown or repeated
    std::atomic<bool> m_windowChanged{false}; // shown, exposed or resized since the last presentation
    bool m_watchingWindow = false;
};
