#include "control/X_CharacterInputBase.h"

#include "M_Vector3Template.h"

X_CharacterInputBase::X_CharacterInputBase()
{
    init();
}

X_CharacterInputBase::~X_CharacterInputBase()
{
    deinit();
}

void X_CharacterInputBase::init()
{
    deinit();
    m_initialised = true;
}

const X_CharacterInputBase::Vector& X_CharacterInputBase::getMovementVector()
{
    // Shared by every input without a movement of its own.
    static const Vector zero(0.0f, 0.0f, 0.0f);
    return zero;
}
