// The device's life: creating it for a full-screen or windowed mode, the buffers made after every creation or
// reset, framing, presenting, lost-device recovery, clearing, viewport, fill mode, view matrix, gamma, and
// reading the screen back.

#include "P_D3D.h"

#include "P_D3DDriverCaps.h"
#include "P_D3DIndexBufferManager.h"
#include "P_D3DOutputPrimitive.h"
#include "P_D3DVertexBufferManager.h"

#include "P_Buffer.h"
#include "P_Device.h"
#include "P_DisplayMode.h"
#include "P_DriverException.h"
#include "P_Map.h"
#include "P_OutputPrimitive.h"
#include "P_Statistics.h"

#include "G_Image.h"
#include "M_FPUControl.h"
#include "M_Matrix4Template.h"
#include "M_Matrix4x3Template.h"

#include "winuser.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>

namespace {
// Shared by the anisotropy loop in createBuffers and the texture unbinding in deleteBuffers, so
// both cover the same stages.
constexpr int kDeviceStages = 8;

// Used by the catch blocks just before they rethrow. With no P_Device the message is dropped, so
// reporting cannot hide the exception that is under way.
void report(const char* format, const char* text)
{
    if (P_Device* device = P_Device::getDevice()) {
        device->verbose(format, text);
    }
}

// The surface or buffer released on every path out of a read-back.
struct SurfaceHolder
{
    IDirect3DSurface8* surface = nullptr;
    ~SurfaceHolder()
    {
        // The read-back methods put the pointer back to null when creating or fetching the surface
        // fails. This test then skips the release while the exception unwinds.
        if (surface) {
            surface->Release();
        }
    }
};

// These are the Direct3D 8 depth formats that carry stencil bits. DRV_clearBuffer needs to know,
// because Clear fails when it is asked for stencil on a surface that has none.
bool hasStencil(D3DFORMAT format)
{
    return format == D3DFMT_D15S1 || format == D3DFMT_D24S8 || format == D3DFMT_D24X4S4;
}
} // namespace

// Direct3D multiplies row vectors, so the translation goes into the fourth row and the fourth
// column is 0, 0, 0, 1. The point (0, 0, 0, 1) therefore comes out as (t.x, t.y, t.z, 1).
void P_D3D::convertMatrix(D3DMATRIX& destination, const M_Matrix4x3Template<float>& source)
{
    for (int row = 0; row < 3; ++row) {
        destination.m[row][0] = source.R[row].x;
        destination.m[row][1] = source.R[row].y;
        destination.m[row][2] = source.R[row].z;
        destination.m[row][3] = 0.0f;
    }
    destination.m[3][0] = source.t.x;
    destination.m[3][1] = source.t.y;
    destination.m[3][2] = source.t.z;
    destination.m[3][3] = 1.0f;
}

// Rows stay rows: the source already has sixteen elements in the same index order, so nothing is
// transposed or filled in.
void P_D3D::convertMatrix(D3DMATRIX& destination, const M_Matrix4Template<float>& source)
{
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            destination.m[row][column] = source.m[row][column];
        }
    }
}

// Turns the acceleration level into a device type, kept in m_deviceType, and the vertex processing
// flags, handed back to the caller. A missing level is read as -1 and ends in the default case,
// which leaves m_deviceType as it was and the flags at 0. It must run before createDevice, and in
// windowed mode before CheckDeviceFormat, since both use m_deviceType.
void P_D3D::selectDeviceType(DWORD& behaviourFlags)
{
    behaviourFlags = 0;
    const P_HWAccelerationLevel* level = getHWAccelerationLevel();
    switch (level ? level->getID() : -1) {
    case HWACCELERATION_REFERENCE:
        m_deviceType = D3DDEVTYPE_REF;
        behaviourFlags = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        break;
    case HWACCELERATION_SOFTWARE:
        m_deviceType = D3DDEVTYPE_SW;
        behaviourFlags = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        break;
    case HWACCELERATION_HAL:
        m_deviceType = D3DDEVTYPE_HAL;
        behaviourFlags = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        break;
    case HWACCELERATION_HAL_TNL:
        m_deviceType = D3DDEVTYPE_HAL;
        behaviourFlags = D3DCREATE_MIXED_VERTEXPROCESSING;
        break;
    case HWACCELERATION_HAL_PURE_TNL:
        m_deviceType = D3DDEVTYPE_HAL;
        behaviourFlags = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
        break;
    default:
        break;
    }
}

// Fills in what full-screen and windowed modes share. The callers zero the structure first and
// then add the back buffer format, the buffer count and the timing. The result has to stay intact
// while the mode is open, because DRV_beginScene passes the same structure to Reset.
void P_D3D::fillCommonParameters()
{
    const P_ZBufferFormat* depth = getZBufferFormat();
    m_presentParameters.BackBufferWidth = UINT(getWidth());
    m_presentParameters.BackBufferHeight = UINT(getHeight());
    m_presentParameters.MultiSampleType = getMultiSampleType(getMultiSampleType());
    // Direct3D 8 accepts multisampling with the discard effect only. The price is that the back
    // buffer's contents are undefined after Present, so a frame cannot build on the one before it.
    m_presentParameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    m_presentParameters.hDeviceWindow = getWindow();
    // The device makes the depth surface itself, at creation and again at Reset; createBuffers
    // then fetches it with GetDepthStencilSurface.
    m_presentParameters.EnableAutoDepthStencil = TRUE;
    m_presentParameters.AutoDepthStencilFormat = depth ? D3DFORMAT(depth->deviceFormat) : D3DFMT_UNKNOWN;
    // Without this flag a back buffer cannot be locked, and DRV_getBackBuffer depends on LockRect.
    m_presentParameters.Flags = isLockableBackBuffer() ? D3DPRESENTFLAG_LOCKABLE_BACKBUFFER : 0;
}

void P_D3D::createDevice(DWORD behaviourFlags, bool retryOutOfVideoMemory, const char* failureContext)
{
    // The first device loads the system's graphics driver, which keeps some of what it allocates (its shader
    // compiler's tables) until the process ends.
    const O_MemoryForeignScope foreign;
    HRESULT hr =
        m_direct3D->CreateDevice(m_adapter, m_deviceType, getWindow(), behaviourFlags, &m_presentParameters, &m_device);
    // Full-screen mode asks for one second attempt with the same arguments, windowed mode for
    // none. If video memory is still short, the dedicated out-of-memory exception below is thrown
    // instead of the general one.
    if (hr == D3DERR_OUTOFVIDEOMEMORY && retryOutOfVideoMemory) {
        hr = m_direct3D->CreateDevice(m_adapter, m_deviceType, getWindow(), behaviourFlags, &m_presentParameters,
                                      &m_device);
    }
    if (hr == D3DERR_OUTOFVIDEOMEMORY) {
        m_device = nullptr;
        O_Exception::raise<P_DriverException_OutOfVideoMemory>(
            "Out of video memory when creating the D3D device and opening a display mode");
    }
    // m_device is set to null before throwing because the callers' catch blocks run DRV_freeMode,
    // which would otherwise call Release through a pointer that holds no device.
    if (FAILED(hr)) {
        m_device = nullptr;
        raiseDirectDrawError(failureContext, hr);
    }
}

// Builds the mode in a fixed order: device type, parameters, device, then the buffers and states
// that need the device. Any O_Exception on the way leads to DRV_freeMode, which copes with a
// half-built mode because it tests the device and the depth surface for null, and the exception
// then goes on to the caller.
void P_D3D::DRV_setFullscreen(int)
{
    try {
        DWORD behaviourFlags = 0;
        selectDeviceType(behaviourFlags);
        m_presentParameters = D3DPRESENT_PARAMETERS{};
        fillCommonParameters();
        const P_DisplayMode* mode = getDisplayMode();
        m_presentParameters.BackBufferFormat = mode ? D3DFORMAT(mode->getDeviceFormat()) : D3DFMT_UNKNOWN;
        // The engine's count includes the front buffer, Direct3D's does not: 3 frame buffers give
        // 2 back buffers. The lower bound keeps a count of 0 from becoming a huge unsigned number.
        m_presentParameters.BackBufferCount = UINT(std::max(getFrameBufferCount() - 1, 0));
        m_presentParameters.Windowed = FALSE;
        m_presentParameters.FullScreen_RefreshRateInHz = getRefreshRate(getRefreshRate());
        // Without driver caps no interval counts as supported, so both branches below fall back to
        // the default interval.
        const DWORD intervals = m_driverCaps ? m_driverCaps->m_d3dCaps.PresentationIntervals : 0;
        if (isVerticalSync()) {
            m_presentParameters.FullScreen_PresentationInterval =
                (intervals & D3DPRESENT_INTERVAL_ONE) ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_DEFAULT;
        } else {
            m_presentParameters.FullScreen_PresentationInterval = (intervals & D3DPRESENT_INTERVAL_IMMEDIATE)
                                                                      ? D3DPRESENT_INTERVAL_IMMEDIATE
                                                                      : D3DPRESENT_INTERVAL_DEFAULT;
        }
        createDevice(behaviourFlags, true, "setFullscreen - creating the device failed");
        createBuffers();
        P_OutputPrimitive::resetCurrentMaterial();
    } catch (O_Exception* e) {
        report("P_D3D::DRV_setFullscreen - %s\n", e->getErrorMessage());
        DRV_freeMode();
        throw;
    }
}

// Follows the same steps as DRV_setFullscreen, but the format comes from the desktop and not from
// a display mode, because Direct3D 8 does not convert colours when it presents to a window. The
// desktop format is first checked as a render target, so an unsuitable desktop is reported under
// its own message before a device is attempted.
void P_D3D::DRV_setWindow(int)
{
    try {
        DWORD behaviourFlags = 0;
        selectDeviceType(behaviourFlags);
        D3DDISPLAYMODE desktop;
        if (const HRESULT hr = m_direct3D->GetAdapterDisplayMode(m_adapter, &desktop); FAILED(hr)) {
            raiseDirectDrawError("setWindow - GetAdapterDisplayMode", hr);
        }
        if (const HRESULT hr = m_direct3D->CheckDeviceFormat(m_adapter, m_deviceType, desktop.Format,
                                                             D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, desktop.Format);
            FAILED(hr)) {
            raiseDirectDrawError("setWindow - display mode not supported", hr);
        }
        m_presentParameters = D3DPRESENT_PARAMETERS{};
        fillCommonParameters();
        m_presentParameters.BackBufferFormat = desktop.Format;
        m_presentParameters.BackBufferCount = 1;
        m_presentParameters.Windowed = TRUE;
        // Direct3D 8 requires both the refresh rate and the presentation interval to be 0 for a
        // windowed device.
        m_presentParameters.FullScreen_RefreshRateInHz = 0;
        m_presentParameters.FullScreen_PresentationInterval = 0;
        createDevice(behaviourFlags, false, "setWindow - creating the device failed");
        createBuffers();
        P_OutputPrimitive::resetCurrentMaterial();
    } catch (O_Exception* e) {
        report("P_D3D::DRV_setWindow - %s\n", e->getErrorMessage());
        DRV_freeMode();
        throw;
    }
}

// Brings a device to the engine's starting state, after its creation, after a Reset or from
// resetDriver. Reset puts the render states back to Direct3D's defaults, so the states set here
// have to be set again each time. A failure throws and leaves m_buffersCreated unset.
void P_D3D::createBuffers()
{
    resetD3DStateInfo();
    D3DVIEWPORT8 viewport{0, 0, DWORD(getWidth()), DWORD(getHeight()), 0.0f, 1.0f};
    if (const HRESULT hr = m_device->SetViewport(&viewport); FAILED(hr)) {
        raiseDirectDrawError("SetViewport", hr);
    }

    // A w-buffer needs both the capability and the request. When either is missing the request is
    // withdrawn, so the same test in DRV_setFillMode later settles on the z-buffer too.
    const bool wBuffer = m_driverCaps && m_driverCaps->m_wBuffer && isWBufferRequested();
    if (!wBuffer) {
        clearWBufferRequest();
    }
    setRenderState(D3DRS_ZENABLE, wBuffer ? D3DZB_USEW : D3DZB_TRUE);
    setRenderState(D3DRS_ZFUNC, m_driverCaps ? m_driverCaps->m_depthCompareFunction : D3DCMP_LESSEQUAL);
    setRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    setRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    setRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    setRenderState(D3DRS_LASTPIXEL, 1);
    setRenderState(D3DRS_CULLMODE, m_driverCaps ? m_driverCaps->m_cullMode : D3DCULL_NONE);
    // Dithering settings below 3 turn the state on; 3 and above turn it off.
    setRenderState(D3DRS_DITHERENABLE, getDithering() < 3 ? 1 : 0);
    // Clipping, lighting and vertex colours for materials are on by default in Direct3D 8, so they
    // have to be switched off explicitly.
    for (D3DRENDERSTATETYPE off :
         {D3DRS_ZVISIBLE, D3DRS_CLIPPING, D3DRS_LIGHTING, D3DRS_SPECULARENABLE, D3DRS_EDGEANTIALIAS,
          D3DRS_RANGEFOGENABLE, D3DRS_FOGTABLEMODE, D3DRS_STENCILENABLE, D3DRS_COLORVERTEX}) {
        setRenderState(off, 0);
    }
    setRenderState(D3DRS_NORMALIZENORMALS, 1);
    setRenderState(D3DRS_LOCALVIEWER, 1);
    if (const DWORD anisotropy = m_driverCaps ? m_driverCaps->m_d3dCaps.MaxAnisotropy : 0; anisotropy != 0) {
        for (int stage = 0; stage < kDeviceStages; ++stage) {
            setTextureStageState(stage, D3DTSS_MAXANISOTROPY, anisotropy);
        }
    }

    // The call adds a reference that deleteBuffers gives back. On failure the member is set to
    // null so that the clean-up does not release it.
    if (const HRESULT hr = m_device->GetDepthStencilSurface(&m_depthSurface); FAILED(hr)) {
        m_depthSurface = nullptr;
        raiseDirectDrawError("GetDepthStencilSurface", hr);
    }

    // Render-target textures of maps live in the default pool and die with every device or reset.
    createRenderTargets();

    // Set only after the steps that can throw above have succeeded. DRV_beginScene reads it to
    // decide whether there is anything to delete before a Reset.
    m_buffersCreated = true;
    if (P_Device* device = getDevice()) {
        device->runtimeVerbose(" video memory total:%d  available: %d\n", int(DRV_getTotalVideoMemory()),
                               int(DRV_getAvailableVideoMemory()));
        device->runtimeVerbose(" texture memory total:%d  available: %d\n", int(DRV_getTotalTextureMemory()),
                               int(DRV_getAvailableTextureMemory()));
    }
}

// Lets go of what depends on the device, in preparation for a Reset, a rebuild or the release of
// the device. It also runs for modes that failed halfway, hence the null tests. Reset fails while
// resources in the default pool are still alive, so a new kind of such resource has to be released
// here as well.
void P_D3D::deleteBuffers()
{
    // The engine's services keep its own record of the render target; they answer only with a mode open, which
    // is not yet (or no longer) the case while a failed mode is being undone.
    if (getState() == STATE_DISPLAY_MODE) {
        P_Driver::clearTextureMemory();
        P_Driver::setRenderTarget(nullptr);
    } else {
        DRV_clearTextureMemory();
        DRV_setRenderTarget(nullptr);
    }
    releaseRenderTargets();
    // CPU-side data outlives the device; what is dropped here is the part of a buffer that depends
    // on it.
    for (P_Buffer* buffer = P_Buffer::getFirstBuffer(); buffer; buffer = P_Buffer::getNextBuffer(buffer)) {
        buffer->invalidateDeviceDependent();
    }
    P_OutputPrimitive::resetCurrentMaterial();
    P_D3DOutputPrimitive::deleteVertexBuffers();
    P_D3DOutputPrimitive::deleteIndexBuffers();

    if (m_depthSurface) {
        const ULONG references = m_depthSurface->Release();
        if (references != 0) {
            if (P_Device* device = getDevice()) {
                device->verbose("P_D3D::deleteBuffers - zbuffer->Release ref count = %d\n", int(references));
            }
        }
        m_depthSurface = nullptr;
    }
    // The device holds a reference on a texture bound to a stage, so unbinding lets those textures
    // really go away.
    if (m_device) {
        for (DWORD stage = 0; stage < kDeviceStages; ++stage) {
            m_device->SetTexture(stage, nullptr);
        }
    }
    m_buffersCreated = false;
}

// Closes the mode, or undoes one that failed to open. The buffers go first because deleteBuffers
// still calls the device. References left over after Release are logged, and the pointer is
// dropped regardless.
void P_D3D::DRV_freeMode()
{
    deleteBuffers();
    if (m_device) {
        const ULONG references = m_device->Release();
        if (references != 0) {
            if (P_Device* device = getDevice()) {
                device->verbose("P_D3D::deleteBuffers - device->Release ref count = %d\n", int(references));
            }
        }
        m_device = nullptr;
    }
    // Keeps a later DRV_endScene from calling EndScene on the device that has just been released.
    m_inScene = false;
}

// Rebuilds the buffers and states on the existing device, without a Reset; with no device open it
// does nothing. If the rebuild fails, the whole mode is closed before the exception goes on.
void P_D3D::resetDriver()
{
    M_FPUControl guard(0, 0);
    try {
        if (m_device) {
            deleteBuffers();
            createBuffers();
        }
    } catch (O_Exception* e) {
        report("P_D3D::resetDriver - %s\n", e->getErrorMessage());
        DRV_freeMode();
        throw;
    }
}

void P_D3D::DRV_beginScene()
{
    try {
        // Direct3D reports D3DERR_DEVICENOTRESET once a lost device can be brought back. While it
        // is still lost the result is different, and no Reset is tried.
        if (m_device->TestCooperativeLevel() == D3DERR_DEVICENOTRESET) {
            // If an earlier Reset failed, the buffers are already gone and the flag is false, so
            // the next frame goes straight to another Reset.
            if (m_buffersCreated) {
                deleteBuffers();
            }
            if (const HRESULT hr = m_device->Reset(&m_presentParameters); FAILED(hr)) {
                raiseDirectDrawError("Reset", hr);
            }
            createBuffers();
        }
        const HRESULT hr = m_device->BeginScene();
        // A lost device is no error here: m_inScene is not set, nothing is thrown, and a later
        // frame tries again.
        if (hr == D3D_OK) {
            m_inScene = true;
        } else if (hr != D3DERR_DEVICELOST && hr != D3DERR_DEVICENOTRESET) {
            raiseDirectDrawError("BeginScene", hr);
        }
    } catch (P_DriverException* e) {
        report("P_D3D::beginScene - %s\n", e->getErrorMessage());
        throw;
    }
}

// Calls EndScene only if DRV_beginScene opened a scene, so it can follow a frame that was skipped
// for a lost device. A failing EndScene is logged and not thrown.
void P_D3D::DRV_endScene()
{
    if (m_inScene) {
        if (FAILED(m_device->EndScene())) {
            if (P_Device* device = getDevice()) {
                device->verbose("P_D3D::endScene - EndScene failed\n");
            }
        }
        m_inScene = false;
    }
    // The statistics count the whole pool: 3 buffers in use and 5 free are shown as 8.
    if (m_ibManager) {
        P_Statistics::m_outputTriangleBufferCount = m_ibManager->getUsedCount() + m_ibManager->getFreeCount();
    }
    if (m_vbManager) {
        P_Statistics::m_outputVertexBufferCount = m_vbManager->getUsedCount() + m_vbManager->getFreeCount();
    }
}

// In a window the whole back buffer is presented into a rectangle of the mode's size at the client
// area's origin; full screen passes no rectangles.
void P_D3D::DRV_swapBuffer(const RECT&)
{
    try {
        HRESULT hr;
        if (m_presentParameters.Windowed) {
            const RECT destination{0, 0, getWidth(), getHeight()};
            hr = m_device->Present(nullptr, &destination, nullptr, nullptr);
        } else {
            hr = m_device->Present(nullptr, nullptr, nullptr, nullptr);
        }
        // Returning normally lets the engine keep running while the device is away; the next
        // DRV_beginScene looks after the recovery.
        if (hr == D3DERR_DEVICELOST) {
            if (P_Device* device = getDevice()) {
                device->verbose("P_D3D::swapBuffer - device temporarily lost\n");
            }
            return;
        }
        if (FAILED(hr)) {
            raiseDirectDrawError("swapBuffer:Present", hr);
        }
    } catch (P_DriverException* e) {
        report("P_D3D::swapBuffer - %s\n", e->getErrorMessage());
        throw;
    }
}

D3DFORMAT P_D3D::depthFormatInUse() const
{
    // While a map is the target its own depth surface is in use; a mode without a render-target depth format
    // reads as 0, which has no stencil.
    if (getRenderTarget()) {
        const P_DisplayMode* mode = getDisplayMode();
        return mode ? D3DFORMAT(mode->getRenderTargetDepthFormat()) : D3DFMT_UNKNOWN;
    }
    return m_presentParameters.AutoDepthStencilFormat;
}

// Clears one rectangle of the current target to the colour, the far depth 1.0 and stencil 0, as
// the mode asks. CLEAR_NOTHING returns before the viewport is touched; the other modes leave the
// viewport set to the rectangle.
void P_D3D::DRV_clearBuffer(const G_Color& color, const RECT& rect, ClearingMode mode)
{
    if (mode == CLEAR_NOTHING) {
        return;
    }
    try {
        // Direct3D clips the cleared area to the viewport, so a smaller one left from earlier
        // drawing would cut the clear short.
        DRV_setViewport(rect, 0.0f, 1.0f);
        DWORD flags = 0;
        switch (mode) {
        case CLEAR_DEPTH:
            flags = D3DCLEAR_ZBUFFER;
            break;
        case CLEAR_COLOR:
            flags = D3DCLEAR_TARGET;
            break;
        case CLEAR_COLOR_AND_DEPTH:
            flags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
            break;
        default:
            break;
        }
        // Depth and stencil are cleared together where the format in use has both. That format
        // changes when a map is the render target, hence the lookup at each clear.
        if ((flags & D3DCLEAR_ZBUFFER) && hasStencil(depthFormatInUse())) {
            flags |= D3DCLEAR_STENCIL;
        }
        const D3DRECT area{rect.left, rect.top, rect.right, rect.bottom};
        // Packs the colour with alpha 0: red 255, green 128, blue 0 become 0x00FF8000.
        const D3DCOLOR word = (D3DCOLOR(color.r) << 16) | (D3DCOLOR(color.g) << 8) | D3DCOLOR(color.b);
        if (const HRESULT hr = m_device->Clear(1, &area, flags, word, 1.0f, 0); FAILED(hr)) {
            raiseDirectDrawError("Clear", hr);
        }
    } catch (P_DriverException* e) {
        report("P_D3D::clear - %s\n", e->getErrorMessage());
        throw;
    }
}

// Converts edges to a position and a size: left 100 and right 740 give X 100 and width 640. The
// depth range stays 0 to 1 whatever the caller passes.
void P_D3D::DRV_setViewport(const RECT& rect, float, float)
{
    D3DVIEWPORT8 viewport{
        DWORD(rect.left), DWORD(rect.top), DWORD(rect.right - rect.left), DWORD(rect.bottom - rect.top), 0.0f, 1.0f};
    if (const HRESULT hr = m_device->SetViewport(&viewport); FAILED(hr)) {
        raiseDirectDrawError("SetViewport", hr);
    }
}

// Wireframe also switches depth buffering off, so edges behind other surfaces show. Going back to
// solid makes the same choice between w-buffer and z-buffer as createBuffers.
void P_D3D::DRV_setFillMode(bool solid)
{
    if (solid) {
        setRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
        const bool wBuffer = m_driverCaps && m_driverCaps->m_wBuffer && isWBufferRequested();
        setRenderState(D3DRS_ZENABLE, wBuffer ? D3DZB_USEW : D3DZB_TRUE);
    } else {
        setRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
        setRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    }
}

void P_D3D::DRV_setViewMatrix(const M_Matrix4x3Template<float>& worldToCamera)
{
    D3DMATRIX view;
    convertMatrix(view, worldToCamera);
    setTransform(D3DTS_VIEW, &view.m[0][0]);
}

// Fills the three channels with one curve, entry = (i / 255) to the power 1 / gamma, scaled to 0
// to 255. With gamma 2, i = 64 gives about 127.75, rounded to 128 and stored as 32768, since the
// ramp's words carry the value in their high byte. Without gamma control in the caps nothing
// happens.
void P_D3D::DRV_setGamma()
{
    const P_DriverCaps* caps = getDriverCaps();
    if (!caps || !caps->m_gammaControl) {
        return;
    }
    D3DGAMMARAMP ramp{};
    const int previousRounding = std::fegetround();
    // nearbyint follows the current rounding mode, so it is set to nearest for the loop and the
    // caller's mode is put back afterwards.
    std::fesetround(FE_TONEAREST);
    const double exponent = 1.0 / double(getGamma());
    for (int i = 0; i < 256; ++i) {
        const double v = std::nearbyint(std::pow(i * (1.0 / 255.0), exponent) * 255.0);
        // A gamma of 0 or below makes v infinite or not a number; the ramp holds bytes.
        const int entry = std::isnan(v) ? 0 : int(std::clamp(v, 0.0, 255.0));
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = WORD(entry << 8);
    }
    std::fesetround(previousRounding);
    m_device->SetGammaRamp(D3DSGR_NO_CALIBRATION, &ramp);
}

// Copies a rectangle of what is on the display into the image, which must hold 4 bytes per pixel.
// The rectangle is relative to the window's client area, or to the screen in full-screen mode; the
// size copied comes from the image, not from the rectangle.
void P_D3D::DRV_getScreen(G_Image* image, const RECT& rect)
{
    SurfaceHolder holder;
    try {
        D3DDISPLAYMODE mode;
        if (const HRESULT hr = m_device->GetDisplayMode(&mode); FAILED(hr)) {
            raiseDirectDrawError("P_D3D::getScreen - GetDisplayMode failed", hr);
        }
        // GetFrontBuffer needs a surface as large as the display and delivers 32-bit pixels
        // whatever the display format, so the rows can be copied without conversion.
        if (const HRESULT hr = m_device->CreateImageSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, &holder.surface);
            FAILED(hr)) {
            holder.surface = nullptr;
            raiseDirectDrawError("P_D3D::getScreen - CreateImageSurface failed", hr);
        }
        // A failure here used to leave the image as it was and report success; a screenshot of stale pixels
        // is worse than a reported failure.
        if (const HRESULT hr = m_device->GetFrontBuffer(holder.surface); FAILED(hr)) {
            raiseDirectDrawError("P_D3D::getScreen - GetFrontBuffer failed", hr);
        }
        D3DLOCKED_RECT locked;
        const RECT whole{0, 0, LONG(mode.Width), LONG(mode.Height)};
        if (const HRESULT hr = holder.surface->LockRect(&locked, &whole, D3DLOCK_READONLY); FAILED(hr)) {
            raiseDirectDrawError("P_D3D::getScreen - LockRect failed", hr);
        }
        // The front buffer is desktop-sized; a window's client area sits at its screen position in it.
        POINT origin{0, 0};
        if (m_presentParameters.Windowed && !ClientToScreen(getWindow(), &origin)) {
            origin = POINT{0, 0};
        }
        origin.x += rect.left;
        origin.y += rect.top;
        const int width = image->getWidth(), height = image->getHeight();
        unsigned char* destination = image->getPixels();
        std::memset(destination, 0, std::size_t(width) * std::size_t(height) * 4);
        // Only the part of the window that lies on the surface is copied; the rest stays black.
        const long firstColumn = std::max<long>(0, -origin.x);
        const long lastColumn = std::min<long>(width, long(mode.Width) - origin.x);
        for (long y = 0; y < height && lastColumn > firstColumn; ++y) {
            const long sourceRow = origin.y + y;
            if (sourceRow < 0 || sourceRow >= long(mode.Height)) {
                continue;
            }
            // Source rows are Pitch bytes apart, which may be more than the visible width; the
            // image's rows follow each other without gaps.
            const auto* source = static_cast<const unsigned char*>(locked.pBits) + sourceRow * locked.Pitch +
                                 (origin.x + firstColumn) * 4;
            std::memcpy(destination + (y * width + firstColumn) * 4, source, std::size_t(lastColumn - firstColumn) * 4);
        }
        if (const HRESULT hr = holder.surface->UnlockRect(); FAILED(hr)) {
            raiseDirectDrawError("P_D3D::getScreen - UnlockRect failed", hr);
        }
    } catch (O_Exception* e) {
        report("%s\n", e->getErrorMessage());
        throw;
    }
}

// Reads from the back buffer, so it sees the frame before it is presented. The surface has the
// mode's own pixel format, so convertTexture translates it, where DRV_getScreen can copy bytes.
// GetBackBuffer adds a reference, which the holder gives back on return or exception.
void P_D3D::DRV_getBackBuffer(G_Image* image, const RECT& rect)
{
    SurfaceHolder holder;
    try {
        if (const HRESULT hr = m_device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &holder.surface); FAILED(hr)) {
            holder.surface = nullptr;
            raiseDirectDrawError("P_D3D::getBackBuffer - GetBackBuffer failed", hr);
        }
        D3DLOCKED_RECT locked;
        // Locking just the rectangle makes pBits point at its top left pixel, so no offset is
        // added below.
        if (const HRESULT hr = holder.surface->LockRect(&locked, &rect, D3DLOCK_READONLY); FAILED(hr)) {
            raiseDirectDrawError("P_D3D::getBackBuffer - LockRect failed", hr);
        }
        D3DSURFACE_DESC description;
        holder.surface->GetDesc(&description);
        // The masks describe 32-bit pixels with alpha in the top byte, then red, green and blue,
        // the same layout that DRV_getScreen produces.
        const P_TextureFormat imageFormat{32, 0xFF000000u, 0xFF0000u, 0xFF00u, 0xFFu, 0, 0, 0};
        // The smaller of rectangle and image counts, so neither is overrun: an 800-pixel rectangle
        // into a 640-pixel image converts 640 columns.
        const int width = std::min<int>(rect.right - rect.left, image->getWidth());
        const int height = std::min<int>(rect.bottom - rect.top, image->getHeight());
        convertTexture(imageFormat, image->getPixels(), image->getWidth() * 4, getTextureFormat(description.Format),
                       locked.pBits, locked.Pitch, width, height);
        if (const HRESULT hr = holder.surface->UnlockRect(); FAILED(hr)) {
            raiseDirectDrawError("P_D3D::getBackBuffer - UnlockRect failed", hr);
        }
    } catch (O_Exception* e) {
        report("%s\n", e->getErrorMessage());
        throw;
    }
}
