// The enemy input's frame: perception, the behaviour, movement along the orders' paths, turning and aiming.

#include "ai/input/Duskfall_ArtificialPlayerInput.h"

#include "aiengine/Duskfall_AIStateMachine.h"
#include "characters/X_AimSetup.h"
#include "characters/X_Character.h"
#include "characters/X_CharacterProperties.h"
#include "messages/X_TimeUpdate.h"
#include "shareddb/X_SharedDBSkeleton.h"
#include "shareddb/X_SharedDBWeapon.h"
#include "weapons/X_WeaponArsenal.h"

#include "O_Exception.h"
#include "O_Profile.h"
#include "O_Random.h"

#include <cmath>

namespace {
// Angles are computed in radians here, while the speeds, cone and direction angles used below are
// multiplied by this factor first.
constexpr float kUpdateRadiansPerDegree = 0.017453292f;
constexpr float kUpdateRandomPickPerDraw = 0.00024414808f; // a draw becomes 0 to 7
constexpr float kUpdateRandUnit = 3.0518509e-05f;          // 1 / 32767
constexpr float kUpdateRandomPickPeriod = 0.5f;
constexpr float kUpdateNoTargetAimDistance = 20.0f;
// 85 and 40 degrees in radians, the two bounds between which steerAlongPath decides whether to
// walk or to turn on the spot.
constexpr float kUpdateWithin85 = 1.4835299f;
constexpr float kUpdateWithin40 = 0.69813174f;
constexpr float kUpdateNextNodeSlack = 0.1f;

// The angle between two directions in the horizontal plane; 0 when either has no horizontal length.
float updateFlatAngle(const M_Vector3Template<float>& a, const M_Vector3Template<float>& b)
{
    const float la = std::sqrt(a.x * a.x + a.z * a.z);
    const float lb = std::sqrt(b.x * b.x + b.z * b.z);
    // Guards the division below. An angle of 0 also makes updateLimitedStep cut the yaw step to 0,
    // so without a usable direction there is no turn.
    if (la == 0.0f || lb == 0.0f) {
        return 0.0f;
    }
    float c = (a.x * b.x + a.z * b.z) / (la * lb);
    // Rounding can carry the cosine slightly past 1 or -1, where acos would return NaN and spoil
    // the yaw step.
    c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
    return std::acos(c);
}

// The angle between two directions in the vertical plane of y and z; a vector without y and z counts as (0, 0, 1).
float updatePitchAngle(M_Vector3Template<float> a, M_Vector3Template<float> b)
{
    // Both vectors are copies, so dropping x here leaves the caller's values alone. The substitute
    // z keeps both lengths above zero for the division below.
    for (M_Vector3Template<float>* v : {&a, &b}) {
        v->x = 0.0f;
        if (v->y == 0.0f && v->z == 0.0f) {
            v->z = 1.0f;
        }
    }
    const float la = std::sqrt(a.dot(a));
    const float lb = std::sqrt(b.dot(b));
    float c = a.dot(b) / (la * lb);
    c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
    return std::acos(c);
}

// Keeps a step from running past its goal: a step larger than the angle left becomes half that
// angle with its own sign. With 0.06 left, a step of -0.1 becomes -0.03, while 0.05 passes
// unchanged. The angle must not be negative, since the direction comes from the step alone.
float updateLimitedStep(float step, float angle)
{
    if (std::fabs(step) > angle) {
        return (step < 0.0f ? -1.0f : 1.0f) * angle * 0.5f;
    }
    return step;
}
} // namespace

// Missing properties or a missing character count as dead, so evaluate can use both pointers
// freely once this has returned false. The negated comparison also counts a NaN health as dead.
bool Duskfall_ArtificialPlayerInput::dead() const
{
    return !m_properties || !m_character || !(m_properties->getHealth() > 0.0f);
}

// The interval is the reciprocal of the scaled frequency: 4 with a multiplier of 0.5 gives 1 / 2 =
// 0.5. A product of zero returns 0 instead of dividing. m_properties must be set.
float Duskfall_ArtificialPlayerInput::shootingInterval(float frequency) const
{
    const float product = frequency * m_properties->getShootingFrequencyMultiplier();
    return product != 0.0f ? 1.0f / product : 0.0f;
}

// Counts the shots of the current burst from the growth of the arsenal's total. With m_shotsSum at
// 10 and a total of 12, two shots are added, provided the same weapon is still active and the
// character is aiming. A weapon change or lowered aim starts again at 0.
void Duskfall_ArtificialPlayerInput::updateBurstCounter()
{
    if (!m_arsenal) {
        m_burstCounter = 0;
        return;
    }
    const int active = m_arsenal->hasActiveWeapon() ? m_arsenal->getActiveWeaponID() : -1;
    const int total = m_arsenal->getShotsFired();
    if (active == m_burstWeaponID && m_properties->isAiming()) {
        if (total > m_shotsSum) {
            m_burstCounter += total - m_shotsSum;
        }
    } else {
        m_burstCounter = 0;
        m_burstWeaponID = active;
    }
    // Stamped in the reset case too, so that shots fired while not aiming are not added to the
    // next burst.
    m_shotsSum = total;
}

// One frame of the enemy. Timers run first, then perception, then the state machine, whose orders
// updateMovement finally turns into axes and angle steps. The order matters: the machine judges
// what m_movementTarget.update has just perceived, and movement acts on what the machine has just
// ordered.
void Duskfall_ArtificialPlayerInput::evaluate(const X_TimeUpdate& timeUpdate)
{
    const O_Profile section("AI");
    const float dt = timeUpdate.getDelta();
    // Cleared ahead of the early returns, so a frame without elapsed time or with a dead character
    // does not repeat the last turn.
    m_yawStep = 0.0f;
    m_pitchStep = 0.0f;
    if (dt == 0.0f) {
        return;
    }
    resetAngles();
    m_steeringOffset = 0.0f;
    if (dead()) {
        return;
    }

    m_randomCountdown -= dt;
    if (m_randomCountdown <= 0.0f) {
        m_randomCounter += static_cast<int>(static_cast<float>(O_Random::rand()) * kUpdateRandomPickPerDraw);
        m_randomCountdown = kUpdateRandomPickPeriod;
    }
    m_aiClock += dt;

    updateBurstCounter();

    // The flag is true only in a frame where the countdown ran out. The next wait lies between the
    // intervals of the weapon's maximum and default frequency: for 0.25 and 0.5, a draw in the
    // middle of the range gives 0.375. Without a weapon both are 0, so the flag comes up again in
    // the next frame.
    m_randomizedShootingTimeElapsed = false;
    m_randomizedShootingTime -= dt;
    if (m_randomizedShootingTime <= 0.0f) {
        const X_SharedDBWeapon* weapon = m_arsenal ? m_arsenal->getActiveWeapon() : nullptr;
        const float minimum = weapon ? shootingInterval(weapon->getMaximumShootingFrequency()) : 0.0f;
        const float standard = weapon ? shootingInterval(weapon->getDefaultShootingFrequency()) : 0.0f;
        m_randomizedShootingTime =
            minimum + (standard - minimum) * static_cast<float>(O_Random::rand()) * kUpdateRandUnit;
        m_randomizedShootingTimeElapsed = true;
    }

    // The reaction time stands still while idling. It is clamped to exactly 0 because
    // updateMovement compares it with 0 before it lets the enemy go idle.
    if (!m_idling && m_reactionTime > 0.0f) {
        m_reactionTime -= dt;
        if (m_reactionTime < 0.0f) {
            m_reactionTime = 0.0f;
        }
    }

    // kLargest is no usable aiming distance, so the crosshair gets 20 in its place.
    const float distance = m_movementTarget.getDistanceToTarget();
    m_character->getCrosshair().setDistance(distance == kLargest ? kUpdateNoTargetAimDistance : distance);

    m_movementTarget.update(timeUpdate);
    // Time since the enemy was last seen, held at 0 while it is in sight. It needs the update just
    // above, or it would lag by a frame.
    m_enemyLastSeenTime = m_movementTarget.isEnemySeen() ? 0.0f : m_enemyLastSeenTime + dt;

    if (alerted()) {
        // An enemy that must not react, or that waits for a sighting and has neither seen anyone
        // nor been hurt, drops its perception again. Otherwise being alerted renews the activation
        // timeout, which decides the active state right below.
        if (m_nonreactive ||
            (m_idleUntilEnemySeen && !m_movementTarget.isEnemySeen() && !m_movementTarget.wasGettingDamage())) {
            m_properties->setSendOnActivateMessages(false);
            m_movementTarget.clearPerception();
        } else {
            m_movementTarget.resetActivationTimeout(true);
        }
    }
    m_properties->setAIActive(!m_movementTarget.isActivationTimeoutOver());
    // An alerted enemy keeps its character updated out of view too: otherwise, once the player slips out of the
    // picture, it would lapse into the inactive list and hold "seen" and its full interest for ever instead of
    // losing sight of the player and counting its interest down.
    if (alerted()) {
        m_properties->setUpdateRequired(true);
    }

    if (m_stateMachine) {
        // Marks that the machine is running. The catch clears the mark before passing the
        // exception on, because a mark left standing would outlive the run it describes.
        m_executing = true;
        try {
            m_stateMachine->execute(timeUpdate, *this, *this);
        } catch (...) {
            m_executing = false;
            throw;
        }
        m_executing = false;
    }
    // Lasts until the machine has had one run to look at it.
    m_orderedTargetFlag = false;

    // A pending change is carried out only now that execute has returned, so the machine is not
    // exchanged in the middle of its own run. Movement is left out for this frame.
    if (m_changePending) {
        // The name is copied because the view handed to setStateMachine must outlive the clearing
        // of m_pendingName. The request is cleared before the call, so it is not carried out a
        // second time next frame.
        const std::os name = m_pendingName;
        const bool keepAlert = m_pendingKeepAlert;
        m_changePending = false;
        m_pendingName.clear();
        setStateMachine(std::string_view(name), m_character->getLocalNames(), keepAlert);
        return;
    }

    updateMovement(dt);
}

// Sets the axes for this frame and gathers reasons to plan again in two flags, which are acted on
// together near the end. The yaw and pitch steps come last, because they depend on the turn
// direction chosen before.
void Duskfall_ArtificialPlayerInput::updateMovement(float dt)
{
    bool replan = false;
    bool stuck = false;
    // A chase is refreshed here each frame unless the last probe found the way blocked. In that
    // case the replan flag only keeps the blocked time below running, since a chase is not
    // replanned there.
    if (chasing()) {
        if (!m_probe.blocked) {
            if (!m_goToPlayerOrder) {
                m_speed = 1.0f;
            }
            m_movementTarget.setMovementTargetCharacter(dt);
            m_pathToEnemyCalculated = true;
            m_forward = 0.0f;
            m_turn = 0.0f;
            m_strafe = 0.0f;
        } else {
            replan = true;
        }
    }

    const bool falling = m_properties->isFalling();
    // True only in the frame of landing. The path was planned from where the character stood
    // before it fell.
    if (!falling && m_wasFalling) {
        replan = true;
    }
    m_wasFalling = falling;

    // The chase is over and no order to go anywhere replaces it, so the ordered target is planned
    // again at the ordered speed. Clearing the flag makes this happen once per chase.
    if (!alerted() && m_pathToEnemyCalculated && !m_goToPlayer && !m_goToWaypoint && !m_goToPlayerOrder) {
        replan = true;
        m_pathToEnemyCalculated = false;
        m_speed = m_orderSpeed;
    }

    const bool moving = (m_movementTarget.isMovementTargetSet() && m_passive) || m_goToPlayerOrder || m_goToPlayer ||
                        m_goToWaypoint;
    if (moving) {
        m_properties->setUpdateRequired(true);
        m_movementTarget.updateMovement();
        // An empty path alone does not finish the waypoint: the character may still be turning to
        // its final orientation.
        if (m_goToWaypoint && m_movementTarget.getPathLength() == 0 && !m_movementTarget.isOrientingCharacter()) {
            setFollowOrder(false);
            m_waypointReached = true;
        }
        // Walking comes first. Otherwise the character turns on the spot, toward the targeted
        // character or toward the movement direction; -1 is left and 1 is right.
        if (!m_movementTarget.isOrientingCharacter() && m_movementTarget.isMovementTargetSet()) {
            steerAlongPath();
        } else if (m_movementTarget.isTargetingCharacter()) {
            if (m_movementTarget.isTargetOnLeft(0.0f)) {
                m_turn = -1.0f;
            } else if (m_movementTarget.isTargetOnRight(0.0f)) {
                m_turn = 1.0f;
            }
        } else if (m_movementTarget.isMovementDirectionOnLeft(0.0f)) {
            m_turn = -1.0f;
        } else if (m_movementTarget.isMovementDirectionOnRight(0.0f)) {
            m_turn = 1.0f;
        }
    }

    const bool anyButton = m_fire || m_reload || m_crouch || m_jump || m_jumpLeft || m_jumpRight || m_jumpForward ||
                           m_jumpBackward || m_dodgeLeft || m_dodgeRight || m_dodgeForward || m_dodgeBackward;
    // Nothing was asked of the character and no reaction time is left. A fixed target that is
    // still set means the walk has stalled and needs a new path; otherwise the enemy goes idle
    // with a fresh reaction time, which evaluate does not count down until the idling ends.
    if (m_forward == 0.0f && m_turn == 0.0f && m_pitch == 0.0f && m_strafe == 0.0f && !anyButton &&
        m_reactionTime == 0.0f) {
        if (m_movementTarget.isMovementTargetSet() && !m_movementTarget.isTargetingCharacter()) {
            replan = true;
        } else {
            m_reactionTime = m_properties->getAIActivationReactionTime();
            m_idling = true;
        }
    }

    if (moving) {
        m_reEvaluatePathTime -= dt;
        const int length = m_movementTarget.getPathLength();
        // Being stuck means that the path length did not change for a whole kStuckTime. Going from
        // 5 to 4 restarts the countdown, while staying at 5 until it runs out sets both flags.
        if (m_reEvaluatePathTime < 0.0f) {
            m_reEvaluatePathTime = kStuckTime;
            if (length == m_pathProgressStamp) {
                replan = true;
                stuck = true;
            }
        }
        if (length != m_pathProgressStamp) {
            m_reEvaluatePathTime = kStuckTime;
        }
        m_pathProgressStamp = length;
    }

    if (replan) {
        // The probe moves an object through the rooms, so it runs only when the character is
        // stuck. Its answer stays in m_probe.blocked until the next run, and the blocked time
        // grows with every frame that asks for a new plan meanwhile.
        if (stuck) {
            runPathBlockedProbe(dt);
        }
        m_pathBlockedTime = m_probe.blocked ? m_pathBlockedTime + dt : 0.0f;
        if (!chasing()) {
            m_movementTarget.replanMovementTarget();
        }
    }

    // Turning toward the path or the target, no further than half the angle left.
    float turnSpeed = m_properties->getAITurnLeftRightSpeed();
    // While firing with the target inside the cone, the aiming speed replaces the turning speed.
    // Half the cone counts to either side: a cone of 10 degrees means up to 5 degrees left or
    // right.
    if (m_fire &&
        m_movementTarget.isFacingTarget(m_properties->getAIAimingSpeedCone() * 0.5f * kUpdateRadiansPerDegree, 0.0f)) {
        turnSpeed = m_properties->getAIAimingSpeed();
    }
    // A turn of 1 at 180 degrees per second and a dt of 0.02 gives 3.6 degrees, about 0.063
    // radians, before the limit is applied.
    m_yawStep = m_turn * turnSpeed * dt * kUpdateRadiansPerDegree;
    limitYawStep(moving);

    if (m_properties->isAiming()) {
        updatePitch(dt);
    }
}

// Chooses between walking and turning on the spot by the angle between the facing and the path.
// When the enemy keeps its front to the player, the facing is compared with an offset, so that it
// can walk sideways or backward along the path.
void Duskfall_ArtificialPlayerInput::steerAlongPath()
{
    int sector = 0;
    m_steeringOffset = 0.0f;
    if (m_keepOrientationToPlayer) {
        const bool wounded = m_properties->isWounded();
        const bool twoHanded = m_properties->useTwoHandedAnimations();
        // The direction table holds four groups of eight sectors: 0 plain, 1 two-handed, 2
        // wounded, 3 both. A wounded two-handed character in sector 2 uses entry 8 * 3 + 2 = 26.
        const int group = wounded && twoHanded ? 3 : (twoHanded ? 1 : (wounded ? 2 : 0));
        V3 direction;
        m_movementTarget.getMovementDirectionInRoom(direction);
        V3 toTarget(0.0f, 0.0f, 0.0f);
        m_movementTarget.getVectorToTarget(toTarget);
        sector = m_movementTarget.chooseDirection(direction, toTarget, 8 * group);
        m_steeringOffset = m_movementTarget.getDirectionAngle(8 * group + sector) * kUpdateRadiansPerDegree;
    }
    const float offset = m_steeringOffset;
    const bool within85 = m_movementTarget.isFacingMovementDirection(kUpdateWithin85, offset);
    const bool within40 = m_movementTarget.isFacingMovementDirection(kUpdateWithin40, offset);
    // When the direction lies on neither side, m_turn keeps the value it had.
    const auto turnTowardPath = [this, offset] {
        if (m_movementTarget.isMovementDirectionOnLeft(offset)) {
            m_turn = -1.0f;
        } else if (m_movementTarget.isMovementDirectionOnRight(offset)) {
            m_turn = 1.0f;
        }
    };
    // Under 40 degrees the character walks and corrects its turn. Between 40 and 85 it does so
    // only if it was not already turning in place. At 60 degrees a walking character walks on and
    // a turning one keeps turning, which prevents flicker between the two around a single bound.
    if (within40) {
        turnTowardPath();
        // Closer than this to the node no step is requested, so the character does not run past
        // it.
        if (m_movementTarget.getDistanceToNextNode() > kUpdateNextNodeSlack) {
            moveInSector(sector, m_speed);
        }
        m_turningInPlace = false;
    } else if (within85 && !m_turningInPlace) {
        moveInSector(sector, m_speed);
        m_turn = m_movementTarget.isMovementDirectionOnLeft(offset) ? -1.0f : 1.0f;
        m_turningInPlace = false;
    } else {
        turnTowardPath();
        m_turningInPlace = true;
    }
}

// Sectors go round in eighths: 0 is ahead, 4 is back, 2 and 6 are the two sideways directions. Odd
// sectors give both axes the full value, so sector 1 with s = 1 asks for forward 1 and strafe 1.
// Any other number walks ahead.
void Duskfall_ArtificialPlayerInput::moveInSector(int sector, float s)
{
    switch (sector) {
    case 1:
        setForwardAxis(s);
        setStrafeAxis(s);
        break;
    case 2:
        setStrafeAxis(s);
        break;
    case 3:
        setForwardAxis(-s);
        setStrafeAxis(s);
        break;
    case 4:
        setForwardAxis(-s);
        break;
    case 5:
        setForwardAxis(-s);
        setStrafeAxis(-s);
        break;
    case 6:
        setStrafeAxis(-s);
        break;
    case 7:
        setForwardAxis(s);
        setStrafeAxis(-s);
        break;
    default:
        setForwardAxis(s);
        break;
    }
}

// Finds the angle between the facing f and the wanted direction d and limits the yaw step by it.
// Since d starts out equal to f, a case that finds no direction gives angle 0 and so no turn.
void Duskfall_ArtificialPlayerInput::limitYawStep(bool moving)
{
    const M3& axes = m_character->getMatrix().R;
    V3 f = axes.row[2];
    V3 d = f;
    V3 v;
    if (moving) {
        if (m_movementTarget.isOrientingCharacter() && !m_movementTarget.isTargetingCharacter()) {
            d = m_movementTarget.getTargetOrientation().row[2];
        } else if (m_movementTarget.isMovementTargetSet() && m_movementTarget.getPathLength() != 0) {
            m_movementTarget.getMovementDirectionInRoom(d);
            if (m_steeringOffset != 0.0f) {
                // Turns the facing by the negative steering offset, so that the angle measured is
                // the one steerAlongPath steers by. For a facing of (0, 0, 1) and an offset of 90
                // degrees, f becomes (1, 0, 0).
                const float c = std::cos(-m_steeringOffset);
                const float s = std::sin(-m_steeringOffset);
                f = V3(f.x * c - f.z * s, 0.0f, f.z * c + f.x * s);
            }
        } else if (m_movementTarget.getVectorToTarget(v)) {
            d = v;
        }
    } else if (m_movementTarget.getVectorToTarget(v)) {
        d = v;
    }
    m_yawStep = updateLimitedStep(m_yawStep, updateFlatAngle(f, d));
}

// Gives the height of the target's aiming bone. On false the output is left untouched, and
// updatePitch then leaves the pitch step at the 0 that evaluate gave it.
bool Duskfall_ArtificialPlayerInput::targetAimHeight(float& height) const
{
    X_Character* target = m_movementTarget.getTargetCharacter();
    const X_SharedDBSkeleton* skeleton = target ? target->getSkeleton() : nullptr;
    if (!skeleton || !target->getMesh()) {
        return false;
    }
    M43 bone;
    try {
        // Includes the offset from the capsule's centre to the mesh.
        target->getBoneTransform(skeleton->getAIAimingTargetBoneName().c_str(), bone, true);
    } catch (O_Exception*) {
        return false; // a skeleton without that bone: nothing to aim at
    }
    height = bone.t.y;
    return true;
}

void Duskfall_ArtificialPlayerInput::updatePitch(float dt)
{
    float height = 0.0f;
    if (!targetAimHeight(height)) {
        return;
    }
    const float step = m_properties->getAIAimUpDownSpeed() * dt * kUpdateRadiansPerDegree;
    // The sign is decided by the bone's height; the angle further down only limits the size of the
    // step.
    if (m_movementTarget.needsPositivePitch(height)) {
        m_pitchStep = step;
    } else if (m_movementTarget.needsNegativePitch(height)) {
        m_pitchStep = -step;
    } else {
        return;
    }
    // Both in the character's own axes, where dropping x leaves its vertical plane through the facing: in the
    // level's axes that plane is the level's y-z plane only for a character facing along z, and any other would
    // stop pitching after its first step.
    V3 toTarget(0.0f, 0.0f, 1.0f);
    if (m_movementTarget.getVectorToTarget(toTarget)) {
        M3 inverse = m_character->getMatrix().R;
        inverse.invert();
        // Rows of the matrix are the character's axes in the level, so multiplying a row vector by
        // the inverse takes it from level axes into the character's own.
        toTarget = toTarget * inverse;
    }
    const X_AimSetup* aim = m_character->getAimSetup();
    const V3 aimed = aim ? aim->getAimDirection() : V3(0.0f, 0.0f, 1.0f);
    // Without an aim setup, straight ahead counts as the aimed direction.
    m_pitchStep = updateLimitedStep(m_pitchStep, updatePitchAngle(toTarget, aimed));
}
