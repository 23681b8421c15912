#pragma once

// This layer's own hooks, which Windows has no names for: what the engine and the tests attach to the module
// loader and to message boxes.

#include "windows.h"

#include <functional>

// Runs when a module is unloaded (by its last FreeLibrary or after a refused attach), before its
// DLL_PROCESS_DETACH and while its code is still mapped, so that the engine can delete the objects the module
// registered while everything they use is still there. Answers the previous hook.
using Win32_ModuleUnloadHook = void (*)(HMODULE module);
Win32_ModuleUnloadHook win32_setModuleUnloadHook(Win32_ModuleUnloadHook hook);

// The module whose DLL_PROCESS_ATTACH is running (the innermost, when one attach loads another), or null: the
// engine tags what a plug-in registers with it.
HMODULE win32_attachingModule();

// Why the last LoadLibraryA answered null: the system loader's reason (the file is missing or is no loadable
// library), or empty when the module itself refused its attach.
const char* win32_moduleLoadError();

// Answers message boxes in place of the user (tests, and presenters that draw their own boxes); the box is still
// written to standard error. An empty hook restores the default. Answers the previous hook.
using Win32_MessageBoxHook = std::function<int(const char* text, const char* caption, UINT type)>;
Win32_MessageBoxHook win32_setMessageBoxHook(Win32_MessageBoxHook hook);

// Whether OutputDebugStringA writes to standard error, and with it the Direct3D stand-in's debug lines (the
// programs it links, "DEBUG: d3d8: ..."); off at first (the program turns it on for developers).
void win32_setDebugOutput(bool on);

// The input test hook: with DUSKFALL_INPUT_EVENTS set, the key and mouse events it lists enter the program at the
// frames it names, as a user's would (the window with the focus gets them; DirectInput sees them too). Items are
// separated by ';', each "frame:kind:argument": "press:W" and "release:W" (a letter or digit, or a virtual-key
// number), "motion:dx,dy" (relative), "button:index,down" (0 left, 1 right, 2 middle; down 1 or 0), "type:text"
// (at most 31 characters, each typed by the F13 key; a backslash takes the next character as it stands, so "\;"
// types ';'). The list is read at the first call; an item it cannot read is reported on standard error and
// skipped. Answers how many items went in at that frame; nothing happens while the variable is unset or no window
// system runs.
int win32_runInputTestHook(unsigned long frame);
// The same list's items whose frame is written "clipN" (such as "clip4:press:0x0D") go in at the Nth look of the
// start-up clip's player instead (a look every 50 ms while the clip plays, the first 0), which runs before the
// frame loop does. Answers how many items went in at that look.
int win32_runClipInputTestHook(unsigned long look);
