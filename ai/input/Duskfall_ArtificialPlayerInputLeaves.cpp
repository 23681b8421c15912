// The enemy input's answers to its behaviour: the leaves of the conditions and the virtual controls the actions
// press.

#include "ai/input/Duskfall_ArtificialPlayerInput.h"

#include "characters/X_Character.h"
#include "characters/X_CharacterProperties.h"
#include "messages/X_TimeUpdate.h"
#include "shareddb/X_SharedDBSkin.h"
#include "weapons/X_WeaponArsenal.h"

#include "O_Random.h"

#include <cmath>

namespace {
constexpr float kLeavesRadiansPerDegree = 0.017453292f;
// Scales a random draw so that 32767 becomes 1; the Chance leaf compares the result with its
// argument.
constexpr float kLeavesRandUnit = 3.0518509e-05f; // 1 / 32767
constexpr float kLeavesDodgeDistance = 3.0f;
// Seconds since the target was last seen during which setFire still accepts a press; the short
// window applies when the action asks for it.
constexpr float kLeavesShootWindow = 3.0f;
constexpr float kLeavesShortShootWindow = 0.5f;
} // namespace

// Answers from state that is already held, apart from the dodge leaves, which may run a sweep, and
// Ready, which also clears the idling flag. A code without a case is false, so a condition built
// on it does not hold.
bool Duskfall_ArtificialPlayerInput::evaluateNoArgument(const X_TimeUpdate& behaviourTimer, const X_TimeUpdate&,
                                                        std::int32_t code)
{
    // The attached properties win over the character's own. With neither, the pointer stays null
    // and both aiming leaves answer false.
    const X_CharacterProperties* properties =
        m_properties ? m_properties : (m_character ? &m_character->getProperties() : nullptr);
    switch (static_cast<Duskfall_AILeaf>(code)) {
    case Duskfall_AILeaf::Always:
        return true;
    case Duskfall_AILeaf::Never:
        return false;
    case Duskfall_AILeaf::TargetVisible:
        return m_movementTarget.isEnemySeen();
    case Duskfall_AILeaf::Alerted:
        return alerted();
    case Duskfall_AILeaf::CombatBehaviourBelowOrders:
        return combatBehaviourBelowOrders();
    case Duskfall_AILeaf::TargetNear:
        return m_movementTarget.isTargetNear();
    case Duskfall_AILeaf::TargetOnLeft:
        return m_movementTarget.isTargetOnLeft(0.0f);
    case Duskfall_AILeaf::TargetOnRight:
        return m_movementTarget.isTargetOnRight(0.0f);
    case Duskfall_AILeaf::TargetOnLeftCoarse:
        return m_movementTarget.isTargetOnLeftCoarse();
    case Duskfall_AILeaf::TargetOnRightCoarse:
        return m_movementTarget.isTargetOnRightCoarse();
    case Duskfall_AILeaf::TargetBehind:
        return m_movementTarget.isTargetBehind(0.0f);
    case Duskfall_AILeaf::WeaponsEmpty:
        return m_arsenal && m_arsenal->areWeaponsEmpty();
    case Duskfall_AILeaf::ClipsFull:
        // Unarmed, there are no clips to be full.
        return m_arsenal && m_arsenal->hasActiveWeapon() && m_arsenal->areClipsFull();
    case Duskfall_AILeaf::TargetInSameRoom:
        return m_movementTarget.isTargetInSameRoom();
    case Duskfall_AILeaf::EnemyAiming:
        return properties && properties->isEnemyAiming();
    case Duskfall_AILeaf::AllyAiming:
        return properties && properties->isAllyAiming();
    case Duskfall_AILeaf::CanDodgeRight:
    case Duskfall_AILeaf::CanDodgeLeft:
    case Duskfall_AILeaf::CanDodgeForward:
    case Duskfall_AILeaf::CanDodgeBackward:
        // The difference is used as an index into four caches and four offsets, so the dodge
        // leaves must stay consecutive, start at CanDodgeRight and keep the order of the offsets
        // in dodgeSpace.
        return dodgeSpace(behaviourTimer, code - static_cast<int>(Duskfall_AILeaf::CanDodgeRight));
    case Duskfall_AILeaf::Ready:
        // Asking this leaf counts as activity, even while the reaction delay is still running and
        // the answer is false.
        m_idling = false;
        return ready();
    case Duskfall_AILeaf::TargetOrdered:
        return m_orderedTargetFlag;
    case Duskfall_AILeaf::OrderCompleted:
        return m_waypointReached;
    default:
        return false;
    }
}

bool Duskfall_ArtificialPlayerInput::evaluateOneArgument(const X_TimeUpdate& behaviourTimer,
                                                         const X_TimeUpdate& stateTimer, std::int32_t code, float a)
{
    switch (static_cast<Duskfall_AILeaf>(code)) {
    case Duskfall_AILeaf::TargetCloserThan:
        return m_movementTarget.getDistanceToTarget() < a;
    case Duskfall_AILeaf::TargetFartherThan:
        // The exact counterpart of TargetCloserThan: at a distance equal to a, this one holds and
        // the other does not.
        return m_movementTarget.getDistanceToTarget() >= a;
    case Duskfall_AILeaf::Chance:
        // With a at 0.25, draws up to 8191 pass and 8192 fails. A draw of 0 passes even when a is
        // 0.
        return static_cast<float>(O_Random::rand()) * kLeavesRandUnit <= a;
    case Duskfall_AILeaf::TimeInState:
        return stateTimer.getTime() >= a;
    case Duskfall_AILeaf::TimeInBehaviour:
        return behaviourTimer.getTime() >= a;
    case Duskfall_AILeaf::TargetWithinAngle:
        // The angle is passed on unconverted, so it has to be in radians, as in the same call in
        // setFire.
        return m_movementTarget.isFacingTarget(a, 0.0f);
    case Duskfall_AILeaf::TargetOutsideAngle:
        return !m_movementTarget.isFacingTarget(a, 0.0f);
    case Duskfall_AILeaf::TargetHealthAtLeast:
        return m_movementTarget.getTargetHealth() >= a;
    case Duskfall_AILeaf::TargetHealthAtMost:
        return m_movementTarget.getTargetHealth() <= a;
    case Duskfall_AILeaf::ShotsFiredAtLeast:
        // The threshold loses its fraction first: 2.9 counts as 2, so two shots satisfy both this
        // leaf and ShotsFiredAtMost.
        return static_cast<float>(m_burstCounter) >= std::trunc(a);
    case Duskfall_AILeaf::ShotsFiredAtMost:
        return static_cast<float>(m_burstCounter) <= std::trunc(a);
    default:
        return false;
    }
}

bool Duskfall_ArtificialPlayerInput::evaluateTwoArguments(const X_TimeUpdate&, const X_TimeUpdate&,
                                                          std::int32_t code, float a, float b)
{
    switch (static_cast<Duskfall_AILeaf>(code)) {
    case Duskfall_AILeaf::Periodic:
        // True for the first a seconds of each cycle of a + b on the AI clock. With a = 2 and b =
        // 3, clock 11 leaves 1 and holds, while 13.5 leaves 3.5 and does not. If both are 0 the
        // remainder is NaN and the answer is false.
        return std::fmod(m_aiClock, a + b) <= a;
    case Duskfall_AILeaf::RandomPick: {
        // Out of fewer than one there is nothing to pick from (and nothing to divide by).
        if (!(b >= 1.0f) || !(b < 2147483648.0f) || !(std::fabs(a) < 2147483648.0f)) {
            // The negated comparisons also catch NaN, and the bounds of 2^31 keep both conversions
            // to int below defined.
            return false;
        }
        const int outOf = static_cast<int>(b);
        // Picks are numbered from 1. A counter of 7 with b = 3 gives 7 % 3 + 1 = 2, so only a = 2
        // holds. Leaves sharing the same b therefore exclude each other until the counter changes.
        return m_randomCounter % outOf + 1 == static_cast<int>(a);
    }
    default:
        return false;
    }
}

// Sweeps at most once per direction in each kDodgeCacheTime, since a behaviour may ask every
// frame. A sweep at 2.0 seconds serves questions until 2.35. The stamps are in behaviour time, so
// they must be reset when that timer restarts: a stamp ahead of now would keep the old answer in
// use.
bool Duskfall_ArtificialPlayerInput::dodgeSpace(const X_TimeUpdate& behaviourTimer, int which)
{
    DodgeCache& cache = m_dodgeCaches[which];
    const float now = behaviourTimer.getTime();
    if (now - cache.stamp < kDodgeCacheTime) {
        return cache.result;
    }
    bool result = false;
    // Without a character, skin or room there is no sweep; the answer is false and is cached like
    // any other.
    if (m_character && m_character->getSkin() && m_character->getRoom()) {
        // The offsets follow the character's own axes, so the directions turn with it.
        const M3& axes = m_character->getMatrix().R;
        const V3 offsets[4] = {axes.row[0] * kLeavesDodgeDistance, axes.row[0] * -kLeavesDodgeDistance,
                               axes.row[2] * kLeavesDodgeDistance, axes.row[2] * -kLeavesDodgeDistance};
        ++m_dodgeSweeps;
        result = DodgeTestSphere::test(m_character->getSkin()->getCapsuleRadius(), m_character->getRoom(),
                                       m_character->getPosition(), offsets[which]);
    }
    cache.result = result;
    cache.stamp = now;
    return result;
}

// ---- outputs

void Duskfall_ArtificialPlayerInput::setForwardAxis(float value)
{
    m_idling = false;
    // Once the path has been blocked for kBlockedForwardTime, forward requests are dropped and the
    // axis keeps its present value.
    if (ready() && m_pathBlockedTime < kBlockedForwardTime) {
        m_forward = value;
    }
}

void Duskfall_ArtificialPlayerInput::setStrafeAxis(float value)
{
    m_idling = false;
    if (ready()) {
        m_strafe = value;
    }
}

void Duskfall_ArtificialPlayerInput::setTurnAxis(float value)
{
    m_idling = false;
    if (ready()) {
        m_turn = value;
    }
}

void Duskfall_ArtificialPlayerInput::setPitchAxis(float value)
{
    m_idling = false;
    if (ready()) {
        m_pitch = value;
    }
}

// Besides the reaction delay, the trigger changes only while the target is within half the
// shooting cone, seen now or recently enough, alive, and not behind a blocked line of fire. A
// refused call leaves m_fire as it was, whichever value was asked for.
void Duskfall_ArtificialPlayerInput::setFire(bool value, bool shortWindow)
{
    m_idling = false;
    if (!ready()) {
        return;
    }
    const X_CharacterProperties* properties =
        m_properties ? m_properties : (m_character ? &m_character->getProperties() : nullptr);
    if (!properties) {
        return;
    }
    // The cone is a full angle in degrees, and the facing test takes the half angle in radians: 30
    // degrees becomes 15, about 0.26.
    const float halfCone = properties->getAIShootingCone() * 0.5f * kLeavesRadiansPerDegree;
    const float window = shortWindow ? kLeavesShortShootWindow : kLeavesShootWindow;
    // A target last seen 2 seconds ago still passes with the long window but not with the short
    // one.
    const bool seen = m_movementTarget.isEnemySeen() || m_enemyLastSeenTime <= window;
    if (m_movementTarget.isFacingTarget(halfCone, 0.0f) && seen && m_movementTarget.getTargetHealth() > 0.0f &&
        !m_movementTarget.isLineOfFireBlocked()) {
        m_fire = value;
    }
}

namespace {
// A control the behaviour holds only once its reaction delay is over.
inline void leavesSetWhenReady(bool& idling, bool ready, bool& flag, bool value)
{
    // Cleared before the ready check, so a press refused during the reaction delay still ends
    // idling.
    idling = false;
    if (ready) {
        flag = value;
    }
}
} // namespace

void Duskfall_ArtificialPlayerInput::setReload(bool value)
{
    leavesSetWhenReady(m_idling, ready(), m_reload, value);
}

void Duskfall_ArtificialPlayerInput::setCrouch(bool value)
{
    leavesSetWhenReady(m_idling, ready(), m_crouch, value);
}

void Duskfall_ArtificialPlayerInput::setJumpLeft(bool value)
{
    leavesSetWhenReady(m_idling, ready(), m_jumpLeft, value);
}

void Duskfall_ArtificialPlayerInput::setJumpRight(bool value)
{
    leavesSetWhenReady(m_idling, ready(), m_jumpRight, value);
}

void Duskfall_ArtificialPlayerInput::setJumpForward(bool value)
{
    leavesSetWhenReady(m_idling, ready(), m_jumpForward, value);
}

void Duskfall_ArtificialPlayerInput::setJumpBackward(bool value)
{
    leavesSetWhenReady(m_idling, ready(), m_jumpBackward, value);
}

// The dodge flags are reported to the character directly; the dodge modifier slot always answers
// false for this input.
void Duskfall_ArtificialPlayerInput::setDodgeLeft(bool value)
{
    leavesSetWhenReady(m_idling, ready(), m_dodgeLeft, value);
}

void Duskfall_ArtificialPlayerInput::setDodgeRight(bool value)
{
    leavesSetWhenReady(m_idling, ready(), m_dodgeRight, value);
}

void Duskfall_ArtificialPlayerInput::setDodgeForward(bool value)
{
    leavesSetWhenReady(m_idling, ready(), m_dodgeForward, value);
}

void Duskfall_ArtificialPlayerInput::setDodgeBackward(bool value)
{
    leavesSetWhenReady(m_idling, ready(), m_dodgeBackward, value);
}

// Independent of the four directional jumps, which have their own flags and slots.
void Duskfall_ArtificialPlayerInput::setJump(bool value)
{
    leavesSetWhenReady(m_idling, ready(), m_jump, value);
}

// Not held back by the reaction delay, and it leaves the idling flag alone.
void Duskfall_ArtificialPlayerInput::setFollowOrder(bool value)
{
    m_goToWaypoint = value;
    // Cleared for either value, so OrderCompleted is false after this call until a waypoint is
    // reached again.
    m_waypointReached = false;
}

void Duskfall_ArtificialPlayerInput::acquireOrderedTarget(bool)
{
    // The argument is ignored and the pointer is passed on even when it is null. The order itself
    // stays stored, so TargetOrdered does not change and a later call can hand over the same
    // target again.
    m_movementTarget.setTargetCharacter(m_orderedTarget);
}
