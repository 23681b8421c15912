#pragma once

// Skins: the complete definition of one kind of character: its skeleton, collision capsule, health and
// rewards, AI perception and aiming values, animation set, damage groups, carried items, texture sets and
// texture animations, and the message lines sent when a character of this kind starts and dies. One file per
// skin in "Skins"; the file also holds the character's mesh description ("LOD", "Modifiers"), which the
// character factory reads later from the kept script. The container checks every skeleton and skin item a skin
// names, completes each skin's animation set from its skeleton's, and owns the obligatory animation indices.

#include "shareddb/X_SharedDBException.h"
#include "shareddb/X_SharedDBFileDefinition.h"
#include "shareddb/X_SharedDBTemplate.h"

#include "M_Vector3Template.h"
#include "O_String.h"

#include <cstdint>
#include <memory>

class O_Script;
class X_SharedDBAnimationSet;
class X_SharedDBObligatoryIndices;
class X_SharedDBSkeletonContainer;
class X_SharedDBSkinItemContainer;

class X_SharedDBException_ZeroShootingFrequencyMultiplier final : public X_SharedDBException
{
};
class X_SharedDBException_UnknownSkeleton final : public X_SharedDBException
{
};
class X_SharedDBException_UnknownSkinItem final : public X_SharedDBException
{
};

// One damage group: damage that hits one of its bones is multiplied by the group's multiplier.
class X_SharedDBSkinTarget
{
public:
    // script: locked on a "target" block.
    explicit X_SharedDBSkinTarget(O_Script& script);

    const std::os& getName() const { return m_name; }
    float getMultiplier() const { return m_multiplier; }
    int getBoneCount() const { return static_cast<int>(m_bones.size()); }
    const std::os& getBone(int i) const { return m_bones[static_cast<std::size_t>(i)]; }

private:
    std::os m_name;
    float m_multiplier = 0;
    std::ov<std::os> m_bones;
};

// One skin item that characters of the skin may carry, with its bone, chance and placement.
class X_SharedDBSkinItemAttachment
{
public:
    // script: locked on an "item" block.
    explicit X_SharedDBSkinItemAttachment(O_Script& script);

    const std::os& getName() const { return m_name; }
    float getProbability() const { return m_probability; } // 0 to 1
    const std::os& getAttachBone() const { return m_attachBone; }
    const M_Vector3Template<float>& getOffset() const { return m_offset; }
    const M_Vector3Template<float>& getRotation() const { return m_rotation; }

private:
    std::os m_name;
    float m_probability = 0;
    std::os m_attachBone;
    M_Vector3Template<float> m_offset;
    M_Vector3Template<float> m_rotation;
};

class X_SharedDBSkin final : public X_SharedDBFileDefinition
{
public:
    // fileName: in the "Skins" directory, which is current.
    explicit X_SharedDBSkin(const std::os& fileName);
    ~X_SharedDBSkin();

    const std::os& getSkeletonName() const { return m_skeletonName; }
    float getCapsuleTop() const { return m_capsuleTop; }
    float getCapsuleBottom() const { return m_capsuleBottom; }
    float getCapsuleRadius() const { return m_capsuleRadius; }
    bool isRandomizeTextureSet() const { return m_randomizeTextureSet; }
    float getAirborneSpeed() const { return m_airborneSpeed; }
    std::uint32_t getCanShootDodgeFrame() const { return m_canShootDodgeFrame; }
    std::uint32_t getCanAbortShootDodgeFrame() const { return m_canAbortShootDodgeFrame; }
    std::uint32_t getMaximumHealth() const { return m_maximumHealth; }
    std::uint32_t getWoundedHealth() const { return m_woundedHealth; }
    std::uint32_t getHealthBonusForKiller() const { return m_healthBonusForKiller; }
    float getSlowMotionBonusForKiller() const { return m_slowMotionBonusForKiller; }
    std::uint32_t getWoundedHealthUpperLimit() const { return m_woundedHealthUpperLimit; }
    bool isAutoAimTarget() const { return m_autoAimTarget; }
    float getShootingFrequencyMultiplier() const { return m_shootingFrequencyMultiplier; } // above 0
    bool areShadowsEnabled() const { return m_shadowsEnabled; }
    bool canPlayerSwitchToThisSkin() const { return m_canPlayerSwitchToThisSkin; }
    bool isGiveTimedModeBonusForKiller() const { return m_giveTimedModeBonusForKiller; }

    // Never null; after the container's resolve pass it also holds the skeleton's animations.
    X_SharedDBAnimationSet* getAnimationSet() const { return m_animationSet.get(); }

    // Index arguments: 0 <= i < the matching count.
    int getTargetCount() const { return static_cast<int>(m_targets.size()); }
    const X_SharedDBSkinTarget* getTarget(int i) const { return m_targets[static_cast<std::size_t>(i)].get(); }
    int getItemCount() const { return static_cast<int>(m_items.size()); }
    const X_SharedDBSkinItemAttachment* getItem(int i) const { return m_items[static_cast<std::size_t>(i)].get(); }
    // The texture sets kept under the texture-set limit, at least one when the skin has any.
    int getTextureSetCount() const { return static_cast<int>(m_textureSets.size()); }
    const std::os& getTextureSet(int i) const { return m_textureSets[static_cast<std::size_t>(i)]; }
    int getTextureAnimationCount() const { return static_cast<int>(m_textureAnimationTextures.size()); }
    const std::os& getTextureAnimationTexture(int i) const
    {
        return m_textureAnimationTextures[static_cast<std::size_t>(i)];
    }
    std::uint32_t getTextureAnimationGroup(int i) const
    {
        return m_textureAnimationGroups[static_cast<std::size_t>(i)];
    }
    // Script message lines, kept as text.
    int getOnInitMessageCount() const { return static_cast<int>(m_onInitMessages.size()); }
    const std::os& getOnInitMessage(int i) const { return m_onInitMessages[static_cast<std::size_t>(i)]; }
    int getOnDeathMessageCount() const { return static_cast<int>(m_onDeathMessages.size()); }
    const std::os& getOnDeathMessage(int i) const { return m_onDeathMessages[static_cast<std::size_t>(i)]; }

    // The "AI" block's values; 0 without one.
    float getAimingSpeed() const { return m_ai[0]; }
    float getAimingSpeedCone() const { return m_ai[1]; }
    float getTurnLeftRightSpeed() const { return m_ai[2]; }
    float getAimUpDownSpeed() const { return m_ai[3]; }
    float getVisualPerceivingRadius() const { return m_ai[4]; }
    float getGeneralPerceivingRadius() const { return m_ai[5]; }
    float getActivationReactionTime() const { return m_ai[6]; }
    float getShootingCone() const { return m_ai[7]; }
    float getPerceivingGroupOneRadius() const { return m_ai[8]; }
    float getPerceivingGroupTwoRadius() const { return m_ai[9]; }
    float getPerceivingGroupThreeRadius() const { return m_ai[10]; }
    float getEnemyInterestTime() const { return m_ai[11]; }
    float getActivateOtherCharactersRadius() const { return m_ai[12]; }

    static const std::os& getLODBlockName();
    static const std::os& getModifiersBlockName();

    // Process-wide, no limit (2147483647) until set; the mode switch sets it from "Character Variations"
    // before the database loads. Values below 1 count as 1: a character always has a texture set.
    static void setTextureSetLimit(int limit);
    static int getTextureSetLimit() { return sm_textureSetLimit; }

private:
    static int sm_textureSetLimit;

    void readProperties(O_Script& script);
    void readTextures(O_Script& script);

    std::os m_skeletonName;
    float m_capsuleTop = 0;
    float m_capsuleBottom = 0;
    float m_capsuleRadius = 0;
    bool m_randomizeTextureSet = false;
    float m_airborneSpeed = 0;
    std::uint32_t m_canShootDodgeFrame = 0;
    std::uint32_t m_canAbortShootDodgeFrame = 0;
    std::uint32_t m_maximumHealth = 0;
    std::uint32_t m_woundedHealth = 0;
    std::uint32_t m_healthBonusForKiller = 0;
    float m_slowMotionBonusForKiller = 0;
    std::uint32_t m_woundedHealthUpperLimit = 0;
    bool m_autoAimTarget = false;
    float m_shootingFrequencyMultiplier = 0;
    bool m_shadowsEnabled = false;
    bool m_canPlayerSwitchToThisSkin = false;
    bool m_giveTimedModeBonusForKiller = false;
    std::unique_ptr<X_SharedDBAnimationSet> m_animationSet;
    std::ov<std::unique_ptr<X_SharedDBSkinTarget>> m_targets;
    std::ov<std::unique_ptr<X_SharedDBSkinItemAttachment>> m_items;
    std::ov<std::os> m_textureSets;
    std::ov<std::os> m_textureAnimationTextures;
    std::ov<std::uint32_t> m_textureAnimationGroups;
    std::ov<std::os> m_onInitMessages;
    std::ov<std::os> m_onDeathMessages;
    float m_ai[13] = {};
};

class X_SharedDBSkinContainer final : public X_SharedDBTemplate<X_SharedDBSkin>
{
public:
    // Loads every skin of the directory, then, from the current directory (the database root), the obligatory
    // indices, and checks each skin's skeleton and items. Throws X_SharedDBException_UnknownSkeleton or
    // _UnknownSkinItem for the first skin in container order that names a missing one.
    X_SharedDBSkinContainer(const std::os& directory, const X_SharedDBSkeletonContainer& skeletons,
                            const X_SharedDBSkinItemContainer& skinItems, const std::os& obligatoryIndicesFile);
    ~X_SharedDBSkinContainer() override;

    void unload();
    bool isResolved() const { return m_resolved; }
    const X_SharedDBObligatoryIndices* getObligatoryIndices() const { return m_obligatoryIndices.get(); }

private:
    void resolve(const X_SharedDBSkeletonContainer& skeletons, const X_SharedDBSkinItemContainer& skinItems,
                 const std::os& obligatoryIndicesFile);

    std::unique_ptr<X_SharedDBObligatoryIndices> m_obligatoryIndices;
    bool m_resolved = false;
};
