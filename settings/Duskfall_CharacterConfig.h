/*
 * Keeps the values of one parsed block and hands them out through getters that compute nothing.
 * The constructor fills every setting or throws, so a finished object starts out loaded. After
 * that the values change only through reset or clear, which put them back to 0, false or empty and
 * lower the loaded flag; loading again takes a new object.
 */
#pragma once

// Settings of block "character" of globalconfig.txt: movement thresholds, capsule limits, falling damage, the
// screen flash on damage and the two kinds of character shadow. The game mode hands the record to every
// character it creates. Texts hold at most 259 characters.

#include "O_String.h"

#include <span>

// Forward declarations are enough, as the script is taken by reference and the key type appears
// only in the return type of keys(). Users of this header are spared the table header.
class O_Script;
template <class Record> struct Duskfall_ConfigKey;

class Duskfall_CharacterConfig
{
public:
    // Reads block "character"; a failure passes the exception on unchanged.
    explicit Duskfall_CharacterConfig(O_Script& script);
    ~Duskfall_CharacterConfig() = default;
    // Deleting the copy operations also keeps the compiler from adding moves, so the record stays
    // where it was built and is shared by reference or pointer.
    Duskfall_CharacterConfig(const Duskfall_CharacterConfig&) = delete;
    Duskfall_CharacterConfig& operator=(const Duskfall_CharacterConfig&) = delete;

    // Works whether or not the record is loaded, while clear does nothing on one that is not. Both
    // leave the object usable, with getters returning zeros and empty texts.
    void reset();
    void clear();
    // True from the end of construction until the first reset or clear; it tells zeros read from
    // the file from emptied ones.
    bool isLoaded() const { return m_loaded; }

    float getFallingThresholdVelocity() const { return m_fallingThresholdVelocity; }
    float getLandingThresholdVelocity() const { return m_landingThresholdVelocity; }
    float getTurningThresholdValue() const { return m_turningThresholdValue; }
    float getMaximumSteepnessAngle() const { return m_maximumSteepnessAngle; }
    float getMaximumDragDownAngle() const { return m_maximumDragDownAngle; }
    float getCapsuleTopLimit() const { return m_capsuleTopLimit; }
    float getCapsuleBottomLimit() const { return m_capsuleBottomLimit; }
    float getCapsuleRadiusLimit() const { return m_capsuleRadiusLimit; }
    float getAICapsuleRadius() const { return m_aiCapsuleRadius; }
    float getUseTriggerAngle() const { return m_useTriggerAngle; }
    float getDamageFallingThreshold() const { return m_damageFallingThreshold; }
    float getRelativeFallingDamage() const { return m_relativeFallingDamage; }
    float getDamageFallingSpeedDeduct() const { return m_damageFallingSpeedDeduct; }
    float getFallingDamageExponent() const { return m_fallingDamageExponent; }
    float getMinSpeedCharacterCollidesDynamicObject() const { return m_minSpeedCharacterCollidesDynamicObject; }
    float getDamageFlashMinimumHitPoints() const { return m_damageFlashMinimumHitPoints; }
    // Read as hexadecimal, unlike the record's other numbers, and handed on undecoded.
    unsigned getDamageFlashMinimumColor() const { return m_damageFlashMinimumColor; }
    float getDamageFlashMinimumFadeOutTime() const { return m_damageFlashMinimumFadeOutTime; }
    float getDamageFlashMinimumStayInTime() const { return m_damageFlashMinimumStayInTime; }
    float getDamageFlashMaximumHitPoints() const { return m_damageFlashMaximumHitPoints; }
    unsigned getDamageFlashMaximumColor() const { return m_damageFlashMaximumColor; }
    float getDamageFlashMaximumFadeOutTime() const { return m_damageFlashMaximumFadeOutTime; }
    float getDamageFlashMaximumStayInTime() const { return m_damageFlashMaximumStayInTime; }
    // Refers to the record's own string, so it is valid only while the record lives, and its text
    // turns empty after reset or clear. Copy it to keep the name longer.
    const std::os& getFootShadowFilename() const { return m_footShadowFilename; }
    const std::os& getFootShadowAlphaFilename() const { return m_footShadowAlphaFilename; }
    float getFootShadowRadius() const { return m_footShadowRadius; }
    bool getFootShadowCharacterOriented() const { return m_footShadowCharacterOriented; }
    const std::os& getSingleShadowFilename() const { return m_singleShadowFilename; }
    const std::os& getSingleShadowAlphaFilename() const { return m_singleShadowAlphaFilename; }
    float getSingleShadowRadius() const { return m_singleShadowRadius; }
    bool getSingleShadowCharacterOriented() const { return m_singleShadowCharacterOriented; }

private:
    // A member function, since the table takes pointers to private fields that a free function
    // could not name.
    static std::span<const Duskfall_ConfigKey<Duskfall_CharacterConfig>> keys();

    // The initializers match what reset gives, because no row of the table states another initial
    // value; keep the two alike when changing either.
    float m_fallingThresholdVelocity = 0.0f;
    float m_landingThresholdVelocity = 0.0f;
    float m_turningThresholdValue = 0.0f;
    float m_maximumSteepnessAngle = 0.0f;
    float m_maximumDragDownAngle = 0.0f;
    float m_capsuleTopLimit = 0.0f;
    float m_capsuleBottomLimit = 0.0f;
    float m_capsuleRadiusLimit = 0.0f;
    float m_aiCapsuleRadius = 0.0f;
    float m_useTriggerAngle = 0.0f;
    float m_damageFallingThreshold = 0.0f;
    float m_relativeFallingDamage = 0.0f;
    float m_damageFallingSpeedDeduct = 0.0f;
    float m_fallingDamageExponent = 0.0f;
    float m_minSpeedCharacterCollidesDynamicObject = 0.0f;
    float m_damageFlashMinimumHitPoints = 0.0f;
    unsigned m_damageFlashMinimumColor = 0;
    float m_damageFlashMinimumFadeOutTime = 0.0f;
    float m_damageFlashMinimumStayInTime = 0.0f;
    float m_damageFlashMaximumHitPoints = 0.0f;
    unsigned m_damageFlashMaximumColor = 0;
    float m_damageFlashMaximumFadeOutTime = 0.0f;
    float m_damageFlashMaximumStayInTime = 0.0f;
    std::os m_footShadowFilename;
    std::os m_footShadowAlphaFilename;
    float m_footShadowRadius = 0.0f;
    bool m_footShadowCharacterOriented = false;
    std::os m_singleShadowFilename;
    std::os m_singleShadowAlphaFilename;
    float m_singleShadowRadius = 0.0f;
    bool m_singleShadowCharacterOriented = false;
    bool m_loaded = false;
};
