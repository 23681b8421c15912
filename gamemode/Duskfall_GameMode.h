#pragma once

// The mode in which the game is played. One exists for the whole run: the mode switch makes it at start-up
// with the settings records and deletes it at exit. It answers the game's state to the HUD, the statistics and
// the menu (through the game information), counts and writes the game state of save games, runs the level
// starts, loads and saves requested of it behind their loading screens, answers the game's keys (the menu, the
// quick save and load, the objectives, the developers' speed and camera keys), pauses and fades. A level start
// loads the level with its sky, AI network, characters and cameras and carries the player over from the level
// left; each frame the player's controls and the enemies' AI drive their characters. Main thread only.

#include "camerainterface/X_CameraMessage.h"
#include "cameras/Duskfall_FlyCamera.h"
#include "cameras/Duskfall_PlayerCamera.h"
#include "gamemode/Duskfall_GameModeBase.h"
#include "gamemode/Duskfall_GameModeDebug.h"
#include "gamemode/Duskfall_GameModeMessage.h"
#include "gamemode/Duskfall_PlayerCharacterInterface.h"
#include "gamemode/Duskfall_ViewState.h"
#include "gamemode/SkyScene.h"
#include "level/Duskfall_Level.h"
#include "messages/X_LoadingScreenInterface.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_ObjectID.h"
#include "modes/Duskfall_GameModeInterface.h"
#include "modes/Duskfall_GlobalInputHandler.h"
#include "player/Duskfall_LocalCharacterInput.h"
#include "player/Duskfall_PlayerInput.h"
#include "runtime/X_SceneDump.h"

#include "O_Exception.h"
#include "O_String.h"

#include <list>
#include <memory>
#include <utility>
#include <vector>

class Duskfall_ArtificialPlayerInput;
class Duskfall_CameraConfig;
class Duskfall_GlobalConfig;
class Duskfall_LocalCharacterInput;
class X_CharacterInputBase;
class Duskfall_SaveGameInterface;
class Duskfall_ShellInterface;
class O_MemoryFile;
class X_GlobalAIObject;
class X_Message;
class X_CameraTarget;
class X_Character;
class X_LevelDBCharacter;
class X_LevelRuntimeRoom;
class X_SharedDB;
class X_SharedDBLevel;

class Duskfall_GameModeException : public O_Exception
{
};
// A save game's game-mode chunk of a version this game does not read.
class Duskfall_GameModeException_Version final : public Duskfall_GameModeException
{
};
// A save game's game-mode chunk that lacks what its version holds, or holds a value the game cannot take.
class Duskfall_GameModeException_SaveGame final : public Duskfall_GameModeException
{
};
// What the game mode's message checks refuse.
class Duskfall_GameModeException_LevelNotFound final : public Duskfall_GameModeException
{
};
class Duskfall_GameModeException_InvalidGameSpeedMessage final : public Duskfall_GameModeException
{
};
class Duskfall_GameModeException_FOVOutOfRange final : public Duskfall_GameModeException
{
};
class Duskfall_GameModeException_NegativeFadeTime final : public Duskfall_GameModeException
{
};
class Duskfall_GameModeException_InvalidCharacterName final : public Duskfall_GameModeException
{
};
class Duskfall_GameModeException_InvalidGameLevel final : public Duskfall_GameModeException
{
};
class Duskfall_GameModeException_InvalidSlowMotionValue final : public Duskfall_GameModeException
{
};
class Duskfall_GameModeException_InvalidFogColor final : public Duskfall_GameModeException
{
};
// What placing the player and testing the start points refuse.
class Duskfall_GameModeException_JumppointNotFound final : public Duskfall_GameModeException
{
};
class Duskfall_GameModeException_CameraSphereOutsideCharacterCapsule final : public Duskfall_GameModeException
{
};
class Duskfall_GameModeException_StartpointInside final : public Duskfall_GameModeException
{
};

class Duskfall_GameMode final : public Duskfall_GameModeBase,
                                public Duskfall_GlobalInputHandler,
                                public Duskfall_GameModeInterface
{
public:
    static constexpr unsigned kStateChunk = 0x10;
    static constexpr unsigned kStateVersion = 13;

    // Everything is observed and outlives the game mode: the renderer (null for a game mode that runs and saves
    // levels without drawing them: render then draws nothing), the audio (the mode switch deletes it right after the
    // mode), the database (never null), the identities (S_* messages go to modeSwitchID, the developer
    // keys to ownerID), the save-game interface and the records. The world services are built behind the loading screen
    // and the difficulty script is read from the current directory. Throws O_MemoryException_Allocation and the
    // services' and the difficulty script's exceptions; a failing construction releases what was built.
    Duskfall_GameMode(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window,
                      X_SharedDB* sharedDB, const X_ObjectID* modeSwitchID, const X_ObjectID* ownerID,
                      const X_ObjectID* hudID, Duskfall_SaveGameInterface* saveGames, Duskfall_GlobalConfig& config);
    ~Duskfall_GameMode() override;

    // The application shell the game asks to pump input and restart the frame timing after a level change, and to
    // show the start-up and exit levels in full texture detail; observed, null where no application runs.
    void setShell(Duskfall_ShellInterface* shell) { m_shell = shell; }

    // The pending operation: none, or one of the kOperation values of the interface with the level start.
    static constexpr int kOperationStartLevel = 1;
    // The virtual keys the game reads.
    static constexpr int kEscapeKey = 0x1B;
    static constexpr int kPageUpKey = 0x21;
    static constexpr int kPageDownKey = 0x22;
    static constexpr int kEndKey = 0x23;
    static constexpr int kHomeKey = 0x24;
    static constexpr int kInsertKey = 0x2D;
    static constexpr int kDeleteKey = 0x2E;
    static constexpr int kMenuKey = 0x70;       // F1: the graphic novel
    static constexpr int kObjectivesKey = 0x71; // F2
    static constexpr int kQuickSaveKey = 0x74;  // F5
    static constexpr int kQuickLoadKey = 0x78;  // F9
    static constexpr int kCameraKey = 0x43;     // C
    // The fades to and from the menu are short, so that Escape answers at once.
    static constexpr float kMenuFadeTime = 0.05f;
    static constexpr float kMaximumGlobalSpeed = 3.0f;
    static constexpr float kGlobalSpeedStep = 0.1f;
    static constexpr float kCharacterReuseDelay = 1.0f; // seconds

    // The loading screens of the operations, each given the picture it shows.
    static LoadingPhaseTable& levelStartTable(std::os picture);
    static LoadingPhaseTable& loadTable(bool levelChange, std::os picture);
    static LoadingPhaseTable& saveTable(std::os picture);

    // What was built goes: the level, the identity, the key hook and the world services. Harmless twice.
    void release();
    bool isInitialised() const { return m_initialised; }

    bool leave() override;
    void resumeAudio() override;
    float getFadeInTime() override;
    float getFadeOutTime() override;
    void fadeIn(float t) override;
    void fadeOut(float t) override;
    void update(float frameTime) override;
    void render() override;
    bool handleKey(int virtualKey, int character) override;
    void onActivated(bool previousWasBackgroundMode) override;
    void levelDeinit() override;
    // The pause control's pause, with the pause camera or its text, and the way out of any pause.
    void pause() override { pause(false); }
    void unpause() override { resume(); }
    // With the query: the quick-load query shows until F9 loads or Escape resumes. Without: the pause camera
    // circles the player when there is one and no camera path or zoom holds the view, else a text says why not.
    void pause(bool quickLoadQuery);
    void resume();
    bool isQuickLoadQueryShown() const { return m_quickLoadQuery; }
    bool isPauseCameraRunning() const { return m_pauseCameraRunning; }
    // The developers' camera switch, in turn: the player camera, the fly camera flying, the fly camera standing
    // while the player moves, the player camera again.
    void toggleCamera();
    Duskfall_CameraBase* getCamera() const { return m_currentCamera; }
    // The player's character as the cameras follow it; none without a player.
    X_CameraTarget* getPlayerCameraTarget() const;
    Duskfall_PlayerCamera& getPlayerCamera() { return m_playerCamera; }
    Duskfall_FlyCamera& getFlyCamera() { return m_flyCamera; }
    Duskfall_FlyCameraInput* getFreeCameraInput() { return &m_freeCameraInput; }
    Duskfall_Level& getLevel() { return m_level; }
    const Duskfall_CameraConfig* getCameraSettings() const;
    int getJumppointIndex() const { return m_currentJumppoint; }
    void setJumppointIndex(int index) { m_currentJumppoint = index; }
    // The player's time left in the timed mode; 0 without a player.
    float getPlayerTimeValue() const;
    SkyScene& getSky() { return m_sky; }
    const X_MessageNameTable& getNameTable() const { return m_nameTable; }
    void saveGameState(O_MemoryFile& file) override;

    float getGameSpeed() const override;
    float getFadeValue() const override;
    bool wasWorldRendered() const override { return m_rendering; }
    // A camera set up for the level is in use and the level is loaded.
    bool isLevelRunning() const override;
    float getBulletTimeEnergy() const override { return m_bulletTimeMeter; }
    bool isBulletTimeActive() const override { return m_bulletTime; }
    float getBulletTimeMarker() const override;
    bool isGameLevelEnabled(const std::os& name) const override;
    bool isPaused() const override { return m_paused; }
    bool getCameraView(float& frontPlane, float& backPlane, float& fieldOfView) const override;
    bool isZoomed() const override { return m_zoomState == 1 || m_zoomState == 2; }
    bool isWeaponSelectionStep() const override { return m_playerInput.isSelecting(); }
    bool isWeaponSelectionAccepted() const override { return m_playerInput.isCommitted(); }
    bool isWeaponSelectionClosed() const override { return m_playerInput.isCancelled(); }
    bool isNewWeaponChosen() const override { return m_playerInput.isCommitPending(); }
    bool showShootDodgeTip() const override;
    bool showBulletTimeTip() const override;
    int getCurrentDifficultyLevelID() const override;
    float getWideScreenValue() const override { return m_view.getWideScreenValue(); }
    float getWideScreenMultiplier() const override;
    // The player as the game information reads it; null without a player.
    Duskfall_CharacterInterface* getPlayerCharacter() const override;

    // No camera path holds the view and the player lives; saving needs a player, which only a running level has.
    bool canSaveNow() const override;
    bool hasSavedGameToLoad() const override;
    // A player, with health, neither dying nor dead.
    bool isPlayerAlive() const;
    int getSavesLeft() const override { return m_savesLeft; }
    void countSave() override;
    void refundSave() override;
    void endLevel() override;

    X_GameModeBase* getMode() override { return this; }
    void setOperationSlot(int slot) override { m_pendingSlot = slot; }
    void setPendingFileName(const std::os& fileName) override { m_pendingFileName = fileName; }
    void requestOperation(int operation) override;
    // Once every mode exists: the services keep what they loaded, and the settings' bullet-time and level-start
    // lists become messages (they may address modes built after this one).
    void startServices() override;

    int getPendingOperation() const { return m_pendingOperation; }
    int getPendingSlot() const { return m_pendingSlot; }
    const std::os& getPendingFileName() const { return m_pendingFileName; }
    // The level that the next level start builds; calculateAI builds its AI network instead of loading it.
    void setPendingLevel(const std::os& levelName, bool calculateAI);
    // Carries out the pending operation behind its loading screen. The operation and its arguments are taken out
    // of the pending fields first, so what is requested meanwhile stays pending. Afterwards, also when it throws,
    // the loading screen is closed and the mode is fully faded in; an exception then passes on. An unknown level
    // throws Duskfall_GameModeException_LevelNotFound.
    void runPendingOperation();
    // Shows the operation's loading screen, closing any that runs: a level start, or a save to a slot other than
    // the quick-save slot. Loads open theirs once the saved level is known.
    void beginOperationLoadingScreen(int operation, int slot, const std::os& levelName);

    // Bullet time on or off as the player's control does: on only above the slow-motion Threshold, off with
    // the TurnOffPenalty; the start or end messages are sent. False when it stays off.
    bool toggleBulletTime();
    bool isBulletTimeBlocked() const { return m_bulletTimeBlocked; }
    int getBulletTimeUses() const { return m_bulletTimeUses; }
    int getShootDodges() const { return m_shootDodges; }

    // The three speed ramps that the frame update combines into the game speed.
    const Duskfall_GameModeMessage_ChangeGameSpeed& getGameSpeedRamp() const { return m_gameSpeedRamp; }
    const Duskfall_GameModeMessage_ChangeControlledGameSpeed& getControlledGameSpeedRamp() const
    {
        return m_controlledGameSpeedRamp;
    }
    const Duskfall_GameModeMessage_ChangeGlobalGameSpeed& getGlobalGameSpeedRamp() const
    {
        return m_globalGameSpeedRamp;
    }

    // Speed and bullet-time messages: the effects run on delivery, after their checks let them through.
    void onChangeGameSpeed(const Duskfall_GameModeMessage_ChangeGameSpeed& message);
    void onChangeControlledGameSpeed(const Duskfall_GameModeMessage_ChangeControlledGameSpeed& message);
    void onChangeGlobalGameSpeed(const Duskfall_GameModeMessage_ChangeGlobalGameSpeed& message);
    void onEnableBulletTime(const Duskfall_GameModeMessage_EnableBulletTime& message);
    void onEnableBulletTimeBlock(const Duskfall_GameModeMessage_EnableBulletTimeBlock& message);
    void onSetPlayerControlledSlowMotion(const Duskfall_GameModeMessage_SetPlayerControlledSlowMotion& message);
    void onResetShootDodgeBulletTimeCounters(const Duskfall_GameModeMessage_ResetShootDodgeBulletTimeCounters&);

    // ---- how the player did in each level finished, and the difficulty step it moved
    struct PerformanceRecord
    {
        std::os levelName;
        int step = 0;       // the difficulty step when the level ended
        int adjustment = 0; // +1 stepped up, -1 stepped down, 0 kept
        int deaths = 0;
        float health = 0.0f; // the average health, as a share of the maximum
        float time = 0.0f;   // seconds of counted play
    };
    // The player whose levels are measured: the player of the character list, none between levels.
    bool hasPlayer() const { return m_playerNode != nullptr; }
    // Measures the player in the level being left against its thresholds, moves the difficulty step and sets the
    // player's health for the new step. A level with no play time or a player without maximum health gives no
    // measure: no record and no step change, the health is set all the same. Without a player nothing happens.
    void recordLevelPerformance(const X_SharedDBLevel& level);
    // The evaluation at a level change (neither a new game nor a loaded one): the level is measured unless the
    // measurements were reset while it ran.
    void measureLeftLevel(const X_SharedDBLevel& level);
    const std::vector<PerformanceRecord>& getPerformanceRecords() const { return m_performance; }
    void onDumpPerformanceMeasurements(const Duskfall_GameModeMessage_DumpPerformanceMeasurements&);
    void onResetPerformanceMeasurements(const Duskfall_GameModeMessage_ResetPerformanceMeasurements&);

    // ---- level flow: the next level start, the game level played and unlocked, the running level's exits, the
    // weapon hand-over, the level items' pickup history and the end of the game. Effects run on delivery, after
    // their checks let the message through.
    X_SharedDB* getSharedDB() const { return m_sharedDB; }
    const std::os& getPendingLevelName() const { return m_pendingLevelName; }
    bool isCalculatingAI() const { return m_calculateAI; }
    // Set when a game level is chosen: the next level start begins a new game, neither measuring the level left
    // nor carrying the player's state over, and clears it.
    bool isNewGame() const { return m_newGame; }
    void onInit(const Duskfall_GameModeMessage_Init& message);
    void onInitAndCalcAI(const Duskfall_GameModeMessage_InitAndCalcAI& message);
    void onSetGameLevel(const Duskfall_GameModeMessage_SetGameLevel& message);
    void onEnableGameLevel(const Duskfall_GameModeMessage_EnableGameLevel& message);
    void onEnableExit(const Duskfall_GameModeMessage_EnableExit& message);
    void onEnableExitAIActivation(const Duskfall_GameModeMessage_EnableExitAIActivation& message);
    void onTransferPlayerWeaponTo(const Duskfall_GameModeMessage_TransferPlayerWeaponTo& message);
    void onResetLevelItems(const Duskfall_GameModeMessage_ResetLevelItems&);
    void onSendEndOfGameMessages(const Duskfall_GameModeMessage_SendEndOfGameMessages&);

    // ---- the characters of the running level (Duskfall_GameModeCharacters.cpp)
    struct CharacterInLevel
    {
        X_ObjectID id;                              // the character's identity in the X_Character pool
        X_Character* character = nullptr;           // owned through the list
        const X_LevelDBCharacter* record = nullptr; // null for the player
        X_PlayerInputInterface* input = nullptr;    // what drives the character: the player's or its AI input
        Duskfall_LocalCharacterInput localInput;    // forwards the input to the character
    };
    using CharacterList = std::list<CharacterInLevel>;
    // In the order the characters joined the level; the player, once placed, is last.
    const CharacterList& getCharacters() const { return m_characters; }
    // Appends a character with the skin standing at the room and transform, named name: a new one set up from the
    // skin, or the existing one placed again under its identity (set up anew when its skin changes). With controls
    // (the player input, an enemy's AI input; observed) the node's local input is bound to them and drives the
    // character from its set-up on. A character that fails to come in is removed (deleted) and the error passes on.
    CharacterInLevel* addCharacterToScene(int skin, X_LevelRuntimeRoom* room,
                                          const M_Matrix4x3Template<float>& transform, const X_LevelDBCharacter* record,
                                          const char* name, X_Character* existing,
                                          X_PlayerInputInterface* controls = nullptr);
    // Takes the node's character out of the level and the node out of the list; deleteCharacter also deletes the
    // character, else the caller takes it over.
    void removeCharacter(CharacterInLevel* node, bool deleteCharacter);
    // The first in list order with that object name. Exact by default, letter case included: save games hold the
    // names the pool gave; script text may ignore the case, the names being unique in any case.
    CharacterInLevel* findCharacterByName(const char* name, bool ignoreCase = false);
    // Places "player" with the skin at the jump point (counted among the jump points): a new player, or the
    // present one under its identity and with what it carries. The skin is checked before the present player is
    // touched, so a refused skin leaves it as it was. Throws Duskfall_GameModeException_JumppointNotFound and
    // _CameraSphereOutsideCharacterCapsule.
    void createPlayer(int skin, int jumppoint, bool levelStart);
    void removePlayer(bool deleteCharacter);
    CharacterInLevel* getPlayerNode() const { return m_playerNode; }
    int getCurrentSkin() const { return m_currentSkin; }
    // How far a sphere of radius r at point reaches out of the capsule from bottom to top with radius R (its end
    // spheres lie R inside bottom and top): 0 when wholly inside, up to r.
    static float sphereOutsideCapsule(const M_Vector3Template<float>& point, const M_Vector3Template<float>& bottom,
                                      const M_Vector3Template<float>& top, float capsuleRadius, float sphereRadius);

    // ---- debug switches and dumps (Duskfall_GameModeDebug.cpp)
    Duskfall_GameModeDebugSwitches& getDebugSwitches() { return m_debugSwitches; }
    X_SceneDump& getSceneDump() { return m_sceneDump; }
    X_Character* getPlayer() const { return m_player; }
    // GM_Dump's text: the player, the other characters, the level.
    void dumpScene();
    // GM_DumpFactories' text: the world services' dumps, the characters' first.
    void dumpFactories();

    // ---- the frame, bullet time and the player's controls (Duskfall_GameModeFrame.cpp,
    // Duskfall_GameModeBulletTime.cpp)
    // The human player's input, owned for the whole run; the player character is driven by it.
    Duskfall_PlayerInput& getPlayerInput() { return m_playerInput; }
    const Duskfall_PlayerInput& getPlayerInput() const { return m_playerInput; }
    // The mode clock's time scale. Slowed down, the active cameras' listeners sink in pitch towards the cinematic
    // settings' minimum multipliers and the player follows; faster than 1, they stay as at 1.
    void setGameSpeed(float speed);
    // The player camera's field of view (radians), and whether the player looks through the scope.
    void setFieldOfView(float fieldOfView, bool zoomed);
    // The sniper zoom: 0 idle, 1 narrowing while the use control is held, 2 holding, 3 back to normal until the
    // control is let go; the factor multiplies DefaultFOV.
    int getZoomState() const { return m_zoomState; }
    float getZoomFactor() const { return m_zoomFactor; }
    // The use control was let go since it last served something usable or skipped a camera path.
    bool isZoomKeyReleased() const { return m_zoomKeyReleased; }
    // The player camera's listener follows the player's head.
    bool isListenerOffsetSet() const { return m_listenerOffsetSet; }
    // The clock the pause camera runs on while the mode clock stands.
    const X_TimeUpdate& getPausedClock() const { return m_pausedClock; }
    // The bullet-time control: 0 up, 1 held alone (a tap when let go), 2 held with movement or a dodge.
    int getShootDodgeKeyState() const { return m_shootDodgeKeyState; }
    float getHeartbeatTimer() const { return m_heartbeatTimer; }
    float getLastBeepTime() const { return m_lastBeepTime; }

    // ---- fog, field of view, wide screen, camera collisions and the player's controls (Duskfall_GameModeView.cpp)
    // What scripts change of the picture; its fog, field-of-view and wide-screen ramps are saved with the game.
    Duskfall_ViewState& getView() { return m_view; }
    const Duskfall_ViewState& getView() const { return m_view; }
    // The frame's stages, each with the real frame time: the fog reaches both cameras while it fades or after
    // the level or a load set it; the field of view follows its ramp (true while the ramp held it, which keeps
    // the sniper zoom waiting); the picture's wide-screen factor moves on.
    void updateFog(float realFrameTime);
    bool updateFieldOfView(float realFrameTime);
    void updateWideScreen(float realFrameTime);
    // The script messages: effects on delivery, after their checks let them through.
    void onChangeFog(const Duskfall_GameModeMessage_ChangeFog& message);
    void onChangeFOV(const Duskfall_GameModeMessage_ChangeFOV& message);
    void onEnableWideScreen(const Duskfall_GameModeMessage_EnableWideScreen& message);
    void onSetCameraCollisions(const Duskfall_GameModeMessage_SetCameraCollisions& message);
    // Controls back: the player input drives the player again (after a pause, once the pause ends), the crosshair
    // shows. Controls away: the input and the crosshair go; in either case of taking away the player is mortal
    // and hit by projectiles again, the bullet-time block is lifted and the game runs at normal speed at once.
    // Nothing without a player.
    void onSetPlayerControls(const Duskfall_GameModeMessage_SetPlayerControls& message);

    // ---- the game state in a save game (Duskfall_GameModeState.cpp)
    // Writes the game mode's chunk. quiet (an auto save, a save made during a level start) steps no loading screen.
    void saveGameState(O_MemoryFile& file, bool quiet) override;
    void saveGameStateLoud(O_MemoryFile& file);
    // Reads a chunk of any version from 1 to kStateVersion into the running game, starting the saved level from its
    // files first when another one runs. A chunk of another version, of a level the database lacks, cut short or
    // holding more than it can (Duskfall_GameModeException_*, O_MemoryFileException_*) is refused before anything
    // changes. A failure in the nested states (the characters', the level's, the services') reads the running
    // level's state back when the chunk was of the same level, and takes the level down when it had started another
    // (or the state cannot be read back), before it passes on.
    void loadGameState(O_MemoryFile& file) override;

    // ---- the level's start and end (Duskfall_GameModeLevelInit.cpp)
    // Takes the running level down, carries the player's state over (unless a new game begins), loads the level
    // named in the shared database and builds its sky, AI, characters, player, fog and cameras behind the loading
    // screen; calculateAI calculates the AI network instead of loading it, fromSave leaves out the measurement of
    // the level left and the start messages (the saved game brings its own state). Throws
    // Duskfall_GameModeException_LevelNotFound, _JumppointNotFound, _StartpointInside,
    // _CameraSphereOutsideCharacterCapsule and the level's own load errors, after which no level runs and the
    // loading screen is closed.
    void levelInit(const std::os& levelName, bool calculateAI, bool fromSave);
    // The removal steps of a level, ending with the world services' per-level reset.
    void cleanup() override;
    X_GlobalAIObject* getGlobalAI() const { return m_globalAI.get(); }
    const std::vector<std::unique_ptr<Duskfall_ArtificialPlayerInput>>& getAIInputs() const { return m_aiInputs; }
    // The player's state written at the last level change and not yet read back; null when none waits.
    const O_MemoryFile* getCarryOver() const { return m_carryOver.get(); }
    const std::os& getCurrentLevelName() const { return m_currentLevelName; }
    const X_SharedDBLevel* getCurrentLevelEntry() const { return m_currentLevelEntry; }

private:
    // The player character's own input object, when it is the local kind; null without a player.
    Duskfall_LocalCharacterInput* getPlayerLocalInput() const;
    void giveBackParkedPlayerInput();
    void resetMembers();
    void construct();
    void reportLevelsWithoutNetwork() const;
    void finishOperation();
    void settleAfterLevelChange();
    // Drops the keys typed meanwhile (a save's or a load's keys must not act afterwards).
    void flushTypedInput();
    // A load of the file that was refused: the running game was kept as it was (or no level runs); the whole refusal
    // goes to the verbose output, and what the player reads of it, its cause first, to the menu's page when the menu
    // asked for the load or no level is left, else to the HUD. Called in the refusal's handler.
    void refuseLoad(const std::os& fileName, const O_Exception& refusal);
    void sendToModeSwitch(X_Message& message);
    void sendKeyPressMessage();
    void showPauseText(const std::os& identifier);
    void storeThumbnail();
    void beginGlobalSpeedStep(float step);
    // The developers' skin keys: the next skin in direction (+1 or -1) that the player may wear.
    void switchPlayerSkin(int direction);

    bool m_initialised = false;
    X_ObjectID m_ownID; // object name "Duskfall_GameMode"
    Duskfall_SaveGameInterface* m_saveGames;
    Duskfall_GlobalConfig& m_config; // read, but for the message lists the game parses
    X_SharedDB* m_sharedDB = nullptr;
    const X_SharedDBLevel* m_currentLevelEntry = nullptr;
    const X_ObjectID* m_modeSwitchID = nullptr;
    const X_ObjectID* m_hudID = nullptr;
    int m_pendingOperation = 0;
    int m_pendingSlot = -1;
    std::os m_pendingFileName;
    std::os m_currentLevelName;
    std::os m_pendingLevelName;
    bool m_calculateAI = false;
    bool m_rendering = false;
    bool m_leavingToMenu = false;
    bool m_returningFromMenu = true; // the first fade-in of the run is the short one
    float m_fadeParameter = 0.0f;
    bool m_paused = false;
    bool m_pauseCameraRunning = false;
    bool m_inputWasBound = false;
    bool m_quickLoadQuery = false;
    int m_zoomState = 0; // the sniper zoom: 1 and 2 zoomed
    int m_currentSkin = -1;
    int m_currentJumppoint = 0;
    int m_savesLeft = 0;
    Duskfall_Level m_level;
    X_SceneDump m_sceneDump;
    X_MessageNameTable m_nameTable; // "this" is the game mode
    std::os m_weaponPriorityScriptName;
    float m_turningThreshold = 0.0f;
    Duskfall_FlyCameraInput m_freeCameraInput;
    Duskfall_PlayerCamera m_playerCamera;
    Duskfall_FlyCamera m_flyCamera;
    Duskfall_CameraBase* m_currentCamera = nullptr; // null while no level runs
    SkyScene m_sky;
    X_CameraMessage_AnimatePlayerParented m_pauseCameraMessage; // the pause camera's path, sent to the player

    Duskfall_GameModeMessage_ChangeGameSpeed m_gameSpeedRamp;
    Duskfall_GameModeMessage_ChangeControlledGameSpeed m_controlledGameSpeedRamp;
    Duskfall_GameModeMessage_ChangeGlobalGameSpeed m_globalGameSpeedRamp;
    float m_bulletTimeMeter = 0.0f; // 0 to 1
    bool m_bulletTime = false;
    float m_heartbeatTimer = 0.0f; // seconds to the next heartbeat while bullet time runs
    bool m_bulletTimeBlocked = false;
    int m_bulletTimeUses = 0;
    int m_shootDodges = 0;

    X_Character* m_player = nullptr;
    mutable Duskfall_PlayerCharacterInterface m_playerInterface; // bound to m_player whenever it is asked for
    std::vector<PerformanceRecord> m_performance; // in the order the levels were first finished
    bool m_skipPerformance = false;
    bool m_newGame = false;
    Duskfall_ShellInterface* m_shell = nullptr;

    Duskfall_GameModeDebugSwitches m_debugSwitches;
    CharacterList m_characters;
    CharacterInLevel* m_playerNode = nullptr;

    // ---- the frame, bullet time and the player's controls
    void updateTimedModeBeep();
    void updateRunningLevel();
    void updateListenerOffset();
    void updateGlobalAI();
    void updateGameSpeedRamps(float realTime);
    void updateFieldOfViewAndZoom(float realTime);
    void stepZoom(bool useDown, float minimumZoom, float angle);
    // The scope is the living player's, and only for the weapon the HUD shows in hand: not while another weapon
    // chosen waits for its confirmation or to be drawn.
    bool mayZoom() const;
    // Out of the scope at once, as a second press of the use control takes the player out; a control still held
    // must be let go before it zooms again.
    void dropZoom();
    // The player camera's field of view and the mouse's scale from the zoom's factor.
    void applyZoom();
    // The player's character input has the player input bound (none while a script or a pause took it).
    bool hasBoundPlayerInput() const;
    void updateBulletTime(float realTime);
    // The bullet-time control's step; true for a tap.
    bool stepShootDodgeKey();
    void setMusicVolume(float volume);
    // The camera the level is seen and heard through; the view state follows it.
    void setCurrentCamera(Duskfall_CameraBase* camera);

    Duskfall_PlayerInput m_playerInput;
    X_TimeUpdate m_pausedClock;
    float m_zoomFactor = 1.0f;
    bool m_zoomKeyReleased = true;
    bool m_listenerOffsetSet = false;
    float m_lastBeepTime = 0.0f; // the timed-mode time left at the last beep
    int m_shootDodgeKeyState = 0;

    // ---- fog, field of view, wide screen
    Duskfall_ViewState m_view;
    X_CharacterInputBase* m_parkedPlayerInput = nullptr; // the player's input object while the fly camera flies
    int m_shadowDetail = 0; // the character shadows this game mode set up: 1 one per character, 2 one per foot

    // ---- the game state in a save game (Duskfall_GameModeState.cpp)
    struct SavedHeader
    {
        unsigned version = 0;
        std::os levelName;
    };
    // One walk over the chunk: the first (apply false) reads the game mode's own values and steps over the nested
    // states, changing nothing; the second loads everything into the game.
    SavedHeader walkGameState(O_MemoryFile& file, bool apply);
    void readCharacters(O_MemoryFile& file, bool apply);
    // The game mode's own values of a chunk, each refused with Duskfall_GameModeException_* naming its byte unless it
    // lies where a running game keeps it; the game takes them once all were read.
    struct OwnValues;
    static void readSpeedAndView(O_MemoryFile& file, OwnValues& own);
    static void readLaterValues(O_MemoryFile& file, unsigned version, OwnValues& own);
    void takeOwnValues(OwnValues& own);
    // A character's deaths and play as they stood before a load.
    struct PlayRecord
    {
        X_Character* character = nullptr;
        int deaths = 0;
        float playSeconds = 0.0f;
        float healthSeconds = 0.0f;
        std::vector<float> deathTimes;
    };
    // Loads the kept state of the running level again and puts the deaths and play back as they stood; false when
    // there is none or it cannot be read.
    bool readBack(const O_MemoryFile& kept, const std::vector<PlayRecord>& played);

    // ---- the level's start and end
    void buildEnemies();
    void testStartpoints();
    void placePlayerAtStart(const X_SharedDBLevel& entry, const std::os& levelName);
    void setUpCameras(const X_SharedDBLevel& entry);
    void readCarryOver();
    std::unique_ptr<O_MemoryFile> m_carryOver;
    std::unique_ptr<X_GlobalAIObject> m_globalAI;
    std::vector<std::unique_ptr<Duskfall_ArtificialPlayerInput>> m_aiInputs; // one per character record

    // Class-wide: the phase tables are static data of the operations, which the loading screen references, not
    // copies, until it ends; each picture is stored just before its screen begins.
    static LoadingPhaseTable sm_levelStartTable;
    static LoadingPhaseTable sm_loadWithLevelChangeTable;
    static LoadingPhaseTable sm_loadInSameLevelTable;
    static LoadingPhaseTable sm_saveTable;
    static inline std::os sm_levelStartPicture;
    static inline std::os sm_loadPicture;
    static inline std::os sm_savePicture;
};
