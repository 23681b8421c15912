#pragma once

// The application object: one per program, reached through AfxGetApp(). It keeps the program's title, its
// registry profile and the command line, and the framework's entry (AfxWinMain) drives it: InitInstance, then
// Run when that succeeds, or ExitInstance when it fails.
//
// The profile lives under HKEY_CURRENT_USER\Software\<registry key>\<title>\<section> (a file store, see
// platform/win32), set up by SetRegistryKey. Section and entry names compare without regard to case; entry names
// are kept as written, leading blanks included.

#include "CCmdTarget.h"

#include "O_String.h"

class CCommandLineInfo;
class CException;
class CWnd;

// String resource of the program's title when the application object is built without one.
constexpr UINT AFX_IDS_APP_TITLE = 57344;
// The help command, which the framework's default help handler takes and ignores.
constexpr UINT ID_HELP = 57670;

class CWinApp : public CCmdTarget
{
public:
    // Without a name the title is the string resource AFX_IDS_APP_TITLE (looked up here and again when the
    // framework starts the program, AfxWinMain), else the program's file name.
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;

    const char* m_pszAppName;     // the title; message boxes carry it as caption
    const char* m_pszRegistryKey; // null until SetRegistryKey
    CWnd* m_pMainWnd = nullptr;   // closing it ends the message loop; cleared when its window goes
    HINSTANCE m_hInstance = nullptr;
    // The message last taken from the queue by the framework's loop, or by an application's own loop that takes
    // its messages into it; the exit code of a WM_QUIT there is what ExitInstance answers.
    MSG m_msgCur{};

    // Start-up; FALSE ends the program after ExitInstance. The default answers TRUE.
    virtual BOOL InitInstance();
    // The message loop until WM_QUIT, then ExitInstance, whose answer is the program's exit code.
    virtual int Run();
    // Teardown; answers the exit code of the WM_QUIT in m_msgCur, 0 without one.
    virtual int ExitInstance();
    // Offers a message to the window it is for (CWnd::PreTranslateMessage); TRUE when consumed.
    virtual BOOL PreTranslateMessage(MSG* message);
    // An exception of the CException family left a window procedure; what it answers is the message's result.
    // The default shows the error text in a stop box and answers 0.
    virtual LRESULT ProcessWndProcException(CException* e, const MSG* message);
    // Every application message box: over the main window, with the title as caption.
    virtual int DoMessageBox(const char* prompt, UINT type, UINT helpId);

    void SetRegistryKey(const char* key);
    void Enable3dControls() {} // controls look as the presenter draws them

    // The stored integer, or defaultValue when the entry is absent or holds no integer.
    UINT GetProfileInt(const char* section, const char* entry, int defaultValue);
    // On disk when it answers TRUE; FALSE without a registry key or when the profile cannot be written. Inside
    // a profile batch (Win32_ProfileBatch.h) the value is held and goes to disk when the batch ends.
    BOOL WriteProfileInt(const char* section, const char* entry, int value);
    // The stored text, or defaultValue ("" for null) when the entry is absent or holds no text.
    std::os GetProfileString(const char* section, const char* entry, const char* defaultValue = nullptr);
    BOOL WriteProfileString(const char* section, const char* entry, const char* value);

    // Hands each parameter of the program's command line (AfxSetCommandLine) to info.ParseParam.
    void ParseCommandLine(CCommandLineInfo& info);

    afx_msg void OnHelp() {}

private:
    friend int AfxWinMain(int argc, const char* const* argv);

    std::os m_appName;
    std::os m_registryKey;
    bool m_titleGiven;
};

// The one application object; null before it is built and after it is destroyed.
CWinApp* AfxGetApp();

// Set by the program's entry before the application starts, as the C run-time gives them.
void AfxSetCommandLine(int argc, const char* const* argv);

// The application's message box (its DoMessageBox), or a plain one without an application.
int AfxMessageBox(const char* text, UINT type = MB_OK, UINT helpId = 0);

// The framework's entry, called by main(): takes the command line, lets SIGINT and SIGTERM post the quit message,
// then InitInstance and Run. A failed start (InitInstance FALSE) runs ExitInstance and ends with exit code 1.
int AfxWinMain(int argc, const char* const* argv);
