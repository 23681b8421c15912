#pragma once

// What the modes read and ask of the game mode: the state that the game information hands to the HUD, the
// statistics overlay and the menu, the save counting and game state of the save-game interface, and the game
// operations the mode switch requests. The game mode implements it, so that the modes never depend on the
// folders above them.

#include "O_String.h"

class Duskfall_CharacterInterface;
class O_MemoryFile;
class X_GameModeBase;

class Duskfall_GameModeInterface
{
public:
    static constexpr int kUnlimitedSaves = 2147483647;
    // The game operations the mode switch requests.
    static constexpr int kOperationLoad = 2;
    static constexpr int kOperationSave = 3;
    static constexpr int kOperationAutoSave = 4;

    virtual ~Duskfall_GameModeInterface() = default;

    // The scale of the game mode's clock.
    virtual float getGameSpeed() const = 0;
    // 0 to 1: 1 while a short fade flag is set, else t of the fade-in or 1 - t of the fade-out.
    virtual float getFadeValue() const = 0;
    virtual bool wasWorldRendered() const = 0;
    virtual bool isLevelRunning() const = 0;
    virtual float getBulletTimeEnergy() const = 0; // 0 to 1
    virtual bool isBulletTimeActive() const = 0;
    virtual float getBulletTimeMarker() const = 0;
    // The profile's "Game Level" section holds 1 under that name.
    virtual bool isGameLevelEnabled(const std::os& name) const = 0;
    virtual bool isPaused() const = 0;
    // The current level camera's planes and field of view (radians); false without a camera.
    virtual bool getCameraView(float& frontPlane, float& backPlane, float& fieldOfView) const = 0;
    // The sniper zoom is on (zoom state 1 or 2).
    virtual bool isZoomed() const = 0;
    // The player input's weapon-selection flags of this frame.
    virtual bool isWeaponSelectionStep() const = 0;
    virtual bool isWeaponSelectionAccepted() const = 0;
    virtual bool isWeaponSelectionClosed() const = 0;
    virtual bool isNewWeaponChosen() const = 0;
    virtual bool showShootDodgeTip() const = 0;
    virtual bool showBulletTimeTip() const = 0;
    // 1 normal, 2 nightmare, 3 hell, 4 timed mode.
    virtual int getCurrentDifficultyLevelID() const = 0;
    virtual float getWideScreenValue() const = 0;
    virtual float getWideScreenMultiplier() const = 0;
    // Null without a player character.
    virtual Duskfall_CharacterInterface* getPlayerCharacter() const = 0;

    // False while saving is not possible (the player is dead, a camera path is busy).
    virtual bool canSaveNow() const = 0;
    // A saved game is there for F9 to load (the last game saved or loaded).
    virtual bool hasSavedGameToLoad() const = 0;
    // kUnlimitedSaves means no limit.
    virtual int getSavesLeft() const = 0;
    // One save fewer, when the count is above 0 and not unlimited.
    virtual void countSave() = 0;
    // Gives back the save that countSave took, for a save that failed.
    virtual void refundSave() = 0;
    // The game mode's chunks of a save file, right after its header; silent saves report no loading phases.
    // Failures throw.
    virtual void saveGameState(O_MemoryFile& file, bool silent) = 0;
    virtual void loadGameState(O_MemoryFile& file) = 0;
    // Takes the running level down, as a refused load that started it leaves none; nothing without a level.
    virtual void endLevel() = 0;

    // The game mode as the mode switch shows and fades it; null for a game that is no mode.
    virtual X_GameModeBase* getMode() = 0;
    // The slot of the next operation; -1 loads by the file name, or the last saved game without one.
    virtual void setOperationSlot(int slot) = 0;
    virtual void setPendingFileName(const std::os& fileName) = 0;
    // One of the kOperation values; the game carries it out in its next update, after its own checks.
    virtual void requestOperation(int operation) = 0;
    // Called once, after every mode exists: the services keep what they have cached as resident.
    virtual void startServices() = 0;
};
