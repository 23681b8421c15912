/*
 * Builds the sixteen settings records from one script and owns them until it is destroyed. A
 * record parses its own block in its constructor, so once this object exists all of them have been
 * read. The references handed out by the getters stay valid as long as this object lives.
 */
#include "settings/Duskfall_GlobalConfig.h"

#include "settings/Duskfall_ActivationConfig.h"
#include "settings/Duskfall_CameraConfig.h"
#include "settings/Duskfall_CharacterConfig.h"
#include "settings/Duskfall_CinematicConfig.h"
#include "settings/Duskfall_DecalConfig.h"
#include "settings/Duskfall_GameModeConfig.h"
#include "settings/Duskfall_GlobalModeSettingsConfig.h"
#include "settings/Duskfall_LoadingScreenConfig.h"
#include "settings/Duskfall_PainkillerConfig.h"
#include "settings/Duskfall_ParentalLockConfig.h"
#include "settings/Duskfall_ParticleConfig.h"
#include "settings/Duskfall_PathsConfig.h"
#include "settings/Duskfall_ProjectileConfig.h"
#include "settings/Duskfall_SaveGameConfig.h"
#include "settings/Duskfall_SlowMotionConfig.h"
#include "settings/Duskfall_StartupConfig.h"

// The build order follows the member declarations in the class, not the order written here, so a
// new record must be placed at the same position in both. The order also decides which faulty
// block is reported first, since the first exception ends the build.
Duskfall_GlobalConfig::Duskfall_GlobalConfig(O_Script& script)
    : m_camera(std::make_unique<Duskfall_CameraConfig>(script)),
      m_character(std::make_unique<Duskfall_CharacterConfig>(script)),
      m_projectile(std::make_unique<Duskfall_ProjectileConfig>(script)),
      m_decal(std::make_unique<Duskfall_DecalConfig>(script)), m_paths(std::make_unique<Duskfall_PathsConfig>(script)),
      m_cinematic(std::make_unique<Duskfall_CinematicConfig>(script)),
      m_saveGame(std::make_unique<Duskfall_SaveGameConfig>(script)),
      m_activation(std::make_unique<Duskfall_ActivationConfig>(script)),
      m_particle(std::make_unique<Duskfall_ParticleConfig>(script)),
      m_parentalLock(std::make_unique<Duskfall_ParentalLockConfig>(script)),
      m_painkiller(std::make_unique<Duskfall_PainkillerConfig>(script)),
      m_slowMotion(std::make_unique<Duskfall_SlowMotionConfig>(script)),
      m_startup(std::make_unique<Duskfall_StartupConfig>(script)),
      m_loadingScreen(std::make_unique<Duskfall_LoadingScreenConfig>(script)),
      m_gameMode(std::make_unique<Duskfall_GameModeConfig>(script)),
      m_globalModeSettings(std::make_unique<Duskfall_GlobalModeSettingsConfig>(script))
{}

// Defaulted here rather than in the class, because unique_ptr needs the complete record types to
// delete them.
Duskfall_GlobalConfig::~Duskfall_GlobalConfig() = default;
