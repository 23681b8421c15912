/*
 * Implements the life of a Direct3D 8 device on top of an SDL window and a renderer: creation,
 * Reset, presentation, loss on focus change and the video memory budget. create and Reset share
 * one path: completeParameters checks and fills in the request, buildImplicitSurfaces makes the
 * back buffers and depth buffer, then the state is reset and the display mode taken. m_cooperation
 * goes from Operational to Lost when focus goes, to NotReset when it returns, and back to
 * Operational through a successful Reset. Resources register themselves in m_resources, which
 * Reset, eviction and destruction walk.
 */
#include "D3D8_Device.h"

#include "D3D8_Buffer.h"
#include "D3D8_Caps.h"
#include "D3D8_Direct3D.h"
#include "D3D8_Faults.h"
#include "D3D8_Renderer.h"
#include "D3D8_Resource.h"
#include "D3D8_ShaderTranslate.h"
#include "D3D8_Texture.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace {
constexpr UINT kMaxBackBuffers = 3;

// Window handles in this code are SDL_Window pointers in another type, so the cast just restores
// the type.
SDL_Window* sdlWindow(HWND window)
{
    return reinterpret_cast<SDL_Window*>(window);
}

bool validInterval(UINT interval)
{
    return interval == D3DPRESENT_INTERVAL_DEFAULT || interval == D3DPRESENT_INTERVAL_ONE ||
           interval == D3DPRESENT_INTERVAL_IMMEDIATE;
}
} // namespace

// Builds the device in stages and hands it out when every stage has succeeded. Until then neither
// the caller's parameters nor the device pointer is written, and a failure after construction
// releases the half-built device.
HRESULT D3D8_Device::create(D3D8_Direct3D& direct3D, UINT adapter, HWND focusWindow, DWORD behaviorFlags,
                            D3DPRESENT_PARAMETERS& parameters, IDirect3DDevice8** device)
{
    const DWORD processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                              D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
    // Exactly one kind of vertex processing; no pure device, as the capabilities say.
    if (std::popcount(processing) != 1 || (behaviorFlags & D3DCREATE_PUREDEVICE))
        return D3DERR_INVALIDCALL;
    if (const HRESULT fault = D3D8_Faults::nextAllocation(); FAILED(fault))
        return fault;
    D3D8_Device* created = nullptr;
    try {
        created = new D3D8_Device(direct3D, adapter, focusWindow, behaviorFlags);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    D3DPRESENT_PARAMETERS completed = parameters;
    HRESULT hr = created->completeParameters(completed);
    if (SUCCEEDED(hr)) {
        // The parameters must be stored first: presentationWindow reads hDeviceWindow from them,
        // and buildImplicitSurfaces takes its sizes and formats from them.
        created->m_parameters = completed;
        created->m_renderer = D3D8_Renderer::create(created->presentationWindow());
        hr = created->m_renderer ? created->buildImplicitSurfaces() : D3DERR_NOTAVAILABLE;
    }
    if (FAILED(hr)) {
        created->Release();
        return hr;
    }
    parameters = completed;
    created->resetState();
    created->enterDisplayMode();
    // SDL keeps the bare device pointer, so the flag set next makes the destructor take the watch
    // away again.
    SDL_AddEventWatch(&D3D8_Device::watchWindow, created);
    created->m_watchingWindow = true;
    *device = created;
    return D3D_OK;
}

D3D8_Device::D3D8_Device(D3D8_Direct3D& direct3D, UINT adapter, HWND window, DWORD behaviorFlags)
    : m_direct3D(direct3D), m_adapter(adapter), m_window(window), m_behaviorFlags(behaviorFlags)
{
    // The device reads its adapter data through this object, so it holds a reference until the end
    // of its destructor.
    m_direct3D.AddRef();
}

D3D8_Device::~D3D8_Device()
{
    dropHeld();
    // The watches go first, so that SDL cannot call back into a device that is being taken apart.
    if (m_watchingWindow)
        SDL_DelEventWatch(&D3D8_Device::watchWindow, this);
    leaveDisplayMode();
    // OpenGL objects are released in the current context, so this device's context must be current
    // before the surfaces go. The renderer is missing if creation failed early.
    if (m_renderer)
        m_renderer->makeCurrent();
    releaseBindings();
    releaseImplicitSurfaces();
    // What the caller still holds outlives the device: it keeps its memory but no longer draws.
    const std::vector<D3D8_Resource*> survivors(m_resources.begin(), m_resources.end());
    // The loop runs over a copy, so m_resources may change while a resource is being orphaned.
    for (D3D8_Resource* resource : survivors)
        resource->orphan();
    m_resources.clear();
    // The renderer goes after the resources, which give their video copies back through it.
    m_renderer.reset();
    m_direct3D.Release();
}

HWND D3D8_Device::presentationWindow() const
{
    return m_parameters.hDeviceWindow ? m_parameters.hDeviceWindow : m_window;
}

// A full-screen device with a window takes the display mode and watches the window's focus: losing it loses the
// device, as on Windows. Windowed devices are never lost.
void D3D8_Device::enterDisplayMode()
{
    SDL_Window* window = sdlWindow(presentationWindow());
    if (!window || m_parameters.Windowed)
        return;
    // A refresh rate of 0 leaves the choice to SDL.
    SDL_DisplayMode mode{SDL_PIXELFORMAT_RGB888, int(m_parameters.BackBufferWidth), int(m_parameters.BackBufferHeight),
                         int(m_parameters.FullScreen_RefreshRateInHz), nullptr};
    // The mode must be set before the switch, because SDL_WINDOW_FULLSCREEN uses the mode stored
    // for the window.
    SDL_SetWindowDisplayMode(window, &mode);
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN);
    SDL_AddEventWatch(&D3D8_Device::watchFocus, this);
    m_watchingFocus = true;
}

void D3D8_Device::leaveDisplayMode()
{
    // m_watchingFocus also records that the display mode was taken, so for a windowed device this
    // does nothing.
    if (!m_watchingFocus)
        return;
    // Taking the watch away before the switch keeps focus events caused by the switch itself from
    // losing the device.
    SDL_DelEventWatch(&D3D8_Device::watchFocus, this);
    m_watchingFocus = false;
    if (SDL_Window* window = sdlWindow(presentationWindow()))
        SDL_SetWindowFullscreen(window, 0);
}

// SDL reports the events of every window here, so those of other windows are passed over. The
// result has no effect, as SDL ignores what an event watch returns.
int D3D8_Device::watchFocus(void* device, SDL_Event* event)
{
    auto* self = static_cast<D3D8_Device*>(device);
    if (event->type != SDL_WINDOWEVENT ||
        event->window.windowID != SDL_GetWindowID(sdlWindow(self->presentationWindow())))
        return 0;
    switch (event->window.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST:
    case SDL_WINDOWEVENT_MINIMIZED:
        self->loseDevice();
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_RESTORED:
        self->regainDevice();
        break;
    default:
        break;
    }
    return 0;
}

void D3D8_Device::preload(D3D8_SurfaceTexture& texture)
{
    texture.makeResident(m_frame);
    // Textures of other pools, and those with more than one face, are just made resident here.
    if (texture.pool() == D3DPOOL_MANAGED && texture.faceCount() == 1)
        m_renderer->prepareTexture(texture);
}

void D3D8_Device::preload(D3D8_BufferCore& buffer, bool indices)
{
    buffer.makeResident(m_frame);
    m_renderer->prepareBuffer(buffer, indices);
}

const D3D8_Adapter& D3D8_Device::adapterInfo() const
{
    return *m_direct3D.adapter(m_adapter);
}

// Checks the request and fills in what the caller left at zero. It changes p even when it then
// refuses, so create and Reset pass a copy and write it back on success.
HRESULT D3D8_Device::completeParameters(D3DPRESENT_PARAMETERS& p) const
{
    if (p.BackBufferCount == 0)
        p.BackBufferCount = 1;
    // The range runs from DISCARD to COPY, so a swap effect of 0 and COPY_VSYNC are both refused.
    if (p.BackBufferCount > kMaxBackBuffers || p.MultiSampleType != D3DMULTISAMPLE_NONE ||
        p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY)
        return D3DERR_INVALIDCALL;
    if (p.EnableAutoDepthStencil && !D3D8_Caps::isDepthFormat(p.AutoDepthStencilFormat))
        return D3DERR_INVALIDCALL;
    const D3D8_Adapter& adapter = adapterInfo();
    if (p.Windowed) {
        const HWND window = p.hDeviceWindow ? p.hDeviceWindow : m_window;
        // Each missing dimension is taken from the window on its own: with a 640x480 window, a
        // request of 0x300 becomes 640x300. Without a window a zero stays and is refused by the
        // last check.
        if ((p.BackBufferWidth == 0 || p.BackBufferHeight == 0) && window) {
            int width = 0, height = 0;
            SDL_GetWindowSize(sdlWindow(window), &width, &height);
            if (p.BackBufferWidth == 0)
                p.BackBufferWidth = UINT(std::max(width, 1));
            if (p.BackBufferHeight == 0)
                p.BackBufferHeight = UINT(std::max(height, 1));
        }
        // A windowed device shows its frames on the desktop, so it may ask for neither a refresh
        // rate nor an interval.
        if (p.FullScreen_RefreshRateInHz != 0 || p.FullScreen_PresentationInterval != 0 ||
            !m_direct3D.acceptsDeviceType(adapter, adapter.desktop.Format, p.BackBufferFormat, true))
            return D3DERR_INVALIDCALL;
    } else {
        // Display modes have no alpha, so an A8R8G8B8 back buffer is looked up as X8R8G8B8.
        const D3DFORMAT display = p.BackBufferFormat == D3DFMT_A8R8G8B8 ? D3DFMT_X8R8G8B8 : p.BackBufferFormat;
        // Width, height and format must match a listed mode exactly; a refresh rate of 0 matches
        // any rate.
        const bool listed = std::any_of(adapter.modes.begin(), adapter.modes.end(), [&](const D3DDISPLAYMODE& m) {
            return m.Width == p.BackBufferWidth && m.Height == p.BackBufferHeight && m.Format == display &&
                   (p.FullScreen_RefreshRateInHz == 0 || p.FullScreen_RefreshRateInHz == m.RefreshRate);
        });
        if (!listed || !validInterval(p.FullScreen_PresentationInterval))
            return D3DERR_INVALIDCALL;
    }
    if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0 || p.BackBufferWidth > D3D8_Caps::kMaxTextureSize ||
        p.BackBufferHeight > D3D8_Caps::kMaxTextureSize)
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

// Makes either all implicit surfaces or none: each failure, a thrown exception included, releases
// those already made before the error is returned.
HRESULT D3D8_Device::buildImplicitSurfaces()
{
    const D3DPRESENT_PARAMETERS& p = m_parameters;
    try {
        const bool lockable = (p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
        for (UINT i = 0; i < p.BackBufferCount; ++i) {
            m_backBuffers.push_back(
                D3D8_Surface::create(this,
                                     {D3D8_Surface::Role::BackBuffer, p.BackBufferWidth, p.BackBufferHeight,
                                      p.BackBufferFormat, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, lockable},
                                     this));
            if (!m_renderer->allocateColourTarget(*m_backBuffers.back())) {
                releaseImplicitSurfaces();
                return D3DERR_OUTOFVIDEOMEMORY;
            }
        }
        if (p.EnableAutoDepthStencil) {
            m_autoDepth =
                D3D8_Surface::create(this,
                                     {D3D8_Surface::Role::AutoDepth, p.BackBufferWidth, p.BackBufferHeight,
                                      p.AutoDepthStencilFormat, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, false},
                                     this);
            if (!m_renderer->allocateDepth(*m_autoDepth)) {
                releaseImplicitSurfaces();
                return D3DERR_OUTOFVIDEOMEMORY;
            }
        }
    } catch (...) {
        releaseImplicitSurfaces();
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

// The list and the depth pointer are emptied as well, so calling this again, as the destructor
// does after a failed build, does nothing.
void D3D8_Device::releaseImplicitSurfaces()
{
    for (D3D8_Surface* surface : m_backBuffers)
        surface->releaseFromDevice();
    m_backBuffers.clear();
    if (m_autoDepth)
        m_autoDepth->releaseFromDevice();
    m_autoDepth = nullptr;
}

// Reset refuses while the caller still holds anything of the default pool, or any reference on the implicit
// surfaces, exactly as Direct3D does: those would not survive the new back buffers.
bool D3D8_Device::resetBlocked() const
{
    // Managed and system memory resources do not block, as they keep their contents outside the
    // default pool.
    for (const D3D8_Resource* resource : m_resources) {
        const auto* surface = dynamic_cast<const D3D8_Surface*>(resource);
        const bool implicit = surface && (surface->role() == D3D8_Surface::Role::BackBuffer ||
                                          surface->role() == D3D8_Surface::Role::AutoDepth);
        if (!implicit && resource->pool() == D3DPOOL_DEFAULT)
            return true;
        if (implicit && surface->references() > 0)
            return true;
    }
    return false;
}

HRESULT D3D8_Device::TestCooperativeLevel()
{
    switch (m_cooperation) {
    case Cooperation::Lost:
        return D3DERR_DEVICELOST;
    case Cooperation::NotReset:
        return D3DERR_DEVICENOTRESET;
    default:
        return D3D_OK;
    }
}

UINT D3D8_Device::GetAvailableTextureMem()
{
    const std::uint64_t budget = D3D8_Faults::textureMemoryBudget();
    // A budget below the current use reports 0 instead of wrapping round, and the next line caps
    // larger amounts at what 32 bits can hold.
    const std::uint64_t available = budget > m_videoBytes ? budget - m_videoBytes : 0;
    return UINT(std::min<std::uint64_t>(available, 0xFFFFFFFFu));
}

HRESULT D3D8_Device::ResourceManagerDiscardBytes(DWORD)
{
    // The requested byte count is ignored and every resource is asked to evict. The copy lets
    // m_resources change meanwhile.
    const std::vector<D3D8_Resource*> resources(m_resources.begin(), m_resources.end());
    for (D3D8_Resource* resource : resources)
        resource->evict();
    return D3D_OK;
}

HRESULT D3D8_Device::GetDisplayMode(D3DDISPLAYMODE* mode)
{
    if (!mode)
        return D3DERR_INVALIDCALL;
    if (m_parameters.Windowed) {
        *mode = adapterInfo().desktop;
    } else {
        const D3DFORMAT format =
            m_parameters.BackBufferFormat == D3DFMT_A8R8G8B8 ? D3DFMT_X8R8G8B8 : m_parameters.BackBufferFormat;
        *mode = {m_parameters.BackBufferWidth, m_parameters.BackBufferHeight,
                 m_parameters.FullScreen_RefreshRateInHz ? m_parameters.FullScreen_RefreshRateInHz
                                                         : adapterInfo().desktop.RefreshRate,
                 format};
    }
    return D3D_OK;
}

HRESULT D3D8_Device::Reset(D3DPRESENT_PARAMETERS* presentationParameters)
{
    // Held draws keep their resources referenced, which would block the Reset.
    drawHeld();
    m_repeat.forget();
    if (!presentationParameters)
        return D3DERR_INVALIDCALL;
    // Focus must return first; regainDevice then moves the device to NotReset, from which Reset
    // may go on.
    if (m_cooperation == Cooperation::Lost)
        return D3DERR_DEVICELOST;
    D3DPRESENT_PARAMETERS completed = *presentationParameters;
    // A failed Reset leaves the device waiting for a good one.
    if (FAILED(completeParameters(completed)) || resetBlocked()) {
        m_cooperation = Cooperation::NotReset;
        return D3DERR_INVALIDCALL;
    }
    // This must come before m_parameters is replaced, because it finds the old window through
    // them.
    leaveDisplayMode();
    m_renderer->makeCurrent();
    // The bindings are dropped before the surfaces they may refer to.
    releaseBindings();
    releaseImplicitSurfaces();
    const D3DPRESENT_PARAMETERS previous = m_parameters;
    m_parameters = completed;
    if (const HRESULT hr = buildImplicitSurfaces(); FAILED(hr)) {
        // The old parameters return but the old surfaces are gone, so the device stays in
        // NotReset, where Present and BeginScene refuse, until a later Reset succeeds.
        m_parameters = previous;
        m_cooperation = Cooperation::NotReset;
        return hr;
    }
    *presentationParameters = completed;
    resetState();
    enterDisplayMode();
    m_inScene = false;
    m_cooperation = Cooperation::Operational;
    return D3D_OK;
}

HRESULT D3D8_Device::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride, const RGNDATA*)
{
    // Unlike BeginScene, this gives the same answer for Lost and NotReset.
    if (m_cooperation != Cooperation::Operational)
        return D3DERR_DEVICELOST;
    SDL_Window* window = sdlWindow(destWindowOverride ? destWindowOverride : presentationWindow());
    // Gamma is applied in the final copy to the window, in full screen only, as the capabilities say.
    const D3DGAMMARAMP* gamma = nullptr;
    if (!m_parameters.Windowed) {
        bool identity = true;
        for (int i = 0; i < 256 && identity; ++i) {
            // The identity ramp spreads 0-255 over 16 bits: 128 * 257 = 32896 and 255 * 257 =
            // 65535. For it the renderer gets null and has no correction to apply.
            const WORD expected = WORD(i * 257);
            identity = m_state.gammaRamp.red[i] == expected && m_state.gammaRamp.green[i] == expected &&
                       m_state.gammaRamp.blue[i] == expected;
        }
        gamma = identity ? nullptr : &m_state.gammaRamp;
    }
    // Windowed presentation does not wait for the display; in full screen the default interval
    // waits like ONE.
    const int interval =
        m_parameters.Windowed || m_parameters.FullScreen_PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1;
    // One back buffer flips with the front unless the swap effect promises it is kept; with more than one the
    // first is presented every time, so it is copied.
    const bool keep = m_parameters.SwapEffect == D3DSWAPEFFECT_COPY || m_backBuffers.size() > 1;
    // A repeated frame skips the renderer but still counts, so m_frame advances with every
    // successful Present.
    if (presentsRepeat(sourceRect, destRect, window, interval)) {
        ++m_frame;
        return D3D_OK;
    }
    m_renderer->present(*m_backBuffers.front(), sourceRect, destRect, window, gamma, interval, keep);
    ++m_frame;
    return D3D_OK;
}

HRESULT D3D8_Device::GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** backBufferSurface)
{
    // The index check also covers an empty list, as after a Reset that could not build its
    // surfaces. The caller must release the reference it gets, or resetBlocked refuses the next
    // Reset.
    if (!backBufferSurface || type != D3DBACKBUFFER_TYPE_MONO || backBuffer >= m_backBuffers.size())
        return D3DERR_INVALIDCALL;
    *backBufferSurface = m_backBuffers[backBuffer];
    (*backBufferSurface)->AddRef();
    return D3D_OK;
}

void D3D8_Device::SetGammaRamp(DWORD, const D3DGAMMARAMP* ramp)
{
    if (ramp) {
        noteCall(kNoteGamma, *ramp);
        m_state.gammaRamp = *ramp;
    }
}

HRESULT D3D8_Device::GetFrontBuffer(IDirect3DSurface8* destinationSurface)
{
    // The ownership check comes before the cast, which is valid for surfaces of this device.
    if (!ownsSurface(destinationSurface))
        return D3DERR_INVALIDCALL;
    auto& destination = static_cast<D3D8_Surface&>(*destinationSurface);
    D3DDISPLAYMODE mode;
    GetDisplayMode(&mode);
    // The destination must be an unlocked A8R8G8B8 surface with memory, exactly the size of the
    // display mode, since rows are written straight into its bytes.
    if (destination.format() != D3DFMT_A8R8G8B8 || destination.width() != mode.Width ||
        destination.height() != mode.Height || destination.bits() == nullptr || destination.locked())
        return D3DERR_INVALIDCALL;
    std::vector<DWORD> frame;
    UINT frameWidth = 0, frameHeight = 0;
    try {
        m_renderer->readFront(frame, frameWidth, frameHeight);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    // The frame sits where the window's client area is on the desktop; the rest is black.
    int left = 0, top = 0;
    if (m_parameters.Windowed && presentationWindow())
        SDL_GetWindowPosition(sdlWindow(presentationWindow()), &left, &top);
    for (UINT y = 0; y < mode.Height; ++y) {
        auto* row = reinterpret_cast<DWORD*>(destination.bits() + std::size_t(y) * destination.pitch());
        // The row starts as opaque black, so pixels outside the frame need no further work.
        std::fill(row, row + mode.Width, 0xFF000000u);
        const long frameRow = long(y) - top;
        if (frameRow < 0 || frameRow >= long(frameHeight))
            continue;
        for (UINT x = 0; x < mode.Width; ++x) {
            // With the window at left = 100, column 130 shows frame column 30; at left = -20,
            // column 0 shows frame column 20. The signed type keeps columns left of the window
            // negative.
            const long frameColumn = long(x) - left;
            if (frameColumn >= 0 && frameColumn < long(frameWidth))
                row[x] = frame[std::size_t(frameRow) * frameWidth + std::size_t(frameColumn)];
        }
    }
    destination.setDirty(true);
    return D3D_OK;
}

HRESULT D3D8_Device::BeginScene()
{
    if (m_cooperation == Cooperation::Lost)
        return D3DERR_DEVICELOST;
    if (m_cooperation == Cooperation::NotReset)
        return D3DERR_DEVICENOTRESET;
    if (m_inScene)
        return D3DERR_INVALIDCALL;
    m_inScene = true;
    return D3D_OK;
}

HRESULT D3D8_Device::EndScene()
{
    // Losing the device clears m_inScene, so an EndScene after a loss is refused here too.
    if (!m_inScene)
        return D3DERR_INVALIDCALL;
    m_inScene = false;
    return D3D_OK;
}

void D3D8_Device::registerResource(D3D8_Resource& resource)
{
    m_resources.insert(&resource);
}

void D3D8_Device::unregisterResource(D3D8_Resource& resource)
{
    m_resources.erase(&resource);
}

void D3D8_Device::accountVideoMemory(std::int64_t bytes)
{
    // The amount is signed: positive when video memory is taken, negative when it is given back.
    m_videoBytes = std::uint64_t(std::int64_t(m_videoBytes) + bytes);
}

// Evicts managed resources, the least recently used first, until the new bytes fit the budget:
// with a budget of 64, 60 in use and 10 wanted, it goes on until at most 54 are in use. The
// resource passed as keep is spared.
void D3D8_Device::makeRoomFor(std::uint64_t bytes, const D3D8_Resource* keep)
{
    const std::uint64_t budget = D3D8_Faults::textureMemoryBudget();
    while (m_videoBytes + bytes > budget) {
        D3D8_Resource* oldest = nullptr;
        for (D3D8_Resource* resource : m_resources) {
            if (resource != keep && resource->resident() && resource->pool() == D3DPOOL_MANAGED &&
                (!oldest || resource->lastUse() < oldest->lastUse()))
                oldest = resource;
        }
        // Nothing is left to evict, so this returns without having made the room; the caller must
        // test the budget again, as checkAllocation does.
        if (!oldest)
            return;
        oldest->evict();
    }
}

HRESULT D3D8_Device::checkAllocation(std::uint64_t videoBytes)
{
    if (const HRESULT fault = D3D8_Faults::nextAllocation(); FAILED(fault))
        return fault;
    // Zero bytes means no video memory is wanted, so nothing is evicted for it.
    if (videoBytes == 0)
        return D3D_OK;
    makeRoomFor(videoBytes, nullptr);
    if (m_videoBytes + videoBytes > D3D8_Faults::textureMemoryBudget())
        return D3DERR_OUTOFVIDEOMEMORY;
    return D3D_OK;
}

void D3D8_Device::loseDevice()
{
    // Held draws are carried out while the device still counts as operational.
    drawHeld();
    m_repeat.markUnique();
    m_cooperation = Cooperation::Lost;
    m_inScene = false;
}

void D3D8_Device::regainDevice()
{
    m_repeat.markUnique();
    // Focus alone does not make the device usable again. A device that was not lost keeps its
    // state.
    if (m_cooperation == Cooperation::Lost)
        m_cooperation = Cooperation::NotReset;
}

// Back buffers live in video memory: a lock reads them back, an unlock that could write sends them up again.
void D3D8_Device::surfaceLocking(D3D8_Surface& surface)
{
    if (surface.role() != D3D8_Surface::Role::Image) {
        // Held draws must reach the back buffer before it is read, or the caller would see older
        // pixels.
        drawHeld();
        m_repeat.markUnique();
    }
    if (surface.role() == D3D8_Surface::Role::BackBuffer && surface.bits())
        m_renderer->readBack(surface);
}

void D3D8_Device::surfaceChanged(D3D8_Surface& surface)
{
    if (surface.role() != D3D8_Surface::Role::Image)
        m_repeat.markUnique();
    if (surface.role() == D3D8_Surface::Role::BackBuffer && surface.bits())
        m_renderer->writeBack(surface);
}
