#pragma once

// A character's weapons: the pockets of ammunition (one per InventoryID of the shared database's weapons) with
// the weapons each fires and whether the character owns them, the weapon in its hands held by two weapon sets
// (the right hand, and the left for a weapon of two guns), and the crosshair mesh of that weapon. Callers name
// weapons by WeaponID; every bullet of a weapon is either in its pocket or in the clips of the sets, and the
// arsenal moves bullets between the two. Main thread only.

#include "weapons/X_WeaponInventoryEntry.h"
#include "weapons/X_WeaponSet.h"

#include "M_Matrix4x3Template.h"
#include "O_String.h"

#include <array>
#include <string_view>
#include <vector>

class O_MemoryFile;
class X_AudioImplementation;
class X_LevelRuntimeRoomContainer;
class X_ParticleSystemImplementation;
class X_ProjectileInterface;
class X_SharedDBWeapon;
class X_SharedDBWeaponContainer;
class X_TimeUpdate;
class X_WeaponFactory;

namespace KF2 {
class KF_ObjectAnimation;
}

class X_WeaponArsenal
{
public:
    using M43 = M_Matrix4x3Template<float>;
    static constexpr unsigned kChunk = 0;
    static constexpr unsigned kChunkVersion = 1;
    static constexpr int kRightHand = 0;
    static constexpr int kLeftHand = 1;

    // Every weapon of the factory's container registered in its pocket, none owned, the pockets sized by their
    // weapons; the sets get the services (observed) and the owner's object number. Throws what the sets' init
    // throws, with nothing kept.
    X_WeaponArsenal(X_WeaponFactory* factory, X_AudioImplementation* audio,
                    X_ParticleSystemImplementation* particleSystems, X_ProjectileInterface* projectiles,
                    int ownerNumber);
    ~X_WeaponArsenal();
    X_WeaponArsenal(const X_WeaponArsenal&) = delete;
    X_WeaponArsenal& operator=(const X_WeaponArsenal&) = delete;

    // Gives back every mesh and drops sets and pockets; the arsenal is then empty for good.
    void release();
    // The character's own transform: both sets carry their effects along.
    void transformBy(const M43& transform);

    // ---- selection and bullets; WeaponIDs passed here exist in the shared database
    // Puts the active weapon's bullets back, takes the weapon's meshes (both hands for two guns; a caller leaving
    // two guns gives back both meshes first) and fills its clips.
    void selectWeapon(int weaponID);
    // The sets' bullets back into the pocket; the right hand's count becomes the next load.
    void unloadActiveWeapon();
    // From the pocket into the clips: at most the load count and the clip size per gun; of an odd number for two
    // guns the right one takes the extra bullet.
    void loadActiveWeapon();
    // Unload, raise the load count by the weapon's reload amount, load.
    void reloadOnce();
    // Reloads until the clips are full, the pocket is empty, or a reload moves no bullet.
    void fillClips();
    // Ammunition into the weapon's pocket; bullets loaded in the active weapon of that pocket count against its
    // size. Negative counts take bullets out, down to empty.
    void addAmmo(int weaponID, int bullets);
    // Both sets' bullets dropped.
    void emptyWeaponSets();
    // Every pocket's load count at least its weapons' clip size, its maximum their pocket size.
    void setDefaultCapacities();

    bool hasActiveWeapon() const { return m_activeWeapon != -1; }
    // Only while a weapon is active.
    int getActiveWeaponID() const;
    const X_SharedDBWeapon* getActiveWeapon() const;
    const std::os& getActiveWeaponName() const;
    X_WeaponInventoryEntry* getActiveInventoryEntry();
    // Null for a WeaponID the shared database does not have.
    X_WeaponInventoryEntry* getInventoryEntry(int weaponID);
    const X_WeaponInventoryEntry* getInventoryEntry(int weaponID) const;
    const X_SharedDBWeapon* getWeapon(int weaponID) const;
    // The WeaponID of the weapon of that name (letter case ignored), or -1.
    int getWeaponIDByName(std::string_view name) const;
    // WeaponIDs run from 0 to this, with gaps where getWeapon is null.
    int getMaximumWeaponID() const;

    int getLoadedBulletCount() const;
    // The pocket, and the loaded bullets when the weapon shares the active weapon's pocket.
    int getTotalAmmo(int weaponID) const;
    bool hasAmmo(int weaponID) const { return getTotalAmmo(weaponID) > 0; }
    // Owned, and bullets in its pocket or, for the active weapon's pocket, in the clips.
    bool canSelectWeapon(int weaponID) const;
    // The pocket is below its size less one clip per loaded set of the active weapon of that pocket.
    bool canTakeAmmo(int weaponID) const;
    bool areWeaponsEmpty() const;
    bool areClipsFull() const;
    bool isPocketEmpty() const;
    // The first weapon switches mode rather than weapon to the second: both in one slot.
    bool isModeSwitch(int weaponID, int otherWeaponID) const;
    int getShotsFired() const;

    // ---- the weapon sets, right hand first
    // The frame: each set stands at the owner with its gun transform's position as the muzzle.
    void update(const X_TimeUpdate& timeUpdate, X_LevelRuntimeObjectBase& owner, const M43& rightGunTransform,
                const M43& leftGunTransform);
    void setGunOffsets(const M43& rightOffset, const M43& leftOffset);
    void setZoomFlags(bool zoomed, bool crosshairFlag);
    void releaseWeaponMeshes();
    void removeAllSounds();
    // A sound started or an effect ran in either set in the previous frame.
    bool hasRecentEffects() const;
    X_WeaponSet& getWeaponSet(int hand) { return m_sets[static_cast<std::size_t>(hand)]; }
    const X_WeaponSet& getWeaponSet(int hand) const { return m_sets[static_cast<std::size_t>(hand)]; }
    X_ObjectID getWeaponSetObjectID(int hand);

    // ---- the crosshair mesh of the active weapon, lent by the factory
    void acquireCrosshairMesh();
    void releaseCrosshairMesh();
    KF2::KF_ObjectAnimation* getCrosshairMesh() const { return m_crosshairMesh; }

    // Chunk 0, version 1: the active WeaponID (-1 for none), the pockets by InventoryID, the right and the left
    // set. load selects the stored weapon (none when the database no longer has it) with both meshes given back
    // first, reads as many pockets as the database has now and passes over the rest, then both sets; rooms null
    // (the state carried to the next level) leaves out the sets' places, effects and sounds. The whole chunk is
    // read and checked first: O_MemoryFileException_* naming the file, the byte and the version, nothing changed.
    void save(O_MemoryFile& file);
    void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms);
    // "X_WeaponArsenal" with the active weapon, the crosshair, both sets and the pockets, through the dump printer.
    void dump() const;

private:
    const X_SharedDBWeaponContainer& weapons() const;
    // The container index of the WeaponID, or -1.
    int indexOf(int weaponID) const;
    X_WeaponInventoryEntry& entryOf(const X_SharedDBWeapon& weapon);
    const X_WeaponInventoryEntry& entryOf(const X_SharedDBWeapon& weapon) const;
    bool sharesActivePocket(const X_SharedDBWeapon& weapon) const;

    X_WeaponFactory* m_factory = nullptr;
    int m_activeWeapon = -1; // container index
    std::array<X_WeaponSet, 2> m_sets;
    std::vector<X_WeaponInventoryEntry> m_inventory; // by InventoryID
    KF2::KF_ObjectAnimation* m_crosshairMesh = nullptr;
    int m_crosshairWeapon = -1;
    bool m_initialised = false;
};
