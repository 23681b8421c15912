// Materials validated on the loaded plug-in: layer lists turned into passes on the default device and on a
// one-stage device, filter lowering, the compiled byte form and its replay, the explicit path, and shaders.

#include "tests/d3d8driver/D3DDriverFixture.h"

#include "P_D3DMaterialInfo.h"
#include "P_D3DShader.h"

#include "P_Material.h"
#include "P_MaterialInfo.h"
#include "P_OutputPrimitive.h"
#include "P_VertexFormat.h"

#include "O_Memory.h"

#include <cstring>
#include <memory>

namespace {

using MD = P_MaterialDefinitions;

// What one compiled pass must look like. A zero sourceBlend can mean "off" because Direct3D's
// blend factors start at 1. The textures list has one slot number per stage, so its length must
// equal stages.
struct PassExpectation
{
    int stages;
    DWORD sourceBlend; // 0: blending off
    DWORD destinationBlend;
    int fog; // fog, fog to black, fog to white as bits 1, 2, 4
    std::vector<int> textures;
};

// One layer list with its expected outcome on two devices. The flags are compared as a whole word,
// so an unexpected extra flag fails the case too.
struct MaterialCase
{
    const char* name;
    std::function<void(P_Material&)> build;
    std::vector<PassExpectation> passes;         // on the default device
    std::vector<PassExpectation> oneStagePasses; // on a one-stage device; empty: the same
    std::uint32_t flags;
    bool opaque;
};

// GoogleTest finds this by argument-dependent lookup and prints the case by name. Without it a
// failure would show the raw bytes of the struct, so it has to stay in the struct's namespace.
void PrintTo(const MaterialCase& c, std::ostream* os)
{
    *os << c.name;
}

void oneStage(D3DCAPS8& caps, UINT)
{
    caps.MaxTextureBlendStages = 1;
    caps.MaxSimultaneousTextures = 1;
    // The low word of FVFCaps is the number of texture coordinate sets, so it is brought down
    // together with the two stage limits.
    caps.FVFCaps = 1;
}

// The default filter is linear for magnification and minification with point mip selection, as the
// test of applyPass reads back from the device.
void texture(P_Material& m, int slot, MD::BLENDING_MODE blending, MD::FILTER_MODE filter = MD::FILTER_LINEAR_POINT)
{
    m.addTextureLayer(slot, 0, blending, filter, MD::ADDRESS_WRAP);
}

// Tests go through validate(), which turns the engine's layer list into device passes, and then
// inspect the compiled result, the verbose lines or the device state left by applyPass.
class D3DMaterialTest : public D3DDriverTest
{
protected:
    P_D3D& open(bool singleStage = false)
    {
        // The adjuster has to be in place before the window opens, because the driver sees the
        // capabilities as the device is created. With singleStage false an adjuster set earlier by
        // the test is left alone.
        if (singleStage) {
            D3D8_Test::setCapsAdjuster(oneStage);
        }
        P_D3D& driver = openWindow();
        // Switches on the lines that the listing, emulation and filter tests search for.
        m_device->setMaterialVerbose(true);
        return driver;
    }

    // The cast is unchecked and the result is followed at once, so material.validate() must come
    // first.
    static P_D3DMaterialInfo& compiled(P_Material& material)
    {
        return *static_cast<P_D3DMaterialInfo*>(material.getDeviceMaterialInfo());
    }
};

// The parameter pairs a case with a flag for the one-stage device, so each layer list is tried on
// both devices.
class D3DMaterialTable : public D3DMaterialTest, public ::testing::WithParamInterface<std::tuple<MaterialCase, bool>>
{
};

TEST_P(D3DMaterialTable, layersBecomePassesTheDeviceAccepts)
{
    const auto& [c, singleStage] = GetParam();
    // An empty oneStagePasses means that the single stage makes no difference and the default
    // expectation holds for both.
    const std::vector<PassExpectation>& passes = singleStage && !c.oneStagePasses.empty() ? c.oneStagePasses : c.passes;
    open(singleStage);
    P_Material material;
    material.init(4, 2);
    c.build(material);
    material.validate();

    const P_MaterialInfo& info = *material.getMaterialInfo();
    // An assertion, not an expectation: the loop below indexes passes by the compiled count and
    // would run past its end if the two differed.
    ASSERT_EQ(info.m_passCount, int(passes.size()));
    P_D3DMaterialInfo& d3d = compiled(material);
    for (int p = 0; p < info.m_passCount; ++p) {
        const PassExpectation& e = passes[std::size_t(p)];
        SCOPED_TRACE("pass " + std::to_string(p));
        EXPECT_EQ(d3d.getStageCount(p), e.stages);
        // getPassOffset gives the byte where the pass begins, and the pass header starts there.
        // Bit 0x10 of its first byte is alpha blending.
        const std::uint8_t* header = d3d.getCompiledData() + d3d.getPassOffset(p);
        EXPECT_EQ(bool(header[0] & 0x10), e.sourceBlend != 0) << "alpha blending";
        // The second header byte holds the source factor in the high four bits and the destination
        // factor in the low four, so SRCALPHA and INVSRCALPHA give 0x56. A pass without blending
        // still has factors in it, 0x21 in the test of the compiled form, so it is compared only
        // when blending is on.
        if (e.sourceBlend) {
            EXPECT_EQ(header[1], (e.sourceBlend << 4) | e.destinationBlend);
        }
        // Folds the three fog queries into the bit set of PassExpectation: fog together with fog
        // to black gives 1 | 2 = 3.
        EXPECT_EQ(int(d3d.usesFog(p)) | int(d3d.usesBlackFog(p)) << 1 | int(d3d.usesWhiteFog(p)) << 2, e.fog);
        std::vector<int> textures;
        for (int s = 0; s < e.stages; ++s) {
            textures.push_back(d3d.getStageTexture(p, s));
        }
        EXPECT_EQ(textures, e.textures);
    }
    EXPECT_EQ(info.m_flags, c.flags);
    EXPECT_EQ(info.m_opaque, c.opaque);
    EXPECT_EQ(P_OutputPrimitive::m_currentMaterial, nullptr) << "validation leaves no current material behind";
    EXPECT_EQ(P_OutputPrimitive::m_currentMaterialInfo, nullptr);
}

constexpr DWORD kOne = D3DBLEND_ONE, kSrcAlpha = D3DBLEND_SRCALPHA, kInvSrcAlpha = D3DBLEND_INVSRCALPHA;

// Each case names a layer list, the passes for the default device, those for one stage, the
// material flags and whether it is opaque. A pass reads as stages, source factor, destination
// factor, fog bits and textures.
std::vector<MaterialCase> materialCases()
{
    const auto opaqueTexture = [](P_Material& m) { texture(m, 0, MD::BLEND_OPAQUE); };
    const auto twoTextures = [](P_Material& m) {
        texture(m, 0, MD::BLEND_OPAQUE);
        texture(m, 1, MD::BLEND_ADDITIVE);
    };
    const auto withShading = [](MD::SHADING_MODE mode, bool onLayerBelow) {
        // Captures by value, because the returned function runs long after withShading's
        // parameters are gone.
        return [=](P_Material& m) {
            texture(m, 0, MD::BLEND_OPAQUE);
            m.addShadingLayer(mode, onLayerBelow);
        };
    };
    // With two passes the fog colour must be added once. Fading the first pass to black gives f*A,
    // and the second adds f*B + (1-f)*fog, which sums to f*(A+B) + (1-f)*fog. Plain fog on both
    // would count the fog colour twice.
    const auto fogged = [](P_Material& m) {
        m.enableFogging(true);
        texture(m, 0, MD::BLEND_OPAQUE);
        texture(m, 1, MD::BLEND_ADDITIVE);
        m.addFogLayer();
    };
    // The shading cases all expect one stage with texture 0 and differ in the flags. Multiply and
    // add report that diffuse is used, while the copy after a texture leaves no flag, which shows
    // that the layer had no effect.
    return {
        {"opaqueTexture", opaqueTexture, {{1, 0, 0, 0, {0}}}, {}, 0, true},
        // One pass of two stages, or a second pass blended ONE/ONE onto the first.
        {"additiveTexture", twoTextures, {{2, 0, 0, 0, {0, 1}}}, {{1, 0, 0, 0, {0}}, {1, kOne, kOne, 0, {1}}}, 0, true},
        {"vertexAndTextureAlpha",
         [](P_Material& m) { texture(m, 2, MD::BLEND_VERTEX_TEXTURE_ALPHA); },
         {{1, kSrcAlpha, kInvSrcAlpha, 0, {2}}},
         {},
         MD::INFO_VERTEX_ALPHA_BLENDING,
         false},
        {"diffuseCopyCannotFollowATexture",
         withShading(MD::SHADING_DIFFUSE_COPY, false),
         {{1, 0, 0, 0, {0}}},
         {},
         0,
         true},
        {"diffuseMultiplyFoldsIntoTheTextureStage",
         withShading(MD::SHADING_DIFFUSE_MULTIPLY, false),
         {{1, 0, 0, 0, {0}}},
         {},
         MD::INFO_DIFFUSE_USED,
         true},
        {"diffuseAddFoldsIntoTheTextureStage",
         withShading(MD::SHADING_DIFFUSE_ADD, false),
         {{1, 0, 0, 0, {0}}},
         {},
         MD::INFO_DIFFUSE_USED,
         true},
        {"specularAdd",
         withShading(MD::SHADING_SPECULAR_COPY, true),
         {{1, 0, 0, 0, {0}}},
         {},
         MD::INFO_SPECULAR_USED,
         true},
        // In one pass the fog layer is not needed; over two, fog to black comes first and plain fog last.
        {"fogLayer",
         fogged,
         {{2, 0, 0, 1, {0, 1}}},
         {{1, 0, 0, 1 | 2, {0}}, {1, kOne, kOne, 1, {1}}},
         MD::INFO_FOG,
         true},
    };
}

// Eight cases times two devices make sixteen tests.
INSTANTIATE_TEST_SUITE_P(Materials, D3DMaterialTable,
                         ::testing::Combine(::testing::ValuesIn(materialCases()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<MaterialCase, bool>>& info) {
                             // Test names must be unique and may hold only letters, digits and
                             // underscores, so the device is appended as a word, as in
                             // additiveTextureOnOneStage.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "OnOneStage" : "OnEightStages");
                         });

// Additive blending onto the frame needs ONE as destination factor, which this device does not
// offer. The material must still validate, drawn as opaque.
TEST_F(D3DMaterialTest, aBlendingModeTheDeviceLacksIsDegradedInTheLayerList)
{
    D3D8_Test::setCapsAdjuster([](D3DCAPS8& caps, UINT) { caps.DestBlendCaps &= ~D3DPBLENDCAPS_ONE; });
    openWindow();
    P_Material material;
    material.init(1, 1);
    texture(material, 0, MD::BLEND_ADDITIVE);
    material.validate();
    EXPECT_EQ(material.getMaterialInfo()->m_passCount, 1);
    // The change is made in the material's own layer, not just in the compiled pass, and the
    // opaque mode is the one whose blending bits are zero.
    EXPECT_EQ(material.getLayerArray().getLayer(0) & MD::LAYER_BLENDING_MASK, 0u) << "now opaque";
    EXPECT_TRUE(material.getMaterialInfo()->m_opaque);
}

// A rule receives the device state and returns the verdict for it, as Direct3D's ValidateDevice
// would. The tests install rules to imitate drivers that refuse certain set-ups.
HRESULT refuseEverything(const D3D8_DeviceState&)
{
    return D3DERR_UNSUPPORTEDCOLOROPERATION;
}

// With every set-up refused not even the first layer finds a pass, so validate() must throw
// instead of ending with no passes. The reason is also logged, once.
TEST_F(D3DMaterialTest, aLayerNoStageCanDrawFailsTheMaterial)
{
    open();
    D3D8_Test::setValidateRule(refuseEverything);
    P_Material material;
    material.init(1, 1);
    texture(material, 0, MD::BLEND_OPAQUE);
    EXPECT_EQ(messageOf<P_DriverException_Failed>([&] { material.validate(); }), "Failed to validate material");
    EXPECT_EQ(linesContaining(" FATAL ERROR: failed to validate even one layer\n"), 1);
}

// Ten layers on a one-stage device need ten passes, two more than the limit of eight. The failure
// has to surface as the driver exception.
TEST_F(D3DMaterialTest, moreThanEightPassesFailInsteadOfOverrunning)
{
    open(true);
    P_Material material;
    material.init(4, 1);
    texture(material, 0, MD::BLEND_OPAQUE);
    for (int i = 0; i < 9; ++i) {
        // The slots cycle through 0 to 3 to stay within the four given to init().
        texture(material, i % 4, MD::BLEND_ADDITIVE);
    }
    EXPECT_EQ(messageOf<P_DriverException_Failed>([&] { material.validate(); }), "Failed to validate material");
}

// Stage 0 may not modulate alpha unless it modulates colour too (white-diffuse emulation passes).
HRESULT refuseSelectedColourWithModulatedAlpha(const D3D8_DeviceState& state)
{
    // The straight set-up for vertex and texture alpha selects the texture colour and multiplies
    // the two alphas, which is the combination refused here. Modulating the colour as well gets
    // through, so the emulation multiplies it by a white diffuse.
    const DWORD* stage = state.stageStates[0];
    const bool selects = stage[D3DTSS_COLOROP] == D3DTOP_SELECTARG1 || stage[D3DTSS_COLOROP] == D3DTOP_SELECTARG2;
    return selects && stage[D3DTSS_ALPHAOP] == D3DTOP_MODULATE ? D3DERR_UNSUPPORTEDALPHAOPERATION : D3D_OK;
}

// Stage 0 may not modulate alpha at all: only separate stages pass.
HRESULT refuseModulatedAlphaOnStageZero(const D3D8_DeviceState& state)
{
    return state.stageStates[0][D3DTSS_ALPHAOP] == D3DTOP_MODULATE ? D3DERR_UNSUPPORTEDALPHAOPERATION : D3D_OK;
}

// A rule that refuses the straight set-up, the number of stages the emulation then needs, and the
// log lines that prove which route was taken.
struct EmulationCase
{
    const char* name;
    HRESULT (*rule)(const D3D8_DeviceState&);
    int stages;
    std::vector<std::string> lines;
};

void PrintTo(const EmulationCase& c, std::ostream* os)
{
    *os << c.name;
}

class D3DEmulationTable : public D3DMaterialTest, public ::testing::WithParamInterface<EmulationCase>
{
};

// Both routes must stay within one pass. White diffuse keeps a single stage, while separate stages
// take one for texture alpha and one for vertex alpha.
TEST_P(D3DEmulationTable, vertexAndTextureAlphaIsEmulatedWhereTheStraightSetUpIsRefused)
{
    open();
    D3D8_Test::setValidateRule(GetParam().rule);
    P_Material material;
    material.init(1, 1);
    texture(material, 0, MD::BLEND_VERTEX_TEXTURE_ALPHA);
    material.validate();
    EXPECT_EQ(material.getMaterialInfo()->m_passCount, 1);
    EXPECT_EQ(compiled(material).getStageCount(0), GetParam().stages);
    for (const std::string& line : GetParam().lines) {
        // A count of exactly one also catches an emulation that is tried twice.
        EXPECT_EQ(linesContaining(line), 1) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Emulations, D3DEmulationTable,
    ::testing::Values(
        EmulationCase{"whiteDiffuse",
                      refuseSelectedColourWithModulatedAlpha,
                      1,
                      {" trying to emulate by using white diffuse. this counts on that if texture has no alpha "
                       "component, texture alpha is 255. blame 3dfx if nothing is visible...\n "}},
        EmulationCase{"separateStages",
                      refuseModulatedAlphaOnStageZero,
                      2,
                      {" trying separate stages\n ", " texture alpha succeeded\n", " vertex alpha succeeded\n"}}),
    [](const ::testing::TestParamInfo<EmulationCase>& info) { return std::string(info.param.name); });

// Pins the log text character by character, including trailing blanks and line breaks, so a change
// to the wording or spacing of the driver's messages must be made here too.
TEST_F(D3DMaterialTest, theMaterialListingIsExact)
{
    open();
    P_Material material;
    material.init(2, 1);
    texture(material, 0, MD::BLEND_OPAQUE);
    texture(material, 1, MD::BLEND_ADDITIVE);
    // Drops whatever opening the device has logged, so the text compared starts with validate().
    verboseLines().clear();
    material.validate();
    // Layers are added one at a time and the pass is validated after each, so the stage count
    // grows from 1 to 2. The second stage adds its texture to CURRENT, the first stage's result,
    // and passes the alpha through. No texture is bound to the slots, hence the count of 0
    // textures and the empty name.
    EXPECT_EQ(verboseText(),
              "P_Material::validate - 2 layers, 0 textures\n"
              "pass 0, layer 0 / 1 \n"
              "trying to combine layer 0 / 1 into pass 0: trying texture\n"
              "    try 0: color:  TEXTURE      SELECTARG1     DIFFUSE  alpha:  TEXTURE      SELECTARG1     DIFFUSE \n"
              "D3D_OK stages:1\n"
              " setStages succeeded\n "
              " layer combined to pass\n"
              "trying to combine layer 1 / 1 into pass 0: trying texture\n"
              "    try 0: color:  TEXTURE         ADD         CURRENT  alpha:  CURRENT      SELECTARG1     DIFFUSE \n"
              "D3D_OK stages:2\n"
              " setStages succeeded\n "
              " layer combined to pass\n"
              "\n"
              "opaque "
              "pass0 : \n"
              "Texture  =\n"
              "      CoordinateIndex0 Wrap 2D \n"
              "      CoordinateIndex0 Wrap 2D \n"
              " blend: OFF stageCount: 2\n"
              " color:  TEXTURE      SELECTARG1     DIFFUSE  alpha:  TEXTURE      SELECTARG1     DIFFUSE \n"
              " color:  TEXTURE         ADD         CURRENT  alpha:  CURRENT      SELECTARG1     DIFFUSE \n"
              "\n"
              "\n");
}

// The device claims sixteen stages, but a pass may hold eight. The ten layers must split into 8 +
// 2 and not go beyond the eight stages that Direct3D 8 has state for.
TEST_F(D3DMaterialTest, aDeviceWithMoreThanEightStagesStillGetsAtMostEight)
{
    D3D8_Test::setCapsAdjuster([](D3DCAPS8& caps, UINT) {
        caps.MaxTextureBlendStages = 16;
        caps.MaxSimultaneousTextures = 16;
        caps.FVFCaps = 16;
    });
    open();
    P_Material material;
    material.init(4, 1);
    texture(material, 0, MD::BLEND_OPAQUE);
    for (int i = 0; i < 9; ++i) {
        texture(material, i % 4, MD::BLEND_ADDITIVE);
    }
    material.validate();
    P_D3DMaterialInfo& d3d = compiled(material);
    ASSERT_EQ(material.getMaterialInfo()->m_passCount, 2);
    EXPECT_EQ(d3d.getStageCount(0), 8);
    EXPECT_EQ(d3d.getStageCount(1), 2) << "the last two additive layers blend onto the first pass";
    // The limit is reached once, at the ninth layer. The two layers left over fit into the second
    // pass without meeting it again.
    EXPECT_EQ(linesContaining(" no more blending stages\n"), 1);
}

// Looks at active stages only. A disabled stage may still hold a linear mip filter without being
// used, and must not cause a refusal.
HRESULT refuseLinearMip(const D3D8_DeviceState& state)
{
    for (const auto& stage : state.stageStates) {
        if (stage[D3DTSS_COLOROP] != D3DTOP_DISABLE && stage[D3DTSS_MIPFILTER] == D3DTEXF_LINEAR) {
            return D3DERR_UNSUPPORTEDTEXTUREFILTER;
        }
    }
    return D3D_OK;
}

// Refuses a linear mip filter and any magnification other than point. Lowering the mip filter
// alone does not satisfy it, so the driver has to go on to the next steps.
HRESULT refuseLinearAndAnisotropic(const D3D8_DeviceState& state)
{
    for (const auto& stage : state.stageStates) {
        if (stage[D3DTSS_COLOROP] != D3DTOP_DISABLE &&
            (stage[D3DTSS_MIPFILTER] == D3DTEXF_LINEAR || stage[D3DTSS_MAGFILTER] != D3DTEXF_POINT)) {
            return D3DERR_CONFLICTINGTEXTUREFILTER;
        }
    }
    return D3D_OK;
}

// The last three numbers are Direct3D filter values: 1 is point and 2 is linear. So 2, 2, 1 means
// bilinear with point mip selection.
struct LoweringCase
{
    MD::FILTER_MODE filter;
    HRESULT (*rule)(const D3D8_DeviceState&);
    std::vector<std::string> steps;
    DWORD mag, min, mip;
};

class D3DFilterLowering : public D3DMaterialTest, public ::testing::WithParamInterface<LoweringCase>
{
};

// After each refusal the driver lowers the filter by one step and validates again. The linear case
// stops after one step, and the anisotropic one goes through all three down to point sampling.
TEST_P(D3DFilterLowering, filtersAreLoweredUntilTheDeviceAccepts)
{
    P_D3D& driver = open();
    D3D8_Test::setValidateRule(GetParam().rule);
    P_Material material;
    material.init(1, 1);
    texture(material, 0, MD::BLEND_OPAQUE, GetParam().filter);
    verboseLines().clear();
    material.validate();
    for (const std::string& step : GetParam().steps) {
        // Each step must be logged once. The order of the steps is not checked here.
        EXPECT_EQ(linesContaining(step), 1) << step;
    }
    // Replays the compiled pass so that the filters are read from the device itself, not from the
    // driver's description of them.
    compiled(material).applyPass(0, true);
    EXPECT_EQ(deviceState(driver).stageStates[0][D3DTSS_MAGFILTER], GetParam().mag);
    EXPECT_EQ(deviceState(driver).stageStates[0][D3DTSS_MINFILTER], GetParam().min);
    EXPECT_EQ(deviceState(driver).stageStates[0][D3DTSS_MIPFILTER], GetParam().mip);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, D3DFilterLowering,
    ::testing::Values(
        LoweringCase{MD::FILTER_LINEAR_LINEAR, refuseLinearMip, {"reducing trilinear to bilinear\n"}, 2, 2, 1},
        LoweringCase{MD::FILTER_ANISOTROPIC_LINEAR,
                     refuseLinearAndAnisotropic,
                     {"reducing trilinear to bilinear\n", "reducing anisotropic to trilinear\n",
                      "reducing bi/trilinear to point sampling\n"},
                     1,
                     1,
                     1}));

// The material asks for fog, but the device gets it only while the runtime switch is on as well.
// The pass is applied once with the switch off and once with it on.
TEST_F(D3DMaterialTest, applyingAPassSetsTheDeviceAsDescribed)
{
    P_D3D& driver = open();
    P_Material material;
    material.init(2, 1);
    material.enableFogging(true);
    texture(material, 0, MD::BLEND_OPAQUE);
    texture(material, 1, MD::BLEND_ADDITIVE);
    material.validate();
    P_D3DMaterialInfo& d3d = compiled(material);

    P_Material::setRuntimeFogEnable(false);
    d3d.applyPass(0, true);
    // Refers to the live device state, so the last check sees what the second applyPass wrote.
    const D3D8_DeviceState& state = deviceState(driver);
    EXPECT_EQ(state.renderStates[D3DRS_FOGENABLE], 0u) << "runtime fog is off";
    EXPECT_EQ(state.stageStates[0][D3DTSS_COLOROP], DWORD(D3DTOP_SELECTARG1));
    EXPECT_EQ(state.stageStates[0][D3DTSS_COLORARG1], D3DTA_TEXTURE);
    EXPECT_EQ(state.stageStates[1][D3DTSS_COLOROP], DWORD(D3DTOP_ADD));
    EXPECT_EQ(state.stageStates[1][D3DTSS_COLORARG1], D3DTA_TEXTURE);
    EXPECT_EQ(state.stageStates[1][D3DTSS_COLORARG2], D3DTA_CURRENT);
    EXPECT_EQ(state.stageStates[1][D3DTSS_MAGFILTER], DWORD(D3DTEXF_LINEAR));
    EXPECT_EQ(state.stageStates[1][D3DTSS_MIPFILTER], DWORD(D3DTEXF_POINT));
    // The unused stages must be switched off explicitly, or stages left by an earlier material
    // would go on combining. Each of them also goes back to the coordinate set with its own
    // number.
    for (int s = 2; s < 8; ++s) {
        EXPECT_EQ(state.stageStates[s][D3DTSS_COLOROP], DWORD(D3DTOP_DISABLE)) << s;
        EXPECT_EQ(state.stageStates[s][D3DTSS_ALPHAOP], DWORD(D3DTOP_DISABLE)) << s;
        EXPECT_EQ(state.stageStates[s][D3DTSS_TEXCOORDINDEX], DWORD(s)) << s;
    }
    P_Material::setRuntimeFogEnable(true);
    d3d.applyPass(0, true);
    EXPECT_EQ(state.renderStates[D3DRS_FOGENABLE], 1u);
}

// Skips the layer list: the passes are written by hand into the static sm_passes, which
// endValidation then packs into bytes. Other code reads those bytes by offset, so this test fixes
// the layout.
TEST_F(D3DMaterialTest, theCompiledFormHasItsHeaderStageRecordsAndOffsets)
{
    open();
    P_Material material;
    material.init(4, 2);
    P_D3DMaterialInfo info(material.getMaterialInfo());
    auto& passes = P_D3DMaterialInfo::sm_passes;
    // Pass 0: a textured stage (coordinate set 1, clamped, trilinear) and a diffuse stage. Pass 1: a bump stage.
    passes[0].stageCount = 2;
    passes[0].fog = 1;
    passes[0].alphaBlending = 1;
    passes[0].sourceBlend = D3DBLEND_SRCALPHA;
    passes[0].destinationBlend = D3DBLEND_INVSRCALPHA;
    // One entry per coordinate set. Only set 1 is given a transform and a generated source, and
    // the last two checks find both again in the engine's words.
    const std::uint32_t flags[8] = {0, 2}, generation[8] = {0, 0x10000};
    info.setTexture(0, 0, 3, 1, flags, generation, D3DTADDRESS_CLAMP, MD::FILTER_LINEAR_LINEAR);
    passes[0].stages[0].colorArg1 = D3DTA_TEXTURE;
    passes[0].stages[0].colorArg2 = D3DTA_DIFFUSE;
    passes[0].stages[0].colorOp = D3DTOP_MODULATE;
    passes[0].stages[1].colorOp = D3DTOP_SELECTARG2;
    passes[1].stageCount = 1;
    info.setTexture(1, 0, 5, 0, flags, generation, D3DTADDRESS_WRAP, MD::FILTER_POINT_NONE);
    passes[1].stages[0].colorOp = D3DTOP_BUMPENVMAP;
    passes[1].stages[0].bump[0] = 0x3F800000; // 1.0f
    // The first argument is the number of passes to pack, counted from sm_passes[0].
    info.endValidation(2, flags, generation, nullptr);

    // Pass 0 is a 10-byte header, 15 bytes for the textured stage and 9 for the one without
    // texture, which puts pass 1 at byte 34. That pass is another 10-byte header and 40 bytes for
    // the bump stage. An assertion, because the comparisons below read up to that size.
    ASSERT_EQ(info.getCompiledSize(), std::size_t(10 + 15 + 9 + 10 + 40));
    EXPECT_EQ(info.getPassOffset(0), 0);
    EXPECT_EQ(info.getPassOffset(1), 34);
    const std::uint8_t* data = info.getCompiledData();
    // Byte 1 is 0x56 for SRCALPHA over INVSRCALPHA, byte 3 is the stage count and byte 6 is the
    // texture slot given to setTexture.
    const std::uint8_t header0[10] = {0x12, 0x56, D3DBLENDOP_ADD, 2, 0x01, 0x00, 3, 0, 0, 0};
    EXPECT_EQ(std::memcmp(data, header0, 10), 0);
    // Arguments the test leaves unset come out as CURRENT and the unset alpha operation as
    // DISABLE. The filter word is stored low byte first, so 0x2223 appears as 0x23, 0x22.
    const std::uint8_t stage0[15] = {D3DTA_CURRENT,
                                     D3DTA_CURRENT,
                                     D3DTA_TEXTURE,
                                     D3DTA_DIFFUSE,
                                     D3DTOP_MODULATE,
                                     D3DTA_CURRENT,
                                     0xFF,
                                     0xFF,
                                     D3DTOP_DISABLE,
                                     0x23,
                                     0x22, // filter word 0x2223: linear, linear, linear mip, clamp
                                     2,
                                     0,
                                     1,
                                     1};
    EXPECT_EQ(std::memcmp(data + 10, stage0, 15), 0);
    // The second stage record starts at 10 + 15 = 25, and its colour operation is at byte 4, as in
    // the textured record.
    EXPECT_EQ(data[25 + 4], D3DTOP_SELECTARG2);
    // Pass 1 does not blend, yet its factor byte is filled in: 0x21 is ONE over ZERO.
    const std::uint8_t header1[10] = {0x00, 0x21, D3DBLENDOP_ADD, 1, 0x03, 0x00, 5, 0, 0, 0};
    EXPECT_EQ(std::memcmp(data + 34, header1, 10), 0);
    EXPECT_EQ(data[44 + 4], D3DTOP_BUMPENVMAP);
    // The record ends at byte 58. The padding byte at 59 puts the first bump value at 60, a
    // multiple of four.
    EXPECT_EQ(data[44 + 15], 0) << "padding";
    std::uint32_t bump0;
    // Copied out instead of read through a cast pointer, because the data is a plain byte array.
    std::memcpy(&bump0, data + 44 + 16, 4);
    EXPECT_EQ(bump0, 0x3F800000u);

    EXPECT_EQ(info.getStageTexture(0, 0), 3);
    // A stage without texture reports -1, since 0 is a valid slot.
    EXPECT_EQ(info.getStageTexture(0, 1), -1);
    EXPECT_EQ(info.getStageTexture(1, 0), 5);
    const P_MaterialInfo& engine = *material.getMaterialInfo();
    EXPECT_EQ(engine.m_passCount, 2);
    // Pass 0 blends, so the material as a whole is not opaque, and its fog setting is carried into
    // the engine's flags.
    EXPECT_FALSE(engine.m_opaque);
    EXPECT_EQ(engine.m_flags & MD::INFO_FOG, MD::INFO_FOG);
    EXPECT_EQ(engine.m_textureCoordinateWords[0], 4u << 3) << "set 1 takes the normal";
    EXPECT_EQ(engine.m_textureCoordinateWords[1], 1u << 1) << "set 1 has a 2D transform";
}

// On this path the caller fills sm_passes and validate() answers with a bool. It gives up after
// two lowerings, unlike the layer path, which goes on to point sampling. Only endValidation
// throws.
TEST_F(D3DMaterialTest, theExplicitPathLowersFiltersTwiceAndBoundsThePassCount)
{
    open();
    D3D8_Test::setValidateRule(refuseLinearAndAnisotropic);
    P_Material material;
    material.init(1, 1);
    P_D3DMaterialInfo info(material.getMaterialInfo());
    auto& pass = P_D3DMaterialInfo::sm_passes[0];
    pass.stageCount = 1;
    const std::uint32_t none[8] = {};
    info.setTexture(0, 0, 0, 0, none, none, D3DTADDRESS_WRAP, MD::FILTER_ANISOTROPIC_LINEAR);
    pass.stages[0].colorArg1 = D3DTA_TEXTURE;
    pass.stages[0].colorArg2 = D3DTA_DIFFUSE;
    pass.stages[0].colorOp = D3DTOP_SELECTARG1;
    // The first retry lowers the mip filter to point and the second lowers anisotropic to linear.
    // The rule still wants point magnification, so the answer is false, and the lowered filters
    // remain in the pass.
    EXPECT_FALSE(info.validate(0)) << "linear magnification stays refused after both retries";
    EXPECT_EQ(pass.stages[0].mipFilter, DWORD(D3DTEXF_POINT));
    EXPECT_EQ(pass.stages[0].magFilter, DWORD(D3DTEXF_LINEAR));

    D3D8_Test::setValidateRule(refuseLinearMip);
    // The failed attempt changed the filters in place, so they are set again. This rule objects to
    // the mip filter alone, and one lowering is enough.
    info.setTexture(0, 0, 0, 0, none, none, D3DTADDRESS_WRAP, MD::FILTER_LINEAR_LINEAR);
    EXPECT_TRUE(info.validate(0));
    EXPECT_EQ(P_OutputPrimitive::m_currentMaterial, nullptr);

    // Nine passes are one more than the limit of eight. The count is rejected with the same
    // message as a failed material.
    EXPECT_EQ(messageOf<P_DriverException_Failed>([&] { info.endValidation(9, none, none, nullptr); }),
              "Failed to validate material");
}

struct DeclarationCase
{
    std::uint32_t format, usage;
    std::vector<DWORD> registers; // the types of registers 0, 1, ...
};

// Derives from the plain GoogleTest class because buildShaderDeclaration is static and needs
// neither window nor device.
class D3DShaderDeclaration : public ::testing::TestWithParam<DeclarationCase>
{
};

// A declaration opens with the stream token, has one token per vertex element and closes with the
// end token. Registers are numbered without gaps, so leaving out an element shifts those after it,
// and the shader's v registers with them.
TEST_P(D3DShaderDeclaration, vertexFormatsBecomeStreamDeclarations)
{
    const std::vector<DWORD> tokens =
        P_D3D::buildShaderDeclaration(P_VertexFormat(GetParam().format, GetParam().usage));
    std::vector<DWORD> expected{D3DVSD_STREAM(0)};
    for (std::size_t reg = 0; reg < GetParam().registers.size(); ++reg) {
        expected.push_back(D3DVSD_REG(DWORD(reg), GetParam().registers[reg]));
    }
    expected.push_back(D3DVSD_END());
    EXPECT_EQ(tokens, expected);
}

// Comparing the rows shows the rules. The low digit 2 yields two coordinate sets, and 2u << 13
// widens the second from FLOAT2 to FLOAT4. In the third row the FLOAT3 of 0x20 comes after the
// FLOAT2 and UBYTE4 of 0x300. The last row has the format of the first, and its usage word alone
// appends two FLOAT4 registers.
INSTANTIATE_TEST_SUITE_P(
    Formats, D3DShaderDeclaration,
    ::testing::Values(
        DeclarationCase{0x10, 0, {D3DVSDT_FLOAT3}},
        DeclarationCase{0x72, 0, {D3DVSDT_FLOAT3, D3DVSDT_FLOAT3, D3DVSDT_D3DCOLOR, D3DVSDT_FLOAT2, D3DVSDT_FLOAT2}},
        DeclarationCase{0x10 | 0x300 | 0x20, 0, {D3DVSDT_FLOAT3, D3DVSDT_FLOAT2, D3DVSDT_UBYTE4, D3DVSDT_FLOAT3}},
        DeclarationCase{
            0x10 | 0x400 | 0x80 | 0x2 | (2u << 13),
            0,
            {D3DVSDT_FLOAT3, D3DVSDT_FLOAT3, D3DVSDT_UBYTE4, D3DVSDT_D3DCOLOR, D3DVSDT_FLOAT2, D3DVSDT_FLOAT4}},
        DeclarationCase{0x10, (2u << 1) | (3u << 6), {D3DVSDT_FLOAT3, D3DVSDT_FLOAT4, D3DVSDT_FLOAT4}}));

// A broken source's error names its line; the assembler's buffers all go back to their last reference.
TEST_F(D3DMaterialTest, shaderSourcesThatDoNotAssembleNameTheirLine)
{
    P_D3D& driver = open();
    EXPECT_EQ(messageOf<P_DriverException_Failed>([&] {
                  delete driver.DRV_createVertexShader("vs.1.1\nmov oPos, v0\nmvo oD0, v0\n", P_VertexFormat(0x10));
              }),
              "Vertex shader error: line 3: unknown instruction 'mvo'");
    // Pixel shader 1.1 has texture registers t0 to t3, so t7 does not exist.
    EXPECT_EQ(messageOf<P_DriverException_Failed>([&] { delete driver.DRV_createPixelShader("ps.1.1\nmov r0, t7\n"); }),
              "Pixel shader error: line 2: bad register 't7'");
    // A null source is reported like a text without a version line and must not be dereferenced.
    EXPECT_EQ(messageOf<P_DriverException_Failed>([&] { delete driver.DRV_createPixelShader(nullptr); }),
              "Pixel shader error: line 1: missing version: a shader starts with vs.1.0, vs.1.1 or ps.1.0 to ps.1.4");
    EXPECT_EQ(linesContaining("Vertex shader error: line 3: unknown instruction 'mvo'\n"), 1);
    EXPECT_EQ(linesContaining("ref count"), 0) << "every buffer was released to its last reference";
}

// With hardware transform and lighting a vertex shader gets a hardware handle beside the software one; both
// go with the shader object, which leaks (and says so) only when the device has gone first.
TEST_F(D3DMaterialTest, shaderObjectsHoldTheirHandlesAndLeakOnlyWithoutADevice)
{
    P_D3D& driver = open();
    // The balance of allocations before the loop. It is compared as a difference because the
    // driver itself already holds memory.
    const std::int64_t outstanding = O_Memory::getNewCount() - O_Memory::getDeleteCount();
    for (int i = 0; i < 1000; ++i) {
        // Both owners end with each round, so the handles are created and released a thousand
        // times and a leak of even one block per round would show in the balance.
        std::unique_ptr<P_DeviceDependentVertexShader> vertex(
            driver.DRV_createVertexShader("vs.1.1\nm4x4 oPos, v0, c0\nmov oD0, v1\n", P_VertexFormat(0x50)));
        std::unique_ptr<P_DeviceDependentPixelShader> pixel(driver.DRV_createPixelShader("ps.1.4\nmov r0, v0\n"));
        const auto& v = static_cast<const P_D3DVertexShader&>(*vertex);
        ASSERT_NE(v.m_softwareHandle, 0u);
        ASSERT_NE(v.m_hardwareHandle, 0u);
        ASSERT_NE(static_cast<const P_D3DPixelShader&>(*pixel).m_handle, 0u);
    }
    EXPECT_EQ(O_Memory::getNewCount() - O_Memory::getDeleteCount(), outstanding) << "1,000 shaders left nothing";
    EXPECT_TRUE(verboseLines().empty()) << verboseText();

    // From here on there is no device to delete a handle from. The log is cleared after deinit()
    // so that lines from closing down do not mix with those of the destructors.
    driver.deinit();
    verboseLines().clear();
    // Empty shader objects are enough, since the message depends on the device being gone and not
    // on a handle being held.
    delete new P_D3DVertexShader();
    delete new P_D3DPixelShader();
    EXPECT_EQ(verboseLines(),
              (std::vector<std::string>{"P_D3DVertexShader destructor - can't delete vertex shader because device "
                                        "has been destroyed already => MEMORY_LEAK\n",
                                        "P_D3DPixelShader destructor - can't delete pixel shader because device has "
                                        "been destroyed already => MEMORY_LEAK\n"}));
}

} // namespace
