#pragma once

// Level items: the kinds of pickup that lie in levels: their trigger radius, the weapon they stand for (or its
// ammunition) with the rules for taking them, and the message lines sent on the first pickup, on every pickup
// and when they cannot be picked up. One file per item in "Level_Items"; the level database checks the items a
// level places, and the level-item service builds their meshes from the kept script's "LOD" blocks.

#include "shareddb/X_SharedDBException.h"
#include "shareddb/X_SharedDBFileDefinition.h"
#include "shareddb/X_SharedDBTemplate.h"

#include "O_String.h"

// A level item's "MatchingWeaponID" that names no weapon (checked once the weapons have loaded).
class X_SharedDBException_UnknownWeaponID final : public X_SharedDBException
{
};

class X_SharedDBLevelItem final : public X_SharedDBFileDefinition
{
public:
    // fileName: in the "Level_Items" directory, which is current.
    explicit X_SharedDBLevelItem(const std::os& fileName);

    float getTriggerRadius() const { return m_triggerRadius; }
    bool hasMatchingWeapon() const { return m_matchingWeaponID != -1; }
    // A WeaponID of the weapon definitions, or -1 (none). The database checks it against the weapons.
    int getMatchingWeaponID() const { return m_matchingWeaponID; }
    bool isPickupIfNewWeapon() const { return m_pickupIfNewWeapon; }
    bool isPickupIfAmmoNotFull() const { return m_pickupIfAmmoNotFull; }
    float getCantPickupMessagesTimeout() const { return m_cantPickupMessagesTimeout; } // seconds
    // Script message lines, kept as text; 0 <= i < count.
    int getOnPickupMessageCount() const { return static_cast<int>(m_onPickup.size()); }
    const std::os& getOnPickupMessage(int i) const { return m_onPickup[static_cast<std::size_t>(i)]; }
    int getOnFirstPickupMessageCount() const { return static_cast<int>(m_onFirstPickup.size()); }
    const std::os& getOnFirstPickupMessage(int i) const { return m_onFirstPickup[static_cast<std::size_t>(i)]; }
    int getOnCantPickupMessageCount() const { return static_cast<int>(m_onCantPickup.size()); }
    const std::os& getOnCantPickupMessage(int i) const { return m_onCantPickup[static_cast<std::size_t>(i)]; }

    static const std::os& getLODBlockName();

private:
    float m_triggerRadius = 0;
    int m_matchingWeaponID = -1;
    bool m_pickupIfNewWeapon = false;
    bool m_pickupIfAmmoNotFull = false;
    float m_cantPickupMessagesTimeout = 0;
    std::ov<std::os> m_onPickup;
    std::ov<std::os> m_onFirstPickup;
    std::ov<std::os> m_onCantPickup;
};

class X_SharedDBLevelItemContainer final : public X_SharedDBTemplate<X_SharedDBLevelItem>
{
public:
    explicit X_SharedDBLevelItemContainer(const std::os& directory);

    void unload();
    bool isResolved() const { return m_resolved; }

private:
    bool m_resolved = false;
};
