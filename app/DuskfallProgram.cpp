// The duskfall program: its one application object, and the mode services it runs with.

#include "app/CDuskfallApp.h"
#include "app/Duskfall_ModeServices.h"
#include "app/X_VideoInterface.h"

#include "CScriptedDialogPresenter.h"

#include <memory>

namespace {
// The program's mode switch until the game's own is built: no modes, a black frame, and the game window shown and
// placed as the game's build does.
class EmptyModeSwitch final : public Duskfall_ModeServices::ModeSwitch
{
public:
    explicit EmptyModeSwitch(X_VideoInterface* renderer) : m_renderer(renderer) {}

    void update(const X_TimeUpdate&, float) override {}
    void render() override
    {
        if (m_renderer && m_renderer->beginScene()) {
            m_renderer->endScene();
        }
    }
    void activateAll() override {}
    void deactivateAll() override {}
    void profileFrame(const X_TimeUpdate&) override {}
    bool beginShutdownScreen() override { return false; }

private:
    X_VideoInterface* m_renderer;
};

class EmptyModeServices final : public Duskfall_ModeServices
{
public:
    std::unique_ptr<ModeSwitch> createModeSwitch(X_VideoInterface* renderer, HINSTANCE, HWND,
                                                 X_ModeSwitch::QuitHandler*) override
    {
        auto* app = static_cast<CDuskfallApp*>(AfxGetApp());
        app->showGameWindow();
        app->placeGameWindow();
        return std::make_unique<EmptyModeSwitch>(renderer);
    }
    void endLoadingScreen() override {}
    void setSpriteHalfResolution(bool) override {}
};

// What the program runs with, set up before the application object starts. Dialogs have no interactive presenter
// yet: the start-up dialog is accepted with the choice it offers.
class ProgramSetup
{
public:
    ProgramSetup()
    {
        Duskfall_ModeServices::install(&m_modeServices);
        m_dialogs.click(IDOK);
    }

private:
    EmptyModeServices m_modeServices;
    CScriptedDialogPresenter m_dialogs;
    CDialogPresenterScope m_dialogScope{m_dialogs};
};

ProgramSetup s_setup;
} // namespace

CDuskfallApp theApp;
