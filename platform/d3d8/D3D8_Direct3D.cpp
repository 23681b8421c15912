/*
 * Gathers the adapters from SDL once, when the object is made, and answers the Direct3D 8
 * enumeration and capability calls from that record. Direct3DCreate8 leads to create, whose
 * constructor fills m_adapters; the count and profile overrides then edit the list before a caller
 * sees the object. Queries look their adapter up by index, and several also ask D3D8_Faults at the
 * time of the call, so those overrides reach an object that already exists. CreateDevice checks
 * its arguments here and leaves the rest to D3D8_Device::create.
 */
#include "D3D8_Direct3D.h"

#include "D3D8_Caps.h"
#include "D3D8_Device.h"
#include "D3D8_Faults.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <set>

namespace {
// Also stands in where SDL reports a rate of 0, its value for an unspecified one.
constexpr UINT kDefaultRefreshRate = 60;

struct ModeSize
{
    UINT width;
    UINT height;
    UINT refresh;
    // Members compare in the order declared, which gives the set its order: 640x480 at 60, 640x480
    // at 75, then 800x600.
    auto operator<=>(const ModeSize&) const = default;
};

// Every mode in 32 bits and its 16-bit twin, 16-bit ones first, each group by size and rate.
std::vector<D3DDISPLAYMODE> modeList(const std::set<ModeSize>& sizes)
{
    std::vector<D3DDISPLAYMODE> modes;
    // The format is the outer loop, so n sizes give 2n modes: three sizes fill indices 0 to 2 in
    // 16 bits and 3 to 5 in 32 bits.
    for (D3DFORMAT format : {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8}) {
        for (const ModeSize& size : sizes)
            modes.push_back({size.width, size.height, size.refresh, format});
    }
    return modes;
}

// SDL answers a null driver name when no video driver is initialised, so null counts as headless
// and must be tested before strcmp.
bool headlessDriver(const char* driver)
{
    return !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

// The default texture formats of every adapter (a profile replaces the list).
constexpr D3DFORMAT kDefaultTextureFormats[] = {
    D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
    D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4, D3DFMT_A8,     D3DFMT_L8,     D3DFMT_A8L8,
};

template <std::size_t N> bool containsFormat(const D3DFORMAT (&list)[N], D3DFORMAT format)
{
    return std::find(std::begin(list), std::end(list), format) != std::end(list);
}

// Whether the profile's list has the format, or the default answer without a list.
bool listedOr(const std::optional<std::vector<D3DFORMAT>>& list, D3DFORMAT format, bool byDefault)
{
    // A list that is present but empty refuses every format; the default counts just when there is
    // no list at all.
    return list ? std::find(list->begin(), list->end(), format) != list->end() : byDefault;
}

void copyText(char* destination, std::size_t size, const std::string& text)
{
    // snprintf cuts a text that is too long and still terminates it, and the "%s" keeps a percent
    // sign in a display name from being read as a format.
    std::snprintf(destination, size, "%s", text.c_str());
}
} // namespace

D3D8_Direct3D* D3D8_Direct3D::create()
{
    if (D3D8_Faults::failDirect3DCreate())
        return nullptr;
    // An exception on the way ends here as a null result, so none passes out through the C entry
    // point.
    try {
        auto* direct3D = new D3D8_Direct3D();
        direct3D->applyAdapterCount();
        // Profiles go by adapter index, so they follow the count: with one display, a count of 3
        // and a profile for adapter 2, that adapter does not exist until the copies are made. The
        // other order would also copy adapter 0's profile into them.
        direct3D->applyProfiles();
        D3D8_Faults::latestDirect3D() = direct3D;
        return direct3D;
    } catch (...) {
        return nullptr;
    }
}

D3D8_Direct3D::D3D8_Direct3D()
{
    // The result is kept so that the destructor gives back the subsystem just when this object
    // obtained it; SDL counts these references.
    m_video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!m_video || headlessDriver(SDL_GetCurrentVideoDriver())) {
        addHeadlessAdapter();
        return;
    }
    // SDL answers a negative number on failure; the loop then does not run and the headless
    // adapter below takes over.
    const int displays = SDL_GetNumVideoDisplays();
    for (int display = 0; display < displays; ++display)
        addDisplayAdapter(display);
    // A display without usable modes adds no adapter, so an adapter's index can differ from its
    // SDL display index. After this step the list holds at least one adapter.
    if (m_adapters.empty())
        addHeadlessAdapter();
}

void D3D8_Direct3D::applyAdapterCount()
{
    // Tests ask for a machine with another number of adapters: copies of the first, or none.
    const UINT count = D3D8_Faults::adapterCount();
    if (count == D3D8_Faults::kNaturalAdapterCount || m_adapters.empty())
        return;
    const D3D8_Adapter first = m_adapters.front();
    // Adapters already found keep their places: two found and a count of 3 give the first, the
    // second and a copy of the first, while a count of 1 drops the second.
    m_adapters.resize(count, first);
}

void D3D8_Direct3D::applyProfiles()
{
    for (UINT index = 0; index < m_adapters.size(); ++index) {
        // Just the modes are copied into the adapter. The profile's depth and texture lists are
        // looked up again at each format check, so a profile set later changes those answers but
        // not the modes.
        const D3D8_Profile* profile = D3D8_Faults::profile(index);
        if (profile && profile->modes)
            m_adapters[index].modes = *profile->modes;
    }
}

D3D8_Direct3D::~D3D8_Direct3D()
{
    // A newer object may have taken the slot since, and its pointer must stay.
    if (D3D8_Faults::latestDirect3D() == this)
        D3D8_Faults::latestDirect3D() = nullptr;
    if (m_video)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void D3D8_Direct3D::addHeadlessAdapter()
{
    D3D8_Adapter adapter;
    adapter.display = -1;
    adapter.description = "OpenGL 3.3 offscreen adapter";
    adapter.desktop = {1024, 768, kDefaultRefreshRate, D3DFMT_X8R8G8B8};
    adapter.modes =
        modeList({{640, 480, kDefaultRefreshRate}, {800, 600, kDefaultRefreshRate}, {1024, 768, kDefaultRefreshRate}});
    m_adapters.push_back(std::move(adapter));
}

void D3D8_Direct3D::addDisplayAdapter(int display)
{
    SDL_DisplayMode desktop;
    // Without a desktop mode there is no display format to judge windowed devices by, so the
    // display is left out.
    if (SDL_GetDesktopDisplayMode(display, &desktop) != 0)
        return;
    std::set<ModeSize> sizes;
    const int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        // SDL's pixel format is ignored, so modes that differ in nothing else fall together in the
        // set; modeList then offers each size in both formats.
        if (SDL_GetDisplayMode(display, i, &mode) == 0 && mode.w > 0 && mode.h > 0)
            sizes.insert(
                {UINT(mode.w), UINT(mode.h), mode.refresh_rate > 0 ? UINT(mode.refresh_rate) : kDefaultRefreshRate});
    }
    if (sizes.empty())
        return;
    D3D8_Adapter adapter;
    adapter.display = display;
    // The name may be null, and the description then ends after the display number.
    const char* name = SDL_GetDisplayName(display);
    adapter.description = std::string("OpenGL 3.3 adapter on display ") + std::to_string(display) +
                          (name ? std::string(" (") + name + ")" : std::string());
    // The desktop is given as X8R8G8B8 whatever format SDL reports, and windowed devices must name
    // that same format.
    adapter.desktop = {UINT(desktop.w), UINT(desktop.h),
                       desktop.refresh_rate > 0 ? UINT(desktop.refresh_rate) : kDefaultRefreshRate, D3DFMT_X8R8G8B8};
    adapter.modes = modeList(sizes);
    m_adapters.push_back(std::move(adapter));
}

// The range check behind the other methods. The pointer leads into m_adapters, which does not
// change once create has returned.
const D3D8_Adapter* D3D8_Direct3D::adapter(UINT index) const
{
    return index < m_adapters.size() ? &m_adapters[index] : nullptr;
}

UINT D3D8_Direct3D::GetAdapterCount()
{
    return UINT(m_adapters.size());
}

HRESULT D3D8_Direct3D::GetAdapterIdentifier(UINT index, DWORD flags, D3DADAPTER_IDENTIFIER8* identifier)
{
    if (!identifier)
        return D3DERR_INVALIDCALL;
    // Cleared before the index and flags are checked, so a refused call leaves zeros rather than
    // old contents.
    std::memset(identifier, 0, sizeof *identifier);
    const D3D8_Adapter* info = adapter(index);
    if (!info || (flags & ~D3DENUM_NO_WHQL_LEVEL) != 0)
        return D3DERR_INVALIDCALL;
    // An injected failure comes after the argument checks: a bad index stays D3DERR_INVALIDCALL
    // even if a failure is set for it.
    if (const HRESULT injected = D3D8_Faults::adapterIdentifierResult(index); FAILED(injected))
        return injected;
    copyText(identifier->Driver, sizeof identifier->Driver, "libd3d8.so");
    copyText(identifier->Description, sizeof identifier->Description, info->description);
    // Four 16-bit parts, highest first: 8 and 1 in the high half (0x00080001), 0 and 1 in the low
    // half, which reads as 8.1.0.1.
    identifier->DriverVersion.HighPart = LONG((8u << 16) | 1u);
    identifier->DriverVersion.LowPart = 1;
    identifier->WHQLLevel = (flags & D3DENUM_NO_WHQL_LEVEL) ? 0 : 1;
    return D3D_OK;
}

UINT D3D8_Direct3D::GetAdapterModeCount(UINT index)
{
    const D3D8_Adapter* info = adapter(index);
    return info ? UINT(info->modes.size()) : 0;
}

HRESULT D3D8_Direct3D::EnumAdapterModes(UINT index, UINT mode, D3DDISPLAYMODE* displayMode)
{
    const D3D8_Adapter* info = adapter(index);
    // The index is unsigned, so one comparison covers the range; with six modes the last valid
    // index is 5.
    if (!info || !displayMode || mode >= info->modes.size())
        return D3DERR_INVALIDCALL;
    *displayMode = info->modes[mode];
    return D3D_OK;
}

// Answers the desktop mode recorded at construction, so a later change of the desktop does not
// show.
HRESULT D3D8_Direct3D::GetAdapterDisplayMode(UINT index, D3DDISPLAYMODE* displayMode)
{
    const D3D8_Adapter* info = adapter(index);
    if (!info || !displayMode)
        return D3DERR_INVALIDCALL;
    *displayMode = info->desktop;
    return D3D_OK;
}

bool D3D8_Direct3D::acceptsDeviceType(const D3D8_Adapter& adapter, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                                      bool windowed) const
{
    // A windowed device has to use the desktop's own format, while a full-screen one may name any
    // display format. With an X8R8G8B8 desktop, R5G6B5 is refused in a window. The size is not
    // judged here.
    if (windowed ? displayFormat != adapter.desktop.Format : !D3D8_Caps::isDisplayFormat(displayFormat))
        return false;
    // The back buffer matches the display, or adds alpha to a 32-bit display.
    return backBufferFormat == displayFormat ||
           (displayFormat == D3DFMT_X8R8G8B8 && backBufferFormat == D3DFMT_A8R8G8B8);
}

HRESULT D3D8_Direct3D::CheckDeviceType(UINT index, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                                       BOOL windowed)
{
    const D3D8_Adapter* info = adapter(index);
    if (!info)
        return D3DERR_INVALIDCALL;
    // A bad index is an invalid call, but a valid question with a negative answer, such as a
    // device type other than HAL, is D3DERR_NOTAVAILABLE.
    if (type != D3DDEVTYPE_HAL || !acceptsDeviceType(*info, displayFormat, backBufferFormat, windowed != FALSE))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT D3D8_Direct3D::CheckDeviceFormat(UINT index, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                         D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat)
{
    if (!adapter(index))
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL || !D3D8_Caps::isDisplayFormat(adapterFormat))
        return D3DERR_NOTAVAILABLE;
    const D3D8_Profile* profile = D3D8_Faults::profile(index);
    // Starts as refused, so a resource type or usage without a branch below ends as not available.
    bool supported = false;
    if (resourceType == D3DRTYPE_SURFACE) {
        // Usages are compared whole, not bit by bit: render target combined with another flag
        // matches no branch and is refused.
        if (usage == D3DUSAGE_RENDERTARGET)
            supported =
                D3D8_Caps::isBackBufferFormat(checkFormat) && checkFormat != D3D8_Faults::refusedRenderTargetFormat();
        else if (usage == D3DUSAGE_DEPTHSTENCIL)
            supported = listedOr(profile ? profile->depthFormats : std::nullopt, checkFormat,
                                 D3D8_Caps::isDepthFormat(checkFormat));
        else if (usage == 0)
            supported = D3D8_Caps::isImageSurfaceFormat(checkFormat);
    } else if (resourceType == D3DRTYPE_TEXTURE) {
        // Neither the profile nor the refused render target format affects render target textures;
        // they touch the surface branch and plain textures.
        if (usage == D3DUSAGE_RENDERTARGET)
            supported = D3D8_Caps::isRenderTargetTextureFormat(checkFormat);
        else if (usage == 0)
            supported = listedOr(profile ? profile->textureFormats : std::nullopt, checkFormat,
                                 containsFormat(kDefaultTextureFormats, checkFormat));
    }
    return supported ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// The windowed argument has no name because the answer does not depend on it.
HRESULT D3D8_Direct3D::CheckDeviceMultiSampleType(UINT index, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL,
                                                  D3DMULTISAMPLE_TYPE multiSampleType)
{
    if (!adapter(index))
        return D3DERR_INVALIDCALL;
    const bool known = D3D8_Caps::isBackBufferFormat(surfaceFormat) || D3D8_Caps::isDepthFormat(surfaceFormat);
    if (type != D3DDEVTYPE_HAL || multiSampleType != D3DMULTISAMPLE_NONE || !known)
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT D3D8_Direct3D::CheckDepthStencilMatch(UINT index, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                              D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat)
{
    if (!adapter(index))
        return D3DERR_INVALIDCALL;
    const D3D8_Profile* profile = D3D8_Faults::profile(index);
    // Each format is judged by itself, so no pairing of valid formats is refused. The depth test
    // is the one CheckDeviceFormat uses, which keeps the two answers in step.
    if (type != D3DDEVTYPE_HAL || !D3D8_Caps::isDisplayFormat(adapterFormat) ||
        !D3D8_Caps::isBackBufferFormat(renderTargetFormat) ||
        !listedOr(profile ? profile->depthFormats : std::nullopt, depthStencilFormat,
                  D3D8_Caps::isDepthFormat(depthStencilFormat)))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT D3D8_Direct3D::GetDeviceCaps(UINT index, D3DDEVTYPE type, D3DCAPS8* caps)
{
    if (!adapter(index) || !caps)
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    if (const HRESULT injected = D3D8_Faults::deviceCapsResult(index); FAILED(injected))
        return injected;
    D3D8_Caps::fill(*caps, index);
    // The adjuster runs on the filled structure and so has the last word on each value.
    if (const D3D8_Faults::CapsAdjuster adjust = D3D8_Faults::capsAdjuster())
        adjust(*caps, index);
    return D3D_OK;
}

HRESULT D3D8_Direct3D::CreateDevice(UINT index, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                    D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DDevice8** returnedDevice)
{
    if (!returnedDevice)
        return D3DERR_INVALIDCALL;
    *returnedDevice = nullptr;
    // The caller's pointer is already null by now, so each failure from here on leaves it null.
    const D3D8_Adapter* info = adapter(index);
    if (!info || !presentationParameters)
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    return D3D8_Device::create(*this, index, focusWindow, behaviorFlags, *presentationParameters, returnedDevice);
}

extern "C" D3D8_API IDirect3D8* Direct3DCreate8(UINT sdkVersion)
{
    // A mismatched version is refused before SDL is touched or an object made.
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    return D3D8_Direct3D::create();
}
