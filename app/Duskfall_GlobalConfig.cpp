/*
 * Builds the global configuration by constructing sixteen sections, each from the same script.
 */
#include "app/Duskfall_GlobalConfig.h"

#include "app/Duskfall_ActivationConfig.h"
#include "app/Duskfall_CameraConfig.h"
#include "app/Duskfall_CharacterConfig.h"
#include "app/Duskfall_CinematicConfig.h"
#include "app/Duskfall_DecalConfig.h"
#include "app/Duskfall_GameModeConfig.h"
#include "app/Duskfall_GlobalModeSettingsConfig.h"
#include "app/Duskfall_LoadingScreenConfig.h"
#include "app/Duskfall_PainkillerConfig.h"
#include "app/Duskfall_ParentalLockConfig.h"
#include "app/Duskfall_ParticleConfig.h"
#include "app/Duskfall_PathsConfig.h"
#include "app/Duskfall_ProjectileConfig.h"
#include "app/Duskfall_SaveGameConfig.h"
#include "app/Duskfall_SlowMotionConfig.h"
#include "app/Duskfall_StartupConfig.h"

// Members are constructed in the order the class declares them, not in the order of this list.
// Since the sections share one script, the declaration order decides which reads it first; keep
// that in mind when adding or moving a member. If a section throws, those already built are
// destroyed and the exception leaves the constructor.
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

// Defined here, where the includes above make the section types complete; destroying a unique_ptr
// needs the complete type.
Duskfall_GlobalConfig::~Duskfall_GlobalConfig() = default;
