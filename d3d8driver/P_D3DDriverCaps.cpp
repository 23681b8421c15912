// The capability test of one device type. This first form fills what opening a display mode needs: gamma
// control, w-buffer, depth compare function and cull mode, the desktop mode for windowed rendering and every
// full-screen mode of the adapter, each with the depth formats it can use and its refresh rates.

#include "P_D3DDriverCaps.h"

#include "P_D3D.h"

#include "P_Device.h"
#include "P_DriverException.h"

#include <memory>

namespace {
// Depth formats in order of preference.
constexpr D3DFORMAT kDepthFormats[] = {D3DFMT_D24S8, D3DFMT_D32,   D3DFMT_D24X8,       D3DFMT_D24X4S4,
                                       D3DFMT_D16,   D3DFMT_D15S1, D3DFMT_D16_LOCKABLE};

void fillDeviceMembers(P_D3DDriverCaps& record, const D3DCAPS8& caps)
{
    record.m_gammaControl = (caps.Caps2 & D3DCAPS2_FULLSCREENGAMMA) != 0;
    record.m_wBuffer = (caps.RasterCaps & D3DPRASTERCAPS_WBUFFER) != 0;
    if (caps.ZCmpCaps & D3DPCMPCAPS_LESSEQUAL) {
        record.m_depthCompareFunction = D3DCMP_LESSEQUAL;
    } else if (caps.ZCmpCaps & D3DPCMPCAPS_LESS) {
        record.m_depthCompareFunction = D3DCMP_LESS;
    } else {
        record.m_depthCompareFunction = 0;
    }
    if (caps.PrimitiveMiscCaps & D3DPMISCCAPS_CULLNONE) {
        record.m_cullMode = D3DCULL_NONE;
    } else if (caps.PrimitiveMiscCaps & D3DPMISCCAPS_CULLCCW) {
        record.m_cullMode = D3DCULL_CCW;
    } else if (caps.PrimitiveMiscCaps & D3DPMISCCAPS_CULLCW) {
        record.m_cullMode = D3DCULL_CW;
    }
}

bool sameMode(const P_DisplayMode& mode, const D3DDISPLAYMODE& candidate)
{
    return mode.getWidth() == int(candidate.Width) && mode.getHeight() == int(candidate.Height) &&
           mode.getBitsPerPixel() == P_D3D::getBitsPerPixel(candidate.Format) &&
           mode.getRedMask() == P_D3D::getRedMask(candidate.Format) &&
           mode.getGreenMask() == P_D3D::getGreenMask(candidate.Format) &&
           mode.getBlueMask() == P_D3D::getBlueMask(candidate.Format);
}
} // namespace

P_D3DDriverCaps* P_D3D::testDriverCaps(D3DDEVTYPE type, const D3DCAPS8& caps)
{
    auto record = std::make_unique<P_D3DDriverCaps>(caps);
    fillDeviceMembers(*record, caps);
    linkDisplayModes(*record, type);
    if (record->getDisplayModeCount() == 0) {
        if (P_Device* device = getDevice()) {
            device->runtimeVerbose("device can't render in any of the display modes\n");
        }
        return nullptr;
    }
    return record.release();
}

void P_D3D::linkDisplayModes(P_D3DDriverCaps& record, D3DDEVTYPE type)
{
    const UINT count = m_direct3D->GetAdapterModeCount(m_adapter);
    for (UINT i = 0; i < count; ++i) {
        D3DDISPLAYMODE candidate;
        if (const HRESULT hr = m_direct3D->EnumAdapterModes(m_adapter, i, &candidate); FAILED(hr)) {
            raiseDirectDrawError("D3D->EnumAdapterModes", hr);
        }
        if (FAILED(m_direct3D->CheckDeviceType(m_adapter, type, candidate.Format, candidate.Format, FALSE)) ||
            FAILED(m_direct3D->CheckDeviceFormat(m_adapter, type, candidate.Format, D3DUSAGE_RENDERTARGET,
                                                 D3DRTYPE_SURFACE, candidate.Format))) {
            continue;
        }
        P_DisplayMode* mode = nullptr;
        for (int m = 0; m < record.getDisplayModeCount() && !mode; ++m) {
            if (sameMode(*record.getDisplayMode(m), candidate)) {
                mode = const_cast<P_DisplayMode*>(record.getDisplayMode(m));
            }
        }
        if (!mode) {
            mode = record.linkMode(int(candidate.Width), int(candidate.Height), getBitsPerPixel(candidate.Format),
                                   getRedMask(candidate.Format), getGreenMask(candidate.Format),
                                   getBlueMask(candidate.Format), candidate.Format, false, false);
            linkDepthFormats(*mode, type, candidate.Format);
            mode->addMultiSampleMode(P_DisplayMode::MULTISAMPLE_NONE);
            mode->addRefreshRate(P_DisplayMode::REFRESHRATE_DEFAULT);
        }
        mode->addRefreshRate(int(candidate.RefreshRate));
    }

    D3DDISPLAYMODE desktop;
    if (const HRESULT hr = m_direct3D->GetAdapterDisplayMode(m_adapter, &desktop); FAILED(hr)) {
        raiseDirectDrawError("setWindow - GetAdapterDisplayMode", hr);
    }
    if (FAILED(m_direct3D->CheckDeviceType(m_adapter, type, desktop.Format, desktop.Format, TRUE)) ||
        FAILED(m_direct3D->CheckDeviceFormat(m_adapter, type, desktop.Format, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE,
                                             desktop.Format))) {
        record.m_canRenderWindowed = false;
        return;
    }
    record.m_canRenderWindowed = true;
    P_DisplayMode* window = record.linkWindowMode(getBitsPerPixel(desktop.Format), getRedMask(desktop.Format),
                                                  getGreenMask(desktop.Format), getBlueMask(desktop.Format),
                                                  desktop.Format, false, false);
    window->addRefreshRate(P_DisplayMode::REFRESHRATE_DEFAULT);
    linkDepthFormats(*window, type, desktop.Format);
    window->addMultiSampleMode(P_DisplayMode::MULTISAMPLE_NONE);
}

void P_D3D::linkDepthFormats(P_DisplayMode& mode, D3DDEVTYPE type, D3DFORMAT modeFormat)
{
    for (D3DFORMAT format : kDepthFormats) {
        if (isDepthFormatSupported(type, modeFormat, modeFormat, format)) {
            mode.linkZBufferFormat(getZMask(format), getStencilMask(format), format);
        }
    }
}

bool P_D3D::isTextureFormatSupported(D3DDEVTYPE type, DWORD usage, D3DFORMAT adapterFormat, D3DFORMAT format)
{
    return SUCCEEDED(m_direct3D->CheckDeviceFormat(m_adapter, type, adapterFormat, usage, D3DRTYPE_TEXTURE, format));
}

bool P_D3D::isDepthFormatSupported(D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                   D3DFORMAT depthFormat)
{
    return SUCCEEDED(m_direct3D->CheckDeviceFormat(m_adapter, type, adapterFormat, D3DUSAGE_DEPTHSTENCIL,
                                                   D3DRTYPE_SURFACE, depthFormat)) &&
           SUCCEEDED(m_direct3D->CheckDepthStencilMatch(m_adapter, type, adapterFormat, renderTargetFormat,
                                                        depthFormat));
}
