/*
 * Fills a record of character settings from one script block, using a single table that pairs each
 * key with a member. The constructor resets, checks the block count and then parses; reset walks
 * the same table, and clear goes through reset. A setting without a row is neither read nor reset,
 * so a new one needs a row as well as its field.
 */
#include "settings/Duskfall_CharacterConfig.h"

#include "settings/Duskfall_ConfigTable.h"

#include "O_Script.h"

std::span<const Duskfall_ConfigKey<Duskfall_CharacterConfig>> Duskfall_CharacterConfig::keys()
{
    using R = Duskfall_CharacterConfig;
    constexpr unsigned kText = 260;
    // Static because the returned span points into the array, which must outlive the call. The
    // rows give no initial value, so reset sets each float to 0. The two CharacterOriented rows
    // read a number into a bool, so 2 in the file gives true.
    static constexpr Duskfall_ConfigKey<R> kKeys[] = {
        {"FallingThresholdVelocity", &R::m_fallingThresholdVelocity, O_Script::t_float},
        {"LandingThresholdVelocity", &R::m_landingThresholdVelocity, O_Script::t_float},
        {"TurningThresholdValue", &R::m_turningThresholdValue, O_Script::t_float},
        {"MaximumSteepnessAngle", &R::m_maximumSteepnessAngle, O_Script::t_float},
        {"MaximumDragDownAngle", &R::m_maximumDragDownAngle, O_Script::t_float},
        {"CapsuleTopLimit", &R::m_capsuleTopLimit, O_Script::t_float},
        {"CapsuleBottomLimit", &R::m_capsuleBottomLimit, O_Script::t_float},
        {"CapsuleRadiusLimit", &R::m_capsuleRadiusLimit, O_Script::t_float},
        {"AICapsuleRadius", &R::m_aiCapsuleRadius, O_Script::t_float},
        {"UseTriggerAngle", &R::m_useTriggerAngle, O_Script::t_float},
        {"DamageFallingThreshold", &R::m_damageFallingThreshold, O_Script::t_float},
        {"RelativeFallingDamage", &R::m_relativeFallingDamage, O_Script::t_float},
        {"DamageFallingSpeedDeduct", &R::m_damageFallingSpeedDeduct, O_Script::t_float},
        {"FallingDamageExponent", &R::m_fallingDamageExponent, O_Script::t_float},
        {"MinSpeedCharacterCollidesDynamicObject", &R::m_minSpeedCharacterCollidesDynamicObject, O_Script::t_float},
        {"DamageFlashMinimumHitPoints", &R::m_damageFlashMinimumHitPoints, O_Script::t_float},
        {"DamageFlashMinimumColor", &R::m_damageFlashMinimumColor, O_Script::t_hex},
        {"DamageFlashMinimumFadeOutTime", &R::m_damageFlashMinimumFadeOutTime, O_Script::t_float},
        {"DamageFlashMinimumStayInTime", &R::m_damageFlashMinimumStayInTime, O_Script::t_float},
        {"DamageFlashMaximumHitPoints", &R::m_damageFlashMaximumHitPoints, O_Script::t_float},
        {"DamageFlashMaximumColor", &R::m_damageFlashMaximumColor, O_Script::t_hex},
        {"DamageFlashMaximumFadeOutTime", &R::m_damageFlashMaximumFadeOutTime, O_Script::t_float},
        {"DamageFlashMaximumStayInTime", &R::m_damageFlashMaximumStayInTime, O_Script::t_float},
        {"FootShadowFilename", &R::m_footShadowFilename, O_Script::t_string, 0.0f, kText},
        {"FootShadowAlphaFilename", &R::m_footShadowAlphaFilename, O_Script::t_string, 0.0f, kText},
        {"FootShadowRadius", &R::m_footShadowRadius, O_Script::t_float},
        {"FootShadowCharacterOriented", &R::m_footShadowCharacterOriented, O_Script::t_unsigned},
        {"SingleShadowFilename", &R::m_singleShadowFilename, O_Script::t_string, 0.0f, kText},
        {"SingleShadowAlphaFilename", &R::m_singleShadowAlphaFilename, O_Script::t_string, 0.0f, kText},
        {"SingleShadowRadius", &R::m_singleShadowRadius, O_Script::t_float},
        {"SingleShadowCharacterOriented", &R::m_singleShadowCharacterOriented, O_Script::t_unsigned},
    };
    // Stops the build when a row's format does not suit its member, or when a text row is left
    // with capacity 0.
    static_assert(isConsistent(kKeys));
    return kKeys;
}

Duskfall_CharacterConfig::Duskfall_CharacterConfig(O_Script& script)
{
    reset();
    // Must follow reset, which lowers the flag. A throw further down ends construction, so no
    // object is left that shows the flag without its values.
    m_loaded = true;
    // The parse reads only the first block of that name, so a second one has to be caught here.
    Duskfall_ConfigReader::checkBlock(script, "character");
    parseConfigKeys(script, *this, keys(), "character");
}

void Duskfall_CharacterConfig::reset()
{
    resetConfigKeys(*this, keys());
    m_loaded = false;
}

void Duskfall_CharacterConfig::clear()
{
    // Only the constructor raises the flag, so a second clear finds it down and does nothing.
    if (m_loaded) {
        reset();
    }
}
