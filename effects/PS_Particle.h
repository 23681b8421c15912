#pragma once

// The particle half of an emission in a particle file: the physics every particle of it obeys (PS_Element), how
// it animates over its life (curves and texture frames) and its texture variants, whose images the texture
// combiner packs into pages. Read once per file and shared, read-only, by every system made from it.

#include "curves/T_Graph.h"

#include "O_String.h"

class O_MemoryFile;
struct PS_CombinedTexture;

// The physical constants of a particle. Drag grows with speed (mode 1) or its square (2), and with size (1) or
// its square (2); other modes leave that factor out.
class PS_Element
{
public:
    static constexpr int kBlockID = 0x20;
    static constexpr int kVersion = 3;

    PS_Element() = default;
    virtual ~PS_Element();
    PS_Element(const PS_Element&) = delete;
    PS_Element& operator=(const PS_Element&) = delete;

    // The element's own block. Throws PS_FileFormatException, PS_FileVersionException or the memory file's.
    void readElement(O_MemoryFile& f);

    float gravityFactor = 0.0f; // times the system's gravity
    int dragSpeedMode = 0;
    int dragSizeMode = 0;
    float dragFactor = 0.0f;
};

class PS_Particle final : public PS_Element
{
public:
    static constexpr int kBlockID = 0x30;
    static constexpr int kVersion = 4;
    // flags
    static constexpr unsigned kRandomRotationDirection = 1;
    static constexpr unsigned kRandomMirrorU = 2;
    static constexpr unsigned kRandomMirrorV = 4;
    static constexpr unsigned kLit = 8;

    // One texture variant: frames × imagesPerFrame cells, frame-major. A frame draws its first image.
    struct Variant
    {
        int frameCount = 0;
        std::ov<PS_CombinedTexture*> entries; // per cell; taken from the combiner when the system is combined
        std::ov<int> materialIndices;         // per cell, into the configuration's materials; -1 until built
    };

    PS_Particle() = default;
    ~PS_Particle() override; // gives every entry taken back to the combiner

    // Reads the block, handing each texture cell to the texture combiner. Throws PS_FileFormatException (a
    // header, or a count or size the bytes left cannot hold), PS_FileVersionException, T_Graph's and the
    // memory file's exceptions.
    void read(O_MemoryFile& f);

    // The blend mode the particle's textures are packed and drawn with: colourMode, or 2 for a mode outside
    // 0 to 2.
    int getBlendMode() const;
    bool hasAlphaImages() const { return colourMode == 0; }
    // The material index of the frame's first image.
    int getMaterialIndex(int variant, int frame) const
    {
        const Variant& v = variants[static_cast<std::size_t>(variant)];
        return v.materialIndices[static_cast<std::size_t>(frame * imagesPerFrame)];
    }

    int frameMode = 0; // 0 frames advance at framesPerSecond and wrap; 1 they spread over the life
    float framesPerSecond = 0.0f;
    int randomStartFrame = 0;
    int unusedInteger = 0;
    float rotationMin = 0.0f; // degrees
    float rotationMax = 0.0f;
    unsigned flags = 0;
    T_Graph sizeCurve;     // over the normalised life
    T_Graph rotationCurve; // degrees, times the particle's rotation factor
    T_Graph alphaCurve;    // 0 to 255
    T_Graph colourCurve;   // red, green, blue on 0 to 255
    int imagesPerFrame = 1;
    int colourMode = 0; // 0 alpha from alphaCurve, 1 colour scaled by alpha / 255, 2 colour alone
    int variantCount = 0;
    std::ov<Variant> variants;
};
