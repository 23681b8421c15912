/*
 * Keeps two weapon orders read from a script and answers which weapon to take or step to. load
 * fills both lists through readPriorityBlock, which refuses IDs the arsenal does not know, and
 * keeps the arsenal pointer. The queries walk the lists and ask the arsenal afresh about each
 * candidate through isSelectable, so the arsenal must outlive the loaded list. Before load and
 * after release nothing is selectable, and the queries return their fallbacks.
 */
#include "weapons/X_WeaponPriorityList.h"

#include "weapons/X_WeaponArsenal.h"

#include "O_Script.h"
#include "O_String.h"

#include <algorithm>
#include <cstddef>

namespace {

// Appends the IDs of the "weapon" blocks of the named list, checked against the arsenal.
void readPriorityBlock(O_Script& script, const char* block, const X_WeaponArsenal& arsenal, std::vector<int>& into)
{
    const O_ScriptLock lock(script, block);
    static const O_Script::Blocks weaponBlocks[] = {{"Weapon", 0, O_Script::kAny}, {}};
    script.blockCheck(weaponBlocks, true);
    const int count = script.count("weapon");
    for (int i = 0; i < count; ++i) {
        unsigned id = 0;
        const O_Script::Variables variables[] = {{"ID", &id, "0", O_Script::t_unsigned}, {}};
        script.parse(variables, "weapon", i, true);
        const int largest = arsenal.getMaximumWeaponID();
        // A negative largest ID has to be caught before the cast: -1 would become 4294967295 and
        // let every ID through. With 12 as the largest, 12 passes and 13 raises.
        if (largest < 0 || id > static_cast<unsigned>(largest)) {
            O_Exception::raise<X_WeaponPriorityListException_WeaponIDOutOfRange>(
                "X_WeaponPriorityList: Weapon index %u out of range(0-%d) in script \"%s\"", id, largest,
                o_printable(script.getScriptName()).c_str());
        }
        const int weaponID = static_cast<int>(id);
        if (arsenal.getInventoryEntry(weaponID) == nullptr) {
            O_Exception::raise<X_WeaponPriorityListException_InvalidWeaponID>(
                "X_WeaponPriorityList: Weapon index %d in script \"%s\" is not valid", weaponID,
                o_printable(script.getScriptName()).c_str());
        }
        // The script's order is kept, repeats included. IDs appended before a later one fails are
        // cleared by load.
        into.push_back(weaponID);
    }
}

} // namespace

void X_WeaponPriorityList::load(const X_WeaponArsenal* arsenal, const char* scriptName)
{
    release();
    m_arsenal = arsenal;
    // Set before anything below can throw: release returns at once while the flag is false and
    // would leave half-filled lists behind.
    m_loaded = true;
    try {
        O_Script script(scriptName);
        static const O_Script::Blocks topBlocks[] = {{"BestWeapons", 1, 1}, {"CycleWeapons", 1, 1}, {}};
        script.blockCheck(topBlocks, true);
        readPriorityBlock(script, "BestWeapons", *arsenal, m_bestWeapons);
        readPriorityBlock(script, "CycleWeapons", *arsenal, m_cycleWeapons);
    } catch (...) {
        release();
        throw;
    }
}

void X_WeaponPriorityList::release()
{
    if (!m_loaded) {
        return;
    }
    m_bestWeapons.clear();
    m_cycleWeapons.clear();
    m_arsenal = nullptr;
    m_loaded = false;
}

bool X_WeaponPriorityList::isSelectable(int weaponID) const
{
    return m_arsenal != nullptr && m_arsenal->canSelectWeapon(weaponID);
}

int X_WeaponPriorityList::getBestWeapon() const
{
    for (const int weaponID : m_bestWeapons) {
        if (isSelectable(weaponID)) {
            return weaponID;
        }
    }
    if (m_arsenal != nullptr) {
        // No listed weapon can be taken, so every ID is tried downwards, whether or not the script
        // lists it.
        for (int weaponID = m_arsenal->getMaximumWeaponID(); weaponID >= 0; --weaponID) {
            if (isSelectable(weaponID)) {
                return weaponID;
            }
        }
    }
    return 0;
}

bool X_WeaponPriorityList::isBetterWeapon(int weaponID, int otherWeaponID) const
{
    if (!isSelectable(weaponID)) {
        return false;
    }
    const auto lastPlace = [this](int id, std::ptrdiff_t absent) {
        const auto found = std::find(m_bestWeapons.rbegin(), m_bestWeapons.rend(), id);
        // The reverse search finds the last place. In {5, 3, 5} weapon 5 gets 3 - 1 = 2 and weapon
        // 3 gets 2 - 1 = 1, so 3 beats 5 although 5 also stands first.
        return found == m_bestWeapons.rend() ? absent : std::distance(found, m_bestWeapons.rend()) - 1;
    };
    // The largest int is below no place and no place is below -1, so either weapon being absent
    // gives false.
    return lastPlace(weaponID, 2147483647) < lastPlace(otherWeaponID, -1);
}

int X_WeaponPriorityList::lastSelectableInCycle(int fallback) const
{
    for (auto it = m_cycleWeapons.rbegin(); it != m_cycleWeapons.rend(); ++it) {
        if (isSelectable(*it)) {
            return *it;
        }
    }
    return fallback;
}

int X_WeaponPriorityList::stepThroughCycle(int currentWeaponID, bool forward) const
{
    const auto found = std::find(m_cycleWeapons.begin(), m_cycleWeapons.end(), currentWeaponID);
    if (found == m_cycleWeapons.end()) {
        return lastSelectableInCycle(currentWeaponID);
    }
    const std::size_t place = static_cast<std::size_t>(found - m_cycleWeapons.begin());
    const std::size_t count = m_cycleWeapons.size();
    // Every other place once, starting beside the current one and wrapping round.
    for (std::size_t step = 1; step < count; ++step) {
        // Adding count before subtracting keeps the unsigned index from wrapping below zero. In
        // {2, 4, 7}, stepping back from 4 tries (1 + 3 - 1) % 3 = 0, weapon 2, then (1 + 3 - 2) %
        // 3 = 2, weapon 7.
        const int weaponID = m_cycleWeapons[(forward ? place + step : place + count - step) % count];
        if (isSelectable(weaponID)) {
            return weaponID;
        }
    }
    return currentWeaponID;
}

int X_WeaponPriorityList::getNextWeapon(int currentWeaponID) const
{
    return stepThroughCycle(currentWeaponID, true);
}

int X_WeaponPriorityList::getPreviousWeapon(int currentWeaponID) const
{
    return stepThroughCycle(currentWeaponID, false);
}
