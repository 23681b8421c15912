#pragma once

// Asks for the parental-lock password before the lock may be removed; OK only with the right password, typed in
// any letter case.

#include <afxwin.h>

class Duskfall_DialogTexts;

class DuskfallParentalPasswordDialog : public CDialog
{
public:
    static constexpr UINT kTemplateId = 101;

    // texts: the start-up dialog's, which outlive this dialog.
    explicit DuskfallParentalPasswordDialog(Duskfall_DialogTexts* texts);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    Duskfall_DialogTexts* m_texts;
    CEdit m_password; // 1012
};
