/*
 * Loads levels against the sample shared database and checks that the names in them are resolved,
 * or refused when the database lacks them. The suite owns one database, and each level that uses
 * it gets a plain pointer, so the levels, all local to their tests, are gone before the suite
 * releases it. level() supplies a description with valid names, which the tests write to a file as
 * it is or after breaking some of them. The last test loads broken names without a database to
 * show that the check depends on it.
 */
#include "leveldb/X_LevelDBCharacter.h"
#include "leveldb/X_LevelDBLevel.h"
#include "leveldb/X_LevelDBLevelItem.h"
#include "leveldb/X_LevelDBMaterial.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBSurfaceMaterial.h"
#include "tests/leveldb/LevelTestSupport.h"
#include "tools/levelwriter/LevelWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace {
using namespace leveltest;
namespace lw = levelwriter;

// The sample shared database of content/, loaded once for the suite.
class XLevelDBSharedDBTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, which is why the database is a static member:
    // the test framework makes a new fixture object for each test.
    static void SetUpTestSuite() { s_db = std::make_unique<X_SharedDB>(DF_CONTENT_DIR "/data/SharedDB"); }
    static void TearDownTestSuite() { s_db.reset(); }

    // The sample level with characters, level items and categories naming the sample database's entries in
    // other letter cases.
    static lw::LevelDesc level()
    {
        lw::LevelDesc desc = lw::makeSampleLevel();
        // Boss comes before Hero, as Concrete comes before WOOD below, because containers write in
        // key order and a test compares the written bytes with the file.
        desc.characters = {{{"Boss", {}, {}, 1, ""}, "THUG", {"Boss->C_Say(Hello);"}, {}, {}, {}, {}},
                           {{"Hero", {}, {}, 0, ""}, "player", {}, {}, {}, {}, {}}};
        desc.levelItems = {{{"Medkit", {}, {}, 0, ""}, "health", {}}, {{"Clip", {}, {}, 1, ""}, "PistolAmmo", {}}};
        // Puts Clip before Medkit for the same key order. Both elements are copied into the new
        // list before it replaces the old one. From here on index 1 is Medkit, which the
        // missing-name rows rely on.
        desc.levelItems = {desc.levelItems[1], desc.levelItems[0]};
        desc.materials.categories = {{"Concrete", {}}, {"WOOD", {}}};
        return desc;
    }

    static std::unique_ptr<X_SharedDB> s_db;
};

std::unique_ptr<X_SharedDB> XLevelDBSharedDBTest::s_db;

TEST_F(XLevelDBSharedDBTest, namesAreFoundRegardlessOfLetterCaseAndCategoriesLinked)
{
    NamedFile file("checked.lvl", [](O_MemoryFile& f) { lw::writeLevel(f, level()); });
    X_LevelDBLevel db(s_db.get());
    db.load(file.file());
    EXPECT_EQ(db.getSharedDB(), s_db.get());
    const X_LevelDBMaterialCategory* wood = db.getMaterialContainer()->find("wood");
    ASSERT_NE(wood, nullptr);
    ASSERT_NE(wood->getSurfaceMaterial(), nullptr);
    // The link leads to the database's own entry, spelled "wood", while the level's key stays
    // "WOOD".
    EXPECT_EQ(wood->getSurfaceMaterial()->getName(), "wood");
    // The skin keeps the spelling of the file; matching it with the database does not rewrite it.
    // The byte comparison at the end depends on this.
    EXPECT_EQ(db.getCharacterContainer()->find("boss")->getSkinName(), "THUG");
    EXPECT_EQ(db.getCharacterContainer()->find("Boss")->getFirstMessageList(),
              X_LevelDBMessageList{"Boss->C_Say(Hello);"});
    EXPECT_EQ(db.getLevelItemContainer()->find("medkit")->getItemName(), "health");

    O_MemoryFile out;
    db.write(out);
    EXPECT_EQ(bytesOf(out), file.bytes());
}

TEST_F(XLevelDBSharedDBTest, theSampleLevelLoadsAgainstTheSampleDatabaseAndWritesTheSameBytes)
{
    NamedFile file("sample.lvl", [](O_MemoryFile& f) { lw::writeLevel(f, lw::makeSampleLevel()); });
    X_LevelDBLevel db(s_db.get());
    VerboseCapture quiet;
    db.load(file.file());
    const X_LevelDBMaterial* grate = db.getMaterialContainer()->findMaterial("metal", "Grate");
    ASSERT_NE(grate, nullptr);
    // The link is set on the material itself, so its category in the database can be reached
    // without going through the level's category.
    ASSERT_NE(grate->getSharedDBCategory(), nullptr);
    EXPECT_EQ(grate->getSharedDBCategory()->getName(), "metal");
    O_MemoryFile out;
    db.save(out);
    EXPECT_EQ(bytesOf(out), file.bytes());
}

TEST_F(XLevelDBSharedDBTest, missingNamesStopTheLoadAtTheFirstInKeyOrder)
{
    struct Row
    {
        const char* name;
        std::function<void(lw::LevelDesc&)> change;
        // Exceptions are thrown as pointers to a common base, so a row recognises its type by a
        // dynamic_cast that gives null for another type.
        std::function<bool(O_Exception*)> isExpected;
        const char* text;
    };
    // In the first row both skins are unknown and the file order is Hero (Ghost), Boss (Zombie).
    // The message must name Zombie, so the names are checked in the container's key order and not
    // while the records come in. The empty skin shows that '' gets no exemption. In the other rows
    // a single name is wrong.
    const Row kRows[] = {
        {"unknown skins",
         [](lw::LevelDesc& s) {
             s.characters[0].skinName = "Zombie";
             s.characters[1].skinName = "Ghost";
             std::swap(s.characters[0], s.characters[1]); // Hero (Ghost) first in the file, Boss first by key
         },
         [](O_Exception* e) { return dynamic_cast<X_LevelDBException_InvalidCharacter*>(e) != nullptr; },
         "X_LevelDBCharacterContainer: Character skin 'Zombie' not found in X_SharedDB!"},
        {"empty skin", [](lw::LevelDesc& s) { s.characters[1].skinName = ""; },
         [](O_Exception* e) { return dynamic_cast<X_LevelDBException_InvalidCharacter*>(e) != nullptr; },
         "Character skin '' not found"},
        {"unknown level item", [](lw::LevelDesc& s) { s.levelItems[1].itemName = "Shield"; },
         [](O_Exception* e) { return dynamic_cast<X_LevelDBException_InvalidLevelItem*>(e) != nullptr; },
         "X_LevelDBLevelItemContainer: LevelItem 'Shield' not found in X_SharedDB!"},
        {"unknown category", [](lw::LevelDesc& s) { s.materials.categories[0].key = "Marble"; },
         [](O_Exception* e) { return dynamic_cast<X_LevelDBException_InvalidCategory*>(e) != nullptr; },
         "X_LevelDBMaterialContainer: Material category 'Marble' not found in X_SharedDB!"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        // A fresh description for each row keeps the changes of one row from reaching the next.
        lw::LevelDesc desc = level();
        row.change(desc);
        NamedFile file("levels/named.lvl", [&](O_MemoryFile& f) { lw::writeLevel(f, desc); });
        try {
            X_LevelDBLevel db(s_db.get());
            db.read(file.file());
            // ADD_FAILURE records the failure without leaving the test, so the remaining rows
            // still run.
            ADD_FAILURE() << "nothing was thrown";
        } catch (O_Exception* e) {
            EXPECT_TRUE(row.isExpected(e)) << e->getErrorMessage();
            const std::string text = e->getErrorMessage();
            EXPECT_NE(text.find("named.lvl: "), std::string::npos) << text;
            EXPECT_NE(text.find(row.text), std::string::npos) << text;
        }
    }
}

TEST_F(XLevelDBSharedDBTest, withoutASharedDatabaseAnyNameIsAccepted)
{
    lw::LevelDesc desc = level();
    desc.characters[0].skinName = "Zombie";
    desc.levelItems[0].itemName = "Shield";
    desc.materials.categories[0].key = "Marble";
    NamedFile file("unchecked.lvl", [&](O_MemoryFile& f) { lw::writeLevel(f, desc); });
    // Without a database there is nothing to compare names with, so the same kinds of wrong name
    // that stop the load above are accepted here.
    X_LevelDBLevel db;
    db.read(file.file());
    // The category itself is found; only its link to a surface material stays null, so callers
    // have to allow for null in such a level.
    EXPECT_EQ(db.getMaterialContainer()->find("Marble")->getSurfaceMaterial(), nullptr);
    EXPECT_EQ(db.getCharacterContainer()->getCount(), 2);
}
} // namespace
