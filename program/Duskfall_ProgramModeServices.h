#pragma once

// The mode services the duskfall program runs with: the game's mode switch, built with the program's modes, its
// loading screen and its 2D pictures.

#include "modes/Duskfall_ModeServices.h"
#include "program/Duskfall_ProgramModeFactory.h"

class Duskfall_ProgramModeServices final : public Duskfall_ModeServices
{
public:
    std::unique_ptr<ModeSwitch> createModeSwitch(X_VideoInterface* renderer, HINSTANCE instance, HWND window,
                                                 X_ModeSwitch::QuitHandler* quitHandler,
                                                 Duskfall_ShellInterface* shell) override;
    void endLoadingScreen() override;
    void setSpriteHalfResolution(bool half) override;

private:
    Duskfall_ProgramModeFactory m_factory;
};
