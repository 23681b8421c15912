#pragma once

// Weapons: the numeric attributes that the weapons, characters, input, AI, camera and HUD read, the weapon's
// animation set and its kept script, from which the weapon factory later reads the meshes ("LOD"), the
// keyframe content of "AnimationSet" and the "Crosshair". One file per weapon in "Weapons". The container sorts
// the weapons by WeaponID, checks that IDs are unique and that weapons sharing an InventoryID share a
// PocketSize, and finds weapons by WeaponID.

#include "shareddb/X_SharedDBException.h"
#include "shareddb/X_SharedDBFileDefinition.h"
#include "shareddb/X_SharedDBTemplate.h"

#include "M_Vector3Template.h"
#include "O_String.h"

#include <map>
#include <memory>

class X_SharedDBAnimationSet;

class X_SharedDBException_SameWeaponID final : public X_SharedDBException
{
};
class X_SharedDBException_InconsistentPocketSize final : public X_SharedDBException
{
};
// A WeaponID or InventoryID below 0: users size arrays by the largest ID and index them by ID.
class X_SharedDBException_NegativeWeaponID final : public X_SharedDBException
{
};

class X_SharedDBWeapon final : public X_SharedDBFileDefinition
{
public:
    // fileName: in the "Weapons" directory, which is current.
    explicit X_SharedDBWeapon(const std::os& fileName);
    ~X_SharedDBWeapon();

    X_SharedDBAnimationSet* getAnimationSet() const { return m_animationSet.get(); } // never null
    bool hasTwoHandedBones() const { return m_twoHandedBones; }
    bool hasTwoHandedAnimation() const { return m_twoHandedAnimation; }
    bool usesMultipleGunBones() const { return m_useMultipleGunBones; }
    bool isShootDodgeAllowed() const { return m_shootDodgeAllowed; }
    bool isAutoAimingAllowed() const { return m_autoAimingAllowed; }
    int getSlotIndex() const { return m_slotIndex; }
    int getInventoryID() const { return m_inventoryID; } // 0 or more
    int getWeaponID() const { return m_weaponID; }       // 0 or more, unique
    int getClipSize() const { return m_clipSize; }
    int getPocketSize() const { return m_pocketSize; }
    int getReloadAmount() const { return m_reloadAmount; } // -1 in the file stands for the clip size
    const M_Vector3Template<float>& getProjectileOffset() const { return m_projectileOffset; }
    float getMaximumShootingFrequency() const { return m_maximumShootingFrequency; } // shots per second
    float getDefaultShootingFrequency() const { return m_defaultShootingFrequency; }
    float getShootingFrequencyMultiplier() const { return m_shootingFrequencyMultiplier; }
    float getSidewaysAimingMultiplier() const { return m_sidewaysAimingMultiplier; }
    bool usesModeSwitchAnimation() const { return m_useModeSwitchAnimation; }
    float getFOVMultiplier() const { return m_fovMultiplier; }
    float getShakeLength() const { return m_shakeLength; }
    float getShakeStrengthX() const { return m_shakeStrengthX; } // scaled by 0.0004 at load
    float getShakeStrengthY() const { return m_shakeStrengthY; }
    float getCrouchingShakeLength() const { return m_crouchingShakeLength; }
    float getCrouchingShakeStrengthX() const { return m_crouchingShakeStrengthX; }
    float getCrouchingShakeStrengthY() const { return m_crouchingShakeStrengthY; }
    bool usesLowerActivationGroup() const { return m_usesLowerActivationGroup; }
    float getCastLength() const { return m_castLength; }
    float getSphereRadius() const { return m_sphereRadius; }
    bool isSmallProjectile() const { return m_smallProjectile; }
    float getScreenSizeMinimum() const { return m_screenSizeMinimum; }
    float getScreenSizeMaximum() const { return m_screenSizeMaximum; }

    static const std::os& getLODBlockName();
    static const std::os& getAnimationSetBlockName();
    static const std::os& getCrosshairBlockName();

private:
    void readAttributes(O_Script& script);
    void readCrosshairAttributes(O_Script& script);

    std::unique_ptr<X_SharedDBAnimationSet> m_animationSet;
    bool m_twoHandedBones = false;
    bool m_twoHandedAnimation = false;
    bool m_useMultipleGunBones = false;
    bool m_shootDodgeAllowed = false;
    bool m_autoAimingAllowed = false;
    int m_slotIndex = 0;
    int m_inventoryID = 0;
    int m_weaponID = 0;
    int m_clipSize = 0;
    int m_pocketSize = 0;
    int m_reloadAmount = 0;
    M_Vector3Template<float> m_projectileOffset;
    float m_maximumShootingFrequency = 0;
    float m_defaultShootingFrequency = 0;
    float m_shootingFrequencyMultiplier = 0;
    float m_sidewaysAimingMultiplier = 0;
    bool m_useModeSwitchAnimation = false;
    float m_fovMultiplier = 0;
    float m_shakeLength = 0;
    float m_shakeStrengthX = 0;
    float m_shakeStrengthY = 0;
    float m_crouchingShakeLength = 0;
    float m_crouchingShakeStrengthX = 0;
    float m_crouchingShakeStrengthY = 0;
    bool m_usesLowerActivationGroup = false;
    float m_castLength = 0;
    float m_sphereRadius = 0;
    bool m_smallProjectile = false;
    float m_screenSizeMinimum = 0;
    float m_screenSizeMaximum = 0;
};

class X_SharedDBWeaponContainer final : public X_SharedDBTemplate<X_SharedDBWeapon>
{
public:
    // Loads every weapon of the directory ("Weapons"), sorts them by WeaponID and checks the IDs and pockets.
    explicit X_SharedDBWeaponContainer(const std::os& directory);

    void unload();
    bool isResolved() const { return m_resolved; }
    // The index of the weapon with that WeaponID; false (index untouched) when there is none.
    bool findIndexByWeaponID(int& index, int weaponID) const;
    int getMaximumWeaponID() const { return m_maximumWeaponID; }       // 0 without weapons
    int getMaximumInventoryID() const { return m_maximumInventoryID; } // 0 without weapons

private:
    void resolve();

    bool m_resolved = false;
    int m_maximumWeaponID = 0;
    int m_maximumInventoryID = 0;
    std::map<int, int> m_weaponIndexMap; // WeaponID -> index in the sorted items
};
