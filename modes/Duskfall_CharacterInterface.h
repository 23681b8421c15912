#pragma once

// What the game information reads of a character (the player): its name, health, skin, velocities, weapons
// and ammunition, timers and triggers. The game's characters implement it, so that the modes never depend on
// the folders above them.

#include "M_Vector3Template.h"
#include "O_String.h"

class Duskfall_CharacterInterface
{
public:
    virtual ~Duskfall_CharacterInterface() = default;

    virtual const std::os& getName() const = 0;
    // Absolute health.
    virtual float getHealth() const = 0;
    // 0 to 1 of the maximum health.
    virtual float getNormalizedHealth() const = 0;
    virtual float getNormalizedHealthRegen() const = 0;
    virtual bool isDyingOrDead() const = 0;
    // Index of the skin in the shared database's skin container.
    virtual int getSkinIndex() const = 0;
    virtual const M_Vector3Template<float>& getVelocity() const = 0;
    virtual const M_Vector3Template<float>& getGravityVelocity() const = 0;
    virtual const M_Vector3Template<float>& getAnimationVelocity() const = 0;

    virtual int getCurrentWeaponID() const = 0;
    virtual int getSelectedWeaponID() const = 0;
    // The ammunition of the active weapon's inventory entry, and the rounds in both hands' clips.
    virtual int getActiveAmmo() const = 0;
    virtual int getLoadedBulletCount() const = 0;
    // The ammunition counted for a weapon, clips included when it shares the active weapon's slot.
    virtual int getTotalAmmo(int weaponID) const = 0;
    // The painkiller entry's ammunition; 0 without the painkiller weapon.
    virtual int getPainkillerCount() const = 0;
    virtual bool hasWeapon(int weaponID) const = 0;
    virtual bool hasInfiniteAmmo(int weaponID) const = 0;
    virtual bool hasAmmo(int weaponID) const = 0;

    // Seconds left in the timed mode, and seconds played.
    virtual float getTimedModeTimeLeft() const = 0;
    virtual float getPlaySeconds() const = 0;
    // Touches an enabled trigger of activation kind 4.
    virtual bool isTouchingKind4Trigger() const = 0;
};
