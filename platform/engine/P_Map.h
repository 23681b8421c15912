#pragma once

// A texture map: the engine's copy of a picture (colour and optional alpha) and, once validated with a
// display mode open, its device texture. Callers write the public settings before validation. Every map is
// on one global list (getFirstMap / getNextMap). The caller owns the map; deleting it releases the device
// texture.

#include "P_DisplayMode.h"

#include "G_Image.h"
#include "O_String.h"

#include <memory>

class P_Driver;
class P_DriverMap;
class P_Map;

// Lets the program shrink textures by its detail settings. The engine calls it with mode 0 for each map it
// prepares; the render driver calls it with mode 1 for DDS pictures it decompresses.
class P_MapScalingCallback
{
public:
    virtual ~P_MapScalingCallback() = default;
    virtual void scaleMap(P_Map* map, int mode, int& width, int& height) = 0;
};

// Supplies the pixels of mip levels itself: answers true when it wrote that level into pixels.
class P_MapLevelGenerator
{
public:
    virtual ~P_MapLevelGenerator() = default;
    virtual bool generate(void* pixels, int level, int width, int height, int depth, int face) = 0;
};

class P_Map
{
public:
    // Texels of the device texture: the display mode's normal or its maximum colour formats.
    enum BitsPerTexel
    {
        BITS_PER_TEXEL_NORMAL = 1,
        BITS_PER_TEXEL_MAXIMUM = 2,
    };

    enum State
    {
        STATE_EMPTY = 0,         // no picture
        STATE_NOT_VALIDATED = 1, // a picture, not yet prepared
        STATE_NOT_CONVERTED = 2,
        STATE_CONVERTED = 3, // prepared at its final size, no device texture
        STATE_ON_DEVICE = 4,
    };

    // The driver's map types (how the device texture is built); not to be confused with m_mapKind.
    enum MapType
    {
        MAP_PLAIN = 0,
        MAP_ENVIRONMENT_BUMP = 1,
        MAP_LUMINANCE_BUMP = 2,
        MAP_CUBE = 3,
        MAP_VOLUME = 4,
        MAP_BUMP_NORMAL = 5,
    };

    enum RenderTargetKind
    {
        RENDER_TARGET_NONE = 0,
        RENDER_TARGET_COLOR = 2,
        RENDER_TARGET_COLOR_DEPTH = 3,
    };

    P_Map();
    P_Map(int width, int height); // black, opaque
    // Copies what it needs; the alpha image's first byte per pixel becomes the alpha. Throws
    // P_DriverException_Failed when the two sizes differ.
    P_Map(const G_Image& colour, const G_Image* alpha);
    // The same, taking the colour picture's pixels over instead of copying them.
    P_Map(G_Image&& colour, const G_Image* alpha);
    // Loads the files through the graphics library (its exceptions pass); throws P_DriverException_Failed
    // naming both files when their sizes differ.
    P_Map(const char* colourFile, const char* alphaFile);
    virtual ~P_Map();
    P_Map(const P_Map&) = delete;
    P_Map& operator=(const P_Map&) = delete;

    // Replaces the picture; the map must be validated again.
    void construct(const G_Image& colour, const G_Image* alpha = nullptr);

    // Prepares the picture at its final size (scaling callback, driver limits, mip levels) and, when the
    // initialised driver has a display mode open, creates the device texture. The driver's failures
    // (P_DriverException_*) propagate and leave the map without a device texture.
    void validate();
    // Validates and asks the driver to preload the texture.
    void addToTextureMemory();

    const char* getName() const { return m_name.c_str(); }
    void setName(const char* name) { m_name = name ? name : ""; }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    int getState() const { return m_state; }
    unsigned getSize() const { return m_size; } // bytes of texture memory; 0 without a device texture
    // The prepared picture the device texture is made from (alpha merged); empty before validation.
    const G_Image& getImage() const { return m_image; }
    P_DriverMap* getDriverMap() const { return m_driverMap.get(); }
    int getMipLevelCount() const { return m_mipLevelCount; }
    // For the driver: sizes of a texture it built itself (DDS pictures).
    void setDeviceSize(int width, int height, int mipLevels);

    // The initialised driver's texture format for one of the open mode's colour-format slots; a zero record
    // when there is none.
    static P_TextureFormat getTextureFormat(int colorFormatSlot);

    static P_Map* getFirstMap();
    static P_Map* getNextMap(const P_Map* map);
    static void setAutomaticPreload(bool on) { sm_automaticPreload = on; }
    // Validates every map that is not on the device yet and preloads it.
    static void preloadAll();
    // The end of bulk loading: preloads when automatic preloading is on.
    static void doneLoadingMaps();

    // Device textures made by driver are released (maps keep their pictures and go back to STATE_CONVERTED),
    // or released and their driver parts deleted.
    static void releaseDeviceResourcesAll(P_Driver* driver);
    static void deleteDeviceDependentAll(P_Driver* driver);
    // The driver is being destroyed without a deinit: its parts are dropped without calling it.
    static void forgetDriver(P_Driver* driver);

    // Settings the callers write before validation.
    bool m_alpha = false;
    BitsPerTexel m_bitsPerTexel;
    int m_levelLimit = 0; // mip levels kept at most; 0 = the whole chain, 1 = no mip levels
    int m_reserved = 0;
    int m_mapKind = 0;   // the program's texture class, read by its scaling callback
    int m_mipLevels = 0; // when non-zero before validation, another limit on the level count
    int m_mapType = MAP_PLAIN;
    int m_renderTargetKind = RENDER_TARGET_NONE;
    float m_lodBias;
    int m_useCounter = 0;                            // passes that used the texture since the statistics reset
    P_MapLevelGenerator* m_levelGenerator = nullptr; // observed

    static BitsPerTexel m_defaultBitsPerTexel;
    static float m_defaultLODBias;
    static P_MapScalingCallback* m_scalingCallback; // observed; null for none

private:
    void link();
    void setSource(const G_Image& colour, const G_Image* alpha, const char* colourName, const char* alphaName);
    void setSource(G_Image&& colour, const G_Image* alpha, const char* colourName, const char* alphaName);
    void checkSizes(const G_Image& colour, const G_Image* alpha, const char* colourName, const char* alphaName) const;
    void sourceSet();
    void prepare();
    void allocate(P_Driver* driver);
    void releaseDeviceTexture();

    std::os m_name;
    G_Image m_source; // the picture as given, alpha merged; empty once prepared
    G_Image m_image;  // the prepared picture
    int m_width = 0;
    int m_height = 0;
    int m_state = STATE_EMPTY;
    unsigned m_size = 0;
    int m_mipLevelCount = 1;
    std::unique_ptr<P_DriverMap> m_driverMap;
    P_Driver* m_driverMapOwner = nullptr; // the driver that made m_driverMap

    P_Map* m_previous = nullptr;
    P_Map* m_next = nullptr;

    static bool sm_automaticPreload;
};
