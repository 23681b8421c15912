#pragma once

// What the application uses of mode switching (the game's mode switch, its loading screen and its 2D pictures).
// The mode switch builds every mode of the game through the program's factory, which the application does not
// know; it reaches the game's mode switch only through this interface: the program installs the game's services
// before the application starts, tests install their own. Main thread only.

#include "modes/X_ModeSwitch.h"

#include <windows.h>

#include <memory>

class Duskfall_ShellInterface;
class X_TimeUpdate;
class X_VideoInterface;

class Duskfall_ModeServices
{
public:
    // The game's mode switch as the frame loop drives it.
    class ModeSwitch
    {
    public:
        virtual ~ModeSwitch() = default; // tears every mode down
        // Once per frame: the smoothed time step and the raw, unclamped frame time in seconds.
        virtual void update(const X_TimeUpdate& frame, float rawFrameTime) = 0;
        virtual void render() = 0;
        // Whether the screen shows the game in play: the game is the current mode and not paused. Every other
        // screen (a menu, a pause, the graphic novel) waits on the player.
        virtual bool isPlaying() const = 0;
        // The application gains or loses the focus.
        virtual void activateAll() = 0;
        virtual void deactivateAll() = 0;
        // Between the end of one profile frame and the start of the next, while profiling is on.
        virtual void profileFrame(const X_TimeUpdate& frame) = 0;
        // Starts the loading screen with the shutdown phases when the build gave them their picture, so that the
        // teardown shows its progress; answers whether it did.
        virtual bool beginShutdownScreen() = 0;
    };

    virtual ~Duskfall_ModeServices() = default;

    // Builds the mode switch with every mode (renderer, quit handler and shell observed; the shell may be null);
    // failures propagate.
    virtual std::unique_ptr<ModeSwitch> createModeSwitch(X_VideoInterface* renderer, HINSTANCE instance, HWND window,
                                                         X_ModeSwitch::QuitHandler* quitHandler,
                                                         Duskfall_ShellInterface* shell) = 0;
    // Ends whatever loading screen is running; nothing when none is.
    virtual void endLoadingScreen() = 0;
    // Pictures of the 2D screens are divided at half resolution (the lowest texture detail).
    virtual void setSpriteHalfResolution(bool half) = 0;

    // The services in use (observed); null until installed. Answers the previous ones.
    static Duskfall_ModeServices* install(Duskfall_ModeServices* services);
    static Duskfall_ModeServices* get();

private:
    // The one installed for the process; constant-initialised, so it is null before any static's constructor.
    static inline Duskfall_ModeServices* sm_installed = nullptr;
};
