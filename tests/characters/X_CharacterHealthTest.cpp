// Health, damage and death of a character set up from the sample thug: the floors of immortality, the wounded
// state, death and revival, the damage flash, hit zones, healing and painkillers, explosions and alerts, the
// frequent deaths and the kill bonuses.

#include "characters/X_Character.h"

#include "characters/X_CharacterMessage.h"

#include "control/X_CharacterStateMachineStack.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "tests/characters/CharacterTestContent.h"
#include "tests/characters/ScriptedCharacterInput.h"
#include "tests/characters/ThugSetUp.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"
#include "weapons/X_WeaponArsenal.h"
#include "weapons/X_WeaponInventoryEntry.h"

#include "O_Exception.h"
#include "O_Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using charactertest::thugConfig;
using charactertest::ThugSetUp;

// A second target block that also names the head, and a first message on the skin's OnInit.
void editThugForHealth(const std::filesystem::path& root)
{
    // The replaced text is the sample skin's empty OnInit block, so it must match character for
    // character. The new target block stands after the one the skin already has, which makes it
    // the second to be searched. The message prints "Back" to the HUD, which lets a test see when
    // the init messages are sent.
    charactertest::replaceInFile(root / "Skins" / "Thug.txt", "[OnInit]\n{\n}", R"([target]
{
    [general]
    {
        name = Body
        multiplier = 0.5
    }
    [bone]
    {
        name = Spine
    }
    [bone]
    {
        name = Head
    }
}

[OnInit]
{
    [message]
    {
        String = Duskfall_HUDMode->DFHM_Print( "Back" );
    }
})");
}

// The player flashes from 5 hit points (colour 0x20406080, stays 0.5 s, fades 1 s) up to 25 (0xA0C0E0FF, 1.5 s,
// 3 s).
X_CharacterConfig flashConfig()
{
    // The braces give hit points, colour, fade-out and stay time, in that order: the fade stands
    // before the stay, the reverse of the columns in the flash test's table.
    X_CharacterConfig config = thugConfig();
    config.damageFlashMinimum = {5.0f, 0x20406080u, 1.0f, 0.5f};
    config.damageFlashMaximum = {25.0f, 0xA0C0E0FFu, 3.0f, 1.5f};
    return config;
}

// Kill bonuses wait for the next character that is not artificial, whichever test it belongs to: a player
// standing in takes what is left.
void drainPendingKillBonuses()
{
    // The input is declared before the character that keeps a pointer to it, so it is destroyed
    // after it.
    ScriptedCharacterInput human;
    human.artificial = false;
    X_Character taker;
    // The taker is not set up from a skin, so it is given one hit point of one by hand: a dead
    // player is paid nothing.
    taker.setMaximumHealth(1.0f);
    taker.getProperties().setHealth(1.0f);
    taker.setInputObject(&human);
    // Bonuses are paid during an update even when no time passes, so a frame of zero length is
    // enough to collect them.
    taker.update(X_TimeUpdate(0.0f, 0.0f, 1.0f));
}

// The fixture works on state that outlives a single test: the character timeout and the waiting
// kill bonuses. The constructor brings both to a known start and the destructor puts them back, so
// the tests can run in any order. Both scripted inputs are members, so they outlive the characters
// a test body creates with them.
class CharacterHealth : public ::testing::Test, protected ThugSetUp
{
protected:
    CharacterHealth() : ThugSetUp(editThugForHealth)
    {
        // Bonuses left by another test would otherwise be paid to the first player updated here
        // and change its health.
        drainPendingKillBonuses();
        // The body settles once it has been dying longer than this. The death tests pick their
        // frame lengths around 2 s: 1.5 s is too short, 2.1 s is enough.
        X_Character::setCharacterTimeout(2.0f);
        // Points the messages addressed to the HUD at the recording one, whose printed texts and
        // flashes the tests read.
        m_services.hudObjectID = &m_hud.getID();
        // The share is taken of the maximum health, not of the amount healed: a player with 30
        // gets up to 7.5 at once and the remainder goes into the pool.
        m_difficulty.healthGainedImmediately = 0.25f;
        m_input.artificial = true;
        m_human.artificial = false;
    }
    ~CharacterHealth() override
    {
        X_Character::setCharacterTimeout(m_timeout);
        // Many tests here kill enemies without any player collecting the bonuses, so they are
        // taken before the next test starts.
        drainPendingKillBonuses();
    }

    // Enemy: 60 x 2 = 120 hit points, wounded below 40. Player: 60 x 0.5 = 30, wounded below 10.
    void initEnemy(X_Character& character) { initThug(character, false, flashConfig(), "Shotgun", &m_input); }
    // Without an input the player is set up with a null one. Tests that need the player to count
    // as human or artificial pass their own.
    void initPlayer(X_Character& character, X_CharacterInputBase* input = nullptr)
    {
        initThug(character, true, flashConfig(), "Shotgun", input);
    }

    // Initialised before the constructor's body runs, so it holds the value from before the change
    // to 2 s and the destructor can restore it.
    const float m_timeout = X_Character::getCharacterTimeout();
    ScriptedCharacterInput m_input;
    ScriptedCharacterInput m_human;
};

TEST_F(CharacterHealth, healthChangesFollowImmortalityInvulnerabilityWoundsAndKillRequests)
{
    struct Row
    {
        const char* what;
        bool immortal, dodgeImmortal, invulnerable;
        float before, requested;
        // Passed as the third argument of setHealthInternal: the request to kill, which dodge
        // immortality does not withstand.
        bool kill;
        float after;
        // Dying and wounded exclude each other in the results: a request of -20 from 50 ends at 0
        // with a death and no wound, although 0 is below the limit of 40.
        bool died, wounded, gettingDamage;
    };
    // The wounded limit belongs to the wounded side: going from 50 to exactly 40 wounds. A request
    // of 500 is cut to the maximum of 120 and, being a gain, is not reported as damage. An
    // invulnerable enemy still reports damage while its health stays at 50. A request that is not
    // a number changes nothing.
    const Row rows[] = {
        {"plain hit", false, false, false, 120.0f, 100.0f, false, 100.0f, false, false, true},
        {"across the wounded limit", false, false, false, 50.0f, 30.0f, false, 30.0f, false, true, true},
        {"to the limit", false, false, false, 50.0f, 40.0f, false, 40.0f, false, true, true},
        {"below zero", false, false, false, 50.0f, -20.0f, false, 0.0f, true, false, true},
        {"immortal", true, false, false, 50.0f, -20.0f, false, 0.1f, false, true, true},
        {"immortal against a kill request", true, false, false, 50.0f, 0.0f, true, 0.1f, false, true, true},
        {"dodge-immortal", false, true, false, 50.0f, 0.0f, false, 0.1f, false, true, true},
        {"dodge-immortal against a kill request", false, true, false, 50.0f, 0.0f, true, 0.0f, true, false, true},
        {"invulnerable", false, false, true, 50.0f, 0.0f, true, 50.0f, false, false, true},
        {"above the maximum", false, false, false, 50.0f, 500.0f, false, 120.0f, false, false, false},
        {"not a number", false, false, false, 50.0f, std::numeric_limits<float>::quiet_NaN(), false, 50.0f, false,
         false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        X_Character enemy;
        initEnemy(enemy);
        // Writes the starting health straight into the properties, so that the call under test is
        // the one that handles wounds and death.
        enemy.getProperties().setHealth(row.before);
        // 42 is a marker none of the choices in these tests yields. Finding it afterwards means
        // that no animation was chosen.
        enemy.getProperties().setDeathAnimation(42);
        enemy.setImmortal(row.immortal);
        enemy.setDodgeImmortal(row.dodgeImmortal);
        enemy.setInvulnerable(row.invulnerable);
        // Drops what the set-up may have recorded, so that the list compared below holds the calls
        // of this one health change.
        m_input.calls.clear();
        const int deaths = enemy.getDeathCount();

        // The fall is used as the hit type because its animation, 6, does not depend on a random
        // draw. The return value tells whether this call killed the character.
        EXPECT_EQ(enemy.setHealthInternal(row.requested, X_Character::kHitFall, row.kill), row.died);
        EXPECT_FLOAT_EQ(enemy.getHealth(), row.after);
        EXPECT_EQ(enemy.isDyingOrDead(), row.died);
        EXPECT_EQ(enemy.getDeathCount(), deaths + (row.died ? 1 : 0));
        EXPECT_EQ(enemy.getProperties().isWounded(), row.wounded);
        EXPECT_EQ(enemy.getProperties().isGettingDamage(), row.gettingDamage);
        // The animation needs more than reported damage: an invulnerable enemy and one that has
        // just died report damage but do not trigger it.
        EXPECT_EQ(enemy.getProperties().triggersDamageAnimation(), row.gettingDamage && !row.invulnerable && !row.died);
        // A death animation is chosen on every call, the invulnerable included; none for a request that is no number.
        EXPECT_EQ(enemy.getProperties().getDeathAnimation(), std::isnan(row.requested) ? 42 : 6);
        EXPECT_EQ(m_input.calls == std::vector<std::string>{"becomeAware"}, row.died) << "a resting enemy wakes";
    }
}

TEST_F(CharacterHealth, healingAboveTheWoundedLimitHealsTheWoundAndADeadBodyComesBackWithItsInitMessages)
{
    X_Character enemy;
    initEnemy(enemy);
    // The limit is a third of 120, that is 40. The three calls go to 30, 40 and 41: the first
    // wounds, the second leaves the wound, and the third heals it.
    enemy.setHealthInternal(30.0f, X_Character::kHitPlain, false);
    ASSERT_TRUE(enemy.getProperties().isWounded());
    enemy.setHealthInternal(40.0f, X_Character::kHitPlain, false);
    EXPECT_TRUE(enemy.getProperties().isWounded()) << "at the limit still wounded";
    enemy.setHealthInternal(41.0f, X_Character::kHitPlain, false);
    EXPECT_FALSE(enemy.getProperties().isWounded());

    // die() starts the dying and setDead() settles the body at once, without running frames until
    // the timeout. Being settled is what takes it out of the hit targets.
    enemy.die();
    enemy.setDead(true);
    EXPECT_FALSE(enemy.isHitTarget()) << "a settled body takes no more hits";
    // The death just printed its own message. Without clearing, the comparison below would find it
    // in front of "Back".
    m_hud.printed.clear();
    // Raising the health above 0 is what revives. The call returns false since it reports deaths,
    // not revivals.
    EXPECT_FALSE(enemy.setHealthInternal(50.0f, X_Character::kHitPlain, false));
    EXPECT_FALSE(enemy.isDyingOrDead());
    EXPECT_FALSE(enemy.isDead());
    EXPECT_TRUE(enemy.isHitTarget());
    EXPECT_TRUE(enemy.isAnimationResetPending());
    EXPECT_FLOAT_EQ(enemy.getHealth(), 50.0f);
    EXPECT_EQ(m_hud.printed, std::vector<std::os>{"Back"}) << "the skin's OnInit again";
    EXPECT_EQ(m_input.calls.back(), "resetStates") << "the input starts over";
}

TEST_F(CharacterHealth, deathSendsTheDeathMessagesOnceAndTheBodySettlesAfterTheTimeout)
{
    X_Character enemy;
    initEnemy(enemy);
    // An open weapon selection must not survive the death; the flag is set here so that its
    // clearing can be seen.
    enemy.getProperties().setSelectingWeapon(true);
    m_hud.printed.clear();
    // The second call finds the character dying already and must neither send the message again
    // nor raise the count.
    enemy.die();
    enemy.die();
    EXPECT_EQ(m_hud.printed, std::vector<std::os>{"EnemyDown"});
    EXPECT_EQ(enemy.getDeathCount(), 1);
    EXPECT_EQ(enemy.getHealth(), 0.0f);
    EXPECT_FALSE(enemy.getProperties().isSelectingWeapon());
    // An update time is forced at death, so a body nobody sees is still updated until it has
    // settled. The two frames below rely on this, as they never mark the enemy as seen.
    EXPECT_FLOAT_EQ(enemy.getForceUpdateTime(), 2.0f) << "the character timeout";

    // The arguments are the frame's length and the game time: 1.5 s of dying is short of the
    // timeout, and the 0.6 s of the next frame bring it to 2.1 s.
    enemy.update(X_TimeUpdate(1.5f, 1.5f, 1.0f));
    EXPECT_FALSE(enemy.isDead());
    EXPECT_FLOAT_EQ(enemy.getDyingTime(), 1.5f);
    enemy.update(X_TimeUpdate(0.6f, 2.1f, 1.0f));
    EXPECT_TRUE(enemy.isDead()) << "dying 2.1 s of a 2 s timeout";
    EXPECT_TRUE(enemy.isDyingOrDead());

    // Takes a settled body back to dying without reviving it: the dying time starts again from 0
    // and the forced time is filled up, so it will settle a second time.
    enemy.restartDying();
    EXPECT_FALSE(enemy.isDead());
    EXPECT_TRUE(enemy.isDyingOrDead());
    EXPECT_EQ(enemy.getDyingTime(), 0.0f);
    EXPECT_FLOAT_EQ(enemy.getForceUpdateTime(), 2.0f);
}

// The game sets a kept character up again when the player changes skin: whatever its last life left, the new one
// starts alive and whole.
TEST_F(CharacterHealth, aCharacterReleasedDeadAndSetUpAgainStartsAliveAndWhole)
{
    X_Character enemy;
    initEnemy(enemy);
    // The flags, the wound and the death time are traces of a life that the second set-up has to
    // remove.
    enemy.setImmortal(true);
    enemy.setInvulnerable(true);
    enemy.getProperties().setWounded(true);
    enemy.addDeathTime(12.0f);
    // Both protections come off before the death, as they keep an enemy alive even against a kill
    // request.
    enemy.setImmortal(false);
    enemy.setInvulnerable(false);
    enemy.die();
    // The dying time has to be seen above 0 before the release; otherwise finding 0 after the new
    // set-up would prove nothing. The next frame brings it to 2.5 s, past the 2 s timeout.
    enemy.update(X_TimeUpdate(1.5f, 1.5f, 1.0f));
    ASSERT_GT(enemy.getDyingTime(), 0.0f);
    enemy.update(X_TimeUpdate(1.0f, 2.5f, 1.0f));
    ASSERT_TRUE(enemy.isDead());

    // The same object is released first and then set up again, with the same configuration.
    enemy.release();
    initEnemy(enemy);
    EXPECT_FALSE(enemy.isDead());
    EXPECT_FALSE(enemy.isDyingOrDead());
    EXPECT_FALSE(enemy.getProperties().isWounded());
    EXPECT_TRUE(enemy.isHitTarget());
    EXPECT_EQ(enemy.getDyingTime(), 0.0f);
    EXPECT_EQ(enemy.getForceUpdateTime(), 0.0f);
    EXPECT_FLOAT_EQ(enemy.getHealth(), enemy.getMaximumHealth());
    // The fixed number complements the comparison above: were the factor of 2 applied to the old
    // maximum again, health and maximum would still agree, but at 240.
    EXPECT_FLOAT_EQ(enemy.getHealth(), 120.0f);
    EXPECT_EQ(enemy.getDeathCount(), 0);
    EXPECT_TRUE(enemy.getDeathTimes().empty());
    EXPECT_FALSE(enemy.isImmortal());

    // And it dies again as a fresh character does: once, with its death messages.
    m_hud.printed.clear();
    enemy.die();
    EXPECT_EQ(m_hud.printed, std::vector<std::os>{"EnemyDown"});
    EXPECT_EQ(enemy.getDeathCount(), 1);
}

// The first table gives a living player a single hit and compares the flash. The second gives a
// hit of 20, which lies between the limits, to characters that must not flash.
TEST_F(CharacterHealth, theDamageFlashScalesBetweenItsLimitsAndOnlyThePlayerAliveAndVulnerableSeesIt)
{
    struct Row
    {
        const char* what;
        float amount;
        bool equalLimits;
        bool flashes;
        unsigned color;
        float stayIn, fadeOut;
    };
    // Halfway is (15 - 5) / (25 - 5) = 0.5. Each colour byte is blended by itself: 0x20 and 0xA0
    // give 0x60, and in the last byte 0x80 and 0xFF give 191.5, cut to 0xBF. The stay goes from
    // 0.5 and 1.5 to 1, the fade from 1 and 3 to 2. Amounts beyond the maximum are held at it: 29
    // looks like 25.
    const Row rows[] = {
        {"below the minimum", 4.9f, false, false, 0u, 0.0f, 0.0f},
        {"at the minimum", 5.0f, false, true, 0x20406080u, 0.5f, 1.0f},
        {"half way", 15.0f, false, true, 0x6080A0BFu, 1.0f, 2.0f},
        {"at the maximum", 25.0f, false, true, 0xA0C0E0FFu, 1.5f, 3.0f},
        {"beyond the maximum", 29.0f, false, true, 0xA0C0E0FFu, 1.5f, 3.0f},
        {"equal limits, at them", 5.0f, true, true, 0x20406080u, 0.5f, 1.0f},
        {"equal limits, above", 6.0f, true, true, 0xA0C0E0FFu, 1.5f, 3.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        X_CharacterConfig config = flashConfig();
        // With both limits at 5 there is no span to divide by. A hit of exactly 5 must give the
        // minimum's flash and anything above it the maximum's.
        if (row.equalLimits) {
            config.damageFlashMaximum.hitPoints = config.damageFlashMinimum.hitPoints;
        }
        X_Character player;
        initThug(player, true, config);
        m_hud.flashes.clear();
        // No row takes more than 29 of the player's 30 hit points, so the player survives them and
        // false is expected throughout.
        EXPECT_FALSE(player.takeDamage(row.amount, X_Character::kHitPlain));
        EXPECT_FLOAT_EQ(player.getHealth(), 30.0f - row.amount);
        ASSERT_EQ(m_hud.flashes.size(), row.flashes ? 1u : 0u);
        if (row.flashes) {
            EXPECT_EQ(m_hud.flashes[0].color, row.color);
            EXPECT_EQ(m_hud.flashes[0].fadeIn, 0.0f);
            EXPECT_NEAR(m_hud.flashes[0].stayIn, row.stayIn, 1e-5f);
            EXPECT_NEAR(m_hud.flashes[0].fadeOut, row.fadeOut, 1e-5f);
        }
    }

    struct Quiet
    {
        const char* what;
        // Sets the character up as well as changing it, because the enemy needs a different set-up
        // from the two players.
        std::function<void(X_Character&)> prepare;
    };
    const Quiet quiet[] = {
        {"an enemy", [this](X_Character& c) { initEnemy(c); }},
        {"a dead player",
         [this](X_Character& c) {
             initPlayer(c);
             c.die();
         }},
        {"an invulnerable player",
         [this](X_Character& c) {
             initPlayer(c);
             c.setInvulnerable(true);
         }},
    };
    for (const Quiet& row : quiet) {
        SCOPED_TRACE(row.what);
        X_Character character;
        row.prepare(character);
        // Cleared after the preparation, so that only the hit below can leave a flash.
        m_hud.flashes.clear();
        character.takeDamage(20.0f, X_Character::kHitPlain);
        EXPECT_TRUE(m_hud.flashes.empty());
    }
}

TEST_F(CharacterHealth, aProjectileHitTakesTheFirstTargetBlockNamingTheBoneAndTellsTheInputWhoHit)
{
    struct Row
    {
        const char* bone;
        float lost;
    };
    // Head: 3 in the first block and 0.5 in the second; Spine only in the second.
    const Row rows[] = {{"Head", 30.0f}, {"hEAD", 30.0f}, {"Spine", 5.0f}, {"Pelvis", 10.0f}, {"", 10.0f}};
    // One attacker serves the rows: it is only named as the source of the hit and takes none
    // itself.
    X_Character attacker;
    initPlayer(attacker);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bone);
        X_Character enemy;
        initEnemy(enemy);
        m_input.calls.clear();
        // The zone's factor multiplies the 10 points: 30 for the head, 5 for the spine, 10
        // unchanged for a bone no block names. The head is in both blocks, so losing 30 instead of
        // 5 shows that the first match wins. Upper and lower case make no difference.
        enemy.takeProjectileHit(10.0f, X_Character::kHitPlain, &attacker, row.bone);
        EXPECT_FLOAT_EQ(enemy.getHealth(), 120.0f - row.lost);
        EXPECT_EQ(m_input.calls, std::vector<std::string>{"hitBy"});
    }
}

TEST_F(CharacterHealth, theDeathAnimationFollowsTheHitTypeAndTheSeededDraws)
{
    struct Row
    {
        int hitType;
        std::function<int(int)> fromDraw; // null: unchanged
    };
    // The function turns the raw random number into the expected animation. Plain hits use its
    // remainder by 4, giving 0 to 3; two other types use its parity. For an even number the
    // projectile type gives 4 and the blast gives 5. The fall and the directional blast are fixed.
    // 17 stands for a type with no animation of its own.
    const Row rows[] = {
        {X_Character::kHitPlain, [](int r) { return r % 4; }},
        {X_Character::kHitProjectileCause1, [](int r) { return r % 2 == 0 ? 4 : 9; }},
        {X_Character::kHitBlast, [](int r) { return r % 2 == 1 ? 10 : 5; }},
        {X_Character::kHitFall, [](int) { return 6; }},
        {X_Character::kHitDirectionalBlast, [](int) { return 11; }},
        {X_Character::kHitProjectileCause3, nullptr},
        {17, nullptr},
    };
    X_Character enemy;
    initEnemy(enemy);
    for (const Row& row : rows) {
        for (const unsigned seed : {1u, 2u, 3u, 4u}) {
            SCOPED_TRACE(testing::Message() << "hit type " << row.hitType << " seed " << seed);
            // Seeding twice with the same value lets the test see the number the character is
            // about to draw. This holds as long as the choice uses the first number drawn after
            // the seed.
            O_Random::seed(seed);
            const int draw = O_Random::rand();
            O_Random::seed(seed);
            enemy.getProperties().setDeathAnimation(42);
            enemy.chooseDeathAnimation(row.hitType);
            // An empty function counts as false, and the marker 42 must then still be there.
            EXPECT_EQ(enemy.getProperties().getDeathAnimation(), row.fromDraw ? row.fromDraw(draw) : 42);
        }
    }
}

TEST_F(CharacterHealth, healingSplitsIntoAnImmediateShareAndThePoolThatRegeneratesUpToTheMaximum)
{
    X_Character player;
    initPlayer(player);
    player.getProperties().setHealth(10.0f);
    // A quarter of 30 at once, the rest into the pool.
    player.addHealth(12.0f);
    // 10 + 7.5 = 17.5 at once; 12 - 7.5 = 4.5 are left for the pool.
    EXPECT_FLOAT_EQ(player.getHealth(), 17.5f);
    EXPECT_FLOAT_EQ(player.getPendingHealth(), 4.5f);
    // 0.1 of the maximum a second: 3 a second, in frames the player is seen in.
    const auto seenFrame = [&player](float delta, float time) {
        // Having been drawn in the previous frame is the player's reason to be updated in full;
        // without it the pool might not be worked off.
        player.setLastRenderedFrame(getGameFrameNumber() - 1);
        player.update(X_TimeUpdate(delta, time, 1.0f));
    };
    seenFrame(1.0f, 1.0f);
    EXPECT_FLOAT_EQ(player.getHealth(), 20.5f);
    EXPECT_FLOAT_EQ(player.getPendingHealth(), 1.5f);
    // The rate would allow 3 points, but the pool holds 1.5: the health rises to 22 and stops
    // there, and the pool ends at exactly 0.
    seenFrame(1.0f, 2.0f);
    EXPECT_FLOAT_EQ(player.getHealth(), 22.0f);
    EXPECT_EQ(player.getPendingHealth(), 0.0f);

    // Within 0.01 per cent of the maximum the rest of the pool is dropped.
    player.getProperties().setHealth(29.999f);
    // 0.01 per cent of 30 is 0.003, so the margin starts at 29.997 and 29.999 lies within it. The
    // frame below has zero length, so regeneration over time cannot be what empties the pool.
    player.setPendingHealth(5.0f);
    seenFrame(0.0f, 2.0f);
    EXPECT_EQ(player.getPendingHealth(), 0.0f);

    player.die();
    // The share of 7.5 is taken off the amount although the dead player does not receive it, which
    // leaves 4.5 for the pool, as in the first case.
    player.addHealth(12.0f);
    EXPECT_EQ(player.getHealth(), 0.0f) << "the dead are not healed";
    EXPECT_FLOAT_EQ(player.getPendingHealth(), 4.5f) << "but the pool fills";
}

TEST_F(CharacterHealth, aPainkillerIsTakenOnlyWhenOwnedCarriedAndHealthIsMissing)
{
    const int shotgun = 1; // the test's painkiller
    struct Row
    {
        const char* what;
        bool owned;
        int carried;
        float health, pending;
        bool used;
    };
    // The pool counts as health already on its way: 20 + 9.998 = 29.998 is above the margin's
    // start at 29.997 and refuses, while 20 + 9.99 = 29.99 is below it and allows. Ownership and
    // the number carried are tested apart, each failing alone.
    const Row rows[] = {
        {"taken", true, 2, 10.0f, 0.0f, true},
        {"not owned", false, 2, 10.0f, 0.0f, false},
        {"none carried", true, 0, 10.0f, 0.0f, false},
        {"full", true, 2, 30.0f, 0.0f, false},
        {"within 0.01 per cent with the pool", true, 2, 20.0f, 9.998f, false},
        {"just below", true, 2, 20.0f, 9.99f, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        X_Character player;
        initPlayer(player);
        X_WeaponArsenal& arsenal = *player.getWeaponArsenal();
        arsenal.getInventoryEntry(shotgun)->addWeapon(shotgun, row.owned);
        arsenal.addAmmo(shotgun, row.carried);
        player.getProperties().setHealth(row.health);
        player.setPendingHealth(row.pending);
        // The count is read after the set-up and compared as a difference, so the test does not
        // depend on what the character carried before.
        const int before = arsenal.getInventoryEntry(shotgun)->getAmmo();

        // Asked before the use, since taking one changes both the count and the health the answer
        // depends on.
        EXPECT_EQ(player.canUsePainkiller(), row.used);
        EXPECT_EQ(player.usePainkiller(), row.used);
        EXPECT_EQ(arsenal.getInventoryEntry(shotgun)->getAmmo(), before - (row.used ? 1 : 0));
        // Half the maximum (15) heals: a quarter of the maximum (7.5) at once.
        EXPECT_FLOAT_EQ(player.getHealth(), row.health + (row.used ? 7.5f : 0.0f));
    }
}

TEST_F(CharacterHealth, renormalizingSetsHealthFromFractionsWithoutDeathOrPoolAndHealsTheWound)
{
    X_Character enemy;
    initEnemy(enemy);
    // 20 is below the limit of 40, so there is a wound to heal, and the pool gets 10 points that
    // must vanish.
    enemy.setHealthInternal(20.0f, X_Character::kHitPlain, false);
    enemy.setPendingHealth(10.0f);
    ASSERT_TRUE(enemy.getProperties().isWounded());
    // The two fractions are added and applied to the maximum: (0.25 + 0.25) x 120 = 60. Further
    // down, a fraction of 2 is cut to the whole maximum.
    enemy.renormalizeHealth(0.25f, 0.25f);
    EXPECT_FLOAT_EQ(enemy.getHealth(), 60.0f);
    EXPECT_EQ(enemy.getPendingHealth(), 0.0f);
    EXPECT_FALSE(enemy.getProperties().isWounded());
    // Unlike setHealthInternal, this path reaches 0 without starting a death, so the caller gets a
    // character with no health that is not dying.
    enemy.renormalizeHealth(0.0f, 0.0f);
    EXPECT_EQ(enemy.getHealth(), 0.0f);
    EXPECT_FALSE(enemy.isDyingOrDead()) << "no death";
    enemy.renormalizeHealth(2.0f, 0.0f);
    EXPECT_FLOAT_EQ(enemy.getHealth(), 120.0f);
}

TEST_F(CharacterHealth, thePlayerDiesFrequentlyOnlyWhenTheDeathsFallWithinTheDifficultysPeriod)
{
    struct Row
    {
        const char* what;
        std::vector<float> seconds;
        bool frequent;
    };
    // The first row's three deaths lie 55 s apart from first to last, the second's 140 s. The
    // third has two deaths only 10 s apart: closeness is not enough without a third.
    const std::vector<Row> rows = {
        {"10, 50, 65", {10.0f, 50.0f, 65.0f}, true},
        {"10, 80, 150", {10.0f, 80.0f, 150.0f}, false},
        {"two only", {10.0f, 20.0f}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        X_Character player;
        initPlayer(player);
        for (std::size_t i = 0; i < row.seconds.size(); ++i) {
            // Deaths are timed by the player's play time, so setting it places each death without
            // running any frames.
            player.setPlaySeconds(row.seconds[i]);
            player.setHealthInternal(0.0f, X_Character::kHitPlain, false);
            // Asked after each death: the answer must stay false until the last one of a frequent
            // row.
            EXPECT_EQ(player.hasFrequentDeaths(), row.frequent && i + 1 == row.seconds.size());
            // A character already dying does not die again, so the player has to be revived before
            // the next death can count.
            player.setHealthInternal(30.0f, X_Character::kHitPlain, false); // revived
        }
        EXPECT_EQ(player.getDeathCount(), static_cast<int>(row.seconds.size()));
    }

    X_Character enemy;
    initEnemy(enemy);
    // Three deaths within 2 s would be frequent for a player, which leaves being an enemy as the
    // reason for the answer.
    for (const float second : {1.0f, 2.0f, 3.0f}) {
        enemy.setPlaySeconds(second);
        enemy.die();
        enemy.setHealthInternal(30.0f, X_Character::kHitPlain, false);
    }
    EXPECT_FALSE(enemy.hasFrequentDeaths()) << "only the player's deaths count";
}

// Room A of the dynamic-box world, floor at y 0, up along +y.
class CharacterInRoomA : public CharacterHealth
{
protected:
    CharacterInRoomA()
    {
        // The rooms are built from the loaded level first, because placing the enemy looks room A
        // up by name among them.
        m_rooms.build(&m_world.level(), {0, 1, 0});
        initEnemy(m_enemy);
        m_enemy.placeAt(m_rooms.findRoomByName("A"), X_Character::V3(4.0f, 0.0f, 4.0f), X_Character::M43());
    }

    // Sends a blast of 10 points at the enemy in its own room. The flags in the description, the
    // attacker and the centre are what the tests vary.
    void blast(X_AreaHitDescription description, X_ObjectID* attacker, const X_Character::V3& centre)
    {
        m_enemy.onProjectileHit(attacker, 10.0f, X_Character::M43(), m_enemy.getRoom(), centre, description);
    }

    testworld::LoadedWorld m_world{testworld::dynamicBox(), testworld::sampleSharedDB()};
    X_LevelRuntimeRoomContainer m_rooms;
    // Declared after the world and the rooms, so it is destroyed before the room it stands in.
    X_Character m_enemy;
};

TEST_F(CharacterInRoomA, theBlastsFlagsChooseTheDeathAnimationAndADirectionalOneLeavesAFlatImpulse)
{
    struct Row
    {
        const char* what;
        bool explosionDeath, directional;
        std::vector<int> animations;
    };
    // The row with both flags set shows which one wins: the explosion death takes 5 or 10, and the
    // directional animation 11 and its impulse are left out.
    const Row rows[] = {
        {"plain", false, false, {0, 1, 2, 3}},
        {"explosion death", true, true, {5, 10}},
        {"directional", false, true, {11}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Brings the health back to 120 for each row. The impulse is cleared too, or the one a
        // directional blast left could be mistaken for this row's.
        m_enemy.renormalizeHealth(1.0f, 0.0f);
        m_enemy.getProperties().setHitImpulse(X_Character::V3(0.0f, 0.0f, 0.0f));
        X_AreaHitDescription description;
        description.explosionDeath = row.explosionDeath;
        description.directional = row.directional;
        // Centre 3 m along +x and 2 m above the character.
        blast(description, nullptr, m_enemy.getPosition() + X_Character::V3(3.0f, 2.0f, 0.0f));
        EXPECT_FLOAT_EQ(m_enemy.getHealth(), 110.0f) << "the damage as it comes, no zone";
        const int animation = m_enemy.getProperties().getDeathAnimation();
        EXPECT_NE(std::find(row.animations.begin(), row.animations.end(), animation), row.animations.end())
            << animation;
        const X_Character::V3 impulse = m_enemy.getProperties().getHitImpulse();
        // The offset (3, 2, 0) loses its part along the up axis and is brought to length 1, giving
        // (1, 0, 0): the stored impulse points from the character toward the blast's centre.
        const bool pointed = row.directional && !row.explosionDeath;
        EXPECT_NEAR(impulse.x, pointed ? 1.0f : 0.0f, 1e-5f);
        EXPECT_NEAR(impulse.y, 0.0f, 1e-5f) << "the room's up axis is taken out";
        EXPECT_NEAR(impulse.z, 0.0f, 1e-5f);
    }
}

TEST_F(CharacterInRoomA, aBlastSparesItsAttackerWhenAskedAndDodgeImmortalityComesBackEvenAfterAThrow)
{
    X_AreaHitDescription spare;
    spare.sparesAttacker = true;
    // The enemy is named as its own attacker and stands at the centre, so nothing but the flag
    // spares it.
    blast(spare, m_enemy.getObjectID(), m_enemy.getPosition());
    EXPECT_FLOAT_EQ(m_enemy.getHealth(), 120.0f);

    m_enemy.setDodgeImmortal(true);
    // With 5 points left a blast of 10 is deadly; without the piercing flag dodge immortality
    // would hold the enemy at 0.1.
    m_enemy.getProperties().setHealth(5.0f);
    X_AreaHitDescription piercing;
    piercing.ignoresDodgeImmortality = true;
    blast(piercing, nullptr, m_enemy.getPosition());
    EXPECT_TRUE(m_enemy.isDyingOrDead()) << "the dodge does not save it";
    EXPECT_TRUE(m_enemy.isDodgeImmortal());

    // The input's answer to the hit throws: the flag still comes back.
    X_Character attacker;
    initPlayer(attacker);
    // Revives the enemy killed above, with enough health to survive the next blast.
    m_enemy.setHealthInternal(50.0f, X_Character::kHitPlain, false);
    m_input.throwsWhenHit = true;
    // The program throws exceptions as pointers, so the expected type is a pointer as well.
    EXPECT_THROW(blast(piercing, attacker.getObjectID(), m_enemy.getPosition()), O_Exception*);
    EXPECT_TRUE(m_enemy.isDodgeImmortal());
    // 50 - 10 = 40: the damage is already taken when the input throws, and it is not undone.
    EXPECT_FLOAT_EQ(m_enemy.getHealth(), 40.0f);
}

TEST_F(CharacterHealth, anAlertReachesAnArtificialCharacterUnlessItRestsUnreactiveOrUntilItSeesAnEnemy)
{
    struct Row
    {
        const char* top;
        bool artificial;
        bool alerted;
    };
    const Row rows[] = {
        {"Idle", true, true},
        {"Nonreactive", true, false},
        {"IdleUntilEnemySeen", true, false},
        {"Idle", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.top);
        X_Character enemy;
        initEnemy(enemy);
        // Puts the behaviour under test at the bottom of the stack, before the order is pushed on
        // top of it.
        enemy.getStateMachineStack()->resetTo(row.top);
        // An order above the behaviour is passed over.
        enemy.getStateMachineStack()->push("GoTo");
        // Set after initEnemy and put back at the end of the row, since the enemies of the loop
        // share this one input.
        m_input.artificial = row.artificial;
        m_input.calls.clear();
        enemy.onAlert();
        EXPECT_EQ(m_input.calls == std::vector<std::string>{"alerted"}, row.alerted);
        m_input.artificial = true;
    }
}

TEST_F(CharacterHealth, aKillPaysTheVictimsBonusesToTheNextPlayerFrameAndOnlyToALivingPlayer)
{
    // The level with a timed-mode clock, so that the time bonus has something to be added to.
    m_difficulty.levelId = 4;
    m_difficulty.enemyTimeBonus = 5.0f;
    struct Row
    {
        const char* what;
        float health;
        bool artificial;
        float healthGained, timeGained, slowMotion;
    };
    // The thug gives 10 health (a quarter of 30 at once), 5 s of timed mode and 0.5 slow motion.
    const Row rows[] = {
        {"the player", 10.0f, false, 7.5f, 5.0f, 0.5f},
        {"a dead player", 0.0f, false, 0.0f, 0.0f, 0.0f},
        {"an enemy", 10.0f, true, 0.0f, 0.0f, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        X_Character victim;
        initEnemy(victim);
        // 500 is far more than the enemy's 120, so the hit kills and true is returned. No attacker
        // is named: the bonuses wait for whichever player is updated next.
        EXPECT_TRUE(victim.takeDamage(500.0f, X_Character::kHitPlain));
        ScriptedCharacterInput input;
        input.artificial = row.artificial;
        X_Character player;
        initPlayer(player, &input);
        player.getProperties().setHealth(row.health);
        // Read before the update, so that the gain can be compared whatever the clock started
        // with.
        const float timeLeft = player.getTimedModeTimeLeft();
        // A frame of zero length runs neither the clock nor the regeneration, so what changes here
        // comes from the bonuses.
        player.update(X_TimeUpdate(0.0f, 0.0f, 1.0f));
        EXPECT_FLOAT_EQ(player.getHealth(), row.health + row.healthGained);
        EXPECT_FLOAT_EQ(player.getTimedModeTimeLeft(), timeLeft + row.timeGained);
        // Taking the slow motion bonus also empties it, which the second call shows.
        EXPECT_FLOAT_EQ(player.takeSlowMotionBonus(), row.slowMotion);
        EXPECT_EQ(player.takeSlowMotionBonus(), 0.0f) << "taken once";
        // Bonuses a dead player or an enemy did not take may still be waiting and would be paid in
        // the next row.
        drainPendingKillBonuses();
    }
}

} // namespace

namespace {

// Custom deaths are numbered from 1 in the message; number 2 is stored as animation 8. The kill
// skips the time spent dying: the body is settled at once, and an update is forced although nobody
// may see it.
TEST_F(CharacterInRoomA, aScriptedKillTakesACustomDeathAndLeavesTheBodyDeadAtOnceAndRefusesOtherAnimations)
{
    const X_CharacterMessage_Kill second(2);
    // The check refuses by throwing and comes before the kill, so a refused number never reaches
    // the character.
    m_enemy.checkKill(second);
    m_enemy.receiveKill(second);
    EXPECT_EQ(m_enemy.getProperties().getDeathAnimation(), 8);
    EXPECT_TRUE(m_enemy.isDead());
    EXPECT_EQ(m_enemy.getHealth(), 0.0f);
    EXPECT_FALSE(m_enemy.isAnimationResetPending());
    EXPECT_TRUE(m_enemy.isForcedUpdate());

    // The refusal names the object the script addressed, not its skin.
    X_ObjectIDImplementation<X_Character>::instance().setName(m_enemy.getActivator().getObjectNumber(), "Foreman");
    // The numbers next to the valid range of 1 to 2 on either side, and a negative one.
    for (const int animation : {0, 3, -1}) {
        SCOPED_TRACE(animation);
        try {
            m_enemy.checkKill(X_CharacterMessage_Kill(animation));
            // Reached only if the check accepted the number, which is the failure here.
            ADD_FAILURE() << "refused";
        } catch (X_CharacterException_InvalidDeathAnimation* error) {
            EXPECT_EQ(std::string(error->getErrorMessage()),
                      "Character \"Foreman\" tried to set invalid death animation (" + std::to_string(animation) +
                          ")\n\nValid animations are 1=CustomDeath1 and 2=CustomDeath2");
        }
    }
}

TEST_F(CharacterInRoomA, aCharacterOutsideItsRoomsBoxIsKilledAtTheEndOfItsFrameAndOneWithoutRoomIsNot)
{
    struct Row
    {
        const char* what;
        X_Character::V3 at;
        bool killed;
    };
    const X_Character::V3& low = m_enemy.getRoom()->getBoxMin();
    const X_Character::V3& high = m_enemy.getRoom()->getBoxMax();
    const Row rows[] = {
        {"inside", {5.0f, 5.0f, 5.0f}, false},
        {"on the box", {high.x, 5.0f, 5.0f}, false},
        {"just beyond the far side", {high.x + 0.01f, 5.0f, 5.0f}, true},
        {"just below the bottom", {5.0f, low.y - 0.01f, 5.0f}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        X_Character enemy;
        initEnemy(enemy);
        // The rows need positions outside the room's box, so the placement is not to be validated.
        enemy.setValidatePlacement(false);
        enemy.setInitialPosition(m_enemy.getRoom(), row.at, X_Character::M3());
        // The set-up's forced frame first: the test's frame finds the character inactive, so only the bounds
        // test touches its fall.
        enemy.update(X_TimeUpdate(0.0f, 0.0f, 1.0f));
        enemy.getProperties().setFalling(true);
        // The enemy is not seen and has no forced time, so it stays inactive; the bounds are
        // tested all the same, and a body outside is dead at once with animation 7.
        enemy.update(X_TimeUpdate(0.1f, 0.1f, 1.0f));
        EXPECT_FALSE(enemy.isActive());
        EXPECT_EQ(enemy.isDead(), row.killed);
        EXPECT_EQ(enemy.getProperties().getDeathAnimation() == 7, row.killed);
        EXPECT_EQ(enemy.getProperties().isFalling(), !row.killed) << "a body that left its room lies still";
    }

    // Without a room there is no box to be outside of, so the same frame must leave this enemy
    // alive.
    X_Character roomless;
    initEnemy(roomless);
    roomless.update(X_TimeUpdate(0.1f, 0.1f, 1.0f));
    EXPECT_FALSE(roomless.isDyingOrDead());
}

} // namespace
