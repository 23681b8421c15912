#include "weapons/X_WeaponInventoryEntry.h"

#include "messages/X_SavedNumbers.h"

#include "O_ChunkVersions.h"
#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <algorithm>
#include <limits>

void X_WeaponInventoryEntry::addAmmo(int bullets, int reserved)
{
    if (m_infinite) {
        return;
    }
    // Loaded bullets count against the pocket, so pick-ups never carry pocket and clips past its size; a pocket
    // filled past that otherwise is cut back, never below empty.
    // Summed wide: a pick-up of nearly every round an int holds must not wrap the pocket round.
    const long long sum = static_cast<long long>(m_ammo) + bullets;
    const long long room = static_cast<long long>(m_maximum) - reserved;
    m_ammo = static_cast<int>(std::max(std::min(std::max(sum, 0LL), room), 0LL));
}

void X_WeaponInventoryEntry::useAmmo(int bullets)
{
    if (m_infinite) {
        return;
    }
    m_ammo = std::clamp(m_ammo - bullets, 0, std::max(m_maximum, 0));
}

bool X_WeaponInventoryEntry::hasWeapon(int weaponID) const
{
    const auto found = m_weapons.find(weaponID);
    return found != m_weapons.end() && found->second;
}

void X_WeaponInventoryEntry::setAllOwned(bool owned)
{
    for (auto& weapon : m_weapons) {
        weapon.second = owned;
    }
}

void X_WeaponInventoryEntry::clear()
{
    m_ammo = 0;
    m_loadCount = 0;
    m_infinite = false;
    m_weapons.clear();
}

void X_WeaponInventoryEntry::save(O_MemoryFile& file) const
{
    file.createChunk(kChunk, kChunkVersion);
    file << m_ammo << m_loadCount << m_infinite << static_cast<int>(m_weapons.size());
    for (const auto& [weaponID, owned] : m_weapons) {
        file << weaponID << owned;
    }
    file.closeChunk();
}

X_WeaponInventoryEntry::Record X_WeaponInventoryEntry::read(O_MemoryFile& file)
{
    const unsigned at = file.getPosition();
    const unsigned version = O_ChunkVersions::only(kChunkVersion)
                                 .open<O_MemoryFileException_WrongChunk>(file, kChunk, "inventory-entry chunk");
    try {
        constexpr int kMost = std::numeric_limits<int>::max();
        X_SavedValues<O_MemoryFileException_WrongChunk> values(file, "inventory-entry chunk");
        Record record;
        // Taking and using bullets keep the pocket within empty and its size. The load count follows the weapons'
        // clip sizes and reload amounts, whatever they are.
        values.read(record.ammo, "ammo", 0, kMost);
        file >> record.loadCount;
        record.infinite = values.readFlag("infinite flag");
        // A WeaponID and its owned flag; the shared database has no negative WeaponIDs.
        const unsigned count = file.readCount(5, "inventory-entry weapons");
        for (unsigned i = 0; i < count; ++i) {
            int weaponID = 0;
            bool owned = false;
            values.read(weaponID, "WeaponID", 0, kMost);
            owned = values.readFlag("owned flag");
            record.weapons[weaponID] = owned;
        }
        file.skipChunk();
        return record;
    } catch (O_MemoryFileException* e) {
        O_Exception::raiseWrapping<O_MemoryFileException_WrongChunk>(
            *e, "%s: inventory-entry chunk at byte %u, version %u, cannot be read: %s", file.getFilename(), at, version,
            e->getErrorMessage());
    }
}

void X_WeaponInventoryEntry::apply(const Record& record)
{
    m_ammo = record.ammo;
    m_loadCount = record.loadCount;
    m_infinite = record.infinite;
    m_weapons = record.weapons;
}
