/*
 * Turns a material's layers into Direct3D 8 passes and texture stages, testing each set-up on the
 * device before accepting it. The automatic path, validate with a layer array, chooses the stages
 * itself; the explicit path takes a prepared pass table through setTexture, validate for each pass
 * and endValidation. Both work in one static pass table and finish with compile, which packs the
 * result into bytes owned by the object. Drawing and the query methods read only those bytes, so
 * the table may be overwritten once compile has run.
 */
#include "P_D3DMaterialInfo.h"

#include "P_D3D.h"
#include "P_D3DDriverCaps.h"

#include "P_Device.h"
#include "P_DriverException.h"
#include "P_LayerArray.h"
#include "P_Material.h"
#include "P_MaterialInfo.h"
#include "P_OutputPrimitive.h"

#include "M_FPUControl.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

// One working table serves all materials. Constructing another P_D3DMaterialInfo resets it, so a
// material must be compiled before the next one is created or validated.
P_D3DMaterialInfo::D3DPassInfo P_D3DMaterialInfo::sm_passes[kMaxPasses];

namespace {
// Short names for the candidate lists in chooseStages. {T, D, S1} means first argument texture,
// second argument diffuse, select the first, so the stage yields the texture; {D, T, S2} yields
// the same with the arguments swapped.
constexpr DWORD D = D3DTA_DIFFUSE, C = D3DTA_CURRENT, T = D3DTA_TEXTURE, F = D3DTA_TFACTOR;
constexpr DWORD S1 = D3DTOP_SELECTARG1, S2 = D3DTOP_SELECTARG2, MOD = D3DTOP_MODULATE, ADD = D3DTOP_ADD,
                BTA = D3DTOP_BLENDTEXTUREALPHA;

// Blending modes of a layer against what is below it.
enum Blend : std::uint32_t
{
    // The numbers are the values of the layer word's blending field after shifting, and validate
    // also uses them to index its table of supported modes, so they cannot be renumbered freely.
    kOpaque = 0,
    kAdditive = 1,
    kMultiplicative = 2,
    kVertexAlpha = 3,
    kTextureAlpha = 4,
    kVertexTextureAlpha = 5,
};

// Set when a texture stage already multiplies by the diffuse colour. combineLayer reads it so that
// a layer's own diffuse multiplication is not applied a second time.
constexpr std::uint32_t kWhiteDiffuseEmulation = 0x40000;

void mv(const char* format, ...) __attribute__((format(printf, 1, 2)));

void mv(const char* format, ...)
{
    P_Device* device = P_Device::getDevice();
    // Checked before formatting, so the many messages cost little when material listings are off.
    // Longer texts are cut at 511 characters.
    if (!device || !device->isMaterialVerbose()) {
        return;
    }
    char text[512];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The text goes through "%s" so that a percent sign in it is not read as a format again.
    device->materialVerbose("%s", text);
}

std::uint32_t blendOf(std::uint32_t word)
{
    return (word & P_MaterialDefinitions::LAYER_BLENDING_MASK) >> 21;
}

// Replaces only the blending field; texture index, filter and shading bits of the word are kept.
void setBlendOf(std::uint32_t& word, std::uint32_t blend)
{
    word = (word & ~P_MaterialDefinitions::LAYER_BLENDING_MASK) | (blend << 21);
}

// Magnification, minification and mip filter of a filter mode; false for a mode that sets none.
bool filtersOf(std::uint32_t filterBits, DWORD& mag, DWORD& min, DWORD& mip)
{
    // One row per filter mode 1 to 7, with columns magnification, minification and mip in
    // Direct3D's numbering (0 none, 1 point, 2 linear, 3 anisotropic). Mode 6 gives {2, 2, 2},
    // trilinear; mode 7 gives {3, 3, 2}, anisotropic with linear mip.
    static constexpr DWORD table[7][3] = {{1, 1, 0}, {1, 1, 1}, {1, 1, 2}, {2, 2, 0}, {2, 2, 1}, {2, 2, 2}, {3, 3, 2}};
    const std::uint32_t index = (filterBits & P_MaterialDefinitions::LAYER_FILTER_MASK) >> 24;
    // The outputs are left untouched here, so a stage keeps the filters it had, after a reset
    // point sampling without mip maps.
    if (index < 1 || index > 7) {
        return false;
    }
    mag = table[index - 1][0];
    min = table[index - 1][1];
    mip = table[index - 1][2];
    return true;
}

// Each text ends in a newline because it closes the "try" line that tryCandidates has begun.
const char* errorName(HRESULT hr)
{
    switch (hr) {
    case D3DERR_WRONGTEXTUREFORMAT:
        return "D3DERR_WRONGTEXTUREFORMAT\n";
    case D3DERR_UNSUPPORTEDCOLOROPERATION:
        return "D3DERR_UNSUPPORTEDCOLOROPERATION\n";
    case D3DERR_UNSUPPORTEDCOLORARG:
        return "D3DERR_UNSUPPORTEDCOLORARG\n";
    case D3DERR_UNSUPPORTEDALPHAOPERATION:
        return "D3DERR_UNSUPPORTEDALPHAOPERATION\n";
    case D3DERR_UNSUPPORTEDALPHAARG:
        return "D3DERR_UNSUPPORTEDALPHAARG\n";
    case D3DERR_TOOMANYOPERATIONS:
        return "D3DERR_TOOMANYOPERATIONS\n";
    case D3DERR_CONFLICTINGTEXTUREFILTER:
        return "D3DERR_CONFLICTINGTEXTUREFILTER\n";
    case D3DERR_UNSUPPORTEDFACTORVALUE:
        return "D3DERR_UNSUPPORTEDFACTORVALUE\n";
    case D3DERR_CONFLICTINGRENDERSTATE:
        return "D3DERR_CONFLICTINGRENDERSTATE\n";
    case D3DERR_UNSUPPORTEDTEXTUREFILTER:
        return "D3DERR_UNSUPPORTEDTEXTUREFILTER\n";
    case D3DERR_CONFLICTINGTEXTUREPALETTE:
        return "D3DERR_CONFLICTINGTEXTUREPALETTE\n";
    default:
        return "unknown errorcode\n";
    }
}

// All names are nine characters wide so that the stage listings line up. An argument that is not
// set prints as a dash.
const char* argumentName(DWORD arg)
{
    switch (arg) {
    case D3DTA_DIFFUSE:
        return " DIFFUSE ";
    case D3DTA_CURRENT:
        return " CURRENT ";
    case D3DTA_TEXTURE:
        return " TEXTURE ";
    case D3DTA_TFACTOR:
        return " TFACTOR ";
    case D3DTA_TEXTURE | D3DTA_COMPLEMENT:
        return " ~TEXTURE";
    default:
        return "    -    ";
    }
}

// Names are padded to 19 characters for the same alignment. Operations without a case of their own
// share the last text.
const char* operationName(DWORD op)
{
    switch (op) {
    case D3DTOP_SELECTARG1:
        return "     SELECTARG1    ";
    case D3DTOP_SELECTARG2:
        return "     SELECTARG2    ";
    case D3DTOP_MODULATE:
        return "      MODULATE     ";
    case D3DTOP_ADD:
        return "        ADD        ";
    case D3DTOP_ADDSIGNED:
        return "     ADDSIGNED     ";
    case D3DTOP_BLENDTEXTUREALPHA:
        return " BLENDTEXTUREALPHA ";
    default:
        return "      DISABLE      ";
    }
}

const char* blendName(DWORD blend)
{
    switch (blend) {
    case D3DBLEND_ZERO:
        return "ZERO ";
    case D3DBLEND_ONE:
        return "ONE ";
    case D3DBLEND_SRCCOLOR:
        return "SRCCOLOR ";
    case D3DBLEND_SRCALPHA:
        return "SRCALPHA ";
    case D3DBLEND_INVSRCALPHA:
        return "INVSRCALPHA ";
    case D3DBLEND_DESTCOLOR:
        return "DESTCOLOR ";
    case D3DBLEND_BOTHSRCALPHA:
        return "BOTHSRCALPHA ";
    default:
        return "";
    }
}

// Only the colour operation decides this. The answer sets the size of the compiled record and the
// second kind bit, so compile and stageRecordSize must both ask here.
bool isBump(const P_D3DMaterialInfo::D3DStage& stage)
{
    return stage.colorOp == D3DTOP_BUMPENVMAP || stage.colorOp == D3DTOP_BUMPENVMAPLUMINANCE;
}

bool hasTexture(const P_D3DMaterialInfo::D3DStage& stage)
{
    // Texture 0 is a valid index; reset marks a stage without texture with -1.
    return stage.textureIndex >= 0;
}

// Copied bytewise because stage records are 9, 15 or 40 bytes long, so a word can start at an odd
// address. Bits above the sixteenth are dropped.
void putWord16(std::uint8_t* p, std::uint32_t value)
{
    const auto v = std::uint16_t(value);
    std::memcpy(p, &v, 2);
}

std::uint16_t word16(const std::uint8_t* p)
{
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

std::uint32_t word32(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

int stageRecordSize(const P_D3DMaterialInfo::D3DStage& stage)
{
    // Nine bytes hold the result argument, colour and alpha set-up. A texture adds six for
    // filters, transform flags and coordinates. A bump stage ends with six 32-bit values from byte
    // 16, hence 40. compile and applyPass step by the same sizes, so all three must change
    // together.
    return !hasTexture(stage) ? 9 : (isBump(stage) ? 40 : 15);
}

// Unbinds the textures of all eight stages so that those left over from earlier drawing take no
// part in a validation. Does nothing while there is no device.
void setDeviceTexturesNull(P_D3D& driver)
{
    if (IDirect3DDevice8* device = driver.getD3DDevice()) {
        for (DWORD stage = 0; stage < 8; ++stage) {
            device->SetTexture(stage, nullptr);
        }
    }
}
} // namespace

// The result is a pass that overwrites the frame buffer, with blending off and factors ONE and
// ZERO, and has no active stage. The trials rely on this start: they set only the fields of the
// stages they add.
void P_D3DMaterialInfo::D3DPassInfo::reset()
{
    specular = fog = fogToBlack = fogToWhite = alphaBlending = alphaTest = 0;
    sourceBlend = D3DBLEND_ONE;
    destinationBlend = D3DBLEND_ZERO;
    blendOperation = D3DBLENDOP_ADD;
    stageCount = 0;
    for (D3DStage& s : stages) {
        s = D3DStage{};
        s.resultArg = D3DTA_CURRENT;
        s.colorArg0 = s.alphaArg0 = D3DTA_CURRENT;
        s.colorArg1 = s.colorArg2 = s.alphaArg1 = s.alphaArg2 = kNone;
        s.colorOp = s.alphaOp = D3DTOP_DISABLE;
        s.magFilter = s.minFilter = D3DTEXF_POINT;
        s.mipFilter = D3DTEXF_NONE;
        s.address = D3DTADDRESS_WRAP;
        // Unset means the stage reads the coordinate set with its own number; applyStages makes
        // that substitution.
        s.coordinateIndex = kNone;
        s.textureIndex = -1;
    }
}

// Clears the shared table so that the explicit path starts from default passes, not from the
// previous material's.
P_D3DMaterialInfo::P_D3DMaterialInfo(P_MaterialInfo* info) : P_DeviceMaterialInfo(info)
{
    for (D3DPassInfo& pass : sm_passes) {
        pass.reset();
    }
}

P_D3DMaterialInfo::~P_D3DMaterialInfo()
{
    // The device's pass state was this material's; the next draw must set its own in full.
    if (P_OutputPrimitive::m_currentMaterialInfo == getMaterialInfo()) {
        P_OutputPrimitive::resetCurrentMaterial();
    }
}

// The pointer leads into the shared table, so what it shows lasts only until the next material is
// constructed or validated. A pass number outside the table gives null.
void* P_D3DMaterialInfo::getD3DPassInfo(int pass)
{
    return pass >= 0 && pass < kMaxPasses ? &sm_passes[pass] : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Trying stage set-ups on the device.

void P_D3DMaterialInfo::applyStages(const D3DPassInfo& pass, bool withGeneration)
{
    // Writes a pass to the device through the driver's state setters. withGeneration is false for
    // the automatic trials, which test the stages with plain vertex coordinates, and true on the
    // explicit path, which includes generated and transformed coordinates.
    P_D3D& d = *m_driver;
    for (DWORD s = 0; s < pass.stageCount; ++s) {
        const D3DStage& st = pass.stages[s];
        d.setTextureStageState(s, D3DTSS_COLORARG0, st.colorArg0);
        d.setTextureStageState(s, D3DTSS_COLORARG1, st.colorArg1);
        d.setTextureStageState(s, D3DTSS_COLORARG2, st.colorArg2);
        d.setTextureStageState(s, D3DTSS_COLOROP, st.colorOp);
        d.setTextureStageState(s, D3DTSS_ALPHAARG0, st.alphaArg0);
        d.setTextureStageState(s, D3DTSS_ALPHAARG1, st.alphaArg1);
        d.setTextureStageState(s, D3DTSS_ALPHAARG2, st.alphaArg2);
        d.setTextureStageState(s, D3DTSS_ALPHAOP, st.alphaOp);
        d.setTextureStageState(s, D3DTSS_RESULTARG, st.resultArg);
        // Sampler and coordinate states mean nothing without a texture, so they are left as they
        // are.
        if (!hasTexture(st)) {
            continue;
        }
        d.setTextureStageState(s, D3DTSS_MAGFILTER, st.magFilter);
        d.setTextureStageState(s, D3DTSS_MINFILTER, st.minFilter);
        d.setTextureStageState(s, D3DTSS_MIPFILTER, st.mipFilter);
        d.setTextureStageState(s, D3DTSS_ADDRESSU, st.address);
        d.setTextureStageState(s, D3DTSS_ADDRESSV, st.address);
        d.setTextureStageState(s, D3DTSS_ADDRESSW, st.address);
        const D3DTEXTURESTAGESTATETYPE bump[6] = {D3DTSS_BUMPENVMAT00, D3DTSS_BUMPENVMAT01,  D3DTSS_BUMPENVMAT10,
                                                  D3DTSS_BUMPENVMAT11, D3DTSS_BUMPENVLSCALE, D3DTSS_BUMPENVLOFFSET};
        for (int b = 0; b < 6; ++b) {
            d.setTextureStageState(s, bump[b], st.bump[b]);
        }
        const bool generation = withGeneration && st.coordinateGeneration != 0;
        // The set number sits in the low bits and the generation mode above it: set 1 generated
        // from camera space position becomes 0x20000 | 1 = 0x20001.
        d.setTextureStageState(s, D3DTSS_TEXCOORDINDEX,
                               (st.coordinateIndex == kNone ? s : st.coordinateIndex) |
                                   (generation ? st.coordinateGeneration : 0));
        d.setTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, generation ? st.transformFlags : 0);
    }
    // Stages above the count are switched off, or those of a longer earlier trial would still be
    // part of what is validated.
    for (DWORD s = pass.stageCount; s < DWORD(kMaxStages); ++s) {
        d.setTextureStageState(s, D3DTSS_TEXCOORDINDEX, s);
        d.setTextureStageState(s, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d.setTextureStageState(s, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    d.setRenderState(D3DRS_SPECULARENABLE, pass.specular);
    d.setRenderState(D3DRS_FOGENABLE, pass.fog);
    d.setRenderState(D3DRS_ALPHABLENDENABLE, pass.alphaBlending);
    d.setRenderState(D3DRS_SRCBLEND, pass.sourceBlend);
    d.setRenderState(D3DRS_DESTBLEND, pass.destinationBlend);
    d.setRenderState(D3DRS_BLENDOP, pass.blendOperation);
    d.setRenderState(D3DRS_ALPHATESTENABLE, pass.alphaTest);
}

// Returns the device's verdict on the pass. It leaves the trial states set and the textures
// unbound, which is why the public validation methods make the output primitive forget its current
// material.
HRESULT P_D3DMaterialInfo::validateStages(const D3DPassInfo& pass, bool withGeneration)
{
    setDeviceTexturesNull(*m_driver);
    applyStages(pass, withGeneration);
    unsigned passes = 0;
    return m_driver->validateDevice(&passes);
}

// Takes one step down in quality for all stages up to lastStage, and returns false when nothing is
// left to lower. Filters {3, 3, 2} go to {3, 3, 1}, then {2, 2, 1}, then {1, 1, 1}, so a caller
// that retries after each success stops after three steps.
bool P_D3DMaterialInfo::lowerFilters(D3DPassInfo& pass, int lastStage)
{
    bool lowered = false;
    for (int s = 0; s <= lastStage; ++s) {
        if (pass.stages[s].mipFilter == D3DTEXF_LINEAR) {
            pass.stages[s].mipFilter = D3DTEXF_POINT;
            lowered = true;
        }
    }
    if (lowered) {
        mv("reducing trilinear to bilinear\n");
        return true;
    }
    for (int s = 0; s <= lastStage; ++s) {
        // Magnification decides for both filters, which is enough because the filter modes set the
        // two alike.
        if (pass.stages[s].magFilter == D3DTEXF_ANISOTROPIC) {
            pass.stages[s].magFilter = pass.stages[s].minFilter = D3DTEXF_LINEAR;
            lowered = true;
        }
    }
    if (lowered) {
        mv("reducing anisotropic to trilinear\n");
        return true;
    }
    for (int s = 0; s <= lastStage; ++s) {
        if (pass.stages[s].magFilter == D3DTEXF_LINEAR) {
            pass.stages[s].magFilter = pass.stages[s].minFilter = D3DTEXF_POINT;
            lowered = true;
        }
    }
    if (lowered) {
        mv("reducing bi/trilinear to point sampling\n");
        return true;
    }
    mv(" couldn't find any filtering mode\n");
    return false;
}

// Appends one stage to the pass, using the first pair of colour and alpha set-ups the device
// accepts. All colours are tried with the first alpha before the second alpha is considered, so
// both lists are in order of preference. On failure the stage count is unchanged, but the stage
// keeps the last arguments tried and any filters lowered on the way.
bool P_D3DMaterialInfo::tryCandidates(D3DPassInfo& pass, std::initializer_list<Triple> colours,
                                      std::initializer_list<Triple> alphas)
{
    const int n = int(pass.stageCount);
    // The stage arrays hold eight stages, whatever the device reports.
    const int bound = std::min<int>(m_caps ? int(m_caps->m_blendStages) : 1, kMaxStages);
    int attempt = 0;
    for (auto alpha = alphas.begin(); alpha != alphas.end(); ++alpha) {
        for (auto colour = colours.begin(); colour != colours.end();) {
            mv("    try %d:", attempt++);
            // With two blending stages and two already in the pass, n is 2 and the search ends
            // before the device is asked. Without caps a single stage is assumed.
            if (n >= bound) {
                mv(" no more blending stages\n");
                return false;
            }
            D3DStage& st = pass.stages[n];
            st.colorArg1 = colour->arg1;
            st.colorArg2 = colour->arg2;
            st.colorOp = colour->op;
            st.alphaArg1 = alpha->arg1;
            st.alphaArg2 = alpha->arg2;
            st.alphaOp = alpha->op;
            verboseStage(pass, n);
            // The new stage must be counted during the trial, because applyStages sends only
            // counted stages. The count is put back if the device refuses.
            pass.stageCount = DWORD(n + 1);
            const HRESULT hr = validateStages(pass, false);
            if (hr == D3D_OK) {
                mv("D3D_OK stages:%d\n", n + 1);
                return true;
            }
            pass.stageCount = DWORD(n);
            mv("%s", errorName(hr));
            // The error decides how to go on. Errors that other arguments would not cure end the
            // search, filter errors retry the same pair with lower filters, and the rest move to
            // the next colour.
            switch (hr) {
            case D3DERR_WRONGTEXTUREFORMAT:
            case D3DERR_TOOMANYOPERATIONS:
            case D3DERR_UNSUPPORTEDFACTORVALUE:
            case D3DERR_CONFLICTINGRENDERSTATE:
            case D3DERR_CONFLICTINGTEXTUREPALETTE:
                return false;
            case D3DERR_CONFLICTINGTEXTUREFILTER:
            case D3DERR_UNSUPPORTEDTEXTUREFILTER:
                // The colour iterator stays where it is on this path, so the loop ends only
                // because lowerFilters eventually returns false.
                if (!lowerFilters(pass, n)) {
                    return false;
                }
                break; // the same candidates again
            default:
                ++colour;
                break;
            }
        }
    }
    mv(" no more alternatives\n");
    return false;
}

// chooseStages can add one stage and then fail on a second, so the count is restored here to make
// a failed attempt leave no stage behind.
bool P_D3DMaterialInfo::setStages(D3DPassInfo& pass, std::uint32_t mode, Kind kind, std::uint32_t& emulation)
{
    const DWORD saved = pass.stageCount;
    if (chooseStages(pass, mode, kind, emulation)) {
        mv(" setStages succeeded\n ");
        return true;
    }
    pass.stageCount = saved;
    mv(" setStages failed");
    return false;
}

// Picks the candidate lists for one part of a layer (fog, texture or diffuse) according to its
// blending mode and the stages already present. Most lists spell the same result in several ways,
// because a device may accept an argument in one position and refuse it in the other.
bool P_D3DMaterialInfo::chooseStages(D3DPassInfo& pass, std::uint32_t mode, Kind kind, std::uint32_t& emulation)
{
    const int n = int(pass.stageCount);
    // If the stage below yields an alpha, the additive and multiplicative cases only pass it on.
    // All four of their alpha candidates select CURRENT and differ just in argument position and
    // in the argument that is ignored.
    const bool previousAlpha = n > 0 && pass.stages[n - 1].alphaOp != D3DTOP_DISABLE;
    if (n == 0 && (mode == kAdditive || mode == kMultiplicative)) {
        mode = kOpaque; // the pass's frame-buffer blending does them
    }

    // Both candidates select the texture factor for colour and alpha; validate sets that factor to
    // 0 before the trials begin.
    if (kind == Kind::Fog) {
        return tryCandidates(pass, {{F, D, S1}, {D, F, S2}}, {{F, D, S1}, {D, F, S2}});
    }

    if (kind == Kind::Texture) {
        switch (mode) {
        case kOpaque:
            // An opaque texture can only start a pass, since in a later stage it would replace
            // everything below it. The first alpha choices take the texture's; the others take
            // CURRENT, which in stage 0 is the diffuse value.
            return n == 0 && tryCandidates(pass, {{T, D, S1}, {D, T, S2}},
                                           {{T, D, S1}, {D, T, S2}, {C, D, S1}, {T, C, S2}, {C, T, S1}, {D, C, S2}});
        case kAdditive:
        case kMultiplicative: {
            const DWORD op = mode == kAdditive ? ADD : MOD;
            if (previousAlpha) {
                return tryCandidates(pass, {{T, C, op}, {C, T, op}}, {{C, D, S1}, {T, C, S2}, {C, T, S1}, {D, C, S2}});
            }
            // With no alpha from below, the texture's own alpha is tried first, then texture times
            // diffuse, then CURRENT.
            return tryCandidates(
                pass, {{T, C, op}, {C, T, op}},
                {{T, D, S1}, {D, T, S2}, {T, D, MOD}, {D, T, MOD}, {C, D, S1}, {T, C, S2}, {C, T, S1}, {D, C, S2}});
        }
        case kVertexAlpha:
            // The blending needs the vertex alpha as the pass's final alpha, so this mode is
            // accepted only in the first stage: colour from the texture, alpha from the diffuse
            // value.
            if (n != 0) {
                return false;
            }
            if (tryCandidates(pass, {{T, D, S1}, {D, T, S2}}, {{T, D, S2}, {D, T, S1}})) {
                return true;
            }
            break; // emulation A below
        case kTextureAlpha:
            // As first stage the texture supplies colour and alpha, and the frame-buffer blending
            // does the mixing. In a later stage BLENDTEXTUREALPHA mixes inside the pass by the
            // texture's alpha.
            if (n == 0) {
                return tryCandidates(pass, {{T, D, S1}, {D, T, S2}}, {{T, D, S1}, {D, T, S2}});
            }
            return tryCandidates(pass, {{T, C, BTA}, {C, T, BTA}}, {{T, D, S1}, {D, T, S2}});
        case kVertexTextureAlpha:
            if (n != 0) {
                return false;
            }
            // The colour is the texture's alone, while the alpha is texture alpha times vertex
            // alpha: 0.5 and 0.5 give 0.25.
            if (tryCandidates(pass, {{T, D, S1}, {D, T, S2}}, {{T, D, MOD}, {D, T, MOD}})) {
                return true;
            }
            break; // emulations A and B below
        default:
            return false;
        }
        mv(" trying to emulate by using white diffuse. this counts on that if texture has no alpha component, "
           "texture alpha is 255. blame 3dfx if nothing is visible...\n ");
        // Multiplying by the diffuse colour leaves the texture unchanged only while that colour is
        // white, as 0.5 times 1 stays 0.5. The flag is set before the trial and must be cleared if
        // the trial fails, or a later diffuse multiplication would be skipped as already done.
        emulation |= kWhiteDiffuseEmulation;
        if (tryCandidates(pass, {{T, D, MOD}, {D, T, MOD}}, {{T, D, MOD}, {D, T, MOD}})) {
            return true;
        }
        emulation &= ~kWhiteDiffuseEmulation;
        if (mode != kVertexTextureAlpha) {
            return false;
        }
        mv(" trying separate stages\n ");
        // Splits the work over two stages: the first takes the texture's colour and alpha, the
        // second keeps that colour and multiplies the alpha by the vertex alpha. The second call
        // finds its place by itself, because the first has raised the stage count.
        if (!tryCandidates(pass, {{T, D, S1}, {D, T, S2}}, {{T, D, S1}, {D, T, S2}})) {
            return false;
        }
        mv(" texture alpha succeeded\n");
        if (tryCandidates(pass, {{C, D, S1}, {T, C, S2}, {C, T, S1}, {D, C, S2}}, {{C, D, MOD}, {D, C, MOD}})) {
            mv(" vertex alpha succeeded\n");
            return true;
        }
        mv(" trying to emulate vertex alpha by using white diffuse. this counts on that if texture has no alpha "
           "component, texture alpha is 255. blame 3dfx if nothing is visible...\n ");
        emulation |= kWhiteDiffuseEmulation;
        if (tryCandidates(pass, {{C, D, MOD}, {D, C, MOD}}, {{T, D, MOD}, {D, T, MOD}})) {
            mv(" vertex alpha succeeded\n");
        } else {
            mv(" dropping vertex alpha\n");
        }
        // The texture stage is already in the pass, so the layer is kept even if no vertex alpha
        // stage could be added.
        return true;
    }

    // Diffuse.
    switch (mode) {
    // Both candidates select the diffuse value for colour and alpha. Like an opaque texture, this
    // can only be the first stage.
    case kOpaque:
        return n == 0 && tryCandidates(pass, {{T, D, S2}, {D, T, S1}}, {{T, D, S2}, {D, T, S1}});
    case kVertexAlpha:
        return n == 0 && tryCandidates(pass, {{T, D, S2}, {D, T, S1}}, {{T, D, S2}, {D, T, S1}});
    case kAdditive:
    case kMultiplicative: {
        const DWORD op = mode == kAdditive ? ADD : MOD;
        D3DStage& first = pass.stages[0];
        const bool texture1 = first.colorOp == S1 && first.colorArg1 == T;
        const bool texture2 = first.colorOp == S2 && first.colorArg2 == T;
        // If the pass so far is a single stage that just selects the texture, the diffuse value
        // can join it and save a stage: T SELECTARG1 D becomes T MODULATE D, and the count stays
        // 1. The argument order the device already accepted is kept.
        if (n == 1 && (texture1 || texture2)) {
            mv(" trying to combine diffuse into the first stage\n");
            const D3DStage saved = first;
            first.colorArg1 = texture2 ? D : T;
            first.colorArg2 = texture2 ? T : D;
            first.colorOp = op;
            if (validateStages(pass, false) == D3D_OK) {
                return true;
            }
            // The refused combination must be undone before a separate stage is tried, since that
            // stage builds on the first one's plain texture.
            first = saved;
        }
        if (previousAlpha) {
            return tryCandidates(pass, {{C, D, op}, {D, C, op}}, {{C, D, S1}, {D, C, S2}, {C, T, S1}, {T, C, S2}});
        }
        // The alpha candidates begin with the diffuse alpha, then the texture's, and after that
        // combine two values with the layer's own operation.
        return tryCandidates(pass, {{C, D, op}, {D, C, op}},
                             {{T, D, S2},
                              {D, T, S1},
                              {T, D, S1},
                              {D, T, S2},
                              {T, D, op},
                              {D, T, op},
                              {C, D, op},
                              {D, C, op},
                              {C, T, op},
                              {T, C, op}});
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The automatic path.

bool P_D3DMaterialInfo::combineLayer(P_LayerArray& layers, int index, D3DPassInfo& pass, int& unitsUsed,
                                     bool& specularAllowed, bool firstInPass)
{
    // Tries to add one layer to the pass: texture first, then diffuse, specular and fog, each
    // building on the stages before it. On success the pass and the unit count are updated; on
    // false both are as before, and the caller may offer the same layer to a new pass.
    const std::uint32_t word = layers.getLayer(index);
    const bool texture = P_LayerArray::isTextureLayer(word);
    const bool fog = P_LayerArray::isFogLayer(word);
    const std::uint32_t mode = blendOf(word);
    const std::uint32_t diffuse = word & P_MaterialDefinitions::LAYER_DIFFUSE_MASK;
    const std::uint32_t specular = word & P_MaterialDefinitions::LAYER_SPECULAR_MASK;
    P_MaterialInfo& info = *getMaterialInfo();

    // All stage work happens on a copy, so a layer that fails halfway leaves no trace in the pass.
    D3DPassInfo trial = pass;
    std::uint32_t emulation = 0;
    bool textureOk = !texture;
    // Tested before the stage is addressed, because the count may already equal the size of the
    // stage array.
    if (texture && trial.stageCount >= DWORD(kMaxStages)) {
        mv(" no more blending stages\n");
    } else if (texture) {
        D3DStage& st = trial.stages[trial.stageCount];
        st.textureIndex = int(word & P_MaterialDefinitions::LAYER_TEXTURE_INDEX_MASK);
        const int set = int((word & P_MaterialDefinitions::LAYER_COORDINATE_SET_MASK) >> 3);
        st.coordinateIndex = DWORD(set);
        const int source = info.getTextureCoordinateSource(set);
        // Sources 3, 4 and 5 become Direct3D's generation modes for camera space position, normal
        // and reflection vector. Other sources read the vertex's coordinates.
        st.coordinateGeneration = source == 3 ? 0x20000 : source == 4 ? 0x10000 : source == 5 ? 0x30000 : 0;
        st.transformFlags = 0;
        if (info.usesTextureTransformation(set)) {
            // The low bits give the number of transformed coordinates and 0x100 asks for
            // projection, so a projected transform of a generated position becomes 0x103.
            st.transformFlags = source <= 1 ? 2 : 3;
            if (info.usesTextureProjection(set)) {
                st.transformFlags |= 0x100;
            }
        }
        filtersOf(word, st.magFilter, st.minFilter, st.mipFilter);
        // Clamping is used only when the caps report it; without caps the texture wraps.
        st.address = (word & P_MaterialDefinitions::LAYER_CLAMP) && m_caps && m_caps->m_textureAddressClamp
                         ? D3DTADDRESS_CLAMP
                         : D3DTADDRESS_WRAP;
        mv(" trying texture\n");
        textureOk = setStages(trial, mode, Kind::Texture, emulation);
        if (!textureOk) {
            // The stage is free again and may go to a later layer without texture, which must not
            // inherit this index.
            trial.stages[trial.stageCount].textureIndex = -1;
        }
    }

    bool diffuseOk = false;
    if (textureOk && diffuse) {
        if (diffuse == P_MaterialDefinitions::SHADING_DIFFUSE_COPY) {
            mv(" trying DIFFUSE_COPY\n");
            diffuseOk = setStages(trial, mode, Kind::Diffuse, emulation);
        } else if (diffuse == P_MaterialDefinitions::SHADING_DIFFUSE_MULTIPLY) {
            // The emulation has already multiplied texture and diffuse, so a further stage would
            // apply the diffuse colour twice.
            if (emulation & kWhiteDiffuseEmulation) {
                mv(" DIFFUSE_MUL already validated, changing source\n");
                diffuseOk = true;
            } else if (!m_caps || m_caps->m_textureOpModulate) {
                mv(" trying DIFFUSE_MUL\n");
                diffuseOk = setStages(trial, kMultiplicative, Kind::Diffuse, emulation);
            } else {
                // Without the modulate operation the layer is accepted with no diffuse stage; the
                // add case below does the same.
                diffuseOk = true;
            }
        } else if (!m_caps || m_caps->m_textureOpAdd) {
            mv(" trying DIFFUSE_ADD\n");
            diffuseOk = setStages(trial, kAdditive, Kind::Diffuse, emulation);
        } else {
            diffuseOk = true;
        }
        if (diffuseOk) {
            info.m_flags |= P_MaterialDefinitions::INFO_DIFFUSE_USED;
        }
    }

    bool specularDone = false;
    // Specular needs no stage: a render state adds it after the last one. It can therefore be
    // taken once per pass, and clearing specularAllowed makes validate close the pass after this
    // layer.
    if (textureOk && (!diffuse || diffuseOk) && specular && specularAllowed) {
        const bool copy = specular == P_MaterialDefinitions::SHADING_SPECULAR_COPY;
        if (!copy || mode == kAdditive || mode == kOpaque) {
            mv(copy ? " SPECULAR_COPY succeeded\n" : " SPECULAR_ADD succeeded\n");
            trial.specular = 1;
            info.m_flags |= P_MaterialDefinitions::INFO_SPECULAR_USED;
            specularAllowed = false;
            specularDone = true;
        }
    }

    bool fogOk = false;
    // A fog layer is tried only as the start of a pass. validate has already dealt with one that
    // would follow other layers.
    if (fog && firstInPass) {
        mv(" trying fog kludge\n");
        fogOk = setStages(trial, mode, Kind::Fog, emulation);
    }

    const bool kept =
        (texture && textureOk) ||
        (diffuse == P_MaterialDefinitions::SHADING_DIFFUSE_COPY && (diffuseOk || (texture && !textureOk))) ||
        specular == P_MaterialDefinitions::SHADING_SPECULAR_COPY || (fog && fogOk) ||
        (!texture && diffuse && diffuseOk) || specularDone;
    if (!kept) {
        return false;
    }
    pass = trial;
    // Only textures use up a unit; diffuse, specular and fog layers do not count against the limit
    // that validate checks.
    if (texture && textureOk) {
        ++unitsUsed;
    }
    return true;
}

// Packs layers into passes greedily. Each pass takes its blending from its first layer and then
// accepts following layers until one does not fit, and that layer opens the next pass. A missing
// driver, a missing layer array, too many passes or a layer that cannot be drawn even alone raises
// an exception.
void P_D3DMaterialInfo::validate(P_LayerArray* layers)
{
    m_driver = static_cast<P_D3D*>(P_Driver::m_initializedDriver);
    if (!m_driver || !layers) {
        O_Exception::raise<P_DriverException_Failed>("Failed to validate material");
    }
    m_caps = m_driver->getD3DDriverCaps();
    P_MaterialInfo& info = *getMaterialInfo();
    // The fog candidates select this factor, so it needs a known value before the first trial.
    m_driver->setRenderState(D3DRS_TEXTUREFACTOR, 0);
    setDeviceTexturesNull(*m_driver);
    info.m_passCount = 0;
    info.m_flags = 0;

    // Validation leaves its trial states on the device: whatever material the output primitive thinks is set
    // up is not any more.
    struct ForgetCurrentMaterial
    {
        // Being a destructor, this also runs when an exception leaves the function.
        ~ForgetCurrentMaterial() { P_OutputPrimitive::resetCurrentMaterial(); }
    } forget;

    const int last = layers->getLayerCount() - 1;
    const std::uint32_t coordinateSets = m_caps ? m_caps->m_textureCoordinateSets : 1;
    const std::uint32_t textures = m_caps ? m_caps->m_simultaneousTextures : 1;
    int layer = 0;
    bool done = false;
    while (layer <= last && !done) {
        // Checked before the table is indexed, because the pass count is also the index of the
        // next row.
        if (info.m_passCount >= kMaxPasses) {
            mv(" FATAL ERROR: more than %d passes needed\n", kMaxPasses);
            O_Exception::raise<P_DriverException_Failed>("Failed to validate material");
        }
        D3DPassInfo& pass = sm_passes[info.m_passCount];
        mv("pass %d, layer %d / %d \n", info.m_passCount, layer, last);
        pass.reset();
        int unitsUsed = 0;
        int layersInPass = 0;
        bool specularAllowed = true;

        std::uint32_t firstWord = layers->getLayer(layer);
        std::uint32_t mode = blendOf(firstWord);
        // Indexed by the Blend value. Without caps only opaque is supported, so the switch below
        // reads m_caps only for modes that prove it is set.
        const bool supported[6] = {true,
                                   m_caps && m_caps->m_additiveBlending,
                                   m_caps && m_caps->m_multiplicativeBlending,
                                   m_caps && m_caps->m_vertexAlphaBlending,
                                   m_caps && m_caps->m_textureAlphaBlending,
                                   m_caps && m_caps->m_vertexTextureAlphaBlending};
        // An unsupported mode is replaced by the nearest one available: vertex and texture alpha
        // together falls back to texture alpha, then vertex alpha, then opaque. Every other
        // unsupported mode becomes opaque at once.
        if (mode == kVertexTextureAlpha && !supported[mode]) {
            mode = supported[kTextureAlpha] ? kTextureAlpha : supported[kVertexAlpha] ? kVertexAlpha : kOpaque;
        } else if (mode <= kTextureAlpha && !supported[mode]) {
            mode = kOpaque;
        }
        setBlendOf(firstWord, mode);
        // Written back because combineLayer reads the mode from the array again. The caller's
        // layers therefore keep the replacement.
        layers->setLayer(layer, firstWord);
        // An opaque layer in a later pass would cover what the earlier passes drew, so validation
        // stops here and the remaining layers are left out.
        if (mode == kOpaque && info.m_passCount > 0) {
            break;
        }
        switch (mode) {
        case kAdditive:
            pass.alphaBlending = 1;
            pass.sourceBlend = m_caps->m_additiveSourceBlend;
            pass.destinationBlend = m_caps->m_additiveDestinationBlend;
            // Fog must fade a pass towards the value that leaves the frame buffer unchanged. That
            // is black when adding; the multiplicative case uses white for the same reason.
            pass.fogToBlack = info.m_fog;
            break;
        case kMultiplicative:
            pass.alphaBlending = 1;
            pass.sourceBlend = m_caps->m_multiplicativeSourceBlend;
            pass.destinationBlend = m_caps->m_multiplicativeDestinationBlend;
            pass.fogToWhite = info.m_fog;
            break;
        case kVertexAlpha:
        case kVertexTextureAlpha:
            info.m_flags |= P_MaterialDefinitions::INFO_VERTEX_ALPHA_BLENDING;
            [[fallthrough]];
        case kTextureAlpha:
            pass.alphaBlending = 1;
            pass.sourceBlend = m_caps->m_alphaSourceBlend;
            pass.destinationBlend = m_caps->m_alphaDestinationBlend;
            break;
        default:
            break;
        }

        // Fixed by the first layer, because the whole pass reaches the frame buffer through a
        // single blend.
        const std::uint32_t passMode = mode;
        while (layer <= last) {
            const std::uint32_t word = layers->getLayer(layer);
            mv("trying to combine layer %d / %d into pass %d:", layer, last, info.m_passCount);
            const bool texture = P_LayerArray::isTextureLayer(word);
            // The smaller of the two limits decides: with two coordinate sets but one simultaneous
            // texture, a second texture layer already opens a new pass.
            if (texture && (std::uint32_t(unitsUsed) >= coordinateSets || std::uint32_t(unitsUsed) >= textures)) {
                mv("newPass: no more texture mapping units\n");
                break;
            }
            // Reaching the fog layer while still in the first pass means all layers before it fit
            // into that pass, so ordinary fog is enough and the layer is dropped. In a later pass
            // it has to open a pass of its own.
            if (P_LayerArray::isFogLayer(word) && layersInPass > 0) {
                if (info.m_passCount > 0) {
                    mv("newPass: layer is fog kludge layer\n");
                    break;
                }
                info.m_fogLayer = false;
                // Counted here because done makes the end of the outer loop skip its own
                // increment.
                ++info.m_passCount;
                mv("material can be rendered in 1 pass, fog kludge not needed\n");
                done = true;
                break;
            }
            if (layersInPass > 0) {
                const std::uint32_t layerMode = blendOf(word);
                // Looking at layer - 1 is valid because a layer already in this pass means the
                // index is at least 1.
                if (layers->isAssociative(layer) || layers->isAssociative(layer - 1)) {
                    mv("newPass: another layer was associative\n");
                    break;
                }
                if (!specularAllowed) {
                    mv("newPass: specular is the last operation\n");
                    break;
                }
                // Equal modes can be merged because the order of grouping does not matter: frame +
                // a + b equals frame + (a + b), and likewise for products. After an opaque or
                // texture alpha start, the layers are blended with each other in the stages, so
                // any mode may follow.
                const bool compatible = (layerMode == kAdditive && passMode == kAdditive) ||
                                        (layerMode == kMultiplicative && passMode == kMultiplicative) ||
                                        passMode == kOpaque || passMode == kTextureAlpha;
                if (!compatible) {
                    mv("newPass: both layers must have add/mul blending mode or first layer must be opaque\n");
                    break;
                }
                // From the second layer on, a texture is combined by a stage operation and not by
                // the frame buffer, so the device must offer the matching operation.
                if (texture && layerMode == kAdditive && !(m_caps && m_caps->m_textureOpAdd)) {
                    mv("newPass: no additive blending mode\n");
                    break;
                }
                if (texture && layerMode == kMultiplicative && !(m_caps && m_caps->m_textureOpModulate)) {
                    mv("newPass: no multiplicative blending mode\n");
                    break;
                }
                if (texture && layerMode == kTextureAlpha && !(m_caps && m_caps->m_textureOpBlendTextureAlpha)) {
                    mv("newPass: no alpha blending mode\n");
                    break;
                }
            }
            if (!combineLayer(*layers, layer, pass, unitsUsed, specularAllowed, layersInPass == 0)) {
                mv(" layer combine failed\n");
                // The layer index has not moved, so this layer is tried again as the first of the
                // next pass. If it was the first already, another pass would fail in the same way
                // without end, hence the exception.
                if (layersInPass > 0) {
                    mv("newPass: hardware didn't support needed operations\n");
                    break;
                }
                mv(" FATAL ERROR: failed to validate even one layer\n");
                O_Exception::raise<P_DriverException_Failed>("Failed to validate material");
            }
            mv(" layer combined to pass\n");
            ++layersInPass;
            ++layer;
        }
        if (!done) {
            ++info.m_passCount;
        }
    }
    finishAutomatic();
}

// Settles what depends on the final number of passes, namely fog, alpha test and opacity, then
// lists the result and compiles it.
void P_D3DMaterialInfo::finishAutomatic()
{
    P_MaterialInfo& info = *getMaterialInfo();
    const int count = info.m_passCount;
    if (info.m_fog) {
        info.m_flags |= P_MaterialDefinitions::INFO_FOG;
        for (int p = 0; p < count; ++p) {
            D3DPassInfo& pass = sm_passes[p];
            // Without a fog layer every pass is fogged, towards the colour validate chose for its
            // blending. With one, only the last two are: of three passes the first has no fog, the
            // second fades to black and the third uses the normal fog colour.
            if (!info.m_fogLayer) {
                pass.fog = 1;
            } else if (p < count - 2) {
                pass.fog = pass.fogToBlack = pass.fogToWhite = 0;
            } else if (p == count - 2) {
                pass.fog = pass.fogToBlack = 1;
                pass.fogToWhite = 0;
            } else {
                pass.fog = 1;
                pass.fogToBlack = pass.fogToWhite = 0;
            }
        }
    }
    for (int p = 0; p < count; ++p) {
        if (info.m_alphaTest) {
            sm_passes[p].alphaTest = 1;
        }
        if (!info.m_blendingAllowed) {
            sm_passes[p].alphaBlending = 0;
        }
    }
    // Only the first pass counts, since later ones blend over what it drew. This must follow the
    // loop above, which may have switched its blending off.
    info.m_opaque = count == 0 || !sm_passes[0].alphaBlending;
    mv("\n");
    mv(info.m_opaque ? "opaque " : "transparent ");
    for (int p = 0; p < count; ++p) {
        const D3DPassInfo& pass = sm_passes[p];
        mv("pass%d : ", p);
        mv(pass.alphaTest ? "alphaTest\n" : "\n");
        mv("Texture  =\n");
        for (DWORD s = 0; s < pass.stageCount; ++s) {
            const D3DStage& st = pass.stages[s];
            if (!hasTexture(st)) {
                continue;
            }
            mv("      CoordinateIndex%d ", int(st.coordinateIndex));
            mv(st.address == D3DTADDRESS_CLAMP ? "Clamp " : "Wrap ");
            if (st.coordinateGeneration == 0x10000) {
                mv("TexGen = Normal ");
            } else if (st.coordinateGeneration == 0x20000) {
                mv("TexGen = Position ");
            } else if (st.coordinateGeneration == 0x30000) {
                mv("TexGen = Reflection ");
            }
            const DWORD count2 = st.transformFlags & 0xFF;
            mv(count2 == 2 ? "2D Transform " : count2 == 3 ? "3D Transform " : "2D ");
            if (st.transformFlags & 0x100) {
                mv("Projected ");
            }
            mv("\n");
        }
        verboseStages(pass);
        mv("\n");
    }
    // Comes last because it copies the fog, alpha test and blending flags set above; later changes
    // to the table would not reach drawing.
    compile(count);
}

// ---------------------------------------------------------------------------------------------------------------
// The explicit path.

void P_D3DMaterialInfo::setTexture(int pass, int stage, int textureIndex, int coordinateIndex,
                                   const std::uint32_t* transformFlags, const std::uint32_t* coordinateGeneration,
                                   std::uint32_t addressMode, std::uint32_t filter)
{
    // Fills in the texture part of one stage in the shared table. Operations, arguments and the
    // stage count are not touched, and they must also be in place before the pass is validated,
    // because only counted stages are sent to the device.
    if (pass < 0 || pass >= kMaxPasses || stage < 0 || stage >= kMaxStages || coordinateIndex < 0 ||
        coordinateIndex >= P_MaterialInfo::kCoordinateSets) {
        O_Exception::raise<P_DriverException_Failed>(
            "P_D3DMaterialInfo::setTexture - pass %d stage %d outside the table", pass, stage);
    }
    D3DStage& st = sm_passes[pass].stages[stage];
    st.address = addressMode;
    // Both arrays are indexed by coordinate set, not by stage. A null array means that no set is
    // transformed or generated.
    st.transformFlags = transformFlags ? transformFlags[coordinateIndex] : 0;
    st.coordinateGeneration = coordinateGeneration ? coordinateGeneration[coordinateIndex] : 0;
    st.coordinateIndex = DWORD(coordinateIndex);
    st.textureIndex = textureIndex;
    // A filter of 0 stands for the material default.
    filtersOf(filter ? filter : std::uint32_t(P_Material::getDefaultFilter()), st.magFilter, st.minFilter,
              st.mipFilter);
}

// Tests one prepared pass with its generated and transformed coordinates, asking the device up to
// three times: as given, with linear mip filtering lowered to point, and with anisotropic
// filtering lowered to linear. The lowered filters stay in the table, so they are what
// endValidation compiles. Linear filtering is not lowered further.
bool P_D3DMaterialInfo::validate(int pass)
{
    M_FPUControl guard(0, 0);
    struct ForgetCurrentMaterial
    {
        ~ForgetCurrentMaterial() { P_OutputPrimitive::resetCurrentMaterial(); }
    } forget;
    m_driver = static_cast<P_D3D*>(P_Driver::m_initializedDriver);
    if (!m_driver || pass < 0 || pass >= kMaxPasses) {
        return false;
    }
    m_caps = m_driver->getD3DDriverCaps();
    D3DPassInfo& info = sm_passes[pass];
    if (validateStages(info, true) == D3D_OK) {
        return true;
    }
    for (DWORD s = 0; s < info.stageCount; ++s) {
        if (info.stages[s].mipFilter == D3DTEXF_LINEAR) {
            info.stages[s].mipFilter = D3DTEXF_POINT;
        }
    }
    if (validateStages(info, true) == D3D_OK) {
        return true;
    }
    for (DWORD s = 0; s < info.stageCount; ++s) {
        if (info.stages[s].magFilter == D3DTEXF_ANISOTROPIC) {
            info.stages[s].magFilter = D3DTEXF_LINEAR;
        }
        if (info.stages[s].minFilter == D3DTEXF_ANISOTROPIC) {
            info.stages[s].minFilter = D3DTEXF_LINEAR;
        }
    }
    return validateStages(info, true) == D3D_OK;
}

// Ends the explicit path: works out the material's summary flags and coordinate words from the
// prepared passes, then compiles them. The passes themselves are not tested here; that is the work
// of validate.
void P_D3DMaterialInfo::endValidation(int passCount, const std::uint32_t* transformFlags,
                                      const std::uint32_t* coordinateGeneration, const std::uint32_t*)
{
    // The argument is a count, so kMaxPasses itself is still allowed.
    if (passCount < 0 || passCount > kMaxPasses) {
        mv(" FATAL ERROR: %d passes, at most %d fit\n", passCount, kMaxPasses);
        O_Exception::raise<P_DriverException_Failed>("Failed to validate material");
    }
    P_MaterialInfo& info = *getMaterialInfo();
    info.m_passCount = passCount;
    info.m_opaque = passCount == 0 || !sm_passes[0].alphaBlending;
    info.m_fog = false;
    info.m_alphaTest = false;
    // Cleared first because the loop only adds bits; flags from an earlier validation would
    // otherwise remain.
    info.m_flags = 0;
    for (int p = 0; p < passCount; ++p) {
        const D3DPassInfo& pass = sm_passes[p];
        info.m_fog = info.m_fog || pass.fog;
        info.m_alphaTest = info.m_alphaTest || pass.alphaTest;
        if (pass.fog) {
            info.m_flags |= P_MaterialDefinitions::INFO_FOG;
        }
        if (pass.specular) {
            info.m_flags |= P_MaterialDefinitions::INFO_SPECULAR_USED;
        }
        for (DWORD s = 0; s < pass.stageCount; ++s) {
            const D3DStage& st = pass.stages[s];
            // An argument counts unless the operation selects the other one. With D as second
            // argument, SELECTARG1 ignores it, while MODULATE uses it.
            const bool colour = (st.colorOp != S2 && st.colorArg1 == D) || (st.colorOp != S1 && st.colorArg2 == D);
            const bool alpha = (st.alphaOp != S2 && st.alphaArg1 == D) || (st.alphaOp != S1 && st.alphaArg2 == D);
            if (colour) {
                info.m_flags |= P_MaterialDefinitions::INFO_DIFFUSE_USED;
            }
            // The vertex alpha matters for blending only if the pass blends at all.
            if (alpha && pass.alphaBlending) {
                info.m_flags |= P_MaterialDefinitions::INFO_VERTEX_ALPHA_BLENDING;
            }
        }
    }
    // The first word holds a three-bit source code per coordinate set; the second holds a
    // transform bit at k and a projection bit at k + 8. Set 1 generated from position with a
    // projected three-coordinate transform gives 3 << 3 = 24 in the first word and 2 | 512 = 514
    // in the second.
    info.m_textureCoordinateWords[0] = info.m_textureCoordinateWords[1] = 0;
    for (int k = 0; k < P_MaterialInfo::kCoordinateSets; ++k) {
        const std::uint32_t generation = coordinateGeneration ? coordinateGeneration[k] : 0;
        const std::uint32_t flags = transformFlags ? transformFlags[k] : 0;
        std::uint32_t code = 0;
        // The codes are the source numbers that combineLayer translates the other way. Generation
        // is tested first, so a generated set keeps its source code even when it is also
        // transformed.
        if (generation == 0x10000) {
            code = 4;
        } else if (generation == 0x20000) {
            code = 3;
        } else if (generation == 0x30000) {
            code = 5;
        } else if ((flags & 0xFF) == 2) {
            code = 1;
        } else if ((flags & 0xFF) == 3) {
            code = 2;
        }
        info.m_textureCoordinateWords[0] |= code << (3 * k);
        if ((flags & 0xFF) == 2 || (flags & 0xFF) == 3) {
            info.m_textureCoordinateWords[1] |= 1u << k;
        }
        if (flags & 0x100) {
            info.m_textureCoordinateWords[1] |= 1u << (k + 8);
        }
    }
    compile(passCount);
    P_OutputPrimitive::resetCurrentMaterial();
}

// ---------------------------------------------------------------------------------------------------------------
// The compiled form and its readers.

void P_D3DMaterialInfo::compile(int passCount)
{
    // Packs the table into one byte block: a ten-byte header for each pass, followed by its stage
    // records in order. The size is added up first so that a single allocation holds everything. A
    // pass with one plain textured stage and one untextured stage takes 10 + 15 + 9 = 34 bytes.
    std::size_t size = 0;
    for (int p = 0; p < passCount; ++p) {
        size += 10;
        for (DWORD s = 0; s < sm_passes[p].stageCount; ++s) {
            size += std::size_t(stageRecordSize(sm_passes[p].stages[s]));
        }
    }
    // At least one byte is allocated even for zero passes. The block starts zeroed, so the gap at
    // byte 15 of a bump record has a defined value.
    m_data.reset(new std::uint8_t[std::max<std::size_t>(size, 1)]());
    m_size = size;
    std::uint8_t* out = m_data.get();
    for (int p = 0; p < kMaxPasses; ++p) {
        m_passOffsets[p] = 0;
    }
    for (int p = 0; p < passCount; ++p) {
        const D3DPassInfo& pass = sm_passes[p];
        // Records vary in length, so a pass can only be found through its stored offset, which has
        // 16 bits.
        m_passOffsets[p] = std::uint16_t(out - m_data.get());
        out[0] = std::uint8_t((pass.specular ? 1 : 0) | (pass.fog ? 2 : 0) | (pass.fogToWhite ? 4 : 0) |
                              (pass.fogToBlack ? 8 : 0) | (pass.alphaBlending ? 16 : 0) | (pass.alphaTest ? 32 : 0));
        // Each factor takes four bits: SRCALPHA (5) and INVSRCALPHA (6) become 0x56, which
        // applyPass splits again.
        out[1] = std::uint8_t((pass.sourceBlend << 4) | (pass.destinationBlend & 0xF));
        out[2] = std::uint8_t(pass.blendOperation);
        out[3] = std::uint8_t(pass.stageCount);
        // Two bits per stage tell whether it is textured and whether it is a bump stage, so eight
        // stages fill 16 bits. Texture indices take three bits each and are stored only for
        // textured stages, one after the other. With textures 4 and 1 in stages 0 and 2, kinds is
        // 0x11 and textures is 4 | (1 << 3) = 12.
        std::uint32_t kinds = 0, textures = 0;
        int textured = 0;
        for (DWORD s = 0; s < pass.stageCount; ++s) {
            const D3DStage& st = pass.stages[s];
            if (hasTexture(st)) {
                kinds |= 1u << (2 * s);
                if (isBump(st)) {
                    kinds |= 1u << (2 * s + 1);
                }
                textures |= (std::uint32_t(st.textureIndex) & 7) << (3 * textured++);
            }
        }
        putWord16(out + 4, kinds);
        std::memcpy(out + 6, &textures, 4);
        out += 10;
        for (DWORD s = 0; s < pass.stageCount; ++s) {
            const D3DStage& st = pass.stages[s];
            // applyPass reads these nine bytes in the same order, so its list of state types must
            // be changed along with this one.
            const DWORD values[9] = {st.resultArg, st.colorArg0, st.colorArg1, st.colorArg2, st.colorOp,
                                     st.alphaArg0, st.alphaArg1, st.alphaArg2, st.alphaOp};
            for (int i = 0; i < 9; ++i) {
                // One byte is enough for each value. An unset argument is stored as 0xFF, which
                // applyPass turns back into kNone.
                out[i] = std::uint8_t(values[i]);
            }
            if (!hasTexture(st)) {
                out += 9;
                continue;
            }
            // Four bits each for magnification, minification, mip and address mode: trilinear
            // filtering with wrapping is 0x2221.
            putWord16(out + 9, (st.magFilter << 12) | (st.minFilter << 8) | (st.mipFilter << 4) | st.address);
            putWord16(out + 11, st.transformFlags);
            out[13] = std::uint8_t(st.coordinateIndex);
            // The generation modes differ only above bit 15, so the upper half is enough: 0x20000
            // is stored as 2 and shifted back when applied.
            out[14] = std::uint8_t(st.coordinateGeneration >> 16);
            if (!isBump(st)) {
                out += 15;
                continue;
            }
            std::memcpy(out + 16, st.bump, sizeof st.bump);
            out += 40;
        }
    }
}

int P_D3DMaterialInfo::getStageCount(int pass) const
{
    return passData(pass)[3];
}

// Returns -1 for an untextured stage. Otherwise the textured stages before it are counted to find
// the place of its index: with kinds 0x11 and textures 12, stage 2 has one before it, and (12 >>
// 3) & 7 gives 1.
int P_D3DMaterialInfo::getStageTexture(int pass, int stage) const
{
    const std::uint8_t* data = passData(pass);
    const std::uint16_t kinds = word16(data + 4);
    if (!(kinds & (1u << (2 * stage)))) {
        return -1;
    }
    int before = 0;
    for (int s = 0; s < stage; ++s) {
        before += (kinds >> (2 * s)) & 1;
    }
    return int((word32(data + 6) >> (3 * before)) & 7);
}

// Tells what was compiled into the pass. The runtime fog switch is not considered here; applyPass
// checks it.
bool P_D3DMaterialInfo::usesFog(int pass) const
{
    return passData(pass)[0] & 2;
}

bool P_D3DMaterialInfo::usesBlackFog(int pass) const
{
    return passData(pass)[0] & 8;
}

bool P_D3DMaterialInfo::usesWhiteFog(int pass) const
{
    return passData(pass)[0] & 4;
}

// Sends a compiled pass to the device. It reads only the packed bytes, so it gives the same states
// whatever the shared table holds by then. useTexturePipeline says whether generated and
// transformed coordinates are wanted; without it the textures read the vertex coordinates
// directly.
void P_D3DMaterialInfo::applyPass(int pass, bool useTexturePipeline) const
{
    P_D3D& d = *static_cast<P_D3D*>(P_Driver::m_initializedDriver);
    const std::uint8_t* data = passData(pass);
    const std::uint8_t flags = data[0];
    d.setRenderState(D3DRS_SPECULARENABLE, flags & 1);
    // Fog needs both the material's bit and the global switch, so fog can be turned off at run
    // time without compiling again.
    d.setRenderState(D3DRS_FOGENABLE, (flags & 2) && P_Material::getRuntimeFogEnable() ? 1 : 0);
    d.setRenderState(D3DRS_ALPHABLENDENABLE, (flags & 16) ? 1 : 0);
    d.setRenderState(D3DRS_ALPHATESTENABLE, (flags & 32) ? 1 : 0);
    d.setRenderState(D3DRS_SRCBLEND, data[1] >> 4);
    d.setRenderState(D3DRS_DESTBLEND, data[1] & 0xF);
    d.setRenderState(D3DRS_BLENDOP, data[2]);
    const int count = data[3];
    const std::uint16_t kinds = word16(data + 4);
    // Moves forward by the size of each record, so the stages must be read in order and every
    // branch below must advance it.
    const std::uint8_t* record = data + 10;
    bool textureSeen = false;
    for (int s = 0; s < count; ++s) {
        const D3DTEXTURESTAGESTATETYPE types[9] = {D3DTSS_RESULTARG, D3DTSS_COLORARG0, D3DTSS_COLORARG1,
                                                   D3DTSS_COLORARG2, D3DTSS_COLOROP,   D3DTSS_ALPHAARG0,
                                                   D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2, D3DTSS_ALPHAOP};
        for (int i = 0; i < 9; ++i) {
            d.setTextureStageState(DWORD(s), types[i], record[i] == 0xFF ? kNone : record[i]);
        }
        const bool textured = kinds & (1u << (2 * s));
        const bool bump = kinds & (1u << (2 * s + 1));
        if (!textured) {
            // After a textured stage, an untextured one is given back its own coordinate index,
            // which replaces any set number or generation mode still there from another material.
            if (textureSeen) {
                d.setTextureStageState(DWORD(s), D3DTSS_TEXCOORDINDEX, DWORD(s));
            }
            record += 9;
            continue;
        }
        textureSeen = true;
        const std::uint16_t filter = word16(record + 9);
        d.setTextureStageState(DWORD(s), D3DTSS_MAGFILTER, (filter >> 12) & 0xF);
        d.setTextureStageState(DWORD(s), D3DTSS_MINFILTER, (filter >> 8) & 0xF);
        d.setTextureStageState(DWORD(s), D3DTSS_MIPFILTER, (filter >> 4) & 0xF);
        for (D3DTEXTURESTAGESTATETYPE address : {D3DTSS_ADDRESSU, D3DTSS_ADDRESSV, D3DTSS_ADDRESSW}) {
            d.setTextureStageState(DWORD(s), address, filter & 0xF);
        }
        const DWORD coordinate = record[13];
        const DWORD generation = DWORD(record[14]) << 16;
        // Both states follow the same switch, since a transform meant for generated coordinates
        // must not be applied to plain vertex coordinates.
        d.setTextureStageState(DWORD(s), D3DTSS_TEXCOORDINDEX, coordinate | (useTexturePipeline ? generation : 0));
        d.setTextureStageState(DWORD(s), D3DTSS_TEXTURETRANSFORMFLAGS, useTexturePipeline ? word16(record + 11) : 0);
        if (bump) {
            const D3DTEXTURESTAGESTATETYPE bumpTypes[6] = {D3DTSS_BUMPENVMAT00,  D3DTSS_BUMPENVMAT01,
                                                           D3DTSS_BUMPENVMAT10,  D3DTSS_BUMPENVMAT11,
                                                           D3DTSS_BUMPENVLSCALE, D3DTSS_BUMPENVLOFFSET};
            for (int b = 0; b < 6; ++b) {
                // The six bump values start at byte 16 and are passed on as raw 32-bit patterns,
                // the form in which texture stage states carry floating-point numbers.
                d.setTextureStageState(DWORD(s), bumpTypes[b], word32(record + 16 + 4 * b));
            }
            record += 40;
        } else {
            record += 15;
        }
    }
    // Switches off the stages this pass does not use, or those of the previously drawn material
    // would still take effect.
    for (int s = count; s < kMaxStages; ++s) {
        d.setTextureStageState(DWORD(s), D3DTSS_TEXCOORDINDEX, DWORD(s));
        d.setTextureStageState(DWORD(s), D3DTSS_COLOROP, D3DTOP_DISABLE);
        d.setTextureStageState(DWORD(s), D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Listings.

void P_D3DMaterialInfo::verboseStages(const D3DPassInfo& pass)
{
    mv(" blend: ");
    if (pass.alphaBlending) {
        mv("%s%s", blendName(pass.sourceBlend), blendName(pass.destinationBlend));
    } else {
        mv("OFF ");
    }
    mv("stageCount: %d\n", int(pass.stageCount));
    for (DWORD s = 0; s < pass.stageCount; ++s) {
        verboseStage(pass, int(s));
    }
    if (pass.specular) {
        mv(" SPECULAR\n");
    }
    if (pass.fog) {
        mv(" FOG ");
    }
    mv("\n");
}

// Prints one stage on one line. tryCandidates calls it before asking the device, so in the listing
// each attempt is followed by its verdict.
void P_D3DMaterialInfo::verboseStage(const D3DPassInfo& pass, int stage)
{
    const D3DStage& st = pass.stages[stage];
    mv(" color: %s%s%s alpha: %s%s%s\n", argumentName(st.colorArg1), operationName(st.colorOp),
       argumentName(st.colorArg2), argumentName(st.alphaArg1), operationName(st.alphaOp), argumentName(st.alphaArg2));
}
