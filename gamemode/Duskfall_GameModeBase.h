#pragma once

// The base of the game mode: the nine world services every level uses (weapons, particle systems, skin items,
// characters, camera paths, level items, decals, projectiles, difficulty levels). They are built once, behind the
// start-up loading screen, when the game mode is made; live for the whole run; are reset at the end of every
// level; and go with the game mode. Main thread only.

#include "modes/X_GameModeBase.h"

#include "O_String.h"

#include <memory>

class Duskfall_ParticleConfig;
class X_CameraImplementation;
class X_Character;
class X_CharacterFactory;
class X_DecalImplementation;
class X_DifficultyLevelContainer;
class X_LevelItemImplementation;
class X_ParticleSystemImplementation;
class X_ProjectileImplementation;
class X_SharedDB;
class X_SkinItemFactory;
class X_WeaponFactory;

class Duskfall_GameModeBase : public X_GameModeBase
{
public:
    // Where the services report their loading phases: the loading screen, or what a test puts in its place.
    using PhaseReport = void (*)(const char* phase, float fraction);

    Duskfall_GameModeBase();
    ~Duskfall_GameModeBase() override;

    // Releases what was built before, then the mode's base with its four values, then the services (init). The
    // database, the settings and the audio are observed and outlive the mode. On failure everything built is
    // released and the exception passes on: O_MemoryException_Allocation, the services' own, and those of the
    // difficulty script, which name the script.
    void initBase(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window,
                  const Duskfall_ParticleConfig& particleSettings, X_SharedDB* sharedDB,
                  const std::os& difficultyScriptName);
    // Deletes the services when they were built, then the mode's base.
    void release();

    X_CharacterFactory* getCharacterFactory() const { return m_characterFactory.get(); }
    X_WeaponFactory* getWeaponFactory() const { return m_weaponFactory.get(); }
    X_SkinItemFactory* getSkinItemFactory() const { return m_skinItemFactory.get(); }
    X_ParticleSystemImplementation* getParticleSystems() const { return m_particleSystems.get(); }
    X_ProjectileImplementation* getProjectiles() const { return m_projectiles.get(); }
    X_CameraImplementation* getCameras() const { return m_cameras.get(); }
    // A count scaled by a detail factor (already rounded as its holder wants), kept within what an int holds.
    static int scaledLimit(double value);
    // A camera path holds the view.
    bool isCameraPathRunning() const;
    X_LevelItemImplementation* getLevelItems() const { return m_levelItems.get(); }
    X_DecalImplementation* getDecals() const { return m_decals.get(); }
    X_DifficultyLevelContainer* getDifficultyLevels() const { return m_difficultyLevels.get(); }

    // Parses the difficulty levels' message lists for the character (the player, at each level start), so that
    // their lines may address it as "this". Throws X_MessageException_General naming the line and the script.
    void applyDifficultyToCharacter(X_Character* character);

    // Once, after every mode exists: the particle systems and sounds loaded by then stay for the whole run.
    void startServices();
    // The per-level reset of the services.
    void cleanup() override;

    // Null restores the loading screen.
    static void setPhaseReport(PhaseReport report);
    // A phase of the running operation done to the fraction, and item i (from 0) of n of a phase done (the report
    // gets the fraction (i + 1) / n): to the report when one is set, else to the loading screen.
    static void reportPhase(const char* phase, float fraction);
    static void reportPhaseItem(const char* phase, int i, int n);

protected:
    void init(X_AudioImplementation* audio, X_SharedDB* sharedDB, const Duskfall_ParticleConfig& particleSettings,
              const std::os& difficultyScriptName);
    void clearServices();

private:
    bool m_initialised = false;
    std::unique_ptr<X_CharacterFactory> m_characterFactory;
    std::unique_ptr<X_WeaponFactory> m_weaponFactory;
    std::unique_ptr<X_SkinItemFactory> m_skinItemFactory;
    std::unique_ptr<X_ParticleSystemImplementation> m_particleSystems;
    std::unique_ptr<X_ProjectileImplementation> m_projectiles;
    std::unique_ptr<X_CameraImplementation> m_cameras;
    std::unique_ptr<X_LevelItemImplementation> m_levelItems;
    std::unique_ptr<X_DecalImplementation> m_decals;
    std::unique_ptr<X_DifficultyLevelContainer> m_difficultyLevels;
    // Class-wide, like the loading screen it stands in for: the services report from static calls.
    static inline PhaseReport sm_phaseReport = nullptr;
};
