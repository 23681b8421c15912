#pragma once

// The human player's controls as the game reads them: movement and aim axes turned into this frame's turn, pitch
// and movement, the buttons of the moves, the pause, painkiller, slow-motion and bullet-time controls, and the
// weapon selection through the slot keys, the weapon cycle, the best-weapon control and better pick-ups. The game
// mode owns one for the run and initialises it with its input handle at each level start: from then on the
// controls read the control bindings, idle while the game mode lacks the input focus. Tests may override what the
// controls say with setState. Main thread only.

#include "control/Duskfall_ControlBindings.h"
#include "control/X_PlayerInputInterface.h"
#include "weapons/X_WeaponPriorityList.h"
#include "weapons/X_WeaponSlotTable.h"

#include "M_Vector3Template.h"
#include "O_String.h"

#include <memory>
#include <optional>

class X_InputSystem;

class Duskfall_PlayerInput final : public X_PlayerInputInterface
{
public:
    static constexpr unsigned kChunk = 0;
    static constexpr unsigned kChunkVersion = 4;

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

    Duskfall_PlayerInput();
    ~Duskfall_PlayerInput() override;

    // Reads the controls through the game mode's input handle (observed) from now on, acquiring the control
    // bindings (the first user loads them); the weapon priority script, loaded at attach, orders the weapons.
    // A second init releases the first.
    void init(X_InputSystem* input, const std::os& weaponPriorityScriptName);
    // The slot table, priority list and bindings are given back (the last user saves the bindings); everything is
    // as constructed again.
    void release();
    // The frame's angles and movement, the aim direction, the pick-up and the selection back to their starting
    // values, and the character let go; the bindings and the script name stay (release gives them back).
    void reset();
    bool isBound() const { return m_bindings != nullptr; }
    X_InputSystem* getInputSystem() const { return m_input; }
    const std::os& getWeaponPriorityScriptName() const { return m_weaponPriorityScriptName; }

    // The override holds until clearState, through init and release.
    void setState(const State& state) { m_state = state; }
    void clearState() { m_state.reset(); }

    float getForwardAxis() const override;
    float getStrafeAxis() const override;
    bool isShootDown() const override { return isDown(Duskfall_ControlBindings::kShoot); }
    bool isShootPressed() const override { return wasPressed(Duskfall_ControlBindings::kShoot); }
    bool getWeaponToSelect(int& weaponID) override;
    void setSelectedWeapon(int weaponID) override;
    bool isReloadDown() const override { return isDown(Duskfall_ControlBindings::kReload); }
    bool isJumpPressed() const override { return wasPressed(Duskfall_ControlBindings::kJump); }
    bool isCrouchDown() const override { return isDown(Duskfall_ControlBindings::kCrouch); }
    bool isJumpLeft() const override { return isJumpPressed() && getStrafeAxis() > 0.0f; }
    bool isJumpRight() const override { return isJumpPressed() && getStrafeAxis() < 0.0f; }
    bool isJumpForward() const override { return isJumpPressed() && getForwardAxis() > 0.0f; }
    bool isJumpBackward() const override { return isJumpPressed() && getForwardAxis() < 0.0f; }
    bool isDodgeModifierDown() const override { return m_bindings && m_bindings->isDodgeModifierDown(); }
    bool isDodgeLeft() const override;
    bool isDodgeRight() const override;
    bool isDodgeForward() const override;
    bool isDodgeBackward() const override;
    // 0 while steering toward a loaded aim direction.
    float getAimUpDownAxis() const override;
    float getAimLeftRightAxis() const override;
    bool isUseDown() const override;
    bool isUsePressed() const override;
    int getPreferredWeapon() const override { return m_priorityList.getBestWeapon(); }

    float getTurnAngle() const override { return m_turnAngle; }
    float getPitchAngle() const override { return m_pitchAngle; }
    const Vector& getMovementVector() const override { return m_movement; }
    void onWeaponChanged(int weaponID) override;
    void onWeaponPickedUp(int weaponID) override;
    // Builds the slot table over the arsenal and loads the priority script (its errors pass on, the list empty).
    void attach(X_CharacterProperties* properties, X_WeaponArsenal* arsenal) override;
    void detach() override;
    void resetAngles() override;
    void dump() override {}
    // This frame's angles and movement from the axes (or toward a loaded aim direction), a pick-up that is no
    // longer better dropped, then the weapon selection.
    void evaluate(const X_TimeUpdate& timeUpdate) override;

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
    bool isArtificial() const override { return false; }

    // Chunk 0, version 4: the slot table (when built, its own chunk nested), the aim direction, the pending
    // pick-up and the four selection flags. load reads versions 1 to 4, an older one leaving what it lacks as it
    // was; the selection flags are cleared after. Another version, another chunk, a short one or an aim direction
    // not a number or beyond a million throws the memory file's exceptions naming the file and the byte, leaving
    // everything as it was.
    void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms) override;
    void save(O_MemoryFile& file) override;

    bool isPausePressed() const;
    bool isPainkillerPressed() const;
    bool isSlowMotionPressed() const;
    bool isBulletTimeDown() const;
    // Any of the four dodges.
    bool isAnyDodgeDown() const;
    // The weapon the player chose last: the attached character's selected weapon, -1 unattached.
    int getCurrentWeapon() const;

    bool isSelecting() const { return m_state ? m_state->selecting : m_selecting; }
    bool isCommitted() const { return m_state ? m_state->committed : m_committed; }
    bool isCancelled() const { return m_state ? m_state->cancelled : m_cancelled; }
    bool isCommitPending() const { return m_state ? m_state->commitPending : m_commitPending; }

    // The selection open at the next evaluation closes as a shot closes it, taking the weapon chosen; a frame's
    // keys read after it may open another. The sniper zoom asks it as it starts, so that no panel stands over the
    // scope.
    void confirmSelection() { m_confirmRequested = true; }

    bool isAimDirectionSet() const { return m_aimDirectionSet; }
    const Vector& getAimDirection() const { return m_aimDirection; }
    bool isPickupPending() const { return m_pickupPending; }
    int getPendingPickup() const { return m_pickupWeapon; }
    const X_WeaponSlotTable& getSlotTable() const { return m_slotTable; }
    const X_WeaponPriorityList& getPriorityList() const { return m_priorityList; }

private:
    bool isDown(int control) const { return m_bindings && m_bindings->isDown(control); }
    bool wasPressed(int control) const { return m_bindings && m_bindings->wasPressed(control); }
    void steer(float dt);
    void updateWeaponSelection();
    // The weapon becomes the one being chosen, recorded in the slot table.
    void chooseWeapon(int weaponID);
    void dropPickup();
    // Whether the pending pick-up is worth drawing in place of what the character holds.
    bool isPickupBetter() const;
    // Whether the character's hands are empty: its current weapon ID then still names a weapon it does not hold.
    bool holdsNothing() const;

    X_InputSystem* m_input = nullptr;
    std::unique_ptr<Duskfall_ControlBindings> m_bindings;
    std::os m_weaponPriorityScriptName;
    float m_turnAngle = 0.0f;
    float m_pitchAngle = 0.0f;
    Vector m_movement{0.0f, 0.0f, 0.0f};
    bool m_aimDirectionSet = false;
    Vector m_aimDirection{0.0f, 0.0f, 0.0f};
    bool m_pickupPending = false;
    int m_pickupWeapon = -1;
    X_WeaponSlotTable m_slotTable;
    X_WeaponPriorityList m_priorityList;
    bool m_selecting = false;
    bool m_committed = false;
    bool m_cancelled = false;
    bool m_commitPending = false;
    bool m_confirmRequested = false;
    X_CharacterProperties* m_properties = nullptr;
    const X_WeaponArsenal* m_arsenal = nullptr;
    std::optional<State> m_state;
};
