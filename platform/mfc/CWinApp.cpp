/*
 * Holds the application object's life from static construction to exit code. The CWinApp
 * constructor registers the single object in g_app, and AfxWinMain later finds it there, stores
 * the command line, settles the title, then calls InitInstance and Run. The profile methods keep
 * settings in the registry under the registry key and title, so SetRegistryKey must come before
 * them; until then reads answer their defaults and writes fail.
 */
#include "CWinApp.h"

#include "CCommandLineInfo.h"
#include "CWnd.h"

#include "Win32_QuitSignals.h"

#include "O_Exception.h"

#include <windows.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <vector>

namespace {
// Set to null before any constructor runs, so the application object may be built at any point of
// static initialization.
CWinApp* g_app = nullptr;

std::vector<std::os>& commandLine()
{
    static std::vector<std::os> args;
    return args;
}

// Opens HKEY_CURRENT_USER\Software\<key>\<title>\<section> for the scope.
class SectionKey
{
public:
    // Creates the key if it is absent, even for a read. With no registry key or section, or when
    // the call fails, get() answers null and the callers take their fallback.
    SectionKey(const char* registryKey, const char* title, const char* section)
    {
        if (!registryKey || !section) {
            return;
        }
        const std::os path = std::os("Software\\") + registryKey + "\\" + title + "\\" + section;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &m_key, nullptr) != ERROR_SUCCESS) {
            m_key = nullptr;
        }
    }
    ~SectionKey()
    {
        if (m_key) {
            RegCloseKey(m_key);
        }
    }
    SectionKey(const SectionKey&) = delete;
    SectionKey& operator=(const SectionKey&) = delete;

    HKEY get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};
} // namespace

CWinApp::CWinApp(const char* appName)
    : m_appName(appName ? appName : program_invocation_short_name), m_registryKey(), m_titleGiven(appName != nullptr)
{
    // The title resource may not be registered yet while static objects are built; AfxWinMain looks again.
    char title[256];
    if (!m_titleGiven && LoadStringA(nullptr, AFX_IDS_APP_TITLE, title, sizeof title) > 0) {
        m_appName = title;
    }
    // Points into m_appName, so it must be set again whenever that string changes, as AfxWinMain
    // does.
    m_pszAppName = m_appName.c_str();
    m_pszRegistryKey = nullptr;
    assert(!g_app && "one application object per program");
    g_app = this;
}

CWinApp::~CWinApp()
{
    if (g_app == this) {
        g_app = nullptr;
    }
}

CWinApp* AfxGetApp()
{
    return g_app;
}

void AfxSetCommandLine(int argc, const char* const* argv)
{
    commandLine().assign(argv, argv + argc);
}

void CWinApp::SetRegistryKey(const char* key)
{
    m_registryKey = key ? key : "";
    // A null key turns the profile off, because SectionKey opens nothing without one.
    m_pszRegistryKey = key ? m_registryKey.c_str() : nullptr;
}

UINT CWinApp::GetProfileInt(const char* section, const char* entry, int defaultValue)
{
    const SectionKey key(m_pszRegistryKey, m_pszAppName, section);
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    // The value must be a REG_DWORD that fits the four bytes given; anything else, such as a
    // string under the same name, yields the default.
    if (!key.get() ||
        RegQueryValueExA(key.get(), entry, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD) {
        return static_cast<UINT>(defaultValue);
    }
    return value;
}

BOOL CWinApp::WriteProfileInt(const char* section, const char* entry, int value)
{
    const SectionKey key(m_pszRegistryKey, m_pszAppName, section);
    const DWORD data = static_cast<DWORD>(value);
    return key.get() && entry &&
           RegSetValueExA(key.get(), entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data) ==
               ERROR_SUCCESS;
}

std::os CWinApp::GetProfileString(const char* section, const char* entry, const char* defaultValue)
{
    const std::os fallback = defaultValue ? defaultValue : "";
    const SectionKey key(m_pszRegistryKey, m_pszAppName, section);
    DWORD type = 0;
    DWORD size = 0;
    // This first query passes no buffer and only learns the type and size in bytes, so the string
    // can be allocated to fit before the second query reads it.
    if (!key.get() || RegQueryValueExA(key.get(), entry, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ || size == 0) {
        return fallback;
    }
    std::os text(size, '\0');
    if (RegQueryValueExA(key.get(), entry, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        return fallback;
    }
    text.resize(text.find('\0'));
    return text;
}

BOOL CWinApp::WriteProfileString(const char* section, const char* entry, const char* value)
{
    const SectionKey key(m_pszRegistryKey, m_pszAppName, section);
    if (!key.get() || !entry || !value) {
        return FALSE;
    }
    const std::os text = value;
    // The size counts the terminator, as REG_SZ data should: "abc" is written as 4 bytes.
    return RegSetValueExA(key.get(), entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info)
{
    const std::vector<std::os>& args = commandLine();
    // Entry 0 is the program itself. For "prog -x file" the calls are ParseParam("x", TRUE, FALSE)
    // and then ParseParam("file", FALSE, TRUE).
    for (std::size_t i = 1; i < args.size(); ++i) {
        const char* param = args[i].c_str();
        const BOOL flag = param[0] == '-';
        info.ParseParam(flag ? param + 1 : param, flag, i + 1 == args.size());
    }
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

// GetMessageA answers 0 on WM_QUIT but still stores it in m_msgCur, where ExitInstance reads the
// exit code. A message that PreTranslateMessage takes is not dispatched.
int CWinApp::Run()
{
    while (GetMessageA(&m_msgCur, nullptr, 0, 0)) {
        if (!PreTranslateMessage(&m_msgCur)) {
            TranslateMessage(&m_msgCur);
            DispatchMessageA(&m_msgCur);
        }
    }
    return ExitInstance();
}

int CWinApp::ExitInstance()
{
    return m_msgCur.message == WM_QUIT ? static_cast<int>(static_cast<INT_PTR>(m_msgCur.wParam)) : 0;
}

BOOL CWinApp::PreTranslateMessage(MSG* message)
{
    // Every window of the program is top-level: the chain of windows to offer the message to is its own.
    CWnd* window = message ? CWnd::FromHandlePermanent(message->hwnd) : nullptr;
    // A message with no permanent window object behind its handle is left to normal dispatch.
    return window && window->PreTranslateMessage(message);
}

LRESULT CWinApp::ProcessWndProcException(CException* e, const MSG*)
{
    char text[512];
    e->GetErrorMessage(text, sizeof text);
    DoMessageBox(text, MB_OK | MB_ICONSTOP, 0);
    return 0;
}

int CWinApp::DoMessageBox(const char* prompt, UINT type, UINT)
{
    // Before a main window exists the box is shown without an owner.
    return MessageBoxA(m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr, prompt, m_pszAppName, type);
}

int AfxMessageBox(const char* text, UINT type, UINT helpId)
{
    CWinApp* app = AfxGetApp();
    // Going through the application object lets an override of DoMessageBox handle the box;
    // without one it is shown directly, with an empty caption.
    return app ? app->DoMessageBox(text, type, helpId) : MessageBoxA(nullptr, text, "", type);
}

int AfxWinMain(int argc, const char* const* argv)
{
    CWinApp* app = AfxGetApp();
    if (!app) {
        std::fputs("The program has no application object\n", stderr);
        return 1;
    }
    // Must precede InitInstance, where an application would call ParseCommandLine, which reads
    // this stored copy.
    AfxSetCommandLine(argc, argv);
    app->m_hInstance = GetModuleHandleA(nullptr);
    char title[256];
    // A name given to the constructor wins over the title resource.
    if (!app->m_titleGiven && LoadStringA(app->m_hInstance, AFX_IDS_APP_TITLE, title, sizeof title) > 0) {
        app->m_appName = title;
        app->m_pszAppName = app->m_appName.c_str();
    }
    // Lives until this function returns, so it spans both InitInstance and Run.
    const Win32_QuitSignals signals;
    // What the application lets escape has nowhere else to go: say what it was and fail.
    try {
        if (!app->InitInstance()) {
            // ExitInstance still runs for its cleanup, but its answer is dropped: a failed start
            // exits with 1.
            app->ExitInstance();
            return 1;
        }
        return app->Run();
    } catch (CException* e) {
        char text[512];
        e->GetErrorMessage(text, sizeof text);
        std::fprintf(stderr, "Unhandled exception: %s\n", text);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Unhandled exception: %s\n", e.what());
    }
    // Reached only after one of the handlers above has printed its message.
    return 1;
}
