#pragma once

// The mode in which the game is played. One exists for the whole run: the mode switch makes it at start-up
// with the settings records and deletes it at exit. It answers the game's state to the HUD, the statistics and
// the menu (through the game information), counts and writes the game state of save games, runs the load and
// save operations the mode switch requests, and passes its keys to the developer keys. Levels, characters,
// cameras and the world update come with their subsystems; until then no level ever runs, so the game state is
// that of a game between levels. Main thread only.

#include "gamemode/Duskfall_GameModeBase.h"
#include "gamemode/Duskfall_GameModeMessage.h"
#include "modes/Duskfall_GameModeInterface.h"
#include "modes/Duskfall_GlobalInputHandler.h"

#include "messages/X_ObjectID.h"

#include "O_Exception.h"
#include "O_String.h"

class Duskfall_GlobalConfig;
class Duskfall_SaveGameInterface;
class X_SharedDB;

class Duskfall_GameModeException : public O_Exception
{
};
// A save game's game-mode chunk of a version this game does not read.
class Duskfall_GameModeException_Version final : public Duskfall_GameModeException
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

class Duskfall_GameMode final : public Duskfall_GameModeBase,
                                public Duskfall_GlobalInputHandler,
                                public Duskfall_GameModeInterface
{
public:
    static constexpr unsigned kStateChunk = 0x10;
    static constexpr unsigned kStateVersion = 13;

    // Everything is observed and outlives the game mode: the renderer, the audio (the mode switch deletes it
    // right after the mode), the database, the identities (S_* messages go to modeSwitchID, the developer keys
    // to ownerID), the save-game interface and the records. Throws O_MemoryException_Allocation; a failing
    // construction releases what was built.
    Duskfall_GameMode(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window,
                      X_SharedDB* sharedDB, const X_ObjectID* modeSwitchID, const X_ObjectID* ownerID,
                      const X_ObjectID* hudID, Duskfall_SaveGameInterface* saveGames,
                      const Duskfall_GlobalConfig& config);
    ~Duskfall_GameMode() override;

    float getFadeInTime() override;
    float getFadeOutTime() override;
    void update(float frameTime) override;
    bool handleKey(int virtualKey, int character) override;
    void onActivated(bool previousWasBackgroundMode) override;
    void levelDeinit() override;
    void pause() override;
    void unpause() override;
    void loadGameState(O_MemoryFile& file) override;
    void saveGameState(O_MemoryFile& file) override;

    float getGameSpeed() const override;
    float getFadeValue() const override;
    bool wasWorldRendered() const override { return false; }
    bool isLevelRunning() const override { return false; }
    float getBulletTimeEnergy() const override { return m_bulletTimeMeter; }
    bool isBulletTimeActive() const override { return m_bulletTime; }
    float getBulletTimeMarker() const override;
    bool isGameLevelEnabled(const std::os& name) const override;
    bool isPaused() const override { return m_paused; }
    bool getCameraView(float& frontPlane, float& backPlane, float& fieldOfView) const override;
    bool isZoomed() const override { return false; }
    bool isWeaponSelectionStep() const override { return false; }
    bool isWeaponSelectionAccepted() const override { return false; }
    bool isWeaponSelectionClosed() const override { return false; }
    bool isNewWeaponChosen() const override { return false; }
    bool showShootDodgeTip() const override;
    bool showBulletTimeTip() const override;
    int getCurrentDifficultyLevelID() const override { return 1; }
    float getWideScreenValue() const override { return 1.0f; }
    float getWideScreenMultiplier() const override;
    Duskfall_CharacterInterface* getPlayerCharacter() const override { return nullptr; }

    // Saving needs a player, which only a running level has.
    bool canSaveNow() const override { return false; }
    int getSavesLeft() const override { return m_savesLeft; }
    void countSave() override;
    void refundSave() override;
    void saveGameState(O_MemoryFile& file, bool silent) override;

    X_GameModeBase* getMode() override { return this; }
    void setOperationSlot(int slot) override { m_pendingSlot = slot; }
    void setPendingFileName(const std::os& fileName) override { m_pendingFileName = fileName; }
    void requestOperation(int operation) override;
    void startServices() override { Duskfall_GameModeBase::startServices(); }

    int getPendingOperation() const { return m_pendingOperation; }
    // Carries out the pending operation; an exception passes on after the pending state was cleared.
    void runPendingOperation();

    // The "BulletTimeAid Toggle" option, on at start; the menu switches it. While it is on, scripts may switch
    // bullet time and block the player's own requests.
    static bool gameModeGlobalFlag();
    static void setGameModeGlobalFlag(bool flag);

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

private:
    void clearPendingOperation();

    X_ObjectID m_ownID; // object name "Duskfall_GameMode"
    Duskfall_SaveGameInterface* m_saveGames;
    const Duskfall_GlobalConfig& m_config;
    int m_pendingOperation = 0;
    int m_pendingSlot = -1;
    std::os m_pendingFileName;
    std::os m_currentLevelName;
    float m_fadeParameter = 0.0f;
    bool m_paused = false;
    int m_savesLeft = 0;

    Duskfall_GameModeMessage_ChangeGameSpeed m_gameSpeedRamp;
    Duskfall_GameModeMessage_ChangeControlledGameSpeed m_controlledGameSpeedRamp;
    Duskfall_GameModeMessage_ChangeGlobalGameSpeed m_globalGameSpeedRamp;
    float m_bulletTimeMeter = 0.0f; // 0 to 1
    bool m_bulletTime = false;
    float m_heartbeatTimer = 0.0f; // seconds to the next heartbeat while bullet time runs
    bool m_bulletTimeBlocked = false;
    int m_bulletTimeUses = 0;
    int m_shootDodges = 0;
};
