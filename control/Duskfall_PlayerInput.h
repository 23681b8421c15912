#pragma once

// The human player's controls as the game reads them: movement axes, dodges, use, the pause, painkiller,
// slow-motion and bullet-time controls, the weapon the player chose and the steps of the weapon selection.
// The game mode owns one for the run and initialises it with its input handle at each level start: from then on
// the controls read the control bindings, idle while the game mode lacks the input focus. Tests may override what
// the controls say with setState. Main thread only.

#include "control/Duskfall_ControlBindings.h"
#include "control/X_PlayerInputInterface.h"

#include "O_String.h"

#include <memory>
#include <optional>

class X_InputSystem;

class Duskfall_PlayerInput final : public X_PlayerInputInterface
{
public:
    // What the controls say in the current frame, for tests in place of the bindings. "Pressed" is true in the one
    // frame the control went down, "down" while it is held.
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
    ~Duskfall_PlayerInput() override;

    // Reads the controls through the game mode's input handle (observed) from now on, acquiring the control
    // bindings (the first user loads them); the weapon priority script names the order in which weapons are
    // preferred. A second init releases the first.
    void init(X_InputSystem* input, const std::os& weaponPriorityScriptName);
    // The bindings are given back (the last user saves them); the controls are idle again.
    void release();
    bool isBound() const { return m_bindings != nullptr; }
    X_InputSystem* getInputSystem() const { return m_input; }
    const std::os& getWeaponPriorityScriptName() const { return m_weaponPriorityScriptName; }

    // The override holds until clearState, through init and release.
    void setState(const State& state) { m_state = state; }
    void clearState() { m_state.reset(); }

    float getForwardAxis() const override;
    float getStrafeAxis() const override;
    bool isDodgeLeft() const override;
    bool isDodgeRight() const override;
    bool isDodgeForward() const override;
    bool isDodgeBackward() const override;
    bool isUseDown() const override;
    bool isUsePressed() const override;
    bool isArtificial() const override { return false; }

    bool isPausePressed() const;
    bool isPainkillerPressed() const;
    bool isSlowMotionPressed() const;
    bool isBulletTimeDown() const;
    // Any of the four dodges.
    bool isAnyDodgeDown() const;
    int getCurrentWeapon() const { return m_state ? m_state->currentWeapon : -1; }

    bool isSelecting() const { return m_state && m_state->selecting; }
    bool isCommitted() const { return m_state && m_state->committed; }
    bool isCancelled() const { return m_state && m_state->cancelled; }
    bool isCommitPending() const { return m_state && m_state->commitPending; }

private:
    bool isDown(int control) const { return m_bindings && m_bindings->isDown(control); }
    bool wasPressed(int control) const { return m_bindings && m_bindings->wasPressed(control); }

    X_InputSystem* m_input = nullptr;
    std::unique_ptr<Duskfall_ControlBindings> m_bindings;
    std::os m_weaponPriorityScriptName;
    std::optional<State> m_state;
};
