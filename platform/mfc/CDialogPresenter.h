#pragma once

// What shows a modal dialog to the user and takes the user's answers. A presenter reads the dialog's window
// models (CWnd::model(), children in template order) and acts through CDialog's user* operations; it never
// calls the dialog's handlers directly. The scripted presenter drives dialogs in tests; an interactive one
// draws them.

#include <windows.h>

class CDialog;
class CWnd;

class CDialogPresenter
{
public:
    virtual ~CDialogPresenter() = default;

    // Called after OnInitDialog; returns once dialog.isEnded(). May run further dialogs (from the dialog's
    // handlers) inside. Failures throw.
    virtual void runModal(CDialog& dialog) = 0;

    // Shows a message box over owner (null: no owner) and answers the button chosen (IDOK, IDCANCEL, ...).
    virtual int messageBox(CWnd* owner, const char* text, const char* caption, UINT type) = 0;
};

// The presenter DoModal and MessageBox use; null until one is set. Answers the previous one.
CDialogPresenter* AfxSetDialogPresenter(CDialogPresenter* presenter);
CDialogPresenter* AfxGetDialogPresenter();

// Makes a presenter active for a scope and restores the previous one.
class CDialogPresenterScope
{
public:
    explicit CDialogPresenterScope(CDialogPresenter& presenter) : m_previous(AfxSetDialogPresenter(&presenter)) {}
    ~CDialogPresenterScope() { AfxSetDialogPresenter(m_previous); }
    CDialogPresenterScope(const CDialogPresenterScope&) = delete;
    CDialogPresenterScope& operator=(const CDialogPresenterScope&) = delete;

private:
    CDialogPresenter* m_previous;
};
