/*
 * Answers each query from the first source that exists: the state given to setState, else the
 * control bindings acquired by init, else an idle 0 or false. A set state replaces the bindings as
 * a whole, so a default State reports idle controls even while keys are held.
 */
#include "control/Duskfall_PlayerInput.h"

Duskfall_PlayerInput::~Duskfall_PlayerInput()
{
    release();
}

void Duskfall_PlayerInput::init(X_InputSystem* input, const std::os& weaponPriorityScriptName)
{
    // The old handle goes before the new one is made. If it was the table's sole user, the
    // bindings are saved here and loaded again by the new handle; with the assignment below alone,
    // the two handles would overlap.
    release();
    m_bindings = std::make_unique<Duskfall_ControlBindings>(input);
    m_input = input;
    m_weaponPriorityScriptName = weaponPriorityScriptName;
}

void Duskfall_PlayerInput::release()
{
    // Resetting an empty pointer does nothing, so init on a fresh object and the destructor after
    // a release both work.
    m_bindings.reset();
    m_input = nullptr;
    m_weaponPriorityScriptName.clear();
}

float Duskfall_PlayerInput::getForwardAxis() const
{
    if (m_state) {
        return m_state->forwardAxis;
    }
    return m_bindings ? m_bindings->getAxis(Duskfall_ControlBindings::kMove) : 0.0f;
}

float Duskfall_PlayerInput::getStrafeAxis() const
{
    if (m_state) {
        return m_state->strafeAxis;
    }
    return m_bindings ? m_bindings->getAxis(Duskfall_ControlBindings::kStrafe) : 0.0f;
}

bool Duskfall_PlayerInput::isDodgeLeft() const
{
    // The conditional binds loosest: the state's flag if there is a state, else a handle must
    // exist and report the dodge.
    return m_state ? m_state->dodgeLeft : m_bindings && m_bindings->isDodgeLeft();
}

bool Duskfall_PlayerInput::isDodgeRight() const
{
    return m_state ? m_state->dodgeRight : m_bindings && m_bindings->isDodgeRight();
}

bool Duskfall_PlayerInput::isDodgeForward() const
{
    return m_state ? m_state->dodgeForward : m_bindings && m_bindings->isDodgeForward();
}

bool Duskfall_PlayerInput::isDodgeBackward() const
{
    return m_state ? m_state->dodgeBackward : m_bindings && m_bindings->isDodgeBackward();
}

bool Duskfall_PlayerInput::isUseDown() const
{
    return m_state ? m_state->useDown : isDown(Duskfall_ControlBindings::kUse);
}

bool Duskfall_PlayerInput::isUsePressed() const
{
    return m_state ? m_state->usePressed : wasPressed(Duskfall_ControlBindings::kUse);
}

bool Duskfall_PlayerInput::isPausePressed() const
{
    return m_state ? m_state->pausePressed : wasPressed(Duskfall_ControlBindings::kPause);
}

bool Duskfall_PlayerInput::isPainkillerPressed() const
{
    return m_state ? m_state->painkillerPressed : wasPressed(Duskfall_ControlBindings::kPainkiller);
}

bool Duskfall_PlayerInput::isSlowMotionPressed() const
{
    return m_state ? m_state->slowMotionPressed : wasPressed(Duskfall_ControlBindings::kSlowMotion);
}

bool Duskfall_PlayerInput::isBulletTimeDown() const
{
    return m_state ? m_state->bulletTimeDown : isDown(Duskfall_ControlBindings::kBulletTime);
}

bool Duskfall_PlayerInput::isAnyDodgeDown() const
{
    // Built on the four queries, so a set state governs it too.
    return isDodgeLeft() || isDodgeRight() || isDodgeForward() || isDodgeBackward();
}
