#pragma once

// The character block of the settings, as every character's set-up reads it. The game mode fills it from the
// settings file once and hands the same record to each character, so characters/ needs nothing of app/.

#include <cstdint>

struct X_CharacterConfig
{
    // The flash the HUD shows when the character is hit: the weakest hit that shows one and the hit at which it
    // is at its strongest, with the colour (four 8-bit components) and the seconds it stays and fades.
    struct DamageFlash
    {
        float hitPoints = 0.0f;
        std::uint32_t color = 0;
        float fadeOutTime = 0.0f;
        float stayInTime = 0.0f;
    };

    float fallingThresholdVelocity = 0.0f;
    float landingThresholdVelocity = 0.0f;
    // The largest capsule a skin may give its character; equality passes.
    float capsuleTopLimit = 0.0f;
    float capsuleBottomLimit = 0.0f;
    float capsuleRadiusLimit = 0.0f;
    float useTriggerAngle = 0.0f; // degrees
    float damageFallingThreshold = 0.0f;
    float relativeFallingDamage = 0.0f;
    float damageFallingSpeedDeduct = 0.0f;
    float fallingDamageExponent = 0.0f;
    DamageFlash damageFlashMinimum;
    DamageFlash damageFlashMaximum;
    // The shadows under each character whose skin casts them: 0 none, 1 one under the whole character, 2 one
    // under each foot (the detail the game mode set the shadows up for).
    int shadowDetail = 0;
};
