/*
 * Builds, resets and tears down the world services that a level runs on, and passes loading
 * progress to a replaceable receiver. initBase releases any earlier state, sets up the inherited
 * base and lets init create the services in dependency order, with later ones taking raw pointers
 * to earlier ones. One flag, m_initialised, tells release and cleanup whether there are services
 * to work on. A failure at any step of the set-up leads back through release, so the object ends
 * up empty rather than half built.
 */
#include "gamemode/Duskfall_GameModeBase.h"

#include "audio/X_AudioImplementation.h"
#include "cameras/X_CameraImplementation.h"
#include "characters/X_Character.h"
#include "characters/X_CharacterFactory.h"
#include "characters/X_SkinItemFactory.h"
#include "effects/X_DecalImplementation.h"
#include "effects/X_ParticleSystemImplementation.h"
#include "gamemode/X_DifficultyLevelContainer.h"
#include "levelitems/X_LevelItemImplementation.h"
#include "messages/X_MessageNameTable.h"
#include "modes/LoadingScreen.h"
#include "projectiles/X_ProjectileImplementation.h"
#include "scripting/X_LevelItem.h"
#include "settings/DuskfallCommandLine.h"
#include "settings/Duskfall_DetailSettings.h"
#include "settings/Duskfall_ParticleConfig.h"
#include "shareddb/X_SharedDB.h"
#include "weapons/X_ObjectFactory.h"
#include "weapons/X_WeaponFactory.h"

#include "O_Profile.h"

#include <algorithm>
#include <limits>

namespace {
void completePhase(const char* phase)
{
    Duskfall_GameModeBase::reportPhase(phase, 1.0f);
}
} // namespace

Duskfall_GameModeBase::Duskfall_GameModeBase() = default;

// Going through release gives the services its explicit order; left to the language, the members
// would be destroyed in reverse order of declaration.
Duskfall_GameModeBase::~Duskfall_GameModeBase()
{
    release();
}

void Duskfall_GameModeBase::setPhaseReport(PhaseReport report)
{
    sm_phaseReport = report;
}

void Duskfall_GameModeBase::reportPhase(const char* phase, float fraction)
{
    if (PhaseReport report = sm_phaseReport) {
        report(phase, fraction);
    } else {
        stepLoadingScreen(phase, fraction);
    }
}

// With a report set, item 0 of 4 gives 0.25 and item 3 gives 1.0; an n of zero or less counts as
// finished, which also avoids dividing by zero. The loading screen gets i and n unconverted.
void Duskfall_GameModeBase::reportPhaseItem(const char* phase, int i, int n)
{
    if (PhaseReport report = sm_phaseReport) {
        report(phase, n > 0 ? static_cast<float>(i + 1) / static_cast<float>(n) : 1.0f);
    } else {
        stepLoadingScreenItem(phase, i, n);
    }
}

void Duskfall_GameModeBase::initBase(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance,
                                     HWND window, const Duskfall_ParticleConfig& particleSettings, X_SharedDB* sharedDB,
                                     const std::os& difficultyScriptName)
{
    release();
    try {
        X_GameModeBase::reinit(renderer, audio, instance, window);
        init(audio, sharedDB, particleSettings, difficultyScriptName);
    } catch (...) {
        // When init threw, it has already released the services, and this second call finds the
        // flag down and only repeats the base's deinit. When reinit threw, this is the only
        // release after the failure.
        release();
        throw;
    }
}

void Duskfall_GameModeBase::init(X_AudioImplementation* audio, X_SharedDB* sharedDB,
                                 const Duskfall_ParticleConfig& particleSettings, const std::os& difficultyScriptName)
{
    const O_Profile section("GM base constr");
    // Set before the first service exists, so that a failure part-way deletes exactly the services built.
    m_initialised = true;
    try {
        const bool saveCombinationMaps = DuskfallCommandLine::isSaveCombinationMaps();
        // The start-up dialog's character detail decides which levels of detail every mesh of a character, of what
        // it carries and of the level's items loads.
        X_ObjectFactory::setLowCharacterDetail(getLowCharacterDetail());
        X_LevelItem::setLowCharacterDetail(getLowCharacterDetail());
        {
            // The inner scope ends this profile section before the phase is reported, so the
            // report's own work isn't counted in it.
            const O_Profile weapons("GM:Weapon factory");
            m_weaponFactory = std::make_unique<X_WeaponFactory>(sharedDB->getWeapons(), audio);
        }
        completePhase("DF_GMB_WEAPON");
        // Must exist before the skin items, decals and projectiles, which are all handed its raw
        // pointer.
        m_particleSystems = std::make_unique<X_ParticleSystemImplementation>(
            sharedDB->getParticles(), particleSettings.getCombinationRPSName(), saveCombinationMaps);
        completePhase("DF_GMB_PARTICLE");
        m_skinItemFactory =
            std::make_unique<X_SkinItemFactory>(sharedDB->getSkinItems(), audio, m_particleSystems.get());
        completePhase("DF_GMB_SKINITEM");
        m_characterFactory = std::make_unique<X_CharacterFactory>(sharedDB->getSkeletons(), sharedDB->getSkins());
        completePhase("DF_GMB_CHARACTER");
        m_cameras = std::make_unique<X_CameraImplementation>(sharedDB->getCameraPaths());
        completePhase("DF_GMB_CAMERA");
        m_levelItems = std::make_unique<X_LevelItemImplementation>(sharedDB->getLevelItems());
        completePhase("DF_GMB_LEVELITEM");
        m_decals = std::make_unique<X_DecalImplementation>(sharedDB->getDecals(), audio, m_particleSystems.get(),
                                                           saveCombinationMaps);
        completePhase("DF_GMB_DECAL");
        {
            const O_Profile projectiles("GM:Projectile impl.");
            // Debris and blood pools cache as many as the projectile-limit setting lets fly.
            X_ProjectileImplementation::setLimitMultiplier(getDetailFactorB());
            // Built after the cameras, level items and decals as well as the particle systems:
            // get() on one not yet created would pass null here.
            m_projectiles =
                std::make_unique<X_ProjectileImplementation>(sharedDB->getProjectiles(), audio, m_particleSystems.get(),
                                                             m_cameras.get(), m_levelItems.get(), m_decals.get());
        }
        completePhase("DF_GMB_PROJECTILE");
        m_difficultyLevels = std::make_unique<X_DifficultyLevelContainer>(difficultyScriptName);
    } catch (...) {
        // Services not reached yet are still null, so resetting them does nothing. If the decals'
        // constructor throws, for example, the weapons through the level items are deleted.
        release();
        throw;
    }
}

void Duskfall_GameModeBase::release()
{
    if (m_initialised) {
        // Not the order of creation, and none of them touches another while it goes: the particle-system service
        // goes before the projectiles and decals that hold it.
        m_characterFactory.reset();
        m_weaponFactory.reset();
        m_skinItemFactory.reset();
        m_particleSystems.reset();
        m_projectiles.reset();
        m_cameras.reset();
        m_levelItems.reset();
        m_decals.reset();
        m_difficultyLevels.reset();
        // The pointers are already null here, so what this call still changes is the flag, which
        // makes a repeated release skip the services.
        clearServices();
    }
    X_GameModeBase::deinit();
}

void Duskfall_GameModeBase::clearServices()
{
    m_initialised = false;
    m_characterFactory.reset();
    m_weaponFactory.reset();
    m_skinItemFactory.reset();
    m_particleSystems.reset();
    m_projectiles.reset();
    m_cameras.reset();
    m_levelItems.reset();
    m_decals.reset();
    m_difficultyLevels.reset();
}

// Needs a character and built services, as neither pointer is checked. The name table is local, so
// the binding of "this" is made anew for each call.
void Duskfall_GameModeBase::applyDifficultyToCharacter(X_Character* character)
{
    X_MessageNameTable names;
    names.bind(character->getActivator(), "this");
    m_difficultyLevels->parseMessageLists(names);
}

void Duskfall_GameModeBase::startServices()
{
    if (m_particleSystems) {
        m_particleSystems->keepLoadedFactories();
    }
    if (X_AudioImplementation* audio = getAudio()) {
        audio->keepAllFactories();
    }
}

void Duskfall_GameModeBase::cleanup()
{
    // The services below are used without null checks, so this test must come first. Audio isn't
    // owned here and is checked separately.
    if (!m_initialised) {
        return;
    }
    const O_Profile section("GM:Factory cleanup");
    m_characterFactory->trimPools();
    m_skinItemFactory->trimPools();
    m_weaponFactory->trimPools();
    m_projectiles->trimPools();
    // The decals give their effects back first: the particle clean-up frees or trims the pools they came from.
    m_decals->reset();
    m_particleSystems->cleanUpFactories();
    if (X_AudioImplementation* audio = getAudio()) {
        audio->releaseAllSounds();
        audio->releaseUnusedFactories();
    }
    m_levelItems->trimPools();
}

bool Duskfall_GameModeBase::isCameraPathRunning() const
{
    // Answers false before the services are built and after their release, so it can be asked at
    // any time.
    return m_cameras && m_cameras->isPathRunning();
}

int Duskfall_GameModeBase::scaledLimit(double value)
{
    // Clamping comes before the cast because converting a double outside int's range is undefined.
    // So -5.0 gives 0, 3e9 gives 2147483647, and 2.9 is cut to 2.
    return static_cast<int>(std::clamp(value, 0.0, static_cast<double>(std::numeric_limits<int>::max())));
}
