#pragma once

// The plain record of a character's current state that the character, its input chain, the crosshair, the
// projectiles, the AI and the game mode read and write each frame: health, the dying, wounded, airborne and
// falling state, the shoot-dodge and slow-motion flags, weapon IDs, idle and death animations, the AI tuning
// values and a few one-frame requests. Setters store what they are given: range rules belong to the callers.
// The character owns it by value; the others keep plain pointers. Main thread only.

#include "M_Matrix4x3Template.h"
#include "M_Vector3Template.h"

#include <array>
#include <cstdint>

class O_MemoryFile;

class X_CharacterProperties
{
public:
    static constexpr int kDodgeSectors = 8; // 45 degrees of heading each, sector 0 from heading 0
    static constexpr unsigned kChunk = 0;
    static constexpr unsigned kChunkVersion = 5;

    X_CharacterProperties();
    ~X_CharacterProperties();
    X_CharacterProperties(const X_CharacterProperties&) = default;
    X_CharacterProperties& operator=(const X_CharacterProperties&) = default;

    // Every field to its starting value, the initialised flag cleared.
    void reset();
    void init();
    // Resets only an initialised record.
    void deinit();
    bool isInitialized() const { return m_initialized; }

    // Chunk 0, version 5. load reads versions 1 to 5; what an older version lacks keeps its value, except the
    // dodge sectors of versions 1 and 2, which are spread from the four stored (sector 2k and 2k + 1 from
    // entry k). selectingWeapon is false after every load. Version 0 or above 5, or a short chunk, throws
    // X_CharacterException_Version naming file, byte and version; a number or index no running game writes throws
    // X_CharacterException_BadVector naming its byte and value; either leaves the record as it was.
    void save(O_MemoryFile& file) const;
    void load(O_MemoryFile& file);
    // The record's debug dump, through X_Dump.
    void dump() const;

    bool isInputVisualizationOn() const { return m_inputVisualization; }
    void setInputVisualization(bool on) { m_inputVisualization = on; }
    // Kept by the character input from the classes of the animations it starts.
    bool isActivationGroup1() const { return m_activationGroup1; }
    void setActivationGroup1(bool on) { m_activationGroup1 = on; }
    bool isActivationGroup2() const { return m_activationGroup2; }
    void setActivationGroup2(bool on) { m_activationGroup2 = on; }
    bool isActivationGroup3() const { return m_activationGroup3; }
    void setActivationGroup3(bool on) { m_activationGroup3 = on; }
    bool isGettingDamage() const { return m_gettingDamage; }
    void setGettingDamage(bool on) { m_gettingDamage = on; }
    bool triggersDamageAnimation() const { return m_triggersDamageAnimation; }
    void setTriggersDamageAnimation(bool on) { m_triggersDamageAnimation = on; }
    bool isDyingOrDead() const { return m_dyingOrDead; }
    void setDyingOrDead(bool on) { m_dyingOrDead = on; }
    // Locked in an action: the player cannot leave for the menu meanwhile. Saved, but nothing of the character
    // sets it; scripts and tests do.
    bool isActionLocked() const { return m_reservedFlagA; }
    void setActionLocked(bool on) { m_reservedFlagA = on; }
    bool isWounded() const { return m_wounded; }
    void setWounded(bool on) { m_wounded = on; }
    bool isAiming() const { return m_aiming; }
    void setAiming(bool on) { m_aiming = on; }
    // Radians, copied from the aim set-up every frame.
    float getAimPitch() const { return m_aimPitch; }
    void setAimPitch(float pitch) { m_aimPitch = pitch; }
    const M_Matrix4x3Template<float>& getWorldTransform() const { return m_worldTransform; }
    void setWorldTransform(const M_Matrix4x3Template<float>& transform) { m_worldTransform = transform; }
    bool isAirborne() const { return m_airborne; }
    void setAirborne(bool on) { m_airborne = on; }
    bool isFalling() const { return m_falling; }
    void setFalling(bool on) { m_falling = on; }
    bool playsLandingAnimation() const { return m_playLandingAnimation; }
    void setPlayLandingAnimation(bool on) { m_playLandingAnimation = on; }
    bool isShootDodgeAllowed() const { return m_shootDodgeAllowed; }
    void setShootDodgeAllowed(bool on) { m_shootDodgeAllowed = on; }
    bool canCrossfadeToShootDodge() const { return m_canCrossfadeToShootDodge; }
    void setCanCrossfadeToShootDodge(bool on) { m_canCrossfadeToShootDodge = on; }
    bool canEndShootDodge() const { return m_canEndShootDodge; }
    void setCanEndShootDodge(bool on) { m_canEndShootDodge = on; }
    bool isShootDodging() const { return m_shootDodging; }
    void setShootDodging(bool on) { m_shootDodging = on; }
    // sector: 0 to 7.
    std::uint32_t getDodgeDirectionAnimation(int sector) const { return m_dodgeDirectionAnimations[sector]; }
    void setDodgeDirectionAnimation(int sector, std::uint32_t animation)
    {
        m_dodgeDirectionAnimations[sector] = animation;
    }
    // Radians, 0 to 2 pi as the character keeps it.
    float getHeading() const { return m_heading; }
    void setHeading(float heading) { m_heading = heading; }
    float getShootDodgeBlend() const { return m_shootDodgeBlend; }
    void setShootDodgeBlend(float blend) { m_shootDodgeBlend = blend; }

    // Enough slow motion is left for a shoot-dodge; written every frame by the game mode.
    bool isSlowMotionAvailable() const { return m_slowMotionAvailable; }
    void setSlowMotionAvailable(bool on) { m_slowMotionAvailable = on; }
    // A shoot-dodge began: the game mode counts it, charges the slow-motion supply and clears it.
    bool isSlowMotionDrain() const { return m_slowMotionDrain; }
    void setSlowMotionDrain(bool on) { m_slowMotionDrain = on; }
    // The character asked for slow motion: the game mode answers and clears it every frame.
    bool isSlowMotionRequested() const { return m_slowMotionRequest; }
    void setSlowMotionRequest(bool on) { m_slowMotionRequest = on; }

    // Something usable (a trigger, a door) is at hand: the use control serves it, not the sniper zoom.
    bool canUse() const { return m_canUse; }
    void setCanUse(bool on) { m_canUse = on; }
    bool canLookAt() const { return m_canLookAt; }
    void setCanLookAt(bool on) { m_canLookAt = on; }
    float getCrouchingRatio() const { return m_crouchingRatio; }
    void setCrouchingRatio(float ratio) { m_crouchingRatio = ratio; }
    bool useTwoHandedAnimations() const { return m_useTwoHandedAnimations; }
    void setUseTwoHandedAnimations(bool on) { m_useTwoHandedAnimations = on; }
    bool useTwoHandedBoneGroups() const { return m_useTwoHandedBoneGroups; }
    void setUseTwoHandedBoneGroups(bool on) { m_useTwoHandedBoneGroups = on; }
    bool hasWeaponChanged() const { return m_weaponChanged; }
    void setWeaponChanged(bool on) { m_weaponChanged = on; }
    int getCurrentWeaponID() const { return m_currentWeaponID; }
    void setCurrentWeaponID(int id) { m_currentWeaponID = id; }
    int getNextWeaponID() const { return m_nextWeaponID; }
    void setNextWeaponID(int id) { m_nextWeaponID = id; }
    // The player cycles through the weapons without having chosen yet.
    bool isSelectingWeapon() const { return m_selectingWeapon; }
    void setSelectingWeapon(bool on) { m_selectingWeapon = on; }
    bool isWeaponActivationRequested() const { return m_weaponActivationRequest; }
    void setWeaponActivationRequest(bool on) { m_weaponActivationRequest = on; }
    // Absolute, not a fraction of the maximum.
    float getHealth() const { return m_health; }
    void setHealth(float health) { m_health = health; }
    bool sendsOnActivateMessages() const { return m_sendOnActivateMessages; }
    void setSendOnActivateMessages(bool on) { m_sendOnActivateMessages = on; }
    float getShootingFrequencyMultiplier() const { return m_shootingFrequencyMultiplier; }
    void setShootingFrequencyMultiplier(float multiplier) { m_shootingFrequencyMultiplier = multiplier; }

    float getAIAimingSpeed() const { return m_aiAimingSpeed; }
    void setAIAimingSpeed(float value) { m_aiAimingSpeed = value; }
    float getAITurnLeftRightSpeed() const { return m_aiTurnLeftRightSpeed; }
    void setAITurnLeftRightSpeed(float value) { m_aiTurnLeftRightSpeed = value; }
    float getAIAimUpDownSpeed() const { return m_aiAimUpDownSpeed; }
    void setAIAimUpDownSpeed(float value) { m_aiAimUpDownSpeed = value; }
    float getAIAimingSpeedCone() const { return m_aiAimingSpeedCone; }
    void setAIAimingSpeedCone(float value) { m_aiAimingSpeedCone = value; }
    float getAIVisualPerceivingRadius() const { return m_aiVisualPerceivingRadius; }
    void setAIVisualPerceivingRadius(float value) { m_aiVisualPerceivingRadius = value; }
    float getAIGeneralPerceivingRadius() const { return m_aiGeneralPerceivingRadius; }
    void setAIGeneralPerceivingRadius(float value) { m_aiGeneralPerceivingRadius = value; }
    float getAIActivationReactionTime() const { return m_aiActivationReactionTime; }
    void setAIActivationReactionTime(float value) { m_aiActivationReactionTime = value; }
    float getAIShootingCone() const { return m_aiShootingCone; }
    void setAIShootingCone(float value) { m_aiShootingCone = value; }
    bool isAIActive() const { return m_aiActive; }
    void setAIActive(bool on) { m_aiActive = on; }

    // Another character aims at this one: an ally, an enemy. Cleared for every character at the start of the
    // characters' update, set again by those who aim during it.
    bool isAllyAiming() const { return m_allyAiming; }
    void setAllyAiming(bool on) { m_allyAiming = on; }
    bool isEnemyAiming() const { return m_enemyAiming; }
    void setEnemyAiming(bool on) { m_enemyAiming = on; }
    bool isUpdateRequired() const { return m_updateRequired; }
    void setUpdateRequired(bool on) { m_updateRequired = on; }
    // 0 stand, 1 to 4 a custom idle.
    int getIdleAnimation() const { return m_idleAnimation; }
    void setIdleAnimation(int animation) { m_idleAnimation = animation; }
    bool isCustomIdle() const { return m_customIdle; }
    void setCustomIdle(bool on) { m_customIdle = on; }
    int getDeathAnimation() const { return m_deathAnimation; }
    void setDeathAnimation(int animation) { m_deathAnimation = animation; }
    // The unit direction of the last hit.
    const M_Vector3Template<float>& getHitImpulse() const { return m_hitImpulse; }
    void setHitImpulse(const M_Vector3Template<float>& impulse) { m_hitImpulse = impulse; }
    // -1: none asked for.
    int getSelectedWeaponID() const { return m_selectedWeaponID; }
    void setSelectedWeaponID(int id) { m_selectedWeaponID = id; }

private:
    // Calls visit for every saved field in chunk order, as far as the version holds them: visit(field) for a flag or
    // an ID, visit(field, what) or visit(field, what, range) for a number, visit(field, what, first, last) for an
    // index of a known table.
    template <class Record, class Visit> static void visitSaved(Record& record, unsigned version, Visit visit);

    bool m_initialized;
    bool m_inputVisualization;
    bool m_activationGroup1;
    bool m_activationGroup2;
    bool m_activationGroup3;
    bool m_gettingDamage;
    bool m_triggersDamageAnimation;
    bool m_dyingOrDead;
    bool m_reservedFlagA;
    bool m_wounded;
    bool m_aiming;
    float m_aimPitch;
    M_Matrix4x3Template<float> m_worldTransform;
    bool m_airborne;
    bool m_falling;
    bool m_playLandingAnimation;
    bool m_reservedFlagB; // saved and loaded, nothing else
    bool m_shootDodgeAllowed;
    bool m_canCrossfadeToShootDodge;
    bool m_canEndShootDodge;
    bool m_shootDodging;
    std::array<std::uint32_t, kDodgeSectors> m_dodgeDirectionAnimations;
    float m_heading;
    float m_shootDodgeBlend;
    bool m_slowMotionAvailable;
    bool m_slowMotionDrain;
    bool m_slowMotionRequest;
    bool m_canUse;
    bool m_canLookAt;
    float m_crouchingRatio;
    bool m_useTwoHandedAnimations;
    bool m_useTwoHandedBoneGroups;
    bool m_weaponChanged;
    int m_currentWeaponID;
    int m_nextWeaponID;
    bool m_selectingWeapon;
    bool m_weaponActivationRequest;
    float m_health;
    bool m_sendOnActivateMessages;
    float m_shootingFrequencyMultiplier;
    float m_aiAimingSpeed;
    float m_aiTurnLeftRightSpeed;
    float m_aiAimUpDownSpeed;
    float m_aiAimingSpeedCone;
    float m_aiVisualPerceivingRadius;
    float m_aiGeneralPerceivingRadius;
    float m_aiActivationReactionTime;
    float m_aiShootingCone;
    bool m_aiActive;
    bool m_allyAiming;
    bool m_enemyAiming;
    bool m_updateRequired;
    int m_idleAnimation;
    bool m_customIdle;
    int m_deathAnimation;
    M_Vector3Template<float> m_hitImpulse;
    int m_selectedWeaponID;
};
