// The level's fourteen engine material templates, built here as the level importer builds them, validated on
// the plug-in: each validates on the default device, and a one-stage device needs more passes.

#include "tests/d3d8driver/D3DDriverFixture.h"

#include "P_Map.h"
#include "P_Material.h"
#include "P_MaterialInfo.h"

namespace {

using MD = P_MaterialDefinitions;

constexpr auto kLightmapFilter = MD::FILTER_LINEAR_POINT;
constexpr auto kLevelFilter = MD::FILTER_LINEAR_POINT;

void T(P_Material& m, int slot, int set, std::uint32_t blend, MD::FILTER_MODE filter)
{
    m.addTextureLayer(slot, set, MD::BLENDING_MODE(blend), filter, MD::TEXTURE_ADDRESS_MODE(0));
}

void S(P_Material& m, std::uint32_t mode, bool flag)
{
    m.addShadingLayer(MD::SHADING_MODE(mode), flag);
}

// Template n built as the importer builds it (normal mode), up to its validation.
std::unique_ptr<P_Material> buildTemplate(int n, P_Map& probe)
{
    static constexpr int kInit[14] = {2, 3, 2, 2, 2, 1, 1, 1, 2, 1, 1, 1, 2, 3};
    auto m = std::make_unique<P_Material>();
    P_Material& t = *m;
    t.init(kInit[n], kInit[n]);
    const auto probeTextures = [&](int count) {
        for (int i = 0; i < count; ++i) {
            t.setTexture(i, &probe);
        }
    };
    switch (n) {
    case 0:
    case 12:
        T(t, 1, 1, 0, kLightmapFilter);
        S(t, n == 0 ? 0x60000 : 0x40000, false);
        T(t, 0, 0, 0x400000, kLevelFilter);
        t.enableLighting(true);
        t.setAmbientColor(n == 0 ? 0.0f : 255.0f, n == 0 ? 0.0f : 255.0f, n == 0 ? 0.0f : 255.0f, 255.0f);
        break;
    case 1:
    case 13:
        T(t, 0, 0, 0, kLevelFilter);
        T(t, 2, 2, 0x800000, kLevelFilter);
        T(t, 1, 1, 0x400000, kLightmapFilter);
        S(t, n == 1 ? 0x60000 : 0x40000, n == 1);
        t.addFogLayer();
        t.enableLighting(true);
        t.setAmbientColor(n == 1 ? 0.0f : 255.0f, n == 1 ? 0.0f : 255.0f, n == 1 ? 0.0f : 255.0f, 255.0f);
        probeTextures(3);
        break;
    case 2:
    case 3:
    case 4:
        T(t, 0, 0, 0x800000, kLevelFilter);
        T(t, 1, 1, 0x400000, kLightmapFilter);
        t.disableLighting();
        if (n >= 3) {
            t.enableAlphaTest(true);
        }
        if (n == 3) {
            t.forceBlendingOff();
        }
        break;
    case 5:
    case 6:
        T(t, 0, 0, n == 5 ? 0x200000 : 0x400000, kLevelFilter);
        t.disableLighting();
        break;
    case 7:
        T(t, 0, 0, 0, kLevelFilter);
        S(t, 0x40000, true);
        t.enableLighting(true);
        break;
    case 8:
        T(t, 0, 0, 0, kLevelFilter);
        T(t, 1, 1, 0x800000, kLevelFilter);
        S(t, 0x40000, false);
        t.enableLighting(true);
        probeTextures(2);
        break;
    default: // 9, 10, 11
        T(t, 0, 0, 0x800000, kLevelFilter);
        S(t, 0x40000, true);
        t.enableLighting(true);
        if (n >= 10) {
            t.enableAlphaTest(true);
            if (n == 10) {
                t.forceBlendingOff();
            }
            t.setAlphaReference(250);
        }
        break;
    }
    return m;
}

void oneStageCaps(D3DCAPS8& caps, UINT)
{
    caps.MaxTextureBlendStages = 1;
    caps.MaxSimultaneousTextures = 1;
    caps.FVFCaps = 1;
}

class D3DTemplateMaterialTest : public D3DDriverTest
{
};

TEST_F(D3DTemplateMaterialTest, everyTemplateValidatesOnTheDefaultDevice)
{
    openWindow();
    P_Map probe(8, 8);
    probe.validate();
    // Worked out from the combination rules: a lightmap or detail layer joins the base texture's pass as a
    // further stage; a diffuse multiply or add folds into the first stage.
    const int passes[14] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    for (int n = 0; n < 14; ++n) {
        std::unique_ptr<P_Material> material = buildTemplate(n, probe);
        ASSERT_NO_THROW(material->validate()) << "template " << n;
        EXPECT_EQ(material->getMaterialInfo()->m_passCount, passes[n]) << "template " << n;
    }
}

TEST_F(D3DTemplateMaterialTest, aOneStageDeviceSplitsTheLayeredTemplatesIntoPasses)
{
    D3D8_Test::setCapsAdjuster(oneStageCaps);
    openWindow();
    P_Map probe(8, 8);
    probe.validate();
    // Template 0: the lightmap pass (its diffuse add folded in), then the texture multiplied onto it.
    // Template 2: the alpha-blended texture, then the lightmap multiplied onto it.
    // Template 7: one texture whose own word multiplies the diffuse in: one pass.
    const struct
    {
        int n;
        int passes;
    } cases[] = {{0, 2}, {2, 2}, {7, 1}};
    for (const auto& c : cases) {
        std::unique_ptr<P_Material> material = buildTemplate(c.n, probe);
        material->validate();
        EXPECT_EQ(material->getMaterialInfo()->m_passCount, c.passes) << "template " << c.n;
    }
}

} // namespace
