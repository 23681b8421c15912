/*
 * Builds KF2 materials from hand-filled KF_MaterialData and reads back the engine's P_Material
 * that comes out: its layer codes, textures, colours and states. The expected layers are recorded
 * by making the engine calls on a second P_Material. Later tests turn to what live materials have
 * in common: the cache of built materials, the white map behind flat colours, the callback and the
 * sharing between copies. There the order in which a test creates and releases its objects is part
 * of what it checks.
 */
#include "kf2/KF_Material.h"

#include "kf2/KF_Exception.h"
#include "tests/kf2/KFMaterialTestSupport.h"
#include "tests/kf2/KFTestSupport.h"

#include "P_Material.h"

#include <functional>

namespace {

using KF2::KF_Material;
using KF2::KF_MaterialData;
using kftest::blueOf;
using kftest::errorOf;
using D = P_MaterialDefinitions;

class KFMaterialTest : public kftest::MaterialTest
{
protected:
    void SetUp() override
    {
        MaterialTest::SetUp();
        // Frames are named without a folder, as in f0.tga, so the folders to look in are added
        // here.
        KF2::addTextureSearchPaths("tex;alpha");
    }
};

// A layer list written by the calls the build is expected to make.
struct Expected
{
    int textures = 0;
    // Compared with getMappingCount(). It is not the highest set number plus one: a row below has
    // a layer on set 3 and expects 3.
    int sets = 0;
    std::function<void(P_Material&)> layers;
};

// Replays the expected calls on a scratch material. Its 8 and 8 exceed what a row needs, which is
// harmless because the counts are compared separately. The list is returned by value and so
// outlives the local material.
P_LayerArray expectedLayers(const Expected& e)
{
    P_Material m;
    m.init(8, 8);
    e.layers(m);
    return m.getLayerArray();
}

void expectSameLayers(const P_LayerArray& actual, const P_LayerArray& expected)
{
    // The loop indexes both lists with one counter, so the counts must match first. ASSERT_EQ
    // leaves this function alone; the calling test goes on.
    ASSERT_EQ(actual.getLayerCount(), expected.getLayerCount());
    for (int i = 0; i < actual.getLayerCount(); ++i) {
        EXPECT_EQ(actual.getLayer(i), expected.getLayer(i))
            << "layer " << i << std::hex << " 0x" << actual.getLayer(i) << " expected 0x" << expected.getLayer(i);
    }
}

constexpr auto kWrap = D::ADDRESS_WRAP;

// Fields a row leaves alone keep their defaults, so the rows pin those too: above the base, a
// reflection multiplies when reflectionBlend is untouched and adds when it is 1.
TEST_F(KFMaterialTest, layersFollowTheMapsColourKindsAndShading)
{
    struct Row
    {
        const char* name;
        std::function<void(KF_MaterialData&)> setup;
        Expected expected;
    };
    const Row rows[] = {
        {"base, emissive colour and specular",
         [](KF_MaterialData& d) {
             d.accessMap(KF_MaterialData::kMapBase) = map("base", {"f0.tga"});
             // The emissive colour takes a texture layer of its own after the base, while specular
             // is a shading layer without a texture. One map therefore gives 2 textures.
             d.colourKind = 1;
             d.specularKind = 1;
         },
         {2, 2,
          [](P_Material& m) {
              m.addTextureLayer(0, 0, D::BLEND_OPAQUE, D::FILTER_POINT_POINT, kWrap);
              m.addTextureLayer(1, 1, D::BLEND_ADDITIVE, D::FILTER_POINT_NONE, kWrap);
              m.addShadingLayer(D::SHADING_SPECULAR_ADD, true);
          }}},
        {"diffuse colour alone",
         [](KF_MaterialData& d) {
             // With no map the flat colour still needs a texture layer to carry it, so it becomes
             // texture 0 and takes its blend from baseBlend.
             d.colourKind = 2;
             d.baseBlend = 2;
         },
         {1, 1,
          [](P_Material& m) {
              m.addTextureLayer(0, 0, D::BLEND_MULTIPLICATIVE, D::FILTER_POINT_NONE, kWrap);
              m.addShadingLayer(D::SHADING_DIFFUSE_MULTIPLY, true);
          }}},
        {"detail and reflection, reflection first",
         [](KF_MaterialData& d) {
             d.accessMap(KF_MaterialData::kMapReflection) = map("reflection", {"f1.tga"});
             d.accessMap(KF_MaterialData::kMapDetail) = map("detail", {"f2.tga"});
             // Swaps the stacking: the reflection becomes the opaque texture 0 and the detail
             // multiplies above it. The specular shading follows both layers, so it appears twice.
             d.reflectionFirst = true;
             d.specularKind = 1;
             d.colourKind = 3; // no flat colour
         },
         {2, 1,
          [](P_Material& m) {
              m.addTextureLayer(0, 1, D::BLEND_OPAQUE, D::FILTER_POINT_NONE, kWrap);
              m.addShadingLayer(D::SHADING_SPECULAR_ADD, true);
              m.addTextureLayer(1, 0, D::BLEND_MULTIPLICATIVE, D::FILTER_POINT_POINT, kWrap);
              m.addShadingLayer(D::SHADING_SPECULAR_ADD, true);
          }}},
        {"base, detail on its own coordinates and the flat colour on set 3",
         [](KF_MaterialData& d) {
             d.accessMap(KF_MaterialData::kMapBase) = map("base", {"f0.tga"});
             d.accessMap(KF_MaterialData::kMapDetail) = map("detail", {"f2.tga"});
             d.detailCoordinates = 1;
             // Gives the base and the flat colour vertex-alpha blending, while the detail at the
             // bottom keeps multiplying.
             d.transparent = true;
         },
         {3, 3,
          [](P_Material& m) {
              m.addTextureLayer(0, 1, D::BLEND_MULTIPLICATIVE, D::FILTER_POINT_POINT, kWrap);
              m.addTextureLayer(1, 0, D::BLEND_VERTEX_ALPHA, D::FILTER_POINT_POINT, kWrap);
              m.addTextureLayer(2, 3, D::BLEND_VERTEX_ALPHA, D::FILTER_POINT_NONE, kWrap);
          }}},
        {"base with alpha, reflection after the shading",
         [](KF_MaterialData& d) {
             d.accessMap(KF_MaterialData::kMapBase) = map("base", {"f0.tga"});
             // The alpha map takes no texture of its own, so three maps give 2 textures. Colour
             // kind 2 over a base is a shading layer and adds none either.
             d.accessMap(KF_MaterialData::kMapBaseAlpha) = map("alpha", {"m0.tga"});
             d.accessMap(KF_MaterialData::kMapReflection) = map("reflection", {"f1.tga"});
             d.colourKind = 2;
             d.reflectionBlend = 1;
         },
         {2, 2,
          [](P_Material& m) {
              m.addTextureLayer(0, 0, D::BLEND_TEXTURE_ALPHA, D::FILTER_POINT_POINT, kWrap);
              m.addShadingLayer(D::SHADING_DIFFUSE_MULTIPLY, true);
              m.addTextureLayer(1, 1, D::BLEND_ADDITIVE, D::FILTER_POINT_NONE, kWrap);
          }}},
        {"a plain reflection above the base multiplies",
         [](KF_MaterialData& d) {
             d.accessMap(KF_MaterialData::kMapBase) = map("base", {"f0.tga"});
             d.accessMap(KF_MaterialData::kMapBaseAlpha) = map("alpha", {"m0.tga"});
             d.accessMap(KF_MaterialData::kMapReflection) = map("reflection", {"f1.tga"});
             d.colourKind = 3;
             // Together with the alpha map this blends the base by vertex and texture alpha; the
             // row before has the alpha map alone and gets texture alpha.
             d.transparent = true;
             d.projectionKind = 2;
         },
         {2, 2,
          [](P_Material& m) {
              m.addTextureLayer(0, 0, D::BLEND_VERTEX_TEXTURE_ALPHA, D::FILTER_POINT_POINT, kWrap);
              m.addTextureLayer(1, 1, D::BLEND_MULTIPLICATIVE, D::FILTER_POINT_NONE, kWrap);
          }}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KF_MaterialData d;
        d.name = row.name;
        row.setup(d);
        const KF_Material material(d, "hero.kf");
        const P_Material& m = *material.getMaterial();
        EXPECT_EQ(m.getTextureCount(), row.expected.textures);
        EXPECT_EQ(m.getMappingCount(), row.expected.sets);
        expectSameLayers(m.getLayerArray(), expectedLayers(row.expected));
        EXPECT_TRUE(m.isLightingEnabled());
        EXPECT_FALSE(m.needsValidation()) << "validated on the driver";
    }
}

// The colour components all differ, so a swapped field or channel shows. They arrive unscaled:
// green 6 of the colour reads back as 6.0f.
TEST_F(KFMaterialTest, texturesColoursAndStatesReachTheEngineMaterial)
{
    KF_MaterialData d;
    d.name = "visor";
    d.accessMap(KF_MaterialData::kMapBase) = map("base", {"f0.tga"});
    d.accessMap(KF_MaterialData::kMapReflection) = map("reflection", {"f1.tga"});
    // Kind 1 makes this the emissive colour and puts the white map between base and reflection,
    // which moves the reflection to texture 2.
    d.colourKind = 1;
    d.specularKind = 1;
    d.twoSided = true;
    d.fogged = true;
    d.ambient = {1, 2, 3, 4};
    d.colour = {5, 6, 7, 8};
    d.specular = {9, 10, 11, 12};
    d.specularExponent = 20.0f;
    d.transparent = true;
    d.opacity = 0.5f;
    const KF_Material material(d, "hero.kf");
    const P_Material& m = *material.getMaterial();
    // Pictures are told apart by their blue value: f0 reads as 10, f1 as 11, f2 as 12 and f3 as
    // 13.
    EXPECT_EQ(blueOf(m.getTexture(0)), 10);
    EXPECT_EQ(m.getTexture(1), KF2::getWhiteMap());
    EXPECT_EQ(blueOf(m.getTexture(2)), 11);
    EXPECT_EQ(material.getLayerIndex(KF_Material::kLayerBase), 0);
    EXPECT_EQ(material.getLayerIndex(KF_Material::kLayerReflection), 2);
    EXPECT_EQ(material.getColourIndex(), 1);
    EXPECT_TRUE(material.usesWhiteMap());
    EXPECT_EQ(m.getEmissiveColor().g, 6.0f);
    EXPECT_EQ(m.getAmbientColor().a, 4.0f);
    EXPECT_EQ(m.getSpecularColor().b, 11.0f);
    EXPECT_EQ(m.getSpecularExponent(), 20.0f);
    EXPECT_TRUE(m.isSpecularEnabled());
    EXPECT_TRUE(m.isFoggingEnabled());
    EXPECT_EQ(m.getBackfaceCullingMode(), 0);
    EXPECT_TRUE(material.isTransparent());
    EXPECT_EQ(material.getOpacity(), 0.5f);

    // The reflection is projected on its coordinate set, with the matrix the mesh builder applies.
    const P_MaterialInfo& info = *m.getMaterialInfo();
    EXPECT_EQ(info.getTextureCoordinateSource(2), 4);
    EXPECT_TRUE(info.usesTextureTransformation(2));
    EXPECT_TRUE(info.usesTextureProjection(2));
    ASSERT_EQ(material.getTextureMatrixCount(), 1);
    EXPECT_EQ(material.getTextureMatrixIndex(0), 2);
    const M_Matrix4Template<float>& p = material.getTextureMatrix(0);
    // Takes a projected position to picture coordinates. With the position as a row vector, u =
    // 0.5x + 0.5 and v = 0.5 - 0.5y, so (-1, 1) gives (0, 0) and (1, -1) gives (1, 1). The zero
    // third row drops z. The values are exact in binary, so EXPECT_EQ is enough.
    const float rows[4][4] = {{0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0, 0, 0, 0}, {0.5f, 0.5f, 1, 1}};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(p.m[r][c], rows[r][c]) << r << "," << c;
        }
    }
}

// For kinds 0 and 1 a mip count of 1 gives the base no mip filter, and 0 or 4 gives it POINT; the
// reflection has none whatever the count. Kinds 2 to 4 treat both layers alike.
TEST_F(KFMaterialTest, filterCodesFollowTheKindAndTheMipLevelsOfBaseAndDetail)
{
    struct Row
    {
        int kind;
        int mipLevels;
        D::FILTER_MODE base;
        D::FILTER_MODE reflection;
    };
    const Row rows[] = {
        {0, 1, D::FILTER_POINT_NONE, D::FILTER_POINT_NONE},
        {0, 0, D::FILTER_POINT_POINT, D::FILTER_POINT_NONE},
        {1, 1, D::FILTER_LINEAR_NONE, D::FILTER_LINEAR_NONE},
        {1, 4, D::FILTER_LINEAR_POINT, D::FILTER_LINEAR_NONE},
        {2, 0, P_Material::getDefaultFilter(), P_Material::getDefaultFilter()},
        {3, 0, D::FILTER_LINEAR_LINEAR, D::FILTER_LINEAR_LINEAR},
        {4, 0, D::FILTER_ANISOTROPIC_LINEAR, D::FILTER_ANISOTROPIC_LINEAR},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << row.kind << ", mip levels " << row.mipLevels);
        KF_MaterialData d;
        // Kind 3 adds no flat colour layer, which leaves two layers: the base at 0 and the
        // reflection at 1.
        d.colourKind = 3;
        KF2::KF_MapData base = map("base", {"f0.tga"});
        base.filterKind = row.kind;
        base.mipLevelCount = row.mipLevels;
        // Copying the base keeps filter kind and mip count equal, so a difference in the result
        // comes from the slot and not from the data.
        KF2::KF_MapData reflection = base;
        reflection.frameNames = {"f1.tga"};
        d.accessMap(KF_MaterialData::kMapBase) = base;
        d.accessMap(KF_MaterialData::kMapReflection) = reflection;
        const KF_Material material(d);
        const P_LayerArray& layers = material.getMaterial()->getLayerArray();
        ASSERT_EQ(layers.getLayerCount(), 2);
        EXPECT_EQ(layers.getLayer(0) & D::LAYER_FILTER_MASK, static_cast<std::uint32_t>(row.base));
        EXPECT_EQ(layers.getLayer(1) & D::LAYER_FILTER_MASK, static_cast<std::uint32_t>(row.reflection));
    }
}

// Each row breaks one code. The filter test uses kinds 0 to 4, so 5 is the first past them.
TEST_F(KFMaterialTest, codesOutsideTheirTablesAreRefusedNamingFileAndMaterial)
{
    const std::function<void(KF_MaterialData&)> rows[] = {
        [](KF_MaterialData& d) { d.baseBlend = 3; },
        [](KF_MaterialData& d) { d.reflectionBlend = -1; },
        [](KF_MaterialData& d) {
            d.accessMap(KF_MaterialData::kMapDetail) = map("d", {"f0.tga"});
            d.accessMap(4).filterKind = 5;
        },
    };
    for (const auto& setup : rows) {
        KF_MaterialData d;
        d.name = "broken";
        setup(d);
        const std::string text = errorOf<KF2::KF_Exception_InvalidMaterial>([&] { KF_Material m(d, "hero.kf"); });
        EXPECT_NE(text.find("hero.kf"), std::string::npos) << text;
        EXPECT_NE(text.find("\"broken\""), std::string::npos) << text;
    }
}

TEST_F(KFMaterialTest, equalDataIsBuiltOnceAndCopiedAfter)
{
    KF_MaterialData d;
    d.name = "first";
    d.accessMap(KF_MaterialData::kMapBase) = map("base", {"f0.tga"});
    d.specularKind = 1;
    d.specular = {1, 1, 1, 255};
    auto first = std::make_unique<KF_Material>(d);
    EXPECT_EQ(KF2::getMaterialCacheSize(), 1);

    KF_MaterialData equal = d;
    equal.name = "second";
    equal.specular = {9, 9, 9, 255}; // not part of equality
    equal.specularExponent = 70.0f;
    const KF_Material second(equal);
    EXPECT_EQ(KF2::getMaterialCacheSize(), 1) << "built from the cache";
    // The cache saves the build, but the second material still needs its own engine material,
    // since the two hold different specular colours.
    EXPECT_NE(second.getMaterial(), first->getMaterial());
    expectSameLayers(second.getMaterial()->getLayerArray(), first->getMaterial()->getLayerArray());
    EXPECT_EQ(second.getMaterial()->getSpecularColor().r, 9.0f) << "its own specular colour";
    EXPECT_EQ(second.getMaterial()->getSpecularExponent(), 70.0f);
    EXPECT_EQ(first->getMaterial()->getSpecularColor().r, 1.0f);

    // The cache entry must last while a user is left, even after the material it was built for is
    // gone.
    first.reset();
    EXPECT_EQ(KF2::getMaterialCacheSize(), 1) << "a material is left";
}

// A result taken from the cache would not pass through the callback, so equal data must be built
// anew while one is set.
TEST_F(KFMaterialTest, theMaterialHookSeesEveryBuildAndTurnsSharingOff)
{
    struct Hook final : KF2::KF_MaterialCallback
    {
        void onMaterial(P_Material* material, const KF_MaterialData* data) override
        {
            names.push_back(data->name);
            // The data asks for fog, so this change holds only if the callback runs after the
            // build has set its states.
            material->enableFogging(false);
        }
        void onLayerCounts(int* layers, int* sets, const KF_MaterialData*) override
        {
            // Keeps the counts as the build worked them out, 1 and 1 for a flat colour alone,
            // before the first is raised to 4. The raised count must reach getTextureCount().
            seen = {*layers, *sets};
            *layers = 4;
        }
        std::vector<std::string> names;
        std::pair<int, int> seen;
    } hook;
    KF2::setMaterialCallback(&hook);
    KF_MaterialData d;
    d.name = "crosshair";
    d.fogged = true;
    d.colourKind = 1;
    const KF_Material a(d);
    const KF_Material b(d);
    EXPECT_EQ(hook.names, (std::vector<std::string>{"crosshair", "crosshair"}));
    EXPECT_EQ(hook.seen, (std::pair<int, int>{1, 1}));
    EXPECT_EQ(a.getMaterial()->getTextureCount(), 4);
    EXPECT_FALSE(b.getMaterial()->isFoggingEnabled());
    EXPECT_EQ(KF2::getMaterialCacheSize(), 2) << "with a hook every material is built";
}

// Moving to another frame changes the texture in the engine material. A copy of an animated
// material therefore needs its own, or both would move together; still materials can share one.
TEST_F(KFMaterialTest, copiesShareStillMaterialsAndOwnAnimatedOnes)
{
    KF_MaterialData still;
    still.accessMap(KF_MaterialData::kMapBase) = map("base", {"f0.tga"});
    still.colourKind = 1;
    const KF_Material source(still);
    const KF_Material copy = source;
    EXPECT_EQ(copy.getMaterial(), source.getMaterial());
    EXPECT_EQ(copy.getLayerFrames(KF_Material::kLayerBase), source.getLayerFrames(KF_Material::kLayerBase));
    // Source and copy count as two users, both of the engine material and of the white map that
    // the flat colour needs.
    EXPECT_EQ(source.getShareCount(), 2);
    EXPECT_EQ(KF2::getWhiteMapUserCount(), 2);

    KF_MaterialData animated = still;
    animated.accessMap(KF_MaterialData::kMapBase) = map("anim", {"f0.tga", "f1.tga", "f2.tga", "f3.tga"});
    KF_Material moving(animated);
    const KF_Material own = moving;
    EXPECT_NE(own.getMaterial(), moving.getMaterial());
    EXPECT_NE(own.getLayerFrames(KF_Material::kLayerBase), moving.getLayerFrames(KF_Material::kLayerBase));
    EXPECT_EQ(own.getLayerFrameCount(KF_Material::kLayerBase), 4);
    // A material that shares with nobody reports 0, not 1.
    EXPECT_EQ(own.getShareCount(), 0);
    EXPECT_EQ(own.getColourIndex(), 1);

    moving.setLayerFrameRate(KF_Material::kLayerBase, 10.0f);
    EXPECT_TRUE(moving.setLayerTime(KF_Material::kLayerBase, 0.25f));
    EXPECT_EQ(blueOf(moving.getMaterial()->getTexture(0)), 12) << "frame trunc(10 x 0.25) = 2";
    EXPECT_EQ(blueOf(own.getMaterial()->getTexture(0)), 10) << "the copy is untouched";
    // Four frames at 10 a second last 0.4 s.
    EXPECT_FLOAT_EQ(moving.getLayerLength(KF_Material::kLayerBase), 0.4f);
    EXPECT_FALSE(moving.setLayerTime(KF_Material::kLayerDetail, 1.0f));
    EXPECT_EQ(moving.getLayerTextureName(KF_Material::kLayerBase, 1), "anim");
}

TEST_F(KFMaterialTest, theLastReleaseEmptiesTheCachesAndFreesTheWhiteMap)
{
    m_engine.reset();
    // Starts from the default capabilities and sets the smallest texture to 16 by 4, so the white
    // map can be seen to follow the driver. It must be in place before the new engine is created.
    RecordingConfig::current().capabilities = [](P_DriverCaps& caps, const RecordingLevel& level) {
        RecordingConfig::defaultCapabilities(caps, level);
        caps.m_minTextureWidth = 16;
        caps.m_minTextureHeight = 4;
    };
    m_engine = std::make_unique<RecordingEngine>();
    KF_MaterialData d;
    d.colourKind = 2;
    auto a = std::make_unique<KF_Material>(d);
    auto b = std::make_unique<KF_Material>(d);
    const P_Map* white = KF2::getWhiteMap();
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->getWidth(), 16);
    EXPECT_EQ(white->getHeight(), 4);
    EXPECT_EQ(white->getImage().getPixels()[3], 255) << "opaque white";
    EXPECT_EQ(a->getMaterial()->getTexture(0), white);
    EXPECT_EQ(b->getMaterial()->getTexture(0), white);

    a.reset();
    EXPECT_EQ(KF2::getWhiteMap(), white);
    // The last user goes here and the white map with it, so the pointer white must not be read
    // from here on.
    b.reset();
    EXPECT_EQ(KF2::getWhiteMap(), nullptr);
    EXPECT_EQ(KF2::getMaterialCacheSize(), 0);

    const KF_Material fresh(d);
    EXPECT_EQ(KF2::getMaterialCacheSize(), 1) << "built afresh, not from an emptied cache";
}

} // namespace
