/*
 * Keeps the values of one skeleton file in memory and hands them out through inline getters, while
 * the constructor does all the reading. The four bone lists share one array indexed by the private
 * BoneList enum, and their public accessors are thin wrappers around count and bone. Strings and
 * vectors are returned by reference into the object, so a caller's reference lasts no longer than
 * the skeleton. The container loads a directory of skeletons when it is constructed and reports
 * itself resolved until it is unloaded.
 */
#pragma once

// Skeletons: the bone structure that drives a family of skins: the upper- and lower-body bone lists for one-
// and two-handed weapons, the gun and aiming bones, the look-at and shadow bones, the aiming, camera and
// listener offsets, the dead-body values and the skeleton's animation set. One file per skeleton in
// "Skeletons"; skins name their skeleton, and the skin container merges its animation set into theirs.

#include "shareddb/X_SharedDBFileDefinition.h"
#include "shareddb/X_SharedDBTemplate.h"

#include "M_Vector3Template.h"
#include "O_String.h"

#include <memory>

// A declaration is enough here because the class holds the set only through a unique_ptr; the
// destructor is therefore defined in the .cpp.
class X_SharedDBAnimationSet;

class X_SharedDBSkeleton final : public X_SharedDBFileDefinition
{
public:
    // fileName: in the "Skeletons" directory, which is current. Throws the script's and the animation set's
    // errors (a bone list needs 1 to 31 blocks).
    explicit X_SharedDBSkeleton(const std::os& fileName);
    // Must stay out of line: defaulting it here would need the complete animation set type in each
    // file that destroys a skeleton.
    ~X_SharedDBSkeleton();

    // The skeleton keeps ownership. The pointer is not null, since the constructor either creates
    // the set or throws. It is not const, so a change made through it reaches later merges into
    // skins.
    X_SharedDBAnimationSet* getAnimationSet() const { return m_animationSet.get(); }

    // 0 <= i < the list's count; lists keep the order of their blocks.
    int getOneHandedUpperBodyBoneCount() const { return count(kOneHandedUpper); }
    const std::os& getOneHandedUpperBodyBone(int i) const { return bone(kOneHandedUpper, i); }
    int getTwoHandedUpperBodyBoneCount() const { return count(kTwoHandedUpper); }
    const std::os& getTwoHandedUpperBodyBone(int i) const { return bone(kTwoHandedUpper, i); }
    int getOneHandedLowerBodyBoneCount() const { return count(kOneHandedLower); }
    const std::os& getOneHandedLowerBodyBone(int i) const { return bone(kOneHandedLower, i); }
    int getTwoHandedLowerBodyBoneCount() const { return count(kTwoHandedLower); }
    const std::os& getTwoHandedLowerBodyBone(int i) const { return bone(kTwoHandedLower, i); }

    const std::os& getRightHandGunBone() const { return m_rightHandGunBone; }
    const std::os& getLeftHandGunBone() const { return m_leftHandGunBone; }
    const std::os& getOneHandedAimingPivotBone() const { return m_oneHandedAimingPivotBone; }
    const std::os& getTwoHandedAimingPivotBone() const { return m_twoHandedAimingPivotBone; }

    // Passed on in the file's unit; unlike the look-at limits, this angle is not converted to
    // radians.
    float getLeaningAngleWhileRunning() const { return m_leaningAngleWhileRunning; }
    float getLeaningSpeedWhileRunning() const { return m_leaningSpeedWhileRunning; }
    const M_Vector3Template<float>& getDefaultAimingPointOffset() const { return m_defaultAimingPointOffset; }
    const M_Vector3Template<float>& getCrouchingAimingPointOffset() const { return m_crouchingAimingPointOffset; }
    const M_Vector3Template<float>& getShootDodgingAimingPointOffset() const { return m_shootDodgingAimingPointOffset; }
    const M_Vector3Template<float>& getDefaultCameraPointOffset() const { return m_defaultCameraPointOffset; }
    const M_Vector3Template<float>& getCrouchingCameraPointOffset() const { return m_crouchingCameraPointOffset; }
    const M_Vector3Template<float>& getShootDodgingCameraPointOffset() const { return m_shootDodgingCameraPointOffset; }
    const M_Vector3Template<float>& getSoundListenerPointOffset() const { return m_soundListenerPointOffset; }
    // (0,0,0) when the file gives no offset, so callers can add it without a test.
    const M_Vector3Template<float>& getLeftHandWeaponOffset() const { return m_leftHandWeaponOffset; }
    const std::os& getAutoAimTargetBoneName() const { return m_autoAimTargetBoneName; }
    const std::os& getLookAtBoneName() const { return m_lookAtBoneName; }
    const std::os& getLookAtPivotBoneName() const { return m_lookAtPivotBoneName; }
    float getLookAtHorizontalLimit() const { return m_lookAtHorizontalLimit; } // radians
    float getLookAtVerticalLimit() const { return m_lookAtVerticalLimit; }     // radians
    float getLookAtBlendTime() const { return m_lookAtBlendTime; }
    const std::os& getRightShadowBoneName() const { return m_rightShadowBoneName; }
    const std::os& getLeftShadowBoneName() const { return m_leftShadowBoneName; }
    const std::os& getAIAimingTargetBoneName() const { return m_aiAimingTargetBoneName; }
    const std::os& getDeadBodyMidpointBoneName() const { return m_deadBodyMidpointBoneName; }
    float getDeadBodyCapsuleRadiusMultiplier() const { return m_deadBodyCapsuleRadiusMultiplier; }
    float getDeadBodyCapsuleHeightMultiplier() const { return m_deadBodyCapsuleHeightMultiplier; }
    // The three death-angle bone names below are read whether or not this is set, so test the flag
    // rather than looking for an empty name.
    bool isDeathAngleAdjustingEnabled() const { return m_deathAngleAdjustingEnabled; }
    const std::os& getDeathAngleHeadBoneName() const { return m_deathAngleHeadBoneName; }
    const std::os& getDeathAngleLeftFootBoneName() const { return m_deathAngleLeftFootBoneName; }
    const std::os& getDeathAngleRightFootBoneName() const { return m_deathAngleRightFootBoneName; }

private:
    // Index into m_boneLists and into the block name table of the .cpp. A new list needs an
    // enumerator before kBoneListCount, a name at the same position in that table and a row in the
    // constructor's block check; otherwise the reading loop would run past the table.
    enum BoneList
    {
        kOneHandedUpper,
        kTwoHandedUpper,
        kOneHandedLower,
        kTwoHandedLower,
        // Not a list but the number of lists: with enumerators 0 to 3 before it, its value is 4,
        // which sizes the array and bounds the loop.
        kBoneListCount
    };
    // The size is narrowed to int to suit the int indices of the public accessors; the block check
    // holds each list to 31 names, so nothing is lost.
    int count(BoneList list) const { return static_cast<int>(m_boneLists[list].size()); }
    // The index is not checked here, so callers must stay below the matching count. A negative i
    // would turn into a huge unsigned index.
    const std::os& bone(BoneList list, int i) const { return m_boneLists[list][static_cast<std::size_t>(i)]; }
    // Called once, at the end of the constructor, on the script the base class holds.
    void readAttributes(O_Script& script);

    std::unique_ptr<X_SharedDBAnimationSet> m_animationSet;
    // One vector per BoneList value, each with 1 to 31 names once construction succeeds.
    std::ov<std::os> m_boneLists[kBoneListCount];
    std::os m_rightHandGunBone;
    std::os m_leftHandGunBone;
    std::os m_oneHandedAimingPivotBone;
    std::os m_twoHandedAimingPivotBone;
    float m_leaningAngleWhileRunning = 0;
    float m_leaningSpeedWhileRunning = 0;
    M_Vector3Template<float> m_defaultAimingPointOffset;
    M_Vector3Template<float> m_crouchingAimingPointOffset;
    M_Vector3Template<float> m_shootDodgingAimingPointOffset;
    M_Vector3Template<float> m_defaultCameraPointOffset;
    M_Vector3Template<float> m_crouchingCameraPointOffset;
    M_Vector3Template<float> m_shootDodgingCameraPointOffset;
    M_Vector3Template<float> m_soundListenerPointOffset;
    M_Vector3Template<float> m_leftHandWeaponOffset;
    std::os m_autoAimTargetBoneName;
    std::os m_lookAtBoneName;
    std::os m_lookAtPivotBoneName;
    // Both limits are stored in radians although the file gives degrees; readAttributes converts
    // them once, so users must not convert again.
    float m_lookAtHorizontalLimit = 0;
    float m_lookAtVerticalLimit = 0;
    float m_lookAtBlendTime = 0;
    std::os m_rightShadowBoneName;
    std::os m_leftShadowBoneName;
    std::os m_aiAimingTargetBoneName;
    std::os m_deadBodyMidpointBoneName;
    float m_deadBodyCapsuleRadiusMultiplier = 0;
    float m_deadBodyCapsuleHeightMultiplier = 0;
    bool m_deathAngleAdjustingEnabled = false;
    std::os m_deathAngleHeadBoneName;
    std::os m_deathAngleLeftFootBoneName;
    std::os m_deathAngleRightFootBoneName;
};

// Owns no state beyond the base container except the resolved flag. The skin container looks
// skeletons up in it by name, so it has to be loaded before the skins.
class X_SharedDBSkeletonContainer final : public X_SharedDBTemplate<X_SharedDBSkeleton>
{
public:
    // Either every skeleton loads or the constructor throws and no container exists.
    explicit X_SharedDBSkeletonContainer(const std::os& directory);

    void unload();
    bool isResolved() const { return m_resolved; }

private:
    // True from the end of the constructor until unload.
    bool m_resolved = false;
};
