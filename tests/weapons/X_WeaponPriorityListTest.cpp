// The player's weapon order over the arsenal: the priority script with its errors, the best weapon and whether a
// pick-up beats the weapon in hand, the cycle of the next and previous weapon controls, the slot keys' table and
// its chunk.

#include "weapons/X_WeaponPriorityList.h"
#include "weapons/X_WeaponSlotTable.h"

#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/MemoryFileBytes.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TestWorld.h"
#include "tests/weapons/WeaponTestContent.h"
#include "weapons/X_WeaponArsenal.h"
#include "weapons/X_WeaponFactory.h"

#include "shareddb/X_SharedDB.h"

#include "O_File.h"
#include "O_MemoryFile.h"
#include "O_Script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace {
using weapontest::Weapon;

// WeaponIDs 0, 1, 4 and 8 are gaps; slot 0 holds 3, 5, 7 and slot 2 holds 2, 6, 9; slot 1 is empty.
std::vector<Weapon> priorityWeapons()
{
    // The inventory IDs simply count up from 0 while the WeaponIDs have gaps, so the two
    // numberings never agree: weapon 2 has inventory ID 0 and weapon 9 has 5. Code that mixed them
    // up would pick a visibly wrong weapon.
    std::vector<Weapon> weapons;
    int inventory = 0;
    // The first pair spells out its type so that the braced list can be deduced; the other entries
    // are converted to it.
    for (const auto& [id, slot] : {std::pair{2, 2}, {3, 0}, {5, 0}, {6, 2}, {7, 0}, {9, 2}}) {
        Weapon w;
        w.name = "Gun" + std::to_string(id);
        w.weaponID = id;
        w.inventoryID = inventory++;
        w.slot = slot;
        weapons.push_back(w);
    }
    return weapons;
}

// Writes both blocks even when a vector is empty, because a script without one of them is refused.
// A best list of {3} becomes a BestWeapons block holding one Weapon block with ID = 3, followed by
// an empty CycleWeapons block.
std::string priorityScript(const std::vector<int>& best, const std::vector<int>& cycle)
{
    const auto list = [](const char* name, const std::vector<int>& ids) {
        std::string text = std::string("[") + name + "]\n{\n";
        for (const int id : ids) {
            text += "[Weapon]\n{\nID = " + std::to_string(id) + "\n}\n";
        }
        return text + "}\n";
    };
    return list("BestWeapons", best) + list("CycleWeapons", cycle);
}

// The members depend on their order of declaration: the factory takes the content's weapons, the
// arsenal takes the factory, and the list is loaded over the arsenal. Being declared last, the
// list is also destroyed first.
class XWeaponPriorityListTest : public ::testing::Test
{
protected:
    // Owns the weapons, each with bullets; every other weapon is not selectable.
    void arm(std::initializer_list<int> weaponIDs)
    {
        // The entry is dereferenced without a check, so the IDs passed here must be WeaponIDs that
        // priorityWeapons() defines, not gaps.
        for (const int id : weaponIDs) {
            X_WeaponInventoryEntry& entry = *m_arsenal.getInventoryEntry(id);
            entry.addWeapon(id, true);
            entry.addAmmo(3, 0);
        }
    }
    std::string writeScript(const std::string& text, const char* name = "Priority.txt") const
    {
        return m_dir.write(name, text).string();
    }
    void load(const std::vector<int>& best, const std::vector<int>& cycle)
    {
        // The path is a temporary string that lives until the end of this statement, which covers
        // the whole load but nothing after it.
        m_list.load(&m_arsenal, writeScript(priorityScript(best, cycle)).c_str());
    }

    RecordingEngine m_engine;
    weapontest::WeaponContent m_content{priorityWeapons()};
    X_WeaponFactory m_factory{m_content.weapons(), nullptr};
    X_WeaponArsenal m_arsenal{&m_factory, nullptr, nullptr, nullptr, 3};
    ScratchDir m_dir;
    X_WeaponPriorityList m_list;
};

TEST_F(XWeaponPriorityListTest, aScriptWithABadIDOrBlockIsRefusedNamingTheScriptAndLeavesTheListEmpty)
{
    struct Row
    {
        const char* name;
        std::string text;
        // A plain function pointer is enough since the lambdas capture nothing; each one uses
        // dynamic_cast to tell the wanted exception class from other O_Exceptions.
        bool (*isExpected)(O_Exception*);
        std::string message; // with %s for the script's name; empty: only the name is checked
        const char* file = "Priority.txt";
        const char* printedFile = "Priority.txt"; // the file's name as the refusal should repeat it
    };
    const Row rows[] = {
        {"one above the largest WeaponID", priorityScript({3, 10}, {}),
         [](O_Exception* e) { return dynamic_cast<X_WeaponPriorityListException_WeaponIDOutOfRange*>(e) != nullptr; },
         "X_WeaponPriorityList: Weapon index 10 out of range(0-9) in script \"%s\""},
        {"a gap among the WeaponIDs", priorityScript({}, {3, 4}),
         [](O_Exception* e) { return dynamic_cast<X_WeaponPriorityListException_InvalidWeaponID*>(e) != nullptr; },
         "X_WeaponPriorityList: Weapon index 4 in script \"%s\" is not valid"},
        {"no cycle block", "[BestWeapons]\n{\n}\n",
         [](O_Exception* e) { return dynamic_cast<O_ScriptException_BlockCount*>(e) != nullptr; }, ""},
        {"two best blocks", priorityScript({3}, {5}) + "[BestWeapons]\n{\n}\n",
         [](O_Exception* e) { return dynamic_cast<O_ScriptException_BlockCount*>(e) != nullptr; }, ""},
        // The script's name, which the paths file gives, is repeated with its unprintable bytes escaped.
        {"a gap in a script named with control bytes", priorityScript({}, {3, 4}),
         [](O_Exception* e) { return dynamic_cast<X_WeaponPriorityListException_InvalidWeaponID*>(e) != nullptr; },
         "X_WeaponPriorityList: Weapon index 4 in script \"%s\" is not valid", "Prio\x1b[2Jrity.txt",
         "Prio\\x1b[2Jrity.txt"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A good list goes in first, so the emptiness checked at the end of the row shows that the
        // refused load cleared it, not that it was never filled.
        load({3, 5}, {3, 5});
        const std::string path = writeScript(row.text, row.file);
        try {
            m_list.load(&m_arsenal, path.c_str());
            ADD_FAILURE() << "loaded";
        } catch (O_Exception* e) {
            EXPECT_TRUE(row.isExpected(e)) << e->getErrorMessage();
            const std::string text = e->getErrorMessage();
            if (row.message.empty()) {
                // The block count errors are checked by class and by the script's name, leaving
                // their wording free.
                EXPECT_NE(text.find("Priority.txt"), std::string::npos) << text;
            } else {
                // The placeholder is filled by hand: the text before it, the printed path, then
                // the text from two characters further on, which skips the %s itself.
                const std::size_t at = row.message.find("%s");
                // Just the file name is swapped for its printed form; the directory stays as it
                // was. For the last row the single byte 0x1b on disk has to appear as the four
                // characters \x1b in the message.
                const std::string printed = (std::filesystem::path(path).parent_path() / row.printedFile).string();
                EXPECT_EQ(text, row.message.substr(0, at) + printed + row.message.substr(at + 2));
            }
        }
        EXPECT_FALSE(m_list.isLoaded());
        EXPECT_TRUE(m_list.getBestWeapons().empty());
        EXPECT_TRUE(m_list.getCycleWeapons().empty());
    }
}

// The places in the list {7, 5, 3, 5} count from 0, so 7 stands at 0, 3 at 2 and 5 at both 1 and
// 3. The first lookup takes the earliest selectable place, while the comparison uses the last
// place of a weapon that stands twice.
TEST_F(XWeaponPriorityListTest, theBestWeaponAndWhetherOneBeatsAnotherFollowTheBestList)
{
    arm({3, 5, 6, 9});
    load({7, 5, 3, 5}, {});
    EXPECT_EQ(m_list.getBestWeapons(), (std::vector<int>{7, 5, 3, 5})) << "a weapon may stand twice";
    EXPECT_EQ(m_list.getBestWeapon(), 5) << "the first selectable; 7 is not owned";

    struct Row
    {
        int weapon;
        int other;
        bool better;
    };
    // Worked through with those places: 3 over 5 compares 2 with 3, and the smaller place wins. 7
    // over 3 would win with 0 against 2, but the weapon asked about must be selectable, and 7 is
    // not owned.
    const Row rows[] = {
        {3, 5, true},  // the last 5 stands after 3
        {5, 3, false}, // its last place counts, not its first
        {3, 7, false}, // 7 stands first; that it is not owned does not matter for the weapon compared with
        {3, 6, false}, // nothing is better than a weapon absent from the list...
        {6, 3, false}, // ...and an absent weapon is never better
        {7, 3, false}, // not selectable
        {4, 3, false}, // no such weapon
        {3, 4, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(m_list.isBetterWeapon(row.weapon, row.other), row.better) << row.weapon << " over " << row.other;
    }
}

TEST_F(XWeaponPriorityListTest, withoutASelectableBestWeaponTheLargestSelectableWeaponIDIsBest)
{
    // No weapon is owned yet, so there is nothing to fall back on either. The answer 0 cannot be
    // confused with a weapon here because WeaponID 0 is a gap.
    load({}, {3});
    EXPECT_EQ(m_list.getBestWeapon(), 0) << "nothing selectable";
    // Arming after the load changes the answer without loading again, so what is selectable must
    // be looked up at the time of the question and not remembered from the load.
    arm({3, 6});
    EXPECT_EQ(m_list.getBestWeapon(), 6);
    load({7}, {});
    EXPECT_EQ(m_list.getBestWeapon(), 6) << "the listed one is not owned";
}

TEST_F(XWeaponPriorityListTest, theCycleStepsToTheNextSelectableWeaponAndWraps)
{
    struct Row
    {
        const char* name;
        std::vector<int> owned;
        bool next;
        int current;
        int expected;
    };
    // The cycle is 3, 5, 7 in each row. A current weapon outside it leads to the last selectable
    // entry whatever the direction: with 3 and 5 owned, next of 6 gives 5, where stepping on from
    // 7 would have wrapped to 3. With nothing selectable the current weapon is handed back, even
    // one outside the cycle.
    const Row rows[] = {
        {"next of 5", {3, 5, 7}, true, 5, 7},
        {"next of the last wraps", {3, 5, 7}, true, 7, 3},
        {"previous of the first wraps", {3, 5, 7}, false, 3, 7},
        {"previous of 7", {3, 5, 7}, false, 7, 5},
        {"next of a weapon not in the cycle", {3, 5, 7}, true, 4, 7},
        {"previous of a weapon not in the cycle", {3, 5, 7}, false, 6, 7},
        {"not in the cycle and the last not owned", {3, 5}, true, 6, 5},
        {"the unowned one is passed over", {3, 7}, true, 3, 7},
        {"the unowned one is passed over backwards", {3, 7}, false, 7, 3},
        {"only the current one selectable", {5}, true, 5, 5},
        {"only the current one selectable backwards", {5}, false, 5, 5},
        {"nothing selectable", {}, true, 6, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh arsenal per row keeps the weapons of earlier rows from staying owned; the
        // fixture's arsenal would collect them.
        X_WeaponArsenal arsenal(&m_factory, nullptr, nullptr, nullptr, 3);
        for (const int id : row.owned) {
            arsenal.getInventoryEntry(id)->addWeapon(id, true);
            arsenal.getInventoryEntry(id)->addAmmo(3, 0);
        }
        X_WeaponPriorityList list;
        list.load(&arsenal, writeScript(priorityScript({}, {3, 5, 7})).c_str());
        EXPECT_EQ(row.next ? list.getNextWeapon(row.current) : list.getPreviousWeapon(row.current), row.expected);
    }
}

// The places in a slot rise with the WeaponID, so slot 2 holds 2, 6 and 9 at indexes 0, 1 and 2,
// and a search that runs downwards meets the largest first.
TEST_F(XWeaponPriorityListTest, aSlotKeyTakesTheLargestWeaponFirstAndRepeatedPressesStepDownAndWrap)
{
    arm({2, 3, 6, 9});
    X_WeaponSlotTable table;
    table.build(&m_arsenal);
    ASSERT_EQ(table.getSlotCount(), 3u);
    // The sizes count the weapons defined for a slot, owned or not: slot 0 has three although only
    // weapon 3 is owned.
    EXPECT_EQ(table.getSlotSize(0), 3u);
    EXPECT_EQ(table.getSlotSize(1), 0u);
    EXPECT_EQ(table.getWeaponAt(2, 2), 9);

    EXPECT_EQ(table.findInSlot(2, 0, table.getCurrentSlot()), 9) << "another slot is current";
    std::vector<int> presses;
    for (int press = 0; press < 4; ++press) {
        // Each press selects what the last one found, starting with 9. From 9 at index 2 the
        // search finds 6, from 6 it finds 2, from 2 it wraps to 9, and from 9 it finds 6 again.
        // The selection has to succeed every time, since the next search starts from the current
        // index.
        ASSERT_TRUE(table.select(presses.empty() ? 9 : presses.back()));
        EXPECT_EQ(table.getCurrentSlot(), 2u);
        presses.push_back(table.findInSlot(2, table.getCurrentIndex(), table.getCurrentSlot()));
    }
    EXPECT_EQ(presses, (std::vector<int>{6, 2, 9, 6}));

    EXPECT_EQ(table.findInSlot(0, 0, 2), 3) << "5 and 7 are not owned";
    EXPECT_EQ(table.findInSlot(0, 0, 0), -1) << "the current place itself is skipped";
    EXPECT_EQ(table.findInSlot(1, 0, 2), -1) << "an empty slot";
    EXPECT_EQ(table.findInSlot(7, 0, 2), -1) << "no such slot";
    // Slot 2 ends at index 2, so index 3 is one past its end and must be answered with false.
    EXPECT_FALSE(table.isSelectable(2, 3));
}

TEST_F(XWeaponPriorityListTest, selectingAWeaponInNoSlotOrTheOneChosenChangesNothing)
{
    X_WeaponSlotTable table;
    table.build(&m_arsenal);
    // Nothing has been armed in this test, so selecting a place does not ask whether the weapon is
    // owned.
    ASSERT_TRUE(table.select(6));
    EXPECT_FALSE(table.select(6)) << "already chosen";
    EXPECT_FALSE(table.select(4)) << "a gap";
    EXPECT_FALSE(table.select(42));
    EXPECT_EQ(table.getCurrentSlot(), 2u);
    EXPECT_EQ(table.getCurrentIndex(), 1u);
    table.release();
    EXPECT_FALSE(table.isBuilt());
    EXPECT_EQ(table.getCurrentIndex(), 0u);
}

TEST_F(XWeaponPriorityListTest, theSlotTableChunkKeepsThePlacesAndRefusesAnotherVersionOrAShortChunk)
{
    X_WeaponSlotTable source;
    source.build(&m_arsenal);
    // Weapon 7 stands at slot 0, index 2, so the index differs from that of a newly built table
    // and its return can be seen.
    source.select(7);
    O_MemoryFile file;
    source.save(file);
    const std::vector<unsigned char> bytes = bytesOf(file);

    const auto loadInto = [](X_WeaponSlotTable& table, const std::vector<unsigned char>& chunk) {
        O_MemoryFile in;
        in.write(chunk.data(), static_cast<unsigned>(chunk.size()));
        // Writing leaves the position at the end of the file, so it has to go back to the start
        // before the table reads.
        in.seek(0, O_MemoryFile::kSeekBegin);
        table.load(in);
    };
    X_WeaponSlotTable target;
    target.build(&m_arsenal);
    loadInto(target, bytes);
    EXPECT_EQ(target.getCurrentSlot(), 0u);
    EXPECT_EQ(target.getCurrentIndex(), 2u);
    EXPECT_FALSE(target.select(7)) << "the chosen place came back too";

    std::vector<unsigned char> newer = bytes;
    const unsigned two = 2;
    // The version is the second 32-bit word of the chunk's header and starts at byte 4. Nothing
    // else differs from the chunk that was just read successfully.
    std::memcpy(newer.data() + 4, &two, 4);
    const auto chunkOf = [](std::initializer_list<unsigned> values) {
        O_MemoryFile out;
        out.createChunk(X_WeaponSlotTable::kSlotTableChunk, X_WeaponSlotTable::kSlotTableChunkVersion);
        for (const unsigned value : values) {
            out.writeU32(value);
        }
        out.closeChunk();
        return bytesOf(out);
    };
    // One value fewer than the four of the complete chunk built further down. The chunk is still
    // opened and closed normally, so it is short of values and not damaged in its header.
    const std::vector<unsigned char> cut = chunkOf({2, 1, 2});
    for (const std::vector<unsigned char>& chunk : {newer, cut}) {
        X_WeaponSlotTable table;
        table.build(&m_arsenal);
        // Weapon 9 puts the table at slot 2, index 2. Both a reset to 0 and a half-finished read
        // of the cut chunk's values would then show after the refusal.
        table.select(9);
        EXPECT_THROW(loadInto(table, chunk), O_MemoryFileException*);
        EXPECT_EQ(table.getCurrentSlot(), 2u);
        EXPECT_EQ(table.getCurrentIndex(), 2u);
    }

    // A save from other weapons: places past the slots built now start over.
    loadInto(target, chunkOf({2, 3, 9, 0}));
    EXPECT_EQ(target.getCurrentSlot(), 0u);
    EXPECT_EQ(target.getCurrentIndex(), 0u);
    EXPECT_TRUE(target.select(9)) << "the chosen place was reset too";
}

// The sample game's priority script, under the name its settings give, names only weapons of the sample database.
TEST(XWeaponPriorityListSampleTest, theSamplePriorityScriptLoadsOverTheSampleWeapons)
{
    RecordingEngine engine;
    X_WeaponFactory factory(testworld::sampleSharedDB()->getWeapons(), nullptr);
    X_WeaponArsenal arsenal(&factory, nullptr, nullptr, nullptr, 5);
    O_Script settings(DF_CONTENT_DIR "/data/globalconfig.txt");
    std::string scriptName;
    {
        const O_ScriptLock paths(settings, "paths");
        // Starts out zeroed, so a settings file without the entry leaves an empty name, which the
        // assertion after this block catches before any script is opened.
        char name[256] = {};
        // The empty last element ends the list of variables, and the buffer's size goes along with
        // its address so that the reader knows how much room there is.
        const O_Script::Variables variables[] = {
            {"WeaponPriorityScriptName", name, nullptr, O_Script::t_string, sizeof name}, {}};
        settings.parse(variables, false);
        scriptName = name;
    }
    ASSERT_FALSE(scriptName.empty());
    // The settings name the script relative to the data directory, so the change of directory has
    // to come before the load.
    const O_FileDirectoryChange into(DF_CONTENT_DIR "/data");
    X_WeaponPriorityList list;
    list.load(&arsenal, scriptName.c_str());
    EXPECT_FALSE(list.getBestWeapons().empty());
    EXPECT_FALSE(list.getCycleWeapons().empty());
    // Looking the weapons up by name keeps the test independent of the WeaponIDs the sample
    // database gives them.
    const int pistol = arsenal.getWeaponIDByName("Pistol");
    const int shotgun = arsenal.getWeaponIDByName("Shotgun");
    for (const int id : {pistol, shotgun}) {
        arsenal.getInventoryEntry(id)->addWeapon(id, true);
        arsenal.getInventoryEntry(id)->addAmmo(4, 0);
    }
    EXPECT_TRUE(list.isBetterWeapon(shotgun, pistol));
    // With two selectable weapons the cycle leads from each to the other, so these two lines cover
    // both a plain step and a wrap, whichever stands first in the script.
    EXPECT_EQ(list.getNextWeapon(pistol), shotgun);
    EXPECT_EQ(list.getNextWeapon(shotgun), pistol);
}

} // namespace
