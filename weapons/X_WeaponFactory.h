#pragma once

// The weapon factory of the game world: the meshes of the weapons held in the hands and of their crosshairs,
// lent to the weapon sets and the arsenals. The pools are shared by every factory object and kept for the whole
// run: the first factory loads one mesh of each kind for every weapon, a request takes a free mesh or clones one
// already loaded, and the end of every level deletes the free meshes that the next level will not want. Main
// thread only.

#include "O_Exception.h"

#include <vector>

class X_AudioImplementation;
class X_SharedDBWeaponContainer;

namespace KF2 {
class KF_ObjectAnimation;
class KF_ObjectAnimationLODs;
} // namespace KF2

class X_WeaponFactoryException : public O_Exception
{
};
// A weapon index outside the weapon container.
class X_WeaponFactoryException_BadIndex final : public X_WeaponFactoryException
{
};
// A mesh given back that the weapon's pool has not lent: the pools stay as they were.
class X_WeaponFactoryException_MeshNotLent final : public X_WeaponFactoryException
{
};

class X_WeaponFactory
{
public:
    // The meshes of one weapon of one kind: lent, free, and the factory objects that took one since their last
    // clean-up.
    struct PoolCounts
    {
        int inUse = 0;
        int free = 0;
        int references = 0;
    };

    // The container and the audio (the game mode's) are observed and outlive the factory. Throws what loading
    // the first meshes throws (the keyframe loader's exceptions, naming the file); nothing is kept then.
    X_WeaponFactory(const X_SharedDBWeaponContainer* weapons, X_AudioImplementation* audio);
    ~X_WeaponFactory();
    X_WeaponFactory(const X_WeaponFactory&) = delete;
    X_WeaponFactory& operator=(const X_WeaponFactory&) = delete;

    // deinit, then joins the shared pools; the first factory creates them and loads one weapon mesh and one
    // crosshair mesh of every weapon.
    void init(const X_SharedDBWeaponContainer* weapons, X_AudioImplementation* audio);
    // Leaves the shared pools; the last factory deletes them with every mesh.
    void deinit();

    // Meshes by weapon index (the weapon's place in the container), owned by the factory and lent until given
    // back. Both get operations throw X_WeaponFactoryException_BadIndex and the keyframe loader's exceptions;
    // both release operations X_WeaponFactoryException_MeshNotLent.
    KF2::KF_ObjectAnimationLODs* getMesh(int weaponIndex);
    void releaseMesh(int weaponIndex, KF2::KF_ObjectAnimationLODs* mesh);
    KF2::KF_ObjectAnimation* getCrosshairMesh(int weaponIndex);
    void releaseCrosshairMesh(int weaponIndex, KF2::KF_ObjectAnimation* mesh);

    // The end of a level: for every weapon this factory lent since the last clean-up, its free meshes are
    // deleted down to one when none of its meshes is lent, else all of them.
    void trimPools();
    // "X_WeaponFactory dump": lent and total weapon meshes per weapon that has any, and the totals.
    void dump() const;

    PoolCounts getMeshCounts(int weaponIndex) const;
    PoolCounts getCrosshairCounts(int weaponIndex) const;
    const X_SharedDBWeaponContainer* getWeapons() const { return m_weapons; }
    X_AudioImplementation* getAudio() const { return m_audio; }
    bool isInitialised() const { return m_initialised; }

    // Factories made since the program started, and those alive now.
    static int getCreatedCount();
    static int getLiveCount();

private:
    struct Shared;
    static Shared& shared();
    void checkIndex(int weaponIndex) const;
    void precache();

    const X_SharedDBWeaponContainer* m_weapons = nullptr;
    X_AudioImplementation* m_audio = nullptr;
    std::vector<bool> m_referencedMeshes;
    std::vector<bool> m_referencedCrosshairs;
    bool m_initialised = false;
};
