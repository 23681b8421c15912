#pragma once

// The base of the game mode: the world services every level uses (weapons, particle systems, skin items,
// characters, camera paths, level items, decals, projectiles, difficulty levels), built once when the game mode
// is made and reset between levels. None of them exists yet; building them reports their loading phases, so
// the start-up loading screen advances as it will with them.

#include "modes/X_GameModeBase.h"

class Duskfall_GameModeBase : public X_GameModeBase
{
public:
    Duskfall_GameModeBase() = default;
    ~Duskfall_GameModeBase() override;

    // The mode's base with its four values, then the world services, each completing its loading phase
    // ("DF_GMB_WEAPON" to "DF_GMB_PROJECTILE"). Throws O_MemoryException_Allocation.
    void initBase(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window);
    void release();

    // Once, after every mode exists: the services keep what they have cached as resident.
    void startServices();
    // The per-level reset of the services.
    void cleanup() override;
};
