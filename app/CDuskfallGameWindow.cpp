/*
 * Moves the game's window between its windowed and full-screen placements and answers the Windows
 * messages that depend on which of the two is active. setClientSize works out the frame and
 * centred position that place later uses, so it has to run first. The state itself is held by the
 * renderer: isFullscreen and OnToggle ask it each time, and place changes it. Most handlers do
 * their own part and then pass the message on with Default; those that return without it swallow
 * the message.
 */
#include "app/CDuskfallGameWindow.h"

#include "app/CDuskfallApp.h"
#include "app/X_RendererImplementation.h"
#include "settings/DuskfallAdvancedDialog.h"

#include <algorithm>

namespace {
constexpr UINT kAcceleratorTable = 132;

CDuskfallApp* application()
{
    return static_cast<CDuskfallApp*>(AfxGetApp());
}

// Looked up on each use and not cached, so callers have to expect null while the application has
// no renderer.
X_RendererImplementation* renderer()
{
    CDuskfallApp* app = application();
    return app ? app->getRenderer() : nullptr;
}
} // namespace

BEGIN_MESSAGE_MAP(CDuskfallGameWindow, CWnd)
ON_WM_GETMINMAXINFO()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_NCLBUTTONDBLCLK()
ON_WM_SYSCOMMAND()
ON_WM_SETCURSOR()
ON_COMMAND(CDuskfallGameWindow::kToggleCommand, OnToggle)
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_WM_ACTIVATEAPP()
ON_WM_PAINT()
END_MESSAGE_MAP()

CDuskfallGameWindow::CDuskfallGameWindow()
    : m_maxWidth(GetSystemMetrics(SM_CXFULLSCREEN)), m_maxHeight(GetSystemMetrics(SM_CYFULLSCREEN)),
      m_clientWidth(m_maxWidth), m_clientHeight(m_maxHeight),
      m_accelerators(
          LoadAcceleratorsA(AfxGetApp() ? AfxGetApp()->m_hInstance : nullptr, MAKEINTRESOURCEA(kAcceleratorTable)))
{}

// Only stores the limits; Windows learns of them at the next WM_GETMINMAXINFO. The maxima also
// bound the windowed placement in place.
void CDuskfallGameWindow::setSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight)
{
    m_minWidth = minWidth;
    m_minHeight = minHeight;
    m_maxWidth = maxWidth;
    m_maxHeight = maxHeight;
}

void CDuskfallGameWindow::setClientSize(int width, int height)
{
    m_clientWidth = width;
    m_clientHeight = height;
    // With 4-pixel frames and a 19-pixel caption this gives 6 by 25. An 800 x 600 client on a 1024
    // x 768 screen is then centred at (1024 - 800 - 6) / 2 = 109 and (768 - 25 - 600) / 2 = 71.
    m_frameWidth = 2 * GetSystemMetrics(SM_CXFRAME) - 2;
    m_frameHeight = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME) - 2;
    // Halved as signed numbers and kept on the screen: a window larger than the screen starts at its corner.
    m_centredX = std::max(0, (GetSystemMetrics(SM_CXSCREEN) - width - m_frameWidth) / 2);
    m_centredY = std::max(0, (GetSystemMetrics(SM_CYSCREEN) - m_frameHeight - height) / 2);
}

void CDuskfallGameWindow::show()
{
    // Set before ShowWindow so that the first WM_PAINT already takes the black branch of OnPaint.
    m_paintBlack = true;
    ShowWindow(SW_SHOW);
}

void CDuskfallGameWindow::place(bool windowed)
{
    X_RendererImplementation* r = renderer();
    CDuskfallApp* app = application();
    m_paintBlack = false;
    if (windowed) {
        if (r) {
            r->restoreDisplayMode();
        }
        int x = 0, y = 0, width = m_maxWidth, height = m_maxHeight;
        // The client plus its frame has to fit the maximum. With a maximum of 1024 x 740 and a 6
        // by 25 frame, 800 x 600 becomes an 806 x 625 window, while 1024 x 768 does not fit and
        // takes the whole 1024 x 740 from the corner, leaving the renderer 1018 x 715.
        if (m_clientWidth + m_frameWidth <= m_maxWidth && m_clientHeight + m_frameHeight <= m_maxHeight) {
            x = m_centredX;
            y = m_centredY;
            width = m_clientWidth + m_frameWidth;
            height = m_clientHeight + m_frameHeight;
        }
        // At the bottom first, which also ends a top-most state that full screen left, then on top.
        SetWindowPos(&CWnd::wndBottom, x, y, width, height, SWP_SHOWWINDOW);
        SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        if (r) {
            r->setWindowMode(width - m_frameWidth, height - m_frameHeight, app ? app->getMultisample() : 0);
        }
    } else {
        if (r && app) {
            r->setFullscreenMode(m_clientWidth, m_clientHeight, app->getBitsPerPixel(), app->getBuffering(),
                                 app->getMultisample());
        }
        // The screen size is read after setFullscreenMode, so a resolution change made there is
        // already counted.
        SetWindowPos(&CWnd::wndTopMost, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                     SWP_NOREDRAW);
        SetCursor(nullptr);
    }
    SetForegroundWindow();
    ShowWindow(SW_SHOW);
    // Keys and activation that came during the switch are handled at once.
    if (app) {
        app->pumpInputMessages();
    }
}

BOOL CDuskfallGameWindow::PreTranslateMessage(MSG* message)
{
    if (CWnd::PreTranslateMessage(message)) {
        return TRUE;
    }
    if (message->message >= WM_KEYFIRST && message->message <= WM_KEYLAST) {
        // A hit is sent as WM_COMMAND and handled before this call returns, so OnToggle may
        // already have switched the placement here.
        TranslateAcceleratorA(m_hWnd, m_accelerators, message);
    }
    return FALSE; // translated and dispatched in any case
}

bool CDuskfallGameWindow::isFullscreen() const
{
    const X_RendererImplementation* r = renderer();
    return r && r->isFullscreen();
}

void CDuskfallGameWindow::restoreDisplayMode()
{
    X_RendererImplementation* r = renderer();
    // OnClose and OnDestroy both come here, so the check decides each time whether a display mode
    // is left to undo.
    if (r && r->isDisplayModeSet()) {
        r->restoreDisplayMode();
    }
}

void CDuskfallGameWindow::OnGetMinMaxInfo(MINMAXINFO* info)
{
    RECT window{};
    RECT client{};
    GetWindowRect(&window);
    GetClientRect(&client);
    // Track sizes are outer sizes while the limits are client sizes, so the border is added: 806
    // outside and 800 inside turn a minimum of 640 into 646.
    const int dx = (window.right - window.left) - (client.right - client.left);
    const int dy = (window.bottom - window.top) - (client.bottom - client.top);
    info->ptMinTrackSize = POINT{m_minWidth + dx, m_minHeight + dy};
    info->ptMaxTrackSize = POINT{m_maxWidth + dx, m_maxHeight + dy};
    Default();
}

void CDuskfallGameWindow::OnSetFocus(CWnd*)
{
    Default();
}

void CDuskfallGameWindow::OnKillFocus(CWnd*)
{
    Default();
}

void CDuskfallGameWindow::OnNcLButtonDblClk(UINT hitTest, CPoint)
{
    if (hitTest == HTCAPTION) {
        // Returning without Default keeps Windows from maximising the window.
        OnToggle();
        return;
    }
    Default();
}

void CDuskfallGameWindow::OnToggle()
{
    const X_RendererImplementation* r = renderer();
    if (!r) {
        return;
    }
    const bool fullscreen = r->isFullscreen();
    if (!fullscreen || DuskfallAdvancedDialog::getTaskSwitching() != 0) {
        // The argument means "windowed", so passing the current full-screen state flips it.
        // Leaving full screen needs task switching enabled; entering it does not.
        place(fullscreen);
    }
}

void CDuskfallGameWindow::OnSysCommand(UINT id, LPARAM)
{
    // Windows uses the low four bits internally, so 0xF063 has to be reduced to 0xF060 before it
    // compares equal to SC_CLOSE.
    const UINT command = id & 0xFFF0;
    if (command == SC_SCREENSAVE) {
        return;
    }
    if (command == SC_KEYMENU && isFullscreen()) {
        return;
    }
    if (command == SC_CLOSE && isFullscreen() && DuskfallAdvancedDialog::getTaskSwitching() == 0) {
        return;
    }
    Default();
}

BOOL CDuskfallGameWindow::OnSetCursor(CWnd*, UINT, UINT)
{
    // A minimised window keeps the arrow even in full-screen mode. TRUE ends the handling, so the
    // default cannot bring a cursor back.
    if (isFullscreen() && !IsIconic()) {
        SetCursor(nullptr);
        return TRUE;
    }
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    return static_cast<BOOL>(Default());
}

void CDuskfallGameWindow::OnDestroy()
{
    restoreDisplayMode();
    Default();
}

void CDuskfallGameWindow::OnClose()
{
    restoreDisplayMode();
    Default();
}

void CDuskfallGameWindow::OnActivateApp(BOOL active, DWORD)
{
    if (CDuskfallApp* app = application()) {
        if (active) {
            app->focusGained();
        } else {
            app->focusLost();
        }
    }
    Default();
}

void CDuskfallGameWindow::OnPaint()
{
    if (!m_paintBlack) {
        Default();
        return;
    }
    // CPaintDC also validates the client area; without it Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    RECT client{};
    GetClientRect(&client);
    dc.FillRect(&client, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}
