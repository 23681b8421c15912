#pragma once

// The input object of a character driven on this machine: it forwards a player input (the human's or an
// enemy's artificial one) to its character. The input can be taken away and given back (pauses, scripted
// scenes) while the object stays the character's. Until the controls are evaluated into animation states it
// answers every query with "no input" and lets the AI orders pass. Main thread only.

#include "control/X_CharacterInputBase.h"

class X_PlayerInputInterface;

class Duskfall_LocalCharacterInput final : public X_CharacterInputBase
{
public:
    Duskfall_LocalCharacterInput() { unbind(); }
    ~Duskfall_LocalCharacterInput() override { unbind(); }

    // Drives the character with the input from now on; turns smaller than the threshold (radians) are not
    // started. The input is observed.
    void bind(X_PlayerInputInterface* input, float turningThreshold);
    // No input and no threshold.
    void unbind();
    bool isBound() const { return m_bound; }
    // Takes the input away (null) or gives one back, keeping the threshold.
    void setPlayerInput(X_PlayerInputInterface* input) { m_input = input; }
    X_PlayerInputInterface* getPlayerInput() const { return m_input; }
    float getTurningThreshold() const { return m_turningThreshold; }

    // Whether a behaviour of that name (letter case aside) is registered.
    bool isStateMachineDefined(const std::os& name) override;
    // The registered behaviours' names as defined, in lower-cased name order.
    std::ov<std::os> getStateMachineNames() override;
    void setKeepOrientationToPlayer(bool) override {}
    void patrol(X_LevelRuntimeRoom*, const Vector&, X_LevelRuntimeRoom*, const Vector&, X_LevelRuntimeRoom*,
                const Vector&, float) override
    {}
    void goTo(X_LevelRuntimeRoom*, const Vector&, const Orientation&, float) override {}
    void moveTo(X_LevelRuntimeRoom*, const Vector&, const Orientation&, float) override {}
    void goToPlayer(float) override {}
    void setStateMachine(const std::os&, const X_MessageNameTable*, int) override {}
    void restartStateMachine(int) override {}
    void requestStateMachineChange(const std::os&) override {}
    void onTeleported() override {}
    void onHitBy(X_Character*) override {}
    void setTargetCharacter(X_Character*) override {}
    void becomeAware(X_Character*) override {}
    void onAlerted() override {}
    // The bound input's answer; false without one.
    bool isArtificial() override;
    int getUpperBodyAnimationState() override { return 0; }
    int getLowerBodyAnimationState() override { return 0; }
    void attach(X_CharacterProperties*, X_WeaponArsenal*) override {}
    void detach() override {}
    void resetStates() override {}
    void dump() override;

private:
    bool m_bound = false;
    X_PlayerInputInterface* m_input = nullptr;
    float m_turningThreshold = 0.0f;
};
