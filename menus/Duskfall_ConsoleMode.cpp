/*
 * Wraps the framework's console for the game: init reads the console script and then points the
 * developer keys at the owner, and deinit undoes both, so init can be called again.
 */
#include "menus/Duskfall_ConsoleMode.h"

#include "O_File.h"
#include "O_Script.h"

Duskfall_ConsoleMode::Duskfall_ConsoleMode(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance,
                                           HWND window, const X_ObjectID* ownerID)
{
    init(renderer, audio, instance, window, ownerID);
}

Duskfall_ConsoleMode::~Duskfall_ConsoleMode()
{
    deinit();
}

void Duskfall_ConsoleMode::init(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance,
                                HWND window, const X_ObjectID* ownerID)
{
    deinit();
    // Set before the work that can throw, so that deinit in the handler below tears down a
    // half-built console instead of returning at once.
    m_initialised = true;
    try {
        const O_FileDirectoryChange folder("console");
        O_Script script("console.txt");
        X_ConsoleMode::init(script, renderer, audio, instance, window);
    } catch (O_Exception*) {
        deinit();
        throw;
    }
    setTarget(ownerID);
}

void Duskfall_ConsoleMode::deinit()
{
    if (m_initialised) {
        m_initialised = false;
        clearTarget();
        X_ConsoleMode::deinit();
    }
}

bool Duskfall_ConsoleMode::handleKey(int virtualKey, int character)
{
    return Duskfall_GlobalInputHandler::handleKey(virtualKey, character);
}
