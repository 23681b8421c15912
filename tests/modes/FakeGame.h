/*
 * Lets tests of the game modes set what a mode is told about the game and its character by
 * assigning fields, and read back what the mode asked for from a journal of strings. The fake game
 * mode points to a fake character without owning it. ChunkMode puts the same save and load code on
 * top of two real mode classes, each with its own chunk version. In every pair of save and load
 * the values are read in the order they were written, so a value added to one side needs the same
 * place in the other.
 */
#pragma once

// Test doubles of the game mode and a character as the modes see them: every answer is a public field, and the
// game state of a save file is one chunk holding a number, so a round trip shows which state came back.

#include "modes/Duskfall_CharacterInterface.h"
#include "modes/Duskfall_GameModeInterface.h"
#include "modes/X_GraphicNovelMode.h"
#include "modes/X_HUDMode.h"

#include "O_MemoryFile.h"

#include <set>
#include <string>
#include <vector>

// The answers without a field are constants. The current weapon is 3 and the selected one 5, so a
// test notices when the two are mixed up.
class FakeCharacter final : public Duskfall_CharacterInterface
{
public:
    const std::os& getName() const override { return name; }
    float getHealth() const override { return health; }
    // Health 80 gives 0.8. Nothing is clamped, so a test that sets 150 gets 1.5.
    float getNormalizedHealth() const override { return health / 100.0f; }
    float getNormalizedHealthRegen() const override { return 0.25f; }
    bool isDyingOrDead() const override { return dying; }
    int getSkinIndex() const override { return 7; }
    // The three velocities are returned as references to the fields, so a caller that keeps one
    // sees later assignments and must not outlive this object.
    const M_Vector3Template<float>& getVelocity() const override { return velocity; }
    const M_Vector3Template<float>& getGravityVelocity() const override { return gravity; }
    const M_Vector3Template<float>& getAnimationVelocity() const override { return animation; }
    int getCurrentWeaponID() const override { return 3; }
    int getSelectedWeaponID() const override { return 5; }
    int getActiveAmmo() const override { return 40; }
    int getLoadedBulletCount() const override { return 12; }
    // The total depends on the weapon asked for: weapon 3 has 300, weapon 5 has 500.
    int getTotalAmmo(int weaponID) const override { return weaponID * 100; }
    int getPainkillerCount() const override { return 2; }
    // Only weapon 3 is held. The selected weapon 5 has ammunition but is not held, and weapon 1
    // has infinite ammunition without being held, so the three questions can be told apart.
    bool hasWeapon(int weaponID) const override { return weaponID == 3; }
    bool hasInfiniteAmmo(int weaponID) const override { return weaponID == 1; }
    bool hasAmmo(int weaponID) const override { return weaponID != 9; }
    float getTimedModeTimeLeft() const override { return 61.5f; }
    float getPlaySeconds() const override { return playSeconds; }
    bool isTouchingKind4Trigger() const override { return true; }

    std::os name = "Max";
    float health = 80.0f;
    float playSeconds = 1234.0f;
    bool dying = false;
    M_Vector3Template<float> velocity{1.0f, 2.0f, 3.0f};
    M_Vector3Template<float> gravity{0.0f, -9.0f, 0.0f};
    M_Vector3Template<float> animation{0.5f, 0.0f, 0.0f};
};

class FakeGameMode final : public Duskfall_GameModeInterface
{
public:
    // Differs from the chunk number 0 that ChunkMode uses, so game state and mode state have
    // different chunk numbers in a file.
    static constexpr unsigned kStateChunk = 7;

    float getGameSpeed() const override { return 0.5f; }
    float getFadeValue() const override { return 0.75f; }
    bool wasWorldRendered() const override { return worldRendered; }
    bool isLevelRunning() const override { return levelRunning; }
    float getBulletTimeEnergy() const override { return 0.3f; }
    bool isBulletTimeActive() const override { return true; }
    float getBulletTimeMarker() const override { return 0.4f; }
    // The name must match an entry exactly, case included: with the default set "hell" is enabled
    // and "Hell" is not.
    bool isGameLevelEnabled(const std::os& name) const override { return enabledLevels.count(name.c_str()) > 0; }
    bool isPaused() const override { return paused; }
    // The three values are written even when hasCamera is false, so only the return value tells
    // whether there is a view.
    bool getCameraView(float& frontPlane, float& backPlane, float& fieldOfView) const override
    {
        frontPlane = 0.1f;
        backPlane = 500.0f;
        fieldOfView = 1.2f;
        return hasCamera;
    }
    bool isZoomed() const override { return true; }
    bool isWeaponSelectionStep() const override { return true; }
    bool isWeaponSelectionAccepted() const override { return selectionAccepted; }
    bool isWeaponSelectionClosed() const override { return selectionClosed; }
    bool isNewWeaponChosen() const override { return true; }
    bool showShootDodgeTip() const override { return shootDodgeTip; }
    bool showBulletTimeTip() const override { return bulletTimeTip; }
    int getCurrentDifficultyLevelID() const override { return difficulty; }
    float getWideScreenValue() const override { return wideScreen; }
    float getWideScreenMultiplier() const override { return 0.8f; }
    Duskfall_CharacterInterface* getPlayerCharacter() const override { return player; }

    bool canSaveNow() const override { return savingPossible; }
    bool hasSavedGameToLoad() const override { return savedGame; }
    int getSavesLeft() const override { return savesLeft; }
    void countSave() override
    {
        // A count of 3 becomes 2, while 0 stays 0 and the unlimited marker is left as it is.
        if (savesLeft > 0 && savesLeft != kUnlimitedSaves) {
            --savesLeft;
        }
    }
    void refundSave() override { ++savesLeft; }
    void saveGameState(O_MemoryFile& file, bool silent) override
    {
        file.createChunk(kStateChunk, 1);
        // The count goes into the file as it stands at this call, so a countSave made before it is
        // part of what a later load brings back.
        file << state << savesLeft;
        file.closeChunk();
        journal.push_back(silent ? "save silent" : "save");
    }
    // A state read whole starts its level, as the game's starts the saved one where none runs.
    void loadGameState(O_MemoryFile& file) override
    {
        file.openChunk(kStateChunk);
        file >> state >> savesLeft;
        file.skipChunk();
        // Set only after the reads, so a read that throws leaves the level flag and the journal as
        // they were.
        levelRunning = true;
        journal.push_back("load");
    }
    void endLevel() override
    {
        // The state number and the saves left are kept, so a test can still compare them after the
        // level has ended.
        levelRunning = false;
        journal.push_back("end level");
    }
    X_GameModeBase* getMode() override { return nullptr; }
    void setOperationSlot(int slot) override { journal.push_back("slot " + std::to_string(slot)); }
    void setPendingFileName(const std::os& fileName) override { journal.push_back("file " + fileName); }
    void requestOperation(int operation) override { journal.push_back("operation " + std::to_string(operation)); }
    void startServices() override { journal.push_back("start services"); }

    bool levelRunning = true;
    bool savedGame = true;
    std::set<std::string> enabledLevels{"hell"};
    bool hasCamera = true;
    bool shootDodgeTip = true;
    bool bulletTimeTip = true;
    int difficulty = 1;
    float wideScreen = 0.9f;
    bool worldRendered = true;
    bool selectionAccepted = true;
    bool selectionClosed = true;
    bool paused = true;
    // Null until a test assigns a character, which must then live as long as the mode may ask for
    // it.
    FakeCharacter* player = nullptr;
    bool savingPossible = true;
    int savesLeft = kUnlimitedSaves;
    int state = 0;
    // Holds the actions in call order and is never cleared here. Queries, countSave and refundSave
    // leave no entry.
    std::vector<std::string> journal;
};

// A mode's chunk of a save file holding one number.
template <class Base, unsigned Version> class ChunkMode : public Base
{
public:
    ChunkMode() : Base(nullptr, nullptr, nullptr, nullptr) {}
    float getFadeInTime() override { return 0.05f; }
    float getFadeOutTime() override { return 0.05f; }
    void save(O_MemoryFile& file) override
    {
        file.createChunk(0, Version);
        file << state;
        file.closeChunk();
    }
    void load(O_MemoryFile& file) override
    {
        // The version found in the file is kept, so a test can compare it with the Version that
        // save wrote.
        loadedVersion = file.openChunk(0);
        file >> state;
        file.skipChunk();
    }

    int state = 0;
    // Stays 0 until a load. The two modes below write 1 and 4, so 0 cannot come from a chunk of
    // theirs.
    unsigned loadedVersion = 0;
};

class FakeGraphicNovelMode final : public ChunkMode<X_GraphicNovelMode, 1>
{
};

// The empty update and render replace those of X_HUDMode, so a test can run frames with this mode
// without a real HUD being updated or drawn.
class FakeHUDMode final : public ChunkMode<X_HUDMode, 4>
{
public:
    void update(float) override {}
    void render() override {}
};
