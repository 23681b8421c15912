/*
 * Reads ObligatoryIndices.txt, which holds one WeaponSpecific block and any number of Obligatory
 * blocks, and checks the indices and the reported errors. The object loads in its constructor, so
 * the text is written first and the getters are compared afterwards. Errors come from the script
 * layer as block count, missing key or bad value exceptions.
 */
#include "shareddb/X_SharedDBObligatoryIndices.h"
#include "tests/shareddb/SharedDBTestSupport.h"

#include "O_Script.h"

#include <gtest/gtest.h>

namespace {
// A complete valid block that the tests combine with other text. Its six values all differ, so a
// getter returning a neighbouring index would be noticed.
const char* const kWeaponSpecific = "[WeaponSpecific]\n{\nFirstShootIndex = 300\nFirstShootLowIndex = 320\n"
                                    "FirstShootHighIndex = 340\nFirstReloadIndex = 360\nFirstDiscardIndex = 380\n"
                                    "FirstModeSwitchIndex = 400\n}\n";

TEST(XSharedDBObligatoryIndicesTest, indicesKeepFileOrderWithDuplicates)
{
    ScratchDatabase db;
    // The weapon block sits between the Obligatory blocks and their names vary in case. The result
    // must still be 5, 1, 5 with a count of 3: the list is neither sorted nor freed of duplicates,
    // and the block in between does not break it.
    db.write("ObligatoryIndices.txt", std::string("[Obligatory]\n{\nindex = 5\n}\n") + kWeaponSpecific +
                                          "[obligatory]\n{\nindex = 1\n}\n[OBLIGATORY]\n{\nindex = 5\n}\n");
    const X_SharedDBObligatoryIndices o("ObligatoryIndices.txt");
    ASSERT_EQ(o.getCount(), 3);
    EXPECT_EQ(o.getObligatoryIndex(0), 5);
    EXPECT_EQ(o.getObligatoryIndex(1), 1);
    EXPECT_EQ(o.getObligatoryIndex(2), 5);
    EXPECT_EQ(o.getFirstShootIndex(), 300);
    EXPECT_EQ(o.getFirstShootLowIndex(), 320);
    EXPECT_EQ(o.getFirstShootHighIndex(), 340);
    EXPECT_EQ(o.getFirstReloadIndex(), 360);
    EXPECT_EQ(o.getFirstDiscardIndex(), 380);
    EXPECT_EQ(o.getFirstModeSwitchIndex(), 400);
}

TEST(XSharedDBObligatoryIndicesTest, theWeaponSpecificBlockAloneIsEnough)
{
    ScratchDatabase db;
    db.write("ObligatoryIndices.txt", kWeaponSpecific);
    const X_SharedDBObligatoryIndices o("ObligatoryIndices.txt");
    // No Obligatory block is a valid state, unlike a missing WeaponSpecific block, so a count of 0
    // must not be taken for a failed load.
    EXPECT_EQ(o.getCount(), 0);
    EXPECT_TRUE(o.isLoaded());
}

TEST(XSharedDBObligatoryIndicesTest, theSampleLoads)
{
    O_FileDirectoryChange in(sampleDatabase().c_str());
    const X_SharedDBObligatoryIndices o("ObligatoryIndices.txt");
    // The sample's exact numbers are left open, so its indices can change without breaking the
    // test as long as they stay above 0.
    EXPECT_GT(o.getCount(), 0);
    EXPECT_GT(o.getFirstShootIndex(), 0);
}

TEST(XSharedDBObligatoryIndicesTest, aWrongFileIsReportedByTheScript)
{
    struct Row
    {
        const char* name;
        std::string text;
        bool (*isExpected)(const O_Exception*);
        const char* fragment;
    };
    // WeaponSpecific must occur exactly once, so 0 and 2 are both refused. An Obligatory block may
    // be absent, but one that is present needs its index key, and the index -1 is refused as a bad
    // value.
    const Row rows[] = {
        {"two WeaponSpecific blocks", std::string(kWeaponSpecific) + kWeaponSpecific, isA<O_ScriptException_BlockCount>,
         "[weaponspecific] occurs 2 times"},
        {"no WeaponSpecific block", "[Obligatory]\n{\nindex = 1\n}\n", isA<O_ScriptException_BlockCount>,
         "[weaponspecific] occurs 0 times"},
        {"an index missing", std::string("[Obligatory]\n{\n}\n") + kWeaponSpecific, isA<O_ScriptException_MissingKey>,
         "key \"index\" missing"},
        {"a negative index", std::string("[Obligatory]\n{\nindex = -1\n}\n") + kWeaponSpecific,
         isA<O_ScriptException_BadValue>, "\"index\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDatabase db;
        db.write("ObligatoryIndices.txt", row.text);
        // The object is built inside the lambda so that its exception reaches failureOf, which
        // hands it back for the checks.
        const O_Exception* e = failureOf([] { X_SharedDBObligatoryIndices o("ObligatoryIndices.txt"); });
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(row.isExpected(e)) << e->getErrorMessage();
        EXPECT_NE(std::string(e->getErrorMessage()).find(row.fragment), std::string::npos) << e->getErrorMessage();
        EXPECT_NE(std::string(e->getErrorMessage()).find("ObligatoryIndices.txt"), std::string::npos);
    }
}
} // namespace
