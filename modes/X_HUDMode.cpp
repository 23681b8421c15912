/*
 * Passes setup and teardown on to the overlay base and gives both fades the same length,
 * kFadeTime.
 */
#include "modes/X_HUDMode.h"

X_HUDMode::X_HUDMode(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window)
    : X_OverlaidModeBase(renderer, audio, instance, window), m_hudInitialised(true)
{}

X_HUDMode::~X_HUDMode()
{
    deinit();
}

void X_HUDMode::reinit(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window)
{
    deinit();
    X_OverlaidModeBase::reinit(renderer, audio, instance, window);
    m_hudInitialised = true;
}

void X_HUDMode::deinit()
{
    m_hudInitialised = false;
    X_OverlaidModeBase::deinit();
}

float X_HUDMode::getFadeInTime()
{
    // At 0.05 seconds, fadeParameter gives 0.4 after 0.02 seconds and 1 from 0.05 on.
    return kFadeTime;
}

float X_HUDMode::getFadeOutTime()
{
    return kFadeTime;
}
