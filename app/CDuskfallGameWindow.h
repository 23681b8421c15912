#pragma once

// The game's one top-level window: the renderer draws into it, and it is placed either as a centred window or
// as a top-most full-screen window, toggled by Alt+Enter or a double click on its caption. It turns activation
// changes into the application's focus handling, feeds the keys pressed in it to the modes' input system,
// filters system commands and hides the cursor in full screen.
// The application creates it at start-up and sizes it at engine init. Main thread only.

#include <afxwin.h>

class CDuskfallGameWindow : public CWnd
{
public:
    static constexpr UINT kToggleCommand = 32771;

    CDuskfallGameWindow();

    void setSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight);
    // The client size of the windowed placement and the full-screen resolution; also works out the frame and the
    // centred position.
    void setClientSize(int width, int height);
    // Shows the window painted black until the first placement.
    void show();
    void place(bool windowed);

    BOOL PreTranslateMessage(MSG* message) override;

    int getMinWidth() const { return m_minWidth; }
    int getMaxWidth() const { return m_maxWidth; }
    int getFrameWidth() const { return m_frameWidth; }
    int getFrameHeight() const { return m_frameHeight; }
    int getCentredX() const { return m_centredX; }
    int getCentredY() const { return m_centredY; }

protected:
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg void OnSetFocus(CWnd* oldWindow);
    afx_msg void OnKillFocus(CWnd* newWindow);
    afx_msg void OnNcLButtonDblClk(UINT hitTest, CPoint point);
    afx_msg void OnSysCommand(UINT id, LPARAM lParam);
    afx_msg BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
    afx_msg void OnToggle();
    afx_msg void OnDestroy();
    afx_msg void OnClose();
    afx_msg void OnActivateApp(BOOL active, DWORD threadId);
    afx_msg void OnPaint();

    DECLARE_MESSAGE_MAP()

private:
    bool isFullscreen() const;
    void restoreDisplayMode();

    int m_minWidth = 640;
    int m_minHeight = 480;
    int m_maxWidth;
    int m_maxHeight;
    int m_clientWidth;
    int m_clientHeight;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    int m_centredX = 0;
    int m_centredY = 0;
    HACCEL m_accelerators;
    bool m_paintBlack = false;
};
