#pragma once

// The player's input attached to a character over the sample weapons and ordered by the sample priority script, so
// that its chunk nests the weapon slot table as a saved game's does; and a character's local input attached the same
// way, so that its chunk nests the evaluator's.

#include "characters/X_CharacterProperties.h"
#include "fuzz/WeaponChunkReaders.h"
#include "player/Duskfall_LocalCharacterInput.h"
#include "player/Duskfall_PlayerInput.h"
#include "weapons/X_WeaponArsenal.h"

#include <memory>

struct AttachedPlayerInput
{
    AttachedPlayerInput()
    {
        input.init(nullptr, DF_CONTENT_DIR "/data/Scripts/WeaponPriority.txt");
        input.attach(&properties, arsenal.get());
    }

    X_CharacterProperties properties;
    std::unique_ptr<X_WeaponArsenal> arsenal = weaponchunks::makeSampleArsenal();
    Duskfall_PlayerInput input;
};

struct AttachedLocalInput
{
    AttachedLocalInput()
    {
        input.bind(nullptr, 0.3f);
        input.attach(&properties, arsenal.get());
    }

    X_CharacterProperties properties;
    std::unique_ptr<X_WeaponArsenal> arsenal = weaponchunks::makeSampleArsenal();
    Duskfall_LocalCharacterInput input;
};
