// The duskfall program: its one application object, and the mode services it runs with.

#include "app/CDuskfallApp.h"
#include "app/Duskfall_ProgramModeServices.h"

#include "CScriptedDialogPresenter.h"

#include <malloc.h>

namespace {
// What the program runs with, set up before the application object starts. Dialogs have no interactive presenter
// yet: the start-up dialog is accepted with the choice it offers.
class ProgramSetup
{
public:
    ProgramSetup()
    {
        // A frame frees and takes back the same large blocks (vertex data, sound buffers, read-backs). By default
        // the allocator hands blocks over 128 KiB back to the system at once, and trims the heap's top, so every
        // frame would pay the page faults of getting that memory again. Keep blocks up to 32 MiB in the heap and
        // trim only past 512 MiB of free space.
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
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
