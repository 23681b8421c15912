#pragma once

// What drives a character: the human player's controls or an enemy's artificial input. The character's local
// input forwards the turns, moves, notifications and AI orders; the evaluator's input states read the controls
// and the weapon choice; the game mode reads a few controls of the human player directly and nests each input's
// chunk in the save game. Main thread only.

#include "control/X_CharacterOrderInterface.h"

class O_MemoryFile;
class X_CharacterProperties;
class X_LevelRuntimeRoomContainer;
class X_TimeUpdate;
class X_WeaponArsenal;

class X_PlayerInputInterface : public X_CharacterOrderInterface
{
public:
    X_PlayerInputInterface() = default;
    // Both kinds of input are deleted through the interface.
    virtual ~X_PlayerInputInterface() = default;
    X_PlayerInputInterface(const X_PlayerInputInterface&) = delete;
    X_PlayerInputInterface& operator=(const X_PlayerInputInterface&) = delete;

    // The controls, read by the evaluator's input states. The axes run -1 to 1; the strafe axis is positive to the
    // left. "Pressed" holds in the one frame a control went down, "down" while it is held.
    virtual float getForwardAxis() const = 0;
    virtual float getStrafeAxis() const = 0;
    virtual bool isShootDown() const = 0;
    virtual bool isShootPressed() const = 0;
    // True with the WeaponID to draw now (a committed choice, the best weapon asked for, a better pick-up).
    virtual bool getWeaponToSelect(int& weaponID) = 0;
    // The weapon the character is about to draw.
    virtual void setSelectedWeapon(int weaponID) = 0;
    virtual bool isReloadDown() const = 0;
    virtual bool isJumpPressed() const = 0;
    virtual bool isCrouchDown() const = 0;
    virtual bool isJumpLeft() const = 0;
    virtual bool isJumpRight() const = 0;
    virtual bool isJumpForward() const = 0;
    virtual bool isJumpBackward() const = 0;
    virtual bool isDodgeModifierDown() const = 0;
    virtual bool isDodgeLeft() const = 0;
    virtual bool isDodgeRight() const = 0;
    virtual bool isDodgeForward() const = 0;
    virtual bool isDodgeBackward() const = 0;
    virtual float getAimUpDownAxis() const = 0;
    virtual float getAimLeftRightAxis() const = 0;
    virtual bool isUseDown() const = 0;
    virtual bool isUsePressed() const = 0;
    // The WeaponID the input would rather hold.
    virtual int getPreferredWeapon() const = 0;

    // What the character's local input forwards. Radians of this frame.
    virtual float getTurnAngle() const = 0;
    virtual float getPitchAngle() const = 0;
    virtual const Vector& getMovementVector() const = 0;
    virtual void onWeaponChanged(int weaponID) = 0;
    virtual void onWeaponPickedUp(int weaponID) = 0;
    // Both observed until detach.
    virtual void attach(X_CharacterProperties* properties, X_WeaponArsenal* arsenal) = 0;
    virtual void detach() = 0;
    virtual void resetAngles() = 0;
    virtual void dump() = 0;
    // Once per frame, before the queries of the frame.
    virtual void evaluate(const X_TimeUpdate& timeUpdate) = 0;

    // The input's state in a save game, a chunk of its own; rooms resolve what an input aims at.
    virtual void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms) = 0;
    virtual void save(O_MemoryFile& file) = 0;
};
