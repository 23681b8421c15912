#pragma once

// The game's developer console: the framework's console read from "console/console.txt", whose keys also reach
// the developer keys, so that F12 closes it again while it has the input. The mode switch builds it first of the
// modes.

#include "menus/X_ConsoleMode.h"
#include "modes/Duskfall_ConsoleModeInterface.h"
#include "modes/Duskfall_GlobalInputHandler.h"

class Duskfall_ConsoleMode final : public X_ConsoleMode,
                                   public Duskfall_GlobalInputHandler,
                                   public Duskfall_ConsoleModeInterface
{
public:
    // ownerID: the target of the developer keys, observed; it outlives the console. Throws what init throws.
    Duskfall_ConsoleMode(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window,
                         const X_ObjectID* ownerID);
    ~Duskfall_ConsoleMode() override;

    // Reads "console.txt" in the folder "console" of the current directory, which is the current directory again
    // afterwards. Throws the script's, the window's and the console's exceptions, naming console.txt; the console
    // is deinitialised then.
    void init(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window,
              const X_ObjectID* ownerID);
    void deinit();

    bool handleKey(int virtualKey, int character) override;

    X_OverlaidModeBase* getMode() override { return this; }
    void setCommandLineVisible(bool visible) override { X_ConsoleMode::setCommandLineVisible(visible); }
    X_VerboseObjectInterface* getVerboseInterface() override { return this; }

private:
    bool m_initialised = false;
};
