#pragma once

// The messages that scripts and level items send to a character. Until the characters' own code comes a
// character receives them without effect, so that every line addressed to one parses and is delivered.

#include "messages/X_LaggedMessage.h"
#include "messages/X_MessageTemplate.h"

#include "O_String.h"

class X_CharacterMessage : public X_MessageFamily<X_LaggedMessage>
{
};

// Health to add (a medical kit's).
class X_CharacterMessage_AddHealth final
    : public X_MessageTemplate<X_CharacterMessage_AddHealth, X_CharacterMessage, "C_AddHealth", "%f">
{
public:
    float getHealth() const { return m_health; }
    X_MESSAGE_ARGUMENTS(&X_CharacterMessage_AddHealth::m_health)

private:
    float m_health = 0.0f;
};

// Ammunition of the named weapon to take.
class X_CharacterMessage_PickupAmmo final
    : public X_MessageTemplate<X_CharacterMessage_PickupAmmo, X_CharacterMessage, "C_PickupAmmo", "%s, %d">
{
public:
    const std::os& getWeaponName() const { return m_weaponName; }
    int getAmount() const { return m_amount; }
    X_MESSAGE_ARGUMENTS(&X_CharacterMessage_PickupAmmo::m_weaponName, &X_CharacterMessage_PickupAmmo::m_amount)

private:
    std::os m_weaponName;
    int m_amount = 0;
};
