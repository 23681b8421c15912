#pragma once

// Windows as the game sees them. CWnd is the code's handle on one window while it exists; a CWnd that outlives its
// window is detached (m_hWnd null). Two kinds of window stand behind it:
// - a dialog's window or control is a model: its text, enabled state, check state, list entries and slider
//   position, which a presenter shows and changes as a user would; the models live from the start of a dialog's
//   DoModal to its end;
// - a window made with CreateEx is a real window of platform/win32, whose messages reach the object's message map
//   (ON_WM_PAINT() ...) and, where no entry takes them, Default().

#include "AfxDialogTemplate.h"
#include "CCmdTarget.h"

#include "O_String.h"

#include <bit>
#include <memory>
#include <vector>

class CToolTipCtrl;
class CWnd;

class CPoint : public POINT
{
public:
    CPoint(LONG x_ = 0, LONG y_ = 0) : POINT{x_, y_} {}
};

struct AfxComboItem
{
    std::os text;
    DWORD_PTR data = 0;
};

struct AfxWindowModel
{
    explicit AfxWindowModel(const AfxControlTemplate* source);
    ~AfxWindowModel(); // detaches the CWnd objects bound to it
    AfxWindowModel(const AfxWindowModel&) = delete;
    AfxWindowModel& operator=(const AfxWindowModel&) = delete;

    HWND handle() const { return reinterpret_cast<HWND>(const_cast<AfxWindowModel*>(this)); }
    AfxWindowModel* findChild(int childId) const; // null when there is none

    const AfxControlTemplate* source; // null for a dialog's own window
    int id = 0;
    std::os text;
    bool enabled = true;
    UINT check = BST_UNCHECKED;
    std::vector<AfxComboItem> items; // drop-down lists
    int curSel = CB_ERR;
    int rangeMin = 0, rangeMax = 100, pos = 0, lineSize = 1, pageSize = 20; // sliders
    std::vector<std::unique_ptr<AfxWindowModel>> children;                  // a dialog's controls in template order

    CWnd* attached = nullptr;              // the code's own object bound by DDX_Control
    std::unique_ptr<CWnd> temporary;       // what GetDlgItem answers for a control nothing is bound to
    std::unique_ptr<CToolTipCtrl> toolTip; // the thread's tooltip control, while this window enabled it
};

class CWnd : public CCmdTarget
{
public:
    CWnd() = default;
    // A real window still alive is destroyed with its object.
    ~CWnd() override;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The object of a live window; null for a handle that names none.
    static CWnd* FromHandle(HWND window);
    // The object made for a real window by CreateEx; null for any other handle.
    static CWnd* FromHandlePermanent(HWND window);

    // Real windows. CreateEx answers FALSE when the window cannot be made (unknown class, no video).
    BOOL CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, void* parameter = nullptr);
    virtual BOOL DestroyWindow();
    BOOL ShowWindow(int show);
    // insertAfter: &wndTop, &wndBottom, &wndTopMost, &wndNoTopMost or a window.
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    void GetWindowRect(RECT* rect) const;
    void GetClientRect(RECT* rect) const;
    void InvalidateRect(const RECT* rect, BOOL erase = TRUE);
    BOOL IsIconic() const;
    BOOL SetForegroundWindow();
    HICON SetIcon(HICON icon, BOOL big); // answers the icon it replaced
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    static const CWnd wndTop;
    static const CWnd wndBottom;
    static const CWnd wndTopMost;
    static const CWnd wndNoTopMost;

    // TRUE when the message was consumed and must not be translated or dispatched.
    virtual BOOL PreTranslateMessage(MSG* message);
    // The message map, then Default() for what no entry takes.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Binds this object to a live window (data exchange does this); it must not be bound already.
    void attach(AfxWindowModel& window);
    AfxWindowModel* model() const { return m_model; }

    int GetDlgCtrlID() const;
    BOOL EnableWindow(BOOL enable = TRUE); // answers whether it was disabled before
    BOOL IsWindowEnabled() const;
    void SetWindowText(const char* text);
    // Copies at most maxCount - 1 characters and the terminator; answers the number copied.
    int GetWindowText(char* buffer, int maxCount) const;
    int GetWindowTextLength() const;

    CWnd* GetDlgItem(int id) const; // null when the window has no such control
    void SetDlgItemText(int id, const char* text);
    void CheckDlgButton(int id, UINT check);
    // Checks `check` and clears every other button whose id lies in first..last.
    void CheckRadioButton(int first, int last, int check);
    UINT IsDlgButtonChecked(int id) const;

    // Asks the dialog presenter; the caption defaults to the application's title. Answers IDOK, IDCANCEL, ...
    int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);
    // Makes this window answer tooltip requests for its controls and creates the thread's tooltip control.
    BOOL EnableToolTips(BOOL enable = TRUE);

protected:
    // The default processing of the message being handled.
    LRESULT Default();
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Menu and accelerator commands (lParam 0) route as CN_COMMAND (code 0), controls with their code.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // After the window is gone; the object may delete itself here.
    virtual void PostNcDestroy() {}

    // The default handlers of the window-message entries: each does Default().
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg void OnSetFocus(CWnd* oldWindow);
    afx_msg void OnKillFocus(CWnd* newWindow);
    afx_msg void OnNcLButtonDblClk(UINT hitTest, CPoint point);
    afx_msg void OnSysCommand(UINT id, LPARAM lParam);
    afx_msg BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
    afx_msg void OnDestroy();
    afx_msg void OnClose();
    afx_msg void OnActivateApp(BOOL active, DWORD threadId);
    afx_msg void OnPaint();

private:
    friend struct AfxWindowModel;
    friend LRESULT AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    explicit CWnd(HWND special) : m_hWnd(special) {} // the wndTop ... markers
    void OnNcDestroy();

    AfxWindowModel* m_model = nullptr;
};

// The window procedure of every class AfxRegisterWndClass registers: hands the message to the window's object,
// and exceptions of the CException family leaving it to the application's ProcessWndProcException.
LRESULT AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Registers (once) a window class with these attributes and answers its name, which depends only on the program
// and the attributes, so every start of the program gets the same one.
const char* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                                HICON icon = nullptr);

// Window-message entries of a message map; the handler has the name and signature of CWnd's default handler.
#define AFX_WINDOW_ENTRY(message, signature, type, handler)                                                            \
    {message, 0, 0, signature, std::bit_cast<AFX_PMSG>(static_cast<type>(&ThisClass::handler)), nullptr},
#define ON_WM_GETMINMAXINFO()                                                                                          \
    AFX_WINDOW_ENTRY(WM_GETMINMAXINFO, AfxSig_vMMI, void (CWnd::*)(MINMAXINFO*), OnGetMinMaxInfo)
#define ON_WM_SETFOCUS() AFX_WINDOW_ENTRY(WM_SETFOCUS, AfxSig_vW, void (CWnd::*)(CWnd*), OnSetFocus)
#define ON_WM_KILLFOCUS() AFX_WINDOW_ENTRY(WM_KILLFOCUS, AfxSig_vW, void (CWnd::*)(CWnd*), OnKillFocus)
#define ON_WM_NCLBUTTONDBLCLK()                                                                                        \
    AFX_WINDOW_ENTRY(WM_NCLBUTTONDBLCLK, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), OnNcLButtonDblClk)
#define ON_WM_SYSCOMMAND() AFX_WINDOW_ENTRY(WM_SYSCOMMAND, AfxSig_vwl, void (CWnd::*)(UINT, LPARAM), OnSysCommand)
#define ON_WM_SETCURSOR() AFX_WINDOW_ENTRY(WM_SETCURSOR, AfxSig_bWww, BOOL (CWnd::*)(CWnd*, UINT, UINT), OnSetCursor)
#define ON_WM_DESTROY() AFX_WINDOW_ENTRY(WM_DESTROY, AfxSig_vv, void (CWnd::*)(), OnDestroy)
#define ON_WM_CLOSE() AFX_WINDOW_ENTRY(WM_CLOSE, AfxSig_vv, void (CWnd::*)(), OnClose)
#define ON_WM_ACTIVATEAPP() AFX_WINDOW_ENTRY(WM_ACTIVATEAPP, AfxSig_vbd, void (CWnd::*)(BOOL, DWORD), OnActivateApp)
#define ON_WM_PAINT() AFX_WINDOW_ENTRY(WM_PAINT, AfxSig_vv, void (CWnd::*)(), OnPaint)

// A paint context for the scope of a WM_PAINT handler.
class CPaintDC
{
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    void FillRect(const RECT* rect, HBRUSH brush);

    HDC m_hDC;
    PAINTSTRUCT m_ps;

private:
    HWND m_window;
};

// The thread's state that dialog code reads: the tooltip control while a window has tooltips enabled.
struct AFX_THREAD_STATE
{
    CToolTipCtrl* m_pToolTip = nullptr;
};
AFX_THREAD_STATE* AfxGetThreadState();
