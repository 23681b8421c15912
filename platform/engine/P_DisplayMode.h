#pragma once

// What one display mode of one acceleration level offers: its refresh rates, multisample types, depth formats,
// texture formats and the texture format the driver chose for each of the engine's colour formats. Built by
// the render driver while it probes; owned by its capability record.

#include <cstdint>
#include <memory>
#include <vector>

// A pixel layout described by bit masks. "Device format" is the driver's own number for it, opaque to the
// engine.
struct P_TextureFormat
{
    int bitsPerPixel = 0;
    std::uint32_t alphaMask = 0;
    std::uint32_t redMask = 0;
    std::uint32_t greenMask = 0;
    std::uint32_t blueMask = 0;
    int compression = 0; // 0 none, 1..5 DXT1..DXT5
    std::uint32_t deviceFormat = 0;
    int bumpType = 0; // 0 none, 1 V8U8 .. 6 W11V11U10

    bool operator==(const P_TextureFormat&) const = default;

    // One line describing the format, through the device's runtime-verbose output.
    void verbose() const;
};

struct P_ZBufferFormat
{
    std::uint32_t zMask = 0;
    std::uint32_t stencilMask = 0;
    std::uint32_t deviceFormat = 0;
};

class P_DisplayMode
{
public:
    static constexpr int REFRESHRATE_DEFAULT = -1;
    static constexpr int MULTISAMPLE_NONE = 1;

    // The engine's colour formats: indices of the slots that name a texture format of this mode.
    enum ColorFormatSlot
    {
        COLOR_RGB = 0,
        COLOR_ARGB = 1,
        COLOR_MINIMUM_RGB = 2,
        COLOR_MINIMUM_ARGB = 3,
        COLOR_MAXIMUM_RGB = 4,
        COLOR_MAXIMUM_ARGB = 5,
        COLOR_DXT1 = 6,
        COLOR_DXT3 = 7,
        COLOR_DXT5 = 8,
        COLOR_ENVIRONMENT_BUMP = 9, // 9..11: small, normal, large
        COLOR_LUMINANCE_BUMP = 12,  // 12..14
        COLOR_BUMP_NORMAL = 15,     // 15..17
        COLOR_FORMAT_SLOT_COUNT = 18
    };
    static constexpr int NO_FORMAT = 255;

    // Bits of the format-flag word the driver ORs in.
    static constexpr std::uint32_t FORMAT_COMPRESSED = 0x2;
    static constexpr std::uint32_t FORMAT_ENVIRONMENT_BUMP = 0x20;
    static constexpr std::uint32_t FORMAT_LUMINANCE_BUMP = 0x40;
    static constexpr std::uint32_t FORMAT_BUMP_NORMAL = 0x80;
    static constexpr std::uint32_t FORMAT_DXT1 = 0x102;
    static constexpr std::uint32_t FORMAT_DXT3 = 0x202;
    static constexpr std::uint32_t FORMAT_DXT5 = 0x402;

    // width and height 0 for the window mode (the desktop's size).
    P_DisplayMode(int width, int height, int bitsPerPixel, std::uint32_t redMask, std::uint32_t greenMask,
                  std::uint32_t blueMask, std::uint32_t deviceFormat, bool alphaTextures, bool compressedTextures,
                  bool windowMode);
    P_DisplayMode(const P_DisplayMode&) = delete;
    P_DisplayMode& operator=(const P_DisplayMode&) = delete;

    void addRefreshRate(int rate);
    void addMultiSampleMode(int type);
    // The records are kept in call order (the driver's order of preference); the returned pointers stay valid
    // as long as the mode.
    P_ZBufferFormat* linkZBufferFormat(std::uint32_t zMask, std::uint32_t stencilMask, std::uint32_t deviceFormat);
    P_TextureFormat* linkTextureFormat(int bitsPerPixel, std::uint32_t alphaMask, std::uint32_t redMask,
                                       std::uint32_t greenMask, std::uint32_t blueMask, int compression,
                                       std::uint32_t deviceFormat, int bumpType);
    void setRenderTargetFormat(std::uint32_t colorDeviceFormat, std::uint32_t depthDeviceFormat);
    void setBumpSupport(bool environment, bool environmentLuminance, bool normal);
    void setCubeMapSupport(bool supported) { m_cubeMaps = supported; }
    void setVolumeMapSupport(bool supported) { m_volumeMaps = supported; }

    // Slots hold indices into the texture-format list, NO_FORMAT for none.
    void setColorFormatSlot(int slot, int formatIndex);
    int getColorFormatSlot(int slot) const;
    // The texture format a slot names, or null.
    const P_TextureFormat* getColorFormat(int slot) const;
    void orFormatFlags(std::uint32_t flags) { m_formatFlags |= flags; }
    std::uint32_t getFormatFlags() const { return m_formatFlags; }

    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    int getBitsPerPixel() const { return m_bitsPerPixel; }
    std::uint32_t getRedMask() const { return m_redMask; }
    std::uint32_t getGreenMask() const { return m_greenMask; }
    std::uint32_t getBlueMask() const { return m_blueMask; }
    std::uint32_t getDeviceFormat() const { return m_deviceFormat; }
    bool hasAlphaTextures() const { return m_alphaTextures; }
    bool hasCompressedTextures() const { return m_compressedTextures; }
    bool isWindowMode() const { return m_windowMode; }

    const std::vector<int>& getRefreshRates() const { return m_refreshRates; }
    const std::vector<int>& getMultiSampleModes() const { return m_multiSampleModes; }
    bool supportsMultiSampleMode(int type) const;
    int getZBufferFormatCount() const { return static_cast<int>(m_zBufferFormats.size()); }
    const P_ZBufferFormat* getZBufferFormat(int i) const { return m_zBufferFormats[i].get(); }
    int getTextureFormatCount() const { return static_cast<int>(m_textureFormats.size()); }
    const P_TextureFormat* getTextureFormat(int i) const { return m_textureFormats[i].get(); }
    std::uint32_t getRenderTargetColorFormat() const { return m_renderTargetColor; }
    std::uint32_t getRenderTargetDepthFormat() const { return m_renderTargetDepth; }

    bool supportsEnvBump() const { return m_environmentBump; }
    bool supportsEnvBumpWithLuminance() const { return m_environmentLuminanceBump; }
    bool supportsBumpNormalMaps() const { return m_bumpNormal; }
    bool supportsCubeMaps() const { return m_cubeMaps; }
    bool supportsVolumeMaps() const { return m_volumeMaps; }
    bool supportsDXT1() const { return (m_formatFlags & FORMAT_DXT1) == FORMAT_DXT1; }
    bool supportsDXT3() const { return (m_formatFlags & FORMAT_DXT3) == FORMAT_DXT3; }
    bool supportsDXT5() const { return (m_formatFlags & FORMAT_DXT5) == FORMAT_DXT5; }
    // Any 32-bit texture format.
    bool supports32BitTextures() const;

private:
    int m_width;
    int m_height;
    int m_bitsPerPixel;
    std::uint32_t m_redMask;
    std::uint32_t m_greenMask;
    std::uint32_t m_blueMask;
    std::uint32_t m_deviceFormat;
    bool m_alphaTextures;
    bool m_compressedTextures;
    bool m_windowMode;
    std::vector<int> m_refreshRates;
    std::vector<int> m_multiSampleModes;
    std::vector<std::unique_ptr<P_ZBufferFormat>> m_zBufferFormats;
    std::vector<std::unique_ptr<P_TextureFormat>> m_textureFormats;
    std::uint32_t m_renderTargetColor = 0;
    std::uint32_t m_renderTargetDepth = 0;
    bool m_environmentBump = false;
    bool m_environmentLuminanceBump = false;
    bool m_bumpNormal = false;
    bool m_cubeMaps = false;
    bool m_volumeMaps = false;
    unsigned char m_colorFormatSlots[COLOR_FORMAT_SLOT_COUNT];
    std::uint32_t m_formatFlags = 0;
};
