#pragma once

// The codes of materials shared by the engine, the game and the render driver. A material is a list of 32-bit
// layer words:
//   bits 0-2 texture slot; 3-5 texture-coordinate set; 15-16 type (0x8000 texture);
//   17-18 diffuse operation (copy, multiply, add); 19-20 specular operation (1 copy, 2 add);
//   21-23 blending against what is below; 24-26 filter; bit 29 clamp addressing.
// A layer with no type, diffuse or specular bits is the fog layer.

#include <cstdint>

class P_MaterialDefinitions
{
public:
    enum BLENDING_MODE : std::uint32_t
    {
        BLEND_OPAQUE = 0,
        BLEND_ADDITIVE = 0x200000,
        BLEND_MULTIPLICATIVE = 0x400000,
        BLEND_VERTEX_ALPHA = 0x600000,
        BLEND_TEXTURE_ALPHA = 0x800000,
        BLEND_VERTEX_TEXTURE_ALPHA = 0xA00000,
    };

    enum SHADING_MODE : std::uint32_t
    {
        SHADING_DIFFUSE_COPY = 0x20000,
        SHADING_DIFFUSE_MULTIPLY = 0x40000,
        SHADING_DIFFUSE_ADD = 0x60000,
        SHADING_SPECULAR_COPY = 0x80000,
        SHADING_SPECULAR_ADD = 0x100000,
    };

    // Magnification-minification / mip filtering.
    enum FILTER_MODE : std::uint32_t
    {
        FILTER_DEFAULT = 0, // P_Material::getDefaultFilter
        FILTER_POINT_NONE = 0x1000000,
        FILTER_POINT_POINT = 0x2000000,
        FILTER_POINT_LINEAR = 0x3000000,
        FILTER_LINEAR_NONE = 0x4000000,
        FILTER_LINEAR_POINT = 0x5000000,  // bilinear
        FILTER_LINEAR_LINEAR = 0x6000000, // trilinear
        FILTER_ANISOTROPIC_LINEAR = 0x7000000,
    };

    enum TEXTURE_ADDRESS_MODE : std::uint32_t
    {
        ADDRESS_WRAP = 0,
        ADDRESS_CLAMP = 0x20000000,
    };

    static constexpr std::uint32_t LAYER_TEXTURE_INDEX_MASK = 0x7;
    static constexpr std::uint32_t LAYER_COORDINATE_SET_MASK = 0x38;
    static constexpr int LAYER_COORDINATE_SET_SHIFT = 3;
    static constexpr std::uint32_t LAYER_TYPE_MASK = 0x18000;
    static constexpr std::uint32_t LAYER_TYPE_TEXTURE = 0x8000;
    static constexpr std::uint32_t LAYER_DIFFUSE_MASK = 0x60000;
    static constexpr std::uint32_t LAYER_SPECULAR_MASK = 0x180000;
    static constexpr std::uint32_t LAYER_BLENDING_MASK = 0xE00000;
    static constexpr std::uint32_t LAYER_FILTER_MASK = 0x7000000;
    static constexpr std::uint32_t LAYER_CLAMP = 0x20000000;
    static constexpr std::uint32_t LAYER_ASSOCIATIVE = 0x40000000; // reserved: no game layer sets it

    // Material-info flag word, written by the driver's validation.
    static constexpr std::uint32_t INFO_DIFFUSE_USED = 0x1000;
    static constexpr std::uint32_t INFO_SPECULAR_USED = 0x2000;
    static constexpr std::uint32_t INFO_VERTEX_ALPHA_BLENDING = 0x4000;
    static constexpr std::uint32_t INFO_FOG = 0x8000;

    // Fog sources.
    static constexpr int FOG_NONE = 0;
    static constexpr int FOG_LINEAR = 2;
    static constexpr int FOG_EXP = 3;
    static constexpr int FOG_EXP2 = 4;

    // Texture-coordinate sources of P_MaterialInfo.
    static constexpr int COORDINATES_VERTEX = 0;
    static constexpr int COORDINATES_POSITION = 3;
    static constexpr int COORDINATES_NORMAL = 4;
    static constexpr int COORDINATES_REFLECTION = 5;

    virtual ~P_MaterialDefinitions() = default;
};
