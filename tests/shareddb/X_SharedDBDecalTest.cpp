/*
 * Checks how decals tie textures and no-mark rules to surface materials. The fixture first loads a
 * small material list, because the decal container takes it as an argument and refuses names that
 * are not in it. load then writes a decal script and builds the container, and the tests ask a
 * decal for the texture index of a material, with the default texture as fallback. The last test
 * runs the same steps on the sample database.
 */
#include "shareddb/X_SharedDBDecal.h"
#include "shareddb/X_SharedDBSurfaceMaterial.h"
#include "tests/shareddb/SharedDBTestSupport.h"

#include "O_Script.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
// The mixed case of the file names and the values 180 and 3 are there for the checks on
// lower-casing, on degrees turned into radians and on flags that accept any value but 0.
std::string texture(const char* material, const char* file = "Holes\\Bullet01.TGA", const char* rotation = "180")
{
    return std::string("[") + material + "]\n{\nFilename = " + file + "\nAlphaFilename = Holes\\Alpha.TGA\n" +
           "MinimumRadius = 0.1\nMaximumRadius = 0.2\nRotationRandom = " + rotation +
           "\nBitmapFlipRandom = 1\nDualSided = 0\nAdultContent = 3\n}\n";
}

// Names a material that takes no mark. The block stands beside [Materials] in the decal, not
// inside it.
std::string noDecal(const char* material)
{
    return std::string("[NoDecalMaterial]\n{\nName = ") + material + "\n}\n";
}

// Empty `textures` leaves out the whole [Materials] block instead of writing an empty one.
std::string decal(const std::string& name, const std::string& textures, const std::string& rest = "")
{
    return "[" + name + "]\n{\n" + (textures.empty() ? "" : "[Materials]\n{\n" + textures + "}\n") + rest + "}\n";
}

// Holds the folder and the materials that every decal test here shares. "stone" and "lava" are
// absent from the list, so the tests can use them as unknown names.
class XSharedDBDecalTest : public ::testing::Test
{
protected:
    XSharedDBDecalTest()
    {
        // Must be written before the container below reads it. Only glass gets a value other than
        // 0 for AvailableInDetailLevels, which makes it the one to try at another variation level.
        m_db.write("Materials.txt", materialBlock("default") + materialBlock("metal") + materialBlock("water") +
                                        materialBlock("glass", {{"AvailableInDetailLevels", "2"}}));
        m_materials = std::make_unique<X_SharedDBSurfaceMaterialContainer>(".", "Materials.txt");
    }

    // May be called repeatedly in one test, as each call overwrites Decals.txt. An exception from
    // the constructor passes through to the caller.
    std::unique_ptr<X_SharedDBDecalContainer> load(const std::string& text)
    {
        m_db.write("Decals/Decals.txt", text);
        return std::make_unique<X_SharedDBDecalContainer>("Decals", "Decals.txt", *m_materials);
    }

    // Declared before the materials so that the folder is made first and removed last.
    ScratchDatabase m_db;
    std::unique_ptr<X_SharedDBSurfaceMaterialContainer> m_materials;
};

TEST_F(XSharedDBDecalTest, texturesAreFoundPerMaterialWithTheDefaultForTheRest)
{
    // Sets level 0, while glass is marked with 2, and puts the previous level back at the end,
    // since the setting is process-wide and would leak into other tests.
    SettingScope level(&X_SharedDBSurfaceMaterial::getMaterialVariationLevel,
                       &X_SharedDBSurfaceMaterial::setMaterialVariationLevel, 0);
    // The textures get indexes in script order: Default 0, Metal 1, glass 2, METAL 3. The two
    // metal entries differ in case alone, so a search for "metal" gives the later one, 3.
    const auto decals = load(
        decal("BulletHole",
              texture("Default") + texture("Metal", "a.tga") + texture("glass", "b.tga") + texture("METAL", "c.tga"),
              noDecal("Water") + "[message]\n{\nString = this->One();\n}\n[message]\n{\nString = "
                                 "this->Two();\n}\n"));
    const X_SharedDBDecal& hole = *decals->find("bullethole");
    ASSERT_EQ(hole.getTextureCount(), 4) << "a material named twice keeps both textures";
    int index = -1;
    EXPECT_TRUE(hole.findTexture("metal", index));
    EXPECT_EQ(index, 3) << "the later of the two";
    EXPECT_TRUE(hole.findTexture("glass", index)) << "decals keep every material at any variation level";
    EXPECT_EQ(index, 2);
    // "stone" has no texture of its own and gets the default's index, 0. The search does not
    // require the name to be a known material.
    EXPECT_TRUE(hole.findTexture("stone", index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(hole.isNoDecalMaterial("WATER"));
    EXPECT_FALSE(hole.isNoDecalMaterial("stone"));

    const X_SharedDBDecalTexture& t = *hole.getTexture(0);
    EXPECT_EQ(t.getName(), "Default") << "the name keeps its case";
    // File names are lower-cased on reading, unlike the material name above, and keep their
    // backslashes.
    EXPECT_EQ(t.getFilename(), "holes\\bullet01.tga");
    EXPECT_EQ(t.getAlphaFilename(), "holes\\alpha.tga");
    // The script gives degrees and the getter radians: 180 becomes pi.
    EXPECT_FLOAT_EQ(t.getRotationRandom(), 3.1415927f);
    EXPECT_TRUE(t.isBitmapFlipRandom());
    EXPECT_FALSE(t.isDualSided());
    EXPECT_TRUE(t.isAdultContent());
    ASSERT_EQ(hole.getMessageCount(), 2);
    EXPECT_EQ(hole.getMessage(1), "this->Two();");
    EXPECT_EQ(hole.getDirectory(), m_db.path() + "/Decals");
}

TEST_F(XSharedDBDecalTest, aDefaultThatTakesNoMarkLeavesNoMarkWhereNothingElseIsSaid)
{
    // Naming the default in [NoDecalMaterial] meets the demand for a default, so the decal loads
    // without a default texture. Water then has nothing to fall back on: the search fails and
    // index stays 7.
    const auto decals = load(decal("Scorch", texture("metal"), noDecal("default")));
    const X_SharedDBDecal& scorch = *decals->getItem(0);
    int index = 7;
    EXPECT_FALSE(scorch.findTexture("water", index));
    EXPECT_EQ(index, 7);
    EXPECT_FALSE(scorch.isNoDecalMaterial("water")) << "no fallback to the default here";
    EXPECT_TRUE(scorch.findTexture("metal", index));
    EXPECT_EQ(scorch.getMessageCount(), 0);
}

TEST_F(XSharedDBDecalTest, eachDefinitionErrorFailsWithItsText)
{
    struct Row
    {
        const char* name;
        std::string text;
        bool (*isExpected)(const O_Exception*);
        const char* fragment;
    };
    // A default must be given either as a texture or as a no-decal material. Unknown names are
    // refused in both places, and the text names the decal that refers to them.
    const Row rows[] = {
        {"no default", decal("Scorch", texture("metal")), isA<X_SharedDBException_NoDefaultMaterial>,
         "No Default Material defined in \nScorch in DECALS\n\n"},
        {"unknown texture material", decal("Scorch", texture("default") + texture("stone")),
         isA<X_SharedDBException_UnknownMaterial>, "Material \"stone\" referenced by block\nScorch in DECALS\n"},
        {"unknown no-decal material", decal("Scorch", texture("default"), noDecal("lava")),
         isA<X_SharedDBException_UnknownMaterial>, "Material \"lava\" referenced by block\nScorch in DECALS\n"},
        {"a key missing", decal("Scorch", "[default]\n{\nFilename = a.tga\n}\n"), isA<O_ScriptException_MissingKey>,
         "\"AlphaFilename\""},
        {"two material lists", decal("Scorch", texture("default"), "[Materials]\n{\n}\n"),
         isA<O_ScriptException_BlockCount>, "[materials] occurs 2 times"},
        {"duplicate decals", decal("Scorch", texture("default")) + decal("SCORCH", texture("default")),
         isA<X_SharedDBException_DuplicateEntry>, "Duplicate entry \"Scorch\" in script \"Decals.txt\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::os before = File.getCurrentDirectory();
        const O_Exception* e = failureOf([&] { load(row.text); });
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(row.isExpected(e)) << e->getErrorMessage();
        EXPECT_NE(std::string(e->getErrorMessage()).find(row.fragment), std::string::npos) << e->getErrorMessage();
        // Loading must leave the current directory as it was even when it throws, or later
        // relative paths would resolve in the wrong folder.
        EXPECT_EQ(File.getCurrentDirectory(), before);
    }
}

TEST(XSharedDBDecalSampleTest, theSampleHasABulletHolePerMaterial)
{
    O_FileDirectoryChange in(sampleDatabase().c_str());
    // The materials come first because the decal container checks its names against them.
    const X_SharedDBSurfaceMaterialContainer materials(".", "Materials.txt");
    const X_SharedDBDecalContainer decals("Decals", "Decals.txt", materials);
    const X_SharedDBDecal& hole = *decals.find("BulletHole");
    for (const char* material : {"concrete", "metal", "wood", "glass"}) {
        int index = -1;
        ASSERT_TRUE(hole.findTexture(material, index)) << material;
        // Finding a texture proves little, as the default would also be found. The name shows that
        // the material has one of its own.
        EXPECT_EQ(hole.getTexture(index)->getName(), material);
    }
    EXPECT_TRUE(hole.isNoDecalMaterial("water"));
}
} // namespace
