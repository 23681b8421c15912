#pragma once

// The player's weapons grouped by the slot key that picks them (their SlotIndex), each slot in ascending WeaponID,
// with the place of the weapon last chosen through the table, from which repeated presses of one slot key step.
// It only reads the arsenal; selecting goes through the character. Main thread only.

#include <vector>

class O_MemoryFile;
class X_WeaponArsenal;

class X_WeaponSlotTable
{
public:
    static constexpr unsigned kSlotTableChunk = 0;
    static constexpr unsigned kSlotTableChunkVersion = 1;

    X_WeaponSlotTable() = default;
    X_WeaponSlotTable(const X_WeaponSlotTable&) = delete;
    X_WeaponSlotTable& operator=(const X_WeaponSlotTable&) = delete;

    // One slot per SlotIndex up to the largest of the shared database's weapons (at least one); the places back
    // at 0. A weapon with a negative SlotIndex has no key and stands in no slot.
    void build(const X_WeaponArsenal* arsenal);
    void release();
    bool isBuilt() const { return m_built; }

    // Makes the weapon's first place the chosen and the current one. False when the chosen place already holds
    // it, or when no slot holds it (the places stay).
    bool select(int weaponID);
    unsigned getCurrentSlot() const { return m_currentSlot; }
    unsigned getCurrentIndex() const { return m_currentIndex; }
    unsigned getSlotCount() const { return static_cast<unsigned>(m_slots.size()); }
    unsigned getSlotSize(unsigned slot) const;
    // The WeaponID at a place, or -1 outside the table.
    int getWeaponAt(unsigned slot, unsigned index) const;
    // In the table, owned and with bullets.
    bool isSelectable(unsigned slot, unsigned index) const;
    // Steps down through the slot from the place before startIndex, wrapping round; in the current slot the start
    // place itself is skipped. The first selectable WeaponID met, or -1.
    int findInSlot(unsigned slot, unsigned startIndex, unsigned currentSlot) const;

    // Chunk 0, version 1: the chosen and the current place. The slots are rebuilt, not stored. load reads the
    // whole chunk first and refuses another version or a short chunk (O_MemoryFileException_* naming the file,
    // the byte and the version) with nothing changed; a stored place outside the table becomes 0, 0.
    void save(O_MemoryFile& file) const;
    void load(O_MemoryFile& file);

private:
    bool m_built = false;
    const X_WeaponArsenal* m_arsenal = nullptr;
    std::vector<std::vector<int>> m_slots;
    unsigned m_chosenSlot = 0;
    unsigned m_chosenIndex = 0;
    unsigned m_currentSlot = 0;
    unsigned m_currentIndex = 0;
};
