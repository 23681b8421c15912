// The arms and the guns: the upper body's animation, turned toward the aim target while the character aims; where
// the guns are held (at the gun bones of the animation, their muzzles at the weapon's projectile offset, and while
// the character aims or dodges both pointing at the aim target), where the arsenal places its weapon sets; and the
// weapon in hand: its change, its crosshair, its shooting speed and its zoom.

#include "characters/X_Character.h"

#include "characters/X_AimSetup.h"
#include "characters/X_CharacterAnimator.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "shareddb/X_SharedDBSkeleton.h"
#include "shareddb/X_SharedDBSkin.h"
#include "shareddb/X_SharedDBWeapon.h"
#include "weapons/X_WeaponArsenal.h"

#include "O_Profile.h"
#include "P_BaseObject.h"

#include <algorithm>

namespace {

using AimingV3 = M_Vector3Template<float>;
using AimingM3 = M_Matrix3Template<float>;

// Below this the aim gives no side axis (the muzzle on the target, or the aim along the gun's up).
constexpr float kAimingSmallestSide = 1e-12f;

// The gun's rotation pointing its z axis from the muzzle at the target, its y axis as near the body's up as that
// allows; false, leaving the rotation alone, when the two give no side.
bool aimingPointGun(AimingM3& rotation, const AimingV3& forward, const AimingV3& up)
{
    const AimingV3 side = up.cross(forward);
    if (side.dot(side) < kAimingSmallestSide) {
        return false;
    }
    rotation.row[0] = side;
    rotation.row[1] = forward.cross(side);
    rotation.row[2] = forward;
    rotation.orthonormalize();
    return true;
}

} // namespace

void X_Character::updateUpperBody(const X_TimeUpdate& step, float remaining)
{
    const O_Profile section("Char.UpperB");
    if (m_animator) {
        if (m_properties.isShootDodging()) {
            blendDodgeAnimations(step, remaining, true);
        } else if (!m_properties.isAiming() || !m_aimSetup) {
            if (m_aimSetup) {
                m_aimSetup->resetAim();
            }
            m_animator->advanceUpperBody(step, remaining, 1.0f, 0, 0);
        } else {
            // The aim points in the frame the bones are posed in: the mesh hangs below the capsule's centre.
            const M43& world = getMatrix();
            M43 intoMesh(world.R, world.transformPoint(getCameraTargetOffset()));
            intoMesh.invert();
            const int weaponID = m_properties.getCurrentWeaponID();
            m_aimSetup->computeAim(intoMesh.transformPoint(m_aimTarget), weaponID);
            m_animator->advanceUpperBody(step, remaining, m_aimSetup->getBlendWeight(),
                                         m_aimSetup->getAimAnimation(), 0);

            // The animation has moved the bones: the pivot turns the gun the rest of the way sideways.
            const X_SharedDBWeapon* weapon = m_weaponArsenal ? m_weaponArsenal->getWeapon(weaponID) : nullptr;
            m_aimSetup->applyCorrection(step, intoMesh.transformPoint(m_aimTarget),
                                        m_properties.useTwoHandedAnimations(),
                                        weapon ? weapon->getSidewaysAimingMultiplier() : 0.0f);
            if (P_BaseObject* pivot = m_aimSetup->getCorrectedBone()) {
                M43 local = pivot->getLocalTransform();
                local.R = m_aimSetup->getCorrection() * local.R;
                pivot->setLocalTransform(local);
                pivot->invalidateMatrices();
            }
        }
    }
    // Without a weapon in hand there is nothing to dodge with.
    const X_SharedDBWeapon* active = m_weaponArsenal ? m_weaponArsenal->getActiveWeapon() : nullptr;
    m_properties.setShootDodgeAllowed(active && active->isShootDodgeAllowed());
}

void X_Character::updateWeapons(const X_TimeUpdate& timeUpdate)
{
    if (!m_weaponsNeedUpdate) {
        return;
    }
    m_weaponsNeedUpdate = false;
    const X_SharedDBWeapon* weapon = m_weaponArsenal ? m_weaponArsenal->getActiveWeapon() : nullptr;
    if (!weapon || !m_skeleton) {
        return;
    }
    const O_Profile section("Weapons");
    M43 right;
    M43 left;
    getBoneTransform(m_skeleton->getRightHandGunBone().c_str(), right, false);
    getBoneTransform(m_skeleton->getLeftHandGunBone().c_str(), left, false);
    const bool dual = weapon->usesMultipleGunBones();
    if (dual) {
        left.t += M3::rotate(m_skeleton->getLeftHandWeaponOffset(), left.R);
    }
    m_weaponArsenal->setGunOffsets(right, left);

    const M43& world = getMatrix();
    const V3& muzzle = weapon->getProjectileOffset();
    const V3 rightMuzzle = world.transformPoint(right.t + M3::rotate(muzzle, right.R));
    const V3 leftMuzzle = world.transformPoint(left.t + M3::rotate(muzzle, left.R));
    const M3 axes = getRoom() ? *getRoomAxes() : M3();

    // As the animation holds them, in the level's common axes.
    M43 rightGun(right.R * world.R * axes, rightMuzzle);
    M43 leftGun(left.R * world.R * axes, leftMuzzle);
    const V3& target = m_has2DAimTarget ? m_2DAimTarget : m_aimTarget;
    if (m_properties.isAiming() || m_properties.isShootDodging()) {
        // The aim's up: the local aim vector turned down a right angle about x.
        const V3 aim = m_aimSetup ? m_aimSetup->getAimDirection() : V3(0.0f, 0.0f, 1.0f);
        const V3 up = M3::rotate(M3::rotate(V3(aim.x, aim.z, -aim.y), world.R), axes);
        aimingPointGun(rightGun.R, M3::rotate(target - rightMuzzle, axes), up);
        aimingPointGun(leftGun.R, M3::rotate(target - leftMuzzle, axes), up);
    }
    m_weaponArsenal->update(timeUpdate, *this, rightGun, leftGun);

    if (m_drawAimDebugLines) {
        m_drawAimDebugLines = false;
        if (X_LevelRuntimeRoom* room = getRoom()) {
            const G_Color colour(0, 96, 0, 255);
            room->addDebugLine(rightMuzzle, target, colour);
            if (dual) {
                room->addDebugLine(leftMuzzle, target, colour);
            }
        }
    }
}

void X_Character::selectWeapon(int weaponID)
{
    if (!m_weaponArsenal) {
        return;
    }
    releaseWeapon();
    m_weaponArsenal->selectWeapon(weaponID);
    setUpCrosshair();
}

void X_Character::releaseWeapon()
{
    if (m_weaponArsenal) {
        m_weaponArsenal->removeAllSounds();
        m_weaponArsenal->releaseWeaponMeshes();
        m_weaponArsenal->releaseCrosshairMesh();
    }
    // The crosshair's mesh was the arsenal's: in a room or not, it must not be drawn after it went back.
    m_crosshair.setMesh(nullptr);
}

void X_Character::applyWeaponChange()
{
    if (!m_properties.hasWeaponChanged()) {
        return;
    }
    selectWeapon(m_properties.getCurrentWeaponID());
    const X_SharedDBWeapon* weapon = m_weaponArsenal ? m_weaponArsenal->getActiveWeapon() : nullptr;
    m_properties.setUseTwoHandedBoneGroups(weapon && weapon->hasTwoHandedBones());
    m_properties.setUseTwoHandedAnimations(weapon && weapon->hasTwoHandedAnimation());
    m_properties.setWeaponChanged(false);
    updateShootingSpeed();
}

void X_Character::setSlowMotionFactor(float factor)
{
    m_slowMotionFactor = factor;
    updateShootingSpeed();
}

void X_Character::updateShootingSpeed()
{
    if (hasArtificialInput() || !m_skin || !m_weaponArsenal) {
        return;
    }
    const X_SharedDBWeapon* weapon = m_weaponArsenal->getActiveWeapon();
    if (!weapon) {
        return;
    }
    const float previous = m_properties.getShootingFrequencyMultiplier();
    const float share = std::clamp(weapon->getShootingFrequencyMultiplier(), 0.0f, 1.0f);
    const float skin = m_skin->getShootingFrequencyMultiplier();
    const float slowdown = m_slowMotionFactor > 0.0f ? m_slowMotionFactor : 1.0f;
    const float multiplier = skin + (skin / slowdown - skin) * share;
    m_properties.setShootingFrequencyMultiplier(multiplier);
    // The shot under way keeps its share of the way to its next event.
    const float eventTime = m_input.getEventTime();
    if (eventTime > 0.0f) {
        m_input.setEventTime(multiplier != 0.0f ? eventTime * previous / multiplier : 0.0f);
    }
}

float X_Character::getWeaponFOVMultiplier() const
{
    const X_SharedDBWeapon* weapon = m_weaponArsenal ? m_weaponArsenal->getActiveWeapon() : nullptr;
    return weapon ? weapon->getFOVMultiplier() : 1.0f;
}
