#pragma once

// An input state that reads a player input (the human's controls or an enemy's artificial one) and the
// character's properties. The input may be taken away at any time (null): states that read it then answer no.
// Both are observed.

#include "player/X_InputStateEvaluator.h"

class X_CharacterProperties;
class X_PlayerInputInterface;

class X_PlayerInputStateBase : public X_InputStateEvaluator::StateBase
{
public:
    void attach(X_CharacterProperties* properties);
    void release();
    void setPlayerInput(X_PlayerInputInterface* input) { m_playerInput = input; }
    X_PlayerInputInterface* getPlayerInput() const { return m_playerInput; }
    X_CharacterProperties* getProperties() const { return m_properties; }

    // Whether the animation state is one this state fires in.
    virtual bool isShootingAnimation(std::int32_t) { return false; }

protected:
    ~X_PlayerInputStateBase() = default;

private:
    X_PlayerInputInterface* m_playerInput = nullptr;
    X_CharacterProperties* m_properties = nullptr;
};
