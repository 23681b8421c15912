/*
 * Loads surface material scripts and checks their order, how values are stored, when a material is
 * enabled and how faulty definitions are reported. Most tests write Materials.txt into a scratch
 * database from generated blocks, naming only the keys that differ from a valid material, and then
 * load it from the current directory. The variation level is a global setting, consulted when a
 * material is asked whether it is enabled and not when it is loaded. The error table runs each
 * faulty script through a new database and compares type, text and current directory.
 */
#include "shareddb/X_SharedDBSurfaceMaterial.h"
#include "tests/shareddb/SharedDBTestSupport.h"

#include "O_Script.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
using Materials = X_SharedDBSurfaceMaterialContainer;

TEST(XSharedDBSurfaceMaterialTest, theSampleMaterialsLoadWithTheDefaultFirst)
{
    O_FileDirectoryChange in(sampleDatabase().c_str());
    const Materials m(".", "Materials.txt");
    ASSERT_GE(m.getCount(), 6);
    // The default material sits at index 0 wherever the script defines it.
    EXPECT_EQ(m.getItem(0)->getName(), "default");
    for (const char* name : {"concrete", "metal", "wood", "glass", "water", "sky"}) {
        EXPECT_NE(m.find(name), nullptr) << name;
    }
    EXPECT_TRUE(m.find("sky")->isSkyBox());
    EXPECT_TRUE(m.find("concrete")->hasDetailTextures());
    EXPECT_EQ(m.find("concrete")->getDetailColorTextureName(), "detail\\concrete.tga");
    EXPECT_TRUE(m.isResolved());
}

TEST(XSharedDBSurfaceMaterialTest, valuesAreStoredAsTheGameReadsThem)
{
    ScratchDatabase db;
    // 27 characters is the longest name allowed; the error table below tries 28.
    const std::string longest(27, 'x');
    // DEFAULT is written last to show that it moves. Glass turns off both collision flags, as a
    // camera may not collide where characters do not. The long name turns off the small projectile
    // collision because colliding and penetrating together are refused.
    db.write("Materials.txt",
             materialBlock("Glass", {{"AlphaReference", "300"},
                                     {"BlendedAlphaTest", "2"},
                                     {"SortPriority", "3"},
                                     {"DetailColorTextureName", "Detail\\Glass.TGA"},
                                     {"DetailAlphaTextureName", "DETAIL\\GlassA.tga"},
                                     {"CharacterCollides", "0"},
                                     {"CameraCollides", "0"}}) +
                 materialBlock(longest, {{"SmallProjectileCollides", "0"}, {"SmallProjectilePenetrates", "1"}}) +
                 materialBlock("DEFAULT"));
    const Materials m(".", "Materials.txt");
    ASSERT_EQ(m.getCount(), 3);
    EXPECT_EQ(m.getItem(0)->getName(), "DEFAULT") << "the default moves to the front";
    EXPECT_EQ(m.getItem(1)->getName(), "Glass") << "the others keep their order";
    int index = -1;
    EXPECT_TRUE(m.findIndex("default", index));
    EXPECT_EQ(index, 0);
    // The long name was second in the script and is now third, because the default moved in front
    // of it.
    EXPECT_TRUE(m.findIndex(longest, index));
    EXPECT_EQ(index, 2);

    const X_SharedDBSurfaceMaterial& glass = *m.find("glass");
    // 300 is 256 + 44, so keeping 8 bits leaves 44; the value is neither refused nor held at 255.
    EXPECT_EQ(glass.getAlphaReference(), 44) << "the low 8 bits of 300";
    // The script gives 2, so the flag is true for a value other than 1 as well.
    EXPECT_TRUE(glass.isBlendedAlphaTest());
    EXPECT_EQ(glass.getSortPriority(), 3);
    // Texture names are stored in small letters, while the material's own name above keeps its
    // case.
    EXPECT_EQ(glass.getDetailColorTextureName(), "detail\\glass.tga");
    EXPECT_EQ(glass.getDetailAlphaTextureName(), "detail\\glassa.tga");
    EXPECT_TRUE(glass.hasDetailTextures());
    EXPECT_FALSE(glass.getCharacterCollides());
    EXPECT_TRUE(m.find(longest)->getSmallProjectilePenetrates());
}

TEST(XSharedDBSurfaceMaterialTest, aMaterialIsEnabledUpToTheVariationLevel)
{
    ScratchDatabase db;
    db.write("Materials.txt", materialBlock("default") + materialBlock("one", {{"AvailableInDetailLevels", "1"}}) +
                                  materialBlock("two", {{"AvailableInDetailLevels", "2"}}));
    const Materials m(".", "Materials.txt");
    // This must be read before the loop changes the level, and it holds only if tests run earlier
    // in the same process have put the level back.
    EXPECT_EQ(X_SharedDBSurfaceMaterial::getMaterialVariationLevel(), 2) << "the level before anyone sets it";
    struct Row
    {
        int level;
        bool one;
        bool two;
    };
    // A material is enabled when its own level is not above the current one: at level 1, "one" is
    // on and "two" is off. The default has level 0 and stays on throughout. The materials are
    // loaded once, so each answer follows the level at the time of asking.
    for (const Row& row : {Row{2, true, true}, Row{1, true, false}, Row{0, false, false}}) {
        SCOPED_TRACE(row.level);
        SettingScope level(&X_SharedDBSurfaceMaterial::getMaterialVariationLevel,
                           &X_SharedDBSurfaceMaterial::setMaterialVariationLevel, row.level);
        EXPECT_TRUE(m.find("default")->isEnabled());
        EXPECT_EQ(m.find("one")->isEnabled(), row.one);
        EXPECT_EQ(m.find("two")->isEnabled(), row.two);
    }
}

// One faulty script with the exception type and the piece of message it must produce.
struct BrokenMaterials
{
    const char* name;
    std::string text;
    bool (*isExpected)(const O_Exception*);
    const char* fragment;
};

// A script without a default material is refused for that alone, so the default goes in front to
// leave the tested block as the only fault.
std::string withDefault(const std::string& block)
{
    return materialBlock("default") + block;
}

TEST(XSharedDBSurfaceMaterialTest, eachDefinitionErrorFailsWithItsText)
{
    // One character more than a texture name may have. The script reader still accepts this
    // length, and the material's own check refuses it.
    const std::string tooLongTexture(256, 't');
    // Long enough for the script reader itself to refuse the value, which gives a different
    // exception from the 256 characters above.
    const std::string hugeTexture(2000, 't');
    // The 256-character colour texture has no alpha partner, yet its length is reported, so length
    // is checked before the pair. The penetration row sets one flag only, as the generated block
    // already collides. A null value, as for SkyBox, leaves the key out. Names that differ only in
    // case count as duplicates.
    const BrokenMaterials rows[] = {
        {"name of 28 characters", withDefault(materialBlock(std::string(28, 'x'))),
         isA<X_SharedDBException_NameTooLong>,
         "Surface Material identifier 'xxxxxxxxxxxxxxxxxxxxxxxxxxxx' is too long. The limit is 27 characters"},
        {"colour texture alone", withDefault(materialBlock("tile", {{"DetailColorTextureName", "a.tga"}})),
         isA<X_SharedDBException_DetailTextureFileNameMissing>,
         "block \"tile\" in materials.txt: must give either both color and alpha detail texture or neither"},
        {"alpha texture alone", withDefault(materialBlock("tile", {{"DetailAlphaTextureName", "a.tga"}})),
         isA<X_SharedDBException_DetailTextureFileNameMissing>, "block \"tile\""},
        {"colour texture name of 256 characters",
         withDefault(materialBlock("tile", {{"DetailColorTextureName", tooLongTexture.c_str()}})),
         isA<X_SharedDBException_NameTooLong>, "Surface Material color detail texture identifier"},
        {"alpha texture name of 256 characters",
         withDefault(materialBlock(
             "tile", {{"DetailColorTextureName", "a.tga"}, {"DetailAlphaTextureName", tooLongTexture.c_str()}})),
         isA<X_SharedDBException_NameTooLong>, "Surface Material alpha detail texture identifier"},
        {"texture name beyond any buffer",
         withDefault(materialBlock("tile", {{"DetailColorTextureName", hugeTexture.c_str()}})),
         isA<O_ScriptException_ValueTooLong>, "Materials.txt: value of \"DetailColorTextureName\""},
        {"camera collides where characters do not",
         withDefault(materialBlock("mist", {{"CharacterCollides", "0"}, {"CameraCollides", "1"}})),
         isA<X_SharedDBException_InvalidCollisionMaterial>, "Material \"mist\" collision flags invalid"},
        {"small projectiles collide and penetrate",
         withDefault(materialBlock("mesh", {{"SmallProjectilePenetrates", "1"}})),
         isA<X_SharedDBException_InvalidCollisionMaterial>, "Material \"mesh\" collision flags invalid"},
        {"detail level 3", withDefault(materialBlock("rare", {{"AvailableInDetailLevels", "3"}})),
         isA<X_SharedDBException_InvalidDetailLevel>, "Material \"rare\" AvailableInDetailLevels must be 0-2"},
        {"no default", materialBlock("stone"), isA<X_SharedDBException_NoDefaultMaterial>,
         "No Default Material defined in \nMaterials.txt"},
        {"default not always there", materialBlock("Default", {{"AvailableInDetailLevels", "1"}}),
         isA<X_SharedDBException_DefaultMaterialNotAlwaysAvailable>,
         "AvailableInDetailLevels must be 0 for default material defined in \nMaterials.txt"},
        {"a key missing", withDefault(materialBlock("tile", {{"SkyBox", nullptr}})), isA<O_ScriptException_MissingKey>,
         "key \"SkyBox\" missing in block [tile]"},
        {"a value that is no number", withDefault(materialBlock("tile", {{"SortPriority", "high"}})),
         isA<O_ScriptException_BadValue>, "\"SortPriority\""},
        {"duplicate names", withDefault(materialBlock("tile") + materialBlock("TILE")),
         isA<X_SharedDBException_DuplicateEntry>, "Duplicate entry \"tile\" in script \"Materials.txt\""},
        {"empty file", "", isA<X_SharedDBException_DatabaseIncomplete>, "database incomplete"},
    };
    for (const BrokenMaterials& row : rows) {
        SCOPED_TRACE(row.name);
        // A new database for each row, so no material from the row before can hide or cause a
        // failure.
        ScratchDatabase db;
        db.write("Materials.txt", row.text);
        const std::os before = File.getCurrentDirectory();
        // Declared outside the lambda, so that materials which load against expectation stay alive
        // during the checks. When the constructor throws, it stays null.
        std::unique_ptr<Materials> m;
        const O_Exception* e = failureOf([&] { m = std::make_unique<Materials>(".", "Materials.txt"); });
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(row.isExpected(e)) << e->getErrorMessage();
        EXPECT_NE(std::string(e->getErrorMessage()).find(row.fragment), std::string::npos) << e->getErrorMessage();
        // Loading may change the directory while it works, but a failure must not leave it
        // changed.
        EXPECT_EQ(File.getCurrentDirectory(), before);
    }
}
} // namespace
