#pragma once

// The input object of a character driven on this machine: its evaluator turns the bound player input (the
// human's controls or an enemy's artificial one) into the animation states of both body halves, shot timing and
// weapon changes, and everything else is forwarded to that input. The input can be taken away and given back
// (pauses, scripted scenes) while the object stays the character's; without one the queries answer "no input".
// Main thread only.

#include "control/X_CharacterInputBase.h"
#include "player/X_PlayerInputEvaluator.h"

#include "O_Exception.h"

class X_PlayerInputInterface;

class Duskfall_LocalCharacterInputException : public O_Exception
{
};
// A turning threshold not above 0 would turn a still character every sub-step.
class Duskfall_LocalCharacterInputException_TurningThreshold final : public Duskfall_LocalCharacterInputException
{
};

class Duskfall_LocalCharacterInput final : public X_CharacterInputBase
{
public:
    Duskfall_LocalCharacterInput() { unbind(); }
    ~Duskfall_LocalCharacterInput() override { unbind(); }

    // Drives the character with the input from now on; turns on the spot start at the threshold of the aim axis.
    // The input is observed. A threshold not above 0 throws Duskfall_LocalCharacterInputException_TurningThreshold,
    // leaving the object unbound.
    void bind(X_PlayerInputInterface* input, float turningThreshold);
    // Detaches the evaluator; no input and no threshold.
    void unbind();
    bool isBound() const { return m_bound; }
    // Takes the input away (null) or gives one back, keeping the threshold.
    void setPlayerInput(X_PlayerInputInterface* input);
    X_PlayerInputInterface* getPlayerInput() const { return m_input; }
    float getTurningThreshold() const { return m_turningThreshold; }

    // Chunk 0, version 1: whether the evaluator is attached, then its chunk. The evaluator's state is read only
    // into an attached one, else skipped. Another version or a short chunk is refused naming the file, the byte
    // and the class (O_MemoryFileException_WrongChunk), changing nothing.
    void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms) override;
    void save(O_MemoryFile& file) override;

    float getTurnAngle() override;
    float getPitchAngle() override;
    const Vector& getMovementVector() override;
    // The evaluator, then the bound input's evaluate: the states see the previous sub-step's controls.
    void update(const X_TimeUpdate& timeUpdate) override;
    void onUpperBodyAnimationFinished() override;
    void onLowerBodyAnimationFinished() override;
    float getShotEventTime() override { return m_evaluator.getShotEventTime(); }
    int getShotPhase() override { return static_cast<int>(m_evaluator.getShotPhase()); }
    bool isShotRestartPending() override { return m_evaluator.isShotRestartPending(); }
    void clearShotRestartPending(int) override { m_evaluator.clearShotRestartPending(); }
    void onShotEvent(int event) override;
    bool wantsRepeatedShot() override { return m_evaluator.wantsRepeatedShot(); }
    int getShootAnimationState() override { return m_evaluator.getShootAnimationState(); }
    bool isWeaponChangeReady() override { return m_evaluator.isWeaponChangeReady(); }
    int getWeaponChangeTarget() override { return m_evaluator.getWeaponChangeTarget(); }
    void onWeaponChanged(int weaponID) override;
    void onWeaponPickedUp(int weaponID) override;

    // Whether a behaviour of that name (letter case aside) is registered.
    bool isStateMachineDefined(const std::os& name) override;
    // The registered behaviours' names as defined, in lower-cased name order.
    std::ov<std::os> getStateMachineNames() override;
    void setKeepOrientationToPlayer(bool keep) override;
    void patrol(X_LevelRuntimeRoom* room1, const Vector& position1, X_LevelRuntimeRoom* room2, const Vector& position2,
                X_LevelRuntimeRoom* room3, const Vector& position3, float speed) override;
    void goTo(X_LevelRuntimeRoom* room, const Vector& position, const Orientation& orientation, float speed) override;
    void moveTo(X_LevelRuntimeRoom* room, const Vector& position, const Orientation& orientation, float speed) override;
    void goToPlayer(float speed) override;
    void setStateMachine(const std::os& name, const X_MessageNameTable* names, int keepAlert) override;
    void restartStateMachine(int keepAlert) override;
    void requestStateMachineChange(const std::os& name) override;
    void onTeleported() override;
    void onHitBy(X_Character* attacker) override;
    void setTargetCharacter(X_Character* target) override;
    void becomeAware(X_Character* other) override;
    void onAlerted() override;
    // The bound input's answer; false without one.
    bool isArtificial() const override;
    int getUpperBodyAnimationState() override { return m_evaluator.getUpperBodyAnimationState(); }
    int getLowerBodyAnimationState() override { return m_evaluator.getLowerBodyAnimationState(); }
    void attach(X_CharacterProperties* properties, X_WeaponArsenal* arsenal) override;
    void detach() override;
    void resetStates() override;
    void dump() override;

    const X_PlayerInputEvaluator& getEvaluator() const { return m_evaluator; }

private:
    bool m_bound = false;
    X_PlayerInputEvaluator m_evaluator;
    X_PlayerInputInterface* m_input = nullptr;
    float m_turningThreshold = 0.0f;
};
