/*
 * Adds a ramp of the global volumes to the base mode's fades: with t at 0.25, fadeIn sets a
 * quarter of the stored volumes and fadeOut three quarters.
 */
#include "modes/X_BasicModeBase.h"

X_BasicModeBase::X_BasicModeBase(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance,
                                 HWND window)
    : X_ModeBase(renderer, audio, instance, window), m_basicInitialised(true)
{}

X_BasicModeBase::~X_BasicModeBase()
{
    deinit();
}

void X_BasicModeBase::reinit(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window)
{
    deinit();
    X_ModeBase::reinit(renderer, audio, instance, window);
    m_basicInitialised = true;
}

void X_BasicModeBase::deinit()
{
    // deinit is not virtual, so this class clears its own flag and then calls its base's.
    m_basicInitialised = false;
    X_ModeBase::deinit();
}

void X_BasicModeBase::fadeIn(float t)
{
    X_ModeBase::fadeIn(t);
    setVolumeScale(t);
}

void X_BasicModeBase::fadeOut(float t)
{
    X_ModeBase::fadeOut(t);
    setVolumeScaleInverse(t);
}
