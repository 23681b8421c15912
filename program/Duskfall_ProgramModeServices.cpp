/*
 * Supplies the mode switch, the end of the loading screen and the sprite resolution as services.
 */
#include "program/Duskfall_ProgramModeServices.h"

#include "modes/Duskfall_ModeSwitch.h"
#include "modes/LoadingScreen.h"
#include "modes/X_SpriteDivider.h"

std::unique_ptr<Duskfall_ModeServices::ModeSwitch>
Duskfall_ProgramModeServices::createModeSwitch(X_VideoInterface* renderer, HINSTANCE instance, HWND window,
                                               X_ModeSwitch::QuitHandler* quitHandler,
                                               Duskfall_ShellInterface* shell)
{
    // The switch gets a pointer to this object's own factory, so the services must exist while it
    // creates modes.
    return std::make_unique<Duskfall_ModeSwitch>(renderer, instance, window, quitHandler, shell, &m_factory);
}

void Duskfall_ProgramModeServices::endLoadingScreen()
{
    ::endLoadingScreen();
}

void Duskfall_ProgramModeServices::setSpriteHalfResolution(bool half)
{
    X_SpriteDivider::setHalfResolution(half);
}
