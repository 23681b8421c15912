/*
 * Tests level items and the pool that makes them, using a small world with three item definitions.
 * Items come from the pool, are placed in a room and named, and are then touched directly or
 * addressed by script lines; the messages they send end up in the receivers' shared journal, which
 * the tests compare. Warnings and dumps are checked through captured output, and saves through
 * their raw bytes. The pickup history and the low-detail switch belong to the item class and not
 * to one item, so tests must mind what they leave there.
 */
#include "scripting/X_LevelItem.h"

#include "scripting/X_LevelItemPool.h"
#include "tests/scripting/LevelItemTestSupport.h"

#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_ObjectAnimationLODs.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "messages/X_MessageException.h"

#include "O_MemoryFile.h"
#include "P_VirtualObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
using namespace itemtest;

// The number in each Medkit message tells which list was sent: 1 for the first pickup of the
// definition, 2 for a later one, 3 for a refusal.
std::vector<Definition> definitions()
{
    Definition medkit;
    medkit.name = "Medkit";
    medkit.onFirstPickup = {"activator->ST_Lagged(1);"};
    medkit.onPickup = {"activator->ST_Lagged(2);"};
    medkit.onCantPickup = {"activator->ST_Lagged(3);"};
    medkit.lods = 2;
    // Its first message makes "Helper" hand another item to another character before the second goes out.
    Definition relay;
    relay.name = "Relay";
    relay.onFirstPickup = {"Helper->ST_Plain(7);", "activator->ST_Lagged(4);"};
    // Its line names an unknown message, so making an item of it fails while the line is parsed,
    // long before a pickup.
    Definition broken;
    broken.name = "Broken";
    broken.onPickup = {"activator->ST_NoSuchMessage(1);"};
    return {medkit, relay, broken};
}

class XLevelItemTest : public ::testing::Test
{
protected:
    // Definitions and activator are set before the first allocation, because items made without an
    // activator have empty message lists.
    XLevelItemTest() : m_world(definitions())
    {
        m_pool.setDefinitions(&m_world.items());
        m_pool.setActivator(&m_hero);
    }

    // An item of the definition from the pool, placed on the floor of room A (or where asked) and named.
    X_LevelItem* make(const char* definition, const char* name, const V3& at = V3(2, 0.6f, 2))
    {
        X_LevelItem* item = m_pool.allocate(m_world.indexOf(definition));
        item->place(m_world.room(), at, M43(M3(), at));
        // A null name leaves the item without an object ID, so script lines cannot address it.
        if (name) {
            item->assignObjectID(name);
        }
        return item;
    }

    // An item's saved state as bytes, so that two states can be compared without an accessor for
    // each member. The bytes are copied because the file ends with this call.
    std::vector<unsigned char> bytesOf(X_LevelItem& item)
    {
        O_MemoryFile file;
        item.save(file);
        return std::vector<unsigned char>(file.getData(), file.getData() + file.getSize());
    }

    LevelItemWorld m_world;
    Toucher m_hero{"Hero"};
    Toucher m_sidekick{"Sidekick"};
    ScriptTestReceiver m_helper{"Helper"};
    DumpCapture m_dump;
    // Declared last and therefore destroyed first, while the definitions and the activator it was
    // given by pointer still exist.
    X_LevelItemPool m_pool;
};

// Reading deliveries() also empties the journal, so each expectation covers just the steps since
// the previous one. "First" is counted per definition: after Medkit1 has sent 1, Medkit2 sends 2
// although it was never touched before.
TEST_F(XLevelItemTest, theFirstPickupOfADefinitionDiffersUntilTheHistoryIsCleared)
{
    X_LevelItem* first = make("Medkit", "Medkit1");
    X_LevelItem* second = make("Medkit", "Medkit2", V3(4, 0.6f, 2));
    ASSERT_TRUE(first->isInRoom());

    first->pickUp(m_hero);
    EXPECT_EQ(deliveries(), Journal{lagged("Hero", 1)});
    EXPECT_FALSE(first->isInRoom());
    EXPECT_TRUE(first->isEnabled());
    first->pickUp(m_hero);
    EXPECT_TRUE(deliveries().empty()) << "an item out of the level is not picked up again";

    // The messages go to whoever touched the item, not to the character the lists were parsed for.
    second->pickUp(m_sidekick);
    EXPECT_EQ(deliveries(), Journal{lagged("Sidekick", 2)});
    EXPECT_EQ(X_LevelItem::getPickedUpDefinitions().count(second->getDefinition()), 1u);

    X_LevelItem::clearPickupHistory();
    make("Medkit", "Medkit3")->pickUp(m_hero);
    EXPECT_EQ(deliveries(), Journal{lagged("Hero", 1)});
}

TEST_F(XLevelItemTest, aDisabledItemIsNeitherPickedUpNorRefuses)
{
    X_LevelItem* item = make("Medkit", "Medkit1");
    EXPECT_EQ(sendLine("Medkit1->LI_ActivateLevelItem(0);"), std::nullopt);
    EXPECT_FALSE(item->isEnabled());
    item->pickUp(m_hero);
    item->refusePickup(m_hero, 50.0f);
    EXPECT_TRUE(deliveries().empty());
    EXPECT_TRUE(item->isInRoom());

    EXPECT_EQ(sendLine("Medkit1->LI_ActivateLevelItem(1);"), std::nullopt);
    EXPECT_TRUE(item->isEnabled());
    // Goes out at the same time 50 as the attempt above. Had the disabled item noted that touch,
    // the pause would be 0 and nothing would be sent.
    item->refusePickup(m_hero, 50.0f);
    EXPECT_EQ(deliveries(), Journal{lagged("Hero", 3)});
    // Sends 1 and not 2, since the pickup tried while disabled did not enter the history.
    item->pickUp(m_hero);
    EXPECT_EQ(deliveries(), Journal{lagged("Hero", 1)});
}

TEST_F(XLevelItemTest, refusalsWaitForAPauseLongerThanTheTimeOutSharedByTheDefinition)
{
    X_LevelItem* first = make("Medkit", "Medkit1");
    X_LevelItem* second = make("Medkit", "Medkit2", V3(4, 0.6f, 2));
    struct Touch
    {
        X_LevelItem* item;
        float time;
        bool sent;
    };
    // Time-out 2 seconds; every touch takes the time, sent or not.
    const Touch touches[] = {
        {first, 0.0f, true},   // long after the start value
        {first, 1.0f, false},  // within the time-out
        {first, 2.5f, false},  // 1.5 after the last touch, though 2.5 after the last message
        {first, 5.0f, true},   // a pause of 2.5
        {first, 7.0f, false},  // exactly the time-out is not more
        {second, 7.5f, false}, // another item of the definition shares the time
        {second, 10.0f, true}, // a pause of 2.5
        {first, 7.5f, true},   // the clock went back (a load): 2.5 before counts as a pause
    };
    for (const Touch& touch : touches) {
        SCOPED_TRACE(touch.time);
        touch.item->refusePickup(m_hero, touch.time);
        EXPECT_EQ(deliveries(), touch.sent ? Journal{lagged("Hero", 3)} : Journal{});
    }
    EXPECT_TRUE(first->isInRoom()) << "a refusal leaves the item";
}

TEST_F(XLevelItemTest, scriptMessagesToAnItemOutOfTheLevelOnlyWarn)
{
    X_LevelItem* taken = make("Medkit", "Medkit1");
    X_LevelItem* lying = make("Medkit", "Medkit2", V3(4, 0.6f, 2));
    taken->pickUp(m_hero);
    // This and the next line throw away the output of the setup, so that the exact comparisons
    // below see only what the script lines cause.
    deliveries();
    m_dump.take();
    // One text serves both script lines, as the item writes the same words whichever of the two
    // messages arrives.
    const std::string warning =
        "Warning: LevelItem \"Medkit\" already picked up, can't receive LI_ActivateLevelItems\n";
    for (const char* line : {"Medkit1->LI_RemoveLevelItem();", "Medkit1->LI_ActivateLevelItem(0);"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(sendLine(line), std::nullopt);
        EXPECT_EQ(m_dump.take(), warning);
        // Shows that LI_ActivateLevelItem(0) had no effect beyond the warning.
        EXPECT_TRUE(taken->isEnabled());
    }
    EXPECT_EQ(sendLine("Medkit2->LI_RemoveLevelItem();"), std::nullopt);
    EXPECT_EQ(m_dump.take(), "");
    EXPECT_FALSE(lying->isInRoom());
    lying->pickUp(m_hero);
    EXPECT_TRUE(deliveries().empty()) << "a removed item cannot be picked up";
}

// The outer pickup sends ST_Plain(7) to Helper, whose hook starts the inner pickup; that sends
// ST_Lagged(1) to Sidekick and returns. The outer list then goes on with its second line, and
// "activator" there must still mean Hero, or ST_Lagged(4) would reach Sidekick.
TEST_F(XLevelItemTest, aPickupInsideAnotherKeepsEachActivator)
{
    X_LevelItem* relay = make("Relay", "Relay1");
    X_LevelItem* medkit = make("Medkit", "Medkit1", V3(4, 0.6f, 2));
    m_helper.m_hook = [&](const X_Message&) { medkit->pickUp(m_sidekick); };
    relay->pickUp(m_hero);
    const Journal expected = {{"Helper", "ST_Plain(7)", -1.0f}, lagged("Sidekick", 1), lagged("Hero", 4)};
    EXPECT_EQ(deliveries(), expected);
    // The hook captures a local by reference, while the receiver is a fixture member that outlives
    // the test body, so it is cleared here.
    m_helper.m_hook = nullptr;
}

TEST_F(XLevelItemTest, anItemDroppedOnAPlatformRidesOnItAndLeavesWithIt)
{
    Platform platform(m_world.crateTree(), m_world.room(), V3(5, 3, 5));
    // The crate's top lies at 4: the drop from 4.15 to 3.95 lands on it.
    X_LevelItem* item = make("Medkit", "Medkit1", V3(5, 4.05f, 5));
    X_LevelItem* aside = make("Medkit", "Medkit2", V3(2, 0.6f, 2));
    ASSERT_TRUE(platform.hasMovementListener(item));
    EXPECT_FALSE(platform.hasMovementListener(aside));
    EXPECT_EQ(item->getPosition(), V3(5, 4.05f, 5)) << "the drop only looks for a support";
    EXPECT_EQ(item->getRadius(), 0.5f);

    X_LevelRuntimeCollisionInfo record;
    // The platform moves by (2, 0, -1), and the rider has to follow by the same amount, from (5,
    // 4.05, 5) to (7, 4.05, 4).
    platform.moveTo(V3(7, 3, 4), record);
    EXPECT_NEAR(item->getPosition().x, 7.0f, 1e-4f);
    EXPECT_NEAR(item->getPosition().y, 4.05f, 1e-4f);
    EXPECT_NEAR(item->getPosition().z, 4.0f, 1e-4f);
    EXPECT_EQ(aside->getPosition(), V3(2, 0.6f, 2));

    // A save names the platform; the rider is linked again when the save comes back.
    O_MemoryFile saved;
    item->save(saved);
    // Taking the item out first ends its link to the platform, so the listener found after the
    // load must come from the saved data.
    item->removeFromLevel();
    O_MemoryFile in(saved.getData(), saved.getSize());
    item->load(in, m_world.rooms());
    EXPECT_TRUE(platform.hasMovementListener(item));
    EXPECT_NEAR(item->getPosition().x, 7.0f, 1e-4f);

    platform.removeFromLevel();
    EXPECT_FALSE(item->isInRoom()) << "detached, the item leaves the level";
    EXPECT_TRUE(aside->isInRoom());
}

TEST_F(XLevelItemTest, theChunkRoundTripsAndABrokenOneChangesNothing)
{
    X_LevelItem* item = make("Medkit", "Medkit1");
    // Disabled is not the state a new item has, so finding it after the load proves that the flag
    // was read.
    EXPECT_EQ(sendLine("Medkit1->LI_ActivateLevelItem(0);"), std::nullopt);
    O_MemoryFile saved;
    item->save(saved);

    // Another item of the definition, unnamed and out of the level, takes the stored place, state and name once
    // the first one let go of the name.
    item->freeObjectID();
    X_LevelItem* other = m_pool.allocate(m_world.indexOf("Medkit"));
    O_MemoryFile in(saved.getData(), saved.getSize());
    other->load(in, m_world.rooms());
    EXPECT_TRUE(other->isInRoom());
    EXPECT_EQ(other->getPosition(), V3(2, 0.6f, 2));
    EXPECT_FALSE(other->isEnabled());
    EXPECT_EQ(other->getObjectName(), "Medkit1");
    // The load must consume the chunk to its last byte, neither stopping early nor reading on.
    EXPECT_EQ(in.getPosition(), in.getSize());

    const std::vector<unsigned char> before = bytesOf(*other);
    // Wraps a body in a chunk header of the given version, so that a broken case can differ from a
    // good chunk in one respect only.
    const auto chunk = [&](unsigned version, const std::function<void(O_MemoryFile&)>& body) {
        O_MemoryFile f;
        f.createChunk(0, version);
        body(f);
        f.closeChunk();
        return std::vector<unsigned char>(f.getData(), f.getData() + f.getSize());
    };
    // The body of a valid chunk: the runtime object's own chunk, the named flag, the name, the
    // enabled flag. The qualified calls select the base class versions; the item's own save would
    // write a complete level-item chunk here.
    const auto whole = [&](O_MemoryFile& f) {
        X_LevelItem scratch;
        scratch.X_LevelRuntimeSphereObjectBase::reinitialise(0.5f, X_LevelRuntimeObjectBase::kNoCollisionClasses);
        scratch.X_LevelRuntimeObjectBase::save(f);
        f << true << std::os("Medkit1") << true;
    };
    struct Broken
    {
        const char* name;
        std::vector<unsigned char> bytes;
        std::string fragment;
    };
    std::vector<unsigned char> cut = chunk(1, whole);
    // The byte is dropped after closeChunk, so the header was still written for the full length.
    cut.resize(cut.size() - 1);
    // The named flag behind the runtime object's chunk, the enabled flag behind the name.
    std::vector<unsigned char> namedTwice = chunk(1, whole);
    // Counted from the end: 1 byte of enabled flag, 11 bytes for the stored "Medkit1" (7
    // characters and 4 more), 1 byte for the named flag itself. A name of another length in
    // `whole` needs another number here.
    const std::size_t namedAt = namedTwice.size() - 1 - 11 - 1;
    namedTwice.at(namedAt) = 2;
    std::vector<unsigned char> enabledAllSet = chunk(1, whole);
    // The enabled flag is the last byte. A value such as 255 has to be refused and not read as
    // true.
    enabledAllSet.back() = 0xFF;
    const Broken rows[] = {
        {"version 0", chunk(0, whole), "level-item chunk at byte 0 has version 0"},
        {"version 2", chunk(2, whole), "level-item chunk at byte 0 has version 2"},
        {"no runtime-object chunk", chunk(1, [](O_MemoryFile&) {}), "holds no runtime-object chunk"},
        {"cut short", cut, "short"},
        {"the enabled flag missing",
         chunk(1,
               [&](O_MemoryFile& f) {
                   X_LevelItem scratch;
                   scratch.X_LevelRuntimeSphereObjectBase::reinitialise(0.5f, 2);
                   scratch.X_LevelRuntimeObjectBase::save(f);
                   // An unnamed item stores no name, so the enabled flag is looked for directly
                   // behind this one, at namedAt + 1, where the chunk ends. The offset is taken
                   // from the other chunk, so both runtime-object chunks must have the same
                   // length.
                   f << false;
               }),
         "level-item chunk: enabled flag at byte " + std::to_string(namedAt + 1) + " does not fit in the 0 bytes left"},
        {"a named flag of 2", namedTwice,
         "level-item chunk: named flag at byte " + std::to_string(namedAt) + " holds 2, expected 0 to 1"},
        {"an enabled flag of 255", enabledAllSet,
         "enabled flag at byte " + std::to_string(enabledAllSet.size() - 1) + " holds 255"},
        // A named item keeps its name: a save of it never holds another.
        {"another name",
         chunk(1,
               [&](O_MemoryFile& f) {
                   X_LevelItem scratch;
                   scratch.X_LevelRuntimeSphereObjectBase::reinitialise(0.5f,
                                                                        X_LevelRuntimeObjectBase::kNoCollisionClasses);
                   scratch.X_LevelRuntimeObjectBase::save(f);
                   // The chunk is well formed; it fails only because the loading item is already
                   // called Medkit1.
                   f << true << std::os("Elsewhere") << true;
               }),
         "level-item chunk: name at byte " + std::to_string(namedAt + 1) +
             " names \"Elsewhere\", which is not the item's"},
    };
    // The rows load into the same item one after the other, so a load has to check the chunk
    // completely before it changes anything.
    for (const Broken& row : rows) {
        SCOPED_TRACE(row.name);
        O_MemoryFile bad(row.bytes.data(), static_cast<unsigned>(row.bytes.size()));
        try {
            other->load(bad, m_world.rooms());
            ADD_FAILURE() << "accepted";
        } catch (O_MemoryFileException* e) {
            EXPECT_NE(std::string(e->getErrorMessage()).find(row.fragment), std::string::npos) << e->getErrorMessage();
        }
        EXPECT_EQ(bytesOf(*other), before);
    }
}

// ---- the pool

TEST_F(XLevelItemTest, thePoolMakesReusesAndCopiesItems)
{
    // Follows one definition through the ways an item can be got: made from the definition, copied
    // from one in use, and taken back from the free list.
    const int medkit = m_world.indexOf("Medkit");
    X_LevelItem* first = m_pool.allocate(medkit);
    ASSERT_NE(first->getMesh(), nullptr);
    EXPECT_EQ(first->getMesh()->getLODCount(), 2);
    EXPECT_EQ(first->getRadius(), 0.5f) << "TriggerRadius";
    EXPECT_TRUE(first->sensesContacts());
    EXPECT_TRUE(first->isTouchable());
    EXPECT_EQ(first->getMessages()->onPickup.size(), 1u) << "parsed for the pool's activator";

    // No free item: a copy of the first in use, sharing its messages, with a mesh of its own.
    X_LevelItem* second = m_pool.allocate(medkit);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->getMessages(), first->getMessages());
    // One reference for each of the two items. The lists are shared, so a change to them through
    // one item shows in the other.
    EXPECT_EQ(first->getMessages()->referenceCount, 2);
    ASSERT_NE(second->getMesh(), nullptr);
    EXPECT_NE(second->getMesh(), first->getMesh());
    EXPECT_EQ(second->getMesh()->getLODCount(), 2);
    EXPECT_EQ(second->getRadius(), 0.5f);
    EXPECT_TRUE(second->sensesContacts());

    // A free item comes back as it was.
    second->assignObjectID("Medkit2");
    m_pool.release(medkit, second);
    EXPECT_FALSE(second->getObjectID()->isValid()) << "its ID goes back";
    EXPECT_EQ(m_pool.getUsedCount(medkit), 1);
    EXPECT_EQ(m_pool.getFreeCount(medkit), 1);
    EXPECT_EQ(m_pool.allocate(medkit), second);
    EXPECT_EQ(m_pool.getFreeCount(medkit), 0);
    // Three allocations, yet the count is 1: it tells how many pools use the definition and not
    // how many items were handed out.
    EXPECT_EQ(m_pool.getUseCount(medkit), 1) << "counted once per instance until a trim";

    // A failure to make an item leaves nothing in the pool.
    try {
        m_pool.allocate(m_world.indexOf("Broken"));
        ADD_FAILURE() << "a line that does not parse was accepted";
    } catch (X_MessageException_General* e) {
        EXPECT_NE(std::string(e->getErrorMessage()).find("ST_NoSuchMessage"), std::string::npos)
            << e->getErrorMessage();
    }
    // The parse error left allocate() before the item was entered as used, so nothing has to be
    // released afterwards.
    EXPECT_EQ(m_pool.getUsedCount(m_world.indexOf("Broken")), 0);
    try {
        m_pool.allocate(99);
        ADD_FAILURE() << "an index past the definitions was accepted";
    } catch (X_LevelItemPoolException_BadIndex* e) {
        EXPECT_STREQ(e->getErrorMessage(),
                     "X_LevelItemPool: no level-item definition 99 (the shared database holds 3)");
    }
}

TEST_F(XLevelItemTest, lowCharacterDetailLeavesOutTheFinestLevel)
{
    // Needs a pool without free Medkits, as the switch acts while a mesh is built. Of the two
    // levels the finest is left out, and the remaining one, at index 0, is "level1".
    X_LevelItem::setLowCharacterDetail(true);
    X_LevelItem* coarse = m_pool.allocate(m_world.indexOf("Medkit"));
    X_LevelItem* single = m_pool.allocate(m_world.indexOf("Relay"));
    // Switched back before the first ASSERT, because a failing ASSERT leaves the function and
    // would keep the static switch on for later tests.
    X_LevelItem::setLowCharacterDetail(false);
    ASSERT_EQ(coarse->getMesh()->getLODCount(), 1);
    EXPECT_STREQ(coarse->getMesh()->getLOD(0)->getNode(0)->getName(), "level1");
    EXPECT_EQ(single->getMesh()->getLODCount(), 1) << "a single level stays";
}

TEST_F(XLevelItemTest, itemsMadeBeforeThereIsAnActivatorSendNothingUntilOneIsSet)
{
    // The fixture's pool has the hero; this one starts without an activator.
    X_LevelItemPool bare;
    bare.setDefinitions(&m_world.items());
    bare.setActivator(nullptr);
    const int relay = m_world.indexOf("Relay");
    X_LevelItem* item = bare.allocate(relay);
    item->place(m_world.room(), V3(2, 0.6f, 2), M43(M3(), V3(2, 0.6f, 2)));
    EXPECT_TRUE(item->getMessages()->onFirstPickup.empty());
    // Setting an activator also fills the lists of items that already exist. It only serves the
    // parsing: the pickup below is by Hero, so Hero and not Sidekick gets ST_Lagged(4).
    bare.setActivator(&m_sidekick);
    ASSERT_EQ(item->getMessages()->onFirstPickup.size(), 2u);
    item->pickUp(m_hero);
    EXPECT_EQ(deliveries(), (Journal{{"Helper", "ST_Plain(7)", -1.0f}, lagged("Hero", 4)}));
    bare.release(relay, item);
}

TEST_F(XLevelItemTest, trimsKeepAFreeItemOnlyWhereTheRulesSay)
{
    struct Case
    {
        const char* what;
        bool keepOneInUse;
        bool secondInstanceTook;
        bool allPools; // trim, else trimUsed
        int freeLeft;
    };
    // Together the cases give the rules. trimUsed() keeps one free item if none is in use, so
    // three returned items shrink to 1. trim() keeps one only if another pool counts the
    // definition as well. With an item still in use, neither keeps a free one, since that item can
    // be copied.
    const Case cases[] = {
        {"trimUsed after every item came back", false, false, false, 1},
        {"trimUsed with one still in use", true, false, false, 0},
        {"trim after every item came back", false, false, true, 0},
        {"trim while another instance counts the definition", false, true, true, 1},
        {"trim with one still in use", true, true, true, 0},
    };
    const int medkit = m_world.indexOf("Medkit");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        X_LevelItemPool other;
        other.setDefinitions(&m_world.items());
        std::vector<X_LevelItem*> items = {m_pool.allocate(medkit), m_pool.allocate(medkit), m_pool.allocate(medkit)};
        X_LevelItem* othersItem = c.secondInstanceTook ? other.allocate(medkit) : nullptr;
        // With keepOneInUse the loop starts at 1, so items[0] stays out and two items become free.
        for (std::size_t i = c.keepOneInUse ? 1 : 0; i < items.size(); ++i) {
            m_pool.release(medkit, items[i]);
        }
        if (othersItem) {
            // The other pool's item is back before the trim, but its use still counts, because a
            // pool gives up its count only when it trims.
            other.release(medkit, othersItem);
        }
        c.allPools ? m_pool.trim() : m_pool.trimUsed();
        EXPECT_EQ(m_pool.getFreeCount(medkit), c.freeLeft);
        // Back to nothing for the next case.
        if (c.keepOneInUse) {
            m_pool.release(medkit, items[0]);
        }
        // The other pool trims first and gives up its count; while that stood, m_pool.trim() could
        // keep a free item, as in the fourth case, and the sum below would not be 0.
        other.trim();
        m_pool.trim();
        EXPECT_EQ(m_pool.getFreeCount(medkit) + m_pool.getUsedCount(medkit), 0);
    }
}

// The columns are items in use and items in total: one of two Medkits was released, giving 1/ 2,
// and the single Relay is in use, giving 1/ 1. Broken has no items and is left out, of the listing
// as well as of the count of entries.
TEST_F(XLevelItemTest, theDumpListsDefinitionsWithItems)
{
    const int medkit = m_world.indexOf("Medkit");
    X_LevelItem* a = m_pool.allocate(medkit);
    m_pool.allocate(medkit);
    m_pool.allocate(m_world.indexOf("Relay"));
    m_pool.release(medkit, a);
    m_dump.take();
    m_pool.dump();
    EXPECT_EQ(m_dump.take(), "X_LevelItemFactory dump\n"
                             "=======================\n"
                             "   1/ 2 - Medkit\n"
                             "   1/ 1 - Relay\n"
                             "   2/ 3 - Total 2 entries\n"
                             "\n");
}

} // namespace
