// The running level's start and end: the player's state carried across the change, the level loaded with its
// sky, AI, characters and cameras behind the loading screen, and everything of it taken down again.

#include "gamemode/Duskfall_GameMode.h"

#include "ai/input/Duskfall_ArtificialPlayerInput.h"
#include "ai/navigation/X_GlobalAIObject.h"
#include "aiengine/Duskfall_AIMessageList.h"
#include "audio/X_AudioImplementation.h"
#include "cameras/X_CameraImplementation.h"
#include "characters/X_Character.h"
#include "effects/PS_TextureCombiner.h"
#include "gamemode/Duskfall_StartPointTestCapsule.h"
#include "gamemode/X_DifficultyLevelContainer.h"
#include "kf2/KF_MeshBuilder.h"
#include "leveldb/X_LevelDBCharacter.h"
#include "leveldb/X_LevelDBMaterial.h"
#include "leveldb/X_LevelDBStartpoint.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "levelitems/X_LevelItemImplementation.h"
#include "messages/X_Dump.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_MessageQueue.h"
#include "modes/Duskfall_ShellInterface.h"
#include "modes/LoadingScreen.h"
#include "modes/X_VideoInterface.h"
#include "projectiles/X_ProjectileImplementation.h"
#include "settings/DuskfallCommandLine.h"
#include "settings/Duskfall_CameraConfig.h"
#include "settings/Duskfall_CharacterConfig.h"
#include "settings/Duskfall_DetailSettings.h"
#include "settings/Duskfall_GameModeConfig.h"
#include "settings/Duskfall_GlobalConfig.h"
#include "settings/Duskfall_PainkillerConfig.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBLevel.h"
#include "shareddb/X_SharedDBSkin.h"

#include "G_Color.h"
#include "O_MemoryFile.h"
#include "O_Profile.h"
#include "O_String.h"
#include "O_System.h"
#include "P_Map.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

constexpr unsigned kCarryOverSize = 0x2000;
constexpr int kUnlimitedSaveGames = 0x7FFFFFFF;

void completeLevelPhase(const char* phase)
{
    Duskfall_GameModeBase::reportPhase(phase, 1.0f);
}

// The index of the skin of that name; a name the database lacks gives the first skin, so that a level made for
// other content still starts.
int skinIndex(const X_SharedDB& sharedDB, const std::os& name)
{
    int index = 0;
    return sharedDB.getSkins()->findIndex(name, index) ? index : 0;
}

G_FColor opaque(const M_Vector3Template<float>& colour)
{
    return G_FColor(colour.x, colour.y, colour.z, 255.0f);
}

} // namespace

void Duskfall_GameMode::levelInit(const std::os& levelName, bool calculateAI, bool fromSave)
{
    const bool profile = DuskfallCommandLine::isProfile();
    if (profile) {
        O_Profile::endFrame();
        O_Profile::reset();
        O_Profile::startFrame();
    }
    const O_Profile section("Level init");
    try {
        // The player's state crosses the change in memory; a new game starts afresh.
        if (m_player && !m_newGame) {
            if (!fromSave && m_currentLevelEntry) {
                measureLeftLevel(*m_currentLevelEntry);
            }
            m_carryOver.reset();
            m_carryOver.reset(new (std::nothrow) O_MemoryFile(kCarryOverSize));
            if (!m_carryOver) {
                O_Exception::raise<O_MemoryException_Allocation>("Out of system memory resources");
            }
            m_player->saveCarryOverState(*m_carryOver);
            *m_carryOver << m_bulletTimeUses << m_shootDodges << m_bulletTimeMeter;
        } else {
            m_bulletTimeUses = 0;
            m_shootDodges = 0;
            m_bulletTimeMeter = 1.0f;
            // A new game takes nothing over, not even what a failed start left waiting.
            if (m_newGame) {
                m_carryOver.reset();
            }
        }
        m_newGame = false;
        levelDeinit();

        m_freeCameraInput.init(getInputSystem());
        m_playerInput.init(getInputSystem(), m_weaponPriorityScriptName);

        X_SharedDBLevel* entry = m_sharedDB->getLevels()->find(levelName);
        if (!entry) {
            O_Exception::raise<Duskfall_GameModeException_LevelNotFound>("Level \"%s\" not found from the database",
                                                                         o_printable(levelName).c_str());
        }
        m_currentLevelEntry = entry;
        // The start-up and exit levels are shown in full texture detail whatever the settings; the settings are
        // not restored afterwards.
        if (entry->isStartupLevel() || entry->isExitLevel()) {
            if (m_shell) {
                m_shell->setLevelTextureDetail(2);
            }
            X_LevelDBMaterial::setLevelLimit(1);
        }
        // By its path in the level's directory rather than from inside it: the level finds its own files beside
        // it, and the settings' pictures it reads (the parental-lock textures) stay relative to the data directory.
        m_level.load(entry->getDirectory() + "/" + entry->getLevelFile(), m_sharedDB, entry, getAudio(),
                     getParticleSystems(), getProjectiles(), getLevelItems(), getCameras(),
                     m_config.getCharacter().getMinSpeedCharacterCollidesDynamicObject(), &m_config.getParentalLock());
        getDifficultyLevels()->setLevelPlayTime(entry->getPlayTime());
        getDifficultyLevels()->setLevelEnemyTimeBonus(entry->getEnemyTimeBonus());
        m_sky.build(entry->getWorldSphere(), *m_sharedDB->getWorldSpheres());

        {
            const O_Profile aiSection("Global AI object");
            m_globalAI.reset(new (std::nothrow) X_GlobalAIObject());
            if (!m_globalAI) {
                O_Exception::raise<O_MemoryException_Allocation>("Out of system memory resources");
            }
            const Duskfall_CharacterConfig& characters = m_config.getCharacter();
            m_globalAI->init(&m_level, entry, getInputSystem(), characters.getCapsuleBottomLimit(),
                             characters.getCapsuleTopLimit(), characters.getAICapsuleRadius(), entry->isAIEnabled(),
                             calculateAI);
            completeLevelPhase("DF_GM_AINETINIT");
        }
        buildEnemies();
        testStartpoints();
        placePlayerAtStart(*entry, levelName);

        const double debris = getDetailFactorB();
        getProjectiles()->setUp(
            entry->getGravity(), scaledLimit(std::floor(entry->getDebrisProjectileCountInLevel() * debris)),
            scaledLimit(std::floor(entry->getDebrisProjectileCountPerRoom() * debris)), m_level.getRoomContainer());
        // The level's fog reaches the cameras with the first frame, and scripted fades start from it.
        m_view.setLevelFog(opaque(entry->getFogColor()), entry->getFogStart(), entry->getFogEnd());
        setUpCameras(*entry);

        for (const CharacterInLevel& node : m_characters) {
            if (node.record) {
                node.character->addLevelMessages(
                    node.record->getFirstMessageList(), node.record->getSecondMessageList(),
                    node.record->getThirdMessageList(), node.record->getFourthMessageList());
            }
            node.character->sendSkinInitMessages();
            node.character->sendLevelInitMessages();
        }
        readCarryOver();
        completeLevelPhase("DF_GM_TRANSLATEMSG1");

        applyDifficultyToCharacter(m_player);
        m_bulletTime = false;
        m_lastBeepTime = m_config.getGameMode().getBeepTime() + m_config.getGameMode().getBeepInterval();
        m_level.bindActivator(m_player->getActivator());
        // The behaviours' lines address "this"; until an enemy binds a copy of its own they are read for the player.
        X_MessageNameTable playerNames;
        playerNames.bind(m_player->getActivator(), "this");
        Duskfall_AIMessageList::parseAll(playerNames);
        // The painkiller's lines are parsed as the level's are, so that they may name the player as "activator".
        m_config.getPainkiller().parseMessages(m_level.getNameTable());
        completeLevelPhase("DF_GM_TRANSLATEMSG2");

        if (!fromSave) {
            m_config.getGameMode().sendLevelOnInitMessages();
            m_level.sendOnInitMessages();
        }
        completeLevelPhase("DF_GM_SENDONINIT");

        if (!DuskfallCommandLine::isDisable3DPreloads()) {
            const O_Profile preload("Preload geometry");
            if (X_VideoInterface* renderer = getRenderer()) {
                renderer->preloadPrimitives();
            }
            completeLevelPhase("DF_GM_3DPRELOAD");
        }
        {
            const O_Profile flush("Level init flush");
            P_Map::doneLoadingMaps();
            PS_TextureCombiner::clearCache();
            KF2::freeWorkBuffers();
            completeLevelPhase("DF_GM_INITFLUSH");
        }

        const int limit = getDifficultyLevels()->getSaveGameLimit();
        m_savesLeft = limit == 0 ? kUnlimitedSaveGames : limit;
        m_currentLevelName = levelName;
    } catch (...) {
        endLoadingScreen();
        levelDeinit();
        m_currentLevelEntry = nullptr;
        throw;
    }

    if (profile) {
        O_Profile::endFrame();
    }
    if (DuskfallCommandLine::isEnableLoadingStats()) {
        // The console lists the memory in use; statistics asked for never stop a level that has started, so a
        // console that is not there leaves its report in the dump and no more.
        try {
            const X_MessagePointer memory(
                X_Message::parseOrReport("X_ConsoleMode->CM_MemoryDump( 0 );", "Duskfall_GameMode"));
            X_MessageQueue::send(memory.get(), m_ownID);
        } catch (O_Exception* error) {
            X_Dump::printf("%s\n", error->getErrorMessage());
        }
        const std::os title = o_printable(levelName) + " init statistics:";
        X_Dump::profileTable(title.c_str());
        O_Profile::reset();
    }
}

void Duskfall_GameMode::buildEnemies()
{
    const O_Profile section("Enemy creation");
    const X_LevelDBCharacterContainer* records = m_level.getLevelDB()->getCharacterContainer();
    const int count = records ? records->getCount() : 0;
    m_aiInputs.clear();
    m_aiInputs.resize(static_cast<std::size_t>(count));
    if (count == 0) {
        return;
    }
    int i = 0;
    for (const auto& entry : records->getEntries()) {
        const X_LevelDBCharacter* record = entry.second;
        M_Matrix4x3Template<float> transform;
        X_LevelRuntimeRoom* room = m_level.alignToRoom(*record, transform);
        auto& input = m_aiInputs[static_cast<std::size_t>(i)];
        input.reset(new (std::nothrow) Duskfall_ArtificialPlayerInput(m_globalAI.get()));
        if (!input) {
            O_Exception::raise<O_MemoryException_Allocation>("Out of system memory resources");
        }
        // The enemy is driven like the player, through its local input, by what its AI decides; bound before its
        // set-up, which counts it as artificial by its input.
        CharacterInLevel* node = addCharacterToScene(skinIndex(*m_sharedDB, record->getSkinName()), room, transform,
                                                     record, record->getName().c_str(), nullptr, input.get());
        input->attachCharacter(node->character);
        reportPhaseItem("DF_GM_ENEMYINIT", i, count);
        ++i;
    }
}

void Duskfall_GameMode::testStartpoints()
{
    // The largest character the settings allow has to fit on every place a character may start from.
    const Duskfall_CharacterConfig& characters = m_config.getCharacter();
    const float radius = characters.getCapsuleRadiusLimit();
    const float half = (characters.getCapsuleTopLimit() - characters.getCapsuleBottomLimit()) * 0.5f - radius;
    const M_Vector3Template<float> halfAxis(0.0f, half, 0.0f);
    const X_LevelDBStartpointContainer* startpoints = m_level.getLevelDB()->getStartpointContainer();
    if (!startpoints) {
        return;
    }
    for (const auto& entry : startpoints->getEntries()) {
        const X_LevelDBStartpoint* point = entry.second;
        if (point->isWaypoint()) {
            continue;
        }
        M_Matrix4x3Template<float> transform;
        X_LevelRuntimeRoom* room = m_level.alignToRoom(*point, transform);
        Duskfall_StartPointTestCapsule::test(point->getName().c_str(), room, transform, radius, halfAxis);
    }
}

void Duskfall_GameMode::placePlayerAtStart(const X_SharedDBLevel& entry, const std::os& levelName)
{
    const O_Profile section("Player creation");
    const std::os& place = entry.getPlayerStartingPlace();
    m_currentJumppoint = m_level.findJumppointIndex(place.c_str());
    if (m_currentJumppoint == -1) {
        if (!DuskfallCommandLine::isDeveloper()) {
            O_Exception::raise<Duskfall_GameModeException_JumppointNotFound>(
                "Couldn't find jumppoint \"%s\" in ldb of level \"%s\"\n", o_printable(place).c_str(),
                o_printable(levelName).c_str());
        }
        m_currentJumppoint = 0;
        X_Dump::printf("Warning: Could not find jumppoint '%s', using first valid jumppoint\n",
                       o_printable(place).c_str());
    }
    createPlayer(skinIndex(*m_sharedDB, entry.getPlayerSkinName()), m_currentJumppoint, false);
    m_player->initMovementTarget();
    completeLevelPhase("DF_GM_PLAYERINIT");
}

void Duskfall_GameMode::setUpCameras(const X_SharedDBLevel& entry)
{
    const Duskfall_CameraConfig& settings = m_config.getCamera();
    S_Listener* listener = getAudio() ? getAudio()->getListener() : nullptr;
    const G_FColor ambient = opaque(entry.getAmbientColor());
    const G_FColor fogColour = opaque(entry.getFogColor());
    const M_Matrix4x3Template<float>& start = m_player->getMatrix();
    m_playerCamera.init(listener, ambient, entry.isFogging(), fogColour, entry.getFogStart(), entry.getFogEnd(),
                        m_player->getRoom(), start.t, start.R, &settings, getCameras());
    m_flyCamera.init(listener, settings.getSphereRadius(), ambient, entry.isFogging(), fogColour, entry.getFogStart(),
                     entry.getFogEnd(), m_player->getRoom(), start.t, start.R);
    Duskfall_CameraBase* const cameras[] = {&m_playerCamera, &m_flyCamera};
    for (Duskfall_CameraBase* camera : cameras) {
        camera->setFrontPlane(settings.getFrontPlaneDistance());
        camera->setMinimumBackPlane(settings.getMinimumBackPlaneDistance());
        camera->setFOV(settings.getDefaultFOV());
    }
    setCurrentCamera(&m_playerCamera);
    m_playerCamera.activate();
    m_listenerOffsetSet = true;
}

void Duskfall_GameMode::readCarryOver()
{
    if (!m_carryOver) {
        // The weapon the player input reports, when the player can hold it. The smallest infinite weapon is not
        // chosen first: that choice refuses a character without one, and a level may start its player with no
        // weapon at all (the training room does, its lines hand the pistol over later).
        m_player->selectStartWeapon(m_playerInput.getCurrentWeapon());
        return;
    }
    O_MemoryFile& file = *m_carryOver;
    file.seek(0, O_MemoryFile::kSeekBegin);
    m_player->loadCarryOverState(file);
    file >> m_bulletTimeUses >> m_shootDodges >> m_bulletTimeMeter;
    m_carryOver.reset();
}

void Duskfall_GameMode::levelDeinit()
{
    const O_Profile section("Level deinit");
    if (DuskfallCommandLine::isDeveloper() && DuskfallCommandLine::isDumpFactories() && isLevelRunning()) {
        const std::os shown = o_printable(m_currentLevelName);
        X_Dump::printf("\nDumpFactories from deiniting level \"%s\" \n\n", shown.c_str());
        Sys.verbose("\nDumpFactories from deiniting level \"%s\" \n\n", shown.c_str());
        Duskfall_GameModeMessage_DumpFactories dump;
        dump.setReceiver(m_ownID);
        X_MessageQueue::send(&dump, m_ownID);
    }
    cleanup();
    setGameSpeed(1.0f);
    m_playerInput.release();
    m_freeCameraInput.reset();
    m_currentLevelName.clear();
}

void Duskfall_GameMode::cleanup()
{
    // The sounds of the level go with the world services' reset at the end.
    completeLevelPhase("DF_GM_CLEANUP1");

    setCurrentCamera(nullptr);
    m_playerCamera.release();
    m_flyCamera.release();
    m_listenerOffsetSet = false;
    removePlayer(true);
    completeLevelPhase("DF_GM_CLEANUP2");

    const int count = static_cast<int>(m_characters.size());
    for (int i = 0; !m_characters.empty(); ++i) {
        m_characters.front().character->setInputObject(nullptr);
        removeCharacter(&m_characters.front(), true);
        reportPhaseItem("DF_GM_CLEANUP3", i, count);
    }

    m_globalAI.reset();
    Duskfall_AIMessageList::releaseAll();
    completeLevelPhase("DF_GM_CLEANUP4");

    m_aiInputs.clear();
    // The decals go with the world services' reset at the end.
    if (X_LevelItemImplementation* items = getLevelItems()) {
        items->releaseAll();
    }
    if (X_ProjectileImplementation* projectiles = getProjectiles()) {
        projectiles->clearLevel();
    }
    completeLevelPhase("DF_GM_CLEANUP5");

    m_level.reset();
    m_sky.free();
    completeLevelPhase("DF_GM_CLEANUP6");

    Duskfall_GameModeBase::cleanup();
}
