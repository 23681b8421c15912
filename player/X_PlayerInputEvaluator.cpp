/*
 * Wires eleven state objects into two machines and runs one round per update. The lower machine's
 * offers pass through kUpperOfLower to the upper one, which selects first; the upper one's offers
 * then come back through the same table for the lower one to select from. switchStates compares
 * the old and new animation states of both halves, tells the states to leave, enter or resume, and
 * starts, repeats or stops the shot timing in FireControl. attach builds all this and must precede
 * update. save and readChunk walk the parts in the same order.
 */
#include "player/X_PlayerInputEvaluator.h"

#include "characters/X_AnimationPairTable.h"
#include "characters/X_CharacterProperties.h"
#include "messages/X_Dump.h"
#include "messages/X_SavedNumbers.h"
#include "shareddb/X_SharedDBWeapon.h"
#include "weapons/X_WeaponArsenal.h"

#include "O_Exception.h"
#include "O_LoadRollback.h"
#include "O_MemoryFile.h"

#include <array>
#include <initializer_list>

namespace {
// Lower-body index of each state.
enum LowerIndex
{
    // The number is also a rank, because select keeps the highest qualifying index: here movement
    // (3) beats use (2), and death (10) beats the rest. The numbers also appear as literals in
    // build's transition lists, in kUpperOfLower and, as indices, in saved chunks, so a reorder
    // affects all of these.
    kLowerStandIdle = 0,
    kLowerWeaponSpecific = 1,
    kLowerUse = 2,
    kLowerMovement = 3,
    kLowerGetDamage = 4,
    kLowerTurn180 = 5,
    kLowerPeek = 6,
    kLowerJump = 7,
    kLowerFallLand = 8,
    kLowerDodgeSpecific = 9,
    kLowerDeath = 10,
};
// Upper-body index of each state.
enum UpperIndex
{
    // Use (5) ranks above movement (1) here, the reverse of the lower half. Indices 0, 4 and 6 to
    // 10 mean the same state in both halves.
    kUpperStandIdle = 0,
    kUpperMovement = 1,
    kUpperTurn180 = 2,
    kUpperWeaponSpecific = 3,
    kUpperGetDamage = 4,
    kUpperUse = 5,
    kUpperPeek = 6,
    kUpperJump = 7,
    kUpperFallLand = 8,
    kUpperDodgeSpecific = 9,
    kUpperDeath = 10,
};
// The upper-body index of each lower-body index: the same state object.
constexpr std::array<int, X_PlayerInputEvaluator::kStateCount> kUpperOfLower = {0, 3, 5, 1, 4, 2, 6, 7, 8, 9, 10};

constexpr unsigned kEvaluatorChunk = 0;
// Only written with this constant. Loading goes through openInputStateChunk, which compares
// against kInputStateVersion, so the two must stay equal.
constexpr unsigned kEvaluatorVersion = 1;
constexpr const char* kFireControlClass = "X_PlayerInputEvaluator::FireControl";
// shotEventTime, shotPhase, six bools.
constexpr unsigned kFireControlBytes = 4 + 4 + 6;
// The character's shot timing counts a shot's phases from 0 up to this.
constexpr unsigned kLastShotPhase = 3;

// Both ends are included: first 3 and last 10 set eight entries. Entries set earlier stay, so
// calls add up.
void allowRange(X_InputStateEvaluator& machine, int from, int first, int last)
{
    for (int to = first; to <= last; ++to) {
        machine.allowTransition(from, to);
    }
}

void allowList(X_InputStateEvaluator& machine, int from, std::initializer_list<int> targets)
{
    for (const int to : targets) {
        machine.allowTransition(from, to);
    }
}
} // namespace

// ---- FireControl

void X_PlayerInputEvaluator::FireControl::attach(X_WeaponArsenal* arsenal, X_CharacterProperties* properties)
{
    detach();
    m_active = true;
    m_arsenal = arsenal;
    m_properties = properties;
}

void X_PlayerInputEvaluator::FireControl::detach()
{
    if (m_active) {
        reset();
    }
}

// Drops the attachment as well: until the next attach, startFiring finds no arsenal and sets the
// time to 0.
void X_PlayerInputEvaluator::FireControl::reset()
{
    m_active = false;
    m_shotEventTime = 0.0f;
    m_shotPhase = 0;
    m_repeatShot = false;
    m_fireAllowed = true;
    m_heldFireAllowed = true;
    m_rapidFire = false;
    m_shotRestartPending = false;
    m_arsenal = nullptr;
    m_properties = nullptr;
}

void X_PlayerInputEvaluator::FireControl::startFiring()
{
    // Without a weapon or a frequency there is no shot to time: 0, not an endless wait.
    float frequency = 0.0f;
    if (m_arsenal != nullptr && m_arsenal->hasActiveWeapon() && m_properties != nullptr) {
        frequency = m_arsenal->getActiveWeapon()->getMaximumShootingFrequency() *
                    m_properties->getShootingFrequencyMultiplier();
    }
    // The time is one shot interval: a weapon frequency of 4 with a multiplier of 0.5 gives 2, so
    // 1 / 2 = 0.5. The test also keeps a frequency of 0 out of the division.
    m_shotEventTime = frequency > 0.0f ? 1.0f / frequency : 0.0f;
    // Bars a fresh shot from here on; held fire stays allowed only with rapid fire on.
    m_fireAllowed = false;
    m_heldFireAllowed = m_rapidFire;
}

void X_PlayerInputEvaluator::FireControl::repeatFiring()
{
    startFiring();
    // update clears this when it starts, so the flag marks a repeat from the latest switch only.
    m_repeatShot = true;
}

// The rapid-fire setting and the attachment stay, so the next startFiring works with both.
void X_PlayerInputEvaluator::FireControl::stopFiring()
{
    m_shotEventTime = 0.0f;
    m_shotPhase = 0;
    m_repeatShot = false;
    m_fireAllowed = true;
    m_heldFireAllowed = true;
    m_shotRestartPending = false;
}

void X_PlayerInputEvaluator::FireControl::setRapidFire(bool on)
{
    // Held fire follows at once instead of waiting for the next startFiring.
    m_rapidFire = on;
    m_heldFireAllowed = on;
}

void X_PlayerInputEvaluator::FireControl::save(O_MemoryFile& file) const
{
    // Two four-byte values and six flags make the 14 bytes of kFireControlBytes. load tells the
    // flags apart by position alone, so the order here fixes what flags[0] to flags[5] mean.
    file.createChunk(kEvaluatorChunk, kEvaluatorVersion);
    file << m_shotEventTime << static_cast<unsigned>(m_shotPhase) << m_repeatShot << m_fireAllowed << m_heldFireAllowed
         << m_rapidFire << m_shotRestartPending << m_reloadPending;
    file.closeChunk();
}

void X_PlayerInputEvaluator::FireControl::load(O_MemoryFile& file)
{
    openInputStateChunk(file, kFireControlClass, kFireControlBytes);
    X_SavedValues<O_MemoryFileException_WrongChunk> values(file, "X_PlayerInputEvaluator::FireControl chunk");
    float shotEventTime = 0.0f;
    unsigned shotPhase = 0;
    bool flags[6] = {};
    // One shooting interval of the weapon, 0 without one.
    values.read(shotEventTime, "shot event time", X_SavedNumbers::kNotNegative);
    values.read(shotPhase, "shot phase", 0, kLastShotPhase);
    for (bool& flag : flags) {
        flag = values.readFlag("fire-control flag");
    }
    file.skipChunk();
    // All eight values have been read and checked by now, so a refusal changes no field.
    m_shotEventTime = shotEventTime;
    m_shotPhase = shotPhase;
    m_repeatShot = flags[0];
    m_fireAllowed = flags[1];
    m_heldFireAllowed = flags[2];
    m_rapidFire = flags[3];
    m_shotRestartPending = flags[4];
    m_reloadPending = flags[5];
}

// ---- the evaluator

void X_PlayerInputEvaluator::attach(X_CharacterProperties* properties, X_WeaponArsenal* arsenal,
                                    float movementStateParameter)
{
    detach();
    // Set before build, because detach returns at once while this is false and could not clean up
    // after a throw.
    m_attached = true;
    m_properties = properties;
    try {
        build(arsenal, movementStateParameter);
    } catch (...) {
        // Takes down what build had set up so far, so a failed attach ends detached instead of
        // half built.
        detach();
        throw;
    }
}

void X_PlayerInputEvaluator::build(X_WeaponArsenal* arsenal, float movementStateParameter)
{
    X_CharacterProperties* properties = m_properties;
    // Bound first, since the weapon and dodge states below receive its address.
    m_fireControl.attach(arsenal, properties);
    m_standIdle.attach(properties);
    m_fallLand.attach(properties);
    m_getDamage.attach(properties);
    m_use.attach(properties);
    m_peek.attach(properties);
    m_movement.attach(properties, movementStateParameter);
    m_turn180.attach(properties);
    m_jump.attach(properties);
    m_death.attach(properties);
    m_weaponSpecific.attach(properties, &m_fireControl, arsenal);
    m_dodgeSpecific.attach(properties, &m_fireControl, arsenal);

    // init wipes kinds, states and transitions, so it has to come before the set and allow calls.
    m_lowerBody.init(kStateCount);
    m_upperBody.init(kStateCount);

    // The kinds mirror each other. Movement and turn are Owned here and Follower in the upper
    // half; weapon, use, damage and jump are the other way round. One half decides on such a state
    // and the other can join it. Peek, dodge and death are FullBody in both halves, stand/idle and
    // fall/land Common in both.
    X_InputStateEvaluator& lower = m_lowerBody;
    lower.setCommonState(kLowerStandIdle, &m_standIdle);
    lower.setFollowerState(kLowerWeaponSpecific, &m_weaponSpecific);
    lower.setFollowerState(kLowerUse, &m_use);
    lower.setOwnedState(kLowerMovement, &m_movement);
    lower.setFollowerState(kLowerGetDamage, &m_getDamage);
    lower.setOwnedState(kLowerTurn180, &m_turn180);
    lower.setFullBodyState(kLowerPeek, &m_peek);
    lower.setFollowerState(kLowerJump, &m_jump);
    lower.setCommonState(kLowerFallLand, &m_fallLand);
    lower.setFullBodyState(kLowerDodgeSpecific, &m_dodgeSpecific);
    lower.setFullBodyState(kLowerDeath, &m_death);
    // These rows count only while the state being left is not interruptible. Movement may be
    // followed by any state, itself included; weapon leaves out 0, so stand/idle cannot cut it
    // short.
    allowRange(lower, kLowerStandIdle, 0, 10);
    allowRange(lower, kLowerWeaponSpecific, 1, 10);
    // Use (2) is missing from its own list, so select does not ask it again while it cannot be
    // interrupted; it runs on until one of the listed states qualifies.
    allowList(lower, kLowerUse, {3, 4, 5, 7, 8, 9, 10});
    allowRange(lower, kLowerMovement, 0, 10);
    allowRange(lower, kLowerGetDamage, 3, 10);
    allowList(lower, kLowerTurn180, {8, 9, 10});
    allowList(lower, kLowerPeek, {8, 10});
    allowList(lower, kLowerJump, {8, 10});
    allowList(lower, kLowerFallLand, {10});
    // Death gets no row in either half: while it runs and is not interruptible, nothing can follow
    // it.
    allowList(lower, kLowerDodgeSpecific, {9, 10});

    X_InputStateEvaluator& upper = m_upperBody;
    upper.setCommonState(kUpperStandIdle, &m_standIdle);
    upper.setFollowerState(kUpperMovement, &m_movement);
    upper.setFollowerState(kUpperTurn180, &m_turn180);
    upper.setOwnedState(kUpperWeaponSpecific, &m_weaponSpecific);
    upper.setOwnedState(kUpperGetDamage, &m_getDamage);
    upper.setOwnedState(kUpperUse, &m_use);
    upper.setFullBodyState(kUpperPeek, &m_peek);
    upper.setOwnedState(kUpperJump, &m_jump);
    upper.setCommonState(kUpperFallLand, &m_fallLand);
    upper.setFullBodyState(kUpperDodgeSpecific, &m_dodgeSpecific);
    upper.setFullBodyState(kUpperDeath, &m_death);
    allowRange(upper, kUpperStandIdle, 0, 10);
    allowRange(upper, kUpperMovement, 0, 10);
    // Turning on the spot never gives way to using something.
    allowRange(upper, kUpperTurn180, 3, 10);
    // Has to come after the range, which sets entry 5 along with the rest of 3 to 10.
    upper.forbidTransition(kUpperTurn180, kUpperUse);
    allowRange(upper, kUpperWeaponSpecific, 3, 10);
    // Without 5, use cannot follow damage that is not interruptible; the 4 lets damage follow
    // itself.
    allowList(upper, kUpperGetDamage, {4, 6, 7, 8, 9, 10});
    allowList(upper, kUpperUse, {8, 9, 10});
    allowList(upper, kUpperPeek, {8, 10});
    allowList(upper, kUpperJump, {8, 10});
    allowList(upper, kUpperFallLand, {10});
    allowList(upper, kUpperDodgeSpecific, {9, 10});

    // Sized here so that the resize calls in update find rows of full length and have nothing to
    // allocate.
    m_lowerRow.assign(kStateCount, false);
    m_upperRow.assign(kStateCount, false);
}

void X_PlayerInputEvaluator::detach()
{
    if (!m_attached) {
        return;
    }
    // The machines drop their pointers before the states are released, and the fire control goes
    // last because two of the states were given its address.
    m_lowerBody.deinit();
    m_upperBody.deinit();
    m_standIdle.release();
    m_getDamage.release();
    m_fallLand.release();
    m_movement.release();
    m_turn180.release();
    m_jump.release();
    m_weaponSpecific.release();
    m_use.release();
    m_peek.release();
    m_death.release();
    m_dodgeSpecific.release();
    m_fireControl.detach();
    m_attached = false;
    m_properties = nullptr;
}

void X_PlayerInputEvaluator::reset()
{
    // Each object is listed once although both machines point to it. The states are reset, not
    // left, and the fire control keeps its timing.
    for (X_InputStateEvaluator::StateBase* state : std::initializer_list<X_InputStateEvaluator::StateBase*>{
             &m_standIdle, &m_getDamage, &m_fallLand, &m_movement, &m_turn180, &m_jump, &m_weaponSpecific, &m_use,
             &m_peek, &m_death, &m_dodgeSpecific}) {
        state->reset();
    }
    m_lowerBody.reset();
    m_upperBody.reset();
}

void X_PlayerInputEvaluator::setPlayerInput(X_PlayerInputInterface* input)
{
    // The pointer is only handed on to the states, so a different input has to be passed in again
    // through here.
    for (X_PlayerInputStateBase* state : std::initializer_list<X_PlayerInputStateBase*>{
             &m_standIdle, &m_fallLand, &m_movement, &m_turn180, &m_weaponSpecific, &m_jump, &m_getDamage, &m_use,
             &m_death, &m_dodgeSpecific, &m_peek}) {
        state->setPlayerInput(input);
    }
}

std::int32_t X_PlayerInputEvaluator::getShootAnimationState() const
{
    return X_AnimationPairTable::getFirstShootIndex();
}

void X_PlayerInputEvaluator::update()
{
    m_fireControl.setRepeatShot(false);
    const auto lowerCount = static_cast<std::size_t>(m_lowerBody.getStateCount());
    m_lowerRow.resize(lowerCount, false);
    m_lowerBody.evaluate(m_lowerRow);

    m_upperRow.resize(lowerCount, false);
    for (std::size_t k = 0; k < lowerCount; ++k) {
        // The table is a permutation, so each upper bit is written exactly once and none survives
        // from the last update. Use, for example, goes from lower bit 2 to upper bit 5.
        m_upperRow[static_cast<std::size_t>(kUpperOfLower[k])] = m_lowerRow[k];
    }
    // In the air only what can be done in the air, unless dying: the death fall keeps every choice.
    const bool airborne = m_properties->isAirborne() && !m_properties->isDyingOrDead();
    // Stand/idle, weapon, damage, fall/land and dodge keep their bits. Clearing death affects only
    // a character not yet dying, since for a dying one airborne is false.
    if (airborne) {
        for (const int i : {kUpperJump, kUpperMovement, kUpperTurn180, kUpperUse, kUpperPeek, kUpperDeath}) {
            m_upperRow[static_cast<std::size_t>(i)] = false;
        }
    }
    // Selects before the next line, because evaluate reuses this row for its own output and
    // overwrites every bit.
    m_upperBody.select(m_upperRow);
    // Judged against the upper state still running, not the one just selected: commit waits until
    // switchStates.
    m_upperBody.evaluate(m_upperRow);

    m_lowerRow.resize(static_cast<std::size_t>(m_upperBody.getStateCount()), false);
    for (std::size_t k = 0; k < lowerCount; ++k) {
        // The same table read the other way: upper bit 5 returns to lower bit 2.
        m_lowerRow[k] = m_upperRow[static_cast<std::size_t>(kUpperOfLower[k])];
    }
    // The upper mask did not outlive evaluate, so this row needs its own. It is stricter: weapon
    // and damage go too, leaving stand/idle, fall/land and dodge, while the upper half may still
    // pick those two.
    if (airborne) {
        for (const int i : {kLowerJump, kLowerGetDamage, kLowerWeaponSpecific, kLowerMovement, kLowerTurn180, kLowerUse,
                            kLowerPeek, kLowerDeath}) {
            m_lowerRow[static_cast<std::size_t>(i)] = false;
        }
    }
    m_lowerBody.select(m_lowerRow);
    switchStates();
}

void X_PlayerInputEvaluator::switchStates()
{
    switchStates(m_upperBody, m_lowerBody, m_fireControl);
}

void X_PlayerInputEvaluator::switchStates(X_InputStateEvaluator& upper, X_InputStateEvaluator& lower,
                                          FireControl& fireControl)
{
    // Copied before any commit, which overwrites the current values and clears the selection flags
    // the branches below test.
    const std::int32_t uc = upper.getCurrentAnimationState();
    const std::int32_t lc = lower.getCurrentAnimationState();
    const std::int32_t un = upper.getNextAnimationState();
    const std::int32_t ln = lower.getNextAnimationState();
    const bool upperChose = upper.hasSelection();
    const bool lowerChose = lower.hasSelection();
    // The downcast is unchecked and holds because build registers only X_PlayerInputStateBase
    // objects. It has to be asked here, while getCurrentState still returns the old state.
    const bool wasShooting =
        static_cast<X_PlayerInputStateBase*>(upper.getCurrentState())->isShootingAnimation(uc);
    const bool willShoot =
        upperChose && static_cast<X_PlayerInputStateBase*>(upper.getNextState())->isShootingAnimation(un);

    // An animation state one half keeps running is neither entered again nor left, so a state both halves run
    // with one animation state gets one enter and one leave.
    if (upperChose && lowerChose) {
        // Example: both halves run 5 and both chose 8. The upper one leaves 5 and the lower one
        // skips, since lc equals uc. The upper one then enters 8 and the lower one skips again,
        // since ln equals un.
        if (uc != ln && uc != un) {
            upper.leaveCurrent();
        }
        if (lc != uc && lc != un && lc != ln) {
            lower.leaveCurrent();
        }
        upper.commit();
        lower.commit();
        // An animation state that either half was already running counts as going on, so it is
        // resumed, not entered a second time.
        if (uc == un || lc == un) {
            upper.resumeCurrent();
        } else {
            upper.enterCurrent();
        }
        // With equal choices the upper half has already entered or resumed the state for both.
        if (ln != un) {
            if (lc == ln || lc == un) {
                lower.resumeCurrent();
            } else {
                lower.enterCurrent();
            }
        }
    } else if (upperChose) {
        // If the lower half still runs uc, leaving it here would clear the active flag under that
        // half.
        if (uc != lc && un != uc) {
            upper.leaveCurrent();
        }
        upper.commit();
        if (un == uc) {
            upper.resumeCurrent();
        } else if (un != lc) {
            // Skipped when the lower half already runs un. With uc 5, lc 3 and un 3, state 5 is
            // left and 3 gets no second enter.
            upper.enterCurrent();
        }
    } else if (lowerChose) {
        if (lc != uc && ln != lc) {
            lower.leaveCurrent();
        }
        lower.commit();
        if (ln == lc) {
            // If the upper half runs it too, a repeat chosen by the lower half alone does not
            // resume it, so the shared state is not restarted under the upper half.
            if (lc != uc) {
                lower.resumeCurrent();
            }
        } else if (ln != uc) {
            lower.enterCurrent();
        }
    }

    // Only a choice of the upper half moves the shot timing. A change from one shooting animation
    // state to a different one matches no branch, so the timing under way is kept.
    if (upperChose) {
        if (wasShooting && !willShoot) {
            fireControl.stopFiring();
        } else if (wasShooting && willShoot && uc == un) {
            fireControl.repeatFiring();
        } else if (!wasShooting && willShoot) {
            fireControl.startFiring();
        }
    }
}

void X_PlayerInputEvaluator::save(O_MemoryFile& file)
{
    file.createChunk(kEvaluatorChunk, kEvaluatorVersion);
    m_fireControl.save(file);
    // readChunk must list the states in this same order. Base state chunks all carry number 0 and
    // version 1, so a swapped pair need not be noticed on loading.
    for (X_InputStateEvaluator::StateBase* state : std::initializer_list<X_InputStateEvaluator::StateBase*>{
             &m_standIdle, &m_fallLand, &m_movement, &m_turn180, &m_weaponSpecific, &m_jump, &m_getDamage, &m_use,
             &m_death, &m_dodgeSpecific, &m_peek}) {
        state->save(file);
    }
    m_lowerBody.save(file);
    m_upperBody.save(file);
    file.closeChunk();
}

void X_PlayerInputEvaluator::readChunk(O_MemoryFile& file)
{
    // Asks for 0 bytes because each part below checks its own length.
    openInputStateChunk(file, "X_PlayerInputEvaluator", 0);
    m_fireControl.load(file);
    for (X_InputStateEvaluator::StateBase* state : std::initializer_list<X_InputStateEvaluator::StateBase*>{
             &m_standIdle, &m_fallLand, &m_movement, &m_turn180, &m_weaponSpecific, &m_jump, &m_getDamage, &m_use,
             &m_death, &m_dodgeSpecific, &m_peek}) {
        state->load(file);
    }
    // Needs machines already built, since the saved indices are checked against their state
    // counts.
    m_lowerBody.load(file);
    m_upperBody.load(file);
    file.skipChunk();
}

void X_PlayerInputEvaluator::load(O_MemoryFile& file)
{
    // The parts are read one after another; a refusal half way puts back what the earlier parts took.
    if (!m_attached) {
        // Nothing to restore into: the machines are built by attach.
        openInputStateChunk(file, "X_PlayerInputEvaluator", 0);
        // Steps over the saved evaluator so that whatever is read next starts behind it.
        file.skipChunk();
        return;
    }
    // Restoring goes through readChunk and not load, so it does not set up a second rollback.
    // readChunk alone is not all or nothing: each part is replaced as soon as it has been read.
    O_LoadRollback rollback([this](O_MemoryFile& f) { save(f); }, [this](O_MemoryFile& f) { readChunk(f); });
    readChunk(file);
    // Reached only when every part was accepted; a throw from readChunk skips it.
    rollback.commit();
}

void X_PlayerInputEvaluator::dump() const
{
    X_Dump::printf("Lower Body State Evaluator:\n");
    X_Dump::printf("---------------------------\n");
    X_Dump::printf("\n");
    int index = 0;
    // The printed number is just the position in this list, so the names must follow LowerIndex to
    // match the matrix printed below them.
    for (const char* name : {"Stand/Idle", "Weapon specific", "Use", "Movement", "Get damage", "Turn 180", "Peek",
                             "Jump", "Fall/Land", "Dodge specific", "Death"}) {
        X_Dump::printf("%d %s\n", index++, name);
    }
    X_Dump::printf("\n");
    m_lowerBody.dump();
    X_Dump::printf("Upper Body State Evaluator:\n");
    X_Dump::printf("---------------------------\n");
    X_Dump::printf("\n");
    index = 0;
    // The same states in UpperIndex order: 2 is Turn 180 here but Use in the list above.
    for (const char* name : {"Stand/Idle", "Movement", "Turn 180", "Weapon specific", "Get damage", "Use", "Peek",
                             "Jump", "Fall/Land", "Dodge specific", "Death"}) {
        X_Dump::printf("%d %s\n", index++, name);
    }
    X_Dump::printf("\n");
    m_upperBody.dump();
}
