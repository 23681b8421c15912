// The input states read a scripted player input and real properties and arsenal; the evaluator runs them in both
// machines. The pair table's weapon ranges start at 300 (shoot), 360 (reload), 380 (discard) and 400 (mode switch).

#include "player/X_PlayerInputEvaluator.h"

#include "aiengine/Duskfall_AIBehaviourDefinition.h"
#include "aiengine/Duskfall_AIStateMachine.h"
#include "messages/X_TimeUpdate.h"
#include "player/Duskfall_LocalCharacterInput.h"

#include "characters/X_AnimationPairTable.h"
#include "characters/X_CharacterProperties.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/player/EvaluatorTestContent.h"
#include "tests/player/FakePlayerInput.h"
#include "tests/support/DumpCapture.h"
#include "tests/support/ForgedNumbers.h"
#include "tests/support/MemoryFileBytes.h"
#include "tests/weapons/WeaponTestContent.h"
#include "weapons/X_WeaponArsenal.h"
#include "weapons/X_WeaponFactory.h"

#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {
// With weapon 3 in hand, shooting and reloading are expected to give exactly the start of their
// ranges.
constexpr int kEvaluatorShoot = 300;
constexpr int kEvaluatorReload = 360;
constexpr int kEvaluatorDiscard = 380;
constexpr std::int32_t kEvaluatorNothing = X_InputStateEvaluator::kNoAnimationState;

class XPlayerInputEvaluatorTest : public ::testing::Test
{
protected:
    // A multiplier of 1 leaves the weapon's own frequency in force, so a shot is timed at 1/6; the
    // fire control test doubles it to get 1/12.
    XPlayerInputEvaluatorTest() { m_properties.setShootingFrequencyMultiplier(1.0f); }

    // The character holds weapon 3 with a loaded clip.
    void arm() { evaluatortest::armWithGun3(m_arsenal, m_properties); }
    // Wires the evaluator with a turn threshold of 0.3. Tests that need it detached, or a single
    // state without it, skip this call.
    void attach()
    {
        m_evaluator.attach(&m_properties, &m_arsenal, 0.3f);
        m_evaluator.setPlayerInput(&m_input);
    }

    // The members are declared in order of dependence: the factory takes the content, the arsenal
    // takes the factory, and the evaluator is given pointers to the properties, arsenal and input.
    // It stands last so that it is destroyed before them.
    const evaluatortest::WeaponRanges m_ranges{10};
    RecordingEngine m_engine;
    weapontest::WeaponContent m_content{evaluatortest::twoGuns()};
    X_WeaponFactory m_factory{m_content.weapons(), nullptr};
    X_WeaponArsenal m_arsenal{&m_factory, nullptr, nullptr, nullptr, 3};
    X_CharacterProperties m_properties;
    FakePlayerInput m_input;
    X_PlayerInputEvaluator m_evaluator;
};

// What a state answers: its animation state, or nothing.
template <class State> std::optional<std::int32_t> ask(State& state)
{
    // A state that said yes without writing its animation state would show up as -1 here instead
    // of passing for no answer.
    std::int32_t animationState = -1;
    if (state.evaluate(animationState)) {
        return animationState;
    }
    return std::nullopt;
}

TEST_F(XPlayerInputEvaluatorTest, movementTurnsCrouchesWalksRunsAndStrafesInThatOrderOfPrecedence)
{
    struct Case
    {
        float forward;
        float strafe;
        float aim;
        bool crouch;
        std::optional<std::int32_t> expected;
    };
    // The limits are tried on both sides. Forward 0.5 still walks (1) while 0.51 runs (2), and an
    // aim of 0.3 turns (11) while 0.29 gives nothing, so the turn threshold itself counts.
    // Crouching changes the turn from 11 to 13, but forward 0.2 gives 1 with crouch held as well.
    const Case cases[] = {
        {0.5f, 0, 0, false, 1},      {0.51f, 0, 0, false, 2},  {0.51f, 0.2f, 0, false, 9}, {0.3f, 0.2f, 0, false, 8},
        {-0.5f, -0.2f, 0, false, 5}, {-1, 0.1f, 0, false, 7},  {0, -0.1f, 0, false, 4},    {0.51f, -0.1f, 0, false, 3},
        {0, 0, 0.3f, false, 11},     {0, 0, -0.3f, false, 10}, {0, 0, 0.29f, false, {}},   {0, 0, 0.3f, true, 13},
        {0.2f, 0, 0, true, 1},       {-0.2f, 0, 0, false, 6},
    };
    X_PlayerInputEvaluator::State_Movement movement;
    movement.attach(&m_properties, 0.3f);
    EXPECT_EQ(ask(movement), std::nullopt) << "no input, no movement";
    movement.setPlayerInput(&m_input);
    for (const Case& c : cases) {
        m_input.forward = c.forward;
        m_input.strafe = c.strafe;
        m_input.aimLeftRight = c.aim;
        m_input.crouchDown = c.crouch;
        EXPECT_EQ(ask(movement), c.expected) << c.forward << " " << c.strafe << " " << c.aim << " " << c.crouch;
    }
}

TEST_F(XPlayerInputEvaluatorTest, standIdlePlaysACustomIdleOnceUnlessKept)
{
    X_PlayerInputEvaluator::State_StandIdle idle;
    idle.attach(&m_properties);
    m_properties.setIdleAnimation(3);
    // Idle number 3 gives 16 and number 4 gives 17 below, while 7 has no custom idle and falls
    // back to the plain 12.
    EXPECT_EQ(ask(idle), 16);
    idle.enter(16);
    EXPECT_EQ(ask(idle), 16) << "still playing";
    // The end has to be reported while 16 is the entered state. From then on the answer is 12, and
    // the number in the properties is back at 0, so the idle does not start over.
    idle.onAnimationFinished(16);
    EXPECT_EQ(ask(idle), 12);
    EXPECT_EQ(m_properties.getIdleAnimation(), 0);

    m_properties.setIdleAnimation(4);
    // The state object is still the one that was entered and finished above. The flag makes it go
    // on answering with number 4 all the same.
    m_properties.setCustomIdle(true);
    EXPECT_EQ(ask(idle), 17) << "kept";
    m_properties.setIdleAnimation(7);
    EXPECT_EQ(ask(idle), 12);
}

TEST_F(XPlayerInputEvaluatorTest, deathNumbersMapToTheirAnimationStates)
{
    X_PlayerInputEvaluator::State_Death death;
    death.attach(&m_properties);
    EXPECT_EQ(ask(death), std::nullopt) << "alive";
    m_properties.setDyingOrDead(true);
    // The numbers do not map by a fixed offset: 4 gives 53, but 5 gives 55, because 54 belongs to
    // number 9. The values 12 and -1 lie outside the mapping and give no answer even though the
    // character is dying.
    const std::pair<int, std::optional<std::int32_t>> cases[] = {{0, 49}, {4, 53},  {5, 55},  {8, 60},
                                                                 {9, 54}, {11, 58}, {12, {}}, {-1, {}}};
    for (const auto& [number, expected] : cases) {
        m_properties.setDeathAnimation(number);
        EXPECT_EQ(ask(death), expected) << number;
    }
    EXPECT_FALSE(death.isInterruptible());
}

TEST_F(XPlayerInputEvaluatorTest, getDamageAndFallLandAnswerFromTheProperties)
{
    X_PlayerInputEvaluator::State_GetDamage damage;
    damage.attach(&m_properties);
    EXPECT_EQ(ask(damage), std::nullopt);
    m_properties.setTriggersDamageAnimation(true);
    EXPECT_EQ(ask(damage), 47) << "without an input the character is hit standing";
    damage.setPlayerInput(&m_input);
    m_input.crouchDown = true;
    EXPECT_EQ(ask(damage), 48);
    // The damage trigger in the properties stays set, so the refusal that follows comes from the
    // state being active.
    damage.enter(48);
    EXPECT_EQ(ask(damage), std::nullopt) << "not again while it plays";

    X_PlayerInputEvaluator::State_FallLand fall;
    fall.attach(&m_properties);
    m_properties.setAirborne(true);
    m_properties.setFalling(true);
    EXPECT_EQ(ask(fall), 42);
    // While 42 runs, whether it can be interrupted follows the properties: it lets go on landing,
    // without its animation having been reported as finished.
    fall.enter(42);
    EXPECT_FALSE(fall.isInterruptible()) << "in the air";
    m_properties.setAirborne(false);
    m_properties.setFalling(false);
    EXPECT_TRUE(fall.isInterruptible()) << "landed";
    m_properties.setPlayLandingAnimation(true);
    EXPECT_EQ(ask(fall), 43);
    // The character is already on the ground here, so 43 is held by its own animation and not by
    // the air. It lets go once onAnimationFinished has come.
    fall.leave(42);
    fall.enter(43);
    EXPECT_FALSE(fall.isInterruptible());
    fall.onAnimationFinished(43);
    EXPECT_TRUE(fall.isInterruptible());
}

TEST_F(XPlayerInputEvaluatorTest, theHumanJumpsForwardAndTheArtificialInputDodgesInstead)
{
    X_PlayerInputEvaluator::State_Jump jump;
    jump.attach(&m_properties);
    X_PlayerInputEvaluator::State_DodgeSpecific dodge;
    X_PlayerInputEvaluator::FireControl fire;
    dodge.attach(&m_properties, &fire, &m_arsenal);
    jump.setPlayerInput(&m_input);
    dodge.setPlayerInput(&m_input);
    m_input.jumpPressed = true;
    // With jump held, forward alone gives 39, forward with strafe 40 and no direction 38.
    m_input.forward = 1.0f;
    EXPECT_EQ(ask(jump), 39);
    EXPECT_EQ(ask(dodge), std::nullopt) << "the forward jump is the jump state's";
    m_input.strafe = 1.0f;
    EXPECT_EQ(ask(jump), 40);
    m_input.strafe = 0.0f;
    m_input.forward = 0.0f;
    EXPECT_EQ(ask(jump), 38);

    // The same jump and forward input changes hands with this flag: the jump state declines and
    // the dodge answers 20, so one press does not start both.
    m_input.artificial = true;
    m_input.forward = 1.0f;
    EXPECT_EQ(ask(jump), std::nullopt);
    EXPECT_EQ(ask(dodge), 20);
}

TEST_F(XPlayerInputEvaluatorTest, aShootDodgeStartsWithSlowMotionElseADodgeAsksForIt)
{
    X_PlayerInputEvaluator::State_DodgeSpecific dodge;
    X_PlayerInputEvaluator::FireControl fire;
    dodge.attach(&m_properties, &fire, &m_arsenal);
    dodge.setPlayerInput(&m_input);
    m_input.dodgeLeft = true;
    m_properties.setShootDodgeAllowed(true);
    m_properties.setSlowMotionAvailable(true);
    // Asking the dodge is not free of side effects. A left dodge also writes a heading of a
    // quarter turn (pi/2) and the direction animations into the properties, so the checks below
    // depend on this call.
    EXPECT_EQ(ask(dodge), 28);
    EXPECT_FLOAT_EQ(m_properties.getHeading(), 1.5707964f);
    EXPECT_EQ(m_properties.getDodgeDirectionAnimation(2), 26u);
    EXPECT_FALSE(m_properties.isSlowMotionRequested());

    // The dodge input is still held, so the missing slow motion alone turns 28 into the plain
    // dodge 18. The evaluation also leaves a request for slow motion, which it did not do while
    // slow motion was available.
    m_properties.setSlowMotionAvailable(false);
    EXPECT_EQ(ask(dodge), 18);
    EXPECT_TRUE(m_properties.isSlowMotionRequested());
}

TEST_F(XPlayerInputEvaluatorTest, theShootDodgeEndsTowardTheHeadingBand)
{
    X_PlayerInputEvaluator::State_DodgeSpecific dodge;
    X_PlayerInputEvaluator::FireControl fire;
    dodge.attach(&m_properties, &fire, &m_arsenal);
    dodge.setPlayerInput(&m_input);
    // Entering a shoot dodge is what sets the pending shot restart and rapid fire in the shared
    // fire control; asking alone is not what these checks rely on.
    dodge.enter(28);
    EXPECT_TRUE(fire.isShotRestartPending());
    EXPECT_TRUE(fire.isRapidFire());
    EXPECT_EQ(ask(dodge), std::nullopt) << "the end not allowed yet";
    m_properties.setCanEndShootDodge(true);
    // The bands are a quarter turn wide and centred on the axes, with edges at pi/4, 3pi/4, 5pi/4
    // and 7pi/4. An edge belongs to the band below it: 0.7853982 still gives 36 and 0.79 gives 34.
    // Above 7pi/4 the circle closes, so 5.5 gives 36 again.
    const std::pair<float, std::int32_t> cases[] = {{0.0f, 36},       {0.7853982f, 36}, {0.79f, 34},
                                                    {2.3561945f, 34}, {2.36f, 37},      {3.926991f, 37},
                                                    {3.93f, 35},      {5.4977875f, 35}, {5.5f, 36}};
    for (const auto& [heading, expected] : cases) {
        m_properties.setHeading(heading);
        EXPECT_EQ(ask(dodge), expected) << heading;
    }
    // Strafing keeps the dodge from ending although the end is allowed. The heading is still 5.5,
    // so without the strafe input the answer could be 36.
    m_input.strafe = 0.5f;
    m_input.shootDown = true;
    m_input.shootPressed = true;
    EXPECT_EQ(ask(dodge), std::nullopt) << "still steered, and unarmed nothing fires";
    // The dodge holds a pointer to the arsenal, so arming the character now takes effect at the
    // next question without another attach.
    arm();
    EXPECT_EQ(ask(dodge), 28) << "the running shoot dodge fires again";
}

TEST_F(XPlayerInputEvaluatorTest, aHolsterLeadsToTheChangeAndTheDraw)
{
    arm();
    attach();
    // The evaluator gives out its weapon state as const. The cast lets the test call enter, leave
    // and onAnimationFinished by hand, on the state that attach has already wired, without running
    // the machines.
    X_PlayerInputEvaluator::State_WeaponSpecific& weapon =
        const_cast<X_PlayerInputEvaluator::State_WeaponSpecific&>(m_evaluator.getWeaponSpecific());
    m_input.weaponToSelect = 2;
    EXPECT_EQ(ask(weapon), 46);
    weapon.enter(46);
    EXPECT_EQ(m_input.selectedWeapon, 2) << "the input is told what comes";
    // With the selection withdrawn, the target 2 seen below must be the one the state remembered
    // when the holster began.
    m_input.weaponToSelect = -1;
    weapon.onAnimationFinished(46);
    EXPECT_TRUE(weapon.isWeaponChangeReady());
    EXPECT_EQ(weapon.getWeaponChangeTarget(), 2);
    EXPECT_TRUE(weapon.isDrawPending());
    // The holster has to be left before the draw is asked for. The pending draw then yields 45,
    // and leaving 45 clears it.
    weapon.leave(46);
    EXPECT_EQ(ask(weapon), 45);
    weapon.enter(45);
    weapon.leave(45);
    EXPECT_FALSE(weapon.isDrawPending());
    // The target outlives the draw's own flag and is dropped by this separate call; -1 means that
    // no change is wanted.
    weapon.clearWeaponChange();
    EXPECT_EQ(weapon.getWeaponChangeTarget(), -1);

    // A change while reloading starts at once; while discarding it waits.
    weapon.enter(kEvaluatorReload);
    m_input.weaponToSelect = 2;
    EXPECT_EQ(ask(weapon), 46);
    // Reload is left before discard is entered, so the state has one running animation at a time.
    // The selection stays at 2, which makes the running animation the sole difference between the
    // two answers.
    weapon.leave(kEvaluatorReload);
    weapon.enter(kEvaluatorDiscard);
    EXPECT_EQ(ask(weapon), std::nullopt);
}

TEST_F(XPlayerInputEvaluatorTest, emptyWeaponsWithFullClipsAskNoReload)
{
    arm();
    attach();
    auto& weapon = const_cast<X_PlayerInputEvaluator::State_WeaponSpecific&>(m_evaluator.getWeaponSpecific());
    // The key stays down for both questions. The first must not leave a pending reload behind, or
    // the second answer could come from that instead of from the emptied clips.
    m_input.reloadDown = true;
    EXPECT_EQ(ask(weapon), std::nullopt) << "the clips are full";
    EXPECT_FALSE(m_evaluator.getFireControl().isReloadPending());
    m_arsenal.emptyWeaponSets();
    EXPECT_EQ(ask(weapon), kEvaluatorReload) << "bullets in the pocket";
}

TEST_F(XPlayerInputEvaluatorTest, theFireControlTimesShotsFromTheActiveWeaponAndStopsAtRest)
{
    X_PlayerInputEvaluator::FireControl fire;
    fire.attach(&m_arsenal, &m_properties);
    fire.startFiring();
    EXPECT_EQ(fire.getShotEventTime(), 0.0f) << "unarmed: no shot to time";
    // The fire control was attached while unarmed. It reads the active weapon when firing starts,
    // so it needs no new attach.
    arm();
    m_properties.setShootingFrequencyMultiplier(2.0f);
    fire.setRapidFire(true);
    // Set before firing starts, so that the last check can show it surviving both stopFiring and
    // detach.
    fire.setReloadPending(true);
    fire.startFiring();
    EXPECT_FLOAT_EQ(fire.getShotEventTime(), 1.0f / 12.0f) << "MaximumShootingFrequency 6, doubled";
    // Starting to fire closes the way for a new shot until a shot event or a stop opens it. Rapid
    // fire keeps held fire open meanwhile.
    EXPECT_FALSE(fire.isFireAllowed());
    EXPECT_TRUE(fire.isHeldFireAllowed()) << "rapid fire holds";
    EXPECT_FALSE(fire.isRepeatShot());
    fire.repeatFiring();
    EXPECT_TRUE(fire.isRepeatShot());
    fire.setShotPhase(2);
    fire.setShotRestartPending(true);
    // Stopping clears the event time, phase, repeat mark and pending restart together and allows
    // fire again. Leaving one of them behind would carry the old shot into the next.
    fire.stopFiring();
    EXPECT_EQ(fire.getShotEventTime(), 0.0f);
    EXPECT_EQ(fire.getShotPhase(), 0u);
    EXPECT_FALSE(fire.isRepeatShot());
    EXPECT_TRUE(fire.isFireAllowed());
    EXPECT_FALSE(fire.isShotRestartPending());
    fire.detach();
    EXPECT_FALSE(fire.isRapidFire());
    EXPECT_TRUE(fire.isReloadPending()) << "a wanted reload outlives the rest";
}

TEST_F(XPlayerInputEvaluatorTest, updateRunsForwardAndStartsTheFireControlOnAShot)
{
    arm();
    attach();
    EXPECT_EQ(m_evaluator.getLowerBodyAnimationState(), kEvaluatorNothing);
    // Before the first update neither half runs an animation state. With no input given, both
    // settle on the idle, 12.
    m_evaluator.update();
    EXPECT_EQ(m_evaluator.getLowerBodyAnimationState(), 12);
    EXPECT_EQ(m_evaluator.getUpperBodyAnimationState(), 12);

    m_input.forward = 1.0f;
    m_evaluator.update();
    EXPECT_EQ(m_evaluator.getLowerBodyAnimationState(), 2);
    EXPECT_EQ(m_evaluator.getUpperBodyAnimationState(), 2) << "the upper half follows the movement";

    m_input.shootDown = true;
    m_input.shootPressed = true;
    // Just the upper half goes over to the weapon. The lower half keeps running (2), so a
    // character can shoot on the move.
    m_evaluator.update();
    EXPECT_EQ(m_evaluator.getUpperBodyAnimationState(), kEvaluatorShoot);
    EXPECT_EQ(m_evaluator.getLowerBodyAnimationState(), 2);
    EXPECT_FLOAT_EQ(m_evaluator.getShotEventTime(), 1.0f / 6.0f) << "MaximumShootingFrequency 6";
    EXPECT_FALSE(m_evaluator.getFireControl().isFireAllowed());
    EXPECT_TRUE(m_properties.isWeaponActivationRequested());

    m_input.shootDown = false;
    m_input.shootPressed = false;
    // The order is that of a shot playing out: fire is allowed again, the upper animation ends,
    // and the next update finds no trigger held. The upper half then returns to the movement and
    // the fire control is stopped.
    m_evaluator.allowFire();
    m_evaluator.onUpperBodyAnimationFinished();
    m_evaluator.update();
    EXPECT_EQ(m_evaluator.getUpperBodyAnimationState(), 2);
    EXPECT_EQ(m_evaluator.getShotEventTime(), 0.0f) << "stopped";
}

TEST_F(XPlayerInputEvaluatorTest, inTheAirOnlyAirActionsAreChosenUnlessDying)
{
    arm();
    attach();
    m_properties.setAirborne(true);
    // Both the movement and the use state have all they need to start, so it is being airborne
    // that keeps the halves at 12.
    m_input.forward = 1.0f;
    m_input.usePressed = true;
    m_properties.setCanUse(true);
    m_evaluator.update();
    EXPECT_EQ(m_evaluator.getLowerBodyAnimationState(), 12);
    EXPECT_EQ(m_evaluator.getUpperBodyAnimationState(), 12);

    // The character is still airborne, and death is let through all the same. Death number 9 gives
    // 54 in both halves.
    m_properties.setDyingOrDead(true);
    m_properties.setDeathAnimation(9);
    m_evaluator.update();
    EXPECT_EQ(m_evaluator.getLowerBodyAnimationState(), 54);
    EXPECT_EQ(m_evaluator.getUpperBodyAnimationState(), 54);
    // The reason for dying is gone, but the death state cannot be interrupted, so forward and use,
    // both still held, do not get the character out of it.
    m_properties.setDyingOrDead(false);
    m_evaluator.update();
    EXPECT_EQ(m_evaluator.getLowerBodyAnimationState(), 54) << "death never changes";
}

TEST_F(XPlayerInputEvaluatorTest, aShootDodgeChosenByBothHalvesIsEnteredOnceAndResetEntersAgain)
{
    arm();
    attach();
    m_properties.setShootDodgeAllowed(true);
    m_properties.setSlowMotionAvailable(true);
    m_input.dodgeLeft = true;
    m_evaluator.update();
    EXPECT_EQ(m_evaluator.getLowerBodyAnimationState(), 28);
    EXPECT_EQ(m_evaluator.getUpperBodyAnimationState(), 28);
    EXPECT_TRUE(m_properties.isSlowMotionDrain());
    EXPECT_TRUE(m_evaluator.isShotRestartPending());

    // Cleared by hand before the reset, so that finding it set at the end proves a second entry.
    // The dodge input is still held, which lets the update choose 28 again.
    m_evaluator.clearShotRestartPending();
    m_evaluator.reset();
    EXPECT_EQ(m_evaluator.getLowerBodyAnimationState(), kEvaluatorNothing);
    m_evaluator.update();
    EXPECT_EQ(m_evaluator.getUpperBodyAnimationState(), 28);
    EXPECT_TRUE(m_evaluator.isShotRestartPending()) << "entered again after the reset";
}

TEST_F(XPlayerInputEvaluatorTest, saveLoadSaveGivesTheSameBytesAndABadChunkChangesNothing)
{
    arm();
    attach();
    m_input.forward = 1.0f;
    m_evaluator.update();
    // A weapon change on top of the running movement makes the saved file carry more than a plain
    // idle would: the lower half at 2 and a weapon change under way.
    m_input.weaponToSelect = 2;
    m_evaluator.update();
    O_MemoryFile first;
    m_evaluator.save(first);

    X_PlayerInputEvaluator other;
    // Attached but without a player input: loading relies on the wiring to the properties and
    // arsenal, not on an input.
    other.attach(&m_properties, &m_arsenal, 0.3f);
    O_MemoryFile in(first.getData(), first.getSize());
    other.load(in);
    O_MemoryFile second;
    other.save(second);
    ASSERT_EQ(first.getSize(), second.getSize());
    EXPECT_EQ(bytesOf(first), bytesOf(second));
    EXPECT_EQ(other.getLowerBodyAnimationState(), 2);

    // The lower machine's current index is the third uint32 of its chunk: the last but one chunk.
    std::vector<unsigned char> bytes = bytesOf(first);
    // A machine's chunk is a 12 byte header and 17 bytes of data, and the upper machine's comes
    // last.
    const std::size_t upperChunk = bytes.size() - (12 + 17);
    // Steps back over the lower chunk's data, then past its flag and two numbers. In a file of
    // 1000 bytes the upper chunk starts at 971, the lower data at 954 and the index at 963.
    const std::size_t lowerIndex = upperChunk - 17 + 1 + 8;
    // The machines have eleven states, 0 to 10, so 11 is the first index out of range. Changing
    // one byte suffices because the low byte is stored first and the others are 0.
    bytes[lowerIndex] = 11;
    X_PlayerInputEvaluator fresh;
    fresh.attach(&m_properties, &m_arsenal, 0.3f);
    O_MemoryFile bad(bytes.data(), static_cast<unsigned>(bytes.size()));
    EXPECT_THROW(fresh.load(bad), O_MemoryFileException_WrongChunk*);
    O_MemoryFile untouched;
    // The bad index stands close to the end, after much well-formed data. Equal bytes with an
    // evaluator that loaded nothing show that none of the earlier data was applied.
    fresh.save(untouched);
    X_PlayerInputEvaluator reference;
    reference.attach(&m_properties, &m_arsenal, 0.3f);
    O_MemoryFile expected;
    reference.save(expected);
    EXPECT_EQ(bytesOf(untouched), bytesOf(expected));

    O_MemoryFile version;
    version.createChunk(0, 2);
    version.closeChunk();
    O_MemoryFile readVersion(version.getData(), version.getSize());
    EXPECT_THROW(other.load(readVersion), O_MemoryFileException_WrongChunk*);
    EXPECT_EQ(other.getLowerBodyAnimationState(), 2);
}

// The evaluator's two floats are the fire control's shot event time and the movement state's turn threshold; the shot
// phase follows the first.
TEST_F(XPlayerInputEvaluatorTest, aSavedNumberNoGameWritesIsRefusedNamingItsByteAndChangesNothing)
{
    arm();
    attach();
    m_input.forward = 1.0f;
    m_evaluator.update();
    // Besides the bytes, this notes where each float was written, so the rows can aim at a number
    // without repeating the file's layout.
    const LoggedSave good = saveLoggingFloats([this](O_MemoryFile& f) { m_evaluator.save(f); });
    ASSERT_EQ(good.floats.size(), 2u);
    struct Row
    {
        const char* what;
        std::size_t index; // of the float; the shot phase stands 4 bytes after the first
        unsigned shift;
        float value;
        bool refused;
    };
    // The phase is tried on both sides of its limit: 3 is read and 4 refused. A turn threshold of
    // -0.5 is read here, although the local input's bind refuses one that is not above 0.
    const Row rows[] = {
        {"shot event time", 0, 0, -0.1f, true},  {"shot event time", 0, 0, 2.0e6f, true},
        {"shot phase", 0, 4, 4.0f, true},        {"shot phase", 0, 4, 3.0f, false},
        {"turn threshold", 1, 0, 1.0e30f, true}, {"turn threshold", 1, 0, -0.5f, false},
    };
    X_PlayerInputEvaluator other;
    other.attach(&m_properties, &m_arsenal, 0.3f);
    O_MemoryFile before;
    other.save(before);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.what) + " " + std::to_string(row.value));
        const unsigned at = good.floats[row.index] + row.shift;
        // A shift marks the shot phase, which is stored as an unsigned number. Its value is cast
        // first, so that 4.0 is written as the integer 4 and not as the bit pattern of a float.
        const std::vector<unsigned char> forged = row.shift != 0
                                                      ? forgedAt(good.bytes, at, static_cast<unsigned>(row.value))
                                                      : forgedAt(good.bytes, at, row.value);
        const std::optional<std::string> refusal =
            refusalOf<O_MemoryFileException_WrongChunk>(forged, [&](O_MemoryFile& f) { other.load(f); });
        EXPECT_EQ(refusal.has_value(), row.refused) << refusal.value_or("read");
        EXPECT_TRUE(!refusal || refusal->find(namedAt(row.what, at)) != std::string::npos) << *refusal;
        if (!refusal) {
            // An accepted row has changed the evaluator, so it is put back before the comparison.
            // A refused row is compared as it stands, which is the proof that it changed nothing.
            O_MemoryFile back(before.getData(), before.getSize());
            other.load(back); // as it was, for the next row
        }
        O_MemoryFile after;
        other.save(after);
        EXPECT_EQ(bytesOf(after), bytesOf(before));
    }
}

TEST_F(XPlayerInputEvaluatorTest, theDetachedDumpShowsTheLegendsAndEmptyMatrices)
{
    DumpCapture dump;
    m_evaluator.dump();
    EXPECT_EQ(dump.take(),
              "Lower Body State Evaluator:\n---------------------------\n\n0 Stand/Idle\n1 Weapon specific\n"
              "2 Use\n3 Movement\n4 Get damage\n5 Turn 180\n6 Peek\n7 Jump\n8 Fall/Land\n"
              "9 Dodge specific\n10 Death\n\n  \n\n\nUpper Body State Evaluator:\n"
              "---------------------------\n\n0 Stand/Idle\n1 Movement\n2 Turn 180\n3 Weapon specific\n"
              "4 Get damage\n5 Use\n6 Peek\n7 Jump\n8 Fall/Land\n9 Dodge specific\n10 Death\n\n  \n\n\n");
    attach();
    m_evaluator.dump();
    const std::string text = dump.take();
    // After the row number and a space there is one column for each state. Ten blanks before the X
    // put it in column 10, Death.
    EXPECT_NE(text.find("8           X\n"), std::string::npos) << "fall/land gives way to death only:\n" << text;
    // Columns 0 to 2 are blank, and so is column 5, which is Use in the upper half's order. The
    // halves number their states differently, so the same column means another state in the lower
    // matrix.
    EXPECT_NE(text.find("2    XX XXXXX\n"), std::string::npos) << "the upper turn never to use:\n" << text;
}

// ---- the local input around the evaluator

using DuskfallLocalCharacterInputEvaluatorTest = XPlayerInputEvaluatorTest;

TEST_F(DuskfallLocalCharacterInputEvaluatorTest, bindRefusesAThresholdNotAbove0AndRebindingDetachesFirst)
{
    Duskfall_LocalCharacterInput local;
    // Zero is refused as well as a negative value. The refusal leaves the input unbound, and its
    // message names the setting to correct.
    for (const float threshold : {0.0f, -0.1f}) {
        try {
            local.bind(&m_input, threshold);
            ADD_FAILURE() << threshold;
        } catch (Duskfall_LocalCharacterInputException_TurningThreshold* e) {
            EXPECT_NE(std::string(e->getErrorMessage()).find("TurningThresholdValue"), std::string::npos);
        }
        EXPECT_FALSE(local.isBound());
    }

    arm();
    local.bind(&m_input, 0.3f);
    local.attach(&m_properties, &m_arsenal);
    EXPECT_TRUE(local.getEvaluator().isAttached());
    local.bind(&m_input, 0.4f);
    EXPECT_FALSE(local.getEvaluator().isAttached()) << "a new binding starts detached";
    EXPECT_EQ(local.getTurningThreshold(), 0.4f);
}

TEST_F(DuskfallLocalCharacterInputEvaluatorTest, callsReachTheEvaluatorFirstThenTheBoundInputUnchanged)
{
    arm();
    Duskfall_LocalCharacterInput local;
    local.bind(&m_input, 0.3f);
    // The calls go through the base class, as a caller that knows nothing of the evaluator would
    // make them.
    X_CharacterInputBase& input = local;
    input.attach(&m_properties, &m_arsenal);
    EXPECT_TRUE(local.getEvaluator().isAttached());
    m_input.forward = 1.0f;
    input.update(X_TimeUpdate(0.02f, 0.0f, 1.0f));
    EXPECT_EQ(input.getLowerBodyAnimationState(), 2) << "W held runs forward";
    input.onWeaponChanged(2);
    input.onWeaponPickedUp(3);
    const X_CharacterInputBase::Vector at(1.0f, 2.0f, 3.0f);
    input.goTo(nullptr, at, X_CharacterInputBase::Orientation(), 1.5f);
    input.moveTo(nullptr, at, X_CharacterInputBase::Orientation(), -2.0f);
    input.resetStates();
    EXPECT_EQ(input.getLowerBodyAnimationState(), kEvaluatorNothing);
    input.detach();
    EXPECT_FALSE(local.getEvaluator().isAttached());
    // update arrives at the bound input as evaluate and resetStates as resetAngles; the other
    // names are the same. The -2 of moveTo is passed on without being limited.
    EXPECT_EQ(m_input.calls, (std::vector<std::string>{"attach", "evaluate", "onWeaponChanged 2", "onWeaponPickedUp 3",
                                                       "goTo 1.500000", "moveTo -2.000000", "resetAngles", "detach"}));

    // Shot events: 0 lets fire, 1 lets fire while held, others change nothing.
    input.attach(&m_properties, &m_arsenal);
    m_input.shootDown = true;
    m_input.shootPressed = true;
    input.update(X_TimeUpdate(0.02f, 0.0f, 1.0f));
    ASSERT_EQ(input.getUpperBodyAnimationState(), kEvaluatorShoot);
    EXPECT_FALSE(local.getEvaluator().getFireControl().isFireAllowed());
    // The events go from the one without effect to the strongest, so each change can be seen: 2
    // opens nothing, 1 opens held fire and 0 opens fire altogether.
    input.onShotEvent(2);
    EXPECT_FALSE(local.getEvaluator().getFireControl().isFireAllowed());
    EXPECT_FALSE(local.getEvaluator().getFireControl().isHeldFireAllowed());
    input.onShotEvent(1);
    EXPECT_TRUE(local.getEvaluator().getFireControl().isHeldFireAllowed());
    input.onShotEvent(0);
    EXPECT_TRUE(local.getEvaluator().getFireControl().isFireAllowed());
    EXPECT_EQ(input.getShootAnimationState(), kEvaluatorShoot);

    m_input.artificial = true;
    EXPECT_TRUE(input.isArtificial());
    // Whether the character counts as artificial is asked of the current input, so without one the
    // answer is false, whatever the last input said.
    local.setPlayerInput(nullptr);
    EXPECT_FALSE(input.isArtificial());
    input.update(X_TimeUpdate(0.02f, 0.0f, 1.0f));
    EXPECT_EQ(input.getUpperBodyAnimationState(), kEvaluatorShoot) << "without an input the shot plays out";
}

TEST_F(DuskfallLocalCharacterInputEvaluatorTest, stateMachinesAreFoundWhateverTheCase)
{
    // The machine is not handed to the local input; building it is enough for the lookup to find
    // it. The pointer is kept so that it lives through the checks.
    const std::unique_ptr<Duskfall_AIStateMachine> machine =
        Duskfall_AIBehaviourText::build({"PatrolHall", {{"always", "Crouch", "always"}}});
    Duskfall_LocalCharacterInput local;
    for (const char* name : {"PatrolHall", "patrolhall", "PATROLHALL"}) {
        EXPECT_TRUE(local.isStateMachineDefined(name)) << name;
    }
    // Case is ignored, but the whole name has to match: the beginning of a known name does not
    // count.
    EXPECT_FALSE(local.isStateMachineDefined("Patrol"));
    const std::ov<std::os> names = local.getStateMachineNames();
    EXPECT_NE(std::find(names.begin(), names.end(), std::os("PatrolHall")), names.end());
}

TEST_F(DuskfallLocalCharacterInputEvaluatorTest, theEvaluatorIsSavedOnlyWhenAttachedAndLoadedOnlyIntoAnAttachedOne)
{
    Duskfall_LocalCharacterInput unattached;
    unattached.bind(&m_input, 0.3f);
    O_MemoryFile flagOnly;
    unattached.save(flagOnly);
    EXPECT_EQ(flagOnly.getSize(), 12u + 1u) << "the header and the flag";

    arm();
    Duskfall_LocalCharacterInput attached;
    attached.bind(&m_input, 0.3f);
    attached.attach(&m_properties, &m_arsenal);
    m_input.forward = 1.0f;
    attached.update(X_TimeUpdate(0.02f, 0.0f, 1.0f));
    O_MemoryFile out;
    attached.save(out);
    // A marker right behind the chunk. Reading it back shows where load has left the file.
    out << 42;

    O_MemoryFile skipped(out.getData(), out.getSize());
    // An input with no attached evaluator has nowhere to put the evaluator's data, but must still
    // move past it; otherwise whatever was saved next would be read from the wrong place.
    unattached.load(skipped, nullptr);
    int sentinel = 0;
    skipped >> sentinel;
    EXPECT_EQ(sentinel, 42);
    EXPECT_FALSE(unattached.getEvaluator().isAttached());

    Duskfall_LocalCharacterInput again;
    again.bind(&m_input, 0.3f);
    again.attach(&m_properties, &m_arsenal);
    O_MemoryFile in(out.getData(), out.getSize());
    again.load(in, nullptr);
    EXPECT_EQ(again.getLowerBodyAnimationState(), 2);
    O_MemoryFile resaved;
    again.save(resaved);
    // The marker is added here too, because out has it and the two files are compared as a whole.
    resaved << 42;
    EXPECT_EQ(bytesOf(resaved), bytesOf(out));

    // The stand-in's empty chunk of older saves is short: refused, nothing read.
    O_MemoryFile empty;
    // The version is valid, but even the flag that says whether an evaluator follows is absent.
    // The state from the earlier load has to remain.
    empty.createChunk(0, 1);
    empty.closeChunk();
    O_MemoryFile readEmpty(empty.getData(), empty.getSize());
    EXPECT_THROW(again.load(readEmpty, nullptr), O_MemoryFileException_WrongChunk*);
    EXPECT_EQ(again.getLowerBodyAnimationState(), 2);
}

// A state of one half for the switching table: it wants to run when told, with its own animation state, lets go
// at any time and records what its half does to it.
class SwitchingStubState final : public X_PlayerInputStateBase
{
public:
    // The log is borrowed and shared by the states of one half, so it must outlive them. The name
    // carries the half, which tells apart equal states of the two halves.
    SwitchingStubState(std::string name, std::int32_t output, std::vector<std::string>* log)
        : m_name(std::move(name)), m_output(output), m_log(log)
    {}
    bool wants = false;

    bool evaluate(std::int32_t& animationState) override
    {
        if (wants) {
            animationState = m_output;
        }
        return wants;
    }
    bool isInterruptible() override { return true; }
    void enter(std::int32_t a) override
    {
        StateBase::enter(a);
        m_log->push_back("enter " + m_name);
    }
    // Called instead of leave and enter when a half chooses the state it already runs. Logging it
    // separately shows that such a state is not started over.
    void resume(std::int32_t a) override
    {
        StateBase::resume(a);
        m_log->push_back("resume " + m_name);
    }
    void leave(std::int32_t a) override
    {
        StateBase::leave(a);
        m_log->push_back("leave " + m_name);
    }

private:
    std::string m_name;
    std::int32_t m_output;
    std::vector<std::string>* m_log;
};

// One half over its own four stub states: rest (common), idle 12, dodge 28 and walk 1. Both halves have the same
// animation states, as the evaluator's halves share theirs.
struct SwitchingHalf
{
    static constexpr int kRest = 0;
    static constexpr int kIdle = 1;
    static constexpr int kDodge = 2;
    static constexpr int kWalk = 3;
    static constexpr int kNothing = -1;

    // The states keep the address of this object's log and the machine keeps the addresses of the
    // states. A copy would still point into the original, so a half has to be built where it is
    // used.
    explicit SwitchingHalf(const std::string& half)
        : states{SwitchingStubState{half + " rest", 0, &log}, SwitchingStubState{half + " idle", 12, &log},
                 SwitchingStubState{half + " dodge", 28, &log}, SwitchingStubState{half + " walk", 1, &log}}
    {
        machine.init(4);
        machine.setCommonState(kRest, &states[0]);
        for (int i = kIdle; i <= kWalk; ++i) {
            machine.setFullBodyState(i, &states[static_cast<std::size_t>(i)]);
        }
    }
    // Only the given state wants to run (none for kNothing).
    void choose(int index)
    {
        // Setting every flag anew also withdraws the previous choice. kNothing is -1 and matches
        // no index, so it leaves all the states unwilling.
        for (std::size_t i = 0; i < states.size(); ++i) {
            states[i].wants = static_cast<int>(i) == index;
        }
        // Makes the selection but does not switch. The stubs can be interrupted at any time, so
        // the choice needs no allowed transitions.
        machine.select(X_InputStateEvaluator::BitRow(4, true));
    }

    std::vector<std::string> log;
    std::array<SwitchingStubState, 4> states;
    X_InputStateEvaluator machine;
};

TEST(XPlayerInputEvaluatorSwitchingTest, eachHalfLeavesAndEntersOnlyWhatTheOtherHalfDoesNotRun)
{
    using H = SwitchingHalf;
    constexpr std::int32_t kNone = X_InputStateEvaluator::kNoAnimationState;
    // A state run by both halves is entered once, by the upper half, and left once, when the last
    // half lets go of it. From idle and idle to dodge and dodge the lower log stays empty. If only
    // the upper half goes to the dodge, idle is not left, since the lower half still runs it.
    const struct
    {
        const char* what;
        // What both halves run before (kNothing: the machines were reset), then what they choose.
        int upperBefore, lowerBefore;
        // A half that chooses nothing stays in its state without any call, unlike one that chooses
        // its own state again, for which resume is expected.
        int upperChoice, lowerChoice;
        std::vector<std::string> upperCalls, lowerCalls;
        std::int32_t upperAfter, lowerAfter;
    } rows[] = {
        {"both choose the dodge", H::kIdle, H::kIdle, H::kDodge, H::kDodge, {"leave upper idle", "enter upper dodge"},
         {}, 28, 28},
        {"only the upper half chooses", H::kIdle, H::kIdle, H::kDodge, H::kNothing, {"enter upper dodge"}, {}, 28, 12},
        {"only the lower half chooses", H::kIdle, H::kIdle, H::kNothing, H::kDodge, {}, {"enter lower dodge"}, 12, 28},
        {"neither chooses", H::kIdle, H::kIdle, H::kNothing, H::kNothing, {}, {}, 12, 12},
        {"both keep what they run", H::kIdle, H::kIdle, H::kIdle, H::kIdle, {"resume upper idle"}, {}, 12, 12},
        {"both leave different states for one", H::kDodge, H::kWalk, H::kIdle, H::kIdle,
         {"leave upper dodge", "enter upper idle"}, {"leave lower walk"}, 12, 12},
        {"both leave one state for different ones", H::kIdle, H::kIdle, H::kDodge, H::kWalk,
         {"leave upper idle", "enter upper dodge"}, {"enter lower walk"}, 28, 1},
        {"the upper half leaves what the lower one still runs", H::kDodge, H::kDodge, H::kIdle, H::kNothing,
         {"enter upper idle"}, {}, 12, 28},
        {"the upper half joins what the lower one runs", H::kIdle, H::kDodge, H::kDodge, H::kNothing,
         {"leave upper idle"}, {}, 28, 28},
        {"the lower half joins what the upper one runs", H::kDodge, H::kIdle, H::kNothing, H::kDodge, {},
         {"leave lower idle"}, 28, 28},
        {"after a reset both enter again", H::kNothing, H::kNothing, H::kIdle, H::kIdle,
         {"leave upper rest", "enter upper idle"}, {}, 12, 12},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        SwitchingHalf upper("upper");
        SwitchingHalf lower("lower");
        X_PlayerInputEvaluator::FireControl fire;
        // The starting point is reached by the same choose and switch as the step under test. Rows
        // that begin after a reset first run idle, so that the reset has something to undo.
        upper.choose(row.upperBefore == H::kNothing ? H::kIdle : row.upperBefore);
        lower.choose(row.lowerBefore == H::kNothing ? H::kIdle : row.lowerBefore);
        X_PlayerInputEvaluator::switchStates(upper.machine, lower.machine, fire);
        if (row.upperBefore == H::kNothing) {
            // A reset drops the animation state and goes back to index 0 without leaving idle.
            // That is why the last row expects the upper half to leave rest, not idle.
            upper.machine.reset();
            lower.machine.reset();
            ASSERT_EQ(upper.machine.getCurrentAnimationState(), kNone);
        }
        // Drops the calls of the setup, so that the logs hold just those of the second switch.
        upper.log.clear();
        lower.log.clear();

        upper.choose(row.upperChoice);
        lower.choose(row.lowerChoice);
        // Both halves must have chosen by now: what one of them leaves or enters depends on what
        // the other runs and is about to run.
        X_PlayerInputEvaluator::switchStates(upper.machine, lower.machine, fire);
        EXPECT_EQ(upper.log, row.upperCalls);
        EXPECT_EQ(lower.log, row.lowerCalls);
        EXPECT_EQ(upper.machine.getCurrentAnimationState(), row.upperAfter);
        EXPECT_EQ(lower.machine.getCurrentAnimationState(), row.lowerAfter);
        EXPECT_FALSE(fire.isActive()) << "no state here fires";
    }
}

} // namespace
