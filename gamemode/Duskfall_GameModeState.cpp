// The game mode's chunk of a save game: the running level's name and everything needed to rebuild that level at
// the saved moment. Loading reads the chunk twice: a first walk reads every value of the game mode's own and steps
// over the nested chunks, so a save that is broken, of a newer game or of an unknown level is refused while the
// running game is untouched; the second walk changes the game. Once the nested states begin to load, a failure
// takes the level down: a level half of whose objects came from the file must not run.

#include "gamemode/Duskfall_GameMode.h"

#include "audio/X_AudioImplementation.h"
#include "cameras/X_CameraImplementation.h"
#include "characters/X_Character.h"
#include "control/X_CharacterInputBase.h"
#include "control/X_PlayerInputInterface.h"
#include "effects/X_DecalImplementation.h"
#include "gamemode/Duskfall_FogRamp.h"
#include "gamemode/Duskfall_ViewRamps.h"
#include "gamemode/X_DifficultyLevelContainer.h"
#include "messages/X_ObjectIDImplementation.h"
#include "messages/X_SavedNumbers.h"
#include "modes/LoadingScreen.h"
#include "player/Duskfall_LocalCharacterInput.h"
#include "projectiles/X_ProjectileImplementation.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBLevel.h"

#include "O_ChunkVersions.h"
#include "O_File.h"
#include "O_LoadRollback.h"
#include "O_MemoryFile.h"
#include "O_String.h"
#include "O_System.h"

#include <limits>
#include <vector>

namespace {
constexpr unsigned kCharactersChunk = 0x11;
constexpr unsigned kCharacterNameChunk = 0x12;
constexpr unsigned kNestedVersion = 1;
constexpr unsigned kRecordChunk = 0;
constexpr unsigned kRecordVersion = 1;
// A record chunk's header, its level name's length and five values.
constexpr unsigned kSmallestRecord = 12 + 4 + 5 * 4;

// The versions that brought each later field.
constexpr unsigned kSinceStep = 2;
constexpr unsigned kSinceSavesLeft = 3;
constexpr unsigned kSinceZoom = 4;
constexpr unsigned kSincePerformance = 5;
constexpr unsigned kSinceBulletTime = 6;
constexpr unsigned kSinceControlledRamp = 7;
constexpr unsigned kSinceFog = 8;
constexpr unsigned kSinceLastBeep = 9;
constexpr unsigned kSinceHeartbeat = 10;
constexpr unsigned kSinceShootDodgeKey = 11;
constexpr unsigned kSinceUseCounters = 12;
constexpr unsigned kSinceBulletTimeBlock = 13;

// An empty state (chunk 0, version 1, as the inputs write theirs) in the place of an input a character lacks.
void writeStandInChunk(O_MemoryFile& file)
{
    file.createChunk(0, kNestedVersion);
    file.closeChunk();
}

// The game mode's own nested chunks have one layout: another is refused rather than read as this one.
void checkNestedVersion(const O_MemoryFile& file, unsigned at, const char* what, unsigned version)
{
    O_ChunkVersions::only(kNestedVersion)
        .require<Duskfall_GameModeException_Version>(file, at, version, O_STR("game-mode %s chunk", what));
}

// Steps over the chunk a nested object wrote; what names it in the error when none stands there.
void skipNested(O_MemoryFile& file, const char* what)
{
    const unsigned at = file.getPosition();
    if (!file.peekChunk().isValid()) {
        O_Exception::raise<Duskfall_GameModeException_SaveGame>("%s: game-mode chunk: %s expected at byte %u",
                                                                file.getFilename(), what, at);
    }
    file.skipChunk();
}

using GameModeValues = X_SavedValues<Duskfall_GameModeException_SaveGame>;

// The sniper zoom: 0 off, 1 zooming in while the key is held, 2 zoomed, 3 waiting for the key's release.
constexpr int kLastZoomState = 3;
// The bullet-time key: 0 up, 1 held alone, 2 held for a shoot-dodge.
constexpr int kLastShootDodgeKeyState = 2;
constexpr int kMostCounted = std::numeric_limits<int>::max();

// Every record is a chunk of its own: the count cannot promise more than the chunk still holds. A record is of a
// level the game has played, which the database holds; without a database no name is looked up.
void readRecords(O_MemoryFile& file, std::vector<Duskfall_GameMode::PerformanceRecord>& records,
                 const X_SharedDB* sharedDB)
{
    const auto isLevel = [sharedDB](const std::os& name) {
        return !sharedDB || sharedDB->getLevels()->find(name) != nullptr;
    };
    const unsigned count = file.readCount(kSmallestRecord, "performance records");
    records.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        Duskfall_GameMode::PerformanceRecord record;
        O_ChunkVersions::only(kRecordVersion)
            .open<Duskfall_GameModeException_Version>(file, kRecordChunk, "performance record",
                                                      O_ChunkVersions::Wording::OfVersion);
        GameModeValues values(file, "performance record");
        record.levelName = values.readName("level", isLevel, "which the game lacks");
        values.read(record.step, "difficulty step", 0, X_DifficultyLevelContainer::kMaxStepCount - 1);
        values.read(record.adjustment, "adjustment", -1, 1);
        values.read(record.deaths, "deaths", 0, kMostCounted);
        // A share of the maximum health, which the painkillers taken add to.
        values.read(record.health, "health");
        values.read(record.time, "time", X_SavedNumbers::kNotNegative);
        file.skipChunk();
        records.push_back(std::move(record));
    }
}

// The player input behind a character's input object, when it is a local one that has one.
X_PlayerInputInterface* inputOf(X_CharacterInputBase* local)
{
    auto* forwarding = dynamic_cast<Duskfall_LocalCharacterInput*>(local);
    return forwarding ? forwarding->getPlayerInput() : nullptr;
}

} // namespace

void Duskfall_GameMode::saveGameState(O_MemoryFile& file)
{
    saveGameState(file, false);
}

void Duskfall_GameMode::saveGameStateLoud(O_MemoryFile& file)
{
    saveGameState(file, false);
}

void Duskfall_GameMode::saveGameState(O_MemoryFile& file, bool quiet)
{
    const auto step = [quiet](const char* phase) {
        if (!quiet) {
            stepLoadingScreen(phase, 1.0f);
        }
    };
    file.createChunk(kStateChunk, kStateVersion);
    file << m_currentLevelName;
    const Duskfall_LocalCharacterInput* playerLocal = getPlayerLocalInput();
    file << (!playerLocal || !playerLocal->getPlayerInput());

    file.createChunk(kCharactersChunk, kNestedVersion);
    for (const CharacterInLevel& node : m_characters) {
        file.createChunk(kCharacterNameChunk, kNestedVersion);
        const char* name = node.id.isValid() ? X_ObjectIDImplementationBase::getObjectName(node.id) : nullptr;
        file << std::os(name ? name : "");
        file.closeChunk();
        node.character->save(file);
        // A character without an input (yet) keeps the chunks' places, so every name is followed by three saves.
        X_CharacterInputBase* local = node.character->getInputObject();
        X_PlayerInputInterface* input = inputOf(local);
        // A pause takes the controls from the player's character, not their state; a load hands them back and
        // reads that state, so it is written whether they are bound now or not.
        if (!input && local && local == playerLocal) {
            input = &m_playerInput;
        }
        local ? local->save(file) : writeStandInChunk(file);
        input ? input->save(file) : writeStandInChunk(file);
    }
    file.closeChunk();
    step("DF_GM_SAVE1");

    m_level.save(file);
    step("DF_GM_SAVE2");

    getProjectiles()->save(file);
    getDecals()->save(file);
    step("DF_GM_SAVE3");

    getAudio()->save(file);
    m_playerCamera.save(file);
    getTimeUpdate().save(file);
    file << getTimeUpdate().getScale();
    file << m_fadeParameter;
    m_view.getFieldOfViewRamp().write(file);
    m_view.getWideScreenRamp().write(file);
    m_gameSpeedRamp.write(file);
    m_globalGameSpeedRamp.write(file);
    file << m_playerCamera.getFOV();
    file << getDifficultyLevels()->getStep();
    X_ReceiverSound::save(file);
    X_ReceiverMusic::save(file);
    file << m_savesLeft;
    file << m_zoomState;
    file << m_zoomFactor;
    step("DF_GM_SAVE4");

    file << getDifficultyLevels()->getCurrentLevelId();
    file << static_cast<int>(m_performance.size());
    for (const PerformanceRecord& record : m_performance) {
        file.createChunk(kRecordChunk, kRecordVersion);
        file << record.levelName << record.step << record.adjustment << record.deaths << record.health << record.time;
        file.closeChunk();
    }
    file << m_bulletTimeMeter;
    file << m_bulletTime;
    m_controlledGameSpeedRamp.write(file);
    m_view.getFogRamp().write(file);
    file << m_lastBeepTime;
    file << m_heartbeatTimer;
    file << m_shootDodgeKeyState;
    file << m_bulletTimeUses << m_shootDodges;
    file << m_bulletTimeBlocked;
    file.closeChunk();
}

void Duskfall_GameMode::loadGameState(O_MemoryFile& file)
{
    const unsigned start = file.getPosition();
    const SavedHeader header = walkGameState(file, false);

    // The level is looked up before anything changes: a save of a level the database lacks is refused whole.
    const bool levelChange = header.levelName != m_currentLevelName;
    const X_SharedDBLevel* entry =
        levelChange ? (m_sharedDB ? m_sharedDB->getLevels()->find(header.levelName) : nullptr) : m_currentLevelEntry;
    if (levelChange && !entry) {
        O_Exception::raise<Duskfall_GameModeException_LevelNotFound>(
            "%s: Level \"%s\" not found from the database", file.getFilename(), o_printable(header.levelName).c_str());
    }
    // Back to the chunk's start inside whatever the save-game interface holds open around it.
    file.seek(static_cast<int>(start) - static_cast<int>(file.getPosition()), O_MemoryFile::kSeekCurrent);

    // The level's picture lies in the level's directory; named by its path from there, so that the screen's own
    // pictures (its bars) are still found where the settings name them.
    beginLoadingScreen(
        &loadTable(levelChange, entry ? entry->getDirectory() + "/" + entry->getLoadingScreen() : std::os()));
    // The running level's state, kept for a file of the same level that breaks half-way through: read back over
    // what the file had changed by then, the level goes on as it was instead of being taken down.
    O_MemoryFile kept;
    std::vector<PlayRecord> played;
    if (!levelChange && isLevelRunning()) {
        try {
            saveGameState(kept, true);
        } catch (O_Exception* error) {
            // A state that cannot be written (a movement source without a name) keeps nothing: a failing load then
            // takes the level down as before.
            Sys.verbose("Duskfall_GameMode: the level's state cannot be kept while a save loads: %s\n",
                        error->getErrorMessage());
            kept.destruct();
        }
        // A load merges these rather than take them (it never takes back deaths or play the player has had), so
        // reading the kept state back would keep what the broken file claimed: they are put back themselves.
        for (const CharacterInLevel& node : m_characters) {
            const X_Character& c = *node.character;
            played.push_back(
                {node.character, c.getDeathCount(), c.getPlaySeconds(), c.getHealthSecondsTotal(), c.getDeathTimes()});
        }
    }
    if (levelChange) {
        // Started from its files as a level start would, but neither measured against the level left nor sent its
        // start messages: the save brings the state those would have made. A failing start takes itself down.
        levelInit(header.levelName, false, true);
    }
    if (X_CameraImplementation* cameras = getCameras()) {
        if (cameras->isPathRunning()) {
            cameras->stopPath();
        }
    }
    m_listenerOffsetSet = true;

    O_LoadRollback rollback([this, &kept, &played] {
        if (!readBack(kept, played)) {
            levelDeinit();
        }
    });
    try {
        walkGameState(file, true);
        // No game saves its player dead (earlier builds could, in the frame of a death): loaded, it would leave a
        // player without a body, its death lines or a way on, and F9 would bring it back again and again. Checked
        // here, not in the walk, which also reads back the state kept of a level whose player may lie dead.
        if (m_player && !isPlayerAlive()) {
            const char* name = m_playerNode ? X_ObjectIDImplementationBase::getObjectName(m_playerNode->id) : nullptr;
            O_Exception::raise<Duskfall_GameModeException_SaveGame>(
                "%s: the level's player \"%s\" is dead in it: a dead player's game cannot go on", file.getFilename(),
                o_printable(name ? name : "").c_str());
        }
    } catch (O_Exception*) {
        // In the handler: reading the kept state may raise and catch exceptions of the refusal's class.
        rollback.restore();
        throw;
    } catch (...) {
        // Not a refusal: no state is read back over whatever failed, the level goes.
        kept.destruct();
        throw;
    }
    rollback.commit();
}

bool Duskfall_GameMode::readBack(const O_MemoryFile& kept, const std::vector<PlayRecord>& played)
{
    if (kept.getSize() == 0) {
        return false;
    }
    O_MemoryFile state(kept.getData(), kept.getSize());
    try {
        walkGameState(state, true);
    } catch (O_Exception* error) {
        Sys.verbose("Duskfall_GameMode: the level's state before the load could not be read back: %s\n",
                    error->getErrorMessage());
        return false;
    }
    for (const PlayRecord& record : played) {
        record.character->setDeathCount(record.deaths);
        record.character->setPlaySeconds(record.playSeconds);
        record.character->setHealthSecondsTotal(record.healthSeconds);
        record.character->setDeathTimes(record.deathTimes);
    }
    return true;
}

// Read whole before the game takes any; a version that lacks a value leaves the one the game holds.
struct Duskfall_GameMode::OwnValues
{
    float gameSpeed = 1.0f;
    float fadeParameter = 0.0f;
    Duskfall_FieldOfViewRamp fieldOfView;
    Duskfall_WideScreenRamp wideScreen;
    Duskfall_GameModeMessage_ChangeGameSpeed gameSpeedRamp;
    Duskfall_GameModeMessage_ChangeGlobalGameSpeed globalSpeedRamp;
    float cameraFieldOfView = 0.0f;
    int step = 0;
    int savesLeft = 0;
    int zoomState = 0;
    float zoomFactor = 1.0f;
    int levelId = 1;
    std::vector<PerformanceRecord> records;
    float meter = 0.0f;
    bool bulletTime = false;
    Duskfall_GameModeMessage_ChangeControlledGameSpeed controlledRamp;
    bool controlledRead = false;
    Duskfall_FogRamp fog;
    bool fogRead = false;
    float lastBeep = 0.0f;
    float heartbeat = 0.0f;
    int shootDodgeKeyState = 0;
    int uses = 0;
    int dodges = 0;
    bool blocked = false;
    const X_SharedDB* sharedDB = nullptr; // the records' levels are looked up in it
};

Duskfall_GameMode::SavedHeader Duskfall_GameMode::walkGameState(O_MemoryFile& file, bool apply)
{
    SavedHeader header;
    header.version = O_ChunkVersions::range(1, kStateVersion)
                         .open<Duskfall_GameModeException_Version>(file, kStateChunk, "game-mode chunk",
                                                                   O_ChunkVersions::Wording::Unplaced);
    const unsigned version = header.version;
    file >> header.levelName;
    // Whatever it was, the player's input is bound again.
    GameModeValues(file, "game-mode chunk").readFlag("input-unbound flag");
    if (apply) {
        if (Duskfall_LocalCharacterInput* local = getPlayerLocalInput()) {
            local->setPlayerInput(&m_playerInput);
        }
    }

    X_LevelRuntimeRoomContainer* rooms = m_level.getRoomContainer();
    readCharacters(file, apply);

    if (apply) {
        stepLoadingScreen("DF_GM_LOAD1", 1.0f);
        m_level.loadState(file);
        stepLoadingScreen("DF_GM_LOAD2", 1.0f);
        getProjectiles()->load(file, rooms);
        getDecals()->load(file, rooms);
        getAudio()->load(file, rooms);
        m_playerCamera.load(file);
        clock().load(file);
    } else {
        skipNested(file, "level state");
        skipNested(file, "projectiles");
        skipNested(file, "decals");
        skipNested(file, "audio");
        skipNested(file, "player camera");
        skipNested(file, "clock");
    }

    OwnValues own;
    own.sharedDB = m_sharedDB;
    own.savesLeft = m_savesLeft;
    own.zoomState = m_zoomState;
    own.zoomFactor = m_zoomFactor;
    own.meter = m_bulletTimeMeter;
    own.bulletTime = m_bulletTime;
    own.lastBeep = m_lastBeepTime;
    own.heartbeat = m_heartbeatTimer;
    own.shootDodgeKeyState = m_shootDodgeKeyState;
    own.uses = m_bulletTimeUses;
    own.dodges = m_shootDodges;
    readSpeedAndView(file, own);
    if (version >= kSinceStep) {
        GameModeValues(file, "game-mode chunk")
            .read(own.step, "difficulty step", 0, X_DifficultyLevelContainer::kMaxStepCount - 1);
        if (apply) {
            X_ReceiverSound::load(file);
            X_ReceiverMusic::load(file);
        } else {
            skipNested(file, "sound receiver");
            skipNested(file, "music receiver");
        }
    }
    readLaterValues(file, version, own);
    if (!apply) {
        file.skipChunk();
        return header;
    }
    takeOwnValues(own);
    stepLoadingScreen("DF_GM_LOAD3", 1.0f);
    if (m_paused) {
        resume();
    }
    file.skipChunk();
    return header;
}

void Duskfall_GameMode::takeOwnValues(OwnValues& own)
{
    m_fadeParameter = own.fadeParameter;
    setGameSpeed(own.gameSpeed);
    m_gameSpeedRamp.copy(own.gameSpeedRamp);
    m_globalGameSpeedRamp.copy(own.globalSpeedRamp);
    m_playerCamera.setFOV(own.cameraFieldOfView);
    m_view.setFieldOfView(own.cameraFieldOfView);
    m_view.getFieldOfViewRamp() = own.fieldOfView;
    m_view.getWideScreenRamp() = own.wideScreen;
    m_savesLeft = own.savesLeft;
    m_zoomState = own.zoomState;
    m_zoomFactor = own.zoomFactor;
    m_performance = std::move(own.records);
    getDifficultyLevels()->setCurrentLevelId(own.levelId);
    getDifficultyLevels()->setStep(own.step);
    m_bulletTimeMeter = own.meter;
    m_bulletTime = own.bulletTime;
    if (own.controlledRead) {
        m_controlledGameSpeedRamp.copy(own.controlledRamp);
    }
    if (own.fogRead) {
        m_view.getFogRamp() = own.fog;
    }
    m_lastBeepTime = own.lastBeep;
    m_heartbeatTimer = own.heartbeat;
    m_bulletTimeUses = own.uses;
    m_shootDodges = own.dodges;
    m_bulletTimeBlocked = own.blocked;
    m_shootDodgeKeyState = own.shootDodgeKeyState;
    // The cameras get the loaded fog at the next frame.
    m_view.markFogChanged();
}

// From the game speed to the camera's field of view: the values every version holds.
void Duskfall_GameMode::readSpeedAndView(O_MemoryFile& file, OwnValues& own)
{
    const unsigned speedAt = file.getPosition();
    file >> own.gameSpeed;
    // The speed drives the mode clock: a value no ramp could reach would stop or poison every later frame.
    if (!(own.gameSpeed >= 0.0f && own.gameSpeed <= Duskfall_GameModeMessage_ChangeGameSpeed::kFastestSpeed)) {
        O_Exception::raise<Duskfall_GameModeException_SaveGame>(
            "%s: game-mode chunk: game speed %g at byte %u, expected a number from 0 to %g", file.getFilename(),
            static_cast<double>(own.gameSpeed), speedAt,
            static_cast<double>(Duskfall_GameModeMessage_ChangeGameSpeed::kFastestSpeed));
    }
    GameModeValues values(file, "game-mode chunk");
    values.read(own.fadeParameter, "fade parameter", X_SavedNumbers::kFraction);
    own.fieldOfView.read(file);
    own.wideScreen.read(file);
    own.gameSpeedRamp.read(file);
    own.globalSpeedRamp.read(file);
    // An angle, whatever the scripts and the zoom made of it.
    values.read(own.cameraFieldOfView, "camera field of view");
}

// From the saves left on, each as far as the version holds it.
void Duskfall_GameMode::readLaterValues(O_MemoryFile& file, unsigned version, OwnValues& own)
{
    GameModeValues values(file, "game-mode chunk");
    if (version >= kSinceSavesLeft) {
        // Any count: an unlimited game counts the largest int, and a difficulty script may set a limit below 0.
        file >> own.savesLeft;
    }
    if (version >= kSinceZoom) {
        values.read(own.zoomState, "zoom state", 0, kLastZoomState);
        // A multiple of the default field of view, from the weapon's settings.
        values.read(own.zoomFactor, "zoom factor");
    }
    if (version >= kSincePerformance) {
        const unsigned levelAt = file.getPosition();
        file >> own.levelId;
        if (own.levelId < 1 || own.levelId > X_DifficultyLevelContainer::kLevelCount) {
            O_Exception::raise<Duskfall_GameModeException_SaveGame>(
                "%s: game-mode chunk: difficulty level %d unknown at byte %u, expected 1 to %d", file.getFilename(),
                own.levelId, levelAt, X_DifficultyLevelContainer::kLevelCount);
        }
        readRecords(file, own.records, own.sharedDB);
    }
    if (version >= kSinceBulletTime) {
        values.read(own.meter, "bullet-time meter", X_SavedNumbers::kFraction);
        own.bulletTime = values.readFlag("bullet-time flag");
    }
    if (version >= kSinceControlledRamp) {
        own.controlledRamp.read(file);
        own.controlledRead = true;
    }
    if (version >= kSinceFog) {
        own.fog.read(file);
        own.fogRead = true;
    }
    // The timed mode's clock at the last beep, or the settings' beep time and interval at the level start; and the
    // heartbeat's countdown, which starts again at the settings' interval. Neither setting is bound.
    if (version >= kSinceLastBeep) {
        values.read(own.lastBeep, "last beep time");
    }
    if (version >= kSinceHeartbeat) {
        values.read(own.heartbeat, "heartbeat timer");
    }
    if (version >= kSinceShootDodgeKey) {
        values.read(own.shootDodgeKeyState, "shoot-dodge key state", 0, kLastShootDodgeKeyState);
    }
    if (version >= kSinceUseCounters) {
        values.read(own.uses, "bullet-time uses", 0, kMostCounted);
        values.read(own.dodges, "shoot-dodges", 0, kMostCounted);
    }
    if (version >= kSinceBulletTimeBlock) {
        own.blocked = values.readFlag("bullet-time block flag");
    }
}

void Duskfall_GameMode::readCharacters(O_MemoryFile& file, bool apply)
{
    X_LevelRuntimeRoomContainer* rooms = m_level.getRoomContainer();
    O_MemoryFile::Chunk characters;
    const unsigned charactersAt = file.getPosition();
    checkNestedVersion(file, charactersAt, "characters", file.openChunk(characters, kCharactersChunk));
    // A game always saves its player. A character the level lacks is skipped, so that a save outlives a level that
    // loses one; but a save that names no player of this level (the name forged, or changed since) would leave the
    // player at the level's start under the saved world, often dead at once, and the game it held would be lost.
    const CharacterInLevel* player = apply && m_playerNode && m_playerNode->id.isValid() ? m_playerNode : nullptr;
    const char* playerName = player ? X_ObjectIDImplementationBase::getObjectName(player->id) : nullptr;
    bool playerRead = playerName == nullptr;
    for (O_MemoryFile::Chunk next = file.peekChunk(); next.isValid(); next = file.peekChunk()) {
        std::os name;
        const unsigned nameAt = file.getPosition();
        checkNestedVersion(file, nameAt, "character name", file.openChunk(kCharacterNameChunk));
        file >> name;
        file.skipChunk();
        CharacterInLevel* node = apply ? findCharacterByName(name.c_str()) : nullptr;
        playerRead = playerRead || (node && node == player);
        if (node) {
            node->character->load(file, *rooms);
            X_CharacterInputBase* local = node->character->getInputObject();
            X_PlayerInputInterface* input = inputOf(local);
            local ? local->load(file, rooms) : skipNested(file, "local input");
            input ? input->load(file, rooms) : skipNested(file, "input object");
        } else {
            // A character the level no longer has, or the first walk: its three saves are stepped over.
            skipNested(file, "character");
            skipNested(file, "local input");
            skipNested(file, "input object");
        }
    }
    if (!playerRead) {
        O_Exception::raise<Duskfall_GameModeException_SaveGame>(
            "%s: characters chunk at byte %u names no character \"%s\", the level's player", file.getFilename(),
            charactersAt, o_printable(playerName).c_str());
    }
    characters.skipChunk();
}
