#pragma once

// A mode drawn over the current full-screen mode: the HUD, the console, the statistics overlay. It fades in and
// out by itself, stepped by the mode switch every frame, and carries a show status that its owner sets.

#include "modes/X_ModeBase.h"

class X_OverlaidModeBase : public X_ModeBase
{
public:
    // The show status.
    static constexpr int kHidden = 0;
    static constexpr int kShownWithFocus = 1;
    static constexpr int kShownWithoutFocus = 2;
    static constexpr int kFadingOut = 3;

    X_OverlaidModeBase();
    X_OverlaidModeBase(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window);
    ~X_OverlaidModeBase() override;

    void reinit(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window);
    void deinit();

    bool isShown() const { return m_status != kHidden; }
    int getStatus() const { return m_status; }
    void setStatus(int status) { m_status = status; }

    void startFadeIn();
    void startFadeOut();
    // Advances a running fade by dt seconds; the time is not used. The end of a fade-out hides the overlay.
    void stepFade(float dt, float time);

private:
    enum class FadeDirection
    {
        None,
        In,
        Out,
    };

    void resetFade();

    bool m_overlaidInitialised = false;
    float m_fadeElapsed = 0.0f;
    float m_fadeDuration = 1.0f;
    int m_status = kHidden;
    FadeDirection m_direction = FadeDirection::None;
};
