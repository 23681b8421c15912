#include "control/Duskfall_PlayerInput.h"

void Duskfall_PlayerInput::bind(X_InputSystem* input, const std::os& weaponPriorityScriptName)
{
    m_input = input;
    m_weaponPriorityScriptName = weaponPriorityScriptName;
}

void Duskfall_PlayerInput::unbind()
{
    m_input = nullptr;
}

void Duskfall_PlayerInput::release()
{
    unbind();
    m_weaponPriorityScriptName.clear();
    m_state = State();
}

bool Duskfall_PlayerInput::isAnyDodgeDown() const
{
    return m_state.dodgeLeft || m_state.dodgeRight || m_state.dodgeForward || m_state.dodgeBackward;
}
