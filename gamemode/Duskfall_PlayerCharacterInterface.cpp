/*
 * Answers questions about the player's character by passing each call straight on to the character
 * that bind stored. Nothing is cached, so an answer is as fresh as the call that asked for it. The
 * methods here use the stored pointer without testing it, so a character must be bound before any
 * of them is called, and bound anew or cleared before the old one goes away.
 */
#include "gamemode/Duskfall_PlayerCharacterInterface.h"

#include "characters/X_Character.h"

// Hands on a reference, not a copy; a caller that wants the name beyond the character's life must
// copy it.
const std::os& Duskfall_PlayerCharacterInterface::getName() const
{
    return m_character->getName();
}

float Duskfall_PlayerCharacterInterface::getHealth() const
{
    return m_character->getHealth();
}

float Duskfall_PlayerCharacterInterface::getNormalizedHealth() const
{
    return m_character->getNormalizedHealth();
}

float Duskfall_PlayerCharacterInterface::getNormalizedHealthRegen() const
{
    return m_character->getNormalizedHealthRegen();
}

bool Duskfall_PlayerCharacterInterface::isDyingOrDead() const
{
    return m_character->isDyingOrDead();
}

int Duskfall_PlayerCharacterInterface::getSkinIndex() const
{
    return m_character->getSkinIndex();
}

int Duskfall_PlayerCharacterInterface::getCurrentWeaponID() const
{
    return m_character->getCurrentWeaponID();
}

// Read from the character's properties, while the current weapon comes from the character itself,
// so the two answers are separate and need not agree.
int Duskfall_PlayerCharacterInterface::getSelectedWeaponID() const
{
    return m_character->getProperties().getSelectedWeaponID();
}

int Duskfall_PlayerCharacterInterface::getActiveAmmo() const
{
    return m_character->getActiveAmmo();
}

int Duskfall_PlayerCharacterInterface::getLoadedBulletCount() const
{
    return m_character->getLoadedBulletCount();
}

// The weapon ID is passed on unchecked, here and in the other queries that take one.
int Duskfall_PlayerCharacterInterface::getTotalAmmo(int weaponID) const
{
    return m_character->getTotalAmmo(weaponID);
}

int Duskfall_PlayerCharacterInterface::getPainkillerCount() const
{
    return m_character->getPainkillerCount();
}

bool Duskfall_PlayerCharacterInterface::hasWeapon(int weaponID) const
{
    return m_character->hasWeapon(weaponID);
}

bool Duskfall_PlayerCharacterInterface::hasInfiniteAmmo(int weaponID) const
{
    return m_character->hasInfiniteAmmo(weaponID);
}

bool Duskfall_PlayerCharacterInterface::hasAmmo(int weaponID) const
{
    return m_character->hasAmmo(weaponID);
}

float Duskfall_PlayerCharacterInterface::getTimedModeTimeLeft() const
{
    return m_character->getTimedModeTimeLeft();
}

float Duskfall_PlayerCharacterInterface::getPlaySeconds() const
{
    return m_character->getPlaySeconds();
}

bool Duskfall_PlayerCharacterInterface::isTouchingKind4Trigger() const
{
    return m_character->isTouchingKind4Trigger();
}
