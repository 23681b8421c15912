/*
 * Runs the played levels around one pending operation: requestOperation notes a level start, load
 * or save, and onActivated carries it out through runPendingOperation, behind a loading screen
 * where one is shown. Between operations, render draws the current camera's scenes, and handleKey
 * turns keys into messages, pauses and camera changes. The current camera, the player and m_paused
 * are shared by nearly all of it, and isLevelRunning guards the use of the camera. The constructor
 * and release are counterparts, and release also cleans up after a construction that failed
 * half-way.
 */
#include "gamemode/Duskfall_GameMode.h"

#include "ai/input/Duskfall_ArtificialPlayerInput.h"
#include "ai/navigation/X_GlobalAIObject.h"
#include "audio/X_AudioMessage.h"
#include "cameras/X_CameraImplementation.h"
#include "characters/X_AnimationPairTable.h"
#include "characters/X_Character.h"
#include "characters/X_CharacterShadow.h"
#include "control/X_InputSystem.h"
#include "effects/X_DecalImplementation.h"
#include "gamemode/X_DifficultyLevelContainer.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "modes/Duskfall_HUDModeMessage.h"
#include "modes/Duskfall_HUDPrint.h"
#include "modes/Duskfall_SaveGameInterface.h"
#include "modes/Duskfall_ShellInterface.h"
#include "modes/LoadingScreen.h"
#include "modes/X_SystemMessage.h"
#include "modes/X_VideoInterface.h"
#include "player/Duskfall_LocalCharacterInput.h"
#include "projectiles/X_ProjectileImplementation.h"
#include "runtime/X_LevelRuntimeObjectBase.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "scripting/X_LevelRuntimeFSM.h"
#include "settings/DuskfallAdvancedDialog.h"
#include "settings/DuskfallCommandLine.h"
#include "settings/Duskfall_ActivationConfig.h"
#include "settings/Duskfall_CameraConfig.h"
#include "settings/Duskfall_CharacterConfig.h"
#include "settings/Duskfall_CinematicConfig.h"
#include "settings/Duskfall_DecalConfig.h"
#include "settings/Duskfall_DetailSettings.h"
#include "settings/Duskfall_GameModeConfig.h"
#include "settings/Duskfall_GlobalConfig.h"
#include "settings/Duskfall_GlobalModeSettingsConfig.h"
#include "settings/Duskfall_PathsConfig.h"
#include "settings/Duskfall_ProfileValues.h"
#include "settings/Duskfall_ProjectileConfig.h"
#include "settings/Duskfall_SaveGameConfig.h"
#include "settings/Duskfall_SlowMotionConfig.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBLevel.h"
#include "shareddb/X_SharedDBSkin.h"
#include "shareddb/X_SharedDBWeapon.h"

#include "G_Color.h"
#include "G_Image.h"
#include "O_File.h"
#include "O_MemoryFile.h"
#include "O_Profile.h"
#include "O_Random.h"
#include "O_String.h"
#include "O_System.h"
#include "P_Material.h"

#include <afxwin.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, X_AudioMessage_PlaySound, &X_ReceiverSound::playSound,
                            &X_ReceiverSound::checkPlaySound);
X_REGISTER_MESSAGE_RECEIVER(Duskfall_GameMode, X_AudioMessage_PlayMusic, &X_ReceiverMusic::playMusicMessage,
                            &X_ReceiverMusic::checkPlayMusic);

namespace {
// The phases of a level start: the clean-up of the level left, the level database's chunks, the rooms, the
// level init with its characters and messages.
#define DF_LEVEL_START_PHASES                                                                                          \
    {"DF_GM_CLEANUP1", 24}, {"DF_GM_CLEANUP2", 1}, {"DF_GM_CLEANUP3", 3}, {"DF_GM_CLEANUP4", 2},                       \
        {"DF_GM_CLEANUP5", 1}, {"DF_GM_CLEANUP6", 27}, {"X_LEVELDB_TI_LOAD", 120}, {"X_LEVELDB_MC_LOAD", 80},          \
        {"X_LEVELDB_LC_LOAD", 17}, {"X_LEVELDB_SMC_LOAD", 27}, {"X_LEVELDB_SLC_LOAD", 2}, {"X_LEVELDB_FSMC_LOAD", 1},  \
        {"X_LEVELDB_DMC_LOAD", 5}, {"X_LEVELDB_RC_LOAD", 4}, {"DF_GM_LEVEL_INIT1", 5}, {"X_LRRC1", 231},               \
        {"X_LRRC2", 16}, {"DF_GM_LEVEL_INIT2", 1}, {"DF_GM_LEVEL_INIT3", 18}, {"DF_GM_LEVEL_INIT4", 1},                \
        {"DF_GM_LEVEL_INIT5", 1}, {"DF_GM_LEVEL_INIT6", 2}, {"DF_GM_AINETINIT", 5}, {"DF_GM_ENEMYINIT", 121},          \
        {"DF_GM_PLAYERINIT", 41}, {"DF_GM_TRANSLATEMSG1", 3}, {"DF_GM_TRANSLATEMSG2", 35}, {"DF_GM_SENDONINIT", 2},    \
        {"DF_GM_MESSAGEINIT", 54}, {"DF_GM_3DPRELOAD", 18},                                                            \
    {                                                                                                                  \
        "DF_GM_INITFLUSH", 1                                                                                           \
    }
#define DF_LOAD_PHASES                                                                                                 \
    {"DF_GM_LOAD1", 115}, {"DF_GM_LOAD2", 108}, {"DF_GM_LOAD3", 5}, {"DF_SGI_LOAD1", 14},                              \
    {                                                                                                                  \
        "DF_SGI_LOAD2", 2                                                                                              \
    }

// Each list ends with "DONE", the phase finishOperation steps to, and then a null name that closes
// it. A load that changes the level runs through the level start's phases before its own, hence
// the joined list.
const LoadingPhase kLevelStartPhases[] = {DF_LEVEL_START_PHASES, {"DONE", 0}, {nullptr, 0}};
const LoadingPhase kLoadWithLevelChangePhases[] = {DF_LEVEL_START_PHASES, DF_LOAD_PHASES, {"DONE", 0}, {nullptr, 0}};
const LoadingPhase kLoadInSameLevelPhases[] = {DF_LOAD_PHASES, {"DONE", 0}, {nullptr, 0}};
const LoadingPhase kSavePhases[] = {{"DF_SGI_SAVE1", 36}, {"DF_GM_SAVE1", 35}, {"DF_GM_SAVE2", 55},
                                    {"DF_GM_SAVE3", 28},  {"DF_GM_SAVE4", 20}, {"DF_SGI_SAVE2", 26},
                                    {"DF_SGI_SAVE3", 50}, {"DONE", 0},         {nullptr, 0}};
#undef DF_LEVEL_START_PHASES
#undef DF_LOAD_PHASES

// The table holds a bare pointer to the picture's name, so the text is first moved into a string
// that outlives the call. The pointer holds until that string is next assigned.
LoadingPhaseTable& withPicture(LoadingPhaseTable& table, std::os& stored, std::os picture)
{
    stored = std::move(picture);
    table.picture = stored.c_str();
    return table;
}
} // namespace

LoadingPhaseTable Duskfall_GameMode::sm_levelStartTable{"", kLevelStartPhases};
LoadingPhaseTable Duskfall_GameMode::sm_loadWithLevelChangeTable{"", kLoadWithLevelChangePhases};
LoadingPhaseTable Duskfall_GameMode::sm_loadInSameLevelTable{"", kLoadInSameLevelPhases};
LoadingPhaseTable Duskfall_GameMode::sm_saveTable{"", kSavePhases};

LoadingPhaseTable& Duskfall_GameMode::levelStartTable(std::os picture)
{
    return withPicture(sm_levelStartTable, sm_levelStartPicture, std::move(picture));
}

// Both load tables keep their picture in the same string, so setting one may leave the other's
// pointer stale. Fetch the table through this method for each loading screen instead of keeping
// it.
LoadingPhaseTable& Duskfall_GameMode::loadTable(bool levelChange, std::os picture)
{
    return withPicture(levelChange ? sm_loadWithLevelChangeTable : sm_loadInSameLevelTable, sm_loadPicture,
                       std::move(picture));
}

LoadingPhaseTable& Duskfall_GameMode::saveTable(std::os picture)
{
    return withPicture(sm_saveTable, sm_savePicture, std::move(picture));
}

// A constructor that throws gets no destructor call, so the catch block releases what was already
// taken before passing the exception on. The object's ID and name come first and construct last,
// since construct reads the database pointer and the services that initBase set up.
Duskfall_GameMode::Duskfall_GameMode(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance,
                                     HWND window, X_SharedDB* sharedDB, const X_ObjectID* modeSwitchID,
                                     const X_ObjectID* ownerID, const X_ObjectID* hudID,
                                     Duskfall_SaveGameInterface* saveGames, Duskfall_GlobalConfig& config)
    : m_saveGames(saveGames), m_config(config),
      m_view(config.getCamera().getDefaultFOV(), config.getCinematic().getWideScreenMultiplier())
{
    m_view.setLevelCameras(&m_playerCamera, &m_flyCamera);
    release();
    try {
        auto& pool = X_ObjectIDImplementation<Duskfall_GameMode>::instance();
        m_ownID = pool.allocateID(this);
        pool.setName(m_ownID.getObjectNumber(), "Duskfall_GameMode");
        m_nameTable.bind(m_ownID, "this");
        initBase(renderer, audio, instance, window, config.getParticle(), sharedDB,
                 config.getPaths().getDifficultyScriptName());
        setTarget(ownerID);
        m_saveGames = saveGames;
        m_sharedDB = sharedDB;
        m_modeSwitchID = modeSwitchID;
        m_hudID = hudID;
        construct();
    } catch (...) {
        release();
        throw;
    }
}

Duskfall_GameMode::~Duskfall_GameMode()
{
    release();
}

// Hands the settings to the classes and services that use them, much of it class-wide state shared
// by all characters or rooms. Checks that can stop the game stand here so that bad data shows at
// the start.
void Duskfall_GameMode::construct()
{
    const O_Profile section("Duskfall_GameMode constr.");
    const Duskfall_CharacterConfig& characters = m_config.getCharacter();
    switch (DuskfallAdvancedDialog::getCharacterShadows()) {
    case 2:
        X_CharacterShadow::initClass(characters.getFootShadowFilename(), characters.getFootShadowAlphaFilename(),
                                     characters.getFootShadowRadius(), characters.getFootShadowCharacterOriented(),
                                     "FootShadowRadius");
        // Set after initClass has returned: a value above 0 is release's mark that the shadows
        // have to be taken down, also when a later step of the construction throws.
        m_shadowDetail = 2;
        break;
    case 1:
        X_CharacterShadow::initClass(characters.getSingleShadowFilename(), characters.getSingleShadowAlphaFilename(),
                                     characters.getSingleShadowRadius(), characters.getSingleShadowCharacterOriented(),
                                     "SingleShadowRadius");
        m_shadowDetail = 1;
        break;
    default:
        break;
    }
    m_weaponPriorityScriptName = m_config.getPaths().getWeaponPriorityScriptName();
    m_turningThreshold = m_config.getCharacter().getTurningThresholdValue();
    X_LevelRuntimeRoom::setDebugDrawingEnabled(DuskfallCommandLine::isDeveloper());
    X_Character::setCharacterTimeout(m_config.getActivation().getCharacterTimeout());
    X_LevelRuntimeFSM::setIdleTimeout(m_config.getActivation().getDynamicObjectTimeout());
    X_AnimationPairTable::setObligatoryIndices(m_sharedDB->getSkins()->getObligatoryIndices());
    X_AnimationPairTable::setWeaponCount(m_sharedDB->getWeapons()->getCount());
    // A weapon whose animations would fall into another weapon's range stops the game here, not mid-level.
    X_AnimationPairTable::checkWeapons(*m_sharedDB->getWeapons());
    // A character's number stays unused a moment after it goes, so that messages still addressed to it are not
    // delivered to a character made in its place.
    X_ObjectIDImplementation<X_Character>::instance().setReuseDelay(kCharacterReuseDelay);
    X_Character::setMaximumSteepnessAngle(m_config.getCharacter().getMaximumSteepnessAngle());
    X_Character::setMaximumDragDownAngle(m_config.getCharacter().getMaximumDragDownAngle());
    getProjectiles()->setDebrisMaximumSteepness(m_config.getProjectile().getDebrisMaximumSteepness());
    const Duskfall_DecalConfig& decals = m_config.getDecal();
    const double factor = getDecalDetailFactor();
    // The triangle limits are rounded down so that they never exceed the scaled setting, while the
    // granularity below is rounded up so that a small one does not become 0. With a factor of 0.5,
    // a limit of 25 becomes 12 and a granularity of 1 stays 1.
    getDecals()->setMaximumTrianglesPerRoom(scaledLimit(std::floor(decals.getMaximumDecalTrianglesPerRoom() * factor)));
    getDecals()->setMaximumTrianglesPerDynamicObject(
        scaledLimit(std::floor(decals.getMaximumDecalTrianglesPerDynamicObject() * factor)));
    getDecals()->setAllocationGranularity(scaledLimit(std::ceil(decals.getAllocationGranularity() * factor)));
    // A pause camera path that the database lacks stops the game here rather than at the first pause.
    m_pauseCameraMessage.setPathName(m_config.getCamera().getPauseCameraPathName());
    getCameras()->checkAnimatePlayerParented(m_pauseCameraMessage);
    const std::span<const std::os> exitMessages = m_config.getCamera().getDOExitMessages().getTexts();
    getCameras()->init(static_cast<int>(exitMessages.size()), exitMessages.data());
    if (!DuskfallCommandLine::isDeveloper()) {
        reportLevelsWithoutNetwork();
    }
    // Last on purpose: as long as this is false, release leaves out levelDeinit and the reset of
    // the members, which count on a finished construction.
    m_initialised = true;
}

void Duskfall_GameMode::startServices()
{
    // The settings' lines first: the sounds they name get their factories now, and keeping those for the whole run
    // spares every level's clean-up from taking them away.
    m_config.getSlowMotion().parseMessages();
    m_config.getGameMode().parseMessages();
    Duskfall_GameModeBase::startServices();
}

void Duskfall_GameMode::reportLevelsWithoutNetwork() const
{
    // Such a level still runs, but its enemies stand still: the testers are told at once rather than in the level.
    std::os missing;
    const X_SharedDBLevelContainer& levels = *m_sharedDB->getLevels();
    for (int i = 0; i < levels.getCount(); ++i) {
        const X_SharedDBLevel& level = *levels.getItem(i);
        if (!level.isAIEnabled()) {
            continue;
        }
        // The network file is looked for by the level's bare file name, so the search has to run
        // inside that level's directory. The object lives for one round of the loop, which keeps
        // one level's directory from affecting the next.
        const O_FileDirectoryChange directory(level.getDirectory().c_str());
        if (!X_GlobalAIObject::hasCompatibleNetworkFile(level.getLevelFile())) {
            const std::os shown = o_printable(level.getLevelFile());
            // The comma goes in front of each name but the first, so two levels read "A, B" with
            // nothing trailing.
            missing += missing.empty() ? shown : ", " + shown;
        }
    }
    if (!missing.empty()) {
        AfxMessageBox(("The following levels are missing AI movement network:\n\n" + missing + "\n").c_str(), MB_OK);
    }
}

// Can run at any stage and more than once: the constructor calls it before it takes anything, its
// catch block after a failure, and the destructor at the end. Each part looks at its own mark, the
// shadow detail, m_initialised or the ID, and clears it, so a second call finds nothing to undo
// there. The base goes last, because the steps before it still use its services.
void Duskfall_GameMode::release()
{
    // The characters leave the rooms before the level goes: the player first, then the rest in list order.
    removePlayer(true);
    while (!m_characters.empty()) {
        // removeCharacter has to take the character out of the list, or this loop would not end.
        removeCharacter(&m_characters.front(), true);
    }
    // Also after a construction that failed part-way: the shadows go with whoever set them.
    if (m_shadowDetail > 0) {
        X_CharacterShadow::deinitClass();
        m_shadowDetail = 0;
    }
    if (m_initialised) {
        levelDeinit();
        m_carryOver.reset();
        m_nameTable.removeAll();
        resetMembers();
    }
    // The ID is freed whether or not construct finished, since the constructor takes it long
    // before m_initialised is set.
    if (m_ownID.isValid()) {
        X_ObjectIDImplementation<Duskfall_GameMode>::instance().freeID(m_ownID);
        m_ownID = X_ObjectID();
    }
    clearTarget();
    Duskfall_GameModeBase::release();
}

void Duskfall_GameMode::resetMembers()
{
    m_initialised = false;
    m_saveGames = nullptr;
    m_sharedDB = nullptr;
    m_currentLevelEntry = nullptr;
    m_modeSwitchID = nullptr;
    m_hudID = nullptr;
    m_pendingOperation = 0;
    m_pendingSlot = -1;
    m_pendingFileName.clear();
    m_currentLevelName.clear();
    m_pendingLevelName.clear();
    m_calculateAI = false;
    m_rendering = false;
    m_leavingToMenu = false;
    // The start value is true, so the first fade in after a reset uses the menu's short time and
    // is not shown as a fade of the game.
    m_returningFromMenu = true;
    m_fadeParameter = 0.0f;
    m_paused = false;
    m_pauseCameraRunning = false;
    m_inputWasBound = false;
    m_quickLoadQuery = false;
    m_zoomState = 0;
    m_currentSkin = -1;
    m_currentJumppoint = 0;
    m_savesLeft = 0;
    m_bulletTimeMeter = 0.0f;
    m_bulletTime = false;
    m_heartbeatTimer = 0.0f;
    m_bulletTimeUses = 0;
    m_shootDodges = 0;
    m_player = nullptr;
    m_performance.clear();
    m_skipPerformance = false;
    // Goes through the setter so that m_view drops the camera too; clearing the member alone would
    // leave the view with the old one.
    setCurrentCamera(nullptr);
    m_weaponPriorityScriptName.clear();
    m_turningThreshold = 0.0f;
    m_playerInput.release();
    m_view.reset();
    m_parkedPlayerInput = nullptr;
    m_pausedClock.reset();
    m_zoomFactor = 1.0f;
    m_zoomKeyReleased = true;
    m_listenerOffsetSet = false;
    m_lastBeepTime = 0.0f;
    m_shootDodgeKeyState = 0;
}

// Returns false when the level was ended on the way out, which happens for the startup level, and
// true when whatever is loaded stays to be returned to. Ending the startup level also forgets the
// last saved game.
bool Duskfall_GameMode::leave()
{
    m_returningFromMenu = false;
    m_rendering = false;
    if (isLevelRunning() && m_currentLevelEntry && m_currentLevelEntry->isStartupLevel()) {
        levelDeinit();
        if (m_saveGames) {
            m_saveGames->clearLastSavedGame();
        }
        return false;
    }
    if (m_leavingToMenu) {
        // The mark set by the escape key or a refused load is used up here and turned round:
        // having left for the menu, the next fade in is one coming back from it.
        m_leavingToMenu = false;
        m_returningFromMenu = true;
        // The menu's save list shows the game as it was left.
        storeThumbnail();
    }
    return true;
}

void Duskfall_GameMode::storeThumbnail()
{
    if (!m_saveGames || !getRenderer()) {
        return;
    }
    G_Image image;
    getRenderer()->getScreenShot(image);
    m_saveGames->storeThumbnail(image);
}

void Duskfall_GameMode::resumeAudio()
{
    // While the game is paused the sound stays off, whoever asks. Callers that mean to end a pause
    // have to clear m_paused first, as resume does.
    if (!m_paused) {
        Duskfall_GameModeBase::resumeAudio();
    }
}

// The two marks choose the time: coming back from the menu uses the fixed short fade, and other
// entries take the graphic novel's time from the settings. getFadeOutTime does the same with
// m_leavingToMenu.
float Duskfall_GameMode::getFadeInTime()
{
    return m_returningFromMenu ? kMenuFadeTime : m_config.getGameMode().getFadeInTimeFromGraphicNovelMode();
}

float Duskfall_GameMode::getFadeOutTime()
{
    return m_leavingToMenu ? kMenuFadeTime : m_config.getGameMode().getFadeOutTimeToGraphicNovelMode();
}

void Duskfall_GameMode::fadeIn(float t)
{
    Duskfall_GameModeBase::fadeIn(t);
    m_fadeParameter = t;
    // The mark has to last for the whole fade, because getFadeValue hides the fade by it; it falls
    // when t reaches exactly 1.
    if (t == 1.0f) {
        m_returningFromMenu = false;
    }
}

void Duskfall_GameMode::fadeOut(float t)
{
    Duskfall_GameModeBase::fadeOut(t);
    // Kept as how much of the picture is visible, in the same sense as for fadeIn: a fade out that
    // is a quarter done, t = 0.25, gives 0.75.
    m_fadeParameter = 1.0f - t;
}

// Draws the sky first, if the camera shows one, and then the camera's scenes in the order it hands
// them out. m_rendering ends up true only for a frame that got past the check for a level and a
// renderer.
void Duskfall_GameMode::render()
{
    const O_Profile section("Exits");
    m_rendering = false;
    // Without a renderer (a game mode built to run and save levels alone) nothing is drawn.
    if (!isLevelRunning() || !getRenderer()) {
        return;
    }
    m_rendering = true;
    m_sceneDump.beginFrame(getTimeUpdate());
    X_LevelRuntimeCamera& camera = *m_currentCamera;
    P_Camera* engineCamera = camera.getCamera();
    P_Scene* scene = camera.getFirstScene();
    const G_Color black(0, 0, 0, 255);
    if (camera.hasSkyScene() && engineCamera && m_sky.updateCamera(*engineCamera, getTimeUpdate())) {
        // The sky stands infinitely far away: the level's fog would swallow it.
        const bool fog = P_Material::getRuntimeFogEnable();
        P_Material::setRuntimeFogEnable(false);
        renderScene(m_sky.getScene(), m_sky.getCamera(), true, 0, black);
        P_Material::setRuntimeFogEnable(fog);
    }
    for (int index = 0; scene; ++index, scene = camera.getNextScene()) {
        m_sceneDump.recordScene(index, *scene);
        renderScene(scene, engineCamera, index == 0, 0, black);
    }
    // Closes the walk begun by getFirstScene, and is reached also when the camera had no scene to
    // give.
    camera.endScenes();
    m_sceneDump.endFrame();
}

// A save needs a living player and no camera path under way. The level's own automatic save does
// not go by this, and may be made during a path.
bool Duskfall_GameMode::canSaveNow() const
{
    return isPlayerAlive() && getCameras() && !isCameraPathRunning();
}

bool Duskfall_GameMode::hasSavedGameToLoad() const
{
    return m_saveGames && m_saveGames->hasLastSavedGame();
}

bool Duskfall_GameMode::isPlayerAlive() const
{
    // Both marks: a load refuses a player that either calls dead, so no save may hold one.
    return m_player && m_player->getHealth() > 0.0f && !m_player->isDyingOrDead();
}

const Duskfall_CameraConfig* Duskfall_GameMode::getCameraSettings() const
{
    return &m_config.getCamera();
}

// The guard to ask before m_currentCamera is used: it covers a missing camera, one not yet set up
// and a level that is not loaded. render and getCameraView follow the pointer without a further
// check because of it.
bool Duskfall_GameMode::isLevelRunning() const
{
    return m_currentCamera && m_currentCamera->isSetUp() && m_level.isLoaded();
}

// Steps through three states. From the player camera it goes to the fly camera with the free
// controls; the next press leaves that camera where it is and gives the player his controls back;
// the third returns to the player camera. Whether the fly camera has a control input tells the
// second state from the third. A current camera has to exist, which handleKey makes sure of
// through isLevelRunning.
void Duskfall_GameMode::toggleCamera()
{
    Duskfall_CameraBase* previous = m_currentCamera;
    // The player's own controls follow the camera with the player (they are taken while the camera flies).
    if (m_currentCamera == &m_playerCamera) {
        setCurrentCamera(&m_flyCamera);
        m_flyCamera.activate();
        m_flyCamera.setControlInput(&m_freeCameraInput);
        if (m_player) {
            // The player stands while the camera flies.
            if (m_player->getInputObject()) {
                m_parkedPlayerInput = m_player->getInputObject();
            }
            m_player->setInputObject(nullptr);
        }
    } else if (m_currentCamera == &m_flyCamera && m_flyCamera.getControlInput()) {
        m_flyCamera.setControlInput(nullptr);
        giveBackParkedPlayerInput();
    } else {
        setCurrentCamera(&m_playerCamera);
        m_playerCamera.activate();
        m_playerCamera.setControlInput(&m_freeCameraInput);
        giveBackParkedPlayerInput();
    }
    m_currentCamera->takeOver(previous);
}

void Duskfall_GameMode::giveBackParkedPlayerInput()
{
    if (m_player && m_parkedPlayerInput) {
        m_player->setInputObject(m_parkedPlayerInput);
    }
    // Forgotten even when there was no player to take it, so that an old input is not handed to a
    // player made later.
    m_parkedPlayerInput = nullptr;
}

// The cases leave the switch by break, so the global handler at the end sees the key whether or
// not it was used here. Camera, skin, start point and speed keys work only with the developer keys
// on.
bool Duskfall_GameMode::handleKey(int virtualKey, int character)
{
    const bool developerKeys = DuskfallCommandLine::isDeveloperKeys();
    switch (virtualKey) {
    case kCameraKey:
        if (developerKeys && isLevelRunning()) {
            toggleCamera();
        }
        break;
    case kEscapeKey:
        if (isFadingOut()) {
            break;
        }
        // Escape answers the quick-load question with no: the pause ends, and the key does not go
        // on to the menu.
        if (m_quickLoadQuery) {
            resume();
            break;
        }
        // While the player's actions are locked, the escape key neither quits nor opens the menu.
        if (m_player && m_player->getProperties().isActionLocked()) {
            break;
        }
        if (isLevelRunning() && m_currentLevelEntry && m_currentLevelEntry->isExitLevel()) {
            X_SystemMessage_Quit quit;
            sendToModeSwitch(quit);
            break;
        }
        // Set before the message goes out, since the fade time, the fade value and leave's
        // thumbnail all depend on it.
        m_leavingToMenu = true;
        {
            X_SystemMessage_ModeSwitch toMenu("menu");
            sendToModeSwitch(toMenu);
        }
        break;
    case kPageUpKey:
    case kPageDownKey:
        if (developerKeys && m_player && !m_quickLoadQuery) {
            sendKeyPressMessage();
            const X_InputSystem* input = getInputSystem();
            if (input && (input->getModifierKeys() & X_InputSystem::kCtrlKey) != 0) {
                // With Ctrl held, the player is made anew with the same skin at the current start
                // point instead of changing skin.
                createPlayer(m_currentSkin, m_currentJumppoint, true);
            } else {
                switchPlayerSkin(virtualKey == kPageUpKey ? 1 : -1);
            }
        }
        break;
    case kInsertKey:
    case kDeleteKey:
        if (developerKeys && m_player && !m_quickLoadQuery) {
            sendKeyPressMessage();
            const int count = m_level.getJumppointCount();
            if (count > 0) {
                // Going back is done by adding count - 1, which keeps the sum from turning
                // negative before the remainder is taken. With 5 start points and the player at 0,
                // Delete gives (0 + 4) % 5 = 4 and Insert gives 1.
                m_currentJumppoint = (m_currentJumppoint + (virtualKey == kInsertKey ? 1 : count - 1)) % count;
                createPlayer(m_currentSkin, m_currentJumppoint, true);
            }
        }
        break;
    case kHomeKey:
    case kEndKey:
        if (developerKeys && !m_quickLoadQuery) {
            beginGlobalSpeedStep(virtualKey == kHomeKey ? kGlobalSpeedStep : -kGlobalSpeedStep);
        }
        break;
    case kMenuKey:
        if (!m_paused && !(m_currentLevelEntry && m_currentLevelEntry->isStartupLevel())) {
            X_SystemMessage_ModeSwitch toNovel("graphicnovel");
            sendToModeSwitch(toNovel);
        }
        break;
    case kObjectivesKey:
        if (!m_paused) {
            sendKeyPressMessage();
            if (m_hudID && m_hudID->isValid()) {
                Duskfall_HUDModeMessage_ShowObjectives objectives;
                objectives.setReceiver(*m_hudID);
                X_MessageQueue::send(&objectives, m_ownID);
            }
        }
        break;
    case kQuickSaveKey:
        if (!m_paused) {
            sendKeyPressMessage();
            // canSave is asked before the sound is stopped and the picture taken, so a refused
            // quick save interrupts nothing.
            if (m_saveGames && m_saveGames->canSave(Duskfall_SaveGameInterface::getQuickSaveSlot())) {
                pauseAudio();
                storeThumbnail();
                X_SystemMessage_SaveGame save(Duskfall_SaveGameInterface::getQuickSaveSlot());
                sendToModeSwitch(save);
                resumeAudio();
            }
        }
        break;
    case kQuickLoadKey:
        sendKeyPressMessage();
        // The first press asks and pauses, the second one loads. The pause is ended before the
        // load is sent, so that the question leaves the screen and the player's input is given
        // back.
        if (m_quickLoadQuery) {
            resume();
            X_SystemMessage_LoadLastSavedGame load;
            sendToModeSwitch(load);
        } else if (m_player && m_player->isDyingOrDead()) {
            // Nothing left to lose: no question asked.
            X_SystemMessage_LoadLastSavedGame load;
            sendToModeSwitch(load);
        } else {
            // An ordinary pause is ended before the question's pause begins. Two pauses on top of
            // each other would lose the controls: the second finds the player's input already
            // taken, notes it as not bound, and resume would then not give it back.
            if (m_paused) {
                resume();
            }
            pause(true);
        }
        break;
    default:
        break;
    }
    return Duskfall_GlobalInputHandler::handleKey(virtualKey, character);
}

// Looks in the given direction for the next skin the player may switch to, and makes the player
// anew with it at the current start point. With no skins, or none allowed, nothing happens.
void Duskfall_GameMode::switchPlayerSkin(int direction)
{
    const X_SharedDBSkinContainer* skins = m_sharedDB ? m_sharedDB->getSkins() : nullptr;
    const int count = skins ? skins->getCount() : 0;
    // One full round at most, ending at the skin worn now.
    for (int step = 1; step <= count; ++step) {
        // The remainder of a negative number is negative in C++, so count is added and the
        // remainder taken again. With 4 skins, skin 0 worn and direction -1, the first step gives
        // -1, then 3.
        const int skin = ((m_currentSkin + direction * step) % count + count) % count;
        if (skins->getItem(skin)->canPlayerSwitchToThisSkin()) {
            createPlayer(skin, m_currentJumppoint, true);
            return;
        }
    }
}

void Duskfall_GameMode::beginGlobalSpeedStep(float step)
{
    const float current = getGameSpeed();
    // The step counts from the speed in force now, and the result stays between a standstill and
    // kMaximumGlobalSpeed. At the upper limit a further step up therefore changes nothing.
    const float target = std::clamp(current + step, 0.0f, kMaximumGlobalSpeed);
    m_globalGameSpeedRamp.beginWith(current, target, 0.0f);
}

// Without a valid receiver the message is dropped silently, so the caller cannot tell whether the
// switch of mode was asked for.
void Duskfall_GameMode::sendToModeSwitch(X_Message& message)
{
    if (m_modeSwitchID && m_modeSwitchID->isValid()) {
        message.setReceiver(*m_modeSwitchID);
        X_MessageQueue::send(&message, m_ownID);
    }
}

void Duskfall_GameMode::sendKeyPressMessage()
{
    // The click is the interface's, no event of the world: what its sound draws is given back, so that a quick
    // save or a look at the objectives in a fight leaves the fight to go on as it would have gone without them.
    const O_RandomStateKeeper worldDraws;
    m_config.getGlobalModeSettings().sendGameModeKeyPressMessage();
}

// Pauses in one of three ways: with the quick-load question, with the camera circling the player,
// or with a plain text. m_quickLoadQuery and m_pauseCameraRunning record which, with both false
// for the plain text, and resume undoes just that one. Do not call it while already paused; resume
// has to come first.
void Duskfall_GameMode::pause(bool quickLoadQuery)
{
    if (quickLoadQuery) {
        m_quickLoadQuery = true;
        m_pauseCameraRunning = false;
        showPauseText(m_config.getGameMode().getQuickLoadQueryText());
    } else if (m_playerNode && !isCameraPathRunning() && !isZoomed()) {
        // The pause camera circles the player; a path or a scope already holding the view keeps it.
        m_pauseCameraMessage.setReceiver(m_playerNode->id);
        X_MessageQueue::send(&m_pauseCameraMessage, m_ownID);
        m_pauseCameraRunning = true;
        m_quickLoadQuery = false;
    } else {
        m_pauseCameraRunning = false;
        m_quickLoadQuery = false;
        showPauseText(m_config.getCamera().getNoPauseCameraPathText());
    }
    // The player stands while the game is paused; the pause's end gives back only what it took.
    Duskfall_LocalCharacterInput* local = getPlayerLocalInput();
    // Counts as bound only when the player is driven by this mode's own input. If something else
    // had taken it, resume leaves the binding alone.
    m_inputWasBound = local && local->getPlayerInput() == &m_playerInput;
    if (local) {
        local->setPlayerInput(nullptr);
    }
    pauseAudio();
    m_paused = true;
}

void Duskfall_GameMode::resume()
{
    // Cleared before anything else because resumeAudio at the end does nothing while m_paused is
    // set.
    m_paused = false;
    if (m_quickLoadQuery) {
        showPauseText(std::os());
        m_quickLoadQuery = false;
    } else if (m_pauseCameraRunning) {
        getCameras()->stopPath();
        m_pauseCameraRunning = false;
    } else {
        showPauseText(std::os());
    }
    if (m_inputWasBound) {
        if (Duskfall_LocalCharacterInput* local = getPlayerLocalInput()) {
            local->setPlayerInput(&m_playerInput);
        }
    }
    m_inputWasBound = false;
    resumeAudio();
}

void Duskfall_GameMode::showPauseText(const std::os& identifier)
{
    // Without a HUD the pause works the same, only without its text.
    if (!m_hudID || !m_hudID->isValid()) {
        return;
    }
    // Built in code, so that no text of the settings is ever read as part of a script line.
    Duskfall_HUDModeMessage_PrintInventory print;
    print.set(identifier, Duskfall_HUDModeMessage_PrintInventory::kPauseSlot);
    print.setReceiver(*m_hudID);
    X_MessageQueue::send(&print, m_ownID);
}

// The place where a requested operation is carried out: requestOperation merely notes it, and
// nothing happens until the mode is next activated.
void Duskfall_GameMode::onActivated(bool)
{
    runPendingOperation();
}

float Duskfall_GameMode::getGameSpeed() const
{
    return getTimeUpdate().getScale();
}

float Duskfall_GameMode::getFadeValue() const
{
    // The short fades to and from the menu are not shown as fades of the game.
    return m_leavingToMenu || m_returningFromMenu ? 1.0f : m_fadeParameter;
}

float Duskfall_GameMode::getBulletTimeMarker() const
{
    // There is one marker for two abilities, so it stands at the higher threshold: a meter that
    // has reached it has reached both.
    return std::max(m_config.getSlowMotion().getThreshold(), m_config.getSlowMotion().getShootDodgeThreshold());
}

int Duskfall_GameMode::getCurrentDifficultyLevelID() const
{
    return getDifficultyLevels()->getCurrentLevelId();
}

bool Duskfall_GameMode::isGameLevelEnabled(const std::os& name) const
{
    // A level with no entry in the profile reads as 0 and so counts as locked; exactly 1 unlocks
    // it.
    return Duskfall_ProfileValues::getInt("Game Level", name.c_str(), 0) == 1;
}

bool Duskfall_GameMode::getCameraView(float& frontPlane, float& backPlane, float& fieldOfView) const
{
    if (!isLevelRunning()) {
        // Without a running level the three values are still set, to zero, so a caller that
        // overlooks the result does not read uninitialised numbers.
        frontPlane = backPlane = fieldOfView = 0.0f;
        return false;
    }
    frontPlane = m_currentCamera->getFrontPlane();
    backPlane = m_currentCamera->getBackPlane();
    fieldOfView = m_currentCamera->getFOV();
    return true;
}

// The current camera is held both here and in m_view, so changes go through this method; assigning
// the member directly would let the two drift apart.
void Duskfall_GameMode::setCurrentCamera(Duskfall_CameraBase* camera)
{
    m_currentCamera = camera;
    m_view.setCurrentLevelCamera(camera);
}

float Duskfall_GameMode::getWideScreenMultiplier() const
{
    return m_config.getCinematic().getWideScreenMultiplier();
}

void Duskfall_GameMode::countSave()
{
    // The count stops at 0, and the mark for unlimited saves is not a number to count down from: 3
    // becomes 2, while 0 and kUnlimitedSaves stay as they are.
    if (m_savesLeft > 0 && m_savesLeft != kUnlimitedSaves) {
        --m_savesLeft;
    }
}

// Undoes countSave by one. Unlimited saves are again left alone, since adding to the mark would
// turn it into an ordinary count.
void Duskfall_GameMode::refundSave()
{
    if (m_savesLeft != kUnlimitedSaves) {
        ++m_savesLeft;
    }
}

void Duskfall_GameMode::endLevel()
{
    if (isLevelRunning()) {
        levelDeinit();
    }
}

// Notes the operation for the next activation. The pending slot and file name have to be set
// before this call, because the checks for a load or a save read them here. A new request replaces
// the one before it, and without a save-game interface every request is dropped, a level start
// included.
void Duskfall_GameMode::requestOperation(int operation)
{
    m_pendingOperation = operation;
    if (!m_saveGames) {
        m_pendingOperation = 0;
        return;
    }
    // A load that cannot be carried out, or a save the game refuses, is dropped at once; the save-game interface
    // says why on the HUD.
    if (operation == kOperationLoad) {
        // A file name, when one is set, goes before the slot: the file is then checked itself and
        // the slot is not looked at.
        const bool loadable = m_pendingFileName.empty() ? m_saveGames->checkSlot(m_pendingSlot)
                                                        : m_saveGames->checkSaveFile(m_pendingFileName);
        if (!loadable) {
            m_pendingOperation = 0;
            // The mark goes with the dropped load, or a later load from elsewhere would be taken
            // for the menu's.
            m_saveGames->setLoadAskedByMenu(false);
        }
    } else if (operation == kOperationSave && !m_saveGames->canSave(m_pendingSlot)) {
        m_pendingOperation = 0;
    }
}

void Duskfall_GameMode::setPendingLevel(const std::os& levelName, bool calculateAI)
{
    m_pendingLevelName = levelName;
    m_calculateAI = calculateAI;
}

// Carries out the noted operation, if there is one. The loading screen is opened first and closed
// by finishOperation on both ways out, normal or by exception. A level start and a load end the
// pause, stop the sound, do their work and then let the clock settle; the saves leave the clock
// alone.
void Duskfall_GameMode::runPendingOperation()
{
    if (m_pendingOperation == 0) {
        return;
    }
    // Taken out first: a level start may request the next operation from its own messages.
    const int operation = m_pendingOperation;
    const int slot = m_pendingSlot;
    const std::os fileName = m_pendingFileName;
    const std::os levelName = m_pendingLevelName;
    const bool calculateAI = m_calculateAI;
    m_pendingOperation = 0;
    m_pendingSlot = -1;
    m_pendingFileName.clear();
    m_pendingLevelName.clear();
    try {
        // Inside the try block because it throws for a level the database does not know; the catch
        // block then still finishes the operation before the exception goes on.
        beginOperationLoadingScreen(operation, slot, levelName);
        switch (operation) {
        case kOperationStartLevel: {
            // The pause is ended before the sound is stopped. With m_paused still set, the
            // resumeAudio after the level start would do nothing and the new level would stay
            // silent.
            if (m_paused) {
                resume();
            }
            pauseAudio();
            setGameFrameNumber(1);
            // Taken before levelInit, so that the answer is the state the start was asked in. If
            // the mode was on its way out, the sound is not started again.
            const bool wasFadingOut = isFadingOut();
            m_calculateAI = false;
            levelInit(levelName, calculateAI, false);
            settleAfterLevelChange();
            // The level start itself may ask for a save of the level just begun; it is made at once.
            if ((m_pendingOperation == kOperationSave || m_pendingOperation == kOperationAutoSave) && m_saveGames) {
                // The pending save is taken out before it is made, or it would be made a second
                // time at the next activation.
                const int saveSlot = m_pendingSlot;
                m_pendingOperation = 0;
                m_pendingSlot = -1;
                m_saveGames->save(saveSlot, m_currentLevelEntry ? m_currentLevelEntry->getName() : std::os(), true);
            }
            if (!wasFadingOut) {
                resumeAudio();
            }
            break;
        }
        case kOperationLoad:
            if (m_paused) {
                resume();
            }
            pauseAudio();
            setGameFrameNumber(1);
            {
                // The file name counts only together with the slot kLastSavedGame; with any other
                // slot the name is asked from the save-game interface.
                const std::os loaded = slot == Duskfall_SaveGameInterface::kLastSavedGame && !fileName.empty()
                                           ? fileName
                                           : m_saveGames->getLoadFileName(slot);
                try {
                    m_saveGames->loadFile(loaded);
                    m_saveGames->setLoadAskedByMenu(false);
                } catch (O_Exception* error) {
                    // A refused file is dealt with here and not passed on, so the sound and the
                    // clock below are put right after a failed load as after a good one.
                    // Exceptions of another type still reach the outer catch block.
                    refuseLoad(loaded, *error);
                }
            }
            if (!isFadingOut()) {
                resumeAudio();
            }
            settleAfterLevelChange();
            break;
        case kOperationSave:
            // Asked for a frame or more before: the player may have died since, or a camera path begun, and the
            // save would hold a game no one can play on. Refused now, it says so on the HUD as at the key.
            if (m_saveGames->canSave(slot)) {
                m_saveGames->save(slot, m_currentLevelEntry ? m_currentLevelEntry->getName() : m_currentLevelName,
                                  false);
            }
            // A quick save has no loading screen, so keys typed during it belong to the game and
            // are kept; other saves drop them.
            if (slot != Duskfall_SaveGameInterface::getQuickSaveSlot()) {
                flushTypedInput();
            }
            break;
        case kOperationAutoSave:
            // The level's own save, quiet, in a path or not; but never of a dead player.
            if (!m_player || isPlayerAlive()) {
                m_saveGames->save(slot, m_currentLevelEntry ? m_currentLevelEntry->getName() : m_currentLevelName,
                                  true);
            }
            flushTypedInput();
            break;
        default:
            break;
        }
    } catch (...) {
        // Without this, the loading screen would stay open over whatever handles the exception.
        finishOperation();
        throw;
    }
    finishOperation();
}

// Reports the refused file and then picks where the player reads the cause. A load asked for by
// the menu, or one that leaves no level running, goes back to the menu with the full description;
// otherwise the shorter text appears on the HUD and the level goes on.
void Duskfall_GameMode::refuseLoad(const std::os& fileName, const O_Exception& refusal)
{
    m_saveGames->reportRefusal(fileName, refusal);
    // The menu shows why on its page and stays; so it does where a refused file leaves no level to play. Its foot has
    // room for the chunks the cause was found in after it; the HUD's print line is for the cause.
    if (m_saveGames->isLoadAskedByMenu() || !isLevelRunning()) {
        m_saveGames->setLoadAskedByMenu(false);
        m_saveGames->setLoadRefusal(m_saveGames->describeLoadRefusal(fileName, refusal));
        // The mark for leaving belongs to a running level, since it brings the short fade and the
        // thumbnail of the game left. With no level there is no game to picture.
        m_leavingToMenu = isLevelRunning();
        X_SystemMessage_ModeSwitch toMenu("menu");
        sendToModeSwitch(toMenu);
        return;
    }
    printOnHUD(m_saveGames->describeRefusal(fileName, refusal, false).c_str(), "Duskfall_GameMode");
}

void Duskfall_GameMode::flushTypedInput()
{
    if (X_InputSystem* input = getInputSystem()) {
        input->flushTypedKeys();
    }
}

void Duskfall_GameMode::settleAfterLevelChange()
{
    // The time spent behind the loading screen is no frame of the game: the clock and the frame times start again
    // from one short step, and the keys typed meanwhile are dropped.
    if (m_shell) {
        // The waiting keys are fetched first so that the flush at the end can drop them. Flushing
        // without this would let them arrive in the first frame of the level.
        m_shell->pumpInputMessages();
    }
    resetClock();
    if (m_shell) {
        m_shell->resetFrameTiming();
    }
    // Named by its class so that the base's step runs alone, without an override's work for a
    // whole game frame. It comes after the clock's reset, which would otherwise wipe out the step.
    X_ModeBase::update(0.1f);
    flushTypedInput();
}

// Also called when no loading screen was opened, as for a quick save or a load. The fade value is
// set to fully visible, so a fade begun before the operation does not leave the game dark.
void Duskfall_GameMode::finishOperation()
{
    stepLoadingScreen("DONE", 1.0f);
    endLoadingScreen();
    m_fadeParameter = 1.0f;
}

void Duskfall_GameMode::beginOperationLoadingScreen(int operation, int slot, const std::os& levelName)
{
    // Closes a screen that may still be open before another begins.
    endLoadingScreen();
    if (operation == kOperationStartLevel) {
        // The entry is needed for the picture, so an unknown level name is refused here, before
        // levelInit has touched the level that is running.
        const X_SharedDBLevel* entry = m_sharedDB ? m_sharedDB->getLevels()->find(levelName) : nullptr;
        if (!entry) {
            O_Exception::raise<Duskfall_GameModeException_LevelNotFound>("Level \"%s\" not found from the database",
                                                                         o_printable(levelName).c_str());
        }
        // The level's picture lies in its directory; the bar's pictures of the layout stay relative to the data
        // directory, so the picture is named by its path rather than read from inside the level's directory.
        beginLoadingScreen(&levelStartTable(entry->getDirectory() + "/" + entry->getLoadingScreen()));
    } else if (operation == kOperationSave && slot != Duskfall_SaveGameInterface::getQuickSaveSlot()) {
        beginLoadingScreen(&saveTable(m_config.getSaveGame().getSaveScreen()));
    }
}
