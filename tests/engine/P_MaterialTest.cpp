/*
 * Checks how a material packs its layer calls into 32-bit words and how those words reach the
 * driver. The tests build materials as locals, read the words back through getLayerArray and,
 * where the driver matters, call validate and look at what the recording driver logged. Adding a
 * layer marks a material as needing validation, and a validate that succeeds clears the mark. The
 * fog defaults, the runtime fog switch and the list of materials are static state shared between
 * materials, so the test that changes the fog settings sets them again before it ends.
 */
#include "P_Material.h"
#include "P_Driver.h"
#include "P_DriverException.h"
#include "P_Map.h"
#include "tests/engine/EngineTestSupport.h"

#include <functional>
#include <memory>
#include <vector>

namespace {

using D = P_MaterialDefinitions;

// The engine lives from SetUp to TearDown, while the materials are mostly locals of a test body.
// They are therefore destroyed before the engine is, and can give up their driver parts while the
// driver still exists.
class PMaterialTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        m_engine = std::make_unique<RecordingEngine>();
        // Anything recorded while the engine starts is dropped here, because
        // validationGoesThroughTheDriverOnce compares the complete list of logged names.
        log().clear();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the engine has to be gone before the base class tears down what it
        // was built on.
        m_engine.reset();
        EngineTest::TearDown();
    }

    std::unique_ptr<RecordingEngine> m_engine;
};

struct TextureLayer
{
    const char* name;
    int slot;
    int set;
    D::BLENDING_MODE blending;
    D::FILTER_MODE filter;
    D::TEXTURE_ADDRESS_MODE address;
    std::uint32_t word;
};

// The slot sits in the lowest bits and the coordinate set is shifted up by three: slot 2 on set 2
// gives 2 + 2 * 8 = 0x12, the tail of 0x6808012, and slot 1 on set 1 gives 1 + 8 = 9, the tail of
// 0x5408009. The words are literals, not built from the enum values, so a changed enum value fails
// the test as well.
constexpr TextureLayer kTextureLayers[] = {
    {"opaque, bilinear, wrap", 0, 0, D::BLEND_OPAQUE, D::FILTER_LINEAR_POINT, D::ADDRESS_WRAP, 0x5008000},
    {"texture and vertex alpha, clamp", 0, 0, D::BLEND_VERTEX_TEXTURE_ALPHA, D::FILTER_LINEAR_POINT, D::ADDRESS_CLAMP,
     0x25A08000},
    {"slot 2 on set 2, texture alpha, trilinear", 2, 2, D::BLEND_TEXTURE_ALPHA, D::FILTER_LINEAR_LINEAR,
     D::ADDRESS_WRAP, 0x6808012},
    {"slot 1 set 1 multiplicative, default filter", 1, 1, D::BLEND_MULTIPLICATIVE, D::FILTER_DEFAULT, D::ADDRESS_WRAP,
     0x5408009},
};

TEST_F(PMaterialTest, layersComposeExactlyTheirWords)
{
    for (const TextureLayer& row : kTextureLayers) {
        SCOPED_TRACE(row.name);
        P_Material material;
        // Three slots, because the table goes up to slot 2 and a slot that init did not provide is
        // refused.
        material.init(3, 3);
        material.addTextureLayer(row.slot, row.set, row.blending, row.filter, row.address);
        // Fatal on purpose: without exactly one layer, reading layer 0 below would mean nothing.
        ASSERT_EQ(material.getLayerArray().getLayerCount(), 1);
        EXPECT_EQ(material.getLayerArray().getLayer(0), row.word);
    }

    // No init here: shading and fog layers use no texture slot. With false as the second argument
    // each shading operation becomes a layer of its own, so the fog layer ends up at index 2.
    P_Material shaded;
    shaded.addShadingLayer(D::SHADING_DIFFUSE_MULTIPLY, false);
    shaded.addShadingLayer(D::SHADING_DIFFUSE_ADD, false);
    shaded.addFogLayer();
    EXPECT_EQ(shaded.getLayerArray().getLayer(0), 0x40000u);
    EXPECT_EQ(shaded.getLayerArray().getLayer(1), 0x60000u);
    EXPECT_TRUE(P_LayerArray::isFogLayer(shaded.getLayerArray().getLayer(2)));
    EXPECT_TRUE(shaded.getMaterialInfo()->m_fogLayer);
}

// A shading operation on the layer below goes into that layer's word (a blended text or sprite keeps its vertex
// colour in the one pass its blending allows); wherever there is no such layer it stands as a layer of its own.
TEST_F(PMaterialTest, shadingOnTheLayerBelowJoinsItsWordWhereItCan)
{
    const std::uint32_t texture = 0x25A08000; // vertex and texture alpha, as a font draws
    const auto onTexture = [](P_Material& m) {
        m.init(1, 1);
        m.addTextureLayer(0, 0, D::BLEND_VERTEX_TEXTURE_ALPHA, D::FILTER_LINEAR_POINT, D::ADDRESS_CLAMP);
    };
    const struct
    {
        const char* name;
        // Type-erased so that lambdas with and without captures fit in one table; those that
        // capture refer to onTexture, which lives as long as the rows.
        std::function<void(P_Material&)> build;
        // The expected words of the finished material, lowest layer first. Their number is checked
        // along with their values, so a layer too many also fails.
        std::vector<std::uint32_t> words;
    } rows[] = {
        {"diffuse multiply onto a texture",
         [&](P_Material& m) {
             onTexture(m);
             m.addShadingLayer(D::SHADING_DIFFUSE_MULTIPLY, true);
         },
         {texture | 0x40000}},
        {"a layer of its own when asked",
         [&](P_Material& m) {
             onTexture(m);
             m.addShadingLayer(D::SHADING_DIFFUSE_MULTIPLY, false);
         },
         {texture, 0x40000}},
        {"no layer below", [](P_Material& m) { m.addShadingLayer(D::SHADING_DIFFUSE_MULTIPLY, true); }, {0x40000}},
        {"never into the fog layer",
         [](P_Material& m) {
             // A fog layer's word is 0. Merging the add into it would leave the single word
             // 0x60000, and nothing would show that there had been a fog layer.
             m.addFogLayer();
             m.addShadingLayer(D::SHADING_DIFFUSE_ADD, true);
         },
         {0, 0x60000}},
        {"a second diffuse operation stands alone, specular joins",
         [&](P_Material& m) {
             onTexture(m);
             m.addShadingLayer(D::SHADING_DIFFUSE_MULTIPLY, true);
             // The word below already holds a diffuse operation. Or-ing the add into it would give
             // 0x40000 | 0x60000 = 0x60000 and lose the multiply, so a new layer is needed. The
             // specular operation uses other bits and joins that new layer, giving 0x160000.
             m.addShadingLayer(D::SHADING_DIFFUSE_ADD, true);
             m.addShadingLayer(D::SHADING_SPECULAR_ADD, true);
         },
         {texture | 0x40000, 0x60000 | 0x100000}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        P_Material material;
        row.build(material);
        std::vector<std::uint32_t> words;
        for (int i = 0; i < material.getLayerArray().getLayerCount(); ++i) {
            words.push_back(material.getLayerArray().getLayer(i));
        }
        EXPECT_EQ(words, row.words);
    }
}

TEST_F(PMaterialTest, slotsBeyondInitAndSetsBeyondTheArraysAreRefused)
{
    P_Material material;
    material.init(1, 1);
    EXPECT_EQ(material.getTextureCount(), 1);
    // init(1, 1) provides slot 0 only, so slot 1 is the first one out of range.
    messageOf<P_DriverException_Failed>(
        [&] { material.addTextureLayer(1, 0, D::BLEND_OPAQUE, D::FILTER_DEFAULT, D::ADDRESS_WRAP); });
    // The values just outside the accepted range of sets, 0 to 7. Unlike slots, sets are limited
    // by the fixed arrays and not by init's count.
    for (const int set : {-1, 8}) {
        messageOf<P_DriverException_Failed>(
            [&] { material.addTextureLayer(0, set, D::BLEND_OPAQUE, D::FILTER_DEFAULT, D::ADDRESS_WRAP); });
    }
    messageOf<P_DriverException_Failed>([&] { material.setTexture(8, nullptr); });
    // Refused calls throw before a layer is stored, so a caller that catches the exception still
    // has the layer array it had before.
    EXPECT_EQ(material.getLayerArray().getLayerCount(), 0);

    // A set above init's count stays in the word; the vertices still carry init's count of sets.
    material.addTextureLayer(0, 3, D::BLEND_OPAQUE, D::FILTER_DEFAULT, D::ADDRESS_WRAP);
    ASSERT_EQ(material.getLayerArray().getLayerCount(), 1);
    // Masking and shifting take the set number alone out of the word, whatever blending and filter
    // bits stand beside it.
    EXPECT_EQ((material.getLayerArray().getLayer(0) & D::LAYER_COORDINATE_SET_MASK) >> D::LAYER_COORDINATE_SET_SHIFT,
              3u);
    EXPECT_EQ(material.getMappingCount(), 1);
    // The last set the arrays hold, accepted although init asked for a single set.
    material.setTextureCoordinateSource(7, 4);
    EXPECT_EQ(material.getMaterialInfo()->getTextureCoordinateSource(7), 4);
}

TEST_F(PMaterialTest, validationGoesThroughTheDriverOnce)
{
    P_Map map(8, 8);
    P_Material material;
    material.init(1, 1);
    material.addTextureLayer(0, 0, D::BLEND_TEXTURE_ALPHA, D::FILTER_DEFAULT, D::ADDRESS_WRAP);
    material.setTexture(0, &map);
    EXPECT_TRUE(material.needsValidation());
    material.validate();

    // The driver's part has to exist before the layers can be validated against it, hence the
    // order.
    EXPECT_EQ(log().names(), (std::vector<std::string>{"DRV_createDeviceMaterialInfo", "validateMaterial"}));
    // The log keeps numbers as doubles. A 32-bit layer word fits into a double exactly, so
    // comparing for equality is sound.
    EXPECT_EQ(log().last("validateMaterial")->numbers, std::vector<double>{double(0x5808000)});
    EXPECT_EQ(material.getMaterialInfo()->m_passCount, 1);
    EXPECT_FALSE(material.getMaterialInfo()->m_opaque);
    EXPECT_FALSE(material.needsValidation());
    EXPECT_EQ(material.getTexture(0), &map);

    // Passes depend on the layer words, and a texture pointer is not part of them. Marking the
    // material here would cost a validation on each texture change.
    material.setTexture(0, nullptr);
    EXPECT_FALSE(material.needsValidation()) << "a texture switch needs no new passes";
    material.addShadingLayer(D::SHADING_DIFFUSE_MULTIPLY, false);
    EXPECT_TRUE(material.needsValidation());
    material.validate();
    // Counted over both validations: the second one works on the driver part that the first
    // created.
    EXPECT_EQ(log().count("DRV_createDeviceMaterialInfo"), 1) << "the driver's part is reused";
}

TEST_F(PMaterialTest, aMaterialTheDriverCannotDrawThrowsFailed)
{
    // Stands in for a device with limited layers: a result of 0 makes validate fail, so three
    // layers are one too many while one or two pass.
    RecordingConfig::current().materialRule = [](const P_LayerArray& layers) {
        return layers.getLayerCount() > 2 ? 0 : 1;
    };
    P_Material material;
    material.init(3, 3);
    for (int slot = 0; slot < 3; ++slot) {
        material.addTextureLayer(slot, slot, D::BLEND_OPAQUE, D::FILTER_DEFAULT, D::ADDRESS_WRAP);
    }
    const std::string text = messageOf<P_DriverException_Failed>([&] { material.validate(); });
    EXPECT_EQ(text, "Failed to validate material");
    // The mark survives the failure, so the material does not pass for a validated one and a later
    // validate tries again.
    EXPECT_TRUE(material.needsValidation());

    P_Material simple;
    // Slot 0 is usable without a call to init. One layer is within the rule, so validate must
    // return normally; an exception here would fail the test.
    simple.addTextureLayer(0, 0, D::BLEND_OPAQUE, D::FILTER_DEFAULT, D::ADDRESS_WRAP);
    simple.validate();
}

TEST_F(PMaterialTest, validationNeedsAnOpenDisplayMode)
{
    // Closes the display mode while the engine itself stays up, so the missing mode is the one
    // reason for validate to throw.
    m_engine->driver().restoreDisplayMode();
    P_Material material;
    material.addShadingLayer(D::SHADING_DIFFUSE_COPY, false);
    messageOf<P_DriverException_Failed>([&] { material.validate(); });
}

TEST_F(PMaterialTest, aCopyIsIndependentOfItsOriginal)
{
    // Declared before the materials and so destroyed after them, because a material holds the
    // address of its map.
    P_Map first(4, 4), second(4, 4);
    P_Material original;
    original.init(1, 1);
    original.addTextureLayer(0, 0, D::BLEND_OPAQUE, D::FILTER_DEFAULT, D::ADDRESS_WRAP);
    original.setTexture(0, &first);
    original.setDiffuseColor(10, 20, 30, 255);
    original.setSortPriority(7);
    original.validate();

    P_Material copy(original);
    EXPECT_EQ(copy.getTexture(0), &first);
    EXPECT_EQ(copy.getSortPriority(), 7);
    // The copy does not share the original's driver part: it starts without one and gets its own
    // when it is validated.
    EXPECT_EQ(copy.getDeviceMaterialInfo(), nullptr) << "validated anew";
    copy.setTexture(0, &second);
    copy.setDiffuseColor(1, 1, 1, 1);
    copy.addShadingLayer(D::SHADING_DIFFUSE_COPY, false);
    // Each change made to the copy, to texture, colour and layers, is looked up in the original.
    // Validating the original first makes sure there was a driver part that could have been shared
    // by mistake.
    EXPECT_EQ(original.getTexture(0), &first);
    EXPECT_EQ(original.getDiffuseColor(), G_FColor(10, 20, 30, 255));
    EXPECT_EQ(original.getLayerArray().getLayerCount(), 1);
}

TEST_F(PMaterialTest, fogDefaultsApplyToMaterialsMadeLater)
{
    // Defaults are read when a material is constructed. This one is made before the change and
    // must keep FOG_NONE.
    P_Material before;
    P_Material::setDefaultFogSource(D::FOG_LINEAR);
    P_Material::setDefaultFogEnable(true);
    P_Material::setDefaultFogColor(G_FColor(50, 60, 70, 255));
    P_Material after;
    // Set back before the checks, for two reasons: the defaults are static and would reach later
    // tests, and the checks on the later material now prove that it kept its own values and does
    // not look the defaults up.
    P_Material::setDefaultFogSource(D::FOG_NONE);
    P_Material::setDefaultFogEnable(false);
    P_Material::setDefaultFogColor(G_FColor(0, 0, 0, 255));

    EXPECT_EQ(before.getFogSource(), D::FOG_NONE);
    EXPECT_EQ(after.getFogSource(), D::FOG_LINEAR);
    EXPECT_EQ(after.getFogColor(), G_FColor(50, 60, 70, 255));
    after.enableFogging(false);
    EXPECT_EQ(after.getFogSource(), D::FOG_NONE) << "an unfogged material has no fog source";

    EXPECT_TRUE(P_Material::getRuntimeFogEnable());
    P_Material::setRuntimeFogEnable(false);
    EXPECT_FALSE(P_Material::getRuntimeFogEnable());
    // Static as well, so it is switched on again for the tests that follow.
    P_Material::setRuntimeFogEnable(true);
}

TEST_F(PMaterialTest, opacityFollowsTheFirstLayerUnlessBlendingIsForcedOff)
{
    P_Material material;
    material.addTextureLayer(0, 0, D::BLEND_ADDITIVE, D::FILTER_DEFAULT, D::ADDRESS_WRAP);
    EXPECT_FALSE(material.isOpaque());
    // Overrides the answer without touching the layer, which still asks for additive blending.
    material.forceBlendingOff();
    EXPECT_TRUE(material.isOpaque());
}

TEST_F(PMaterialTest, theListHoldsEveryMaterialAndDeinitDropsTheDriversParts)
{
    auto a = std::make_unique<P_Material>();
    auto b = std::make_unique<P_Material>(*a);
    P_Material* seen[2] = {};
    int n = 0;
    // The list may hold materials other than these two, so the walk picks them out by address. New
    // materials go to the end, which makes the order of creation the expected order.
    for (P_Material* m = P_Material::getFirstMaterial(); m; m = P_Material::getNextMaterial(m)) {
        if (m == a.get() || m == b.get()) {
            seen[n++] = m;
        }
    }
    EXPECT_EQ(seen[0], a.get());
    EXPECT_EQ(seen[1], b.get());

    a->addShadingLayer(D::SHADING_DIFFUSE_COPY, false);
    a->validate();
    // Taken after validate, so the count includes the driver part of the first material. The copy
    // was not validated and has none, which is why deinit must lower the count by exactly one.
    const int live = log().liveObjects();
    m_engine->driver().deinit();
    EXPECT_EQ(a->getDeviceMaterialInfo(), nullptr);
    EXPECT_EQ(log().liveObjects(), live - 1);
    b.reset();
    // The copy was the last in the list. Destroying it has to unlink it, or the walk would step
    // onto freed memory.
    EXPECT_EQ(P_Material::getNextMaterial(a.get()), nullptr);
}

} // namespace
