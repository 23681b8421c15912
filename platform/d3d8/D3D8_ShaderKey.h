#pragma once

// Everything of the device state that changes the generated GLSL of a draw: the vertex layout, vertex blending,
// lighting, fog, clip planes, texture-coordinate generation and the texture stages. Plain bytes without padding,
// so that keys compare and hash as memory; one program is linked per distinct key. A key holds only what the
// generated source reads, in one spelling (build leaves out the rest), so two states that make the same program
// make the same key and the program is compiled once.

#include "d3d8types.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct D3D8_DeviceState;
struct D3D8_PixelShader;
struct D3D8_VertexLayout;
struct D3D8_VertexShader;

struct D3D8_ShaderKey
{
    static constexpr int kStages = 8;
    static constexpr int kLights = 8;

    enum CoordinateSource : std::uint8_t
    {
        PassThrough = 0,
        CameraNormal = 1,
        CameraPosition = 2,
        CameraReflection = 3,
    };

    struct Stage
    {
        std::uint8_t colorOp, colorArg1, colorArg2;
        std::uint8_t alphaOp, alphaArg1, alphaArg2;
        std::uint8_t textured; // a 2D texture is bound
        std::uint8_t coordSet; // the texture-coordinate set read when passing through
        std::uint8_t coordSource;
        std::uint8_t transformCount; // 0 = no texture matrix, else the components kept (1 to 4)
        std::uint8_t projected;      // divide by the last kept component

        bool operator==(const Stage& other) const = default;
    };

    // Programmable shaders by handle, 0 for the fixed-function half. With a vertex shader the vertex fields below
    // stay 0; with a pixel shader the stages hold only where each stage's texture coordinates come from.
    std::uint32_t vertexShader;
    std::uint32_t pixelShader;
    // Vertex input.
    std::uint8_t transformed;
    std::uint8_t normal, diffuse, specular;
    std::uint8_t storedWeights, matrixIndices;
    std::uint8_t texSetSize[8]; // floats per set, 0 = absent
    // Vertex processing.
    std::uint8_t blendMatrices; // 0: world matrix 0 alone; 1 to 4: that many blended matrices
    std::uint8_t indexedBlend;
    std::uint8_t lighting, localViewer, normalizeNormals, specularEnable;
    std::uint8_t diffuseSource, specularSource, ambientSource, emissiveSource; // D3DMCS_, resolved
    std::uint8_t lightCount;
    std::uint8_t lightTypes[kLights];
    std::uint8_t fogEnable, fogMode; // fogMode: a D3DFOGMODE computed per vertex, NONE = the specular alpha
    std::uint8_t clipPlanes;         // mask of user clip planes in use
    // Pixel processing.
    std::uint8_t stageCount;
    Stage stages[kStages];
    std::uint8_t alphaTest, alphaFunc;
    std::uint8_t unused; // keeps the key free of padding

    bool operator==(const D3D8_ShaderKey& other) const = default;
    std::size_t hash() const;

    // `textured` holds, per stage, whether a texture that can be sampled is bound there. `layout` is that of the
    // vertex format; a vertex shader has its own declaration.
    static D3D8_ShaderKey build(const D3D8_DeviceState& state, const D3D8_VertexLayout& layout,
                                const bool (&textured)[kStages]);

private:
    static void buildStages(D3D8_ShaderKey& key, const D3D8_DeviceState& state, const D3D8_VertexLayout& layout,
                            const bool (&textured)[kStages]);
    // Clears what the generated source does not read and gives one spelling to what it reads alike.
    static void keepWhatTheSourceReads(D3D8_ShaderKey& key);
};

struct D3D8_ShaderKeyHash
{
    std::size_t operator()(const D3D8_ShaderKey& key) const { return key.hash(); }
};

// The GLSL 3.30 sources for a key. Attribute locations: 0 position, 1 blend weights, 2 matrix indices, 3 normal,
// 4 diffuse, 5 specular, 6 + i texture set i.
class D3D8_ShaderGen final
{
public:
    D3D8_ShaderGen() = delete;

    static constexpr unsigned kPositionAttribute = 0;
    static constexpr unsigned kWeightsAttribute = 1;
    static constexpr unsigned kIndicesAttribute = 2;
    static constexpr unsigned kNormalAttribute = 3;
    static constexpr unsigned kDiffuseAttribute = 4;
    static constexpr unsigned kSpecularAttribute = 5;
    static constexpr unsigned kTexCoordAttribute = 6;
    static constexpr unsigned kPaletteBinding = 0;

    static std::string vertexSource(const D3D8_ShaderKey& key);
    static std::string fragmentSource(const D3D8_ShaderKey& key);
    // Programs with a vertex or a pixel shader; the other half comes from the key.
    static std::string vertexSource(const D3D8_ShaderKey& key, const D3D8_VertexShader& shader);
    static std::string fragmentSource(const D3D8_ShaderKey& key, const D3D8_PixelShader& shader);
};
