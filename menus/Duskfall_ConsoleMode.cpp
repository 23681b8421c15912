#include "menus/Duskfall_ConsoleMode.h"

Duskfall_ConsoleMode::Duskfall_ConsoleMode(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance,
                                           HWND window, const X_ObjectID* ownerID)
    : X_ConsoleMode(renderer, audio, instance, window), Duskfall_GlobalInputHandler(ownerID)
{}

Duskfall_ConsoleMode::~Duskfall_ConsoleMode()
{
    clearTarget();
}

bool Duskfall_ConsoleMode::handleKey(int virtualKey, int character)
{
    return Duskfall_GlobalInputHandler::handleKey(virtualKey, character);
}
