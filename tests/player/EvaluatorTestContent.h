#pragma once

// What the evaluator's tests share: the pair table's weapon ranges as the sample database has them (shoot from 300,
// low 320, high 340, reload 360, discard 380, mode switch 400), and two guns: 2 in slot 2, 3 in slot 0.

#include "characters/X_AnimationPairTable.h"
#include "characters/X_CharacterProperties.h"
#include "shareddb/X_SharedDBObligatoryIndices.h"
#include "tests/support/ScratchDir.h"
#include "tests/weapons/WeaponTestContent.h"
#include "weapons/X_WeaponArsenal.h"
#include "weapons/X_WeaponInventoryEntry.h"

#include <memory>
#include <string>
#include <vector>

namespace evaluatortest {

// The ranges and the weapon count, given to the pair table for the scope's life.
class WeaponRanges
{
public:
    explicit WeaponRanges(int weaponCount)
        : m_indices(std::make_unique<X_SharedDBObligatoryIndices>(
              m_dir
                  .write("ObligatoryIndices.txt",
                         "[WeaponSpecific]\n{\nFirstShootIndex = 300\nFirstShootLowIndex = 320\n"
                         "FirstShootHighIndex = 340\nFirstReloadIndex = 360\nFirstDiscardIndex = 380\n"
                         "FirstModeSwitchIndex = 400\n}\n")
                  .string()
                  .c_str()))
    {
        X_AnimationPairTable::setObligatoryIndices(m_indices.get());
        X_AnimationPairTable::setWeaponCount(weaponCount);
    }
    ~WeaponRanges()
    {
        X_AnimationPairTable::setObligatoryIndices(nullptr);
        X_AnimationPairTable::setWeaponCount(0);
    }
    WeaponRanges(const WeaponRanges&) = delete;
    WeaponRanges& operator=(const WeaponRanges&) = delete;

private:
    ScratchDir m_dir;
    std::unique_ptr<X_SharedDBObligatoryIndices> m_indices;
};

inline std::vector<weapontest::Weapon> twoGuns()
{
    std::vector<weapontest::Weapon> weapons;
    for (const auto& [id, slot] : {std::pair{2, 2}, {3, 0}}) {
        weapontest::Weapon w;
        w.name = "Gun" + std::to_string(id);
        w.weaponID = id;
        w.inventoryID = id;
        w.slot = slot;
        weapons.push_back(w);
    }
    return weapons;
}

// The character carries both guns with 12 rounds each and holds weapon 3 with a loaded clip.
inline void armWithGun3(X_WeaponArsenal& arsenal, X_CharacterProperties& properties)
{
    for (const int id : {2, 3}) {
        X_WeaponInventoryEntry& entry = *arsenal.getInventoryEntry(id);
        entry.addWeapon(id, true);
        entry.addAmmo(12, 0);
    }
    arsenal.selectWeapon(3);
    arsenal.fillClips();
    properties.setCurrentWeaponID(3);
}

} // namespace evaluatortest
