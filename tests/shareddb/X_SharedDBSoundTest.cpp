/*
 * Builds sound category scripts as text, loads them from a scratch database and checks the
 * resulting sounds, their variants per material and their files. Small helpers nest the text from
 * the inside out: a file block goes into a variant, variants go into a sound, and the fixture
 * writes the result and loads the whole Sounds directory against materials it loaded earlier. The
 * material level and the variation limit are global settings read during loading, so a test sets
 * them before it loads. One test at the end uses the sample database instead.
 */
#include "shareddb/X_SharedDBSound.h"
#include "shareddb/X_SharedDBSurfaceMaterial.h"
#include "tests/shareddb/SharedDBTestSupport.h"

#include "O_Script.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
// Values for one [sound] block. The defaults describe a valid file that is 2D, not streamed and
// not looping, so a test states only what differs. Tests fill it by position, as in {"a.wav", "",
// 1} for a streamed file, so the order of the fields must stay.
struct File3
{
    const char* name = "a.wav";
    const char* extra = ""; // further keys, e.g. "falloff = 2\n"
    int streamed = 0;
    int is3D = 0;
    int looping = 0;
    // Text rather than a number, because it is copied into the script as it stands.
    const char* itemsToCache = "5";
};

// The extra keys go in just before the closing brace, so each must end with its own newline or the
// brace would land on the key's line.
std::string soundFile(const File3& f)
{
    return std::string("[sound]\n{\nfilename = ") + f.name +
           "\nvolume = 1\npitch = 22050\nrandom = 0\nstreamed = " + std::to_string(f.streamed) +
           "\n3Dsound = " + std::to_string(f.is3D) + "\nlooping = " + std::to_string(f.looping) +
           "\npriority = 1\nItemsToCache = " + f.itemsToCache + "\nFrequencyScaling = 1\n" + f.extra + "}\n";
}

// The material has three cases: null leaves out the [general] block, an empty string writes the
// block without a name, and other text writes the name. The empty case is what tests a nameless
// variant.
std::string variant(const char* block, const char* material, const std::string& files)
{
    std::string text = std::string("[") + block + "]\n{\n";
    if (material) {
        text += std::string("[general]\n{\n") + (*material ? std::string("name = ") + material + "\n" : "") + "}\n";
    }
    return text + files + "}\n";
}

// With no properties the whole [properties] block is left out, which lets a test see the values a
// sound has without one.
std::string sound(const std::string& name, const std::string& variants, const char* properties = "")
{
    return "[" + name + "]\n{\n" + (*properties ? std::string("[properties]\n{\n") + properties + "}\n" : "") +
           variants + "}\n";
}

// A sound without a [default] block is refused, so tests about other variants or other faults put
// this one first.
const std::string kPlainDefault = variant("default", nullptr, soundFile({}));

// Materials default, metal (level 0) and glass (level 1); sound files a.wav, b.wav, c.wav.
class XSharedDBSoundTest : public ::testing::Test
{
protected:
    // The materials and wave files must exist before a category is loaded, since names of both are
    // checked then. The wave files are empty, and B.WAV is in capitals on purpose: scripts ask for
    // b.wav and must still find it.
    XSharedDBSoundTest()
    {
        m_db.write("Materials.txt", materialBlock("default") + materialBlock("metal") +
                                        materialBlock("glass", {{"AvailableInDetailLevels", "1"}}));
        for (const char* file : {"Sounds/a.wav", "Sounds/B.WAV", "Sounds/c.wav"}) {
            m_db.write(file, "");
        }
        m_materials = std::make_unique<X_SharedDBSurfaceMaterialContainer>(".", "Materials.txt");
    }

    // Writes one script but loads all of Sounds, so a script left there by an earlier call under
    // another name is loaded as well. The result is checked against m_materials.
    std::unique_ptr<X_SharedDBSoundCategoryContainer> load(const std::string& text,
                                                           const char* file = "Sounds/Test.txt")
    {
        m_db.write(file, text);
        return std::make_unique<X_SharedDBSoundCategoryContainer>("Sounds", *m_materials);
    }

    // Declared first, so the scratch database exists before the materials are read from it and is
    // destroyed after them.
    ScratchDatabase m_db;
    std::unique_ptr<X_SharedDBSurfaceMaterialContainer> m_materials;
};

// Returns a reference into the container, so the caller must keep the categories alive while using
// it.
const X_SharedDBSound& firstSound(const X_SharedDBSoundCategoryContainer& categories)
{
    return *categories.getItem(0)->getSoundContainer()->getItem(0);
}

TEST_F(XSharedDBSoundTest, variantsAreFoundPerMaterialAndWalkedInNameOrder)
{
    // The variants are written as default, Metal, glass but walked as default, glass, Metal. That
    // order ignores case: by plain character codes the capital M would come before both others.
    const auto categories = load(sound("Step", kPlainDefault + variant("material", "Metal", soundFile({"b.wav"})) +
                                                   variant("material", "glass", soundFile({"c.wav"}))));
    const X_SharedDBSoundCategory& category = *categories->find("test");
    EXPECT_EQ(category.getName(), "Test");
    const X_SharedDBSound& step = *category.getSoundContainer()->find("STEP");
    EXPECT_EQ(step.getVariant("metal")->getName(), "Metal");
    // A material with no variant of its own gets the default variant, not null.
    EXPECT_EQ(step.getVariant("stone")->getName(), "default");
    EXPECT_EQ(step.getVariant("metal")->getFile(0)->getFilename(), "b.wav") << "found on disk as B.WAV";
    ASSERT_EQ(step.getVariantCount(), 3);
    const char* order[] = {"default", "glass", "Metal"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(step.getVariantByIndex(i)->getName(), order[i]);
    }
    // One past the last of the three variants gives null, so a walk can end there.
    EXPECT_EQ(step.getVariantByIndex(3), nullptr);
    EXPECT_EQ(step.getID(), 0u) << "no properties block";
    EXPECT_EQ(step.getProbability(), 1.0f);
    EXPECT_FALSE(step.isAdultContent());
    EXPECT_EQ(step.getDirectory(), m_db.path() + "/Sounds");
    EXPECT_TRUE(categories->isResolved());
}

TEST_F(XSharedDBSoundTest, aVariantOfAMaterialAboveTheVariationLevelIsDropped)
{
    // The fixture has already loaded the materials, so the level set here is compared when the
    // sounds load. Glass has level 1, which is above 0.
    SettingScope level(&X_SharedDBSurfaceMaterial::getMaterialVariationLevel,
                       &X_SharedDBSurfaceMaterial::setMaterialVariationLevel, 0);
    const auto categories = load(sound("Step", kPlainDefault + variant("material", "glass", soundFile({"c.wav"}))));
    const X_SharedDBSound& step = firstSound(*categories);
    EXPECT_EQ(step.getVariantCount(), 1);
    // The name shows which variant came back: glass was dropped, so the default answers for it.
    EXPECT_EQ(step.getVariant("glass")->getName(), "default");
}

TEST_F(XSharedDBSoundTest, theVariationLimitKeepsTheFirstFilesAndScalesTheirCache)
{
    struct Row
    {
        int limit;
        int streamed;
        int kept;
        int itemsToCache;
    };
    // Each of the three files asks for 5 items. Keeping one of them gives 5 * 3 = 15, keeping two
    // gives 5 * 2 = 10, and keeping all three leaves 5, so the files that remain take over the
    // cache of those dropped.
    const Row rows[] = {
        {0, 0, 1, 15},                // a limit of 0 counts as 1
        {1, 0, 1, 15}, {2, 0, 2, 10}, // 3 / 2 = 1.5 rounds to 2
        {3, 0, 3, 5},  {1, 1, 3, 5},  // streamed variants keep every file
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "limit " << row.limit << (row.streamed ? ", streamed" : ""));
        // Lives for one row and is set before the load, because files are dropped and their cache
        // values scaled during loading.
        SettingScope limit(&X_SharedDBSoundVariant::getSoundVariationLimit,
                           &X_SharedDBSoundVariant::setSoundVariationLimit, row.limit);
        const int s = row.streamed;
        const auto categories = load(sound(
            "Step", variant("default", nullptr,
                            soundFile({"a.wav", "", s}) + soundFile({"b.wav", "", s}) + soundFile({"c.wav", "", s}))));
        const X_SharedDBSoundVariant& v = *firstSound(*categories).getVariant("default");
        ASSERT_EQ(v.getFileCount(), row.kept);
        EXPECT_EQ(v.getFile(0)->getFilename(), "a.wav");
        EXPECT_EQ(v.getFile(0)->getItemsToCache(), row.itemsToCache);
    }

    // One file kept of two doubles the value: past an int it is refused, never wrapped.
    SettingScope limit(&X_SharedDBSoundVariant::getSoundVariationLimit, &X_SharedDBSoundVariant::setSoundVariationLimit,
                       1);
    m_db.remove("Sounds/Test.txt");
    // Two files with one kept give a multiplier of 2, and 2000000000 * 2 = 4000000000 is above the
    // int maximum of 2147483647. The message must show the full product, not a wrapped one.
    const O_Exception* e = failureOf([&] {
        load(sound("Step", variant("default", nullptr,
                                   soundFile({"a.wav", "", 0, 0, 0, "2000000000"}) + soundFile({"b.wav"}))));
    });
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(isA<X_SharedDBException_ItemsToCacheOutOfRange>(e)) << e->getErrorMessage();
    EXPECT_NE(std::string(e->getErrorMessage()).find("(4000000000 with the variant's multiplier 2)"), std::string::npos)
        << e->getErrorMessage();
}

TEST(XSharedDBSoundVariantTest, theCacheMultiplierRoundsHalvesToEven)
{
    struct Row
    {
        int n, kept, multiplier;
    };
    // The halves tell the rounding rules apart: 1.5 gives 2, 2.5 gives 2 and 3.5 gives 4. Rounding
    // halves up would give 3 for 5 / 2, and cutting off would give 3 for 7 / 2. 7 / 3 is about
    // 2.33 and gives 2.
    for (const Row row : {Row{3, 2, 2}, Row{5, 2, 2}, Row{7, 2, 4}, Row{3, 1, 3}, Row{4, 4, 1}, Row{7, 3, 2}}) {
        EXPECT_EQ(X_SharedDBSoundVariant::itemsToCacheMultiplier(row.n, row.kept), row.multiplier)
            << row.n << " / " << row.kept;
    }
}

TEST_F(XSharedDBSoundTest, eachDefinitionErrorFailsWithItsText)
{
    struct Row
    {
        const char* name;
        std::string text;
        const char* file;
        bool (*isExpected)(const O_Exception*);
        std::string fragment;
    };
    // Marked as 3D with a falloff but no hotspot. A 3D sound needs both.
    const File3 falloffOnly{"a.wav", "falloff = 10\n", 0, 1};
    // Left as 2D, where even one of the two keys is an error.
    const File3 hotspot2D{"a.wav", "hotspot = 2.0\n"};
    // The two length rows sit one character above what is allowed for a category, and at 32 for a
    // sound. A material variant without a name counts as "default" and so clashes with the real
    // default block. The -1 row has a single file, hence the multiplier 1 in its text. In the last
    // row the only file is not a .txt, so the directory holds no category.
    const Row rows[] = {
        {"category name of 20 characters", sound("Step", kPlainDefault), "Sounds/TwentyCharacterNames.txt",
         isA<X_SharedDBException_NameTooLong>,
         "Sound Category identifier 'TwentyCharacterNames' is too long. The limit is 19 characters"},
        {"sound name of 32 characters", sound(std::string(32, 's'), kPlainDefault), "Sounds/Test.txt",
         isA<X_SharedDBException_NameTooLong>, "Sound Effect identifier '" + std::string(32, 's') + "'"},
        {"a material variant without name", sound("Step", kPlainDefault + variant("material", "", soundFile({}))),
         "Sounds/Test.txt", isA<X_SharedDBException_DuplicateSoundMaterial>,
         "Duplicate sound material \"default\" in \"[Step][material]\""},
        {"one material twice",
         sound("Step", kPlainDefault + variant("material", "Metal", soundFile({})) +
                           variant("material", "METAL", soundFile({}))),
         "Sounds/Test.txt", isA<X_SharedDBException_DuplicateSoundMaterial>, "Duplicate sound material \"METAL\""},
        {"looping with an id",
         sound("Loop", kPlainDefault + variant("material", "metal", soundFile({"b.wav", "", 0, 0, 1})), "id = 5\n"),
         "Sounds/Test.txt", isA<X_SharedDBException_LoopingSoundIDNonZero>,
         "Soundfile \"b.wav\" is looping but ID is not zero"},
        {"streamed and not streamed",
         sound("Mix", variant("default", nullptr, soundFile({"a.wav", "", 1}) + soundFile({}))), "Sounds/Test.txt",
         isA<X_SharedDBException_StreamingFlagInconsistent>,
         "Streaming flag must be consistent in sound variations (\"[Mix][default]\")"},
        {"file missing", sound("Step", variant("default", nullptr, soundFile({"gone.wav"}))), "Sounds/Test.txt",
         isA<X_SharedDBException_SoundFileDoesNotExist>,
         "Soundfile \"gone.wav\" defined in block\n[Step][default][sound] in SOUNDS\nNot found"},
        {"3D sound without hotspot", sound("Step", variant("default", nullptr, soundFile(falloffOnly))),
         "Sounds/Test.txt", isA<X_SharedDBException_NoFalloffOrHotspotDefinedFor3DSound>,
         "0 or no Falloff or Hotspot defined for 3D sound defined in block\n[Step][default][sound] in SOUNDS"},
        {"2D sound with hotspot", sound("Step", variant("default", nullptr, soundFile(hotspot2D))), "Sounds/Test.txt",
         isA<X_SharedDBException_FalloffOrHotspotDefinedFor2DSound>,
         "Falloff or Hotspot defined for 2D sound defined in block\n[Step][default][sound] in SOUNDS"},
        {"items to cache below 0", sound("Step", variant("default", nullptr, soundFile({"a.wav", "", 0, 0, 0, "-1"}))),
         "Sounds/Test.txt", isA<X_SharedDBException_ItemsToCacheOutOfRange>,
         "Test.txt: ItemsToCache -1 of soundfile \"a.wav\" (-1 with the variant's multiplier 1) is outside 0 to "
         "100000, defined in block\n[Step][default][sound] in SOUNDS"},
        {"unknown material", sound("Step", kPlainDefault + variant("material", "stone", soundFile({}))),
         "Sounds/Test.txt", isA<X_SharedDBException_UnknownMaterial>,
         "Material \"stone\" referenced by block\nStep in SOUNDS\nNot found in Database"},
        {"no default variant", sound("Step", variant("material", "metal", soundFile({}))), "Sounds/Test.txt",
         isA<O_ScriptException_BlockCount>, "[default] occurs 0 times"},
        {"a variant without files", sound("Step", variant("default", nullptr, "")), "Sounds/Test.txt",
         isA<O_ScriptException_BlockCount>, "[sound] occurs 0 times"},
        {"an empty category", "", "Sounds/Test.txt", isA<X_SharedDBException_DatabaseIncomplete>,
         "/Sounds/Test.txt\", database incomplete"},
        {"no category", "", "Sounds/readme.md", isA<X_SharedDBException_DatabaseIncomplete>,
         "There was nothing inside \"Sounds\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_db.remove("Sounds/Test.txt");
        // A load that throws must still return to the directory it started from.
        const std::os before = File.getCurrentDirectory();
        const O_Exception* e = failureOf([&] { load(row.text, row.file); });
        // Removed before the checks, because the next row loads the whole directory and would
        // otherwise meet this row's faulty script too.
        m_db.remove(row.file);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(row.isExpected(e)) << e->getErrorMessage();
        EXPECT_NE(std::string(e->getErrorMessage()).find(row.fragment), std::string::npos) << e->getErrorMessage();
        EXPECT_EQ(File.getCurrentDirectory(), before);
    }
}

TEST(XSharedDBSoundSampleTest, theSampleSoundsLoad)
{
    O_FileDirectoryChange in(sampleDatabase().c_str());
    const X_SharedDBSurfaceMaterialContainer materials(".", "Materials.txt");
    const X_SharedDBSoundCategoryContainer categories("Sounds", materials);
    const X_SharedDBSound* step = categories.find("Footsteps")->getSoundContainer()->find("Footstep");
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->getVariant("wood")->getFile(0)->getFilename(), "footstep_wood.wav");
    // Unless these files are streamed, both are there only while the variation limit in force is
    // at least 2.
    EXPECT_EQ(step->getVariant("default")->getFileCount(), 2);
    const X_SharedDBSound* impact = categories.find("World")->getSoundContainer()->find("Impact");
    for (const char* material : {"concrete", "metal", "wood", "glass", "water"}) {
        // A missing variant would return the default one, so comparing the name proves that each
        // material has its own.
        EXPECT_EQ(impact->getVariant(material)->getName(), material);
    }
    EXPECT_NE(categories.find("Weapons")->getSoundContainer()->find("PistolShot"), nullptr);
}
} // namespace
