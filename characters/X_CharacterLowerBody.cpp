// The lower half of a character's sub-step: its animation and root motion, the player's or AI's movement, the
// run kept from the take-off and gravity, moved through the rooms; then what it stands on and how it lands.

#include "characters/X_Character.h"

#include "characters/X_AnimationBlendController.h"
#include "characters/X_CharacterAnimator.h"

#include "runtime/X_LevelRuntimeCollisionInfo.h"
#include "runtime/X_LevelRuntimeRoom.h"

#include "messages/X_TimeUpdate.h"
#include "shareddb/X_SharedDBSkin.h"

#include "O_Profile.h"

#include <cmath>

namespace {

constexpr float kLowerBodyDragDownMinimum = 0.05f;
// A fall that has not dropped this far along the room's up vector in this long is wedged, not falling.
constexpr float kLowerBodyStuckFallTime = 0.5f;
constexpr float kLowerBodyStuckFallDrop = 0.5f;
constexpr float kLowerBodySmallestDelta = 1.1754944e-38f;

using LowerBodyV3 = M_Vector3Template<float>;
using LowerBodyM3 = M_Matrix3Template<float>;
using LowerBodyM43 = M_Matrix4x3Template<float>;

// Carries what the move measured in the start room's frame into the frame of the room it ended in.
void carryIntoResultRoom(const LowerBodyM43& startToResult, LowerBodyV3& d, LowerBodyV3& g, LowerBodyV3& start)
{
    d = LowerBodyM3::rotate(d, startToResult.R);
    g = LowerBodyM3::rotate(g, startToResult.R);
    start = startToResult.transformPoint(start);
}

} // namespace

void X_Character::updateLowerBodyAndCollisions(const X_TimeUpdate& timeUpdate, float remaining)
{
    const O_Profile section("Char.LowerB");
    const float delta = timeUpdate.getDelta();

    if (m_animator) {
        if (m_properties.isShootDodging()) {
            blendDodgeAnimations(timeUpdate, remaining, false);
        } else {
            m_animator->advanceLowerBody(timeUpdate, remaining, 1.0f, 0, 0);
        }
    }
    const V3 rootMotion = m_animator ? m_animator->getLowerTranslationDelta() : V3(0.0f, 0.0f, 0.0f);
    m_frameRootMotion += rootMotion;
    // A body that lies still long enough settles; the shot timer runs whether the character moves or not.
    const auto settleAndCountDown = [this, delta]() {
        if (!m_dead && !m_properties.isFalling() && m_properties.isDyingOrDead() &&
            m_dyingTime > getCharacterTimeout()) {
            setDead(true);
        }
        if (m_input.getEventTime() > 0.0f) {
            m_input.setEventTime(m_input.getEventTime() - delta);
        }
    };
    if (!isInRoom()) {
        settleAndCountDown(); // nothing to move through
        return;
    }
    V3 d = rootMotion;
    const float airborneSpeed = m_skin ? m_skin->getAirborneSpeed() : 0.0f;
    d += m_input.getMovementVector() * (m_input.getMovementFactor() * airborneSpeed * delta);
    V3 start = getPosition();
    d = M3::rotate(d, getMatrix().R);
    const M3 worldToRoom = *getRoomTransform();
    d += M3::rotate(m_takeOffVelocity, worldToRoom) * delta;

    // Gravity runs in the air, and on the ground only for an impulse against it (a jump's first steps).
    V3 g(0.0f, 0.0f, 0.0f);
    const V3 acceleration = m_ballisticMotion.getAcceleration();
    if (m_properties.isAirborne() || acceleration.dot(m_ballisticMotion.getVelocity()) < 0.0f) {
        // What the character rests on takes its share of gravity, which is never turned sideways.
        V3 clipped = acceleration;
        clipAgainstPlanes(clipped, gatherContactPlanes());
        const float length2 = acceleration.dot(acceleration);
        const float share = length2 > 0.0f ? clipped.dot(acceleration) / length2 : 0.0f;
        m_ballisticMotion.setAcceleration(acceleration * share);
        m_ballisticMotion.step(g, timeUpdate);
        g = M3::rotate(g, worldToRoom);
        m_ballisticMotion.setAcceleration(acceleration);
    }
    d += g;
    if (delta > kLowerBodySmallestDelta) {
        m_velocity = d * (1.0f / delta);
    }

    X_LevelRuntimeObjectBase* ground = nullptr;
    bool airborneNow = false;
    {
        const O_Profile collisions("Char.Collisions");
        X_LevelRuntimeCollisionInfo record;
        markMoved();
        moveAlong(getPosition() + d, record, true);
        carryIntoResultRoom(record.startToResult, d, g, start);

        const V3 up = *getRoomVector();
        airborneNow = !findSupport(up, getMaximumSteepnessAngle(), d, ground);
        if (airborneNow && !m_properties.isAirborne() && m_dragDownSuppressTime <= 0.0f) {
            X_LevelRuntimeCollisionInfo probe;
            if (followGround(up, kLowerBodyDragDownMinimum, d, getMaximumDragDownAngle(), getMaximumSteepnessAngle(),
                             probe)) {
                carryIntoResultRoom(probe.startToResult, d, g, start);
                if (probe.hitObject) {
                    ground = probe.hitObject;
                }
                airborneNow = false;
            }
        }
        m_dragDownSuppressTime = std::max(0.0f, m_dragDownSuppressTime - delta);
        if (!airborneNow) {
            clearMovementSources();
            if (ground) {
                ground->addMovementListener(this);
            }
        }
    }

    // The run at the moment of leaving the ground carries the character on through the air, in world axes so
    // that it survives the turned frames of the rooms it falls through.
    const V3 rootVelocity = delta > 0.0f ? rootMotion * (1.0f / delta) : V3(0.0f, 0.0f, 0.0f);
    if (m_ballisticMotion.isGrounded()) {
        m_takeOffVelocity = V3(0.0f, 0.0f, 0.0f);
    }
    if (airborneNow && !m_properties.isAirborne()) {
        m_takeOffVelocity = M3::rotate(M3::rotate(rootVelocity, getMatrix().R), *getRoomAxes());
    }
    if (m_ballisticMotion.isGrounded() != !airborneNow) {
        m_ballisticMotion.setGrounded(!airborneNow);
    }
    m_airborne = airborneNow;
    if (!m_airborne) {
        m_ballisticMotion.setVelocity(V3(0.0f, 0.0f, 0.0f));
    }

    V3 gravityDirection = M3::rotate(acceleration, *getRoomTransform());
    const float gravityLength = gravityDirection.length();
    gravityDirection = gravityLength > 0.0f ? gravityDirection * (1.0f / gravityLength) : V3(0.0f, 0.0f, 0.0f);
    const V3 velocity = M3::rotate(m_ballisticMotion.getVelocity(), *getRoomTransform());
    const float direction2 = gravityDirection.dot(gravityDirection);
    V3 fall =
        direction2 > 0.0f ? gravityDirection * (velocity.dot(gravityDirection) / direction2) : V3(0.0f, 0.0f, 0.0f);
    if (fall.dot(gravityDirection) <= 0.0f) {
        fall = V3(0.0f, 0.0f, 0.0f); // rising is no fall
    }
    const float fallSpeed = fall.length();
    const bool wasFalling = m_falling;
    m_falling = m_airborne && fallSpeed > m_config.fallingThresholdVelocity;

    m_properties.setAirborne(m_airborne);
    m_properties.setFalling(m_falling);
    if (!m_falling) {
        m_fallTime = 0.0f;
        m_fallDisplacement = V3(0.0f, 0.0f, 0.0f);
    } else {
        m_fallTime += delta;
        m_fallDisplacement += getPosition() - start;
        if (m_fallTime > kLowerBodyStuckFallTime) {
            if ((m_fallDisplacement * -1.0f).dot(*getRoomVector()) >= kLowerBodyStuckFallDrop) {
                m_fallTime = 0.0f;
                m_fallDisplacement = V3(0.0f, 0.0f, 0.0f);
            } else {
                // Wedged on an edge: put back on its feet.
                m_properties.setAirborne(false);
                m_properties.setFalling(false);
                m_takeOffVelocity = V3(0.0f, 0.0f, 0.0f);
                m_ballisticMotion.setVelocity(V3(0.0f, 0.0f, 0.0f));
            }
        }
    }

    if (wasFalling && !m_properties.isFalling()) {
        const float speed = m_fallVelocity.length();
        // Only the speed above the deduction hurts: below it the power would be of a negative number.
        if (speed > m_config.damageFallingThreshold && speed > m_config.damageFallingSpeedDeduct) {
            takeDamage(getMaximumHealth() * m_config.relativeFallingDamage *
                           std::pow(speed - m_config.damageFallingSpeedDeduct, m_config.fallingDamageExponent),
                       kHitFall);
        }
    }
    m_fallVelocity = fall;

    if (m_properties.isAirborne() && fallSpeed > m_config.landingThresholdVelocity) {
        m_properties.setPlayLandingAnimation(true);
    }
    if (m_animator && m_skin) {
        const float frame = m_animator->getLowerController()->getCurrentFrame();
        m_properties.setCanCrossfadeToShootDodge(frame <= static_cast<float>(m_skin->getCanShootDodgeFrame()));
        m_properties.setCanEndShootDodge(frame >= static_cast<float>(m_skin->getCanAbortShootDodgeFrame()));
    }
    settleAndCountDown();
}
