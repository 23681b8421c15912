#pragma once

// The shadow drawn under every character: one texture with its alpha texture, a radius, and whether it turns
// with the character. Class-wide: the game mode chooses the kind (under the feet, or one under the whole
// character) from the detail settings when it is built and frees it when it goes. Until shadows are drawn the
// class only keeps what it was given. Main thread only.

#include "O_String.h"

class X_CharacterShadow
{
public:
    struct Settings
    {
        std::os texture;
        std::os alphaTexture;
        float radius = 0.0f;
        bool characterOriented = false;
    };

    // Replaces what an earlier initClass gave.
    static void initClass(const std::os& texture, const std::os& alphaTexture, float radius, bool characterOriented);
    // Harmless when nothing was set.
    static void deinitClass();
    static bool isInitialised();
    static const Settings& getSettings();
};
