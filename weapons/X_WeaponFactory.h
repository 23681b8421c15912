#pragma once

// The weapon factory of the game world: the meshes of the weapons and their crosshairs, pooled per weapon for the
// whole run and trimmed back at the end of every level. It loads no mesh yet, so every pool is empty; what exists
// is the life of the service as the game-mode base drives it, with counts of its constructions and trims. Main
// thread only.

class X_AudioImplementation;
class X_SharedDBWeaponContainer;

class X_WeaponFactory
{
public:
    // The container and the audio (the game mode's, which the weapons' sounds play through) are observed and
    // outlive the factory.
    X_WeaponFactory(const X_SharedDBWeaponContainer* weapons, X_AudioImplementation* audio);
    virtual ~X_WeaponFactory();
    X_WeaponFactory(const X_WeaponFactory&) = delete;
    X_WeaponFactory& operator=(const X_WeaponFactory&) = delete;

    // The end of a level: a weapon nobody holds keeps one cached mesh, the others go.
    void trimPools();
    // "X_WeaponFactory dump" with its weapon pools and their totals, through the debug dump printer.
    virtual void dump();

    const X_SharedDBWeaponContainer* getWeapons() const { return m_weapons; }
    X_AudioImplementation* getAudio() const { return m_audio; }
    int getTrimCount() const { return m_trims; }

    // Factories made since the program started, and those alive now.
    static int getCreatedCount();
    static int getLiveCount();

private:
    const X_SharedDBWeaponContainer* m_weapons;
    X_AudioImplementation* m_audio;
    int m_trims = 0;
};
