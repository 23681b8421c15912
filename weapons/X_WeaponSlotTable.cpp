/*
 * Groups the arsenal's weapons into per-slot lists of WeaponIDs and answers which weapon a slot
 * press should yield. build fills the lists in two passes over the arsenal. The lookups then go
 * through getWeaponAt, whose -1 for a place outside the table spares the callers their own range
 * checks. findInSlot only reports a candidate; the stored places move in select, load and release.
 * A load checks its places against the lists, so build has to come first.
 */
#include "weapons/X_WeaponSlotTable.h"

#include "weapons/X_WeaponArsenal.h"

#include "shareddb/X_SharedDBWeapon.h"

#include "O_ChunkVersions.h"
#include "O_MemoryFile.h"

#include <algorithm>

void X_WeaponSlotTable::build(const X_WeaponArsenal* arsenal)
{
    release();
    // Set before the work starts, because release returns early on an unbuilt table and the catch
    // below relies on it to drop half-filled slots.
    m_built = true;
    m_arsenal = arsenal;
    try {
        const int largest = arsenal->getMaximumWeaponID();
        int largestSlot = 0;
        for (int weaponID = 0; weaponID <= largest; ++weaponID) {
            if (const X_SharedDBWeapon* weapon = arsenal->getWeapon(weaponID)) {
                largestSlot = std::max(largestSlot, weapon->getSlotIndex());
            }
        }
        // The largest SlotIndex must itself be a valid position: with a largest of 4 there are
        // five slots, 0 to 4. Slots that no weapon uses stay as empty lists.
        m_slots.resize(static_cast<std::size_t>(largestSlot) + 1);
        // Walking the IDs upwards leaves each slot sorted without a sort, and findInSlot depends
        // on that order.
        for (int weaponID = 0; weaponID <= largest; ++weaponID) {
            const X_SharedDBWeapon* weapon = arsenal->getWeapon(weaponID);
            if (weapon != nullptr && weapon->getSlotIndex() >= 0) {
                m_slots[static_cast<std::size_t>(weapon->getSlotIndex())].push_back(weaponID);
            }
        }
    } catch (...) {
        release();
        throw;
    }
}

void X_WeaponSlotTable::release()
{
    if (!m_built) {
        return;
    }
    m_slots.clear();
    m_arsenal = nullptr;
    m_chosenSlot = m_chosenIndex = m_currentSlot = m_currentIndex = 0;
    m_built = false;
}

unsigned X_WeaponSlotTable::getSlotSize(unsigned slot) const
{
    return slot < m_slots.size() ? static_cast<unsigned>(m_slots[slot].size()) : 0;
}

int X_WeaponSlotTable::getWeaponAt(unsigned slot, unsigned index) const
{
    return index < getSlotSize(slot) ? m_slots[slot][index] : -1;
}

bool X_WeaponSlotTable::select(int weaponID)
{
    // An empty or outside chosen place reads as -1, so selecting -1 there also ends here with
    // false.
    if (getWeaponAt(m_chosenSlot, m_chosenIndex) == weaponID) {
        return false;
    }
    for (unsigned slot = 0; slot < m_slots.size(); ++slot) {
        const std::vector<int>& weapons = m_slots[slot];
        const auto found = std::find(weapons.begin(), weapons.end(), weaponID);
        if (found != weapons.end()) {
            m_chosenSlot = m_currentSlot = slot;
            m_chosenIndex = m_currentIndex = static_cast<unsigned>(found - weapons.begin());
            return true;
        }
    }
    return false;
}

bool X_WeaponSlotTable::isSelectable(unsigned slot, unsigned index) const
{
    const int weaponID = getWeaponAt(slot, index);
    // The arsenal pointer is null before build and after release, so nothing is selectable then.
    return weaponID >= 0 && m_arsenal != nullptr && m_arsenal->canSelectWeapon(weaponID);
}

int X_WeaponSlotTable::findInSlot(unsigned slot, unsigned startIndex, unsigned currentSlot) const
{
    const unsigned size = getSlotSize(slot);
    if (size == 0) {
        return -1;
    }
    // Downwards from the place before the start, so a press on a fresh slot takes its largest WeaponID first.
    for (unsigned step = size; step >= 1; --step) {
        // With size 3 and startIndex 0 the order is 2, 1, 0; with startIndex 2 it is 1, 0, 2. The
        // start place comes last, and adding step before subtracting 1 keeps the unsigned sum from
        // going below zero.
        const unsigned index = (startIndex % size + step - 1) % size;
        if (slot == currentSlot && index == startIndex) {
            continue;
        }
        if (isSelectable(slot, index)) {
            return m_slots[slot][index];
        }
    }
    return -1;
}

void X_WeaponSlotTable::save(O_MemoryFile& file) const
{
    // load reads these four values in the same order.
    file.createChunk(kSlotTableChunk, kSlotTableChunkVersion);
    file.writeU32(m_chosenSlot);
    file.writeU32(m_chosenIndex);
    file.writeU32(m_currentSlot);
    file.writeU32(m_currentIndex);
    file.closeChunk();
}

void X_WeaponSlotTable::load(O_MemoryFile& file)
{
    const unsigned at = file.getPosition();
    const unsigned version =
        O_ChunkVersions::only(kSlotTableChunkVersion)
            .open<O_MemoryFileException_WrongChunk>(file, kSlotTableChunk, "X_WeaponSlotTable chunk");
    try {
        // Read into locals so that a failure partway leaves the members as they were.
        const unsigned chosenSlot = file.readU32("X_WeaponSlotTable chosen slot");
        const unsigned chosenIndex = file.readU32("X_WeaponSlotTable chosen index");
        const unsigned currentSlot = file.readU32("X_WeaponSlotTable current slot");
        const unsigned currentIndex = file.readU32("X_WeaponSlotTable current index");
        file.skipChunk();
        // A save made with other weapons may point past the slots built now.
        const bool chosenFits = getWeaponAt(chosenSlot, chosenIndex) >= 0;
        const bool currentFits = getWeaponAt(currentSlot, currentIndex) >= 0;
        // Slot and index fall back together: place 2, 5 in a slot of three weapons becomes 0, 0,
        // not 2, 0.
        m_chosenSlot = chosenFits ? chosenSlot : 0;
        m_chosenIndex = chosenFits ? chosenIndex : 0;
        m_currentSlot = currentFits ? currentSlot : 0;
        m_currentIndex = currentFits ? currentIndex : 0;
    } catch (O_MemoryFileException* e) {
        O_Exception::raiseWrapping<O_MemoryFileException_WrongChunk>(
            *e, "%s: X_WeaponSlotTable chunk at byte %u, version %u, cannot be read: %s", file.getFilename(), at,
            version, e->getErrorMessage());
    }
}
