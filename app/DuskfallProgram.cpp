// The duskfall program: its one application object, and the mode services it runs with.

#include "app/CDuskfallApp.h"
#include "app/Duskfall_ProgramModeServices.h"

#include "CScriptedDialogPresenter.h"

namespace {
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
    Duskfall_ProgramModeServices m_modeServices;
    CScriptedDialogPresenter m_dialogs;
    CDialogPresenterScope m_dialogScope{m_dialogs};
};

ProgramSetup s_setup;
} // namespace

CDuskfallApp theApp;
