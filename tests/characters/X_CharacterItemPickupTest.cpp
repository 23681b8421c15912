/*
 * Tests how a character takes level items in two steps: a touch is noted first, and the next
 * pickup update accepts or refuses what was noted. The item definitions send script lines to a
 * receiver called "Journal", so the delivered numbers show which definition answered and how. The
 * fixture builds the world, puts the item service on top of it and makes the player the activator.
 * Tests place items, touch them by moving or by a direct call, run the update, then compare the
 * journal, the touched list and the item's presence in the room. Reading the journal empties it.
 */
#include "characters/X_Character.h"

#include "levelitems/X_LevelItemImplementation.h"
#include "scripting/X_LevelItem.h"
#include "tests/scripting/LevelItemTestSupport.h"
#include "tests/support/SampleCharacters.h"
#include "weapons/X_WeaponArsenal.h"
#include "weapons/X_WeaponInventoryEntry.h"

#include "messages/X_TimeUpdate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {
using namespace itemtest;

// The sample pistol's WeaponID.
constexpr int kPistol = 0;

// Each definition reports its pickups and refusals to "Journal" with a number of its own.
Definition reporting(const char* name, int number, const std::string& properties)
{
    // A pickup sends the bare number and a refusal sends 100 more, so one delivered value tells
    // both the item and the answer: "PistolNew" has number 2 and reports 2 when taken, 102 when
    // refused. Numbers have to stay below 100 to keep the two ranges apart.
    Definition d;
    d.name = name;
    d.properties += properties;
    const std::string picked = "Journal->ST_Lagged(" + std::to_string(number) + ");";
    // The first and the later pickups send the same line, so a test need not know whether a
    // definition was picked up before.
    d.onFirstPickup = {picked};
    d.onPickup = {picked};
    d.onCantPickup = {"Journal->ST_Lagged(" + std::to_string(100 + number) + ");"};
    return d;
}

// A definition whose pickups, the first and the later ones, send the line the sample content's item of that kind
// sends.
Definition sampleLines(const char* name, const std::string& properties, const std::string& line)
{
    Definition d;
    d.name = name;
    d.properties += properties;
    d.onFirstPickup = {line};
    d.onPickup = {line};
    return d;
}

std::vector<Definition> definitions()
{
    // "Medkit" names no weapon. The three pistol items ask for a new weapon, for room in the
    // ammunition pocket, or for either of them. "Trophy" names the weapon but sets neither
    // condition, and the case table below expects a refusal for it.
    return {reporting("Medkit", 1, ""),
            reporting("PistolNew", 2, "MatchingWeaponID = 0\nPickupIfNewWeapon = 1\n"),
            reporting("PistolAmmo", 3, "MatchingWeaponID = 0\nPickupIfAmmoNotFull = 1\n"),
            reporting("PistolEither", 4, "MatchingWeaponID = 0\nPickupIfNewWeapon = 1\nPickupIfAmmoNotFull = 1\n"),
            reporting("Trophy", 5, "MatchingWeaponID = 0\n"),
            sampleLines("Health", "", "activator->C_AddHealth( 50.0 );"),
            sampleLines("Clip", "MatchingWeaponID = 0\nPickupIfAmmoNotFull = 1\n",
                        "activator->C_PickupAmmo( \"Pistol\", 24 );")};
}

// The player and an enemy in the dynamic-box level; the level's items come from the level-item service.
class XCharacterItemPickupTest : public ::testing::Test
{
protected:
    XCharacterItemPickupTest() : m_world(definitions()), m_items(&m_world.items())
    {
        m_sample.place(m_player, "Player", m_world.room(), V3(2, 1, 5), M3(), true);
        m_sample.place(m_enemy, "Enemy", m_world.room(), V3(8, 1, 8));
        // The sample definitions address "activator", so their healing and ammunition land on the
        // player.
        m_items.setActivator(&m_player);
    }
    // The items are released here because a destructor's body runs before the members are
    // destroyed, while the world and the characters still exist.
    ~XCharacterItemPickupTest() override { m_items.releaseAll(); }

    X_LevelItem* placeItem(const char* definition, const char* placement, const V3& position)
    {
        // The item is created first and then looked up by its placement name, so two items placed
        // in one test need different names.
        m_items.createPlacedItem(definition, m_world.room(), M43(M3(), position), placement);
        return m_items.findPlacedItem(placement);
    }
    // The player's arsenal owns the pistol or not, its pocket full or empty.
    void setPistol(bool owned, bool ammunitionFull)
    {
        X_WeaponArsenal& arsenal = *m_player.getWeaponArsenal();
        arsenal.getInventoryEntry(kPistol)->addWeapon(kPistol, owned);
        // The amounts are far beyond what the pocket is expected to hold, so one call fills or
        // empties it whatever it held before. The two assertions below prove that the state was
        // reached; callers wrap this helper in ASSERT_NO_FATAL_FAILURE because a fatal assertion
        // leaves only the helper.
        arsenal.addAmmo(kPistol, ammunitionFull ? 100000 : -100000);
        ASSERT_EQ(m_player.hasWeapon(kPistol), owned);
        ASSERT_EQ(m_player.canTakeAmmo(kPistol), !ammunitionFull);
    }

    // Declared before m_items, whose constructor takes a pointer to this world's items. Members
    // are destroyed in reverse order, so the service also goes before the world it points into.
    LevelItemWorld m_world;
    ScriptTestReceiver m_journal{"Journal"};
    SampleCharacters m_sample;
    X_Character m_player;
    X_Character m_enemy;
    X_LevelItemImplementation m_items;
};

TEST_F(XCharacterItemPickupTest, thePlayerWalkingOntoAnItemPicksItUpInItsNextUpdate)
{
    X_LevelItem* medkit = placeItem("Medkit", "Kit1", V3(4, 0.6f, 5));
    m_player.setSensesContacts(true);
    X_LevelRuntimeCollisionInfo record;
    m_player.moveTo(V3(4, 1, 5), record);
    // The touch is judged where the capsule stands when the move starts: the next step, standing on the item.
    m_player.moveTo(V3(4.05f, 1, 5), record);
    ASSERT_EQ(m_player.getTouchedItems(), std::vector<X_LevelItem*>{medkit});
    EXPECT_TRUE(deliveries().empty()) << "nothing happens before the update";

    m_player.updateItemPickups(X_TimeUpdate(0.02f, 10.0f, 1.0f));
    EXPECT_EQ(deliveries(), Journal{lagged("Journal", 1)});
    EXPECT_FALSE(medkit->isInRoom());
    EXPECT_TRUE(m_player.getTouchedItems().empty());
    m_items.removeLostItems();
    EXPECT_EQ(m_items.findPlacedItem("Kit1"), medkit) << "a placed item stays the service's";
}

TEST_F(XCharacterItemPickupTest, theSampleItemsLinesHealThePlayerAndFillItsPistolPocket)
{
    const X_WeaponArsenal& arsenal = *m_player.getWeaponArsenal();
    const int pistol = arsenal.getWeaponIDByName("Pistol");
    // The healing line adds 50 to a health of 1; with a maximum of 51 or less the sum checked
    // below could be cut short.
    ASSERT_GT(m_player.getMaximumHealth(), 51.0f);
    m_player.getProperties().setHealth(1.0f);
    const int ammunition = arsenal.getTotalAmmo(pistol);

    X_LevelItem* medkit = placeItem("Health", "Kit", V3(2, 0.6f, 5));
    m_player.touchLevelItem(*medkit, M43());
    m_player.updateItemPickups(X_TimeUpdate(0.02f, 1.0f, 1.0f));
    // Healing may still be waiting to be applied, so the current and the pending health are added:
    // 1 + 50 = 51.
    EXPECT_FLOAT_EQ(m_player.getHealth() + m_player.getPendingHealth(), 51.0f);

    X_LevelItem* clip = placeItem("Clip", "Clip", V3(2, 0.6f, 5));
    m_player.touchLevelItem(*clip, M43());
    m_player.updateItemPickups(X_TimeUpdate(0.02f, 2.0f, 1.0f));
    EXPECT_EQ(arsenal.getTotalAmmo(pistol), ammunition + 24);
    EXPECT_FALSE(clip->isInRoom());
}

TEST_F(XCharacterItemPickupTest, weaponItemsFollowTheWeaponAndAmmunitionTheCharacterHas)
{
    struct Case
    {
        const char* definition;
        bool holdsPistol;
        bool ammunitionFull;
        bool dyingOrDead;
        int sent; // 0: nothing
    };
    // "PistolEither" shows that one condition is enough: with the pistol and a full pocket it is
    // refused (104), without the pistol it is taken although the pocket is full (4). "PistolAmmo"
    // is taken without the pistol too, since it asks only for room. A dying character takes
    // nothing and sends no refusal either.
    const Case cases[] = {
        {"Medkit", true, true, false, 1},         {"PistolNew", false, false, false, 2},
        {"PistolNew", true, false, false, 102},   {"PistolAmmo", true, false, false, 3},
        {"PistolAmmo", true, true, false, 103},   {"PistolAmmo", false, false, false, 3},
        {"PistolEither", true, true, false, 104}, {"PistolEither", false, true, false, 4},
        {"Trophy", false, false, false, 105},     {"Medkit", false, false, true, 0},
        {"PistolNew", false, false, true, 0},
    };
    int placed = 0;
    float time = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.definition) + (c.holdsPistol ? " with the pistol" : " without it") +
                     (c.ammunitionFull ? ", full" : "") + (c.dyingOrDead ? ", dying" : ""));
        const std::string name = "Item" + std::to_string(++placed);
        X_LevelItem* item = placeItem(c.definition, name.c_str(), V3(2, 0.6f, 5));
        ASSERT_NO_FATAL_FAILURE(setPistol(c.holdsPistol, c.ammunitionFull));
        m_player.getProperties().setDyingOrDead(c.dyingOrDead);
        m_player.touchLevelItem(*item, M43());
        ASSERT_EQ(m_player.getTouchedItems().size(), 1u);
        // Refusals of one definition wait for a pause longer than its time-out of 2.
        time += 10.0f;
        m_player.updateItemPickups(X_TimeUpdate(0.02f, time, 1.0f));
        EXPECT_EQ(deliveries(), c.sent ? Journal{lagged("Journal", c.sent)} : Journal{});
        EXPECT_EQ(item->isInRoom(), c.sent == 0 || c.sent > 100) << "only a pickup takes the item away";
        EXPECT_TRUE(m_player.getTouchedItems().empty()) << "forgotten after every update";
        // A refused or ignored item is still in the room, so it is taken out before the next case
        // puts another at the same spot.
        item->removeFromLevel();
    }
}

// The pickups go in the order the items were first touched, whatever their places in memory; an item touched again
// in the same frame is taken once.
TEST_F(XCharacterItemPickupTest, itemsArePickedUpOnceEachInTheOrderTheyWereFirstTouched)
{
    std::vector<std::pair<X_LevelItem*, int>> items = {{placeItem("Medkit", "Kit", V3(2, 0.6f, 5)), 1},
                                                       {placeItem("PistolNew", "New", V3(2, 0.6f, 5)), 2},
                                                       {placeItem("PistolEither", "Either", V3(2, 0.6f, 5)), 4}};
    // Without the pistol and with an empty pocket all three items are acceptable, so the order is
    // the only thing under test.
    ASSERT_NO_FATAL_FAILURE(setPistol(false, false));
    // Touched from the highest address down, unlike any order by address.
    std::sort(items.begin(), items.end(),
              [](const auto& a, const auto& b) { return std::greater<X_LevelItem*>()(a.first, b.first); });
    for (const auto& [item, number] : items) {
        m_player.touchLevelItem(*item, M43());
    }
    m_player.touchLevelItem(*items.front().first, M43());
    ASSERT_EQ(m_player.getTouchedItems().size(), 3u);
    m_player.updateItemPickups(X_TimeUpdate(0.02f, 1.0f, 1.0f));
    Journal expected;
    for (const auto& [item, number] : items) {
        expected.push_back(lagged("Journal", number));
        EXPECT_FALSE(item->isInRoom());
    }
    EXPECT_EQ(deliveries(), expected);
}

TEST_F(XCharacterItemPickupTest, onlyThePlayerTouchesOnlyEnabledItemsWithinReach)
{
    X_LevelItem* medkit = placeItem("Medkit", "Kit1", V3(2, 0.6f, 5));
    struct Case
    {
        const char* what;
        X_Character* character;
        V3 carriedTo; // where the contact transform puts the item
        bool enabled;
        bool noted;
    };
    // The limits follow from the sizes noted in the table. Sideways, 0.35 + 0.5 = 0.85, so an item
    // 0.84 away (2.84 - 2) is noted and one 0.86 away is not. Upwards, 1.9 + 0.5 = 2.4, so a
    // height of 2.39 is noted and 2.41 is not.
    const Case cases[] = {
        {"the player, overlapping", &m_player, V3(2, 0.6f, 5), true, true},
        {"an enemy", &m_enemy, V3(8, 0.6f, 8), true, false},
        {"a disabled item", &m_player, V3(2, 0.6f, 5), false, false},
        // The skin's capsule radius 0.35 and the item's 0.5; the capsule's top at 1.9, the same as before.
        {"just within the summed radii", &m_player, V3(2.84f, 1, 5), true, true},
        {"just beyond them", &m_player, V3(2.86f, 1, 5), true, false},
        {"above the capsule's top, within reach", &m_player, V3(2, 2.39f, 5), true, true},
        {"above it, beyond reach", &m_player, V3(2, 2.41f, 5), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sendLine(c.enabled ? "Kit1->LI_ActivateLevelItem(1);" : "Kit1->LI_ActivateLevelItem(0);"),
                  std::nullopt);
        // The contact transform carries the item from where it stands, so the wanted place is
        // turned into an offset: for the enemy (8, 0.6, 8) - (2, 0.6, 5) = (6, 0, 3).
        c.character->touchLevelItem(*medkit, M43(M3(), c.carriedTo - medkit->getPosition()));
        EXPECT_EQ(c.character->getTouchedItems(),
                  c.noted ? std::vector<X_LevelItem*>{medkit} : std::vector<X_LevelItem*>{});
        // The update empties the touched list, reading the deliveries empties the journal, and an
        // item that was picked up is put back, so the next case starts from the same state.
        c.character->updateItemPickups(X_TimeUpdate(0.02f, 0.0f, 1.0f));
        deliveries();
        if (!medkit->isInRoom()) {
            medkit->place(m_world.room(), V3(2, 0.6f, 5), M43(M3(), V3(2, 0.6f, 5)));
        }
    }
}

} // namespace
