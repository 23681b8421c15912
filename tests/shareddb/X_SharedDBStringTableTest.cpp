#include "shareddb/X_SharedDBStringTable.h"
#include "tests/shareddb/SharedDBTestSupport.h"

#include "O_Script.h"

#include <gtest/gtest.h>

#include <string>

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
    const std::string full(X_SharedDBStringTable::kMaxText, 'a');
    db.write("StringTable.txt", "[Full]\n{\nString = " + full + "\n}\n");
    const X_SharedDBStringTable table("StringTable.txt");
    EXPECT_EQ(std::string(table.getString("full")), full);

    db.write("StringTable.txt", "[TooLong]\n{\nString = " + full + "b\n}\n");
    expectFailure<O_ScriptException_ValueTooLong>([] { X_SharedDBStringTable t("StringTable.txt"); },
                                                  {"StringTable.txt", "[TooLong]", "\"String\""});
}

TEST(XSharedDBStringTableTest, aFailedLoadLeavesNoTexts)
{
    ScratchDatabase db;
    db.write("StringTable.txt", "[A]\n{\nString = a\n}\n");
    X_SharedDBStringTable table("StringTable.txt");
    db.write("Broken.txt", "[B]\n{\nString = b\n}\n[C]\n{\n}\n");
    expectFailure<O_ScriptException_MissingKey>([&] { table.load("Broken.txt"); }, {"Broken.txt", "\"String\""});
    EXPECT_FALSE(table.isLoaded());
    EXPECT_EQ(table.getCount(), 0);
}
} // namespace
