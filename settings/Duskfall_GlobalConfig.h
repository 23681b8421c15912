#pragma once

// The sixteen settings records of globalconfig.txt. They are built from one script in the order the game reads
// its blocks and torn down in the reverse order; a record that fails takes the ones built before it down again
// and its exception passes out. The mode switch owns the one instance for the whole run; the modes and the world
// services read the records through it. Main thread only.

#include <memory>

class Duskfall_ActivationConfig;
class Duskfall_CameraConfig;
class Duskfall_CharacterConfig;
class Duskfall_CinematicConfig;
class Duskfall_DecalConfig;
class Duskfall_GameModeConfig;
class Duskfall_GlobalModeSettingsConfig;
class Duskfall_LoadingScreenConfig;
class Duskfall_PainkillerConfig;
class Duskfall_ParentalLockConfig;
class Duskfall_ParticleConfig;
class Duskfall_PathsConfig;
class Duskfall_ProjectileConfig;
class Duskfall_SaveGameConfig;
class Duskfall_SlowMotionConfig;
class Duskfall_StartupConfig;
class O_Script;

class Duskfall_GlobalConfig final
{
public:
    explicit Duskfall_GlobalConfig(O_Script& script);
    ~Duskfall_GlobalConfig();
    Duskfall_GlobalConfig(const Duskfall_GlobalConfig&) = delete;
    Duskfall_GlobalConfig& operator=(const Duskfall_GlobalConfig&) = delete;

    const Duskfall_CameraConfig& getCamera() const { return *m_camera; }
    const Duskfall_CharacterConfig& getCharacter() const { return *m_character; }
    const Duskfall_ProjectileConfig& getProjectile() const { return *m_projectile; }
    const Duskfall_DecalConfig& getDecal() const { return *m_decal; }
    const Duskfall_PathsConfig& getPaths() const { return *m_paths; }
    const Duskfall_CinematicConfig& getCinematic() const { return *m_cinematic; }
    const Duskfall_SaveGameConfig& getSaveGame() const { return *m_saveGame; }
    const Duskfall_ActivationConfig& getActivation() const { return *m_activation; }
    const Duskfall_ParticleConfig& getParticle() const { return *m_particle; }
    const Duskfall_ParentalLockConfig& getParentalLock() const { return *m_parentalLock; }
    const Duskfall_PainkillerConfig& getPainkiller() const { return *m_painkiller; }
    // The game mode parses the painkiller messages with the names of the level it starts.
    Duskfall_PainkillerConfig& getPainkiller() { return *m_painkiller; }
    const Duskfall_SlowMotionConfig& getSlowMotion() const { return *m_slowMotion; }
    // The game mode parses the slow-motion messages once their receivers exist.
    Duskfall_SlowMotionConfig& getSlowMotion() { return *m_slowMotion; }
    const Duskfall_StartupConfig& getStartup() const { return *m_startup; }
    const Duskfall_LoadingScreenConfig& getLoadingScreen() const { return *m_loadingScreen; }
    const Duskfall_GameModeConfig& getGameMode() const { return *m_gameMode; }
    // The game mode parses the level-start messages once their receivers exist.
    Duskfall_GameModeConfig& getGameMode() { return *m_gameMode; }
    const Duskfall_GlobalModeSettingsConfig& getGlobalModeSettings() const { return *m_globalModeSettings; }
    // The owner sends the record's message lists once the game is built.
    Duskfall_GlobalModeSettingsConfig& getGlobalModeSettings() { return *m_globalModeSettings; }

private:
    // Declared in the order of the build: members go in the reverse order.
    std::unique_ptr<Duskfall_CameraConfig> m_camera;
    std::unique_ptr<Duskfall_CharacterConfig> m_character;
    std::unique_ptr<Duskfall_ProjectileConfig> m_projectile;
    std::unique_ptr<Duskfall_DecalConfig> m_decal;
    std::unique_ptr<Duskfall_PathsConfig> m_paths;
    std::unique_ptr<Duskfall_CinematicConfig> m_cinematic;
    std::unique_ptr<Duskfall_SaveGameConfig> m_saveGame;
    std::unique_ptr<Duskfall_ActivationConfig> m_activation;
    std::unique_ptr<Duskfall_ParticleConfig> m_particle;
    std::unique_ptr<Duskfall_ParentalLockConfig> m_parentalLock;
    std::unique_ptr<Duskfall_PainkillerConfig> m_painkiller;
    std::unique_ptr<Duskfall_SlowMotionConfig> m_slowMotion;
    std::unique_ptr<Duskfall_StartupConfig> m_startup;
    std::unique_ptr<Duskfall_LoadingScreenConfig> m_loadingScreen;
    std::unique_ptr<Duskfall_GameModeConfig> m_gameMode;
    std::unique_ptr<Duskfall_GlobalModeSettingsConfig> m_globalModeSettings;
};
