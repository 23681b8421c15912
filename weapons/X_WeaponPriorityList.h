#pragma once

// The human player's order of weapons, read from the weapon priority script over the player's arsenal: the best
// weapons (which weapon to take when the current one runs dry, and whether a pick-up beats the weapon in hand) and
// the cycle (the order the next-weapon and previous-weapon controls step through). It only reads the arsenal;
// selecting goes through the character. Main thread only.

#include "O_Exception.h"

#include <vector>

class X_WeaponArsenal;

class X_WeaponPriorityListException : public O_Exception
{
};
// An ID above the arsenal's largest WeaponID.
class X_WeaponPriorityListException_WeaponIDOutOfRange final : public X_WeaponPriorityListException
{
};
// An ID in range that no weapon of the shared database carries.
class X_WeaponPriorityListException_InvalidWeaponID final : public X_WeaponPriorityListException
{
};

class X_WeaponPriorityList
{
public:
    X_WeaponPriorityList() = default;
    X_WeaponPriorityList(const X_WeaponPriorityList&) = delete;
    X_WeaponPriorityList& operator=(const X_WeaponPriorityList&) = delete;

    // Reads the script's one "BestWeapons" and one "CycleWeapons" block, each a list of "Weapon" blocks with an
    // "ID". Throws the O_Script exceptions (a missing or repeated block among them) and the two above, naming the
    // script; on any failure the list is released.
    void load(const X_WeaponArsenal* arsenal, const char* scriptName);
    void release();
    bool isLoaded() const { return m_loaded; }

    // The first selectable best weapon; else the largest selectable WeaponID; else 0.
    int getBestWeapon() const;
    // A selectable weapon whose last place among the best weapons comes before the other's last place. A weapon
    // absent from the list is never better, and nothing is better than an absent one.
    bool isBetterWeapon(int weaponID, int otherWeaponID) const;
    // The selectable weapon after (before) the current one in the cycle, wrapping round; a weapon not in the cycle
    // steps to the selectable one placed last. The current weapon when nothing else is selectable.
    int getNextWeapon(int currentWeaponID) const;
    int getPreviousWeapon(int currentWeaponID) const;

    const std::vector<int>& getBestWeapons() const { return m_bestWeapons; }
    const std::vector<int>& getCycleWeapons() const { return m_cycleWeapons; }

private:
    bool isSelectable(int weaponID) const;
    int lastSelectableInCycle(int fallback) const;
    int stepThroughCycle(int currentWeaponID, bool forward) const;

    bool m_loaded = false;
    const X_WeaponArsenal* m_arsenal = nullptr;
    std::vector<int> m_bestWeapons;
    std::vector<int> m_cycleWeapons;
};
