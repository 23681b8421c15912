#pragma once

// The human player's controls as the game reads them: movement axes, dodges, use, the pause, painkiller,
// slow-motion and bullet-time controls, the weapon the player chose and the steps of the weapon selection.
// The game mode owns one for the run and binds it to its input system at each level start. No control is bound
// to a device yet: the controls read the state last given to setState, neutral at first. Main thread only.

#include "control/X_PlayerInputInterface.h"

#include "O_String.h"

class X_InputSystem;

class Duskfall_PlayerInput final : public X_PlayerInputInterface
{
public:
    // What the controls say in the current frame. "Pressed" is true in the one frame the control went down,
    // "down" while it is held.
    struct State
    {
        float forwardAxis = 0.0f;
        float strafeAxis = 0.0f; // positive to the left
        bool dodgeLeft = false;
        bool dodgeRight = false;
        bool dodgeForward = false;
        bool dodgeBackward = false;
        bool useDown = false;
        bool usePressed = false;
        bool pausePressed = false;
        bool painkillerPressed = false;
        bool slowMotionPressed = false;
        bool bulletTimeDown = false;
        int currentWeapon = -1;     // the weapon the player chose; -1 none
        bool selecting = false;     // the weapon selection is open
        bool committed = false;     // the selection was confirmed
        bool cancelled = false;     // the selection was closed without a choice
        bool commitPending = false; // a newly chosen weapon waits to be drawn
    };

    Duskfall_PlayerInput() = default;
    ~Duskfall_PlayerInput() override = default;

    // Reads the controls through the input system from now on; the weapon priority script names the order in
    // which weapons are preferred. A second bind replaces the first. Both are observed.
    void bind(X_InputSystem* input, const std::os& weaponPriorityScriptName);
    void unbind();
    bool isBound() const { return m_input != nullptr; }
    X_InputSystem* getInputSystem() const { return m_input; }
    const std::os& getWeaponPriorityScriptName() const { return m_weaponPriorityScriptName; }
    // Unbound, with neutral controls.
    void release();

    void setState(const State& state) { m_state = state; }
    const State& getState() const { return m_state; }

    float getForwardAxis() const override { return m_state.forwardAxis; }
    float getStrafeAxis() const override { return m_state.strafeAxis; }
    bool isDodgeLeft() const override { return m_state.dodgeLeft; }
    bool isDodgeRight() const override { return m_state.dodgeRight; }
    bool isDodgeForward() const override { return m_state.dodgeForward; }
    bool isDodgeBackward() const override { return m_state.dodgeBackward; }
    bool isUseDown() const override { return m_state.useDown; }
    bool isUsePressed() const override { return m_state.usePressed; }
    bool isArtificial() const override { return false; }

    bool isPausePressed() const { return m_state.pausePressed; }
    bool isPainkillerPressed() const { return m_state.painkillerPressed; }
    bool isSlowMotionPressed() const { return m_state.slowMotionPressed; }
    bool isBulletTimeDown() const { return m_state.bulletTimeDown; }
    // Any of the four dodge controls held.
    bool isAnyDodgeDown() const;
    int getCurrentWeapon() const { return m_state.currentWeapon; }

    bool isSelecting() const { return m_state.selecting; }
    bool isCommitted() const { return m_state.committed; }
    bool isCancelled() const { return m_state.cancelled; }
    bool isCommitPending() const { return m_state.commitPending; }

private:
    X_InputSystem* m_input = nullptr;
    std::os m_weaponPriorityScriptName;
    State m_state;
};
