#pragma once

// The dialog framework: application object, command line, windows with message maps, modal dialogs with their
// controls and data exchange.

#include <windows.h>

#include "AfxControls.h"
#include "CCmdTarget.h"
#include "CCommandLineInfo.h"
#include "CDialog.h"
#include "CWinApp.h"
#include "CWnd.h"
