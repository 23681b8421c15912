#pragma once

// The input object of a character driven on this machine: it forwards a player input (the human's or an
// enemy's artificial one) to its character. The input can be taken away and given back (pauses, scripted
// scenes) while the object stays the character's. Main thread only.

#include "control/X_CharacterInputBase.h"

class X_PlayerInputInterface;

class Duskfall_LocalCharacterInput final : public X_CharacterInputBase
{
public:
    // Drives the character with the input from now on; turns smaller than the threshold (radians) are not
    // started. The input is observed.
    void bind(X_PlayerInputInterface* input, float turningThreshold);
    // No input and no threshold.
    void unbind();
    // Takes the input away (null) or gives one back, keeping the threshold.
    void setPlayerInput(X_PlayerInputInterface* input) { m_input = input; }
    X_PlayerInputInterface* getPlayerInput() const { return m_input; }
    float getTurningThreshold() const { return m_turningThreshold; }

private:
    X_PlayerInputInterface* m_input = nullptr;
    float m_turningThreshold = 0.0f;
};
