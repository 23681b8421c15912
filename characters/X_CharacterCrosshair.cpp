// The character's crosshair stage: the camera point, the aim origin and the aim target from the skeleton's offsets
// for the body's stance, with the sway of a zoomed weapon; the crosshair's set-up for the weapon in hand, and zoom.

#include "characters/X_Character.h"

#include "characters/X_AimSetup.h"
#include "characters/X_CharacterException.h"
#include "kf2/KF_ObjectAnimation.h"
#include "messages/X_TimeUpdate.h"
#include "shareddb/X_SharedDBSkeleton.h"
#include "shareddb/X_SharedDBWeapon.h"
#include "weapons/X_WeaponArsenal.h"

#include "O_Exception.h"
#include "O_Profile.h"
#include "O_Random.h"

#include <cmath>

namespace {

using CrosshairV3 = M_Vector3Template<float>;

// The offsets of one stance of the skeleton record.
struct CrosshairStanceOffsets
{
    // Both offsets are in the character's own space; updateCrosshair adds the camera target offset
    // and then transforms them to the world.
    CrosshairV3 camera;
    CrosshairV3 aiming;
};

// Picks the pair of stances to blend by which ratios are above 0. With crouching at 0.25 and no
// dodge, the result is three quarters default and one quarter crouching. The ratios are not
// clamped here.
CrosshairStanceOffsets crosshairStanceOffsets(const X_SharedDBSkeleton& skeleton, float crouching, float shootDodge)
{
    const auto blend = [](const CrosshairV3& from, const CrosshairV3& to, float t) { return from + (to - from) * t; };
    if (crouching > 0.0f && shootDodge > 0.0f) {
        // With both active, the blend runs from the full dodge offsets towards the crouching ones,
        // weighted by crouching alone.
        return {
            blend(skeleton.getShootDodgingCameraPointOffset(), skeleton.getCrouchingCameraPointOffset(), crouching),
            blend(skeleton.getShootDodgingAimingPointOffset(), skeleton.getCrouchingAimingPointOffset(), crouching)};
    }
    if (crouching > 0.0f) {
        return {blend(skeleton.getDefaultCameraPointOffset(), skeleton.getCrouchingCameraPointOffset(), crouching),
                blend(skeleton.getDefaultAimingPointOffset(), skeleton.getCrouchingAimingPointOffset(), crouching)};
    }
    if (shootDodge > 0.0f) {
        return {blend(skeleton.getDefaultCameraPointOffset(), skeleton.getShootDodgingCameraPointOffset(), shootDodge),
                blend(skeleton.getDefaultAimingPointOffset(), skeleton.getShootDodgingAimingPointOffset(), shootDodge)};
    }
    return {skeleton.getDefaultCameraPointOffset(), skeleton.getDefaultAimingPointOffset()};
}

// A new sway point: up to the strength either way.
float crosshairSwayPoint(float strength)
{
    // A draw of 0 gives plus strength, kMax gives minus strength and half of kMax gives 0. A
    // strength of 0 turns the sway off.
    return strength * (1.0f - 2.0f * static_cast<float>(O_Random::rand()) / static_cast<float>(O_Random::kMax));
}

} // namespace

void X_Character::updateCrosshair(const X_TimeUpdate& step)
{
    // Without a shape or skeleton the points of the last update stay as they are.
    if (!isShapeSet() || !m_skeleton) {
        return;
    }
    const O_Profile section("Crosshair");
    const float crouching = m_properties.getCrouchingRatio();
    const CrosshairStanceOffsets offsets =
        crosshairStanceOffsets(*m_skeleton, crouching, m_properties.getShootDodgeBlend());
    const V3 centre = getCameraTargetOffset();
    const M43& world = getMatrix();
    m_cameraPoint = world.transformPoint(offsets.camera + centre);

    // Without an aim set-up the character aims straight ahead, along its own z axis.
    V3 aim = m_aimSetup ? m_aimSetup->getAimDirection() : V3(0.0f, 0.0f, 1.0f);
    if (m_zoomed) {
        V3 sway;
        updateAimSway(sway, crouching, step);
        // The sway is drawn in the aim's own frame: it tilts with the pitch.
        const float pitch = m_aimSetup ? m_aimSetup->getPitch() : 0.0f;
        const float cosine = std::cos(pitch);
        const float sine = std::sin(pitch);
        // Turns the sway about the x axis by the pitch, in radians. At pitch 0 it is added
        // unchanged; at a quarter turn a sway of 0.02 in y becomes 0.02 in z.
        aim += V3(sway.x, sway.y * cosine - sway.z * sine, sway.z * cosine + sway.y * sine);
    }
    V3 direction = world.rotateDirection(aim);
    // The added sway changes the vector's length. Normalising puts the target exactly the
    // crosshair's distance from the aim origin.
    direction.normalize();

    m_aimOrigin = world.transformPoint(offsets.aiming + centre);
    m_aimTarget = m_aimOrigin + direction * m_crosshair.getDistance();
    m_crosshairPoint = m_aimTarget;
}

void X_Character::updateAimSway(V3& offset, float crouchingRatio, const X_TimeUpdate& step)
{
    // One array holds the whole state: entries 0 to 3 are the x points, 4 to 7 the y points, 8 the
    // time in the current stretch and 9 its length.
    float* x = m_crosshairState;
    float* y = m_crosshairState + 4;
    float& elapsed = m_crosshairState[8];
    float& length = m_crosshairState[9];

    elapsed += step.getDelta();
    // With no active weapon the length is 0, so this holds at every step and zero points are
    // shifted in, bringing the sway to rest.
    if (elapsed >= length) {
        elapsed = 0.0f;
        const X_SharedDBWeapon* weapon = m_weaponArsenal ? m_weaponArsenal->getActiveWeapon() : nullptr;
        float strengthX = 0.0f;
        float strengthY = 0.0f;
        length = 0.0f;
        if (weapon) {
            length = weapon->getShakeLength();
            strengthX = weapon->getShakeStrengthX();
            strengthY = weapon->getShakeStrengthY();
            if (crouchingRatio > 0.0f) {
                // Moves each value from standing towards crouching: lengths of 1.0 and 2.0 at a
                // ratio of 0.5 give 1.5.
                length += (weapon->getCrouchingShakeLength() - length) * crouchingRatio;
                strengthX += (weapon->getCrouchingShakeStrengthX() - strengthX) * crouchingRatio;
                strengthY += (weapon->getCrouchingShakeStrengthY() - strengthY) * crouchingRatio;
            }
        }
        // The old third point becomes the second, so the new stretch starts where the last one
        // ended and the sway does not jump.
        for (int i = 0; i < 3; ++i) {
            x[i] = x[i + 1];
            y[i] = y[i + 1];
        }
        x[3] = crosshairSwayPoint(strengthX);
        y[3] = crosshairSwayPoint(strengthY);
    }

    // Catmull-Rom through the four points: the curve runs from the second to the third.
    const float t = length != 0.0f ? elapsed / length : 0.0f;
    const float t2 = t * t;
    const float t3 = t2 * t;
    // The weights add up to 1. At t = 0 they are 0, 1, 0, 0, the second point itself; at t = 0.5
    // they are -0.0625, 0.5625, 0.5625, -0.0625. The negative ones let the curve swing slightly
    // past the weapon's strength.
    const float w[4] = {-0.5f * t3 + t2 - 0.5f * t, 1.5f * t3 - 2.5f * t2 + 1.0f, -1.5f * t3 + 2.0f * t2 + 0.5f * t,
                        0.5f * t3 - 0.5f * t2};
    offset = V3(w[0] * x[0] + w[1] * x[1] + w[2] * x[2] + w[3] * x[3],
                w[0] * y[0] + w[1] * y[1] + w[2] * y[2] + w[3] * y[3], 0.0f);
}

void X_Character::setUpCrosshair()
{
    const X_SharedDBWeapon* weapon = m_weaponArsenal ? m_weaponArsenal->getActiveWeapon() : nullptr;
    if (!weapon) {
        return;
    }
    // Only a person looks at the crosshair; enemies cast theirs unseen.
    if (!hasArtificialInput()) {
        // The mesh is acquired first so that the getter on the next line has one to return.
        m_weaponArsenal->acquireCrosshairMesh();
        m_crosshair.setMesh(m_weaponArsenal->getCrosshairMesh());
        m_crosshair.setScreenSizeFrontLimit(weapon->getScreenSizeMinimum());
        m_crosshair.setScreenSizeBackLimit(weapon->getScreenSizeMaximum());
    }
    m_crosshair.setRadius(weapon->getSphereRadius());
    m_crosshair.setAutoAimAllowed(weapon->isAutoAimingAllowed());
    // The capsule must be strictly wider than the crosshair's sphere: 0.4 against 0.4 throws. The
    // sphere's radius is therefore set before this test.
    if (!(getRadius() > m_crosshair.getRadius())) {
        O_Exception::raise<X_CharacterException_CrosshairNotInside>(
            "Crosshair didn't fit inside the capsule (weapon id %i)", m_weaponArsenal->getActiveWeaponID());
    }
    m_crosshair.setDistance(weapon->getCastLength());
    m_crosshair.setSmallProjectile(weapon->isSmallProjectile());
}

// The flag also switches on the sway in updateCrosshair. The sway's state is not reset here, so
// zooming in again resumes the curve where it stopped.
void X_Character::setZoomed(bool zoomed)
{
    if (m_weaponArsenal) {
        m_weaponArsenal->setZoomFlags(zoomed, m_crosshair.hasHitCharacter());
    }
    m_crosshair.setHidden(zoomed);
    m_zoomed = zoomed;
}

void X_Character::setAutoAimOn(bool on)
{
    sm_autoAimOn = on;
}

bool X_Character::isAutoAimOn()
{
    return sm_autoAimOn;
}
