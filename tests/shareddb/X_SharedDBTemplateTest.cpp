/*
 * Checks the keyed item container, the short-name key, the file-name helpers and the per-material
 * variants against small databases written for the tests. The container tests load a counting item
 * either from the blocks of one script or from the text files of a directory, then look at order,
 * look-up and the state after unloading or failing. The live count is static and so shared by
 * these tests, which means a leaked item would also upset a later one. The variant tests get fresh
 * materials and variants from their fixture, because the level check removes entries.
 */
#include "shareddb/X_SharedDBTemplate.h"
#include "shareddb/X_SharedDBMaterialVariants.h"
#include "shareddb/X_SharedDBName.h"
#include "shareddb/X_SharedDBSurfaceMaterial.h"
#include "shareddb/X_SharedDBUtility.h"
#include "tests/shareddb/SharedDBTestSupport.h"

#include "O_Memory.h"
#include "O_Script.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
// An item that counts its live instances and fails when its block or file says "fail = 1".
class CountedItem
{
public:
    // The live count rises only after readFail has returned. When that throws, the object was
    // never completed, so its destructor does not run and the count stays balanced. The item keeps
    // the address of the directory, not a copy, so the string passed in must outlive it.
    CountedItem(O_Script& script, const std::os& directory) : m_name(script.getBlockName()), m_directory(&directory)
    {
        readFail(script);
        ++sm_live;
    }
    explicit CountedItem(const std::os& fileName) : m_name(X_SharedDBFileItemName(fileName))
    {
        O_Script script(fileName.c_str());
        readFail(script);
        ++sm_live;
    }
    ~CountedItem() { --sm_live; }

    const std::os& getName() const { return m_name; }
    const std::os* getDirectory() const { return m_directory; }

    static int sm_live;

private:
    static void readFail(O_Script& script)
    {
        // The third field is the value for an absent key, so a block with an empty body gives 0
        // and loads. The empty last entry ends the table.
        int fail = 0;
        const O_Script::Variables table[] = {{"fail", &fail, "0", O_Script::t_int}, {}};
        script.parse(table, false);
        if (fail) {
            O_Exception::raise<X_SharedDBException_NameTooLong>("item asked to fail");
        }
    }

    std::os m_name;
    const std::os* m_directory = nullptr;
};
int CountedItem::sm_live = 0;

using Container = X_SharedDBTemplate<CountedItem>;

TEST(XSharedDBTemplateTest, scriptItemsKeepBlockOrderAndAreFoundInAnyCase)
{
    ScratchDatabase db;
    db.write("Weapons/Weapons.txt", "[Pistol]\n{\n}\n[rifle]\n{\n}\n[Knife]\n{\n}\n");
    const std::os before = File.getCurrentDirectory();
    Container c;
    c.loadFromScript("Weapons", "Weapons.txt");

    EXPECT_EQ(File.getCurrentDirectory(), before);
    ASSERT_EQ(c.getCount(), 3);
    EXPECT_EQ(c.getItem(1)->getName(), "rifle");
    EXPECT_EQ(c.getDirectory(), File.getFullPathName("Weapons"));
    // Addresses are compared, not text, so getDirectory must give a reference to one string that
    // stays put while the items live.
    EXPECT_EQ(c.getItem(2)->getDirectory(), &c.getDirectory()) << "items share the container's directory";
    EXPECT_NE(c.getScript(), nullptr);
    int index = -1;
    EXPECT_TRUE(c.findIndex("pistol", index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(c.findIndex("RIFLE", index));
    EXPECT_EQ(index, 1);
    index = 7;
    EXPECT_FALSE(c.findIndex("bow", index));
    EXPECT_EQ(index, 7) << "an absent name leaves the index alone";
    EXPECT_EQ(c.find("KNIFE"), c.getItem(2));

    c.unload();
    EXPECT_EQ(c.getCount(), 0);
    EXPECT_EQ(c.getScript(), nullptr);
    EXPECT_EQ(CountedItem::sm_live, 0);
}

TEST(XSharedDBTemplateTest, directoryItemsStandInCaseInsensitiveNameOrderAndTheLaterNamesakeWins)
{
    ScratchDatabase db;
    // Six files give five items: the extension matches in any case, notes.md is passed over, and
    // guard.txt.txt is cut at its first .txt.
    db.write("Skins/b.txt", "");
    db.write("Skins/A.TXT", "");
    db.write("Skins/c.Txt", "");
    db.write("Skins/notes.md", "");
    db.write("Skins/Guard.txt", "");
    db.write("Skins/guard.txt.txt", ""); // also named "guard"
    Container c;
    c.loadFromDirectory("Skins");

    ASSERT_EQ(c.getCount(), 5);
    const char* expected[] = {"A", "b", "c", "Guard", "guard"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(c.getItem(i)->getName(), expected[i]);
    }
    int index = -1;
    EXPECT_TRUE(c.findIndex("GUARD", index));
    EXPECT_EQ(index, 4) << "both namesakes stay; the later is found";
    EXPECT_EQ(c.getDirectory(), "");
    EXPECT_EQ(c.getScript(), nullptr);
}

// One faulty source and the failure it must cause. The test asks for "Weapons" or
// "Weapons/Weapons.txt" whatever file the row writes, so a row that writes Weapons/Other.txt or
// Other/A.txt stands for a missing source.
struct BrokenSource
{
    const char* name;
    const char* file;
    // A literal is split after \x1b when a c or C follows: both are hex digits and would otherwise
    // be read as part of the escape.
    const char* text;
    bool fromDirectory;
    bool goodItemFirst; // a good file item that loads before the fault
    bool (*isExpected)(const O_Exception*);
    const char* fragment;
};

const BrokenSource kBrokenSources[] = {
    {"script without blocks", "Weapons/Weapons.txt", "# nothing\n", false, false,
     isA<X_SharedDBException_DatabaseIncomplete>,
     "There was nothing inside \"Weapons/Weapons.txt\", database incomplete"},
    {"names equal but for case", "Weapons/Weapons.txt", "[Pistol]\n{\n}\n[Uzi]\n{\n}\n[PISTOL]\n{\n}\n", false, false,
     isA<X_SharedDBException_DuplicateEntry>, "Duplicate entry \"Pistol\" in script \"Weapons.txt\""},
    {"names with a control byte equal but for case", "Weapons/Weapons.txt",
     "[Bad\x1b"
     "c]\n{\n}\n[BAD\x1b"
     "C]\n{\n}\n",
     false, false, isA<X_SharedDBException_DuplicateEntry>, "Duplicate entry \"Bad\\x1bc\" in script \"Weapons.txt\""},
    {"third item fails", "Weapons/Weapons.txt", "[A]\n{\n}\n[B]\n{\n}\n[C]\n{\nfail = 1\n}\n[D]\n{\n}\n", false, false,
     isA<X_SharedDBException_NameTooLong>, "item asked to fail"},
    {"script missing", "Weapons/Other.txt", "[A]\n{\n}\n", false, false, isA<O_FileException_NotFound>, "Weapons.txt"},
    {"script broken", "Weapons/Weapons.txt", "[A]\n{\n", false, false, isA<O_ScriptException_Syntax>, "Weapons.txt"},
    {"directory without txt files", "Weapons/readme.md", "", true, false, isA<X_SharedDBException_DatabaseIncomplete>,
     "There was nothing inside \"Weapons\""},
    {"directory item fails", "Weapons/Zed.txt", "fail = 1\n", true, true, isA<X_SharedDBException_NameTooLong>,
     "item asked to fail"},
    {"directory missing", "Other/A.txt", "", true, false, isA<O_FileException_NotFound>, "Weapons"},
};

TEST(XSharedDBTemplateTest, aFailedLoadLeavesNothingBehindAndTheDirectoryRestored)
{
    for (const BrokenSource& row : kBrokenSources) {
        SCOPED_TRACE(row.name);
        ScratchDatabase db;
        // Aaa.txt sorts before Zed.txt, so one item is already alive when the second fails and has
        // to be released again.
        if (row.goodItemFirst) {
            db.write("Weapons/Aaa.txt", "");
        }
        db.write(row.file, row.text);
        const std::os before = File.getCurrentDirectory();
        Container c;
        const O_Exception* e = failureOf([&] {
            if (row.fromDirectory) {
                c.loadFromDirectory("Weapons");
            } else {
                c.loadFromScript("Weapons", "Weapons.txt");
            }
        });
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(row.isExpected(e)) << e->getErrorMessage();
        EXPECT_NE(std::string(e->getErrorMessage()).find(row.fragment), std::string::npos) << e->getErrorMessage();
        EXPECT_FALSE(c.isLoaded());
        EXPECT_EQ(c.getCount(), 0);
        EXPECT_EQ(c.getScript(), nullptr);
        EXPECT_TRUE(c.getNameMap().empty());
        // The container is still in scope, so a zero here means the failed load itself destroyed
        // the items, as with A and B when C fails.
        EXPECT_EQ(CountedItem::sm_live, 0);
        EXPECT_EQ(File.getCurrentDirectory(), before);
    }
}

TEST(XSharedDBTemplateTest, fileItemsAreNamedUpToTheFirstTxtOfTheFileName)
{
    struct Row
    {
        const char* file;
        const char* fullPath;
        const char* name;
        const char* dataDirectory;
    };
    // The cut is made at the first .txt of the file name, not at the last extension, so a.txt.bak
    // gives a. A .txt in a parent directory must not count: old.txt.d stays whole in the third
    // row.
    const Row rows[] = {
        {"Hero.txt", "/db/Skeletons/Hero.txt", "Hero", "/db/Skeletons/Hero"},
        {"GUARD.TXT", "/db/Skins/GUARD.TXT", "GUARD", "/db/Skins/GUARD"},
        {"Guard.txt", "/db/old.txt.d/Skins/Guard.txt", "Guard", "/db/old.txt.d/Skins/Guard"},
        {"a.txt.bak", "/db/Skins/a.txt.bak", "a", "/db/Skins/a"},
        {"plain", "/db/Skins/plain", "plain", "/db/Skins/plain"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        EXPECT_EQ(X_SharedDBFileItemName(row.file), row.name);
        EXPECT_EQ(X_SharedDBDataDirectory(row.fullPath), row.dataDirectory);
    }
}

TEST(XSharedDBTemplateTest, aKeyCopiesShortNamesWithoutAllocating)
{
    X_SharedDBName key;
    const std::os name(32, 'n');
    // Read after the 32-character string has been built, so that its own allocation is not
    // counted.
    const std::int64_t before = O_Memory::getNewCount();
    key.assign(name);
    key.assignText("Pistol");
    EXPECT_EQ(O_Memory::getNewCount(), before);
    EXPECT_EQ(key, "Pistol");
    key.assign(name);
    EXPECT_NE(key.data(), name.data()) << "the key keeps its own buffer";
    key.assignText(nullptr);
    EXPECT_EQ(key, "");
}

struct Variant
{
    explicit Variant(std::string n) : name(std::move(n)) {}
    std::string name;
};

class XSharedDBMaterialVariantsTest : public ::testing::Test
{
protected:
    XSharedDBMaterialVariantsTest()
    {
        // Metal needs variation level 1 and glass level 2. The variants below spell these two
        // names differently and are inserted out of order, which lets the tests see both case
        // folding and sorting.
        m_db.write("Materials.txt",
                   materialBlock("default") + materialBlock("Metal", {{"AvailableInDetailLevels", "1"}}) +
                       materialBlock("glass", {{"AvailableInDetailLevels", "2"}}) + materialBlock("wood"));
        m_materials = std::make_unique<X_SharedDBSurfaceMaterialContainer>(".", "Materials.txt");
        for (const char* name : {"wood", "default", "METAL", "Glass"}) {
            m_variants.insert(name, std::make_unique<Variant>(name));
        }
    }

    ScratchDatabase m_db;
    std::unique_ptr<X_SharedDBSurfaceMaterialContainer> m_materials;
    X_SharedDBMaterialVariants<Variant> m_variants;
};

TEST_F(XSharedDBMaterialVariantsTest, aMaterialWithoutItsOwnVariantGetsTheDefault)
{
    EXPECT_EQ(m_variants.find("metal")->name, "METAL");
    EXPECT_EQ(m_variants.find("stone")->name, "default");
    EXPECT_EQ(m_variants.find("")->name, "default");
}

TEST_F(XSharedDBMaterialVariantsTest, walkingByIndexFollowsCaseInsensitiveNameOrder)
{
    const char* order[] = {"default", "Glass", "METAL", "wood"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m_variants.getByIndex(i)->name, order[i]);
    }
    // An index outside 0 to 3 gives null; the default stands in for an unknown name, not for a bad
    // index.
    EXPECT_EQ(m_variants.getByIndex(4), nullptr);
    EXPECT_EQ(m_variants.getByIndex(-1), nullptr);
    // The requests go 2, 1, 1, 3, that is forward, back, repeated and forward again, so a result
    // that depended on the previous call would show.
    EXPECT_EQ(m_variants.getByIndex(2)->name, "METAL") << "a jump walks from the start";
    EXPECT_EQ(m_variants.getByIndex(1)->name, "Glass");
    EXPECT_EQ(m_variants.getByIndex(1)->name, "Glass") << "asking twice stays put";
    EXPECT_EQ(m_variants.getNameByIndex(3), "wood");
}

TEST_F(XSharedDBMaterialVariantsTest, theCheckDropsMaterialsAboveTheVariationLevel)
{
    // The level is a static setting that other tests would inherit, so it is changed for this
    // scope only. At 1, glass with its 2 is dropped and Metal with its 1 stays, leaving three of
    // four.
    SettingScope level(&X_SharedDBSurfaceMaterial::getMaterialVariationLevel,
                       &X_SharedDBSurfaceMaterial::setMaterialVariationLevel, 1);
    m_variants.checkMaterials(*m_materials, "Spark in PARTICLES");
    EXPECT_EQ(m_variants.getCount(), 3);
    EXPECT_EQ(m_variants.find("glass")->name, "default") << "the dropped material falls back";
    EXPECT_EQ(m_variants.find("metal")->name, "METAL");
    // Index 1 was Glass before the check; METAL moves up, so an index must not be kept across
    // checkMaterials.
    EXPECT_EQ(m_variants.getByIndex(1)->name, "METAL");
}

TEST_F(XSharedDBMaterialVariantsTest, anEntryNamingNoMaterialFails)
{
    m_variants.insert("stone", std::make_unique<Variant>("stone"));
    expectFailure<X_SharedDBException_UnknownMaterial>(
        [&] { m_variants.checkMaterials(*m_materials, "Spark in PARTICLES"); },
        {"Material \"stone\" referenced by block\nSpark in PARTICLES\nNot found in Database"});
}
} // namespace
