#pragma once

// The material records of a keyframe file: the material list (chunk 0x1000F) with its materials (0x10010) and
// their maps (0x10011). The material-list handler receives them and builds the keyframe materials; two
// materials that compare equal share one engine material.

#include "M_Vector4Template.h"
#include "O_String.h"

#include <array>
#include <memory>

class O_MemoryFile;

namespace KF2 {

constexpr unsigned kChunkMaterialList = 0x1000F;
constexpr unsigned kChunkMaterial = 0x10010;
constexpr unsigned kChunkMap = 0x10011;

// One map of a material: a still texture (one frame name) or an animated frame list.
class KF_MapData
{
public:
    // Opens chunk 0x10011. A count that cannot fit in the chunk throws the memory file's short read.
    void read(O_MemoryFile& f);
    void clear();

    std::os name;
    int mipLevelCount = 0;
    // 0 to 4; 2 selects the engine's default filter.
    int filterKind = 0;
    std::ov<std::os> frameNames;
    // Animation settings, read only for more than one frame name.
    bool flagA = false;
    bool randomStart = false;
    int startFrame = 0;
    int frameRate = 0;
    // 1 forwards then backwards, 2 once, anything else loops.
    int loopKind = 2;
};

class KF_MaterialData
{
public:
    // The five maps by role.
    static constexpr int kMapBase = 0;
    static constexpr int kMapReflection = 1;
    static constexpr int kMapBaseAlpha = 2;
    static constexpr int kMapKept = 3; // read and kept, used by nothing
    static constexpr int kMapDetail = 4;
    static constexpr int kMapCount = 5;

    KF_MaterialData() = default;
    KF_MaterialData(const KF_MaterialData& other);
    KF_MaterialData& operator=(const KF_MaterialData& other);
    KF_MaterialData(KF_MaterialData&&) noexcept = default;
    KF_MaterialData& operator=(KF_MaterialData&&) noexcept = default;
    ~KF_MaterialData();

    // Opens chunk 0x10010; versions 0 and 1. A map marked present without frame names throws
    // KF_Exception_InvalidMaterial naming the file, the material and the map.
    void read(O_MemoryFile& f);
    // Empties the names, releases the maps and restores the defaults.
    void clear();

    // Equal materials share one engine material: the flags, the ints, the presence of every map and, for maps
    // present in both, their mip-level count and filter kind. Names, colours and floats are not compared.
    bool operator==(const KF_MaterialData& other) const;

    bool hasMap(int map) const { return m_present[map]; }
    // Null when the map was never created.
    const KF_MapData* getMap(int map) const { return m_maps[map].get(); }
    // Creates the map on first use and marks it present.
    KF_MapData& accessMap(int map);
    // Marks a map absent; its data is kept until clear.
    void removeMap(int map) { m_present[map] = false; }

    std::os name;
    bool twoSided = false;
    bool fogged = false;
    bool reflectionFirst = false;
    // Clears the engine flag of the primitive instances that use the material.
    bool instanceFlag = false;
    // The material carries a vertex opacity.
    bool transparent = false;
    bool sixthFlag = false; // read and kept
    // 1: colour is the emissive colour, 2: colour is the diffuse colour.
    int colourKind = 1;
    // 1: specular shading with the specular colour and exponent.
    int specularKind = 0;
    // 0 and 1: the reflection map gets projected coordinates with a fixed texture matrix.
    int projectionKind = 0;
    // Red, green, blue, alpha on a 0 to 255 scale.
    M_Vector4Template<float> ambient{0.0f, 0.0f, 0.0f, 255.0f};
    M_Vector4Template<float> colour{0.0f, 0.0f, 0.0f, 255.0f};
    M_Vector4Template<float> specular{0.0f, 0.0f, 0.0f, 255.0f};
    float opacity = 0.0f;
    float specularExponent = 0.0f;
    int baseBlend = 0;
    int reflectionBlend = 0;
    float keptValue = 0.0f; // read and kept
    int detailCoordinates = 0;

private:
    std::array<std::unique_ptr<KF_MapData>, kMapCount> m_maps{};
    std::array<bool, kMapCount> m_present{};
};

class KF_MaterialListData
{
public:
    // Opens chunk 0x1000F: the search paths, a count and that many materials.
    void read(O_MemoryFile& f);
    void clear();

    // Texture search paths separated by ';'.
    std::os searchPaths;
    std::ov<KF_MaterialData> materials;
};

} // namespace KF2
