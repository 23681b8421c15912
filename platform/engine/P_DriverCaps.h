/*
 * Combines openly writable capability fields with a privately held set of display modes. The
 * deriving driver assigns the fields directly but adds modes through linkMode and linkWindowMode,
 * and readers use the fields or the small accessors. Apart from the two m_alwaysSet members, the
 * flags start false and the texture limits start low, so whatever probing leaves untouched reads
 * as unsupported or minimal. The record does no locking and does not check the values written to
 * it.
 */
#pragma once

// The capability record of one acceleration level: what the device can draw, filter and blend, its texture
// limits and its display modes. The render driver derives its own record from this one and fills the public
// members, in this order, while it probes; the engine and the game read them. Owned by the driver's
// acceleration level.

#include "P_DisplayMode.h"

#include <cstdint>
#include <memory>
#include <vector>

class P_DriverCaps
{
public:
    P_DriverCaps() = default;
    // Virtual, so that a driver's derived record can be deleted through a pointer to this class.
    virtual ~P_DriverCaps();
    // The record owns its modes through unique_ptr and hands out raw pointers to them, so a copy
    // could not share them.
    P_DriverCaps(const P_DriverCaps&) = delete;
    P_DriverCaps& operator=(const P_DriverCaps&) = delete;

    // A new full-screen mode held by this record, in call order.
    P_DisplayMode* linkMode(int width, int height, int bitsPerPixel, std::uint32_t redMask, std::uint32_t greenMask,
                            std::uint32_t blueMask, std::uint32_t deviceFormat, bool alphaTextures,
                            bool compressedTextures);
    // The desktop mode for rendering into a window (replaces an earlier one).
    P_DisplayMode* linkWindowMode(int bitsPerPixel, std::uint32_t redMask, std::uint32_t greenMask,
                                  std::uint32_t blueMask, std::uint32_t deviceFormat, bool alphaTextures,
                                  bool compressedTextures);

    int getDisplayModeCount() const { return static_cast<int>(m_displayModes.size()); }
    // The index is not checked; it must lie from 0 to getDisplayModeCount() - 1.
    const P_DisplayMode* getDisplayMode(int i) const { return m_displayModes[i].get(); }
    // The full-screen mode of exactly that size and depth, or null.
    const P_DisplayMode* findDisplayMode(int width, int height, int bitsPerPixel) const;
    // Null until linkWindowMode has been called.
    const P_DisplayMode* getWindowMode() const { return m_windowMode.get(); }

    // Needs both the flag and a linked window mode, so a caller that gets true can use
    // getWindowMode() without a null test.
    bool canRenderToWindow() const { return m_canRenderWindowed && m_windowMode != nullptr; }
    bool supportsTrilinearFiltering() const { return m_filterTrilinear; }
    bool supportsAnisotropicFiltering() const { return m_filterAnisotropic; }
    // The limits are stored unsigned and returned as int, which keeps the value up to 2147483647.
    int getMaxTextureWidth() const { return static_cast<int>(m_maxTextureWidth); }
    int getMaxTextureHeight() const { return static_cast<int>(m_maxTextureHeight); }
    int getMinTextureWidth() const { return static_cast<int>(m_minTextureWidth); }
    int getMinTextureHeight() const { return static_cast<int>(m_minTextureHeight); }
    int getMaxAspectRatio() const { return static_cast<int>(m_maxAspectRatio); }
    bool isSquareOnly() const { return m_squareOnly; }

    bool m_hardware = false;
    bool m_transformAndLighting = false;
    bool m_pureDevice = false;
    bool m_canRenderWindowed = false;
    bool m_gammaControl = false;
    bool m_directionalLights = false;
    bool m_pointLights = false;
    bool m_spotLights = false;
    bool m_localViewer = false;
    bool m_materialSource = false;
    bool m_textureCoordinateGeneration = false;
    bool m_textureProjection = false;
    std::uint32_t m_vertexShaderVersion = 0;
    std::uint32_t m_userClipPlanes = 0;
    bool m_nPatches = false;
    bool m_vertexFog = false;
    bool m_environmentBump = false;
    bool m_environmentBumpLuminance = false;
    bool m_cubeMaps = false;
    bool m_volumeMaps = false;
    bool m_wBuffer = false;
    bool m_agpTexturing = false;
    bool m_nonLocalVideoMemoryTexturing = false;
    bool m_guardBand = false;
    float m_guardBandLeft = 0.0f;
    float m_guardBandRight = 0.0f;
    float m_guardBandTop = 0.0f;
    float m_guardBandBottom = 0.0f;
    // Limits that hold until the driver writes its own. Sides from 8 to 256 give a ratio of at
    // most 256 / 8 = 32, so the default aspect limit of 256 excludes nothing further.
    std::uint32_t m_maxTextureWidth = 256;
    std::uint32_t m_maxTextureHeight = 256;
    std::uint32_t m_minTextureWidth = 8;
    std::uint32_t m_minTextureHeight = 8;
    std::uint32_t m_maxAspectRatio = 256;
    bool m_squareOnly = false;
    bool m_certified = false;
    // These three counts start at 1, not 0, so an unprobed record still describes single
    // texturing.
    std::uint32_t m_textureCoordinateSets = 1;
    std::uint32_t m_simultaneousTextures = 1;
    std::uint32_t m_blendStages = 1;
    bool m_gouraudVertexFog = false;
    bool m_fogTable = false;
    bool m_rangeFog = false;
    bool m_wFog = false;
    // The empty braces set all 13 entries to false.
    bool m_vertexColor[13] = {};
    bool m_filterAnisotropic = false;
    bool m_filterTrilinear = false;
    bool m_filterBilinearPointMip = false;
    bool m_filterBilinear = false;
    bool m_filterPointLinearMip = false;
    bool m_filterPointPointMip = false;
    bool m_filterPoint = false;
    bool m_textureOpAdd = false;
    bool m_textureOpModulate = false;
    bool m_textureOpSelectArg1 = false;
    bool m_textureOpSelectArg2 = false;
    bool m_textureOpDisable = false;
    bool m_textureOpBlendTextureAlpha = false;
    // Starts true, unlike the flags around it.
    bool m_alwaysSet1 = true;
    bool m_additiveBlending = false;
    bool m_multiplicativeBlending = false;
    bool m_vertexAlphaBlending = false;
    bool m_textureAlphaBlending = false;
    bool m_vertexTextureAlphaBlending = false;
    bool m_additiveAlphaBlending = false;
    bool m_textureAddressWrap = false;
    bool m_textureAddressClamp = false;

private:
    // Linking order is both the index order of getDisplayMode and the search order of
    // findDisplayMode. The list is private, so modes enter it only through linkMode.
    std::vector<std::unique_ptr<P_DisplayMode>> m_displayModes;
    // Kept apart from the list, so neither the mode count nor findDisplayMode includes it.
    std::unique_ptr<P_DisplayMode> m_windowMode;

public:
    bool m_alwaysSet2 = true;
    // Source and destination values belong together in pairs for additive, multiplicative and
    // alpha blending. They are 0 until written, and this class does not interpret them.
    std::uint32_t m_additiveSourceBlend = 0;
    std::uint32_t m_additiveDestinationBlend = 0;
    std::uint32_t m_multiplicativeSourceBlend = 0;
    std::uint32_t m_multiplicativeDestinationBlend = 0;
    std::uint32_t m_alphaSourceBlend = 0;
    std::uint32_t m_alphaDestinationBlend = 0;
    std::uint32_t m_depthCompareFunction = 0;
    std::uint32_t m_cullMode = 0;
};
