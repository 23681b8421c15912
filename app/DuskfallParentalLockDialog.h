#pragma once

// The dialog that switches the parental lock on (with a password typed twice) or off (after the password dialog
// confirms the kept password). Opened from the start-up dialog; writes the lock on OK only.

#include <afxwin.h>

class Duskfall_DialogTexts;

class DuskfallParentalLockDialog : public CDialog
{
public:
    static constexpr UINT kTemplateId = 102;

    // texts: the start-up dialog's, which outlive this dialog.
    explicit DuskfallParentalLockDialog(Duskfall_DialogTexts* texts);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    afx_msg void OnNoParentalLock();
    afx_msg void OnEnableParentalLock();

    DECLARE_MESSAGE_MAP()

private:
    void enablePasswordControls(bool enable);

    Duskfall_DialogTexts* m_texts;
    CButton m_noLock;        // radio 1000
    CButton m_lock;          // radio 1001
    CStatic m_retypeLabel;   // 1014
    CStatic m_passwordLabel; // 1013
    CEdit m_retype;          // 1003
    CEdit m_password;        // 1012
    // The lock was on when the dialog opened and its removal is not confirmed yet. While it is set the password
    // edits stay empty and disabled, and OK keeps the stored password.
    bool m_lockWasOn = false;
    bool m_inNoLock = false;
    bool m_inEnableLock = false;
};
