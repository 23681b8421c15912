// Opening a document with the desktop's program, only where a user sits in front of a desktop.

#include "shellapi.h"

#include "Win32_Video.h"

#include "O_Compat.h"
#include "O_System.h"

#include <spawn.h>

#include <filesystem>

extern char** environ;

HINSTANCE ShellExecuteA(HWND, const char* verb, const char* file, const char*, const char*, int)
{
    const auto success = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
    if (!file || (verb && _stricmp(verb, "open") != 0)) {
        return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_FNF));
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_FNF));
    }
    if (!Win32_Video::isDesktopSession()) {
        Sys.verbose("Not opening \"%s\": no desktop session\n", file);
        return success;
    }
    // The file is one argument of xdg-open, never shell text.
    const char* const arguments[] = {"xdg-open", file, nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, const_cast<char* const*>(arguments), environ) != 0) {
        Sys.verbose("Could not start xdg-open for \"%s\"\n", file);
        return success;
    }
    // Not waited for: some desktops keep xdg-open running as long as the document is open, and the program is
    // ending anyway.
    return success;
}
