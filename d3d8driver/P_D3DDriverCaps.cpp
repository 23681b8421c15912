// The capability test of one device type: the engine's capability members from D3DCAPS8, with a line each
// through the runtime-verbose output, then the full-screen modes and the desktop mode with their depth,
// multisample, render-target and texture formats and the choice of the engine's colour formats.

#include "P_D3DDriverCaps.h"

#include "P_D3D.h"

#include "P_Device.h"
#include "P_DriverException.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>

namespace {
// Depth formats in order of preference.
constexpr D3DFORMAT kDepthFormats[] = {D3DFMT_D24S8, D3DFMT_D32,   D3DFMT_D24X8,       D3DFMT_D24X4S4,
                                       D3DFMT_D16,   D3DFMT_D15S1, D3DFMT_D16_LOCKABLE};
// Order is preference here: linkModeFormats takes the first entry the device can render to as a
// texture and tries no later one, so moving an entry changes the colour format that render targets
// get.
constexpr D3DFORMAT kRenderTargetFormats[] = {D3DFMT_R8G8B8,   D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
                                              D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4};
// Formats are offered to the mode in this order, and searchFormat lets the lower index win a tie.
// That matters for R5G6B5 and X1R5G5B5, which both have 16 bits and no alpha. An entry added here
// also needs a row in kFormats, or it is linked with all-zero masks.
constexpr D3DFORMAT kTextureFormats[] = {
    D3DFMT_R8G8B8,   D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4,
    D3DFMT_X4R4G4B4, D3DFMT_R3G3B2,   D3DFMT_A8R3G3B2, D3DFMT_DXT1,   D3DFMT_DXT3,     D3DFMT_DXT5,     D3DFMT_V8U8,
    D3DFMT_L6V5U5,   D3DFMT_X8L8V8U8, D3DFMT_Q8W8V8U8, D3DFMT_V16U16, D3DFMT_W11V11U10};

// Declared apart from its definition to carry the printf attribute, which lets the compiler check
// the arguments of each call against its format string.
void line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Returns before any formatting when there is no device or it is not in runtime-verbose mode, so
// the capability code can call it without testing for either.
void line(const char* format, ...)
{
    P_Device* device = P_Device::getDevice();
    if (!device || !device->isRuntimeVerbose()) {
        return;
    }
    // Text beyond 511 characters is cut by vsnprintf, which still writes the terminating zero.
    char text[512];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text goes in as an argument and not as the format, so a percent sign in it is
    // not read as a conversion a second time.
    device->runtimeVerbose("%s", text);
}

// "name\n" when the capability is there, "no name\n" when not; answers it.
bool flagLine(bool present, const char* name)
{
    line("%s%s\n", present ? "" : "no ", name);
    return present;
}

// Each masked bit reaches flagLine as a bool, so any non-zero value counts as present wherever the
// bit sits in the word. The two bump results must be in the record before linkModeFormats runs,
// because it combines them with the texture formats of each mode.
void fillTextureOperations(P_D3DDriverCaps& r, const D3DCAPS8& caps)
{
    const DWORD ops = caps.TextureOpCaps;
    r.m_textureOpAdd = flagLine(ops & D3DTEXOPCAPS_ADD, "D3DTEXOPCAPS_ADD");
    r.m_textureOpModulate = flagLine(ops & D3DTEXOPCAPS_MODULATE, "D3DTEXOPCAPS_MODULATE");
    r.m_textureOpSelectArg1 = flagLine(ops & D3DTEXOPCAPS_SELECTARG1, "D3DTEXOPCAPS_SELECTARG1");
    r.m_textureOpSelectArg2 = flagLine(ops & D3DTEXOPCAPS_SELECTARG2, "D3DTEXOPCAPS_SELECTARG2");
    r.m_textureOpDisable = flagLine(ops & D3DTEXOPCAPS_DISABLE, "D3DTEXOPCAPS_DISABLE");
    r.m_textureOpBlendTextureAlpha = flagLine(ops & D3DTEXOPCAPS_BLENDTEXTUREALPHA, "D3DTEXOPCAPS_BLENDTEXTUREALPHA");
    // Bump mapping takes a stage for the bump map besides the two it modulates.
    const bool stages = caps.MaxTextureBlendStages > 2;
    // With two blend stages this is false even if the operation bit is set; with three it follows
    // the bit.
    r.m_environmentBump = flagLine((ops & D3DTEXOPCAPS_BUMPENVMAP) && stages, "D3DTEXOPCAPS_BUMPENVMAP");
    r.m_environmentBumpLuminance =
        flagLine((ops & D3DTEXOPCAPS_BUMPENVMAPLUMINANCE) && stages, "D3DTEXOPCAPS_BUMPENVMAPLUMINANCE");
}

// Picks source and destination factors for the additive, multiplicative and alpha blends. Factors
// are stored only when the device can do the blend; otherwise those members keep the values they
// had, so a reader has to check for support first.
void fillBlendPairs(P_D3DDriverCaps& r, const D3DCAPS8& caps)
{
    const DWORD src = caps.SrcBlendCaps, dst = caps.DestBlendCaps;
    r.m_additiveBlending = (src & D3DPBLENDCAPS_ONE) && (dst & D3DPBLENDCAPS_ONE);
    if (flagLine(r.m_additiveBlending, "additive")) {
        r.m_additiveSourceBlend = D3DBLEND_ONE;
        r.m_additiveDestinationBlend = D3DBLEND_ONE;
    }
    // Two factor pairs give the same product: source times destination colour plus nothing, or
    // nothing plus destination times source colour. A source of 0.5 over a destination of 0.4
    // gives 0.2 either way. The first pair is taken when both are there.
    const bool destColorZero = (src & D3DPBLENDCAPS_DESTCOLOR) && (dst & D3DPBLENDCAPS_ZERO);
    const bool zeroSrcColor = (src & D3DPBLENDCAPS_ZERO) && (dst & D3DPBLENDCAPS_SRCCOLOR);
    r.m_multiplicativeBlending = destColorZero || zeroSrcColor;
    if (flagLine(r.m_multiplicativeBlending, "multiplicative")) {
        r.m_multiplicativeSourceBlend = destColorZero ? D3DBLEND_DESTCOLOR : D3DBLEND_ZERO;
        r.m_multiplicativeDestinationBlend = destColorZero ? D3DBLEND_ZERO : D3DBLEND_SRCCOLOR;
    }
    const bool srcAlphaPair = (src & D3DPBLENDCAPS_SRCALPHA) && (dst & D3DPBLENDCAPS_INVSRCALPHA);
    const bool bothSrcAlpha = (src & D3DPBLENDCAPS_BOTHSRCALPHA) != 0;
    if (flagLine(srcAlphaPair || bothSrcAlpha, "alphablend")) {
        // BOTHSRCALPHA as a source factor sets the destination factor too, so the ZERO stored
        // beside it is just a filler.
        r.m_alphaSourceBlend = srcAlphaPair ? D3DBLEND_SRCALPHA : D3DBLEND_BOTHSRCALPHA;
        r.m_alphaDestinationBlend = srcAlphaPair ? D3DBLEND_INVSRCALPHA : D3DBLEND_ZERO;
    }
}

// Derives the combined flags from several capability words at once. It writes no verbose lines,
// unlike the other fill functions.
void fillColourFilterAndBlendFlags(P_D3DDriverCaps& r, const D3DCAPS8& caps)
{
    const bool gouraud = (caps.ShadeCaps & D3DPSHADECAPS_COLORGOURAUDRGB) != 0;
    const bool add = gouraud && (caps.TextureOpCaps & D3DTEXOPCAPS_ADD);
    const bool modulate = gouraud && (caps.TextureOpCaps & D3DTEXOPCAPS_MODULATE);
    const bool specular = (caps.ShadeCaps & D3DPSHADECAPS_SPECULARGOURAUDRGB) != 0;
    // The position in this array is the engine's index into m_vertexColor, so entries must not be
    // reordered, and the member needs room for all 13. A device with Gouraud colour and ADD, but
    // neither MODULATE nor specular, gets true at 6 to 9 and false at 10 to 12.
    const bool colours[13] = {true,     true,     true,    false, true, true, gouraud, gouraud, add, add || specular,
                              modulate, modulate, specular};
    std::copy(std::begin(colours), std::end(colours), r.m_vertexColor);

    const DWORD f = caps.TextureFilterCaps;
    const bool magLinear = f & D3DPTFILTERCAPS_MAGFLINEAR, minLinear = f & D3DPTFILTERCAPS_MINFLINEAR;
    const bool magPoint = f & D3DPTFILTERCAPS_MAGFPOINT, minPoint = f & D3DPTFILTERCAPS_MINFPOINT;
    const bool mipLinear = f & D3DPTFILTERCAPS_MIPFLINEAR, mipPoint = f & D3DPTFILTERCAPS_MIPFPOINT;
    // Anisotropic filtering counts only if magnification and minification both have it and mip
    // levels can be blended linearly.
    r.m_filterAnisotropic = (f & D3DPTFILTERCAPS_MAGFANISOTROPIC) && (f & D3DPTFILTERCAPS_MINFANISOTROPIC) && mipLinear;
    // These flags overlap on purpose of the tests: linear magnification and minification with both
    // mip filters sets trilinear, bilinear with point mip and plain bilinear together. The two
    // plain forms ask nothing of the mip filter.
    r.m_filterTrilinear = magLinear && minLinear && mipLinear;
    r.m_filterBilinearPointMip = magLinear && minLinear && mipPoint;
    r.m_filterBilinear = magLinear && minLinear;
    r.m_filterPointLinearMip = magPoint && minPoint && mipLinear;
    r.m_filterPointPointMip = magPoint && minPoint && mipPoint;
    r.m_filterPoint = magPoint && minPoint;
    // Mixed support can leave every flag false, for example linear magnification with nothing but
    // point minification, since each test wants the same kind for both. The fallback then leaves
    // one usable filter.
    if (!(r.m_filterAnisotropic || r.m_filterTrilinear || r.m_filterBilinearPointMip || r.m_filterBilinear ||
          r.m_filterPointLinearMip || r.m_filterPointPointMip || r.m_filterPoint)) {
        r.m_filterPoint = true; // every device can sample its nearest texel
    }

    r.m_alwaysSet1 = true;
    const DWORD src = caps.SrcBlendCaps, dst = caps.DestBlendCaps;
    // Same condition as the alpha blend in fillBlendPairs, so this flag is true exactly when that
    // function stored an alpha factor pair.
    r.m_textureAlphaBlending =
        ((src & D3DPBLENDCAPS_SRCALPHA) && (dst & D3DPBLENDCAPS_INVSRCALPHA)) || (src & D3DPBLENDCAPS_BOTHSRCALPHA);
    const bool gouraudAlpha = (caps.ShadeCaps & D3DPSHADECAPS_ALPHAGOURAUDBLEND) != 0;
    r.m_vertexAlphaBlending = r.m_textureAlphaBlending && gouraudAlpha;
    r.m_vertexTextureAlphaBlending = r.m_textureAlphaBlending && gouraudAlpha;
    r.m_additiveAlphaBlending = (src & D3DPBLENDCAPS_SRCALPHA) && (dst & D3DPBLENDCAPS_ONE);
}

// Fills the members that depend on the device alone and not on a display mode. A missing
// requirement sets failed but does not stop the work, so the verbose output still lists the
// remaining capabilities. The flag is never cleared here; the caller must start it at false.
void fillDeviceMembers(P_D3DDriverCaps& r, const D3DCAPS8& caps, bool& failed)
{
    r.m_gammaControl = flagLine(caps.Caps2 & D3DCAPS2_FULLSCREENGAMMA, "gamma control");

    const DWORD coordinates = caps.FVFCaps & D3DFVFCAPS_TEXCOORDCOUNTMASK;
    // The record holds at least one set even if the device reports none, while the line below
    // prints the reported number.
    r.m_textureCoordinateSets = std::max<DWORD>(coordinates, 1);
    line("max texture coordinates %d\n", int(coordinates));
    r.m_simultaneousTextures = std::max<DWORD>(caps.MaxSimultaneousTextures, 1);
    line("max simultaneous textures %d\n", int(r.m_simultaneousTextures));
    r.m_blendStages = std::max<DWORD>(caps.MaxTextureBlendStages, 1);
    line("max texture blend stages %d\n", int(r.m_blendStages));

    // Drawing transformed vertices is the one capability in this function that a device cannot do
    // without; everything else is recorded and left to the engine.
    if (!(caps.DevCaps & D3DDEVCAPS_DRAWPRIMTLVERTEX)) {
        line("failed: must support drawPrimitive\n");
        failed = true;
    }

    const DWORD dev = caps.DevCaps;
    r.m_separateTextureMemories = (dev & D3DDEVCAPS_SEPARATETEXTUREMEMORIES) != 0;
    if (r.m_separateTextureMemories) {
        line("separate texture memories\n");
    }
    r.m_systemMemoryTexturing = flagLine(dev & D3DDEVCAPS_TEXTURESYSTEMMEMORY, "system memory texturing");
    r.m_videoMemoryTexturing = flagLine(dev & D3DDEVCAPS_TEXTUREVIDEOMEMORY, "video memory texturing");
    r.m_transformedVertexBuffersInSystemMemory =
        flagLine(dev & D3DDEVCAPS_TLVERTEXSYSTEMMEMORY, "transformed vertex buffers in system memory");
    r.m_transformedVertexBuffersInVideoMemory =
        flagLine(dev & D3DDEVCAPS_TLVERTEXVIDEOMEMORY, "transformed vertex buffers in video memory");
    // One capability bit answers for both members, so they cannot differ.
    r.m_agpTexturing = r.m_nonLocalVideoMemoryTexturing = (dev & D3DDEVCAPS_TEXTURENONLOCALVIDMEM) != 0;
    if (r.m_agpTexturing) {
        line("AGP texturing\n");
    }

    // One non-zero edge is enough for a guard band. The four edges are copied in either case and
    // are all zero when the flag is false.
    r.m_guardBand = caps.GuardBandLeft != 0.0f || caps.GuardBandRight != 0.0f || caps.GuardBandTop != 0.0f ||
                    caps.GuardBandBottom != 0.0f;
    r.m_guardBandLeft = caps.GuardBandLeft;
    r.m_guardBandRight = caps.GuardBandRight;
    r.m_guardBandTop = caps.GuardBandTop;
    r.m_guardBandBottom = caps.GuardBandBottom;
    if (r.m_guardBand) {
        line("guard band (left %.2f right %.2f top %.2f bottom %.2f)\n", double(caps.GuardBandLeft),
             double(caps.GuardBandRight), double(caps.GuardBandTop), double(caps.GuardBandBottom));
    } else {
        line("no guard band\n");
    }

    fillTextureOperations(r, caps);

    // No culling is preferred, then counter-clockwise, then clockwise. With none of the three bits
    // set, the member keeps its earlier value and no line is written.
    if (caps.PrimitiveMiscCaps & D3DPMISCCAPS_CULLNONE) {
        r.m_cullMode = D3DCULL_NONE;
        line("backface cull none\n");
    } else if (caps.PrimitiveMiscCaps & D3DPMISCCAPS_CULLCCW) {
        r.m_cullMode = D3DCULL_CCW;
        line("backface cull ccw\n");
    } else if (caps.PrimitiveMiscCaps & D3DPMISCCAPS_CULLCW) {
        r.m_cullMode = D3DCULL_CW;
        line("backface cull cw\n");
    }

    const DWORD raster = caps.RasterCaps;
    r.m_rangeFog = flagLine(raster & D3DPRASTERCAPS_FOGRANGE, "range fog");
    r.m_fogTable = flagLine(raster & D3DPRASTERCAPS_FOGTABLE, "fog table");
    r.m_wFog = flagLine(raster & D3DPRASTERCAPS_WFOG, "w fog");
    r.m_wBuffer = flagLine(raster & D3DPRASTERCAPS_WBUFFER, "w buffer");

    // LESSEQUAL comes first because it lets a later pass over the same geometry draw at equal
    // depth, which LESS rejects. The 0 in the last branch lies outside the D3DCMPFUNC values,
    // which start at 1, so it can stand for no comparison.
    if (caps.ZCmpCaps & D3DPCMPCAPS_LESSEQUAL) {
        r.m_depthCompareFunction = D3DCMP_LESSEQUAL;
        line("z compare lessequal\n");
    } else if (caps.ZCmpCaps & D3DPCMPCAPS_LESS) {
        r.m_depthCompareFunction = D3DCMP_LESS;
        line("z compare less\n");
    } else {
        r.m_depthCompareFunction = 0;
        line("no z compare\n");
    }

    fillBlendPairs(r, caps);
    fillColourFilterAndBlendFlags(r, caps);

    const bool vertexFog = (raster & D3DPRASTERCAPS_FOGVERTEX) != 0;
    // Interpolated vertex fog needs both the shading bit and the raster bit; m_vertexFog below
    // needs just the raster bit.
    r.m_gouraudVertexFog = (caps.ShadeCaps & D3DPSHADECAPS_FOGGOURAUD) && vertexFog;
    r.m_textureAddressWrap = flagLine(caps.TextureAddressCaps & D3DPTADDRESSCAPS_WRAP, "texture address wrap");
    r.m_textureAddressClamp = flagLine(caps.TextureAddressCaps & D3DPTADDRESSCAPS_CLAMP, "texture address clamp");
    r.m_vertexFog = flagLine(vertexFog, "vertex fog");
    r.m_textureProjection = flagLine(caps.TextureCaps & D3DPTEXTURECAPS_PROJECTED, "texture projection");
    r.m_cubeMaps = flagLine(caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP, "cube maps");
    r.m_volumeMaps = flagLine(caps.TextureCaps & D3DPTEXTURECAPS_VOLUMEMAP, "volume maps");

    const DWORD vertex = caps.VertexProcessingCaps;
    r.m_directionalLights = (vertex & D3DVTXPCAPS_DIRECTIONALLIGHTS) != 0;
    // Direct3D reports point and spot lights through a single positional-light bit.
    r.m_pointLights = r.m_spotLights = (vertex & D3DVTXPCAPS_POSITIONALLIGHTS) != 0;
    r.m_localViewer = (vertex & D3DVTXPCAPS_LOCALVIEWER) != 0;
    r.m_materialSource = (vertex & D3DVTXPCAPS_MATERIALSOURCE7) != 0;
    r.m_textureCoordinateGeneration = (vertex & D3DVTXPCAPS_TEXGEN) != 0;
    r.m_nPatches = (dev & D3DDEVCAPS_NPATCHES) != 0;
    r.m_vertexShaderVersion = caps.VertexShaderVersion;
    r.m_userClipPlanes = caps.MaxUserClipPlanes;

    // A reported size of 0 is replaced by 256, so later code does not have to handle a zero
    // maximum.
    r.m_maxTextureWidth = caps.MaxTextureWidth ? caps.MaxTextureWidth : 256;
    r.m_maxTextureHeight = caps.MaxTextureHeight ? caps.MaxTextureHeight : 256;
    r.m_minTextureWidth = 8;
    r.m_minTextureHeight = 8;
    r.m_squareOnly = (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
    if (r.m_squareOnly) {
        r.m_maxAspectRatio = 1;
    } else {
        // A reported ratio of 0 sets no limit of its own, so the smaller maximum side is used:
        // 2048 by 1024 gives 1024. This reads the two maximum sizes and therefore has to come
        // after them. A square-only device gets 1 whatever ratio it reports.
        r.m_maxAspectRatio = caps.MaxTextureAspectRatio ? caps.MaxTextureAspectRatio
                                                        : std::min(r.m_maxTextureWidth, r.m_maxTextureHeight);
    }
    r.m_alwaysSet2 = true;
}

// Compares size, depth and colour masks, but neither refresh rate nor alpha. Candidates that
// differ only in rate therefore fold into one mode, and so would X8R8G8B8 and A8R8G8B8 at the same
// size, whose colour masks are equal.
bool sameMode(const P_DisplayMode& mode, const D3DDISPLAYMODE& candidate)
{
    return mode.getWidth() == int(candidate.Width) && mode.getHeight() == int(candidate.Height) &&
           mode.getBitsPerPixel() == P_D3D::getBitsPerPixel(candidate.Format) &&
           mode.getRedMask() == P_D3D::getRedMask(candidate.Format) &&
           mode.getGreenMask() == P_D3D::getGreenMask(candidate.Format) &&
           mode.getBlueMask() == P_D3D::getBlueMask(candidate.Format);
}
} // namespace

// Answers a new record that the caller owns, or null when the device lacks a requirement or has no
// usable display mode. Until release the unique_ptr owns the record, so the null return and any
// exception on the way free it.
P_D3DDriverCaps* P_D3D::testDriverCaps(D3DDEVTYPE type, const D3DCAPS8& caps)
{
    auto record = std::make_unique<P_D3DDriverCaps>(caps);
    bool failed = false;
    // Has to run before linkDisplayModes, which reads the bump, cube map and volume map members
    // through linkModeFormats.
    fillDeviceMembers(*record, caps, failed);
    linkDisplayModes(*record, type);
    if (record->getDisplayModeCount() == 0) {
        line("device can't render in any of the display modes\n");
        failed = true;
    }
    return failed ? nullptr : record.release();
}

// Judged by A8R8G8B8 alone: a device whose alpha textures are all 16-bit answers false here,
// although searchFormat may still find those formats for it.
bool P_D3D::hasTextureAlpha(D3DDEVTYPE type, D3DFORMAT modeFormat)
{
    return isTextureFormatSupported(type, 0, modeFormat, D3DFMT_A8R8G8B8);
}

// True only if all three formats work in this mode. A device with DXT1 but not DXT5 answers false,
// yet chooseColorFormats still gives DXT1 its own slot and flag.
bool P_D3D::hasCompressedTextures(D3DDEVTYPE type, D3DFORMAT modeFormat)
{
    for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5}) {
        if (!isTextureFormatSupported(type, 0, modeFormat, format)) {
            return false;
        }
    }
    return true;
}

// Turns the adapter's list, which has one entry for each combination of size, format and refresh
// rate, into modes that each hold several rates, then adds the window mode for the desktop format.
// A failed enumeration or desktop query raises an error, whereas a format the device refuses is
// just passed over.
void P_D3D::linkDisplayModes(P_D3DDriverCaps& record, D3DDEVTYPE type)
{
    const UINT count = m_direct3D->GetAdapterModeCount(m_adapter);
    for (UINT i = 0; i < count; ++i) {
        D3DDISPLAYMODE candidate;
        if (const HRESULT hr = m_direct3D->EnumAdapterModes(m_adapter, i, &candidate); FAILED(hr)) {
            raiseDirectDrawError("D3D->EnumAdapterModes", hr);
        }
        // The device must both drive the display in this format and render to a surface of it;
        // failing either leaves the candidate out.
        if (FAILED(m_direct3D->CheckDeviceType(m_adapter, type, candidate.Format, candidate.Format, FALSE)) ||
            FAILED(m_direct3D->CheckDeviceFormat(m_adapter, type, candidate.Format, D3DUSAGE_RENDERTARGET,
                                                 D3DRTYPE_SURFACE, candidate.Format))) {
            continue;
        }
        P_DisplayMode* mode = nullptr;
        for (int m = 0; m < record.getDisplayModeCount() && !mode; ++m) {
            if (sameMode(*record.getDisplayMode(m), candidate)) {
                // The record hands its modes out as const, but this one came from linkMode below
                // and has to take another refresh rate.
                mode = const_cast<P_DisplayMode*>(record.getDisplayMode(m));
            }
        }
        if (!mode) {
            mode =
                record.linkMode(int(candidate.Width), int(candidate.Height), getBitsPerPixel(candidate.Format),
                                getRedMask(candidate.Format), getGreenMask(candidate.Format),
                                getBlueMask(candidate.Format), candidate.Format,
                                hasTextureAlpha(type, candidate.Format), hasCompressedTextures(type, candidate.Format));
            // Formats are worked out once, when a mode is first met, because they depend on the
            // format and not on the rate. With 640 by 480 at 60 and then 75, the first candidate
            // creates the mode with the default rate and 60, and the second just adds 75.
            linkModeFormats(record, *mode, type, candidate.Format, false);
            mode->addRefreshRate(P_DisplayMode::REFRESHRATE_DEFAULT);
        }
        mode->addRefreshRate(int(candidate.RefreshRate));
    }

    D3DDISPLAYMODE desktop;
    if (const HRESULT hr = m_direct3D->GetAdapterDisplayMode(m_adapter, &desktop); FAILED(hr)) {
        raiseDirectDrawError("setWindow - GetAdapterDisplayMode", hr);
    }
    // TRUE asks about windowed use, where the back buffer is wanted in the desktop's own format.
    if (FAILED(m_direct3D->CheckDeviceType(m_adapter, type, desktop.Format, desktop.Format, TRUE)) ||
        FAILED(m_direct3D->CheckDeviceFormat(m_adapter, type, desktop.Format, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE,
                                             desktop.Format))) {
        // Not a failure of the device: the full-screen modes linked above stay in the record, and
        // only windowed rendering is ruled out.
        record.m_canRenderWindowed = false;
        return;
    }
    record.m_canRenderWindowed = true;
    P_DisplayMode* window =
        record.linkWindowMode(getBitsPerPixel(desktop.Format), getRedMask(desktop.Format), getGreenMask(desktop.Format),
                              getBlueMask(desktop.Format), desktop.Format, hasTextureAlpha(type, desktop.Format),
                              hasCompressedTextures(type, desktop.Format));
    // A window runs at whatever rate the desktop has, so the default is the one rate it gets.
    window->addRefreshRate(P_DisplayMode::REFRESHRATE_DEFAULT);
    linkModeFormats(record, *window, type, desktop.Format, true);
}

// Asks the device about each format table for one mode and stores the answers in it. The record
// must already hold the device members, and windowed changes just the multisample question.
void P_D3D::linkModeFormats(const P_D3DDriverCaps& record, P_DisplayMode& mode, D3DDEVTYPE type, D3DFORMAT modeFormat,
                            bool windowed)
{
    for (D3DFORMAT format : kDepthFormats) {
        if (isDepthFormatSupported(type, modeFormat, modeFormat, format)) {
            mode.linkZBufferFormat(getZMask(format), getStencilMask(format), format);
        }
    }

    mode.addMultiSampleMode(P_DisplayMode::MULTISAMPLE_NONE);
    // The loop number can be cast directly because the Direct3D constant for n samples has the
    // value n; getMultiSampleType relies on the same fact.
    for (int samples = 2; samples <= 16; ++samples) {
        if (SUCCEEDED(m_direct3D->CheckDeviceMultiSampleType(m_adapter, type, modeFormat, windowed,
                                                             D3DMULTISAMPLE_TYPE(samples)))) {
            mode.addMultiSampleMode(samples);
        }
    }

    for (D3DFORMAT colour : kRenderTargetFormats) {
        if (!isTextureFormatSupported(type, D3DUSAGE_RENDERTARGET, modeFormat, colour)) {
            continue;
        }
        for (D3DFORMAT depth : kDepthFormats) {
            if (isDepthFormatSupported(type, modeFormat, colour, depth)) {
                mode.setRenderTargetFormat(colour, depth);
                break;
            }
        }
        // Reached for the first colour format the device can render to, whether or not a depth
        // format matched it. If none did, setRenderTargetFormat has not been called for this mode.
        break;
    }

    // Either the small or the large format of a kind is enough, as chooseColorFormats can use one
    // in place of the other.
    const bool environmentFormats = isTextureFormatSupported(type, 0, modeFormat, D3DFMT_V8U8) ||
                                    isTextureFormatSupported(type, 0, modeFormat, D3DFMT_V16U16);
    const bool normalFormats = isTextureFormatSupported(type, 0, modeFormat, D3DFMT_Q8W8V8U8) ||
                               isTextureFormatSupported(type, 0, modeFormat, D3DFMT_W11V11U10);
    // The luminance argument repeats the conditions of the plain one, so luminance bump mapping is
    // not reported without environment bump mapping.
    mode.setBumpSupport(environmentFormats && record.m_environmentBump,
                        environmentFormats && record.m_environmentBump && record.m_environmentBumpLuminance,
                        normalFormats);
    mode.setCubeMapSupport(record.m_cubeMaps);
    mode.setVolumeMapSupport(record.m_volumeMaps);

    for (D3DFORMAT format : kTextureFormats) {
        if (isTextureFormatSupported(type, 0, modeFormat, format)) {
            const P_TextureFormat t = getTextureFormat(format);
            mode.linkTextureFormat(t.bitsPerPixel, t.alphaMask, t.redMask, t.greenMask, t.blueMask, t.compression,
                                   t.deviceFormat, t.bumpType);
        }
    }
    // Must follow the loop above, since it searches the texture formats just linked to the mode.
    chooseColorFormats(mode);
    // The verbose test is made here because verboseDisplayMode itself checks only that a device
    // exists.
    if (P_Device* device = getDevice(); device && device->isRuntimeVerbose()) {
        verboseDisplayMode(mode);
    }
}

// The answer holds for one adapter format, so it is asked again for each mode. Usage 0 asks about
// plain sampling, D3DUSAGE_RENDERTARGET about drawing into the texture.
bool P_D3D::isTextureFormatSupported(D3DDEVTYPE type, DWORD usage, D3DFORMAT adapterFormat, D3DFORMAT format)
{
    return SUCCEEDED(m_direct3D->CheckDeviceFormat(m_adapter, type, adapterFormat, usage, D3DRTYPE_TEXTURE, format));
}

// Two questions in order: whether the depth format exists for this mode at all, and whether it can
// be paired with the given colour format. The second is needed because hardware may tie the depth
// size to the colour size, and it is skipped when the first fails.
bool P_D3D::isDepthFormatSupported(D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                   D3DFORMAT depthFormat)
{
    return SUCCEEDED(m_direct3D->CheckDeviceFormat(m_adapter, type, adapterFormat, D3DUSAGE_DEPTHSTENCIL,
                                                   D3DRTYPE_SURFACE, depthFormat)) &&
           SUCCEEDED(
               m_direct3D->CheckDepthStencilMatch(m_adapter, type, adapterFormat, renderTargetFormat, depthFormat));
}
