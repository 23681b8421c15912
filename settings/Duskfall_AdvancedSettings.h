#pragma once

// The "Advanced Settings" profile section as a table: each value's name, default and range, read back only
// inside its range, and the adapter capabilities that limit some of them. DuskfallAdvancedDialog's accessors,
// its dialog and its capability setters are built on this.

#include <cstdint>

class Duskfall_AdvancedSettings
{
public:
    enum class Setting
    {
        CharacterVariations,
        MaterialVariations,
        SoundVariations,
        SoundChannels,
        ProjectileLimits,
        OtherTextureDetail,
        DetailTexture,
        LevelTextureDetail,
        Tesselation,
        DecalLimits,
        CharacterShadows,
        CharacterDetail,
        ParticleDetail,
        FilteringMode,
        TextureColorDepth,
        Audio,
        Fogging,
        ScreenBuffers,
        Antialiasing,
        TaskSwitching,
    };
    static constexpr int kCount = 20;
    static constexpr const char* kSection = "Advanced Settings";

    struct Info
    {
        const char* name; // the profile value's name
        int defaultValue;
        int minimum;
        int maximum;
    };
    static const Info& info(Setting setting);

    // The stored value when it lies in the setting's range (for "Antialiasing": 0 or 2..16), else the default;
    // no capability rule applied. The default also when no application object exists.
    static int read(Setting setting);
    static bool write(Setting setting, int value);

    struct Capabilities
    {
        std::uint32_t multisampleMask = 0;
        bool tripleBuffering = false;
        bool trilinear = false;
        bool anisotropic = false;
        bool textureDepth32 = false;
    };
    // One set for the process, all off at program start: the start-up dialog publishes them, the accessors read
    // them. Made on first use.
    static Capabilities& capabilities();
};
