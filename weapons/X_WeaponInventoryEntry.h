#pragma once

// One pocket of a character's arsenal: the ammunition of one kind (an InventoryID of the weapons) and the
// weapons that fire it, each owned or not. The pocket's size comes from the weapons; an infinite pocket never
// runs out. Main thread only.

#include <map>

class O_MemoryFile;

class X_WeaponInventoryEntry
{
public:
    static constexpr unsigned kChunk = 0;
    static constexpr unsigned kChunkVersion = 1;

    // The pocket as a save stores it.
    struct Record
    {
        int ammo = 0;
        int loadCount = 0;
        bool infinite = false;
        std::map<int, bool> weapons; // WeaponID -> owned
    };

    // The maximum while infinite.
    int getAmmo() const { return m_infinite ? m_maximum : m_ammo; }
    // Nothing while infinite; else the pocket changes by bullets and stays within 0 and maximum - reserved.
    void addAmmo(int bullets, int reserved);
    // Nothing while infinite; else the pocket loses the bullets and stays within 0 and the maximum.
    void useAmmo(int bullets);
    void setInfinite(bool infinite) { m_infinite = infinite; }
    bool isInfinite() const { return m_infinite; }
    // Bullets per gun that the next load may put into a clip.
    int getLoadCount() const { return m_loadCount; }
    void setLoadCount(int count) { m_loadCount = count; }
    int getMaximum() const { return m_maximum; }
    void setMaximum(int maximum) { m_maximum = maximum; }

    // A weapon of this pocket, not owned (a former owned flag is lost).
    void registerWeapon(int weaponID) { m_weapons[weaponID] = false; }
    void addWeapon(int weaponID, bool owned) { m_weapons[weaponID] = owned; }
    // False for a weapon of another pocket.
    bool hasWeapon(int weaponID) const;
    void setAllOwned(bool owned);
    const std::map<int, bool>& getWeapons() const { return m_weapons; }
    // Empty and finite, no weapons; the maximum stays.
    void clear();

    // Chunk 0, version 1: ammo, load count, infinite, the weapons with their owned flags. The maximum is not
    // stored: it comes from the weapons. read takes the whole chunk or throws O_MemoryFileException_* naming the
    // file, the byte and what is wrong (negative ammunition or WeaponIDs among it); load then changes nothing.
    void save(O_MemoryFile& file) const;
    static Record read(O_MemoryFile& file);
    void load(O_MemoryFile& file) { apply(read(file)); }
    void apply(const Record& record);

private:
    int m_ammo = 0;
    int m_loadCount = 0;
    int m_maximum = 0;
    bool m_infinite = false;
    std::map<int, bool> m_weapons;
};
