// The character input: states of both body halves become animation requests through the shared pair table, the
// shot timing of the active weapon, the ratios and flags it keeps in the properties, the lean while running, the
// idle snap, its chunk and dump; driven step by step by a scripted command source.

#include "characters/X_CharacterInput.h"

#include "characters/X_AnimationPairTable.h"
#include "characters/X_Character.h"
#include "characters/X_CharacterException.h"
#include "characters/X_CharacterProperties.h"
#include "messages/X_TimeUpdate.h"
#include "shareddb/X_SharedDBAnimationSet.h"
#include "shareddb/X_SharedDBObligatoryIndices.h"
#include "tests/characters/ForgedCharacterValues.h"
#include "tests/characters/ScriptedCharacterInput.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/support/DumpCapture.h"
#include "tests/support/ForgedNumbers.h"
#include "tests/support/MemoryFileBytes.h"
#include "tests/weapons/WeaponTestContent.h"
#include "weapons/X_WeaponArsenal.h"
#include "weapons/X_WeaponFactory.h"
#include "weapons/X_WeaponInventoryEntry.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_Script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The value resolveAnimation gives when a weapon state has no weapon to go with it. A half whose
// state resolves to this keeps the animation it has.
constexpr int kNone = X_CharacterInput::kNone;
constexpr int kShoot = 300; // the first weapon's shoot animation; the second's is 301
// The shoot entry's crossfade in seconds. It is added to the delay the input object reports, so a
// reported 0.1 s puts the first shot event at 0.18 s.
constexpr float kShootCrossfade = 0.08f;

// A pistol (WeaponID 0, 3 shots a second, 6 at most) and a shotgun (1); the table's weapon ranges as the sample
// database has them.
class XCharacterInputTest : public ::testing::Test
{
protected:
    XCharacterInputTest()
    {
        // The index file lives in m_dir, which is declared before m_indices and so already exists
        // here. The ranges start 20 apart, and a WeaponID is added to the first index of its
        // range: 300 + 1 is the shotgun's shoot animation.
        m_indices = std::make_unique<X_SharedDBObligatoryIndices>(
            m_dir
                .write("ObligatoryIndices.txt", "[WeaponSpecific]\n{\nFirstShootIndex = 300\nFirstShootLowIndex = 320\n"
                                                "FirstShootHighIndex = 340\nFirstReloadIndex = 360\n"
                                                "FirstDiscardIndex = 380\nFirstModeSwitchIndex = 400\n}\n")
                .string()
                .c_str());
        X_AnimationPairTable::setObligatoryIndices(m_indices.get());
        // With a count of 2 only the WeaponIDs 0 and 1 have entries; the resolve test uses 2 as
        // the first ID out of range.
        X_AnimationPairTable::setWeaponCount(2);
        // This sets only the ID in the properties, which is enough to resolve weapon states. The
        // arsenal has no active weapon until drawPistol, so a test can have a shoot animation
        // without any shot timing.
        m_properties.setCurrentWeaponID(0);
        m_properties.setShootingFrequencyMultiplier(1.0f);
        m_input.attach(&m_properties, &m_arsenal);
        // The lean may reach 0.2 to either side and changes by 1.5 a second, which is 0.075 in a
        // default step.
        m_input.setLeaningLimits(0.2f, 1.5f);
    }
    ~XCharacterInputTest() override
    {
        m_input.detach();
        // The pair table keeps the indices and the weapon count as static state. The pointer has
        // to be cleared here because m_indices is destroyed right after this body, and the next
        // test would otherwise start with a dangling pointer and a stale count.
        X_AnimationPairTable::setObligatoryIndices(nullptr);
        X_AnimationPairTable::setWeaponCount(0);
    }

    static std::vector<weapontest::Weapon> twoWeapons()
    {
        weapontest::Weapon pistol;
        pistol.name = "Pistol";
        weapontest::Weapon shotgun;
        shotgun.name = "Shotgun";
        shotgun.weaponID = 1;
        shotgun.inventoryID = 1;
        return {pistol, shotgun};
    }

    void drawPistol()
    {
        // The entry must own the weapon and its ammunition before the arsenal selects it. The
        // helper leaves m_properties alone, so the current WeaponID stays whatever the test or the
        // constructor has set.
        X_WeaponInventoryEntry& entry = *m_arsenal.getInventoryEntry(0);
        entry.addWeapon(0, true);
        entry.addAmmo(10, 0);
        m_arsenal.selectWeapon(0);
    }

    // Many expected numbers rest on the default of 0.05 s: a crouch of 0.25 s takes five steps,
    // and the lean moves 0.075 a step. Changing the default means recomputing them.
    void step(float dt = 0.05f) { m_input.update(X_TimeUpdate(dt, 0.0f, 1.0f)); }

    ScratchDir m_dir;
    std::unique_ptr<X_SharedDBObligatoryIndices> m_indices;
    RecordingEngine m_engine;
    // The order of these members matters. The factory is built from the content's weapons and the
    // arsenal from the factory's address, so each must come after what it uses. m_input stands
    // last and is destroyed first, while the properties, the arsenal and the scripted input it
    // points to still exist.
    weapontest::WeaponContent m_content{twoWeapons()};
    X_WeaponFactory m_factory{m_content.weapons(), nullptr};
    X_WeaponArsenal m_arsenal{&m_factory, nullptr, nullptr, nullptr, 3};
    X_CharacterProperties m_properties;
    ScriptedCharacterInput m_scripted;
    X_CharacterInput m_input;
};

std::unique_ptr<X_SharedDBAnimationSet> setWithReverts(const std::string& reverts)
{
    // The revert blocks are pasted inside the Set block, after the animation and the properties,
    // so the caller passes complete [revert] blocks, each ending in a newline.
    O_Script script("set.txt", "[Set]\n{\n[animation]\n{\nindex = 1\nFilename = walk.kf\n}\n[properties]\n{\n}\n" +
                                   reverts + "}\n");
    // The lock opens the Set block and has to be held while the set's constructor reads from the
    // script; it is released before the script itself goes away.
    O_ScriptLock lock(script, "Set");
    return std::make_unique<X_SharedDBAnimationSet>(&script);
}

// A plain state moves to another group by an offset: 70 for wounded, 140 for two-handed, 210 for
// both, so 5 becomes 75, 145 or 215. A weapon state takes its WeaponID as the offset instead. The
// animation set's reverts are applied to the result of that.
TEST_F(XCharacterInputTest, statesResolveByGroupWeaponAndRevertChain)
{
    // Two links make a chain: state 3 while wounded is 73, which reverts to 3 and then to 1.
    // Stopping after the first link would give 3, so the expected 1 proves that the chain is
    // followed to its end.
    const auto reverts = setWithReverts("[revert]\n{\nfrom = 73\nto = 3\n}\n[revert]\n{\nfrom = 3\nto = 1\n}\n");
    struct Row
    {
        const char* name;
        int state;
        bool twoHanded;
        bool wounded;
        int weaponID;
        bool withSet;
        int expected;
    };
    const Row rows[] = {
        {"plain", 5, false, false, 0, false, 5},
        {"wounded", 5, false, true, 0, false, 75},
        {"two-handed", 5, true, false, 0, false, 145},
        {"two-handed and wounded", 5, true, true, 0, false, 215},
        {"a weapon state ignores both flags", kShoot, true, true, 1, false, 301},
        {"the reverts are followed to their end", 3, false, true, 0, true, 1},
        {"no weapon drawn", kShoot, false, false, -1, false, kNone},
        {"a WeaponID beyond the table", kShoot, false, false, 2, false, kNone},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_properties.setUseTwoHandedAnimations(row.twoHanded);
        m_properties.setWounded(row.wounded);
        m_properties.setCurrentWeaponID(row.weaponID);
        // The set is taken away again for rows without one, so that no row depends on what an
        // earlier row left behind. The same holds for both flags and the WeaponID above.
        m_input.setAnimationSet(row.withSet ? reverts.get() : nullptr);
        EXPECT_EQ(m_input.resolveAnimation(row.state), row.expected);
    }
}

// State 300 with WeaponID -1 resolves to kNone. The upper half must then go on with animation 1
// and request no start, instead of passing the marker on as if it were an animation.
TEST_F(XCharacterInputTest, aWeaponStateWithoutAWeaponKeepsTheHalfsAnimation)
{
    m_input.setInputObject(&m_scripted);
    m_scripted.upperState = 1;
    step();
    m_properties.setCurrentWeaponID(-1);
    m_scripted.upperState = kShoot;
    step();
    EXPECT_EQ(m_input.getUpperBodyAnimation(), 1);
    EXPECT_FALSE(m_input.getUpperBodyRequest().isStartRequested());
}

TEST_F(XCharacterInputTest, withoutAnInputObjectBothHalvesStandAndCrouchingFallsAtTheStandsRate)
{
    m_properties.setCrouchingRatio(1.0f);
    step(0.1f);
    EXPECT_EQ(m_input.getUpperBodyAnimation(), 12);
    EXPECT_EQ(m_input.getLowerBodyAnimation(), 12);
    EXPECT_TRUE(m_input.getUpperBodyRequest().isStartRequested());
    EXPECT_FLOAT_EQ(m_properties.getCrouchingRatio(), 0.6f); // 0.1 s of entry 12's 0.25 s
    EXPECT_EQ(m_input.getTurnAngle(), 0.0f);
    EXPECT_EQ(m_input.getPitchAngle(), 0.0f);
    EXPECT_EQ(m_input.getMovementVector(), M_Vector3Template<float>(0, 0, 0));
    // Three more steps would take the ratio from 0.6 to 0.2, then to -0.2 without a clamp. The
    // exact comparison below shows that it stops at zero and stays there.
    for (int i = 0; i < 3; ++i) {
        step(0.1f);
    }
    EXPECT_EQ(m_properties.getCrouchingRatio(), 0.0f);
}

TEST_F(XCharacterInputTest, afterResetBothHalvesStartByTheTableAndBothEndsAreNotified)
{
    m_input.setInputObject(&m_scripted);
    m_input.reset();
    EXPECT_EQ(m_scripted.calls, std::vector<std::string>{"resetStates"});
    m_scripted.calls.clear();
    m_scripted.lowerState = 1;
    m_scripted.upperState = 2;
    step();
    // After a reset neither half has a previous animation. Both ends are reported first, the lower
    // before the upper, and only then is the input object updated, so it can choose new states in
    // that same step.
    EXPECT_EQ(m_scripted.calls, (std::vector<std::string>{"lowerFinished", "upperFinished", "update"}));
    EXPECT_EQ(m_input.getLowerBodyRequest().getBlendMode(), 1);
    EXPECT_EQ(m_input.getUpperBodyRequest().getBlendMode(), 1);
    EXPECT_FLOAT_EQ(m_input.getLowerBodyRequest().getCrossfadeTime(), 0.3f);

    // Now the walk has a previous animation: walk to run keeps the phase.
    m_scripted.calls.clear();
    // Only the lower state changes, from 1 to 2. No end is reported this time, because the walk is
    // replaced by a new state and has not run out.
    m_scripted.lowerState = 2;
    step();
    EXPECT_EQ(m_scripted.calls, std::vector<std::string>{"update"});
    EXPECT_EQ(m_input.getLowerBodyRequest().getAnimation(), 2);
    EXPECT_TRUE(m_input.getLowerBodyRequest().isRestarted());
    EXPECT_TRUE(m_input.getLowerBodyRequest().getBlendRootMotion());
}

// Each step adds 0.05 / 0.25 = 0.2, so the ratio is still below one after four steps and reaches
// it in the fifth. The sixth step checks that it does not go past one.
TEST_F(XCharacterInputTest, crouchingReachesOneInExactlyItsCrossfadeTimeAndNeverMore)
{
    m_input.setInputObject(&m_scripted);
    m_scripted.lowerState = X_CharacterInput::kCrouchState;
    for (int i = 1; i <= 6; ++i) {
        step(0.05f);
        SCOPED_TRACE(i);
        EXPECT_LE(m_properties.getCrouchingRatio(), 1.0f);
        if (i < 5) {
            EXPECT_LT(m_properties.getCrouchingRatio(), 1.0f);
        } else {
            EXPECT_EQ(m_properties.getCrouchingRatio(), 1.0f);
        }
    }
}

// Starting the shoot animation leaves the phase at 0 and sets the event time to 0.08 + 0.1 = 0.18.
// Each reached event then reports the old phase to the input object, raises the phase by one and
// sets the next wait. At phase 3 the counting stops.
TEST_F(XCharacterInputTest, shotPhasesCountTheWeaponsEventsAndStopAtThree)
{
    drawPistol();
    m_input.setInputObject(&m_scripted);
    m_scripted.upperState = kShoot;
    m_scripted.shotEventTime = 0.1f;
    step();
    EXPECT_FLOAT_EQ(m_input.getEventTime(), kShootCrossfade + 0.1f);
    EXPECT_EQ(m_input.getShotPhase(), 0);
    EXPECT_TRUE(m_properties.isAiming());

    struct Row
    {
        int phase;
        float eventTime;
    };
    // Phase 1 waits for the normal rate's interval less the fastest one's, phase 2 waits for nothing.
    const Row rows[] = {{1, 1.0f / 3.0f - 1.0f / 6.0f}, {2, 0.0f}, {3, 0.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.phase);
        m_scripted.calls.clear();
        m_input.setShotEventReached(true);
        step();
        EXPECT_EQ(m_scripted.calls.front(), "shotEvent " + std::to_string(row.phase - 1));
        EXPECT_EQ(m_input.getShotPhase(), row.phase);
        EXPECT_FLOAT_EQ(m_input.getEventTime(), row.eventTime);
        // The step uses up the flag. Left set, it would count one event again in the following
        // step.
        EXPECT_FALSE(m_input.isShotEventReached());
    }
    // An event time of 0.5 is none of the values the phases set, so finding it unchanged proves
    // that a further event at phase 3 writes neither the phase nor the time.
    m_input.setEventTime(0.5f);
    m_input.setShotEventReached(true);
    step();
    EXPECT_EQ(m_input.getShotPhase(), 3);
    EXPECT_EQ(m_input.getEventTime(), 0.5f);
}

// Two cases have no usable interval: the arsenal has no active weapon, although the WeaponID is 0
// and the shoot animation resolves, and a frequency multiplier of zero brings the rate to zero, so
// that no interval can be formed from it. In both the phase and the event time stay 0.
TEST_F(XCharacterInputTest, aShotEventWithoutAWeaponOrARateLeavesThePhase)
{
    m_input.setInputObject(&m_scripted);
    m_scripted.upperState = kShoot;
    step();
    m_input.setShotEventReached(true);
    step();
    EXPECT_EQ(m_input.getShotPhase(), 0);
    EXPECT_EQ(m_input.getEventTime(), 0.0f);

    drawPistol();
    m_properties.setShootingFrequencyMultiplier(0.0f);
    m_input.setShotEventReached(true);
    step();
    EXPECT_EQ(m_input.getShotPhase(), 0);
    EXPECT_EQ(m_input.getEventTime(), 0.0f);
}

// A repeated shot has to start the same animation again, which a mere change of state would not
// do. It does so in mode 4 with no crossfade. Legs that play the same shoot animation restart
// along with it; legs that stand are left alone.
TEST_F(XCharacterInputTest, aRepeatedShotRestartsTheUpperAnimationAndTheLowerWhenShared)
{
    struct Row
    {
        const char* name;
        int lowerState;
        bool lowerRestarts;
    };
    const Row rows[] = {{"the legs stand", 12, false}, {"both halves shoot", kShoot, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        drawPistol();
        m_input.setInputObject(&m_scripted);
        // Both rows use the one input, so the reset makes the second row begin without the
        // animations and the shot phase of the first.
        m_input.reset();
        m_scripted.upperState = kShoot;
        m_scripted.lowerState = row.lowerState;
        step();
        m_input.setShotEventReached(true);
        step(); // phase 1
        m_scripted.repeatedShot = true;
        m_scripted.shotPhase = 1;
        step();
        const X_AnimationRequest& upper = m_input.getUpperBodyRequest();
        EXPECT_TRUE(upper.isRestarted());
        EXPECT_EQ(upper.getAnimation(), kShoot);
        EXPECT_EQ(upper.getBlendMode(), 4);
        EXPECT_EQ(upper.getCrossfadeTime(), 0.0f);
        EXPECT_EQ(m_input.getLowerBodyRequest().isRestarted(), row.lowerRestarts);
        if (row.lowerRestarts) {
            EXPECT_EQ(m_input.getLowerBodyRequest().getBlendMode(), 4);
        }
        // The repeated shot goes on from the phase the input object names. Phase 1 has the same
        // wait as in the counting test, 1/3 - 1/6 = 1/6 s.
        EXPECT_FLOAT_EQ(m_input.getEventTime(), 1.0f / 6.0f);
        // Cleared so that the next row's first step starts its animations in the ordinary way and
        // not as a repeated shot.
        m_scripted.repeatedShot = false;
    }
}

// While the body plays state 18 the dodge must not be interrupted by a shot. The request therefore
// keeps animation 18 without a new start and restarts only the messages of animation 300, which is
// the first shoot index plus WeaponID 0. The phase becomes the 2 that the input object names.
TEST_F(XCharacterInputTest, aRepeatedShotWhileDodgingRestartsOnlyTheShootMessages)
{
    drawPistol();
    m_input.setInputObject(&m_scripted);
    m_scripted.upperState = 18;
    m_scripted.lowerState = 18;
    step();
    m_input.setShotEventReached(true);
    step(); // phase 1
    m_scripted.calls.clear();
    m_scripted.repeatedShot = true;
    m_scripted.shotPhase = 2;
    step();
    const X_AnimationRequest& upper = m_input.getUpperBodyRequest();
    EXPECT_FALSE(upper.isStartRequested());
    EXPECT_TRUE(upper.isMessageStartRequested());
    EXPECT_EQ(upper.getMessageAnimation(), kShoot);
    EXPECT_EQ(upper.getAnimation(), 18);
    EXPECT_EQ(m_input.getShotPhase(), 2);
    EXPECT_NE(std::find(m_scripted.calls.begin(), m_scripted.calls.end(), "shotEvent 0"), m_scripted.calls.end());
}

TEST_F(XCharacterInputTest, halvesStartingOneAnimationFollowTheOneWithThePairCrossfade)
{
    struct Row
    {
        const char* name;
        int lowerFrom, upperFrom, lowerTo, upperTo;
        // The blend mode expected after the second step. A value of -1 marks a half whose state
        // does not change between the two steps, so its request is not checked.
        int lowerMode, upperMode;
    };
    const Row rows[] = {
        // The legs join the upper body's synchronised animation: they take its time.
        {"lower joins a synced animation", 12, 45, 45, 45, 5, -1},
        // The upper body joins the legs' walk, which has no sync flag: it takes the legs' time.
        {"upper joins an unsynced animation", 1, 12, 1, 1, -1, 5},
        // Run to walk keeps the legs' phase; the upper body, starting the walk plainly, follows them.
        {"both start, the legs with a pair crossfade", 2, 12, 1, 1, 3, 5},
        // Neither has a pair rule: each starts by the table.
        {"both start plainly", 12, 12, 6, 6, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_input.setInputObject(&m_scripted);
        // Without the reset, the first step of a row would blend from the animations of the row
        // before, and the pair rules under test would start from the wrong animation.
        m_input.reset();
        m_scripted.lowerState = row.lowerFrom;
        m_scripted.upperState = row.upperFrom;
        step();
        m_scripted.lowerState = row.lowerTo;
        m_scripted.upperState = row.upperTo;
        step();
        if (row.lowerMode >= 0) {
            EXPECT_EQ(m_input.getLowerBodyRequest().getBlendMode(), row.lowerMode);
        }
        if (row.upperMode >= 0) {
            EXPECT_EQ(m_input.getUpperBodyRequest().getBlendMode(), row.upperMode);
        }
    }
}

// The lean takes the sign opposite to the turn. At 1.5 a second it goes -0.075, -0.15 and then
// stops at the limit of -0.2, where another full step would give -0.225. On the way back the third
// step would pass zero by 0.025 and is cut to zero.
TEST_F(XCharacterInputTest, theRunLeansAgainstTheTurnUpToItsLimitAndReturnsToExactlyZero)
{
    m_input.setInputObject(&m_scripted);
    m_scripted.lowerState = 2;
    m_scripted.turn = 0.3f;
    const float leaning[] = {-0.075f, -0.15f, -0.2f, -0.2f};
    for (float expected : leaning) {
        step();
        EXPECT_FLOAT_EQ(m_input.getLeanAngle(), expected);
    }
    m_scripted.turn = 0.0f;
    const float returning[] = {-0.125f, -0.05f, 0.0f, 0.0f};
    for (float expected : returning) {
        step();
        EXPECT_NEAR(m_input.getLeanAngle(), expected, 1e-6f);
    }
    // The loop above allows a small rounding error; this exact check makes sure that no remainder
    // of the lean is left once the turn has ended.
    EXPECT_EQ(m_input.getLeanAngle(), 0.0f);
}

// The snap takes effect without a step. Idle animation 3 leads to state 16 on both halves, started
// in mode 4 with no crossfade and no blended root motion, and the aiming flag is dropped. The
// input object hears only resetStates, not that the run has ended.
TEST_F(XCharacterInputTest, snapToIdlePlaysTheIdleStatesAnimationOnBothHalvesAtOnce)
{
    m_input.setInputObject(&m_scripted);
    m_scripted.lowerState = 2;
    step();
    m_properties.setIdleAnimation(3);
    m_properties.setAiming(true);
    m_scripted.calls.clear();
    m_input.snapToIdle();
    for (const X_AnimationRequest* request : {&m_input.getUpperBodyRequest(), &m_input.getLowerBodyRequest()}) {
        EXPECT_TRUE(request->isRestarted());
        EXPECT_EQ(request->getAnimation(), 16);
        EXPECT_EQ(request->getBlendMode(), 4);
        EXPECT_EQ(request->getCrossfadeTime(), 0.0f);
        EXPECT_FALSE(request->getBlendRootMotion());
    }
    EXPECT_EQ(m_input.getUpperBodyState(), 16);
    EXPECT_EQ(m_input.getLowerBodyState(), 16);
    EXPECT_FALSE(m_properties.isAiming());
    EXPECT_EQ(m_scripted.calls, std::vector<std::string>{"resetStates"});
}

// Dividing a step of 0 s by a crossfade of 0 s would give NaN, which would then stay in the
// properties. A crossfade of no length must count as complete, so both values go from 0.5 straight
// to their end.
TEST_F(XCharacterInputTest, aCrossfadeOfNoLengthCompletesAtOnceEvenInAStepOfNoTime)
{
    m_input.setInputObject(&m_scripted);
    m_scripted.lowerState = 49; // a death: no crossfade
    m_properties.setCrouchingRatio(0.5f);
    m_properties.setShootDodgeBlend(0.5f);
    step(0.0f);
    EXPECT_EQ(m_properties.getCrouchingRatio(), 0.0f);
    EXPECT_EQ(m_properties.getShootDodgeBlend(), 0.0f);
    EXPECT_FALSE(std::isnan(m_input.getEventTime()));
}

// The current, next and selected WeaponIDs all move to the target in one step, and the changed
// flag is raised. The input object is told last, when the properties already hold the new IDs.
TEST_F(XCharacterInputTest, aReadyWeaponChangeSetsTheWeaponIDsAndTellsTheInput)
{
    m_input.setInputObject(&m_scripted);
    m_scripted.weaponChangeReady = true;
    m_scripted.weaponChangeTarget = 1;
    step();
    EXPECT_EQ(m_properties.getCurrentWeaponID(), 1);
    EXPECT_EQ(m_properties.getNextWeaponID(), 1);
    EXPECT_EQ(m_properties.getSelectedWeaponID(), 1);
    EXPECT_TRUE(m_properties.hasWeaponChanged());
    EXPECT_EQ(m_scripted.calls.back(), "weaponChanged 1");
}

TEST_F(XCharacterInputTest, allAttachedInputsShareOnePairTableThatTheLastDetachDeletes)
{
    X_AnimationPairTable* shared = X_CharacterInput::getPairTable();
    ASSERT_NE(shared, nullptr);
    {
        // The second input is never detached by hand. Its destructor has to give up its share of
        // the table, or the detach below would not be the last one and the table would remain.
        X_CharacterInput second;
        second.attach(&m_properties, &m_arsenal);
        EXPECT_EQ(X_CharacterInput::getPairTable(), shared);
    }
    EXPECT_EQ(X_CharacterInput::getPairTable(), shared);
    // The fixture's destructor detaches this input once more, so a repeated detach has to do no
    // harm.
    m_input.detach();
    EXPECT_EQ(X_CharacterInput::getPairTable(), nullptr);
    EXPECT_FALSE(m_input.getUpperBodyRequest().isValid());
}

TEST_F(XCharacterInputTest, theInputSavesAndLoadsAndRefusesAnotherVersionOrAShortChunkUnchanged)
{
    drawPistol();
    m_input.setInputObject(&m_scripted);
    m_scripted.upperState = kShoot;
    m_scripted.lowerState = 2;
    m_scripted.turn = 0.2f;
    m_scripted.movement = M_Vector3Template<float>(0, 0, 1);
    m_scripted.shotEventTime = 0.1f;
    step();
    step();
    O_MemoryFile out;
    m_input.save(out);
    // The marker behind the chunk shows whether load stops exactly at the chunk's end: reading too
    // much or too little would give something other than 77.
    out << 77;

    X_CharacterInput loaded;
    loaded.attach(&m_properties, &m_arsenal);
    O_MemoryFile in(out.getData(), out.getSize());
    loaded.load(in);
    int marker = 0;
    in >> marker;
    EXPECT_EQ(marker, 77);
    EXPECT_EQ(loaded.getUpperBodyAnimation(), kShoot);
    EXPECT_EQ(loaded.getLowerBodyAnimation(), 2);
    EXPECT_FLOAT_EQ(loaded.getLeanAngle(), m_input.getLeanAngle());
    EXPECT_TRUE(loaded.getUpperBodyRequest().isValid());
    O_MemoryFile again;
    loaded.save(again);
    // Saving the loaded input must give the same bytes again. The buffer also holds the marker, so
    // only its first part, as long as the second save, is compared.
    EXPECT_EQ(bytesOf(again), std::vector<unsigned char>(out.getData(), out.getData() + again.getSize()));

    // Another version of the input's chunk, or of a request nested in it, or a chunk cut short.
    const auto rewrite = [&](unsigned version, unsigned requestVersion, bool cut) {
        O_MemoryFile bad;
        bad.createChunk(0, version);
        bad.createChunk(0, requestVersion);
        bad << 1 << 0.5f;
        if (!cut) {
            bad << true << 7 << 0 << 1.0f << 0.0f << false << false << true << 7 << 0.0f;
        }
        bad.closeChunk();
        bad.closeChunk();
        return bytesOf(bad);
    };
    struct Row
    {
        const char* name;
        unsigned version, requestVersion;
        bool cut;
        std::string text;
    };
    const Row rows[] = {
        {"input version 2", 2, 1, false, "character input chunk at byte 0 has version 2"},
        {"request version 0", 1, 0, false, "animation request chunk at byte 12 has version 0"},
        {"short request", 1, 1, true, "animation request chunk at byte 12, version 1, cannot be read"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<unsigned char> bad = rewrite(row.version, row.requestVersion, row.cut);
        O_MemoryFile badIn(bad.data(), static_cast<unsigned>(bad.size()));
        try {
            loaded.load(badIn);
            ADD_FAILURE() << "loaded";
        } catch (X_CharacterException_Version* e) {
            EXPECT_NE(std::string(e->getErrorMessage()).find(row.text), std::string::npos) << e->getErrorMessage();
        }
        // A refused load puts the file back to where the chunk began, so the caller can still skip
        // or report it. The input, too, must save the same bytes as before the attempt, even when
        // the error lies in a nested request.
        EXPECT_EQ(badIn.getPosition(), 0u);
        O_MemoryFile unchanged;
        loaded.save(unchanged);
        EXPECT_EQ(bytesOf(unchanged), bytesOf(again));
    }
}

// A number no running game writes, in the input's own values or a request nested in it, is refused naming the chunk
// and the value's byte; the input and the file stay as they were.
TEST_F(XCharacterInputTest, aNumberNoRunningGameWritesIsRefusedNamingItsByteUnchanged)
{
    m_input.setInputObject(&m_scripted);
    m_scripted.turn = 0.2f;
    step();
    const LoggedSave saved = saveLoggingFloats([this](O_MemoryFile& f) { m_input.save(f); });
    // The floats in the order written: four of each request, then the input's event time, turn, pitch, lean,
    // movement (three), lean limit and lean speed.
    ASSERT_EQ(saved.floats.size(), 17u);

    // The values cover more than NaN and infinity: 1e30 and -1e7 are finite, so a check for finite
    // numbers alone would let them through. Each value needs a range as well.
    const charactertest::ForgedFloat forgeries[] = {
        {"the upper request's start time", 2, std::nanf(""), "animation request chunk: start time", ""},
        {"the lower request's crossfade", 4, INFINITY, "animation request chunk: crossfade time", ""},
        {"the turn", 9, 1e30f, "character input chunk: turn angle", ""},
        {"the lean speed", 16, -1e7f, "character input chunk: lean speed", ""},
    };
    X_CharacterInput loaded;
    loaded.attach(&m_properties, &m_arsenal);
    charactertest::expectForgedFloatsRefused(
        saved, forgeries, [&loaded](O_MemoryFile& f) { loaded.load(f); },
        [&loaded](O_MemoryFile& f) { loaded.save(f); });
}

// Before the first step both halves hold no animation, which prints as 2147483647. The state lines
// and the input object's own dump appear only once an input object is set. Its upper state is 12
// by default, as only the lower one is changed here.
TEST_F(XCharacterInputTest, theDumpShowsBothAnimationsAndTheInputObjectsStates)
{
    DumpCapture dump;
    m_input.dump();
    EXPECT_EQ(dump.take(), "X_CharacterInput\n-----------------\n Upper body animation:     2147483647\n"
                           " Lower body animation:     2147483647\n Has input object:         0\n\n\n");
    m_input.setInputObject(&m_scripted);
    m_scripted.lowerState = 1;
    step();
    m_input.dump();
    EXPECT_EQ(dump.take(), "X_CharacterInput\n-----------------\n Upper body animation:     12\n"
                           " Lower body animation:     1\n Has input object:         1\n"
                           " Upper body:\t\t\t\t  12\n Lower body:\t\t\t\t  1\n\n\nscripted input\n");
}

} // namespace
