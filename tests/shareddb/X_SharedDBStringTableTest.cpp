/*
 * Loads string tables from small scripts and checks how texts are found, how long they may be and
 * what remains after a failed load. A table is read when it is constructed and can be read again
 * through load; a lookup of an unknown identifier throws. Apart from the sample, each script is
 * written to a scratch database just before the table that reads it.
 */
#include "shareddb/X_SharedDBStringTable.h"
#include "tests/shareddb/SharedDBTestSupport.h"

#include "O_File.h"
#include "O_Script.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {
TEST(XSharedDBStringTableTest, theSampleHoldsTheSaveGamePrefixes)
{
    O_FileDirectoryChange in(sampleDatabase().c_str());
    const X_SharedDBStringTable table("StringTable.txt");
    EXPECT_STREQ(table.getString("QuickSaveGameDescriptionPrefix"), "Quick save - ");
    EXPECT_STREQ(table.getString("AutoSaveGameDescriptionPrefix"), "Auto save - ");
}

TEST(XSharedDBStringTableTest, identifiersAreFoundInAnyCaseAndTheLaterBlockWins)
{
    ScratchDatabase db;
    // NewGame and NEWGAME are one identifier, so three blocks give a count of two and the later
    // text replaces the earlier. The empty text is a real entry and is returned as "", unlike an
    // unknown identifier.
    db.write("StringTable.txt", "[NewGame]\n{\nString = Start\n}\n[Empty]\n{\nString = \"\"\n}\n"
                                "[NEWGAME]\n{\nString = \"Begin again\"\n}\n");
    const X_SharedDBStringTable table("StringTable.txt");
    EXPECT_EQ(table.getCount(), 2);
    for (const char* asked : {"NewGame", "NEWGAME", "newgame"}) {
        EXPECT_STREQ(table.getString(asked), "Begin again") << asked;
    }
    EXPECT_STREQ(table.getString("empty"), "");
}

TEST(XSharedDBStringTableTest, anUnknownIdentifierIsReportedAsAsked)
{
    ScratchDatabase db;
    db.write("StringTable.txt", "[NewGame]\n{\nString = Start\n}\n");
    const X_SharedDBStringTable table("StringTable.txt");
    expectFailure<X_SharedDBException_UndefinedStringIdentifier>(
        [&] { table.getString("LoadGame"); }, {"Undefined string identifier \"LoadGame\" in file \"StringTable.txt\""});
}

TEST(XSharedDBStringTableTest, aTextOfTheFullLengthKeepsItsEndAndALongerOneIsRefused)
{
    ScratchDatabase db;
    // Exactly the limit, which is still allowed. The second script adds a single b and must fail.
    const std::string full(X_SharedDBStringTable::kMaxText, 'a');
    db.write("StringTable.txt", "[Full]\n{\nString = " + full + "\n}\n");
    const X_SharedDBStringTable table("StringTable.txt");
    EXPECT_EQ(std::string(table.getString("full")), full);

    db.write("StringTable.txt", "[TooLong]\n{\nString = " + full + "b\n}\n");
    expectFailure<O_ScriptException_ValueTooLong>([] { X_SharedDBStringTable t("StringTable.txt"); },
                                                  {"StringTable.txt", "[TooLong]", "\"String\""});
}

// The old texts go only once the new file has opened; what was read before a fault stays with the unloaded table.
TEST(XSharedDBStringTableTest, aFailedLoadKeepsTheTextsHeldWhenItFailed)
{
    struct Row
    {
        const char* name;
        const char* file;
        bool (*isExpected)(const O_Exception*);
        // Null in either column means that the identifier must no longer be found.
        const char* keptA;
        const char* keptB;
    };
    // Missing.txt cannot be opened, so A survives and B never arrives. Broken.txt opens, which
    // drops A; then B is read, and C fails for want of its String key, leaving B.
    const Row rows[] = {
        {"a file that does not exist", "Missing.txt", isA<O_FileException_NotFound>, "a", nullptr},
        {"a block without its text", "Broken.txt", isA<O_ScriptException_MissingKey>, nullptr, "b"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDatabase db;
        db.write("StringTable.txt", "[A]\n{\nString = a\n}\n");
        db.write("Broken.txt", "[B]\n{\nString = b\n}\n[C]\n{\n}\n");
        X_SharedDBStringTable table("StringTable.txt");
        const O_Exception* e = failureOf([&] { table.load(row.file); });
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(row.isExpected(e)) << e->getErrorMessage();
        EXPECT_NE(std::string(e->getErrorMessage()).find(row.file), std::string::npos) << e->getErrorMessage();
        // Both failures leave the table marked as not loaded, even though getString still answers
        // for the texts it holds.
        EXPECT_FALSE(table.isLoaded());
        for (const auto& kept : {std::pair{"A", row.keptA}, std::pair{"B", row.keptB}}) {
            const char* identifier = kept.first;
            const char* text = kept.second;
            if (text) {
                EXPECT_STREQ(table.getString(identifier), text) << identifier;
            } else {
                EXPECT_NE(failureOf([&] { table.getString(identifier); }), nullptr) << identifier << " was dropped";
            }
        }
    }
}
} // namespace
