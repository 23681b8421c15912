/*
 * Checks how a sprite turns its image files and mode words into a material, and how its opacity
 * decides whether it is in its container. The pictures are written to a scratch folder by the
 * fixture, and sprites are then loaded by bare file name on the recording driver. Results are read
 * back from the sprite, its material's layer words and the count of cached prototypes. The last
 * test covers a load that fails.
 */
#include "modes/X_AdvSprite.h"

#include "modes/X_SpriteException.h"
#include "tests/modes/SpriteTestSupport.h"

#include "P_Map.h"
#include "P_Material.h"
#include "P_Scene.h"

#include <gtest/gtest.h>

namespace {

class XAdvSpriteTest : public SpriteTest
{
protected:
    XAdvSpriteTest()
    {
        // The base fixture is complete by now, so its folder exists and is the current directory;
        // that is why the tests can load these files without a path.
        writePicture(m_folder, "bar.tga", 64, 16);
        writePicture(m_folder, "bar_alpha.tga", 64, 16);
    }

    // The cache's own modes. Sprites made with this pair count as standard; a test that wants to
    // miss the cache changes one of them.
    static constexpr int kFilter = SpriteMaterialCache::kFilterMode;
    static constexpr int kAddress = SpriteMaterialCache::kAddressMode;
};

TEST_F(XAdvSpriteTest, anAlphaImageTurnsTheBlendingToTextureAlphaUnlessItUsesOne)
{
    struct Row
    {
        const char* name;
        const char* alpha;
        int blending;
        int expected;
        bool alphaMap;
    };
    // Only the first row expects a change: 0x600000 with an alpha image becomes 0x800000, while
    // 0xa00000 with the same image stays. An empty name and a null pointer both mean that there is
    // no alpha image.
    const Row rows[] = {
        {"vertex alpha with an alpha image", "bar_alpha.tga", 0x600000, 0x800000, true},
        {"vertex and texture alpha kept", "bar_alpha.tga", 0xa00000, 0xa00000, true},
        {"opaque without alpha kept", "", 0x600000, 0x600000, false},
        {"null alpha is none", nullptr, 0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        X_AdvSprite sprite("bar.tga", row.alpha, row.blending, kFilter, kAddress, false);
        EXPECT_EQ(sprite.getBlendingMode(), row.expected);
        EXPECT_EQ(sprite.getMapWidth(), 64);
        EXPECT_EQ(sprite.getWidth(), 64.0f);
        EXPECT_EQ(sprite.getHeight(), 16.0f);
        EXPECT_EQ(sprite.getOpacity(), 1.0f);
        ASSERT_NE(sprite.getMaterial(), nullptr);
        ASSERT_NE(sprite.getMaterial()->getTexture(0), nullptr);
        EXPECT_EQ(sprite.getMaterial()->getTexture(0)->m_alpha, row.alphaMap);
        EXPECT_EQ(sprite.getMaterial()->getTexture(0)->m_mapKind, 3);
    }
}

TEST_F(XAdvSpriteTest, onlyStandardUnshadedSpritesShareTheCachedPrototype)
{
    struct Row
    {
        const char* name;
        int filter;
        int address;
        bool shaded;
        bool shared;
        std::uint32_t diffuse;
    };
    // Each row after the first departs from the standard in one respect, so a wrong count points
    // at the condition that was missed.
    const Row rows[] = {
        {"standard", kFilter, kAddress, false, true, 0},
        {"another filter", 0x5000000, kAddress, false, false, 0},
        {"wrapped", kFilter, 0, false, false, 0},
        {"shaded", kFilter, kAddress, true, false, P_Material::SHADING_DIFFUSE_MULTIPLY},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The sprite dies at the end of each pass. The second row expects a count of 0 after the
        // first row's 1, so the prototype must not outlast the last sprite that uses it.
        X_AdvSprite sprite("bar.tga", "", 0, row.filter, row.address, row.shaded);
        EXPECT_EQ(SpriteMaterialCache::getPrototypeCount(), row.shared ? 1 : 0);
        const P_Material* material = sprite.getMaterial();
        ASSERT_EQ(material->getLayerArray().getLayerCount(), 1) << "a shading operation rides in the texture's word";
        EXPECT_EQ(material->getLayerArray().getLayer(0) & P_Material::LAYER_DIFFUSE_MASK, row.diffuse);
        EXPECT_EQ(material->getLayerArray().getLayer(0) & P_Material::LAYER_FILTER_MASK,
                  static_cast<std::uint32_t>(row.filter));
        EXPECT_FALSE(material->isFoggingEnabled());
    }
}

TEST_F(XAdvSpriteTest, opacityZeroTakesTheSpriteOutOfItsContainerAndAnyOtherPutsItBack)
{
    // Declared before the sprite, so it is destroyed after it and the sprite never holds a
    // container that is already gone.
    P_Scene scene;
    X_AdvSprite sprite("bar.tga", "", 0, kFilter, kAddress, false);
    sprite.setOpacity(0.0f);
    EXPECT_FALSE(sprite.isInContainer()) << "without a container nothing moves";
    sprite.setContainer(&scene);
    sprite.setOpacity(0.5f);
    EXPECT_EQ(sprite.getContainer(), &scene);
    // The colour's alpha runs to 255, so an opacity of 0.5 gives 127.5.
    EXPECT_FLOAT_EQ(sprite.getColor().a, 127.5f);
    // Values outside 0 to 1 are clamped, so -2 acts as 0 and takes the sprite out, and 7 acts as
    // 1. The sprite has to remember its container meanwhile, as it is not set again before the
    // sprite returns.
    sprite.setOpacity(-2.0f);
    EXPECT_FALSE(sprite.isInContainer());
    EXPECT_EQ(sprite.getOpacity(), 0.0f);
    sprite.setOpacity(7.0f);
    EXPECT_TRUE(sprite.isInContainer());
    EXPECT_EQ(sprite.getOpacity(), 1.0f);
    sprite.release();
    EXPECT_FALSE(sprite.isInContainer());
    EXPECT_EQ(sprite.getMaterial(), nullptr);
}

TEST_F(XAdvSpriteTest, anAlphaImageOfAnotherSizeIsRefusedNamingBothFiles)
{
    writePicture(m_folder, "narrow_alpha.tga", 32, 16);
    // Created empty and loaded in a second step: had the constructor thrown, there would be no
    // object left to inspect.
    X_AdvSprite sprite;
    try {
        sprite.load("bar.tga", "narrow_alpha.tga", 0, kFilter, kAddress, false);
        FAIL() << "the alpha image was taken";
    } catch (X_SpriteException_AlphaSize* e) {
        // The exception arrives as a pointer, so the handler has to name the pointer type; one
        // that catches by reference would not match.
        const std::string text = e->getErrorMessage();
        EXPECT_NE(text.find("bar.tga"), std::string::npos) << text;
        EXPECT_NE(text.find("narrow_alpha.tga"), std::string::npos) << text;
    }
    // A refused load leaves the sprite as empty as it was before, with no material and a map width
    // of 0.
    EXPECT_EQ(sprite.getMaterial(), nullptr);
    EXPECT_EQ(sprite.getMapWidth(), 0);
}

} // namespace
