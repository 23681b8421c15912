// A character set up from the sample thug: every part built from the skin, the checks run in their groups, and a
// failing set-up leaves nothing behind.

#include "characters/X_Character.h"

#include "characters/X_AnimationPairTable.h"
#include "characters/X_CharacterFactory.h"
#include "characters/X_DifficultyLevelInterface.h"
#include "characters/X_SkinItemFactory.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "messages/X_MessageException.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_MessageTemplate.h"
#include "messages/X_ObjectIDImplementation.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBWeapon.h"
#include "tests/characters/CharacterTestContent.h"
#include "tests/characters/ScriptedCharacterInput.h"
#include "tests/characters/ThugSetUp.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/SampleCharacters.h"
#include "tests/support/SampleHud.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"
#include "weapons/X_WeaponArsenal.h"
#include "weapons/X_WeaponFactory.h"
#include "weapons/X_WeaponInventoryEntry.h"

#include "O_Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace {

using charactertest::CharacterContent;
using charactertest::FixedDifficulty;
using charactertest::thugConfig;
using charactertest::ThugSetUp;

// Joins the test framework's fixture to the thug's set-up, which supplies the content, factory,
// services and HUD the tests below use. The framework builds a new fixture for each test, so a
// weapon added or a message printed in one test does not carry over to the next.
// CharacterPlacement builds on it with a level.
class CharacterSetUp : public ::testing::Test, protected ThugSetUp
{
};

using charactertest::Outcome;
using charactertest::outcomeOf;

TEST_F(CharacterSetUp, aThugHasEveryPartItsCapsuleItsNamesAndFullHealthAndGivesItsMeshBack)
{
    // Not placed in any room: set-up alone must yield a complete character, so the room check
    // below expects false.
    X_Character thug;
    initThug(thug);

    EXPECT_TRUE(thug.isInitialised());
    EXPECT_EQ(thug.getSkin(), m_content.skins()->getItem(m_thugIndex));
    EXPECT_EQ(thug.getSkeleton(), m_content.skeletons()->find("Human"));
    EXPECT_EQ(thug.getName(), "Thug");
    // The getters return pointers to unrelated types; the casts to const void* let one list hold
    // them all for the same null check.
    for (const void* part :
         {static_cast<const void*>(thug.getWeaponArsenal()), static_cast<const void*>(thug.getSkinItems()),
          static_cast<const void*>(thug.getAimSetup()), static_cast<const void*>(thug.getAnimator()),
          static_cast<const void*>(thug.getStateMachineStack())}) {
        EXPECT_NE(part, nullptr);
    }
    // Height 1.8 from the floor, radius 0.35: the half axis spans the straight part between the caps.
    EXPECT_FLOAT_EQ(thug.getRadius(), 0.35f);
    // Half of the height 1.8 is 0.9; less the cap's radius 0.35 this leaves 0.55. Half axis and
    // radius together give back the 0.9 from the centre to the sole.
    EXPECT_FLOAT_EQ(thug.getHalfAxis().y, 0.9f - 0.35f);
    EXPECT_FALSE(thug.isInRoom());

    X_ObjectID id;
    // The lookup writes its answer into id, which the next lookups reuse. A failed one must stop
    // the test, or the comparison after it would read the ID left from the lookup before.
    ASSERT_TRUE(thug.getLocalNames().find("this", id));
    EXPECT_EQ(id, *thug.getObjectID());
    ASSERT_TRUE(thug.getLocalNames().find("RightHandWeapon", id));
    EXPECT_EQ(id, thug.getWeaponArsenal()->getWeaponSetObjectID(X_WeaponArsenal::kRightHand));
    ASSERT_TRUE(thug.getLocalNames().find("LeftHandWeapon", id));
    EXPECT_EQ(id, thug.getWeaponArsenal()->getWeaponSetObjectID(X_WeaponArsenal::kLeftHand));
    // This one message comes from the skin itself. Later tests count from it: one more added by
    // the level makes two, and a second init must come back to one.
    EXPECT_EQ(thug.getDeathMessageCount(), 1);

    EXPECT_EQ(thug.getPainkillerWeaponID(), thug.getWeaponArsenal()->getWeaponIDByName("Shotgun"));
    EXPECT_EQ(thug.getCrosshairMode(), X_Crosshair::Kind::NonPlayer);
    EXPECT_FLOAT_EQ(thug.getUseTriggerAngle(), 60.0f);
    EXPECT_FLOAT_EQ(thug.getTimedModeTimeLeft(), 90.0f);
    EXPECT_EQ(thug.getMesh(), nullptr);
    // The factory's count of lent meshes must be back at zero. A null mesh in the character alone
    // would not show whether the mesh had been returned.
    EXPECT_EQ(lentMeshes(), 0);
}

// The shipped skins, skeleton, obligatory indices and weapons pass every check at the shipped settings' limits,
// and both arsenals hold the weapon the settings name as the painkiller.
TEST_F(CharacterSetUp, theSampleThugAndPlayerSetUpFromTheShippedContent)
{
    for (const char* skin : {"Thug", "Player"}) {
        SCOPED_TRACE(skin);
        X_Character character;
        // The outcome carries the type and text of what the call threw; the type void stands for a
        // call that threw nothing. A refusal is thus reported with its own text, and the loop
        // still goes on to the other skin.
        const Outcome outcome = outcomeOf([&] {
            // The comparison goes through std::string because two const char* would be compared by
            // address. The player flag is true for the second skin alone.
            character.init(m_content.skinIndex(skin), m_services, X_Character::V3(0.0f, -9.81f, 0.0f), thugConfig(),
                           std::string(skin) == "Player", nullptr, "Painkiller", false);
        });
        EXPECT_EQ(outcome.type, typeid(void)) << outcome.text;
        EXPECT_TRUE(character.isInitialised());
        EXPECT_EQ(character.getName(), skin);
        // One number serves both rows: the painkiller has WeaponID 2 in the thug's arsenal and in
        // the player's.
        EXPECT_EQ(character.getPainkillerWeaponID(), 2);
    }
}

// The enemy's multiplier goes with an artificial input alone: a character without input, player or not, takes the
// player's.
TEST_F(CharacterSetUp, healthIsTheSkinsTimesTheEnemysOrThePlayersMultiplier)
{
    ScriptedCharacterInput artificial;
    ScriptedCharacterInput human;
    // The scripted input counts as artificial unless told otherwise, so just the human one needs
    // the flag changed.
    human.artificial = false;
    struct Row
    {
        const char* name;
        bool player;
        X_CharacterInputBase* input;
        // The expected values imply multipliers of 2 for the enemy (60 * 2 = 120) and 0.5 for the
        // player (60 * 0.5 = 30).
        float health; // the thug's 60 times the multiplier
        X_Crosshair::Kind crosshairMode;
    };
    // Health and crosshair depend on different things: the input decides the health, the player
    // flag the crosshair. The human-driven character that is not the player tells them apart, with
    // the player's 30 but the NonPlayer crosshair.
    const Row rows[] = {
        {"an enemy driven by its AI", false, &artificial, 120.0f, X_Crosshair::Kind::NonPlayer},
        {"a character without input", false, nullptr, 30.0f, X_Crosshair::Kind::NonPlayer},
        {"a character driven by a human", false, &human, 30.0f, X_Crosshair::Kind::NonPlayer},
        {"the player without input", true, nullptr, 30.0f, X_Crosshair::Kind::Player},
        {"the player", true, &human, 30.0f, X_Crosshair::Kind::Player},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        X_Character character;
        initThug(character, row.player, thugConfig(), "Shotgun", row.input);
        // The same value must show up as maximum, as current health and in the properties, so a
        // character starts with full health wherever it is read.
        EXPECT_FLOAT_EQ(character.getMaximumHealth(), row.health);
        EXPECT_FLOAT_EQ(character.getHealth(), row.health);
        EXPECT_FLOAT_EQ(character.getProperties().getHealth(), row.health);
        EXPECT_EQ(character.isPlayerCharacter(), row.player);
        EXPECT_EQ(character.getCrosshairMode(), row.crosshairMode);
    }
}

// A capsule above the limit fails the skin's checks, a missing look-at bone the skeleton's: each only while the
// skin is not in use, or the skeleton not loaded, when the character is set up.
TEST_F(CharacterSetUp, theSkinsAndTheSkeletonsChecksRunOnlyForTheFirstCharacter)
{
    X_CharacterConfig lowCapsule = thugConfig();
    // The thug's capsule reaches 1.8, so a limit of 1.7 is just low enough to refuse it.
    lowCapsule.capsuleTopLimit = 1.7f;
    X_Character first;
    // The refusal has to be tried before a mesh is held: from then on the skin is in use and the
    // same limit is no longer checked.
    EXPECT_EQ(outcomeOf([&] { initThug(first, false, lowCapsule); }).type,
              typeid(X_CharacterException_CharacterCapsuleTooLarge));

    // Borrowing a mesh straight from the factory puts the skin in use without needing another
    // character. The second set-up then passes with the very limit that refused the first. The
    // mesh has to go back to the factory at the end.
    KF2::KF_VertexAnimationLODs* inUse = m_factory.getMesh(m_thugIndex, 0);
    X_Character second;
    EXPECT_EQ(outcomeOf([&] { initThug(second, false, lowCapsule); }).type, typeid(void));
    EXPECT_TRUE(second.isInitialised());
    m_factory.releaseMesh(m_thugIndex, inUse);
}

// A plain test with its own set-up object, because the shared fixture offers no place to change
// the content. The function passed in edits the skeleton's text under the content root, so that it
// names a look-at bone, Hat, which the skeleton does not have.
TEST(CharacterSetUpSkeleton, theSkeletonsChecksAreSkippedOnceTheSkeletonIsLoaded)
{
    ThugSetUp hatless([](const std::filesystem::path& root) {
        charactertest::replaceInFile(root / "Skeletons/Human.txt", "LookAtBoneName = Head", "LookAtBoneName = Hat");
    });
    X_Character first;
    const Outcome refused = outcomeOf([&] { hatless.initThug(first); });
    EXPECT_EQ(refused.type, typeid(X_CharacterException_LookAtBoneNotFound)) << refused.text;
    EXPECT_FALSE(first.isInitialised());

    // A mesh held keeps the skeleton loaded (and the skin in use, whose checks do not look at the bone).
    KF2::KF_VertexAnimationLODs* mesh = hatless.m_factory.getMesh(hatless.m_thugIndex, 0);
    // The precondition of the next step: were the skeleton not loaded, the second set-up would be
    // refused like the first and the test would say nothing about skipping.
    ASSERT_TRUE(hatless.m_factory.isSkeletonLoaded(hatless.m_thugIndex));
    X_Character second;
    EXPECT_EQ(outcomeOf([&] { hatless.initThug(second); }).type, typeid(void));
    second.release();
    hatless.m_factory.releaseMesh(hatless.m_thugIndex, mesh);
}

TEST_F(CharacterSetUp, anArsenalWithoutThePainkillerFailsAndLeavesTheCharacterReleased)
{
    // The ID registry is one instance shared by all characters of the process, so the count is
    // compared with its earlier value and not with zero. It is taken before the character exists.
    const int idsBefore = X_ObjectIDImplementation<X_Character>::instance().getObjectCount();
    X_Character thug;
    const Outcome outcome = outcomeOf([&] { initThug(thug, false, thugConfig(), "Bandage"); });
    EXPECT_EQ(outcome.type, typeid(X_CharacterException_WeaponNotFound));
    EXPECT_EQ(outcome.text, "Character \"Thug\" does not have weapon \"Bandage\" (weapon names are used, not indices)");

    // The test never calls release itself: the failing init has to undo its own work before the
    // exception gets out. Parts, skin, object ID and mesh are checked one by one, since each could
    // be left behind separately.
    EXPECT_FALSE(thug.isInitialised());
    EXPECT_EQ(thug.getWeaponArsenal(), nullptr);
    EXPECT_EQ(thug.getAnimator(), nullptr);
    EXPECT_EQ(thug.getSkin(), nullptr);
    EXPECT_FALSE(thug.getObjectID()->isValid());
    EXPECT_EQ(X_ObjectIDImplementation<X_Character>::instance().getObjectCount(), idsBefore);
    EXPECT_EQ(lentMeshes(), 0);
}

// The level record's four lists join the character's own: parsed with its local names, sent list by list in order,
// and kept to be sent again.
TEST_F(CharacterSetUp, theLevelsMessageListsAreParsedWithTheLocalNamesAndSentInOrder)
{
    X_Character thug;
    initThug(thug);
    // Wraps a text in a script line that prints it on the HUD. The test HUD records what is
    // printed, so the order of sending can be read from m_hud.printed.
    const auto print = [](const char* text) {
        return std::string("Duskfall_HUDMode->DFHM_Print( \"") + text + "\" );";
    };
    // The lists go in as init, death, activate and special. Their lengths 2, 1, 2 and 1 are what
    // the counts below rest on, with the skin's own death message added to the second.
    thug.addLevelMessages({print("init 1"), print("init 2")}, {print("died")},
                          {"this->C_AddHealth( 5 );", print("activated")}, {print("special")});
    EXPECT_EQ(thug.getLevelInitMessageCount(), 2);
    EXPECT_EQ(thug.getDeathMessageCount(), 2) << "after the skin's own";
    EXPECT_EQ(thug.getActivateMessageCount(), 2);
    EXPECT_EQ(thug.getSpecialMessageCount(), 1);

    thug.sendSkinInitMessages(); // the sample thug's list is empty
    EXPECT_TRUE(m_hud.printed.empty());
    thug.sendLevelInitMessages();
    thug.sendSpecialMessages();
    thug.sendLevelInitMessages();
    // The init pair appears twice because sending does not use a list up. "died" and "activated"
    // are missing because their lists were never sent.
    EXPECT_EQ(m_hud.printed, (std::vector<std::string>{"init 1", "init 2", "special", "init 1", "init 2"}));

    // A line that does not parse names itself and is not kept.
    const Outcome broken = outcomeOf([&] { thug.addLevelMessages({}, {}, {}, {"Nobody->DFHM_Print( \"x\" );"}); });
    // The exception comes from adding the line, not from sending it, so a bad level line shows up
    // at load. The special count stays at 1, the one line added earlier.
    EXPECT_EQ(broken.type, typeid(X_MessageException_General));
    EXPECT_NE(broken.text.find("Nobody->DFHM_Print"), std::string::npos) << broken.text;
    EXPECT_EQ(thug.getSpecialMessageCount(), 1);

    // Release drops the level's messages too, so they cannot leak into a later set-up of the same
    // object.
    thug.release();
    EXPECT_EQ(thug.getLevelInitMessageCount(), 0);
    EXPECT_EQ(thug.getSpecialMessageCount(), 0);
}

// C_AnimateTexture reaches the character with its texture animation's check: the sample thug animates no texture,
// so any group is refused when the line is read.
TEST_F(CharacterSetUp, aTextureFrameLineIsCheckedAgainstTheSkinsGroupsWhenRead)
{
    X_Character thug;
    initThug(thug);
    const Outcome refused = outcomeOf([&] {
        // The thug's local names turn "this" into the thug, which is how the check finds the
        // groups to compare with. With no groups at all, even index 0 is out of bounds. The line
        // is parsed but never sent.
        const X_MessagePointer line(
            X_Message::parseWithNames("this->C_AnimateTexture( 0, 1, 0.5 );", thug.getLocalNames()));
    });
    EXPECT_EQ(refused.type, typeid(X_CharacterTextureAnimationException_GroupOutOfBounds)) << refused.text;
    EXPECT_EQ(refused.text, "Group 0 out of bounds");
}

TEST_F(CharacterSetUp, theViewNarrowsForAWeaponWhoseRecordZoomsIn)
{
    X_Character thug;
    initThug(thug);
    EXPECT_FALSE(thug.isWeaponZoomed()); // nothing in hand
    X_WeaponArsenal& arsenal = *thug.getWeaponArsenal();
    struct Row
    {
        const char* weapon;
        bool zoomed; // the pistol's record keeps the view at 1.0, the shotgun's narrows it to 0.9
    };
    // The zooming weapon comes first, so the second row also shows that the answer goes back to
    // false when the weapon in hand changes.
    for (const Row& row : {Row{"Shotgun", true}, Row{"Pistol", false}}) {
        SCOPED_TRACE(row.weapon);
        arsenal.selectWeapon(arsenal.getWeaponIDByName(row.weapon));
        EXPECT_EQ(thug.isWeaponZoomed(), row.zoomed);
    }
    // Read through the base type, as a camera would see it: the point set on the character must
    // come out of the X_CameraTarget interface.
    const X_CameraTarget& target = thug;
    thug.setCameraPoint(X_Character::V3(1.0f, 2.0f, 3.0f));
    EXPECT_FLOAT_EQ(target.getCameraPoint().y, 2.0f);
}

TEST_F(CharacterSetUp, theLevelStartsWithTheInfiniteWeaponOfTheSmallestID)
{
    struct Row
    {
        std::vector<int> infinite; // WeaponIDs: 0 the pistol, 1 the shotgun
        int selected;              // -1: refused
    };
    // The last row lists 1 before 0 on purpose: the pistol must win by its smaller ID, although
    // the shotgun was made infinite first.
    for (const Row& row : {Row{{}, -1}, Row{{1}, 1}, Row{{1, 0}, 0}}) {
        SCOPED_TRACE(row.infinite.size());
        X_Character thug;
        initThug(thug);
        X_WeaponArsenal& arsenal = *thug.getWeaponArsenal();
        for (const int id : row.infinite) {
            // The weapon is both owned and marked infinite, so that neither condition can be the
            // reason for a refusal.
            arsenal.getInventoryEntry(id)->addWeapon(id, true);
            arsenal.getInventoryEntry(id)->setInfinite(true);
        }
        const Outcome outcome = outcomeOf([&] { thug.selectInfiniteAmmoWeapon(); });
        if (row.selected < 0) {
            EXPECT_EQ(outcome.type, typeid(X_CharacterException_WeaponWithInfiniteAmmoNotFound));
            EXPECT_EQ(outcome.text, "Character with skin \"Thug\" doesn't have a weapon with infinite ammo set");
            EXPECT_EQ(arsenal.getActiveWeapon(), nullptr);
            // After a refusal no weapon is in hand, and the checks below would read through a null
            // pointer.
            continue;
        }
        const X_CharacterProperties& properties = thug.getProperties();
        // Current, next and selected weapon all agree, which means no weapon change is under way.
        // Were just the selected one set, the character would begin the level with a switch still
        // to carry out.
        EXPECT_EQ(properties.getCurrentWeaponID(), row.selected);
        EXPECT_EQ(properties.getNextWeaponID(), row.selected);
        EXPECT_EQ(properties.getSelectedWeaponID(), row.selected);
        EXPECT_FALSE(properties.hasWeaponChanged()); // taken up at once
        ASSERT_NE(arsenal.getActiveWeapon(), nullptr);
        EXPECT_EQ(arsenal.getActiveWeaponID(), row.selected);
        EXPECT_EQ(properties.useTwoHandedBoneGroups(), arsenal.getActiveWeapon()->hasTwoHandedBones());
    }
}

TEST_F(CharacterSetUp, theInputsStartWeaponIsTakenOnlyWhenTheCharacterCanHoldIt)
{
    const int shotgun = 1;
    struct Row
    {
        const char* arsenal;
        bool owned;
        int bullets;
        bool taken;
    };
    // Each refused row lacks one condition: the first has bullets but no weapon, the second the
    // weapon but no bullets. Only both together let the weapon be taken.
    for (const Row& row : {Row{"not owned", false, 10, false}, Row{"owned, empty", true, 0, false},
                           Row{"owned, loaded", true, 10, true}}) {
        SCOPED_TRACE(row.arsenal);
        ScriptedCharacterInput input;
        X_Character thug;
        thug.init(m_thugIndex, m_services, X_Character::V3(), thugConfig(), false, &input, "Shotgun", false);
        X_WeaponArsenal& arsenal = *thug.getWeaponArsenal();
        arsenal.getInventoryEntry(shotgun)->addWeapon(shotgun, row.owned);
        arsenal.addAmmo(shotgun, row.bullets);
        // What a refused call must leave unchanged. It is read from the character instead of
        // written as a number, so the test does not depend on the selection that set-up makes.
        const int before = thug.getProperties().getSelectedWeaponID();

        thug.selectStartWeapon(shotgun);
        EXPECT_EQ(thug.getProperties().getSelectedWeaponID(), row.taken ? shotgun : before);
        // Stops the test on a mismatch, because the active weapon's ID is read next.
        ASSERT_EQ(arsenal.getActiveWeapon() != nullptr, row.taken);
        if (row.taken) {
            EXPECT_EQ(arsenal.getActiveWeaponID(), shotgun);
        }
        // The input hears of the weapon once, and just when it is taken. A refused weapon must
        // leave the list of calls empty, which also shows that the set-up reported none.
        EXPECT_EQ(input.calls, row.taken ? std::vector<std::string>{"weaponChanged 1"} : std::vector<std::string>{});
    }
}

TEST_F(CharacterSetUp, theGameInformationReadsTheArsenalThroughTheCharacter)
{
    X_Character thug;
    initThug(thug); // the shotgun (1) is its painkiller here
    X_WeaponArsenal& arsenal = *thug.getWeaponArsenal();
    EXPECT_EQ(thug.getActiveAmmo(), 0);
    EXPECT_EQ(thug.getPainkillerCount(), 0); // not owned

    // Sixteen shells: six into the clip, ten left in the pocket.
    arsenal.getInventoryEntry(1)->addWeapon(1, true);
    arsenal.addAmmo(1, 16);
    // Taking the weapon in hand also fills its clip, which splits the sixteen shells into 6 loaded
    // and 10 in the pocket.
    thug.selectStartWeapon(1);
    struct Row
    {
        const char* query;
        int got;
        int expected;
    };
    // Active ammo counts the pocket alone (10), total ammo adds the clip (10 + 6 = 16), and the
    // painkillers are the shotgun's pocket again, as the shotgun plays that part here. The
    // yes-or-no answers become 1 or 0 to fit the same table.
    for (const Row& row :
         {Row{"current weapon", thug.getCurrentWeaponID(), 1}, Row{"active ammo", thug.getActiveAmmo(), 10},
          Row{"loaded bullets", thug.getLoadedBulletCount(), 6}, Row{"total ammo", thug.getTotalAmmo(1), 16},
          Row{"painkillers", thug.getPainkillerCount(), 10}, Row{"has ammo", thug.hasAmmo(1), true},
          Row{"pistol has ammo", thug.hasAmmo(0), false}, Row{"infinite", thug.hasInfiniteAmmo(1), false}}) {
        EXPECT_EQ(row.got, row.expected) << row.query;
    }
    // The mark on the inventory entry is enough: the pistol was given neither ownership nor
    // bullets in this test.
    arsenal.getInventoryEntry(0)->setInfinite(true);
    EXPECT_TRUE(thug.hasInfiniteAmmo(0));
}

TEST(CharacterQueries, normalizedHealthStaysWithinZeroAndOne)
{
    struct Row
    {
        const char* state;
        float health;
        float maximum;
        float normalized;
    };
    // 30 of 60 gives 0.5, and 90 of 60 would give 1.5 but is held at 1. The last two rows guard
    // against values a plain division and clamp can let through: comparisons with NaN are false,
    // and a maximum of zero must not be divided by.
    const Row rows[] = {
        {"half", 30.0f, 60.0f, 0.5f},
        {"above a lowered maximum", 90.0f, 60.0f, 1.0f},
        {"dead", 0.0f, 60.0f, 0.0f},
        {"below zero", -5.0f, 60.0f, 0.0f},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 60.0f, 0.0f},
        {"without maximum", 30.0f, 0.0f, 0.0f},
    };
    for (const Row& row : rows) {
        // No set-up is needed: the queries work on a bare character from its health values alone.
        X_Character character;
        character.setMaximumHealth(row.maximum);
        character.getProperties().setHealth(row.health);
        // Current and pending health get the same number, so both queries are held to the same
        // limits. The results 0, 0.5 and 1 are exact in a float, which allows the comparison
        // without tolerance.
        character.setPendingHealth(row.health);
        EXPECT_EQ(character.getNormalizedHealth(), row.normalized) << row.state;
        EXPECT_EQ(character.getNormalizedHealthRegen(), row.normalized) << row.state;
    }
}

TEST(CharacterQueries, weaponsAreTakenInHandOnPickupUntilTheMenuSaysOtherwise)
{
    EXPECT_TRUE(X_Character::isAutoWeaponSelectOn());
    X_Character::setAutoWeaponSelect(false);
    EXPECT_FALSE(X_Character::isAutoWeaponSelectOn());
    // The setting is static and shared by all characters, so it is switched back on for the tests
    // that run afterwards in the same process.
    X_Character::setAutoWeaponSelect(true);
    EXPECT_TRUE(X_Character::isAutoWeaponSelectOn());
}

// Room A's box (floor at y 0) with a crate at (5, 1, 5); the thug stands 1.8 high with radius 0.35, so its
// centre rests 0.9 above what it stands on.
class CharacterPlacement : public CharacterSetUp
{
protected:
    CharacterPlacement()
    {
        m_rooms.build(&m_world.level(), {0, 1, 0});
        initThug(m_thug);
    }
    X_LevelRuntimeRoom* roomA() { return m_rooms.findRoomByName("A"); }

    // The order of these members matters: the rooms are built from the world's level and the thug
    // is placed in a room. Destruction runs in reverse, so the thug goes first, then the rooms,
    // then the world.
    testworld::LoadedWorld m_world{testworld::dynamicBox(), testworld::sampleSharedDB()};
    X_LevelRuntimeRoomContainer m_rooms;
    X_Character m_thug;
};

TEST_F(CharacterPlacement, aCharacterPlacedAboveTheFloorStandsOnIt)
{
    // Placed again from elsewhere in the room: taken out first, then stood on the floor.
    for (const float x : {2.0f, 8.0f}) {
        SCOPED_TRACE(x);
        // The height given is the floor's, not the centre's. The character is lifted clear of the
        // floor and then let down until its capsule rests on it, with the centre at 0.9. Both
        // places are well away from the crate.
        m_thug.placeAt(roomA(), X_Character::V3(x, 0.0f, 2.0f), X_Character::M43());
        EXPECT_EQ(m_thug.getRoom(), roomA());
        EXPECT_NEAR(m_thug.getPosition().x, x, 1e-4f);
        // A wider tolerance than for x: the height comes from letting the capsule down to a
        // contact, whereas x is just carried over.
        EXPECT_NEAR(m_thug.getPosition().y, 0.9f, 0.02f);
        EXPECT_TRUE(m_thug.getMovementSources().empty());
        EXPECT_TRUE(m_thug.getValidatePlacement());
    }
}

TEST_F(CharacterPlacement, aLongerUpRowLiftsTheCharacterFurtherAndNothingBelowLeavesItThere)
{
    // Lift: radius 0.35 + half axis 0.55 + 0.05, times the up row's length; 5 above the floor nothing is met.
    for (const float length : {1.0f, 2.0f}) {
        SCOPED_TRACE(length);
        X_Character::M43 transform;
        // Row 1 of the matrix is the up direction, here deliberately not of unit length. Length 1
        // lifts by 0.95 to 5.95, length 2 by 1.9 to 6.9.
        transform.R.row[1] = X_Character::V3(0.0f, length, 0.0f);
        // Turned off first, so that finding it on afterwards proves that placing the character
        // sets it.
        m_thug.setValidatePlacement(false);
        m_thug.placeAt(roomA(), X_Character::V3(2.0f, 5.0f, 2.0f), transform);
        EXPECT_NEAR(m_thug.getPosition().y, 5.0f + 0.95f * length, 1e-3f);
        EXPECT_TRUE(m_thug.getValidatePlacement());
    }
}

TEST_F(CharacterSetUp, releaseTwiceOrBeforeAnySetUpIsHarmlessAndASecondInitStartsAfresh)
{
    X_Character never;
    never.release();
    never.release();
    EXPECT_FALSE(never.isInitialised());

    X_Character thug;
    initThug(thug);
    // No release in between: init itself has to clear what the first set-up left. Otherwise the
    // skin's death message would be there twice and the count below would be 2.
    initThug(thug, true);
    EXPECT_TRUE(thug.isPlayerCharacter());
    EXPECT_EQ(thug.getDeathMessageCount(), 1);
    thug.release();
    thug.release();
    EXPECT_FALSE(thug.isInitialised());
    // A released character refers to no skin, which the index shows as -1, since 0 can be a valid
    // index.
    EXPECT_EQ(thug.getSkinIndex(), -1);
    EXPECT_EQ(lentMeshes(), 0);
}

} // namespace
