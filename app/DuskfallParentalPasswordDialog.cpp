/*
 * Lets the user past only with the right parental-lock password. OnOK checks the typed text and
 * closes the dialog with IDOK on a match; otherwise it shows a message and stays open. The lock
 * dialog takes IDOK from DoModal as its permission to go on, and this dialog changes no lock state
 * itself.
 */
#include "app/DuskfallParentalPasswordDialog.h"

#include "settings/DuskfallParentalLock.h"
#include "settings/Duskfall_DialogTexts.h"

namespace {
using K = AfxControlKind;

// The ids must match those in DoDataExchange and OnInitDialog, which replaces these captions.
constexpr AfxControlTemplate kParentalPasswordControls[] = {
    {1070, K::GroupBox, "Confirmation", 7, 7, 186, 60},
    {1065, K::Static, "You are trying to remove the Parental Lock.", 15, 19, 170, 8},
    {1067, K::Static, "Please enter the Parental Lock password.", 15, 31, 170, 8},
    {1069, K::Static, "Password:", 15, 47, 50, 8},
    {1012, K::Edit, "", 70, 45, 115, 12, WS_GROUP | ES_PASSWORD},
    {IDOK, K::DefPushButton, "OK", 85, 74, 50, 14, WS_GROUP},
    {IDCANCEL, K::PushButton, "Cancel", 143, 74, 50, 14},
};
constexpr AfxDialogTemplate kParentalPasswordTemplate{DuskfallParentalPasswordDialog::kTemplateId,
                                                      "Remove Parental Lock?", 200, 95, kParentalPasswordControls};
const AfxDialogTemplateRegistrar kParentalPasswordRegistrar{kParentalPasswordTemplate};
} // namespace

DuskfallParentalPasswordDialog::DuskfallParentalPasswordDialog(Duskfall_DialogTexts* texts)
    : CDialog(kTemplateId), m_texts(texts)
{}

void DuskfallParentalPasswordDialog::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, 1012, m_password);
}

BOOL DuskfallParentalPasswordDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    Duskfall_DialogTextBlock& texts = m_texts->getParentalPasswordDialogTexts();
    // The two buttons take their captions from the lock dialog's text block, so that block must
    // define them as well.
    Duskfall_DialogTextBlock& lockTexts = m_texts->getParentalLockDialogTexts();
    SetWindowText(texts.getText("Title"));
    SetDlgItemText(1070, texts.getText("Confirmation"));
    SetDlgItemText(1065, texts.getText("Description1"));
    SetDlgItemText(1067, texts.getText("Description2"));
    SetDlgItemText(1069, texts.getText("Password"));
    SetDlgItemText(IDOK, lockTexts.getText("OKButton"));
    SetDlgItemText(IDCANCEL, lockTexts.getText("CancelButton"));
    return TRUE;
}

// Compares against the current lock password, which the lock dialog has read on opening, before it
// can raise this one. After a wrong password the edit keeps its text for another try.
void DuskfallParentalPasswordDialog::OnOK()
{
    char typed[256];
    m_password.GetWindowText(typed, sizeof typed);
    if (!checkParentalLockPassword(typed)) {
        MessageBox(m_texts->getParentalPasswordDialogTexts().getText("WrongPassword"));
        return;
    }
    CDialog::OnOK();
}
