#pragma once

// The query record the mode switch keeps and hands to the HUD, the statistics overlay and the menu: they read
// the game's state through it (speed, bullet time, pause, camera, the player's health, weapons and timers)
// without knowing the game mode's or the characters' classes. Every game query answers 0 or false while no
// game mode is set, so the record stays safe to ask after the mode switch has cleared it.

#include "modes/OptionalHandle.h"

#include "M_Vector3Template.h"
#include "O_String.h"

class Duskfall_CharacterInterface;
class Duskfall_GameModeInterface;
class X_GraphicNovelMode;

class Duskfall_GameInfo
{
public:
    // The player character as the last getPlayerInfo found it; valid in that frame only.
    class PlayerInfo : public OptionalHandle
    {
    public:
        const std::os& getName() const;
        float getHealth() const;
        float getNormalizedHealth() const;
        float getNormalizedHealthRegen() const;
        bool isDyingOrDead() const;
        int getSkinIndex() const;
        const M_Vector3Template<float>& getVelocity() const;
        const M_Vector3Template<float>& getGravityVelocity() const;
        const M_Vector3Template<float>& getAnimationVelocity() const;
        int getCurrentWeaponID() const;
        int getSelectedWeaponID() const;
        int getAmmoInPocket() const;
        int getAmmoInClips() const;
        int getSelectedWeaponAmmo() const;
        int getPainkillerCount() const;
        float getTimeLeft() const;
        bool isTouchingActivationTrigger() const;
        bool ownsWeapon(int weaponID) const;
        bool hasInfiniteAmmo(int weaponID) const;
        bool hasAmmo(int weaponID) const;

    private:
        friend class Duskfall_GameInfo;
        const Duskfall_CharacterInterface& character() const;
    };

    Duskfall_GameInfo();
    ~Duskfall_GameInfo();
    Duskfall_GameInfo(const Duskfall_GameInfo&) = delete;
    Duskfall_GameInfo& operator=(const Duskfall_GameInfo&) = delete;

    void clear();
    void clearIfInitialised();
    void reset();
    bool isInitialised() const { return m_initialised; }

    // Observed; the mode switch clears the game mode before it deletes it.
    void setGameMode(Duskfall_GameModeInterface* gameMode) { m_gameMode = gameMode; }
    void setGraphicNovelMode(X_GraphicNovelMode* graphicNovelMode) { m_graphicNovelMode = graphicNovelMode; }
    Duskfall_GameModeInterface* getGameMode() const { return m_gameMode; }
    X_GraphicNovelMode* getGraphicNovelMode() const { return m_graphicNovelMode; }

    float getGameTimeScale() const;
    float getGameFade() const;
    bool wasWorldRendered() const;
    bool isLevelRunning() const;
    // Health above 0 and not dying or dead.
    bool isPlayerAlive() const;
    // A saved game is there for F9 to load.
    bool hasSavedGameToLoad() const;
    float getBulletTimeEnergy() const;
    bool isBulletTimeActive() const;
    float getBulletTimeThreshold() const;
    bool isGameLevelEnabled(const std::os& name) const;
    bool isPaused() const;
    // 0 without a camera.
    float getCameraFrontPlane() const;
    float getCameraBackPlane() const;
    float getCameraFOV() const;
    bool isSniperViewOn() const;
    bool isWeaponSelectionStep() const;
    bool isWeaponSelectionAccepted() const;
    bool isWeaponSelectionClosed() const;
    bool isNewWeaponChosen() const;
    bool shouldShowShootDodgeTip() const;
    bool shouldShowBulletTimeTip() const;
    bool isTimedMode() const;
    // Seconds the player has played; 0 without a player.
    float getPlayTime() const;
    float getWideScreenValue() const;
    float getWideScreenMultiplier() const;
    // Null without a game mode or a player character; the same record every time otherwise.
    PlayerInfo* getPlayerInfo();

private:
    Duskfall_CharacterInterface* getPlayer() const;

    Duskfall_GameModeInterface* m_gameMode = nullptr;
    X_GraphicNovelMode* m_graphicNovelMode = nullptr;
    PlayerInfo m_player;
    bool m_initialised = false;
};
