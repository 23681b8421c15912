/*
 * Sends and posts messages to a CWnd, by default on an offscreen video driver, and compares the
 * notes its handlers leave. SendMessage goes straight to the message map, while pump takes waiting
 * messages out of the queue, offers them to PreTranslateMessage and dispatches those it declines.
 * An exception that escapes a handler ends up in the application object, whose answer becomes the
 * message's result. The order of the notes is what the tests compare, so a handler has to write
 * its note before it calls the base class.
 */
#include <afxwin.h>
#include <win32test.h>

#include "O_Exception.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {
class CWndTestException : public O_Exception
{
};

// A window with an entry for every kind of window message, each noting what it got.
class NotingWindow : public CWnd
{
public:
    std::vector<std::string> notes;
    bool throwOnPaint = false;
    bool consumeKeys = false;

    BOOL PreTranslateMessage(MSG* message) override
    {
        notes.push_back("pretranslate " + std::to_string(message->message));
        // TRUE tells pump to drop the message, so no handler sees it.
        return consumeKeys;
    }

protected:
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info)
    {
        info->ptMinTrackSize = POINT{320, 200};
        notes.push_back("minmax");
    }
    afx_msg void OnSetFocus(CWnd* old)
    {
        notes.push_back(old ? "focus from a window" : "focus");
        CWnd::OnSetFocus(old);
    }
    afx_msg void OnNcLButtonDblClk(UINT hitTest, CPoint point)
    {
        notes.push_back("double click " + std::to_string(hitTest) + " at " + std::to_string(point.x) + "," +
                        std::to_string(point.y));
    }
    afx_msg void OnSysCommand(UINT id, LPARAM)
    {
        notes.push_back("system command " + std::to_string(id));
        // The base class turns a close command into WM_CLOSE; without this call OnClose would not
        // run.
        CWnd::OnSysCommand(id, 0);
    }
    afx_msg BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message)
    {
        notes.push_back("cursor " + std::to_string(hitTest) + " " + std::to_string(message) +
                        (window == this ? " over me" : ""));
        return TRUE;
    }
    afx_msg void OnActivateApp(BOOL active, DWORD) { notes.push_back(active ? "activated" : "deactivated"); }
    afx_msg void OnToggle() { notes.push_back("command 32771"); }
    afx_msg void OnClose()
    {
        notes.push_back("close");
        // Destroys the window, which is why "destroy" follows "close" in the notes.
        CWnd::OnClose();
    }
    afx_msg void OnDestroy() { notes.push_back("destroy"); }
    afx_msg void OnPaint()
    {
        // Raised before CPaintDC is built, so no paint is left open when the exception leaves the
        // handler.
        if (throwOnPaint) {
            O_Exception::raise<CWndTestException>("paint failed on %s", "purpose");
        }
        // Validates the dirty area. Without it the window would keep asking for WM_PAINT and pump
        // would not come to an end.
        CPaintDC dc(this);
        RECT r{};
        GetClientRect(&r);
        dc.FillRect(&r, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        notes.push_back("paint " + std::to_string(r.right) + "x" + std::to_string(r.bottom));
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(NotingWindow, CWnd)
ON_WM_GETMINMAXINFO()
ON_WM_SETFOCUS()
ON_WM_NCLBUTTONDBLCLK()
ON_WM_SYSCOMMAND()
ON_WM_SETCURSOR()
ON_WM_ACTIVATEAPP()
ON_COMMAND(32771, OnToggle)
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_PAINT()
END_MESSAGE_MAP()

class NotingApp : public CWinApp
{
public:
    NotingApp() : CWinApp("Duskfall") {}
    LRESULT ProcessWndProcException(CException* e, const MSG* message) override
    {
        char text[80];
        e->GetErrorMessage(text, sizeof text);
        caught.push_back(std::string(text) + " in " + std::to_string(message->message));
        // Becomes the result of the SendMessage whose handler threw.
        return 7;
    }
    std::vector<std::string> caught;
};

class CWndTest : public ::testing::Test
{
protected:
    // SDL reads the variable when it starts video, so it is set before the fixture creates its
    // first window. The final 0 keeps a driver already chosen in the environment.
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 0); }

    void SetUp() override
    {
        // Empties the queue of messages left by an earlier test, which would otherwise turn up
        // among this one's.
        pump();
        const char* windowClass = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, nullptr, nullptr, nullptr);
        ASSERT_TRUE(m_window.CreateEx(0, windowClass, "Duskfall v1.05", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0,
                                      640, 480, nullptr, nullptr));
    }

    // Every waiting message through the application, as a frame loop hands them on; answers the message ids.
    std::vector<UINT> pump()
    {
        std::vector<UINT> seen;
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            seen.push_back(m.message);
            // WM_QUIT belongs to no window, so it is listed but not dispatched. PeekMessageA
            // reports it like other messages, and the loop goes on until the queue is empty.
            if (m.message != WM_QUIT && !m_app.PreTranslateMessage(&m)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
        }
        return seen;
    }

    // Members are destroyed in reverse order, so the application is still there while the window
    // goes.
    NotingApp m_app;
    NotingWindow m_window;
};

TEST_F(CWndTest, windowMessagesReachTheirEntriesWithTheirParameters)
{
    EXPECT_EQ(CWnd::FromHandle(m_window.m_hWnd), &m_window);
    MINMAXINFO info{};
    m_window.SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 320);
    // The row -3 is packed into 16 bits as 0xFFFD and has to be sign-extended on the way out to
    // arrive as -3.
    m_window.SendMessage(WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(12, static_cast<WORD>(-3)));
    m_window.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(m_window.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(m_window.SendMessage(WM_SETCURSOR, 0, 0), TRUE) << "the handler's answer is the message's";
    // The high word 1 marks an accelerator; the entry still matches on the identifier in the low
    // word.
    m_window.SendMessage(WM_COMMAND, MAKEWPARAM(32771, 1), 0);
    m_window.ShowWindow(SW_SHOW);
    m_window.InvalidateRect(nullptr, FALSE);
    pump();
    // The sent messages come first and have no "pretranslate" note. The waiting ones follow in
    // pairs: 15 is WM_PAINT, 28 is WM_ACTIVATEAPP and 7 is WM_SETFOCUS.
    EXPECT_EQ(m_window.notes,
              (std::vector<std::string>{"minmax", "double click 2 at 12,-3", "cursor 1 512 over me", "cursor 0 0",
                                        "command 32771", "pretranslate 15", "paint 640x480", "pretranslate 28",
                                        "activated", "pretranslate 7", "focus"}));
}

TEST_F(CWndTest, unhandledMessagesGetDefaultProcessingAndClosingTheMainWindowQuits)
{
    m_app.m_pMainWnd = &m_window;
    m_window.ShowWindow(SW_SHOW);
    pump();
    m_window.notes.clear();
    // The close arrives as WM_SYSCOMMAND (274) with SC_CLOSE (61536), and only the default
    // processing makes a WM_CLOSE of it.
    Win32_Test::pushClose(m_window.m_hWnd);
    const std::vector<UINT> seen = pump();
    EXPECT_EQ(m_window.notes,
              (std::vector<std::string>{"pretranslate 274", "system command 61536", "close", "destroy"}));
    EXPECT_EQ(m_window.m_hWnd, nullptr) << "the object outlives its window, detached";
    EXPECT_EQ(m_app.m_pMainWnd, nullptr);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), WM_QUIT);
}

TEST_F(CWndTest, anExceptionLeavingAHandlerGoesToTheApplication)
{
    m_window.throwOnPaint = true;
    // 7 is what ProcessWndProcException returned, and the 15 in the caught text is WM_PAINT.
    EXPECT_EQ(m_window.SendMessage(WM_PAINT), 7);
    EXPECT_EQ(m_app.caught, (std::vector<std::string>{"paint failed on purpose in 15"}));
    EXPECT_TRUE(IsWindow(m_window.m_hWnd));
}

TEST_F(CWndTest, preTranslationMayConsumeAMessage)
{
    m_window.ShowWindow(SW_SHOW);
    pump();
    m_window.consumeKeys = true;
    m_window.notes.clear();
    Win32_Test::pushKey(m_window.m_hWnd, VK_F4, true);
    Win32_Test::pushKey(m_window.m_hWnd, VK_F4, false);
    pump();
    EXPECT_EQ(m_window.notes, (std::vector<std::string>{"pretranslate 256", "pretranslate 257"}))
        << "consumed: never dispatched";
}

TEST_F(CWndTest, theGeneratedClassNameDependsOnlyOnTheAttributes)
{
    const std::string name = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, nullptr, nullptr, nullptr);
    EXPECT_EQ(name, AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, nullptr, nullptr, nullptr));
    EXPECT_NE(name, AfxRegisterWndClass(CS_HREDRAW, nullptr, nullptr, nullptr));
    // The fixture's window was created under this name, so finding it shows that registering again
    // gives the same class.
    EXPECT_EQ(FindWindowA(name.c_str(), nullptr), m_window.m_hWnd);
}

TEST_F(CWndTest, placementCallsReachTheWindow)
{
    m_window.SetWindowPos(&CWnd::wndTopMost, 0, 0, 800, 600, SWP_SHOWWINDOW);
    EXPECT_TRUE(Win32_Test::isTopMost(m_window.m_hWnd));
    RECT r{};
    m_window.GetWindowRect(&r);
    EXPECT_EQ(r.right - r.left, 800);
    // SWP_NOSIZE makes the zero width and height irrelevant.
    m_window.SetWindowPos(&CWnd::wndBottom, 10, 10, 0, 0, SWP_NOSIZE);
    EXPECT_FALSE(Win32_Test::isTopMost(m_window.m_hWnd));
    EXPECT_FALSE(m_window.IsIconic());
    m_window.SetWindowText("Duskfall - developer");
    EXPECT_STREQ(Win32_Test::title(m_window.m_hWnd), "Duskfall - developer");
    EXPECT_TRUE(m_window.DestroyWindow());
    // No window is attached any more, so the second call has nothing to destroy.
    EXPECT_FALSE(m_window.DestroyWindow());
}
} // namespace
