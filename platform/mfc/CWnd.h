#pragma once

// Windows as the game's dialogs see them. A window here is a model: its text, enabled state, check state, list
// entries and slider position, which a presenter shows and changes as a user would. CWnd is the code's handle
// on one window while it exists; the models live from the start of a dialog's DoModal to its end, and a CWnd
// that outlives its window is detached (m_hWnd null).

#include "AfxDialogTemplate.h"
#include "CCmdTarget.h"

#include "O_String.h"

#include <memory>
#include <vector>

class CToolTipCtrl;
class CWnd;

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
    ~CWnd() override;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The object of a live window; null for a handle that names none.
    static CWnd* FromHandle(HWND window);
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

private:
    friend struct AfxWindowModel;
    AfxWindowModel* m_model = nullptr;
};

// The thread's state that dialog code reads: the tooltip control while a window has tooltips enabled.
struct AFX_THREAD_STATE
{
    CToolTipCtrl* m_pToolTip = nullptr;
};
AFX_THREAD_STATE* AfxGetThreadState();
