#pragma once

// The application object: one per program, reached through AfxGetApp(). It keeps the program's title, its
// registry profile and the command line.
//
// The profile lives under HKEY_CURRENT_USER\Software\<registry key>\<title>\<section> (a file store, see
// platform/win32), set up by SetRegistryKey. Section and entry names compare without regard to case; entry names
// are kept as written, leading blanks included.

#include "CCmdTarget.h"

#include "O_String.h"

class CCommandLineInfo;

class CWinApp : public CCmdTarget
{
public:
    // Without a name the title is the program's file name.
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;

    const char* m_pszAppName;     // the title; message boxes carry it as caption
    const char* m_pszRegistryKey; // null until SetRegistryKey

    void SetRegistryKey(const char* key);

    // The stored integer, or defaultValue when the entry is absent or holds no integer.
    UINT GetProfileInt(const char* section, const char* entry, int defaultValue);
    // On disk when it answers TRUE; FALSE without a registry key or when the profile cannot be written.
    BOOL WriteProfileInt(const char* section, const char* entry, int value);
    // The stored text, or defaultValue ("" for null) when the entry is absent or holds no text.
    std::os GetProfileString(const char* section, const char* entry, const char* defaultValue = nullptr);
    BOOL WriteProfileString(const char* section, const char* entry, const char* value);

    // Hands each parameter of the program's command line (AfxSetCommandLine) to info.ParseParam.
    void ParseCommandLine(CCommandLineInfo& info);

private:
    std::os m_appName;
    std::os m_registryKey;
};

// The one application object; null before it is built and after it is destroyed.
CWinApp* AfxGetApp();

// Set by the program's entry before the application starts, as the C run-time gives them.
void AfxSetCommandLine(int argc, const char* const* argv);
