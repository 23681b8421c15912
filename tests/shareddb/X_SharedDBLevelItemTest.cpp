/*
 * Checks that level items are read with their trigger values, weapon rules and pickup messages.
 * Here an item is a whole file in Level_Items, not a block in a shared script: the container gets
 * just the folder, and the file name without .txt becomes the item's name. The error cases write
 * one faulty Crate.txt and examine the exception.
 */
#include "shareddb/X_SharedDBLevelItem.h"
#include "tests/shareddb/SharedDBTestSupport.h"

#include "O_Script.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Returns a complete file with no outer name block. `properties` adds optional keys to the
// required two, and `cantPickup` replaces the last block, so an empty string removes it.
std::string item(const std::string& properties, const std::string& cantPickup = "[OnCantPickup]\n{\n}\n")
{
    return "[properties]\n{\nTriggerRadius = 0.5\nCantPickupMessagesTimeout = 2\n" + properties +
           "}\n[LOD]\n{\n}\n[OnFirstPickup]\n{\n[message]\n{\nString = first();\n}\n}\n"
           "[OnPickup]\n{\n[message]\n{\nString = one();\n}\n[message]\n{\nString = two();\n}\n}\n" +
           cantPickup;
}

TEST(XSharedDBLevelItemTest, itemsReadTheirPickupRulesAndMessagesInOrder)
{
    ScratchDatabase db;
    db.write("Level_Items/Crate.txt", item(""));
    // Weapon 0 tells a real weapon number apart from the missing key, which reads as -1. A test
    // for nonzero would get this item wrong.
    db.write("Level_Items/Ammo.txt", item("MatchingWeaponID = 0\nPickupIfNewWeapon = 3\nPickupIfAmmoNotFull = 0\n"));
    const X_SharedDBLevelItemContainer items("Level_Items");
    const X_SharedDBLevelItem& crate = *items.find("crate");
    EXPECT_EQ(crate.getMatchingWeaponID(), -1);
    EXPECT_FALSE(crate.hasMatchingWeapon());
    EXPECT_FALSE(crate.isPickupIfNewWeapon());
    EXPECT_FALSE(crate.isPickupIfAmmoNotFull());
    EXPECT_EQ(crate.getOnCantPickupMessageCount(), 0);
    ASSERT_EQ(crate.getOnPickupMessageCount(), 2);
    EXPECT_EQ(crate.getOnPickupMessage(0), "one();");
    EXPECT_EQ(crate.getOnPickupMessage(1), "two();");
    EXPECT_EQ(crate.getOnFirstPickupMessage(0), "first();");
    EXPECT_FLOAT_EQ(crate.getTriggerRadius(), 0.5f);
    EXPECT_FLOAT_EQ(crate.getCantPickupMessagesTimeout(), 2.0f);
    // The data directory is named after the item and lies beside its file: Crate.txt goes with
    // Level_Items/Crate. The folder was not created here, so reading the item does not need it.
    EXPECT_EQ(crate.getDataDirectory(), db.path() + "/Level_Items/Crate");
    EXPECT_NE(crate.getScript(), nullptr);

    const X_SharedDBLevelItem& ammo = *items.find("AMMO");
    EXPECT_TRUE(ammo.hasMatchingWeapon()) << "weapon 0 is a weapon";
    EXPECT_TRUE(ammo.isPickupIfNewWeapon()) << "any value but 0";
}

TEST(XSharedDBLevelItemTest, aWrongItemFileFails)
{
    struct Row
    {
        const char* name;
        std::string text;
        bool (*isExpected)(const O_Exception*);
        const char* fragment;
    };
    // An empty [OnCantPickup] is accepted, but a missing one is not. The radius row writes its own
    // [properties] and takes the rest of a good file from [LOD] on, so the missing key is its one
    // fault.
    const Row rows[] = {
        {"no OnCantPickup block", item("", ""), isA<O_ScriptException_BlockCount>, "[OnCantPickup] occurs 0 times"},
        {"no trigger radius",
         "[properties]\n{\nCantPickupMessagesTimeout = 2\n}\n" + item("").substr(item("").find("[LOD]")),
         isA<O_ScriptException_MissingKey>, "\"TriggerRadius\""},
        {"a message without text", item("", "[OnCantPickup]\n{\n[message]\n{\n}\n}\n"),
         isA<O_ScriptException_MissingKey>, "\"String\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDatabase db;
        db.write("Level_Items/Crate.txt", row.text);
        const O_Exception* e = failureOf([] { X_SharedDBLevelItemContainer items("Level_Items"); });
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(row.isExpected(e)) << e->getErrorMessage();
        EXPECT_NE(std::string(e->getErrorMessage()).find(row.fragment), std::string::npos) << e->getErrorMessage();
        // With one script per item, the text must also say which file is wrong.
        EXPECT_NE(std::string(e->getErrorMessage()).find("Level_Items/Crate.txt"), std::string::npos);
    }
}

TEST(XSharedDBLevelItemTest, theSampleItemsLoad)
{
    // The sample covers both kinds: Health has no matching weapon, and PistolAmmo is tied to the
    // state of the ammo.
    O_FileDirectoryChange in(sampleDatabase().c_str());
    const X_SharedDBLevelItemContainer items("Level_Items");
    EXPECT_FALSE(items.find("Health")->hasMatchingWeapon());
    EXPECT_TRUE(items.find("PistolAmmo")->isPickupIfAmmoNotFull());
}
} // namespace
