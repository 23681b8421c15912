/*
 * Plays the part of a character's command source: the character asks for angles, states and shot
 * or weapon wishes, and gets whatever the test last put in the public fields. Notifications that
 * matter to the tests are appended to calls as short strings, in one list, so their order relative
 * to each other can be checked. Nothing advances by itself: apart from the two pending flags
 * cleared on acknowledgement, a field changes only when the test changes it. Movement orders,
 * state machine requests and teleports are accepted and leave no trace.
 */
#pragma once

// A command source whose answers the test sets field by field, and which records every notification the
// character input gives it, in order, so a test can tell what was called and when.

#include "control/X_CharacterInputBase.h"
#include "messages/X_Dump.h"
#include "messages/X_TimeUpdate.h"

#include "O_Exception.h"

#include "M_Vector3Template.h"

#include <string>
#include <vector>

class ScriptedCharacterInput final : public X_CharacterInputBase
{
public:
    // Stays as set even after a finished notification, so a test that wants the next state must
    // assign it.
    int upperState = 12;
    int lowerState = 12;
    float turn = 0.0f;
    float pitch = 0.0f;
    Vector movement{0.0f, 0.0f, 0.0f};
    float shotEventTime = 0.0f;
    int shotPhase = 0;
    // Dropped by clearShotRestartPending(), whatever argument that is given.
    bool shotRestartPending = false;
    bool repeatedShot = false;
    int shootState = 300;
    // Dropped by onWeaponChanged(); weaponChangeTarget keeps its value.
    bool weaponChangeReady = false;
    int weaponChangeTarget = 0;
    bool artificial = true;
    // Makes onHitBy() throw, to see how the caller copes with a failing input.
    bool throwsWhenHit = false;
    std::vector<std::string> calls;
    // Grows by one entry for each "update" in calls, so the two can be matched up by position.
    std::vector<float> updateDeltas; // the sub-steps the input was polled in

    // Nothing of its own to keep.
    void load(O_MemoryFile&, X_LevelRuntimeRoomContainer*) override {}
    // Writes nothing, and load() reads nothing, so the pair leaves the stream where it was.
    void save(O_MemoryFile&) override {}
    float getTurnAngle() override { return turn; }
    float getPitchAngle() override { return pitch; }
    // Hands out the field itself, so a caller that keeps the reference sees later changes by the
    // test.
    const Vector& getMovementVector() override { return movement; }
    void update(const X_TimeUpdate& timeUpdate) override
    {
        calls.push_back("update");
        updateDeltas.push_back(timeUpdate.getDelta());
    }
    void onUpperBodyAnimationFinished() override { calls.push_back("upperFinished"); }
    void onLowerBodyAnimationFinished() override { calls.push_back("lowerFinished"); }
    float getShotEventTime() override { return shotEventTime; }
    int getShotPhase() override { return shotPhase; }
    bool isShotRestartPending() override { return shotRestartPending; }
    void clearShotRestartPending(int) override { shotRestartPending = false; }
    // The phase is part of the string: phase 2 is recorded as "shotEvent 2".
    void onShotEvent(int phase) override { calls.push_back("shotEvent " + std::to_string(phase)); }
    bool wantsRepeatedShot() override { return repeatedShot; }
    int getShootAnimationState() override { return shootState; }
    bool isWeaponChangeReady() override { return weaponChangeReady; }
    int getWeaponChangeTarget() override { return weaponChangeTarget; }
    void onWeaponChanged(int weaponID) override
    {
        // The wish is withdrawn once it is met; left set, the next poll would ask for the same
        // change again.
        weaponChangeReady = false;
        calls.push_back("weaponChanged " + std::to_string(weaponID));
    }

    bool isStateMachineDefined(const std::os&) override { return false; }
    std::ov<std::os> getStateMachineNames() override { return {}; }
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
    void onHitBy(X_Character* attacker) override
    {
        // Recorded before the throw, so a refused hit still shows in calls. A null attacker is
        // told apart as "hitByNone".
        calls.push_back(attacker ? "hitBy" : "hitByNone");
        if (throwsWhenHit) {
            O_Exception::raise<O_Exception>("the input refuses the hit");
        }
    }
    void setTargetCharacter(X_Character*) override {}
    void becomeAware(X_Character*) override { calls.push_back("becomeAware"); }
    void onAlerted() override { calls.push_back("alerted"); }
    bool isArtificial() const override { return artificial; }
    int getUpperBodyAnimationState() override { return upperState; }
    int getLowerBodyAnimationState() override { return lowerState; }
    void attach(X_CharacterProperties*, X_WeaponArsenal*) override {}
    void detach() override {}
    void resetStates() override { calls.push_back("resetStates"); }
    void dump() override { X_Dump::printf("scripted input\n"); }
};
