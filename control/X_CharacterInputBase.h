#pragma once

// The command source of a character: the character's input polls it once per sub-step for turn and pitch, the
// movement vector, the animation states of both body halves, the shot timing and weapon changes; the character
// passes orders and notifications into it (weapon changes, AI orders, hits, alerts). The character owns none;
// it observes the one it was given. The queries answer "nothing" (0, the zero vector, false) unless an
// implementation says otherwise. Main thread only.

#include "control/X_CharacterOrderInterface.h"

#include "O_String.h"

class O_MemoryFile;
class X_CharacterProperties;
class X_LevelRuntimeRoomContainer;
class X_TimeUpdate;
class X_WeaponArsenal;

class X_CharacterInputBase : public X_CharacterOrderInterface
{
public:
    // Clears the flag, then init.
    X_CharacterInputBase();
    // deinit.
    virtual ~X_CharacterInputBase();
    X_CharacterInputBase(const X_CharacterInputBase&) = delete;
    X_CharacterInputBase& operator=(const X_CharacterInputBase&) = delete;

    // The input's state in a save game, a chunk of its own; rooms resolve what an input aims at.
    virtual void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms) = 0;
    virtual void save(O_MemoryFile& file) = 0;

    // Radians this sub-step.
    virtual float getTurnAngle() { return 0.0f; }
    virtual float getPitchAngle() { return 0.0f; }
    virtual const Vector& getMovementVector();
    // Before any query of the sub-step.
    virtual void update(const X_TimeUpdate&) {}
    virtual void onUpperBodyAnimationFinished() {}
    virtual void onLowerBodyAnimationFinished() {}

    virtual float getShotEventTime() { return 0.0f; }
    virtual int getShotPhase() { return 0; }
    virtual bool isShotRestartPending() { return false; }
    virtual void clearShotRestartPending(int) {}
    // Event 0 lets the weapon fire, event 1 fire while held.
    virtual void onShotEvent(int) {}
    virtual bool wantsRepeatedShot() { return false; }
    virtual int getShootAnimationState() { return 0; }
    virtual bool isWeaponChangeReady() { return false; }
    // A WeaponID, -1 for none.
    virtual int getWeaponChangeTarget() { return 0; }
    virtual void onWeaponChanged(int) {}
    virtual void onWeaponPickedUp(int) {}

    // The state machines the AI orders may name; the orders themselves come from X_CharacterOrderInterface.
    virtual bool isStateMachineDefined(const std::os& name) = 0;
    virtual std::ov<std::os> getStateMachineNames() = 0;

    virtual int getUpperBodyAnimationState() = 0;
    virtual int getLowerBodyAnimationState() = 0;
    // Both observed, between attach and detach.
    virtual void attach(X_CharacterProperties* properties, X_WeaponArsenal* arsenal) = 0;
    virtual void detach() = 0;
    virtual void resetStates() = 0;
    // Through X_Dump.
    virtual void dump() = 0;

    bool isInitialised() const { return m_initialised; }

protected:
    // deinit, then initialised.
    void init();
    void deinit() { m_initialised = false; }

private:
    bool m_initialised = false;
};
