#pragma once

// This layer's own hooks, which Windows has no names for: what the engine and the tests attach to the module
// loader and to message boxes.

#include "windows.h"

#include <functional>

// Runs just before a module is unloaded (by FreeLibrary or after a refused attach), while its code is still
// mapped, so that the engine can delete the objects the module registered. Answers the previous hook.
using Win32_ModuleUnloadHook = void (*)(HMODULE module);
Win32_ModuleUnloadHook win32_setModuleUnloadHook(Win32_ModuleUnloadHook hook);

// Answers message boxes in place of the user (tests, and presenters that draw their own boxes); the box is still
// written to standard error. An empty hook restores the default. Answers the previous hook.
using Win32_MessageBoxHook = std::function<int(const char* text, const char* caption, UINT type)>;
Win32_MessageBoxHook win32_setMessageBoxHook(Win32_MessageBoxHook hook);
