#include "D3D8_ShaderKey.h"

#include "D3D8_VertexLayout.h"
#include "d3d8test.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>

static_assert(std::is_trivially_copyable_v<D3D8_ShaderKey> && std::has_unique_object_representations_v<D3D8_ShaderKey>,
              "keys hash and compare as bytes");

std::size_t D3D8_ShaderKey::hash() const
{
    // FNV-1a over the bytes.
    const auto* bytes = reinterpret_cast<const unsigned char*>(this);
    std::uint64_t value = 14695981039346656037ull;
    for (std::size_t i = 0; i < sizeof *this; ++i)
        value = (value ^ bytes[i]) * 1099511628211ull;
    return std::size_t(value);
}

namespace {
// A lighting colour source taken from the vertex only when the vertex has that colour.
std::uint8_t colourSource(DWORD source, const D3D8_VertexLayout& layout)
{
    if (source == D3DMCS_COLOR1 && layout.diffuse != D3D8_VertexLayout::kNone)
        return D3DMCS_COLOR1;
    if (source == D3DMCS_COLOR2 && layout.specular != D3D8_VertexLayout::kNone)
        return D3DMCS_COLOR2;
    return D3DMCS_MATERIAL;
}

std::uint8_t blendedMatrices(const D3D8_DeviceState& state, const D3D8_VertexLayout& layout, bool indexed)
{
    const DWORD blend = state.renderStates[D3DRS_VERTEXBLEND];
    if (blend == D3DVBF_0WEIGHTS)
        return indexed ? 1 : 0;
    if (blend < D3DVBF_1WEIGHTS || blend > D3DVBF_3WEIGHTS)
        return 0;
    // Weights the vertex does not carry cannot be blended: as many as it has, plus the implicit last one.
    const DWORD weights = std::min<DWORD>(blend, layout.weights);
    if (weights == 0)
        return indexed ? 1 : 0;
    return std::uint8_t(weights + 1);
}
} // namespace

D3D8_ShaderKey D3D8_ShaderKey::build(const D3D8_DeviceState& state, const D3D8_VertexLayout& layout,
                                     const bool (&textured)[kStages])
{
    D3D8_ShaderKey key;
    std::memset(&key, 0, sizeof key);
    const DWORD* rs = state.renderStates;
    key.vertexShader = (state.vertexShader & 1) ? state.vertexShader : 0;
    key.pixelShader = state.pixelShader;
    key.specularEnable = rs[D3DRS_SPECULARENABLE] != 0;
    key.fogEnable = rs[D3DRS_FOGENABLE] != 0;
    key.alphaTest = rs[D3DRS_ALPHATESTENABLE] != 0;
    if (key.alphaTest)
        key.alphaFunc = std::uint8_t(rs[D3DRS_ALPHAFUNC]);
    if (key.vertexShader) {
        // The shader computes the vertex; the device clips it against the user planes in clip space.
        if (rs[D3DRS_CLIPPING])
            key.clipPlanes = std::uint8_t(rs[D3DRS_CLIPPLANEENABLE] & 0x3F);
        if (!key.pixelShader)
            buildStages(key, state, layout, textured);
        keepWhatTheSourceReads(key);
        return key;
    }
    key.transformed = layout.transformed;
    key.normal = layout.normal != D3D8_VertexLayout::kNone;
    key.diffuse = layout.diffuse != D3D8_VertexLayout::kNone;
    key.specular = layout.specular != D3D8_VertexLayout::kNone;
    key.storedWeights = std::uint8_t(layout.weights);
    key.matrixIndices = layout.matrixIndices;
    for (UINT set = 0; set < layout.texCoordSets; ++set)
        key.texSetSize[set] = std::uint8_t(layout.texCoordSize[set]);

    if (!layout.transformed) {
        key.indexedBlend = rs[D3DRS_INDEXEDVERTEXBLENDENABLE] && layout.matrixIndices;
        key.blendMatrices = blendedMatrices(state, layout, key.indexedBlend);
        if (key.blendMatrices == 0)
            key.indexedBlend = 0;
        key.lighting = rs[D3DRS_LIGHTING] != 0;
        key.fogMode = std::uint8_t(rs[D3DRS_FOGVERTEXMODE] <= D3DFOG_LINEAR ? rs[D3DRS_FOGVERTEXMODE] : 0);
        if (rs[D3DRS_CLIPPING])
            key.clipPlanes = std::uint8_t(rs[D3DRS_CLIPPLANEENABLE] & 0x3F);
    }
    if (key.lighting) {
        key.localViewer = rs[D3DRS_LOCALVIEWER] != 0;
        key.normalizeNormals = rs[D3DRS_NORMALIZENORMALS] != 0;
        const bool vertexColours = rs[D3DRS_COLORVERTEX] != 0;
        key.diffuseSource =
            vertexColours ? colourSource(rs[D3DRS_DIFFUSEMATERIALSOURCE], layout) : std::uint8_t(D3DMCS_MATERIAL);
        key.specularSource =
            vertexColours ? colourSource(rs[D3DRS_SPECULARMATERIALSOURCE], layout) : std::uint8_t(D3DMCS_MATERIAL);
        key.ambientSource =
            vertexColours ? colourSource(rs[D3DRS_AMBIENTMATERIALSOURCE], layout) : std::uint8_t(D3DMCS_MATERIAL);
        key.emissiveSource =
            vertexColours ? colourSource(rs[D3DRS_EMISSIVEMATERIALSOURCE], layout) : std::uint8_t(D3DMCS_MATERIAL);
        for (const auto& [index, light] : state.lights) {
            if (light.enabled && key.lightCount < kLights)
                key.lightTypes[key.lightCount++] = std::uint8_t(light.light.Type);
        }
    }
    if (!key.fogEnable)
        key.fogMode = 0;
    buildStages(key, state, layout, textured);
    keepWhatTheSourceReads(key);
    return key;
}

void D3D8_ShaderKey::buildStages(D3D8_ShaderKey& key, const D3D8_DeviceState& state, const D3D8_VertexLayout& layout,
                                 const bool (&textured)[kStages])
{
    if (key.pixelShader) {
        // The shader reads any stage's texture and coordinates: every set is passed on, as each stage makes it.
        for (int s = 0; s < kStages; ++s) {
            const DWORD* ts = state.stageStates[s];
            Stage& stage = key.stages[s];
            stage.textured = 1;
            stage.coordSet = std::uint8_t(ts[D3DTSS_TEXCOORDINDEX] & 7);
            if (!layout.transformed) {
                stage.coordSource = std::uint8_t((ts[D3DTSS_TEXCOORDINDEX] >> 16) & 3);
                stage.transformCount = std::uint8_t(std::min<DWORD>(ts[D3DTSS_TEXTURETRANSFORMFLAGS] & 0xFF, 4));
            }
        }
        key.stageCount = kStages;
        return;
    }
    for (int s = 0; s < kStages; ++s) {
        const DWORD* ts = state.stageStates[s];
        if (ts[D3DTSS_COLOROP] == D3DTOP_DISABLE)
            break;
        Stage& stage = key.stages[s];
        stage.colorOp = std::uint8_t(ts[D3DTSS_COLOROP]);
        stage.colorArg1 = std::uint8_t(ts[D3DTSS_COLORARG1] & 0xFF);
        stage.colorArg2 = std::uint8_t(ts[D3DTSS_COLORARG2] & 0xFF);
        stage.alphaOp = std::uint8_t(ts[D3DTSS_ALPHAOP]);
        stage.alphaArg1 = std::uint8_t(ts[D3DTSS_ALPHAARG1] & 0xFF);
        stage.alphaArg2 = std::uint8_t(ts[D3DTSS_ALPHAARG2] & 0xFF);
        stage.textured = textured[s];
        if (stage.textured) {
            stage.coordSet = std::uint8_t(ts[D3DTSS_TEXCOORDINDEX] & 7);
            if (!layout.transformed) {
                stage.coordSource = std::uint8_t((ts[D3DTSS_TEXCOORDINDEX] >> 16) & 3);
                const DWORD flags = ts[D3DTSS_TEXTURETRANSFORMFLAGS];
                stage.transformCount = std::uint8_t(std::min<DWORD>(flags & 0xFF, 4));
                stage.projected = (flags & D3DTTFF_PROJECTED) && stage.transformCount > 0;
            }
        }
        key.stageCount = std::uint8_t(s + 1);
    }
}

namespace {
// One stage operation, colour or alpha, in one spelling of the source it makes. (The device refuses every operation
// but the selections, modulation, addition and the texture-alpha blend, and any flag on an argument but the
// complement.)
void keepWhatTheOperationReads(std::uint8_t& op, std::uint8_t& arg1, std::uint8_t& arg2, int stage, bool textured,
                               bool alpha)
{
    const auto isTexture = [](std::uint8_t arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; };
    // A selection reads one argument, and does not look at the other for a missing texture either.
    if (op == D3DTOP_SELECTARG2) {
        op = D3DTOP_SELECTARG1;
        arg1 = arg2;
    }
    if (op == D3DTOP_SELECTARG1)
        arg2 = 0;
    // The first stage is given the diffuse colour: its current colour is that.
    if (stage == 0) {
        for (std::uint8_t* arg : {&arg1, &arg2}) {
            if ((*arg & D3DTA_SELECTMASK) == D3DTA_CURRENT)
                *arg = std::uint8_t((*arg & ~D3DTA_SELECTMASK) | D3DTA_DIFFUSE);
        }
    }
    // Passing the colour the stage was given on reads the same however it is asked for: an operation that takes a
    // missing texture, a later stage selecting the current colour, and for alpha an operation that is off.
    const bool missingTexture = !textured && (isTexture(arg1) || isTexture(arg2) || op == D3DTOP_BLENDTEXTUREALPHA);
    const bool selectsCurrent = stage > 0 && op == D3DTOP_SELECTARG1 && arg1 == D3DTA_CURRENT;
    if (missingTexture || (selectsCurrent && (alpha || !textured))) {
        // Alpha writes the current alpha for an operation that is off; colour for the blend of a missing texture.
        op = alpha ? D3DTOP_DISABLE : D3DTOP_BLENDTEXTUREALPHA;
        arg1 = arg2 = 0;
    }
}
} // namespace

void D3D8_ShaderKey::keepWhatTheSourceReads(D3D8_ShaderKey& key)
{
    // The layout's weights and indices reach the source only as blendMatrices and indexedBlend.
    key.storedWeights = 0;
    key.matrixIndices = 0;
    if (key.alphaTest)
        key.alphaFunc = std::uint8_t(std::clamp<int>(key.alphaFunc, D3DCMP_NEVER, D3DCMP_ALWAYS));
    for (int i = 0; i < key.lightCount; ++i) {
        if (key.lightTypes[i] != D3DLIGHT_SPOT && key.lightTypes[i] != D3DLIGHT_DIRECTIONAL)
            key.lightTypes[i] = D3DLIGHT_POINT;
    }
    // The viewer's direction only makes specular highlights.
    if (!key.specularEnable)
        key.localViewer = 0;

    bool readsNormal = key.lighting != 0;
    bool readsSet[8] = {};
    // A set the vertex lacks reads as the same default whichever it is: the first one lacking stands for them all
    // (a vertex shader writes every set, and passes on the one each stage names).
    const auto firstMissingSet = std::find(std::begin(key.texSetSize), std::end(key.texSetSize), 0);
    const auto missingSet = std::uint8_t(firstMissingSet - std::begin(key.texSetSize));
    for (int s = 0; s < key.stageCount; ++s) {
        Stage& stage = key.stages[s];
        if (!key.pixelShader) {
            keepWhatTheOperationReads(stage.colorOp, stage.colorArg1, stage.colorArg2, s, stage.textured, false);
            if (stage.alphaOp == D3DTOP_DISABLE)
                stage.alphaArg1 = stage.alphaArg2 = 0;
            else
                keepWhatTheOperationReads(stage.alphaOp, stage.alphaArg1, stage.alphaArg2, s, stage.textured, true);
        }
        if (!stage.textured)
            continue;
        // A vertex shader writes the coordinates itself; the stage only names the set it passes on.
        if (key.vertexShader)
            stage.coordSource = PassThrough;
        if (stage.coordSource != PassThrough) {
            stage.coordSet = 0;
        } else {
            if (!key.vertexShader && key.texSetSize[stage.coordSet & 7] == 0)
                stage.coordSet = missingSet;
            readsSet[stage.coordSet & 7] = true;
        }
        readsNormal = readsNormal || stage.coordSource == CameraNormal || stage.coordSource == CameraReflection;
        // How many components the matrix keeps is read only to find the divisor of a projection.
        if (stage.transformCount > 0 && !stage.projected)
            stage.transformCount = 1;
    }
    // An attribute the source does not read need not be declared.
    for (int set = 0; set < 8; ++set) {
        if (!readsSet[set])
            key.texSetSize[set] = 0;
    }
    if (!readsNormal || key.transformed)
        key.normal = 0;
}
