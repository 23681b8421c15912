#pragma once

// Opening a document with the desktop's chosen program.

#include "windows.h"

constexpr int SE_ERR_FNF = 2;

// Only "open" (any case) of an existing file is done, and only in a desktop session (a display and a window
// manager, and not under CI); the file is then handed to xdg-open as one argument, never through a shell.
// Otherwise a line goes to the verbose output and the call answers success, as a program that cannot open a
// document at exit has nothing better to do. A missing file answers SE_ERR_FNF. Success is a value above 32.
HINSTANCE ShellExecuteA(HWND window, const char* verb, const char* file, const char* parameters, const char* directory,
                        int show);
