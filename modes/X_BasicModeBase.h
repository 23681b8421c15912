#pragma once

// A full-screen mode: the game, the menu or the graphic novel. The mode switch fades from one to the next;
// while it does, the sound library's global volumes fade with the modes, down with the old one and back up to
// the stored volumes with the new one.

#include "modes/X_ModeBase.h"

class X_BasicModeBase : public X_ModeBase
{
public:
    X_BasicModeBase() = default;
    X_BasicModeBase(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window);
    ~X_BasicModeBase() override;

    void reinit(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window);
    void deinit();

    void fadeIn(float t) override;
    void fadeOut(float t) override;
    // Called on the mode about to become current, with the t of the old mode's fadeOut.
    virtual void onNextModeFade(float t) = 0;
    // Called once the mode has become current; the flag tells whether the mode before it was one of the mode
    // switch's background modes.
    virtual void onActivated(bool previousWasBackgroundMode) = 0;

private:
    bool m_basicInitialised = false;
};
