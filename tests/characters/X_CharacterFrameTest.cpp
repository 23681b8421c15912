// The character's frame: sub-steps cut at events, who is updated at all, the turn, the statistics and the timed
// mode's clock, the teleport and the list of active characters.

#include "characters/X_Character.h"

#include "characters/X_CharacterProperties.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "tests/characters/ScriptedCharacterInput.h"
#include "tests/characters/ThugSetUp.h"
#include "tests/support/DumpCapture.h"
#include "tests/support/TestWorld.h"
#include "tests/support/TestWorlds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using charactertest::ThugSetUp;

TEST(CharacterSubSteps, theNextStepEndsAtTheEarliestEventOrAt011Seconds)
{
    constexpr float none = 0.0f;
    struct Row
    {
        const char* what;
        float lowerEnd, upperEnd, eventTime, remaining;
        float step;
        bool lower, upper, shot;
    };
    const Row rows[] = {
        {"no event: the longest step", none, none, none, 0.25f, 0.11f, false, false, false},
        {"no event, a short rest", none, none, none, 0.03f, 0.03f, false, false, false},
        {"the lower half ends first", 0.05f, 0.08f, none, 0.25f, 0.05f, true, false, false},
        {"an end a rounding past the frame's end", 0.0400002f, none, none, 0.04f, 0.04f, true, false, false},
        {"an end a rounding before it", none, 0.0399998f, none, 0.04f, 0.04f, false, true, false},
        {"upper end and shot together", 0.09f, 0.04f, 0.04f, 0.25f, 0.04f, false, true, true},
        {"a later tie is dropped by an earlier event", 0.06f, 0.06f, 0.02f, 0.25f, 0.02f, false, false, true},
        {"an event beyond 0.11 s is not reached", 0.2f, none, none, 0.25f, 0.11f, false, false, false},
        {"an event beyond the frame", 0.3f, none, none, 0.05f, 0.05f, false, false, false},
        {"a shot timer run below 0 cuts nothing", none, none, -0.01f, 0.05f, 0.05f, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        X_Character::SubStepEvents events;
        events.lowerEnded = events.upperEnded = events.shotEvent = true;
        EXPECT_EQ(X_Character::chooseSubStep(row.lowerEnd, row.upperEnd, row.eventTime, row.remaining, events),
                  row.step);
        EXPECT_EQ(events.lowerEnded, row.lower);
        EXPECT_EQ(events.upperEnded, row.upper);
        EXPECT_EQ(events.shotEvent, row.shot);
    }
}

class CharacterFrame : public ::testing::Test, protected ThugSetUp
{
protected:
    CharacterFrame()
    {
        X_Character::setCharacterTimeout(1.0f);
        m_rooms.build(&m_world.level(), {0, 1, 0});
        m_human.artificial = false;
        m_enemyInput.artificial = true;
    }
    ~CharacterFrame() override
    {
        X_Character::setCharacterTimeout(m_timeout);
        X_Character::setActiveListFrame(-1);
    }

    X_LevelRuntimeRoom* roomA() { return m_rooms.findRoomByName("A"); }
    void placePlayer(X_Character& character, const X_Character::V3& at = X_Character::V3(4.0f, 0.0f, 4.0f))
    {
        initThug(character, true, charactertest::thugConfig(), "Shotgun", &m_human);
        character.placeAt(roomA(), at, X_Character::M43());
    }
    void placeEnemy(X_Character& character, const X_Character::V3& at)
    {
        initThug(character, false, charactertest::thugConfig(), "Shotgun", &m_enemyInput);
        character.placeAt(roomA(), at, X_Character::M43());
    }
    // A frame in which the character was drawn in the previous one: it has its reason to be updated.
    static void seenFrame(X_Character& character, X_TimeUpdate& clock, float delta)
    {
        character.setLastRenderedFrame(getGameFrameNumber() - 1);
        frame(character, clock, delta);
        // The engine's frame counter stands still in these tests: the next frame must not find it seen too.
        character.setLastRenderedFrame(getGameFrameNumber() - 2);
    }
    static void frame(X_Character& character, X_TimeUpdate& clock, float delta)
    {
        clock.set(delta, clock.getTime() + clock.getDelta(), 1.0f);
        character.update(clock);
    }

    const float m_timeout = X_Character::getCharacterTimeout();
    testworld::LoadedWorld m_world{testworld::fourRooms(), testworld::sampleSharedDB()};
    X_LevelRuntimeRoomContainer m_rooms;
    ScriptedCharacterInput m_human;
    ScriptedCharacterInput m_enemyInput;
};

TEST_F(CharacterFrame, aFrameRunsAZeroStepThenMovingStepsOfAtMost011Seconds)
{
    X_Character player;
    placePlayer(player);
    X_TimeUpdate clock(0.0f, 0.0f, 1.0f);
    // The set-up's first frame poses the idle animation; a paused frame polls nobody.
    frame(player, clock, 0.0f);
    EXPECT_TRUE(m_human.updateDeltas.empty());

    seenFrame(player, clock, 0.25f);
    ASSERT_EQ(m_human.updateDeltas.size(), 3u);
    EXPECT_FLOAT_EQ(m_human.updateDeltas[0], 0.11f);
    EXPECT_FLOAT_EQ(m_human.updateDeltas[1], 0.11f);
    EXPECT_FLOAT_EQ(m_human.updateDeltas[2], 0.03f);

    m_human.updateDeltas.clear();
    seenFrame(player, clock, 0.0f);
    EXPECT_TRUE(m_human.updateDeltas.empty()) << "a paused frame moves nothing";
}

// A step no sub-step can shorten (a float of 1e30 loses nothing to 0.11) or one far longer than the fastest game
// asks for still ends the frame, after the most sub-steps a frame runs.
TEST_F(CharacterFrame, aFrameOfAnyLengthEndsAfterTheMostSubSteps)
{
    for (const float delta : {1e30f, 1000.0f}) {
        SCOPED_TRACE(delta);
        X_Character player;
        placePlayer(player);
        X_TimeUpdate clock(0.0f, 0.0f, 1.0f);
        frame(player, clock, 0.0f);
        m_human.updateDeltas.clear();
        seenFrame(player, clock, delta);
        EXPECT_EQ(m_human.updateDeltas.size(), std::size_t(X_Character::kMostSubSteps - 1))
            << "every sub-step but the zero-length first one polls the input";
    }
}

TEST_F(CharacterFrame, theHeadingTurnsWithTheInputAndWrapsOnceEachWay)
{
    struct Row
    {
        float heading, turn, expected;
    };
    const Row rows[] = {{6.2f, 0.2f, 0.1168147f}, {0.1f, -0.3f, 6.0831853f}, {1.0f, 0.5f, 1.5f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.heading);
        X_Character player;
        placePlayer(player);
        m_human.turn = row.turn;
        X_TimeUpdate clock(0.0f, 0.0f, 1.0f);
        // The turn polled in one sub-step turns the character in the next.
        seenFrame(player, clock, 0.05f);
        player.getProperties().setHeading(row.heading);
        seenFrame(player, clock, 0.05f);
        EXPECT_NEAR(player.getProperties().getHeading(), row.expected, 1e-5f);
    }
}

TEST_F(CharacterFrame, aCharacterIsUpdatedWhileItHasAReasonAndForTheTimeoutAfter)
{
    struct Row
    {
        const char* what;
        std::function<void(X_Character&)> reason;
        bool active;
    };
    const Row rows[] = {
        {"no reason", [](X_Character&) {}, false},
        {"seen in the last frame", [](X_Character& c) { c.setLastRenderedFrame(getGameFrameNumber() - 1); }, true},
        {"seen long ago", [](X_Character& c) { c.setLastRenderedFrame(getGameFrameNumber() - 2); }, false},
        {"the AI asks", [](X_Character& c) { c.getProperties().setUpdateRequired(true); }, true},
        {"a forced time", [](X_Character& c) { c.restartDying(); }, true},
        {"dead, though seen",
         [](X_Character& c) {
             c.setLastRenderedFrame(getGameFrameNumber() - 1);
             c.setDead(true);
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        X_Character enemy;
        placeEnemy(enemy, X_Character::V3(4.0f, 0.0f, 4.0f));
        X_TimeUpdate clock(0.0f, 0.0f, 1.0f);
        frame(enemy, clock, 0.0f);
        row.reason(enemy);
        frame(enemy, clock, 0.25f);
        EXPECT_EQ(enemy.isActive(), row.active);
        EXPECT_EQ(enemy.isNeededThisFrame(), row.active);
    }

    // Seen once, then unseen: the timeout of 1 s of game time holds it, paused frames add nothing.
    X_Character enemy;
    placeEnemy(enemy, X_Character::V3(6.0f, 0.0f, 6.0f));
    X_TimeUpdate clock(0.0f, 0.0f, 1.0f);
    seenFrame(enemy, clock, 0.25f);
    std::vector<bool> active;
    for (float delta : {0.25f, 0.25f, 0.0f, 0.25f, 0.25f, 0.25f, 0.25f}) {
        frame(enemy, clock, delta);
        active.push_back(enemy.isActive());
    }
    EXPECT_EQ(active, (std::vector<bool>{true, true, true, true, true, true, false}));

    // An inactive character is updated in full only in a frame it is forced.
    m_enemyInput.updateDeltas.clear();
    enemy.forceUpdate();
    frame(enemy, clock, 0.05f);
    EXPECT_FALSE(enemy.isForcedUpdate()) << "forcing lasts one frame";
    EXPECT_EQ(m_enemyInput.updateDeltas.size(), 1u);
    frame(enemy, clock, 0.05f);
    EXPECT_EQ(m_enemyInput.updateDeltas.size(), 1u);
}

TEST_F(CharacterFrame, theActiveCharactersListThemselvesUnderOneHeaderAtTheAskedStep)
{
    X_Character seen;
    X_Character unseen;
    placeEnemy(seen, X_Character::V3(3.0f, 0.0f, 3.0f));
    placeEnemy(unseen, X_Character::V3(7.0f, 0.0f, 7.0f));
    X_ObjectIDImplementation<X_Character>::instance().setName(seen.getActivator().getObjectNumber(), "Seen");
    X_ObjectIDImplementation<X_Character>::instance().setName(unseen.getActivator().getObjectNumber(), "Unseen");
    X_TimeUpdate clock(0.0f, 0.0f, 1.0f);
    frame(seen, clock, 0.0f);
    frame(unseen, clock, 0.0f);
    X_Character::setActiveListFrame(clock.getStepCount() + 1);

    DumpCapture dump;
    clock.advance(0.1f);
    seen.setLastRenderedFrame(getGameFrameNumber() - 1);
    seen.getProperties().setUpdateRequired(true);
    seen.update(clock);
    unseen.update(clock);
    seen.update(clock);
    const std::string expected = "\nActive characters at frame " + std::to_string(clock.getStepCount()) +
                                 "\n"
                                 "Legend: r=render a=ai p=particle s=sound w=weapon i=skinitem\n"
                                 "Legend: t=timer n=sniper f=forceupdate\n"
                                 "ra        - Seen\n"
                                 "r         - Seen\n";
    EXPECT_EQ(dump.take(), expected) << "the unseen one is not active; the header comes once";

    clock.advance(0.1f);
    seen.setLastRenderedFrame(getGameFrameNumber() - 1);
    seen.update(clock);
    EXPECT_EQ(dump.take(), "") << "another step lists nothing";
}

TEST_F(CharacterFrame, playTimeStopsCountingAfterAMinuteStandingStill)
{
    X_Character player;
    placePlayer(player);
    X_TimeUpdate clock(0.0f, 0.0f, 1.0f);
    // The first frame counts a whole second at once.
    for (int second = 0; second < 70; ++second) {
        seenFrame(player, clock, 1.0f);
    }
    EXPECT_EQ(player.getPlaySeconds(), 60.0f);
    const float healthSeconds = player.getHealthSecondsTotal();
    EXPECT_GE(healthSeconds, 60.0f * player.getHealth());
    seenFrame(player, clock, 1.0f);
    EXPECT_EQ(player.getPlaySeconds(), 60.0f);
    EXPECT_EQ(player.getHealthSecondsTotal(), healthSeconds);

    // Turning counts again; the turn reaches the statistics once the input has been polled.
    m_human.turn = 0.01f;
    seenFrame(player, clock, 1.0f);
    seenFrame(player, clock, 1.0f);
    EXPECT_EQ(player.getPlaySeconds(), 61.0f);
    EXPECT_EQ(player.getIdleTime(), 0.0f);
}

TEST_F(CharacterFrame, theTimedModeClockWaitsForTheLevelToSettleAndItsEndKillsThePlayer)
{
    m_difficulty.levelId = 4;
    X_Character player;
    placePlayer(player);
    X_Character enemy;
    placeEnemy(enemy, X_Character::V3(7.0f, 0.0f, 7.0f));
    X_TimeUpdate clock(0.0f, 0.0f, 1.0f);
    for (int i = 0; i < 25; ++i) {
        seenFrame(player, clock, 0.1f);
        frame(enemy, clock, 0.1f);
    }
    EXPECT_EQ(player.getTimedModeTimeLeft(), 90.0f) << "the first frames do not count";
    seenFrame(player, clock, 0.1f);
    frame(enemy, clock, 0.1f);
    EXPECT_FLOAT_EQ(player.getTimedModeTimeLeft(), 89.9f);
    EXPECT_FLOAT_EQ(player.getTimedModeTimePlayed(), 0.1f);
    EXPECT_EQ(enemy.getTimedModeTimeLeft(), 90.0f) << "an enemy has no clock";

    player.setTimedModeTimeLeft(0.05f);
    seenFrame(player, clock, 0.1f);
    EXPECT_EQ(player.getTimedModeTimeLeft(), 0.0f);
    EXPECT_TRUE(player.isDyingOrDead());
    EXPECT_LE(player.getProperties().getDeathAnimation(), 3) << "a plain death";

    // Another difficulty keeps no clock.
    m_difficulty.levelId = 1;
    X_Character other;
    placePlayer(other, X_Character::V3(2.0f, 0.0f, 8.0f));
    for (int i = 0; i < 30; ++i) {
        seenFrame(other, clock, 0.1f);
    }
    EXPECT_EQ(other.getTimedModeTimeLeft(), 90.0f);
}

TEST_F(CharacterFrame, aTeleportPlacesTheCharacterAliveAtTheNextFrameEvenUnseen)
{
    X_Character enemy;
    placeEnemy(enemy, X_Character::V3(3.0f, 0.0f, 3.0f));
    X_TimeUpdate clock(0.0f, 0.0f, 1.0f);
    frame(enemy, clock, 0.1f);
    enemy.die();
    enemy.setDead(true);
    enemy.requestTeleport(roomA(), X_Character::M43(X_Character::M3(), X_Character::V3(7.0f, 0.0f, 6.0f)));
    EXPECT_TRUE(enemy.isTeleportPending());
    frame(enemy, clock, 0.1f);
    EXPECT_FALSE(enemy.isTeleportPending());
    EXPECT_FALSE(enemy.isDead());
    EXPECT_NEAR(enemy.getPosition().x, 7.0f, 1e-4f);
    EXPECT_NEAR(enemy.getPosition().z, 6.0f, 1e-4f);
    EXPECT_EQ(enemy.getRoom(), roomA());
}

// ---- the lower body: ground, falls and landings in room A, whose floor is y = 0

TEST_F(CharacterFrame, aCharacterPlacedInTheAirFallsAndLandsOnTheFloorWithinASecond)
{
    X_Character enemy;
    placeEnemy(enemy, X_Character::V3(5.0f, 0.0f, 5.0f));
    const float standing = enemy.getPosition().y;
    enemy.setInitialPlacement(roomA(), X_Character::V3(5.0f, standing + 2.0f, 5.0f), X_Character::M43());
    X_TimeUpdate clock(0.0f, 0.0f, 1.0f);
    bool wasFalling = false;
    float landedAfter = -1.0f;
    for (int i = 1; i <= 30 && landedAfter < 0.0f; ++i) {
        seenFrame(enemy, clock, 1.0f / 30.0f);
        wasFalling = wasFalling || enemy.getProperties().isFalling();
        if (i > 1 && !enemy.isAirborne()) {
            landedAfter = static_cast<float>(i) / 30.0f;
        }
    }
    EXPECT_TRUE(wasFalling);
    ASSERT_GT(landedAfter, 0.5f) << "a 2 m drop lasts about 0.64 s";
    EXPECT_NEAR(enemy.getPosition().y, standing, 0.06f);
    EXPECT_FALSE(enemy.getProperties().isAirborne());
    EXPECT_EQ(enemy.getBallisticMotion().getVelocity().length(), 0.0f) << "the landing stops the fall";
    EXPECT_EQ(enemy.getHealth(), enemy.getMaximumHealth()) << "no fall damage without its settings";
}

TEST_F(CharacterFrame, aLandingHurtsByTheSpeedAboveTheDeductionAndNeverByANumberThatIsNone)
{
    struct Row
    {
        const char* what;
        float speed, threshold;
        float damage;
    };
    // Deduct 4, exponent 2, 1 % of the maximum health (120) per unit.
    const Row rows[] = {
        {"speed 8: 1.2 x 16", 8.0f, 6.0f, 19.2f},
        {"just under the threshold", 5.99f, 6.0f, 0.0f},
        {"just over it", 6.01f, 6.0f, 1.2f * 2.01f * 2.01f},
        {"above a low threshold but below the deduction", 3.8f, 2.0f, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        X_CharacterConfig config = charactertest::thugConfig();
        config.damageFallingThreshold = row.threshold;
        config.damageFallingSpeedDeduct = 4.0f;
        config.fallingDamageExponent = 2.0f;
        config.relativeFallingDamage = 0.01f;
        X_Character enemy;
        initThug(enemy, false, config, "Shotgun", &m_enemyInput);
        enemy.placeAt(roomA(), X_Character::V3(5.0f, 0.0f, 5.0f), X_Character::M43());
        const float standing = enemy.getPosition().y;
        X_TimeUpdate clock(0.0f, 0.0f, 1.0f);
        frame(enemy, clock, 0.0f);
        // Falling at that speed just above the floor, under a pull too weak to change it.
        enemy.setInitialPlacement(roomA(), X_Character::V3(5.0f, standing + 0.3f, 5.0f), X_Character::M43());
        enemy.getProperties().setAirborne(true);
        X_BallisticMotion& motion = enemy.getBallisticMotion();
        motion.setAcceleration(X_Character::V3(0.0f, -0.001f, 0.0f));
        motion.setGrounded(false);
        motion.setVelocity(X_Character::V3(0.0f, -row.speed, 0.0f));
        for (int i = 0; i < 20 && (i == 0 || enemy.isAirborne()); ++i) {
            seenFrame(enemy, clock, 0.01f);
        }
        EXPECT_FALSE(enemy.isAirborne());
        EXPECT_NEAR(enemy.getMaximumHealth() - enemy.getHealth(), row.damage, 0.01f);
        EXPECT_FALSE(std::isnan(enemy.getHealth()));
    }
}

// A fall that drops less than half a metre in half a second is wedged: the character is put back on its feet, its
// fall speed gone. Falling slowly is made here by a low falling threshold and a pull too weak to speed it up.
TEST_F(CharacterFrame, aFallThatDropsLessThanHalfAMetreInHalfASecondIsPutBackOnItsFeet)
{
    struct Row
    {
        const char* what;
        float speed;
        bool putBack;
    };
    const Row rows[] = {
        {"0.3 m in the half second", 0.6f, true},
        {"0.6 m in the half second", 1.2f, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        X_CharacterConfig config = charactertest::thugConfig();
        config.fallingThresholdVelocity = 0.5f;
        X_Character enemy;
        initThug(enemy, false, config, "Shotgun", &m_enemyInput);
        enemy.placeAt(roomA(), X_Character::V3(5.0f, 0.0f, 5.0f), X_Character::M43());
        const float standing = enemy.getPosition().y;
        X_TimeUpdate clock(0.0f, 0.0f, 1.0f);
        frame(enemy, clock, 0.0f);
        enemy.setInitialPlacement(roomA(), X_Character::V3(5.0f, standing + 2.0f, 5.0f), X_Character::M43());
        enemy.getProperties().setAirborne(true);
        X_BallisticMotion& motion = enemy.getBallisticMotion();
        motion.setAcceleration(X_Character::V3(0.0f, -0.001f, 0.0f));
        motion.setGrounded(false);
        motion.setVelocity(X_Character::V3(0.0f, -row.speed, 0.0f));
        float putBackAt = -1.0f;
        // Frames of 1/16 s, which add up to half a second exactly.
        for (int i = 1; i <= 16 && putBackAt < 0.0f; ++i) {
            seenFrame(enemy, clock, 0.0625f);
            if (i == 1) {
                ASSERT_TRUE(enemy.getProperties().isFalling());
            } else if (!enemy.getProperties().isFalling()) {
                putBackAt = 0.0625f * static_cast<float>(i);
                EXPECT_FALSE(enemy.getProperties().isAirborne());
                EXPECT_EQ(motion.getVelocity().length(), 0.0f) << "the fall speed is gone";
            }
        }
        if (row.putBack) {
            EXPECT_EQ(putBackAt, 0.5625f) << "at the first step past half a second";
        } else {
            EXPECT_LT(putBackAt, 0.0f) << "falling on at " << enemy.getPosition().y;
        }
        EXPECT_EQ(enemy.getHealth(), enemy.getMaximumHealth());
    }
}

// A dying body settles (dead: no more hits) once it has been dying longer than the character timeout, 1 s here,
// but not while it falls: one dying in the air settles at the step it lands.
TEST_F(CharacterFrame, aDyingBodySettlesAfterTheTimeoutOnceItNoLongerFalls)
{
    struct Row
    {
        const char* what;
        float height; // above the floor
        float deadAfter;
    };
    // Frames of 1/8 s: the body has been dying 1 s after eight of them, more than that after nine. The one in the
    // air falls at 1.2 m/s (a falling threshold of 0.5): 1.5 m take 1.25 s.
    const Row rows[] = {
        {"lying on the floor", 0.0f, 1.125f},
        {"falling", 1.5f, 1.25f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        X_CharacterConfig config = charactertest::thugConfig();
        config.fallingThresholdVelocity = 0.5f;
        X_Character enemy;
        initThug(enemy, false, config, "Shotgun", &m_enemyInput);
        enemy.placeAt(roomA(), X_Character::V3(5.0f, 0.0f, 5.0f), X_Character::M43());
        const float standing = enemy.getPosition().y;
        X_TimeUpdate clock(0.0f, 0.0f, 1.0f);
        frame(enemy, clock, 0.0f);
        if (row.height > 0.0f) {
            enemy.setInitialPlacement(roomA(), X_Character::V3(5.0f, standing + row.height, 5.0f), X_Character::M43());
            enemy.getProperties().setAirborne(true);
            X_BallisticMotion& motion = enemy.getBallisticMotion();
            motion.setAcceleration(X_Character::V3(0.0f, -0.001f, 0.0f));
            motion.setGrounded(false);
            motion.setVelocity(X_Character::V3(0.0f, -1.2f, 0.0f));
        }
        enemy.die();
        float deadAt = -1.0f;
        float time = 0.0f;
        for (int i = 1; i <= 16 && deadAt < 0.0f; ++i) {
            frame(enemy, clock, 0.125f); // unseen: the death keeps it updated
            time += 0.125f;
            if (enemy.isDead()) {
                deadAt = time;
                EXPECT_FALSE(enemy.getProperties().isFalling());
            }
        }
        EXPECT_NEAR(deadAt, row.deadAfter, 0.07f);
        EXPECT_NEAR(enemy.getPosition().y, standing, 0.06f) << "on the floor";
    }
}

TEST_F(CharacterFrame, aJumpLeavesTheGroundWhileItsImpulsePointsAgainstGravityAndComesBackDown)
{
    X_Character enemy;
    placeEnemy(enemy, X_Character::V3(5.0f, 0.0f, 5.0f));
    const float standing = enemy.getPosition().y;
    X_TimeUpdate clock(0.0f, 0.0f, 1.0f);
    seenFrame(enemy, clock, 0.02f);
    ASSERT_FALSE(enemy.isAirborne());

    enemy.setDragDownSuppressTime(0.2f);
    enemy.getBallisticMotion().setVelocity(X_Character::V3(0.0f, 4.0f, 0.0f));
    seenFrame(enemy, clock, 0.02f);
    EXPECT_TRUE(enemy.isAirborne()) << "the impulse moves it though it stood";
    EXPECT_GT(enemy.getPosition().y, standing + 0.05f);
    float highest = standing;
    for (int i = 0; i < 60 && enemy.isAirborne(); ++i) {
        seenFrame(enemy, clock, 0.02f);
        highest = std::max(highest, enemy.getPosition().y);
    }
    EXPECT_NEAR(highest - standing, 4.0f * 4.0f / (2.0f * 9.81f), 0.1f);
    EXPECT_FALSE(enemy.isAirborne());
    EXPECT_NEAR(enemy.getPosition().y, standing, 0.06f);
}

} // namespace

namespace {

// ---- the lower body in the slopes' room: a 30° ramp rising along +x from x = 2 to 5 over z 1..4, a step 0.3 high
// over x 10..12, z 1..4

class CharacterLowerBody : public ::testing::Test, protected ThugSetUp
{
protected:
    // The thug may begin a shoot dodge up to its lower body's frame 6 and end it from frame 18.
    CharacterLowerBody()
        : ThugSetUp([](const std::filesystem::path& root) {
              charactertest::replaceInFile(root / "Skins" / "Thug.txt", "CanShootDodgeFrame = 0",
                                           "CanShootDodgeFrame = 6");
              charactertest::replaceInFile(root / "Skins" / "Thug.txt", "CanAbortShootDodgeFrame = 0",
                                           "CanAbortShootDodgeFrame = 18");
          })
    {
        X_Character::setCharacterTimeout(1.0f);
        m_rooms.build(&m_world.level(), {0, 1, 0});
        m_input.artificial = true;
    }
    ~CharacterLowerBody() override { X_Character::setCharacterTimeout(m_timeout); }

    X_LevelRuntimeRoom* slopes() { return m_rooms.findRoomByName("Slopes"); }
    static void seenFrame(X_Character& character, X_TimeUpdate& clock, float delta)
    {
        character.setLastRenderedFrame(getGameFrameNumber() - 1);
        clock.set(delta, clock.getTime() + clock.getDelta(), 1.0f);
        character.update(clock);
        character.setLastRenderedFrame(getGameFrameNumber() - 2);
    }

    const float m_timeout = X_Character::getCharacterTimeout();
    testworld::LoadedWorld m_world{testworld::slopes(), testworld::sampleSharedDB()};
    X_LevelRuntimeRoomContainer m_rooms;
    ScriptedCharacterInput m_input;
};

TEST_F(CharacterLowerBody, runningDownARampOrOffAStepTheCharacterIsPulledDownAndStaysOnTheGround)
{
    struct Row
    {
        const char* what;
        X_Character::V3 start;
        float endFloor; // the floor's height where the run ends: the capsule's centre stands 0.9 above it
        float endX;     // the run ends beyond this
    };
    const Row rows[] = {
        {"down the 30° ramp onto the floor", X_Character::V3(4.5f, 1.45f, 2.5f), 0.0f, 1.2f},
        {"off the step's edge", X_Character::V3(11.8f, 0.3f, 2.5f), 0.0f, 9.5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        X_Character enemy;
        initThug(enemy, false, charactertest::thugConfig(), "Shotgun", &m_input);
        // Facing -x, down the slope.
        X_Character::M43 facing;
        facing.R.row[0] = X_Character::V3(0.0f, 0.0f, 1.0f);
        facing.R.row[2] = X_Character::V3(-1.0f, 0.0f, 0.0f);
        enemy.placeAt(slopes(), row.start, facing);
        enemy.attachToScene(); // the animations play on the mesh
        X_TimeUpdate clock(0.0f, 0.0f, 1.0f);
        m_input.lowerState = 12;
        seenFrame(enemy, clock, 0.0f);
        ASSERT_FALSE(enemy.isAirborne());
        m_input.lowerState = 2; // the run's root motion carries it
        for (int i = 0; i < 30 && enemy.getPosition().x > row.endX; ++i) {
            seenFrame(enemy, clock, 1.0f / 30.0f);
            EXPECT_FALSE(enemy.isAirborne()) << "frame " << i << " at x " << enemy.getPosition().x;
        }
        EXPECT_LT(enemy.getPosition().x, row.endX) << "the run moved it";
        EXPECT_NEAR(enemy.getPosition().y, row.endFloor + 0.9f, 0.05f);
    }
}

TEST(CharacterLedge, offALedgeIntoATurnedRoomTheRunCarriesOnInWorldAxesThroughTheFall)
{
    struct Timeout
    {
        const float kept = X_Character::getCharacterTimeout();
        Timeout() { X_Character::setCharacterTimeout(1.0f); }
        ~Timeout() { X_Character::setCharacterTimeout(kept); }
    } timeout;
    ThugSetUp thug;
    testworld::LoadedWorld world(testworld::ledgeIntoTurnedRoom(), testworld::sampleSharedDB());
    X_LevelRuntimeRoomContainer rooms;
    rooms.build(&world.level(), {0, 1, 0});
    X_LevelRuntimeRoom* roomA = rooms.findRoomByName("A");
    X_LevelRuntimeRoom* roomB = rooms.findRoomByName("B");
    ScriptedCharacterInput input;
    X_Character enemy;
    thug.initThug(enemy, false, charactertest::thugConfig(), "Shotgun", &input);
    // On the ledge's top, facing +x toward the portal into room B.
    X_Character::M43 facing;
    facing.R.row[0] = X_Character::V3(0.0f, 0.0f, -1.0f);
    facing.R.row[2] = X_Character::V3(1.0f, 0.0f, 0.0f);
    enemy.placeAt(roomA, X_Character::V3(7.0f, 2.0f, 5.0f), facing);
    enemy.attachToScene();
    X_TimeUpdate clock(0.0f, 0.0f, 1.0f);
    const auto seenFrame = [&](float delta) {
        enemy.setLastRenderedFrame(getGameFrameNumber() - 1);
        clock.set(delta, clock.getTime() + clock.getDelta(), 1.0f);
        enemy.update(clock);
        enemy.setLastRenderedFrame(getGameFrameNumber() - 2);
    };
    input.lowerState = 2; // the run: 4.8 a second once under way
    seenFrame(0.0f);
    for (int i = 0; i < 60 && !enemy.isAirborne(); ++i) {
        seenFrame(1.0f / 30.0f);
    }
    ASSERT_TRUE(enemy.isAirborne());
    EXPECT_EQ(enemy.getRoom(), roomB);
    // The run at take-off, in world axes (room A's): along +x whatever room B's frame.
    const X_Character::V3 takeOff = enemy.getTakeOffVelocity();
    EXPECT_NEAR(takeOff.x, 4.8f, 0.1f);
    EXPECT_NEAR(takeOff.z, 0.0f, 0.01f);
    // In the air the fall clip plays, which carries nothing: only the take-off velocity moves it on.
    input.lowerState = 42;
    for (int i = 0; i < 60 && enemy.isAirborne(); ++i) {
        seenFrame(1.0f / 30.0f);
    }
    EXPECT_FALSE(enemy.isAirborne());
    ASSERT_EQ(enemy.getRoom(), roomB);
    X_Character::M43 bToA;
    ASSERT_TRUE(roomB->getRoomPath(roomA, bToA));
    const X_Character::V3 landed = bToA.transformPoint(enemy.getPosition());
    // A 2 m drop lasts about 0.64 s: about 3 m on beyond the ledge, neither turned aside nor stopped.
    EXPECT_GT(landed.x, 12.3f);
    EXPECT_LT(landed.x, 14.5f);
    EXPECT_NEAR(landed.z, 5.0f, 0.05f);
    EXPECT_NEAR(landed.y, 0.9f, 0.05f);
}

TEST_F(CharacterLowerBody, theShootDodgeMayBeginUpToItsFrameAndEndFromItsOwn)
{
    // The walk plays 30 frames a second.
    struct Row
    {
        float seconds;
        bool canBegin, canEnd;
    };
    const Row rows[] = {
        {0.1f, true, false},
        {0.3f, false, false},
        {0.7f, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.seconds);
        X_Character enemy;
        initThug(enemy, false, charactertest::thugConfig(), "Shotgun", &m_input);
        enemy.placeAt(slopes(), X_Character::V3(15.0f, 0.0f, 15.0f), X_Character::M43());
        enemy.attachToScene();
        X_TimeUpdate clock(0.0f, 0.0f, 1.0f);
        m_input.lowerState = 1; // the walk: its clip is 30 frames long
        seenFrame(enemy, clock, 0.0f);
        for (float t = 0.0f; t < row.seconds - 1e-4f; t += 0.05f) {
            seenFrame(enemy, clock, 0.05f);
        }
        EXPECT_EQ(enemy.getProperties().canCrossfadeToShootDodge(), row.canBegin);
        EXPECT_EQ(enemy.getProperties().canEndShootDodge(), row.canEnd);
    }
}

} // namespace
