#pragma once

// The one capability profile every adapter reports (a hardware device with transform and lighting), and the
// formats it accepts for display modes, textures, render targets and depth buffers. Adapter queries, resource
// creation and ValidateDevice all ask here, so they always agree.

#include "d3d8.h"

class D3D8_Caps final
{
public:
    D3D8_Caps() = delete;

    static constexpr DWORD kMaxTextureSize = 4096;
    static constexpr DWORD kMaxActiveLights = 8;
    static constexpr DWORD kMaxUserClipPlanes = 6;
    static constexpr DWORD kBlendStages = 8;
    static constexpr DWORD kMaxAnisotropy = 8;

    static void fill(D3DCAPS8& caps, UINT adapter);

    static bool isDisplayFormat(D3DFORMAT format); // X8R8G8B8 and its 16-bit twin R5G6B5
    static bool isTextureFormat(D3DFORMAT format); // sampled textures
    static bool isRenderTargetTextureFormat(D3DFORMAT format);
    static bool isBackBufferFormat(D3DFORMAT format); // render-target surfaces
    static bool isDepthFormat(D3DFORMAT format);
    static bool hasStencil(D3DFORMAT depthFormat);
    static bool isImageSurfaceFormat(D3DFORMAT format); // any format with a known memory layout

    static bool isSupportedTextureOp(DWORD op);
    static bool isSupportedTextureArg(DWORD arg);
};
