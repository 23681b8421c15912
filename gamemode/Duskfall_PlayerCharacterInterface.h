#pragma once

// The player's character as the game information reads it: the modes know characters only through
// Duskfall_CharacterInterface, which the game mode serves over its player with this adapter.

#include "modes/Duskfall_CharacterInterface.h"

class X_Character;

class Duskfall_PlayerCharacterInterface final : public Duskfall_CharacterInterface
{
public:
    // The character answered for; observed, null while there is none.
    void bind(const X_Character* character) { m_character = character; }
    const X_Character* getCharacter() const { return m_character; }

    const std::os& getName() const override;
    float getHealth() const override;
    float getNormalizedHealth() const override;
    float getNormalizedHealthRegen() const override;
    bool isDyingOrDead() const override;
    int getSkinIndex() const override;
    // The character moves by its own frame only later; until then it stands still.
    const M_Vector3Template<float>& getVelocity() const override { return m_still; }
    const M_Vector3Template<float>& getGravityVelocity() const override { return m_still; }
    const M_Vector3Template<float>& getAnimationVelocity() const override { return m_still; }
    int getCurrentWeaponID() const override;
    int getSelectedWeaponID() const override;
    int getActiveAmmo() const override;
    int getLoadedBulletCount() const override;
    int getTotalAmmo(int weaponID) const override;
    int getPainkillerCount() const override;
    bool hasWeapon(int weaponID) const override;
    bool hasInfiniteAmmo(int weaponID) const override;
    bool hasAmmo(int weaponID) const override;
    float getTimedModeTimeLeft() const override;
    float getPlaySeconds() const override;
    bool isTouchingKind4Trigger() const override;

private:
    const X_Character* m_character = nullptr;
    M_Vector3Template<float> m_still{0.0f, 0.0f, 0.0f};
};
