#include "cameras/X_LevelRuntimeCamera.h"

void X_LevelRuntimeCamera::levelCleanUp()
{
    m_setUp = false;
    m_active = false;
    m_directInput = nullptr;
}

void X_LevelRuntimeCamera::takeOver(X_LevelRuntimeCamera* previous)
{
    if (previous && previous != this) {
        previous->deactivate();
    }
}
