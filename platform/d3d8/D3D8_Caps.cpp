/*
 * Describes one fixed device profile and answers which formats, texture operations and arguments
 * belong to it. fill writes the profile into the caller's structure, and apart from the adapter
 * number the result is the same for every adapter. The predicates keep no state; the format checks
 * rest on the two tables, on short comparisons and on the pixel format descriptions. What fill
 * advertises and what the predicates accept must be changed together.
 */
#include "D3D8_Caps.h"

#include "D3D8_Faults.h"
#include "D3D8_PixelFormat.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {
constexpr D3DFORMAT kTextureFormats[] = {
    D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
    D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4, D3DFMT_A8,     D3DFMT_L8,     D3DFMT_A8L8,
};
constexpr D3DFORMAT kDepthFormats[] = {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16, D3DFMT_D32};

template <std::size_t N> bool capsContains(const D3DFORMAT (&list)[N], D3DFORMAT format)
{
    return std::find(std::begin(list), std::end(list), format) != std::end(list);
}
} // namespace

void D3D8_Caps::fill(D3DCAPS8& caps, UINT adapter)
{
    // Whatever is not set below reads as zero, that is, as a capability the device does not have.
    std::memset(&caps, 0, sizeof caps);
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.AdapterOrdinal = adapter;
    caps.Caps2 = D3DCAPS2_FULLSCREENGAMMA;
    // These are the intervals the device accepts for full screen, besides the default one.
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    // D3DDEVCAPS_PUREDEVICE is left out, in step with D3D8_Device::create, which refuses a pure
    // device.
    caps.DevCaps = D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_TEXTUREVIDEOMEMORY |
                   D3DDEVCAPS_TLVERTEXVIDEOMEMORY;
    // No CLIPTLVERTS: pre-transformed vertices are drawn whatever their depth, which is clamped instead.
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW;
    caps.RasterCaps = D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_MIPMAPLODBIAS;
    // OpenGL has every comparison; the plug-in prefers LESSEQUAL and also uses ALWAYS.
    const DWORD allComparisons = D3DPCMPCAPS_NEVER | D3DPCMPCAPS_LESS | D3DPCMPCAPS_EQUAL | D3DPCMPCAPS_LESSEQUAL |
                                 D3DPCMPCAPS_GREATER | D3DPCMPCAPS_NOTEQUAL | D3DPCMPCAPS_GREATEREQUAL |
                                 D3DPCMPCAPS_ALWAYS;
    caps.ZCmpCaps = allComparisons;
    caps.AlphaCmpCaps = allComparisons;
    const DWORD allBlends = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCCOLOR |
                            D3DPBLENDCAPS_INVSRCCOLOR | D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA |
                            D3DPBLENDCAPS_DESTALPHA | D3DPBLENDCAPS_INVDESTALPHA | D3DPBLENDCAPS_DESTCOLOR |
                            D3DPBLENDCAPS_INVDESTCOLOR | D3DPBLENDCAPS_SRCALPHASAT | D3DPBLENDCAPS_BOTHSRCALPHA |
                            D3DPBLENDCAPS_BOTHINVSRCALPHA;
    caps.SrcBlendCaps = allBlends;
    caps.DestBlendCaps = allBlends;
    caps.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                     D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD;
    // Neither POW2 nor SQUAREONLY is set, so callers may use texture sizes that are not powers of
    // two and not square.
    caps.TextureCaps = D3DPTEXTURECAPS_PROJECTED;
    caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MINFANISOTROPIC |
                             D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC |
                             D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR;
    // Mirror and border addressing are not offered.
    caps.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_CLAMP;
    caps.MaxTextureWidth = kMaxTextureSize;
    caps.MaxTextureHeight = kMaxTextureSize;
    caps.MaxTextureAspectRatio = 0;
    caps.MaxAnisotropy = kMaxAnisotropy;
    caps.MaxVertexW = 1.0e10f;
    // The low word of FVFCaps is the number of texture coordinate sets a vertex may carry.
    caps.FVFCaps = 8;
    // These are the same six operations that isSupportedTextureOp accepts; an operation added to
    // one must be added to the other.
    caps.TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                         D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_ADD | D3DTEXOPCAPS_BLENDTEXTUREALPHA;
    caps.MaxTextureBlendStages = kBlendStages;
    caps.MaxSimultaneousTextures = kBlendStages;
    caps.VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                                D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
    caps.MaxActiveLights = kMaxActiveLights;
    caps.MaxUserClipPlanes = kMaxUserClipPlanes;
    caps.MaxVertexBlendMatrices = 4;
    caps.MaxVertexBlendMatrixIndex = 255;
    // A maximum of 1.0 tells callers that larger point sizes are not supported.
    caps.MaxPointSize = 1.0f;
    caps.MaxPrimitiveCount = 0xFFFFF;
    // 0xFFFF tells callers that vertex indices are limited to 16 bits.
    caps.MaxVertexIndex = 0xFFFF;
    caps.MaxStreams = 1;
    caps.MaxStreamStride = 256;
    caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
    caps.MaxVertexShaderConst = 96;
    caps.PixelShaderVersion = D3DPS_VERSION(1, 4);
    caps.MaxPixelShaderValue = 8.0f;
}

bool D3D8_Caps::isDisplayFormat(D3DFORMAT format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5;
}

bool D3D8_Caps::isTextureFormat(D3DFORMAT format)
{
    // The fault profile can add formats to the table but cannot take one away, because either
    // answer is enough.
    return capsContains(kTextureFormats, format) || D3D8_Faults::profiledTextureFormat(format);
}

bool D3D8_Caps::isRenderTargetTextureFormat(D3DFORMAT format)
{
    // Rendering into a texture is narrower than sampling one: of the table's formats just the two
    // 32-bit ones qualify.
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
}

bool D3D8_Caps::isBackBufferFormat(D3DFORMAT format)
{
    return isRenderTargetTextureFormat(format) || format == D3DFMT_R5G6B5;
}

bool D3D8_Caps::isDepthFormat(D3DFORMAT format)
{
    return capsContains(kDepthFormats, format);
}

bool D3D8_Caps::hasStencil(D3DFORMAT depthFormat)
{
    // This tells what a format contains, not whether the device accepts it: D15S1 and D24X4S4 have
    // stencil bits, yet isDepthFormat refuses them.
    return depthFormat == D3DFMT_D24S8 || depthFormat == D3DFMT_D15S1 || depthFormat == D3DFMT_D24X4S4;
}

bool D3D8_Caps::isImageSurfaceFormat(D3DFORMAT format)
{
    // A format without a description yields null and is refused; depth and index formats are
    // described but are not images.
    const D3D8_FormatInfo* info = D3D8_PixelFormat::info(format);
    return info && info->kind != D3D8_FormatKind::Depth && info->kind != D3D8_FormatKind::Index;
}

bool D3D8_Caps::isSupportedTextureOp(DWORD op)
{
    switch (op) {
    case D3DTOP_DISABLE:
    case D3DTOP_SELECTARG1:
    case D3DTOP_SELECTARG2:
    case D3DTOP_MODULATE:
    case D3DTOP_ADD:
    case D3DTOP_BLENDTEXTUREALPHA:
        return true;
    default:
        return false;
    }
}

bool D3D8_Caps::isSupportedTextureArg(DWORD arg)
{
    // The first test refuses modifiers other than the complement, the second refuses sources above
    // TFACTOR. D3DTA_TEXTURE | D3DTA_COMPLEMENT (0x12) passes, while D3DTA_SPECULAR (4) and
    // anything with D3DTA_ALPHAREPLICATE (0x20) fail.
    return (arg & ~(D3DTA_SELECTMASK | D3DTA_COMPLEMENT)) == 0 && (arg & D3DTA_SELECTMASK) <= D3DTA_TFACTOR;
}
