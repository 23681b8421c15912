/*
 * Loads particle effects and checks how an effect picks an entry for a surface material, when it
 * shows at a detail level and which definitions are refused. The fixture writes the materials and
 * empty particle files first, because the particle container checks its entries against both while
 * it is constructed. Tests then pass effect text, put together by entryBlock() and effect(), to
 * load(). The material variation level and the particle detail level are static settings, so tests
 * change them through SettingScope instead of setting them directly.
 */
#include "shareddb/X_SharedDBParticle.h"
#include "shareddb/X_SharedDBSurfaceMaterial.h"
#include "tests/shareddb/SharedDBTestSupport.h"

#include "O_Script.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
// A null name leaves the Name line out. The Default block is written that way, and so is the
// material block that is meant to have no name.
std::string entryBlock(const char* block, const char* name, const char* file)
{
    std::string text = std::string("[") + block + "]\n{\n";
    if (name) {
        text += std::string("Name = ") + name + "\n";
    }
    return text + "Filename = " + file + "\nItemsToCache = 3\n}\n";
}

// Wraps the entry blocks and a Properties block in one effect. Looping is written as 2 so that the
// tests can show that a value other than 1 also counts as true.
std::string effect(const std::string& name, const std::string& entries, const char* available = "0")
{
    return "[" + name + "]\n{\n[Properties]\n{\nSorting = 1\nLooping = 2\nInitialUpdateLength = 0.5\n" +
           "InvisibleTimeout = 1\nAdultContent = 0\nAvailableInDetailLevels = " + available + "\n}\n" + entries + "}\n";
}

// Materials default, metal (level 0) and glass (level 1), and the particle files a.ps and b.ps.
class XSharedDBParticleTest : public ::testing::Test
{
protected:
    // The material container is loaded after Materials.txt is written and before any particle
    // text, since load() passes it on for the material names to be checked.
    XSharedDBParticleTest()
    {
        m_db.write("Materials.txt", materialBlock("default") + materialBlock("metal") +
                                        materialBlock("glass", {{"AvailableInDetailLevels", "1"}}));
        m_db.write("Particles/a.ps", "");
        m_db.write("Particles/b.ps", "");
        m_materials = std::make_unique<X_SharedDBSurfaceMaterialContainer>(".", "Materials.txt");
    }

    // Replaces Particles.txt and builds a new container from it, so a test can call it repeatedly.
    // Definition errors pass through to the caller as exceptions.
    std::unique_ptr<X_SharedDBParticleContainer> load(const std::string& text)
    {
        m_db.write("Particles/Particles.txt", text);
        return std::make_unique<X_SharedDBParticleContainer>("Particles", "Particles.txt", *m_materials);
    }

    // Declared before the materials, so the directory is there when they load and is destroyed
    // after them.
    ScratchDatabase m_db;
    std::unique_ptr<X_SharedDBSurfaceMaterialContainer> m_materials;
};

TEST_F(XSharedDBParticleTest, entriesAreFoundPerMaterialWithTheDefaultForTheRest)
{
    const auto particles =
        load(effect("Spark", entryBlock("Default", nullptr, "A.PS") + entryBlock("material", "Metal", "b.ps") +
                                 entryBlock("material", "glass", "b.ps")));
    const X_SharedDBParticle& spark = *particles->find("spark");
    // The lookup ignores case, but the entry keeps the name as it was written in the file.
    EXPECT_EQ(spark.getEntry("METAL")->getName(), "Metal");
    // A material without an entry of its own gets the Default entry, not null, and so does an
    // empty name.
    EXPECT_EQ(spark.getEntry("stone")->getName(), "Default");
    EXPECT_EQ(spark.getEntry("")->getName(), "Default");
    EXPECT_EQ(spark.getEntry("stone")->getFileName(), "a.ps") << "stored and found in lower case";
    EXPECT_EQ(spark.getEntry("metal")->getItemsToCache(), 3);
    ASSERT_EQ(spark.getEntryCount(), 3);
    // The entries were written as Default, Metal, glass but come back sorted by name without
    // regard to case. A plain character comparison would put Metal before glass, as capitals sort
    // first.
    const char* order[] = {"Default", "glass", "Metal"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(spark.getEntryByIndex(i)->getName(), order[i]);
    }
    // The index equal to the count is the first one out of range and yields null.
    EXPECT_EQ(spark.getEntryByIndex(3), nullptr);
    EXPECT_TRUE(spark.isSorting());
    EXPECT_TRUE(spark.isLooping()) << "any value but 0";
    EXPECT_EQ(spark.getDirectory(), m_db.path() + "/Particles");
}

TEST_F(XSharedDBParticleTest, entriesOfMaterialsAboveTheVariationLevelFallBackToTheDefault)
{
    // Glass is available from level 1, so at level 0 its entry is dropped. The count falls to 1,
    // and asking for glass yields the Default entry.
    SettingScope level(&X_SharedDBSurfaceMaterial::getMaterialVariationLevel,
                       &X_SharedDBSurfaceMaterial::setMaterialVariationLevel, 0);
    const auto particles =
        load(effect("Spark", entryBlock("Default", nullptr, "a.ps") + entryBlock("material", "glass", "b.ps")));
    const X_SharedDBParticle& spark = *particles->getItem(0);
    EXPECT_EQ(spark.getEntryCount(), 1);
    EXPECT_EQ(spark.getEntry("glass")->getName(), "Default");
}

TEST_F(XSharedDBParticleTest, anEffectShowsFromItsDetailLevelUp)
{
    const auto particles = load(effect("Zero", entryBlock("Default", nullptr, "a.ps"), "0") +
                                effect("One", entryBlock("Default", nullptr, "a.ps"), "1") +
                                effect("Two", entryBlock("Default", nullptr, "a.ps"), "2"));
    EXPECT_EQ(X_SharedDBParticle::getParticleDetailLevel(), -1) << "the level before anyone sets it";
    struct Row
    {
        int level;
        bool zero, one, two;
    };
    // An effect is enabled when its AvailableInDetailLevels is not above the current level. At
    // level 1 that takes in the effects with 0 and 1 but not 2, and at -1 it leaves out all three.
    // The container is loaded once before the loop, so the level is compared when the effect is
    // asked, not when it is loaded.
    for (const Row row : {Row{-1, false, false, false}, Row{1, true, true, false}, Row{2, true, true, true}}) {
        SCOPED_TRACE(row.level);
        SettingScope level(&X_SharedDBParticle::getParticleDetailLevel, &X_SharedDBParticle::setParticleDetailLevel,
                           row.level);
        EXPECT_EQ(particles->find("Zero")->isEnabledAtDetailLevel(), row.zero);
        EXPECT_EQ(particles->find("One")->isEnabledAtDetailLevel(), row.one);
        EXPECT_EQ(particles->find("Two")->isEnabledAtDetailLevel(), row.two);
    }
}

TEST_F(XSharedDBParticleTest, eachDefinitionErrorFailsWithItsText)
{
    struct Row
    {
        const char* name;
        std::string text;
        bool (*isExpected)(const O_Exception*);
        std::string fragment;
    };
    // The smallest entry text that loads. Rows add one fault to it, so the expected error is the
    // only one present.
    const std::string good = entryBlock("Default", nullptr, "a.ps");
    // A material block without a name counts as "default" and so collides with the Default block.
    // Duplicates are found regardless of case: for materials the message has the later spelling,
    // METAL, for effects the first, Spark. The cache count 2147483647 still fits a 32-bit int, so
    // it is read as a number and then refused by the range check.
    const Row rows[] = {
        {"name of 32 characters", effect(std::string(32, 'p'), good), isA<X_SharedDBException_NameTooLong>,
         "Particle Effect identifier '" + std::string(32, 'p') + "' is too long. The limit is 31 characters"},
        {"no default", effect("Spark", entryBlock("material", "metal", "a.ps")), isA<O_ScriptException_BlockCount>,
         "[default] occurs 0 times"},
        {"two defaults", effect("Spark", good + good), isA<O_ScriptException_BlockCount>, "[default] occurs 2 times"},
        {"detail level 3", effect("Spark", good, "3"), isA<X_SharedDBException_InvalidDetailLevelInParticle>,
         "Particle \"Spark\" AvailableInDetailLevels must be 0-2"},
        {"file missing", effect("Spark", good + entryBlock("material", "metal", "Gone.PS")),
         isA<X_SharedDBException_ParticleFileDoesNotExist>,
         "Particlefile \"gone.ps\" defined in block\n[Spark][material]\nNot found"},
        {"one material twice",
         effect("Spark", good + entryBlock("material", "Metal", "a.ps") + entryBlock("material", "METAL", "a.ps")),
         isA<X_SharedDBException_DuplicateParticleMaterial>,
         "Duplicate particle material \"METAL\" in \"[Spark][material]\""},
        {"a material without name", effect("Spark", good + entryBlock("material", nullptr, "a.ps")),
         isA<X_SharedDBException_DuplicateParticleMaterial>, "Duplicate particle material \"default\""},
        {"unknown material", effect("Spark", good + entryBlock("material", "stone", "a.ps")),
         isA<X_SharedDBException_UnknownMaterial>, "Material \"stone\" referenced by block\nSpark in PARTICLES\n"},
        {"a key missing", effect("Spark", "[Default]\n{\nFilename = a.ps\n}\n"), isA<O_ScriptException_MissingKey>,
         "\"ItemsToCache\""},
        {"a negative cache", effect("Spark", "[Default]\n{\nFilename = a.ps\nItemsToCache = -1\n}\n"),
         isA<X_SharedDBException_ItemsToCacheOutOfRange>,
         "Particles.txt: ItemsToCache -1 is outside 0 to 100000, defined in block\n[Spark][Default]"},
        {"a cache no pool could hold",
         effect("Spark", good + "[material]\n{\nName = metal\nFilename = a.ps\nItemsToCache = 2147483647\n}\n"),
         isA<X_SharedDBException_ItemsToCacheOutOfRange>, "ItemsToCache 2147483647 is outside 0 to 100000"},
        {"duplicate effects", effect("Spark", good) + effect("SPARK", good), isA<X_SharedDBException_DuplicateEntry>,
         "Duplicate entry \"Spark\" in script \"Particles.txt\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::os before = File.getCurrentDirectory();
        // Captures by reference because load() is a member of the fixture and needs this as well
        // as the row. The returned container is discarded.
        const O_Exception* e = failureOf([&] { load(row.text); });
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(row.isExpected(e)) << e->getErrorMessage();
        EXPECT_NE(std::string(e->getErrorMessage()).find(row.fragment), std::string::npos) << e->getErrorMessage();
        EXPECT_EQ(File.getCurrentDirectory(), before);
    }
}

TEST(XSharedDBParticleSampleTest, theSampleEffectsLoad)
{
    O_FileDirectoryChange in(sampleDatabase().c_str());
    const X_SharedDBSurfaceMaterialContainer materials(".", "Materials.txt");
    const X_SharedDBParticleContainer particles("Particles", "Particles.txt", materials);
    for (const char* name : {"MuzzleFlash", "Spark", "SmokePuff", "BloodSplash"}) {
        EXPECT_NE(particles.find(name), nullptr) << name;
    }
    // The metal entry has a file of its own, which shows that the sample reaches a material entry
    // and not just the Default.
    EXPECT_EQ(particles.find("spark")->getEntry("metal")->getFileName(), "spark_metal.ps");
    EXPECT_TRUE(particles.find("BloodSplash")->isAdultContent());
}
} // namespace
