#pragma once

// The orders and notifications a character passes into whatever drives it: the AI orders of the C_ messages, the
// state machines it should run, hits, alerts and awareness. An enemy's artificial input carries them out, the
// player's controls ignore them. The character's command source (X_CharacterInputBase) takes them and forwards
// each to the player input behind it (X_PlayerInputInterface), so both derive from this. Main thread only.

#include "O_String.h"

class X_Character;
class X_LevelRuntimeRoom;
class X_MessageNameTable;
template <class T> class M_Matrix3Template;
template <class T> class M_Vector3Template;

class X_CharacterOrderInterface
{
public:
    using Vector = M_Vector3Template<float>;
    using Orientation = M_Matrix3Template<float>;

    X_CharacterOrderInterface(const X_CharacterOrderInterface&) = delete;
    X_CharacterOrderInterface& operator=(const X_CharacterOrderInterface&) = delete;

    virtual void setKeepOrientationToPlayer(bool keep) = 0;
    virtual void patrol(X_LevelRuntimeRoom* room1, const Vector& position1, X_LevelRuntimeRoom* room2,
                        const Vector& position2, X_LevelRuntimeRoom* room3, const Vector& position3, float speed) = 0;
    virtual void goTo(X_LevelRuntimeRoom* room, const Vector& position, const Orientation& orientation,
                      float speed) = 0;
    virtual void moveTo(X_LevelRuntimeRoom* room, const Vector& position, const Orientation& orientation,
                        float speed) = 0;
    virtual void goToPlayer(float speed) = 0;
    // The names are the character's local receiver names.
    virtual void setStateMachine(const std::os& name, const X_MessageNameTable* names, int keepAlert) = 0;
    virtual void restartStateMachine(int keepAlert) = 0;
    virtual void requestStateMachineChange(const std::os& name) = 0;
    virtual void onTeleported() = 0;
    virtual void onHitBy(X_Character* attacker) = 0;
    virtual void setTargetCharacter(X_Character* target) = 0;
    // Null when the character itself noticed something.
    virtual void becomeAware(X_Character* other) = 0;
    virtual void onAlerted() = 0;
    // True for an enemy's artificial input, which carries the orders out.
    virtual bool isArtificial() const = 0;

protected:
    X_CharacterOrderInterface() = default;
    // Inputs are deleted through their own interfaces, never through the orders.
    ~X_CharacterOrderInterface() = default;
};
