// The duskfall program: its one application object, and the mode services it runs with.

#include "app/CDuskfallApp.h"
#include "program/Duskfall_ProgramModeServices.h"

#include "CImGuiDialogPresenter.h"
#include "CScriptedDialogPresenter.h"
#include "O_Memory.h"

#include <memory>
#include <optional>

namespace {
// What the program runs with, set up before the application object starts. A player at a desktop sees the
// dialogs; with no display to show them on, the start-up dialog is accepted with the choice it offers.
class ProgramSetup
{
public:
    ProgramSetup()
    {
        O_Memory::keepFreedMemory();
        Duskfall_ModeServices::install(&m_modeServices);
        if (CImGuiDialogPresenter::wantedByProgram()) {
            m_interactive = std::make_unique<CImGuiDialogPresenter>();
            m_interactive->applyTestHooks();
            m_dialogScope.emplace(*m_interactive);
        } else {
            m_dialogs.click(IDOK);
            m_dialogScope.emplace(m_dialogs);
        }
    }

private:
    Duskfall_ProgramModeServices m_modeServices;
    CScriptedDialogPresenter m_dialogs;
    std::unique_ptr<CImGuiDialogPresenter> m_interactive;
    std::optional<CDialogPresenterScope> m_dialogScope;
};

ProgramSetup s_setup;
} // namespace

CDuskfallApp theApp;
