#pragma once

// Modules, threads and the small kernel services the game and the stand-ins call.
//
// A module is a shared library: LoadLibraryA maps a name such as "D3D8.DLL" to "libd3d8.so" (lower case, ".dll"
// dropped, "lib" prefixed) and looks for it beside the executable, then on the library path; with
// $DUSKFALL_MODULE_PATH set (tests), only in the folders it lists (':' separated). A name holding '/' is a path and
// is loaded as it stands. A module exporting DllMain has it called with DLL_PROCESS_ATTACH on its first load; a
// FALSE answer (or an exception, which then goes on to the caller) unloads it again. Unloading, by the last
// FreeLibrary or after a refused attach, runs the unload hook (Win32_Hooks.h), then DLL_PROCESS_DETACH, then
// closes the library.

#include "windows.h"

using FARPROC = void (*)();

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

// Null when the module is missing, cannot be loaded or refuses the attach.
HMODULE LoadLibraryA(const char* name);
BOOL FreeLibrary(HMODULE module);
// Null when the module exports no such name.
FARPROC GetProcAddress(HMODULE module, const char* name);
// The executable's own module for null.
HMODULE GetModuleHandleA(const char* name);
// The module's full path (the executable's for null), cut to size - 1 characters; answers the length copied, 0
// on failure.
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);

// Thread priorities are applied as far as the system lets an unprivileged process; a refusal is not a failure.
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
HANDLE GetCurrentThread(); // a handle meaning "the calling thread"
DWORD GetCurrentThreadId();
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread); // as last set

void Sleep(DWORD milliseconds);

// Debug text: written to standard error while the debug output is on (Win32_Hooks.h), dropped otherwise.
void OutputDebugStringA(const char* text);

// The system code page is UTF-8; bytes that are not UTF-8 convert as Latin-1. With length -1 the terminator is
// converted too. Answers the characters written, or with size 0 the characters needed; 0 when they do not fit.
constexpr UINT CP_ACP = 0;
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int length, WCHAR* buffer, int size);
