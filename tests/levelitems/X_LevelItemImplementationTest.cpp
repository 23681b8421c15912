/*
 * Tests the service that creates, tracks, saves and restores the items of a level. Items come from
 * a pool kept per definition and are either placed, with a name in their object ID, or spawned by
 * a message, without one; that difference decides what removeLostItems, removeSpawnedItems and
 * load do with them. Pickups run script lines whose deliveries the tests read as a journal. The
 * pickup history is static and shared by all items, so tests that depend on it start from a known
 * state.
 */
#include "levelitems/X_LevelItemImplementation.h"

#include "scripting/X_LevelItem.h"
#include "scripting/X_LevelItemMessage.h"
#include "scripting/X_LevelItemPool.h"
#include "tests/scripting/LevelItemTestSupport.h"
#include "weapons/X_LevelItemReceiver.h"

#include "messages/X_ObjectIDImplementation.h"

#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {
using namespace itemtest;

// The ST_Lagged numbers tell the journal which script ran: 1 for the first Medkit pickup, 2 for
// later ones, 5 for the first Ammo pickup.
std::vector<Definition> definitions()
{
    Definition medkit;
    medkit.name = "Medkit";
    medkit.onFirstPickup = {"activator->ST_Lagged(1);"};
    medkit.onPickup = {"activator->ST_Lagged(2);"};
    Definition ammo;
    ammo.name = "Ammo";
    ammo.properties += "MatchingWeaponID = 3\nPickupIfAmmoNotFull = 1\n";
    ammo.onFirstPickup = {"activator->ST_Lagged(5);"};
    Definition hollow;
    hollow.name = "Hollow";
    // Hollow can be looked up but has no mesh files, so it passes the name check and fails only
    // when an item is made.
    hollow.meshFiles = false;
    return {medkit, ammo, hollow};
}

M43 at(const V3& position)
{
    return M43(M3(), position);
}

std::unique_ptr<X_LevelItemMessage_CreateLevelItem> createMessage(const char* name)
{
    auto message = std::make_unique<X_LevelItemMessage_CreateLevelItem>();
    message->parseArguments(name);
    return message;
}

class XLevelItemImplementationTest : public ::testing::Test
{
protected:
    XLevelItemImplementationTest() : m_world(definitions()), m_service(&m_world.items())
    {
        m_service.setFirstRoom(m_world.room());
        m_service.setActivator(&m_hero);
    }
    // Items go back while the world and the hero they refer to still exist.
    ~XLevelItemImplementationTest() override { m_service.releaseAll(); }

    // What the level load does for each placed item.
    X_LevelItem* placeItem(const char* definition, const char* placement, const V3& position)
    {
        // The item is fetched back by its placement name, so the result also depends on the name
        // having been registered.
        m_service.createPlacedItem(definition, m_world.room(), at(position), placement);
        return m_service.findPlacedItem(placement);
    }
    // What a projectile does for LI_CreateLevelItem: the check when the line is parsed, the creation on delivery.
    X_LevelItem* spawnItem(const char* definition, const V3& position)
    {
        const auto message = createMessage(definition);
        X_LevelItemReceiver part;
        part.setImplementation(&m_service);
        EXPECT_NE(part.checkCreateLevelItem(*message), nullptr);
        // createLevelItem is called without a result, so the new item is found by comparing the
        // live items before and after. This also works for a reused pool item, since a free item
        // is not among the live ones.
        std::set<X_LevelItem*> before;
        for (const auto& live : m_service.getLiveItems()) {
            before.insert(live.first);
        }
        part.createLevelItem(*message, m_world.room(), position, at(position));
        for (const auto& live : m_service.getLiveItems()) {
            if (!before.count(live.first)) {
                return live.first;
            }
        }
        ADD_FAILURE() << "no item made";
        return nullptr;
    }
    int spawnedCount() const
    {
        int count = 0;
        for (const auto& live : m_service.getLiveItems()) {
            // A valid object ID means a placement name, so the items without one are the spawned
            // ones.
            count += live.first->getObjectID()->isValid() ? 0 : 1;
        }
        return count;
    }
    std::vector<unsigned char> saved()
    {
        O_MemoryFile file;
        m_service.save(file);
        // Copied out because the file's buffer ends with this function; the tests compare and
        // reload these bytes later.
        return std::vector<unsigned char>(file.getData(), file.getData() + file.getSize());
    }
    // For saves that are expected to load. A broken one throws before the position check, so
    // aBrokenSaveChangesNothing calls the service directly.
    void load(const std::vector<unsigned char>& bytes)
    {
        O_MemoryFile in(bytes.data(), static_cast<unsigned>(bytes.size()));
        m_service.load(in, m_world.rooms());
        EXPECT_EQ(in.getPosition(), in.getSize()) << "the whole chunk read";
    }

    // The order of these members matters: the service keeps pointers to the world's definitions
    // and room and to the hero, so it is declared after them and destroyed before them.
    LevelItemWorld m_world;
    Toucher m_hero{"Hero"};
    DumpCapture m_dump;
    X_LevelItemImplementation m_service;
};

TEST_F(XLevelItemImplementationTest, placedItemsAreNamedAndStaySpawnedOnesAreGivenBackWhenLost)
{
    X_LevelItem* kit = placeItem("Medkit", "Kit1", V3(2, 0.6f, 2));
    ASSERT_NE(kit, nullptr);
    // Placement names are matched without regard to case, so two placements cannot differ by case
    // alone.
    EXPECT_EQ(m_service.findPlacedItem("KIT1"), kit) << "letter case ignored";
    EXPECT_EQ(kit->getPosition(), V3(2, 0.6f, 2));
    X_ObjectID id;
    ASSERT_TRUE(X_ObjectIDImplementationBase::getObjectID("Kit1", id));
    EXPECT_EQ(id, *kit->getObjectID());
    EXPECT_EQ(m_service.getFirstRoom(), m_world.room());

    X_LevelItem* kept = spawnItem("Medkit", V3(4, 0.6f, 2));
    X_LevelItem* lost = spawnItem("Medkit", V3(6, 0.6f, 2));
    X_LevelItem* taken = spawnItem("Ammo", V3(8, 0.6f, 2));
    EXPECT_FALSE(kept->getObjectID()->isValid()) << "spawned items have no name";
    EXPECT_EQ(m_service.findPlacedItem(""), nullptr);
    EXPECT_EQ(spawnedCount(), 3);

    // Out of the level by a script, by a pickup: placed items stay live, spawned ones go back to the pool.
    EXPECT_EQ(sendLine("Kit1->LI_RemoveLevelItem();"), std::nullopt);
    lost->removeFromLevel();
    taken->pickUp(m_hero);
    // The Ammo pickup is the first of its definition, so its first-pickup line runs with the hero
    // as activator.
    EXPECT_EQ(deliveries(), Journal{lagged("Hero", 5)});
    // Leaving the room does not by itself return an item to the pool; this sweep does it, and it
    // passes over named items because scripts may still address them.
    m_service.removeLostItems();
    EXPECT_EQ(m_service.getLiveItems().size(), 2u);
    EXPECT_EQ(m_service.getLiveItems().count(kit), 1u);
    EXPECT_EQ(m_service.getLiveItems().count(kept), 1u);
    const int medkit = m_world.indexOf("Medkit");
    // Used are the removed but named kit and the kept spawned item; free is the lost one. The
    // taken item counts under Ammo.
    EXPECT_EQ(m_service.getPool()->getUsedCount(medkit), 2);
    EXPECT_EQ(m_service.getPool()->getFreeCount(medkit), 1);

    // Unlike the sweep for lost items, this takes spawned items that are still in a room.
    m_service.removeSpawnedItems();
    EXPECT_EQ(m_service.getLiveItems().size(), 1u);
    EXPECT_FALSE(kept->isInRoom());
}

TEST_F(XLevelItemImplementationTest, aDefinitionTheDatabaseLacksIsRefusedByName)
{
    const std::string expected = "X_LevelItem: Level item \"Nothing\" not defined in sharedDB";
    try {
        m_service.createPlacedItem("Nothing", m_world.room(), at(V3(2, 0.6f, 2)), "Kit1");
        ADD_FAILURE() << "placed";
    } catch (X_LevelItemException_MissingLevelItem* e) {
        EXPECT_EQ(e->getErrorMessage(), expected);
    }
    X_LevelItemReceiver part;
    part.setImplementation(&m_service);
    // The same error has to appear at the check, when a script line is parsed, and not first when
    // a projectile delivers the message.
    try {
        (void)part.checkCreateLevelItem(*createMessage("Nothing"));
        ADD_FAILURE() << "checked";
    } catch (X_LevelItemException_MissingLevelItem* e) {
        EXPECT_EQ(e->getErrorMessage(), expected);
    }
    // A name from the line is repeated with its unprintable bytes escaped.
    try {
        (void)part.checkCreateLevelItem(*createMessage("No\x1b[2Jthing\xff"));
        ADD_FAILURE() << "checked";
    } catch (X_LevelItemException_MissingLevelItem* e) {
        // The bytes 0x1b and 0xff are written out as text while the printable characters stay.
        // Unescaped, the sequence would act on a terminal that shows the message.
        EXPECT_EQ(e->getErrorMessage(),
                  std::string("X_LevelItem: Level item \"No\\x1b[2Jthing\\xff\" not defined in sharedDB"));
    }
    EXPECT_TRUE(m_service.getLiveItems().empty());
    // A definition name is also matched without regard to case.
    EXPECT_EQ(part.checkCreateLevelItem(*createMessage("medkit")), m_world.items().find("Medkit"));

    // A definition whose mesh cannot load: the failure names the file, and no item is left half made.
    try {
        m_service.createPlacedItem("Hollow", m_world.room(), at(V3(2, 0.6f, 2)), "Kit1");
        ADD_FAILURE() << "placed";
    } catch (O_Exception* e) {
        EXPECT_NE(std::string(e->getErrorMessage()).find("lod0.kf"), std::string::npos) << e->getErrorMessage();
    }
    EXPECT_TRUE(m_service.getLiveItems().empty());
    // Neither used nor free: an item that failed to load must not enter the pool, where a later
    // request would receive it half made.
    EXPECT_EQ(m_service.getPool()->getUsedCount(m_world.indexOf("Hollow")), 0);
    EXPECT_EQ(m_service.getPool()->getFreeCount(m_world.indexOf("Hollow")), 0);
    X_ObjectID unused;
    // The placement name must not stay registered either, or scripts would address an item that
    // does not exist.
    EXPECT_FALSE(X_ObjectIDImplementationBase::getObjectID("Kit1", unused));
}

TEST_F(XLevelItemImplementationTest, aSaveRestoresItemsByNameAndThePickupHistory)
{
    X_LevelItem* kit1 = placeItem("Medkit", "Kit1", V3(2, 0.6f, 2));
    placeItem("Medkit", "Kit2", V3(4, 0.6f, 2));
    // The argument 0 disables the item, which gives Kit1 a state that differs from the one the
    // level creates.
    EXPECT_EQ(sendLine("Kit1->LI_ActivateLevelItem(0);"), std::nullopt);
    X_LevelItem* spawned = spawnItem("Ammo", V3(6, 0.6f, 5));
    // Two spawned items are gone before the save, so neither may come back from it.
    spawnItem("Medkit", V3(7, 0.6f, 5))->removeFromLevel();
    spawnItem("Medkit", V3(8, 0.6f, 5))->removeFromLevel();
    m_service.removeLostItems();
    // This pickup puts Medkit into the history. The name starts with Kit2, so a lookup that
    // compared just the beginning would confuse the two placements.
    placeItem("Medkit", "Kit2Spare", V3(9, 0.6f, 9))->pickUp(m_hero);
    // Empties the journal, so that the last check sees the pickup after the load alone.
    deliveries();
    (void)spawned;
    const std::vector<unsigned char> bytes = saved();

    // The level starts again: the level makes its items anew, a placed item the save does not know is changed
    // after the level load, and the pickup history is empty.
    m_service.releaseAll();
    m_service.setActivator(&m_hero);
    // The history is static, so it is cleared here; what the later checks find in it must have
    // come from the save.
    X_LevelItem::clearPickupHistory();
    kit1 = placeItem("Medkit", "Kit1", V3(2, 0.6f, 2));
    X_LevelItem* kit2 = placeItem("Medkit", "Kit2", V3(4, 0.6f, 2));
    X_LevelItem* kit3 = placeItem("Medkit", "Kit3", V3(3, 0.6f, 3));
    X_LevelItem* spare = placeItem("Medkit", "Kit2Spare", V3(9, 0.6f, 9));
    EXPECT_EQ(sendLine("Kit3->LI_ActivateLevelItem(0);"), std::nullopt);
    // Spawned after the save was taken; load has to drop it, since spawned items have no name to
    // match and are replaced as a whole.
    spawnItem("Medkit", V3(5, 0.6f, 8));
    load(bytes);

    EXPECT_FALSE(kit1->isEnabled()) << "restored by its placement name";
    EXPECT_TRUE(kit2->isEnabled());
    EXPECT_FALSE(kit3->isEnabled()) << "not in the save: as the level made it";
    EXPECT_TRUE(kit3->isInRoom());
    EXPECT_FALSE(spare->isInRoom()) << "picked up before the save";
    ASSERT_EQ(spawnedCount(), 1) << "only the spawned item still in a room; the one made since is gone";
    for (const auto& live : m_service.getLiveItems()) {
        if (!live.first->getObjectID()->isValid()) {
            EXPECT_EQ(live.first->getDefinitionName(), "Ammo");
            EXPECT_EQ(live.first->getPosition(), V3(6, 0.6f, 5));
            EXPECT_TRUE(live.first->isInRoom());
        }
    }
    // Medkit is in the history through Kit2Spare. Ammo was spawned but not picked up, so it is
    // absent.
    EXPECT_EQ(X_LevelItem::getPickedUpDefinitions(),
              std::set<const X_SharedDBLevelItem*>{m_world.items().find("Medkit")});
    kit2->pickUp(m_hero);
    // With the history restored the ordinary line runs and gives 2; without it the first-pickup
    // line would run again and give 1.
    EXPECT_EQ(deliveries(), Journal{lagged("Hero", 2)}) << "not the first pickup any more";
}

// The pickup history is class-wide and points into the service's definitions: a service that ends takes it along,
// so that a later save, with another database, writes none of the definitions gone with the first.
TEST_F(XLevelItemImplementationTest, theServiceEndsThePickupHistoryOfItsDefinitions)
{
    placeItem("Medkit", "Kit1", V3(2, 0.6f, 2))->pickUp(m_hero);
    deliveries();
    ASSERT_EQ(X_LevelItem::getPickedUpDefinitions().size(), 1u);
    m_service.releaseAll();
    m_service.deinit();
    // The history holds pointers to definitions, so entries left after deinit would dangle once
    // the database is gone.
    EXPECT_TRUE(X_LevelItem::getPickedUpDefinitions().empty());
    // Leaves the service initialised for the fixture's destructor, which calls releaseAll on it.
    m_service.init(&m_world.items());
    m_service.setFirstRoom(m_world.room());
    m_service.setActivator(&m_hero);
}

TEST_F(XLevelItemImplementationTest, namesTheLevelOrTheDatabaseLacksAreSkipped)
{
    placeItem("Medkit", "Kit1", V3(2, 0.6f, 2));
    X_LevelItem* donor = spawnItem("Ammo", V3(6, 0.6f, 5));
    O_MemoryFile itemChunk;
    donor->save(itemChunk);
    // The donor was needed for its bytes alone; with it gone, a spawned item found after the load
    // must come from the save.
    m_service.removeSpawnedItems();

    O_MemoryFile f;
    f.createChunk(0, 1);
    // The chunk holds three counted lists: placed items by placement name, spawned items by
    // definition name, each followed by its item chunk, and then the names in the pickup history.
    // An unknown name must still have its item chunk stepped over, or the reader would take the
    // item's bytes for the next name.
    f << 1 << std::os("Gone");
    f.write(itemChunk.getData(), itemChunk.getSize());
    f << 2 << std::os("Ghost");
    f.write(itemChunk.getData(), itemChunk.getSize());
    f << std::os("Ammo");
    f.write(itemChunk.getData(), itemChunk.getSize());
    f << 2 << std::os("Ghost") << std::os("ammo");
    f.closeChunk();
    load(std::vector<unsigned char>(f.getData(), f.getData() + f.getSize()));

    EXPECT_EQ(m_service.findPlacedItem("Gone"), nullptr);
    // Kit1 is not in the save and stays as it was; Gone and Ghost create nothing.
    EXPECT_EQ(m_service.getLiveItems().size(), 2u) << "Kit1 and the known spawned item";
    EXPECT_EQ(spawnedCount(), 1);
    // Ghost is skipped, and the lower-case "ammo" still finds its definition.
    EXPECT_EQ(X_LevelItem::getPickedUpDefinitions(),
              std::set<const X_SharedDBLevelItem*>{m_world.items().find("Ammo")});
}

TEST_F(XLevelItemImplementationTest, aBrokenSaveChangesNothing)
{
    X_LevelItem* kit = placeItem("Medkit", "Kit1", V3(2, 0.6f, 2));
    X_LevelItem* donor = spawnItem("Ammo", V3(6, 0.6f, 5));
    O_MemoryFile itemChunk;
    donor->save(itemChunk);
    const std::vector<unsigned char> before = saved();

    // Wraps a body in a service chunk of the given version, so each row differs from a readable
    // save in one respect.
    const auto write = [&](unsigned version, const std::function<void(O_MemoryFile&)>& body) {
        O_MemoryFile f;
        f.createChunk(0, version);
        body(f);
        f.closeChunk();
        return std::vector<unsigned char>(f.getData(), f.getData() + f.getSize());
    };
    // A stored item of a version this game does not read.
    O_MemoryFile newer;
    newer.createChunk(0, 2);
    // The first 12 bytes are the old chunk's header; the payload after them is copied under a new
    // header with version 2.
    newer.write(itemChunk.getData() + 12, itemChunk.getSize() - 12);
    newer.closeChunk();
    struct Broken
    {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* fragment;
    };
    // The bodies give the placed, spawned and history counts in that order. The rows fail at
    // different stages: at the version, at a count of 1000000 with hardly any bytes behind it, at
    // a second item after a good first one, at the history, and when a mesh is loaded. The later
    // the failure, the more has already been read that must not take effect.
    const Broken rows[] = {
        {"version 0", write(0, [](O_MemoryFile& f) { f << 0 << 0 << 0; }), "service chunk at byte 0 has version 0"},
        {"version 2", write(2, [](O_MemoryFile& f) { f << 0 << 0 << 0; }), "service chunk at byte 0 has version 2"},
        {"more spawned items than bytes", write(1, [](O_MemoryFile& f) { f << 0 << 1000000 << 0; }), "short read"},
        {"a newer item chunk after a good one",
         write(1,
               [&](O_MemoryFile& f) {
                   // The first item is readable, so a loader that put items into the level while
                   // reading would leave it behind when the second one fails.
                   f << 0 << 2 << std::os("Ammo");
                   f.write(itemChunk.getData(), itemChunk.getSize());
                   f << std::os("Ammo");
                   f.write(newer.getData(), newer.getSize());
                   f << 0;
               }),
         "level-item chunk at byte"},
        {"the history cut short", write(1, [](O_MemoryFile& f) { f << 0 << 0 << 1; }), "short"},
        {"an item whose mesh cannot load",
         write(1,
               [&](O_MemoryFile& f) {
                   f << 0 << 2 << std::os("Ammo");
                   f.write(itemChunk.getData(), itemChunk.getSize());
                   f << std::os("Hollow");
                   f.write(itemChunk.getData(), itemChunk.getSize());
                   f << 0;
               }),
         "lod0.kf"},
    };
    // Disabling Kit1 makes the present state differ from a freshly placed one, so a failed load
    // that reset the items would show.
    EXPECT_EQ(sendLine("Kit1->LI_ActivateLevelItem(0);"), std::nullopt);
    const std::vector<unsigned char> changed = saved();
    // Proves that the saved bytes reflect the change; otherwise comparing them after each failed
    // load would say little.
    ASSERT_NE(changed, before);
    for (const Broken& row : rows) {
        SCOPED_TRACE(row.name);
        O_MemoryFile in(row.bytes.data(), static_cast<unsigned>(row.bytes.size()));
        try {
            m_service.load(in, m_world.rooms());
            ADD_FAILURE() << "accepted";
        } catch (O_Exception* e) {
            EXPECT_NE(std::string(e->getErrorMessage()).find(row.fragment), std::string::npos) << e->getErrorMessage();
        }
        // The same service runs through all rows, so each failed load must leave its state byte
        // for byte as it was.
        EXPECT_EQ(saved(), changed);
        // Kit1 and the spawned donor, with nothing added and nothing swept away.
        EXPECT_EQ(m_service.getLiveItems().size(), 2u);
        EXPECT_FALSE(kit->isEnabled());
    }
}

TEST_F(XLevelItemImplementationTest, releasedItemsServeTheNextLevelAndTrimsFreeThem)
{
    const int medkit = m_world.indexOf("Medkit");
    X_LevelItem* a = placeItem("Medkit", "Kit1", V3(2, 0.6f, 2));
    X_LevelItem* b = placeItem("Medkit", "Kit2", V3(4, 0.6f, 2));
    // Discards what was printed so far, so the comparison covers the dump alone.
    m_dump.take();
    m_service.dump();
    // Ammo and Hollow have no line: definitions for which no item was made are left out of the
    // table and its total.
    EXPECT_EQ(m_dump.take(), "X_LevelItemFactory dump\n=======================\n   2/ 2 - Medkit\n"
                             "   2/ 2 - Total 1 entries\n\n");

    m_service.releaseAll();
    EXPECT_TRUE(m_service.getLiveItems().empty());
    // The pointers still work after releaseAll because the pool keeps the items; they are out of
    // their room and have lost their name.
    EXPECT_FALSE(a->isInRoom());
    EXPECT_FALSE(a->getObjectID()->isValid());
    EXPECT_EQ(m_service.getPool()->getFreeCount(medkit), 2);

    // The next level takes the free items again.
    m_service.setActivator(&m_hero);
    const std::set<X_LevelItem*> reused = {placeItem("Medkit", "Kit1", V3(2, 0.6f, 2)),
                                           placeItem("Medkit", "Kit2", V3(4, 0.6f, 2))};
    // Compared as a set, since the order in which the pool hands out free items does not matter.
    EXPECT_EQ(reused, (std::set<X_LevelItem*>{a, b}));
    m_service.releaseAll();

    // Of the two free Medkits one is freed here, so a and b must not be used from this point on.
    m_service.trimPools();
    EXPECT_EQ(m_service.getPool()->getFreeCount(medkit), 1) << "one kept for the next level";
    // Takes the one kept item and gives it back, so trimAllPools again finds a free item to
    // remove.
    placeItem("Medkit", "Kit1", V3(2, 0.6f, 2));
    m_service.releaseAll();
    m_service.trimAllPools();
    EXPECT_EQ(m_service.getPool()->getFreeCount(medkit), 0) << "the game's only service keeps none";
}

} // namespace
