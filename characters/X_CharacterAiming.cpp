// Where the guns are held: at the gun bones of the animation, their muzzles at the weapon's projectile offset, and
// while the character aims or dodges both pointing at the aim target. The arsenal places its weapon sets there.

#include "characters/X_Character.h"

#include "characters/X_AimSetup.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "shareddb/X_SharedDBSkeleton.h"
#include "shareddb/X_SharedDBWeapon.h"
#include "weapons/X_WeaponArsenal.h"

#include "O_Profile.h"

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
