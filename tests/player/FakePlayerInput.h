/*
 * Stands in for a player input in tests: queries answer from public fields that the test writes,
 * and most commands only append their name to a shared log. Nothing moves the fields by itself, so
 * a control stays as set until the test changes it. The directional jumps are the exception among
 * the queries, being derived from the jump flag and the signs of the axes. Selecting a weapon is
 * kept in a field, dumping goes to the dump output, and loading and saving do nothing.
 */
#pragma once

// A player input whose controls the test sets field by field and which records, in order, every call the
// character's local input forwards to it.

#include "control/X_PlayerInputInterface.h"
#include "messages/X_Dump.h"

#include "M_Vector3Template.h"

#include <string>
#include <vector>

// A fresh object reports an idle player: no control down, all axes and angles 0, and -1 for each
// weapon.
class FakePlayerInput final : public X_PlayerInputInterface
{
public:
    float forward = 0.0f;
    // Positive is left and negative is right, as the jump queries below read it.
    float strafe = 0.0f;
    float aimLeftRight = 0.0f;
    bool shootDown = false;
    bool shootPressed = false;
    bool reloadDown = false;
    bool jumpPressed = false;
    bool crouchDown = false;
    bool dodgeModifier = false;
    bool dodgeLeft = false;
    bool dodgeRight = false;
    bool dodgeForward = false;
    bool dodgeBackward = false;
    bool usePressed = false;
    bool artificial = false;
    // The value -1 means that no weapon is asked for.
    int weaponToSelect = -1;
    int preferredWeapon = -1;
    // Written by setSelectedWeapon, not by the test: it holds the last weapon passed in and has no
    // effect on weaponToSelect.
    int selectedWeapon = -1;
    float turn = 0.0f;
    float pitch = 0.0f;
    Vector movement{0.0f, 0.0f, 0.0f};
    // One entry per recorded call, the oldest first. Some entries carry an argument after a space,
    // and a speed is written with six decimals, so 1.5 gives "goTo 1.500000".
    std::vector<std::string> calls;

    float getForwardAxis() const override { return forward; }
    float getStrafeAxis() const override { return strafe; }
    bool isShootDown() const override { return shootDown; }
    bool isShootPressed() const override { return shootPressed; }
    // Writes weaponID even when it answers false, so the caller's variable then becomes -1. The
    // request is not used up: with weaponToSelect at 2, every call answers true until the test
    // resets the field.
    bool getWeaponToSelect(int& weaponID) override
    {
        weaponID = weaponToSelect;
        return weaponToSelect != -1;
    }
    void setSelectedWeapon(int weaponID) override { selectedWeapon = weaponID; }
    bool isReloadDown() const override { return reloadDown; }
    bool isJumpPressed() const override { return jumpPressed; }
    bool isCrouchDown() const override { return crouchDown; }
    // Each direction needs the jump flag and its own axis. Forward 1 with strafe 1 answers true
    // for both forward and left, and with both axes at 0 no direction is true.
    bool isJumpLeft() const override { return jumpPressed && strafe > 0.0f; }
    bool isJumpRight() const override { return jumpPressed && strafe < 0.0f; }
    bool isJumpForward() const override { return jumpPressed && forward > 0.0f; }
    bool isJumpBackward() const override { return jumpPressed && forward < 0.0f; }
    bool isDodgeModifierDown() const override { return dodgeModifier; }
    // The dodge directions are plain flags, independent of the modifier and the axes, so a test
    // has to set each one it needs.
    bool isDodgeLeft() const override { return dodgeLeft; }
    bool isDodgeRight() const override { return dodgeRight; }
    bool isDodgeForward() const override { return dodgeForward; }
    bool isDodgeBackward() const override { return dodgeBackward; }
    float getAimUpDownAxis() const override { return 0.0f; }
    float getAimLeftRightAxis() const override { return aimLeftRight; }
    // Down and pressed share one flag, so unlike shooting, use cannot be shown as held without
    // also being newly pressed.
    bool isUseDown() const override { return usePressed; }
    bool isUsePressed() const override { return usePressed; }
    int getPreferredWeapon() const override { return preferredWeapon; }

    float getTurnAngle() const override { return turn; }
    float getPitchAngle() const override { return pitch; }
    // Returns a reference to the field, so a caller that keeps it sees later changes by the test.
    const Vector& getMovementVector() const override { return movement; }
    void onWeaponChanged(int weaponID) override { calls.push_back("onWeaponChanged " + std::to_string(weaponID)); }
    void onWeaponPickedUp(int weaponID) override { calls.push_back("onWeaponPickedUp " + std::to_string(weaponID)); }
    // Neither pointer is kept, so nothing here depends on how long the properties or the arsenal
    // live.
    void attach(X_CharacterProperties*, X_WeaponArsenal*) override { calls.push_back("attach"); }
    void detach() override { calls.push_back("detach"); }
    void resetAngles() override { calls.push_back("resetAngles"); }
    void dump() override { X_Dump::printf("fake input\n"); }
    // Computes nothing: turn, pitch and movement stay as the test set them, and the log shows when
    // the evaluation happened relative to other calls.
    void evaluate(const X_TimeUpdate&) override { calls.push_back("evaluate"); }

    void setKeepOrientationToPlayer(bool) override { calls.push_back("setKeepOrientationToPlayer"); }
    void patrol(X_LevelRuntimeRoom*, const Vector&, X_LevelRuntimeRoom*, const Vector&, X_LevelRuntimeRoom*,
                const Vector&, float speed) override
    {
        // Only the speed is logged. The rooms and positions are dropped, so a test cannot check
        // them through this log.
        calls.push_back("patrol " + std::to_string(speed));
    }
    void goTo(X_LevelRuntimeRoom*, const Vector&, const Orientation&, float speed) override
    {
        calls.push_back("goTo " + std::to_string(speed));
    }
    void moveTo(X_LevelRuntimeRoom*, const Vector&, const Orientation&, float speed) override
    {
        calls.push_back("moveTo " + std::to_string(speed));
    }
    void goToPlayer(float) override { calls.push_back("goToPlayer"); }
    void setStateMachine(const std::os& name, const X_MessageNameTable*, int) override
    {
        // Logs the name alone, leaving out the message table and the number.
        calls.push_back("setStateMachine " + std::string(name));
    }
    void restartStateMachine(int) override { calls.push_back("restartStateMachine"); }
    void requestStateMachineChange(const std::os&) override { calls.push_back("requestStateMachineChange"); }
    void onTeleported() override { calls.push_back("onTeleported"); }
    // The character is never touched, here or in the other calls that take one, so a test may pass
    // null.
    void onHitBy(X_Character*) override { calls.push_back("onHitBy"); }
    void setTargetCharacter(X_Character*) override { calls.push_back("setTargetCharacter"); }
    void becomeAware(X_Character*) override { calls.push_back("becomeAware"); }
    void onAlerted() override { calls.push_back("onAlerted"); }
    bool isArtificial() const override { return artificial; }
    void load(O_MemoryFile&, X_LevelRuntimeRoomContainer*) override {}
    // Writes nothing, and load reads nothing, so the stream's position and the fields stay as they
    // were.
    void save(O_MemoryFile&) override {}
};
