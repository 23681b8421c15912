/*
 * Runs an overlay's fade and keeps its show status. A start method sets the direction and applies
 * parameter 0 at once; stepFade then carries the parameter to 1 and clears the direction. The
 * status is separate: starting a fade leaves it alone, and here only the end of a fade-out or a
 * reset sets it to hidden.
 */
#include "modes/X_OverlaidModeBase.h"

X_OverlaidModeBase::X_OverlaidModeBase() = default;

X_OverlaidModeBase::X_OverlaidModeBase(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance,
                                       HWND window)
    : X_ModeBase(renderer, audio, instance, window), m_overlaidInitialised(true)
{}

X_OverlaidModeBase::~X_OverlaidModeBase()
{
    deinit();
}

void X_OverlaidModeBase::reinit(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance,
                                HWND window)
{
    deinit();
    X_ModeBase::reinit(renderer, audio, instance, window);
    m_overlaidInitialised = true;
}

void X_OverlaidModeBase::deinit()
{
    // Only this level's part is guarded: a repeated call skips the reset but still reaches the
    // base.
    if (m_overlaidInitialised) {
        resetFade();
        m_overlaidInitialised = false;
    }
    X_ModeBase::deinit();
}

void X_OverlaidModeBase::resetFade()
{
    m_fadeElapsed = 0.0f;
    m_fadeDuration = 1.0f;
    m_status = kHidden;
    m_direction = FadeDirection::None;
}

void X_OverlaidModeBase::startFadeIn()
{
    m_direction = FadeDirection::In;
    m_fadeElapsed = 0.0f;
    fadeIn(0.0f);
    m_fadeDuration = getFadeInTime();
}

void X_OverlaidModeBase::startFadeOut()
{
    m_direction = FadeDirection::Out;
    m_fadeElapsed = 0.0f;
    fadeOut(0.0f);
    m_fadeDuration = getFadeOutTime();
}

void X_OverlaidModeBase::stepFade(float dt, float)
{
    // The parameter comes from the time elapsed before this step, as in the mode switch's transition.
    if (m_direction == FadeDirection::In) {
        const float t = fadeParameter(m_fadeElapsed, m_fadeDuration);
        fadeIn(t);
        // An exact comparison, so fadeParameter has to return precisely 1 once the duration is
        // reached. With a duration of 0.5 s and steps of 0.25 s, the calls see 0, 0.25 and 0.5 s
        // elapsed, and the third ends the fade.
        if (t == 1.0f) {
            m_direction = FadeDirection::None;
        }
    } else if (m_direction == FadeDirection::Out) {
        const float t = fadeParameter(m_fadeElapsed, m_fadeDuration);
        fadeOut(t);
        if (t == 1.0f) {
            m_direction = FadeDirection::None;
            m_status = kHidden;
        }
    }
    // Also counts while no fade runs; the start methods set it back to zero.
    m_fadeElapsed += dt;
}
