#pragma once

// Modal dialogs. DoModal builds the window models from the dialog's template, runs OnInitDialog, then hands the
// dialog to the active presenter (CDialogPresenter.h) until EndDialog; the models are gone when it returns.
// Presenters act through the user* operations, which change a control as a user's action would and send the
// dialog the notification that action sends.

#include "AfxDialogTemplate.h"
#include "CWnd.h"

#include <memory>
#include <optional>

class CDialog;

class CDataExchange
{
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

    BOOL m_bSaveAndValidate; // TRUE: controls to members; FALSE: members to controls
    CWnd* m_pDlgWnd;
};

// Binds control to the dialog's control of that id on the first exchange.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
// The index of the checked radio button of the group that begins at firstId (-1: none checked).
void DDX_Radio(CDataExchange* dx, int firstId, int& value);

class CDialog : public CWnd
{
public:
    // The parent is not kept: presenters place their dialogs themselves.
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // IDOK, IDCANCEL or what EndDialog was given; -1 when the template is unknown, no presenter is active or the
    // dialog is already running. Exceptions from the dialog's handlers or the presenter pass through, after the
    // windows are destroyed.
    virtual INT_PTR DoModal();
    void EndDialog(int result);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    UINT getTemplateId() const { return m_templateId; }
    const AfxDialogTemplate* getTemplate() const { return m_template; } // while running
    bool isEnded() const { return m_ended; }

    // A user's actions, for presenters; each answers false when the control is missing, disabled or of
    // another kind, and then changes nothing.
    bool userClick(int id);                     // buttons; radio and check boxes change as their kind says
    bool userSelect(int id, int index);         // a drop-down list entry
    bool userSlide(int id, int pos);            // a slider, held inside its range
    bool userType(int id, const char* text);    // replaces an edit's text
    std::optional<std::os> userToolTip(int id); // the tooltip text the dialog gives for a control, if any

protected:
    virtual BOOL OnInitDialog(); // runs data exchange into the controls
    virtual void OnOK();         // data exchange from the controls, then ends with IDOK
    virtual void OnCancel();     // ends with IDCANCEL
    virtual void DoDataExchange(CDataExchange* dx);

    DECLARE_MESSAGE_MAP()

private:
    AfxWindowModel* usableControl(int id) const;

    UINT m_templateId;
    const AfxDialogTemplate* m_template = nullptr;
    std::unique_ptr<AfxWindowModel> m_window;
    int m_result = -1;
    bool m_ended = false;
};
