/*
 * Shows the parental lock as two radio buttons and two password edits, and stores the result on
 * OK. Opening reads the stored lock state into m_lockWasOn, which then steers the handlers:
 * turning off a lock that was on first needs the password dialog, and turning one on opens the
 * edits for a new password. The click handlers change only the controls and that flag, so Cancel
 * leaves the stored lock as it was.
 */
#include "app/DuskfallParentalLockDialog.h"

#include "app/DuskfallParentalPasswordDialog.h"
#include "settings/DuskfallParentalLock.h"
#include "settings/Duskfall_DialogTexts.h"

#include "O_Compat.h"

namespace {
using K = AfxControlKind;

// The ids must match those in DoDataExchange, OnInitDialog and the message map. The captions are
// placeholders that OnInitDialog replaces. WS_GROUP on 1000 starts the radio group and the one on
// 1012 ends it.
constexpr AfxControlTemplate kParentalLockControls[] = {
    {1064, K::GroupBox, "Settings", 7, 7, 226, 120},
    {1000, K::RadioButton, "&No Parental Lock (full adult content)", 15, 19, 200, 10, WS_GROUP},
    {1001, K::RadioButton, "&Enable Parental Lock", 15, 33, 200, 10},
    {1065, K::Static, "- removes blood", 27, 45, 190, 8},
    {1067, K::Static, "- removes speech with adult content", 27, 55, 190, 8},
    {1068, K::Static, "- removes images with adult content", 27, 65, 190, 8},
    {1013, K::Static, "Password:", 27, 81, 60, 8},
    {1012, K::Edit, "", 90, 79, 130, 12, WS_GROUP | ES_PASSWORD},
    {1014, K::Static, "Re-type\npassword:", 27, 97, 60, 16},
    {1003, K::Edit, "", 90, 99, 130, 12, ES_PASSWORD},
    {IDOK, K::DefPushButton, "OK", 125, 134, 50, 14, WS_GROUP},
    {IDCANCEL, K::PushButton, "Cancel", 183, 134, 50, 14},
};
constexpr AfxDialogTemplate kParentalLockTemplate{DuskfallParentalLockDialog::kTemplateId, "Parental Lock", 240, 155,
                                                  kParentalLockControls};
// Being a namespace-scope object, it hands the template over during static initialisation; the
// dialog's constructor names only kTemplateId.
const AfxDialogTemplateRegistrar kParentalLockRegistrar{kParentalLockTemplate};

// Clears a flag when a handler leaves, however it leaves.
class Busy
{
public:
    // Test the flag before making a Busy: the destructor clears it unconditionally, so a nested
    // one would end the outer handler's guard early.
    explicit Busy(bool& flag) : m_flag(flag) { m_flag = true; }
    ~Busy() { m_flag = false; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    bool& m_flag;
};
} // namespace

BEGIN_MESSAGE_MAP(DuskfallParentalLockDialog, CDialog)
ON_BN_CLICKED(1000, OnNoParentalLock)
ON_BN_CLICKED(1001, OnEnableParentalLock)
END_MESSAGE_MAP()

DuskfallParentalLockDialog::DuskfallParentalLockDialog(Duskfall_DialogTexts* texts)
    : CDialog(kTemplateId), m_texts(texts)
{}

void DuskfallParentalLockDialog::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, 1000, m_noLock);
    DDX_Control(dx, 1001, m_lock);
    DDX_Control(dx, 1014, m_retypeLabel);
    DDX_Control(dx, 1013, m_passwordLabel);
    DDX_Control(dx, 1003, m_retype);
    DDX_Control(dx, 1012, m_password);
}

void DuskfallParentalLockDialog::enablePasswordControls(bool enable)
{
    m_passwordLabel.EnableWindow(enable);
    m_retypeLabel.EnableWindow(enable);
    m_password.EnableWindow(enable);
    m_retype.EnableWindow(enable);
}

BOOL DuskfallParentalLockDialog::OnInitDialog()
{
    // Must come first: the base class runs DoDataExchange, which attaches the control members used
    // below.
    CDialog::OnInitDialog();
    readParentalLockPassword();
    m_lockWasOn = isParentalLockOn();

    // Only the password's hash is kept, so the edits start empty; left so, OK keeps the stored password.
    m_password.SetWindowText("");
    m_retype.SetWindowText("");
    m_lock.SetCheck(m_lockWasOn ? BST_CHECKED : BST_UNCHECKED);
    m_noLock.SetCheck(m_lockWasOn ? BST_UNCHECKED : BST_CHECKED);
    // The edits start disabled even when the lock is off; only OnEnableParentalLock opens them.
    enablePasswordControls(false);

    Duskfall_DialogTextBlock& texts = m_texts->getParentalLockDialogTexts();
    // The title comes from the advanced dialog's block; the shipped texts file relies on that.
    SetWindowText(m_texts->getAdvancedDialogTexts().getText("Title"));
    SetDlgItemText(1064, texts.getText("Settings"));
    SetDlgItemText(1000, texts.getText("DisableButton"));
    SetDlgItemText(1001, texts.getText("EnabledButton"));
    SetDlgItemText(1065, texts.getText("Description1"));
    SetDlgItemText(1067, texts.getText("Description2"));
    SetDlgItemText(1068, texts.getText("Description3"));
    SetDlgItemText(1013, texts.getText("PasswordField"));
    SetDlgItemText(1014, texts.getText("RetypePasswordField"));
    SetDlgItemText(IDOK, texts.getText("OKButton"));
    SetDlgItemText(IDCANCEL, texts.getText("CancelButton"));
    // Looked up now so that a texts file lacking one fails when the dialog opens, not at OK.
    for (const char* message : {"Enabled", "Disabled", "EnterPassword", "RetypePassword"}) {
        texts.getText(message);
    }
    return TRUE;
}

// Switches the marks to "no lock", after the password dialog when the lock was on. A refused
// confirmation returns before any control changes. The flag stops a second click from entering
// while that dialog runs its own message loop.
void DuskfallParentalLockDialog::OnNoParentalLock()
{
    if (m_inNoLock) {
        return;
    }
    const Busy busy(m_inNoLock);
    if (m_lock.GetCheck() != BST_CHECKED) {
        return;
    }
    if (m_lockWasOn) {
        DuskfallParentalPasswordDialog confirm(m_texts);
        if (confirm.DoModal() != IDOK) {
            return;
        }
    }
    enablePasswordControls(false);
    m_password.SetWindowText("");
    m_retype.SetWindowText("");
    // The removal is confirmed now. Choosing the lock again before OK therefore counts as a new
    // lock and needs a password typed twice, and going back to "no lock" asks for no confirmation.
    m_lockWasOn = false;
    m_lock.SetCheck(BST_UNCHECKED);
    m_noLock.SetCheck(BST_CHECKED);
}

void DuskfallParentalLockDialog::OnEnableParentalLock()
{
    if (m_inEnableLock) {
        return;
    }
    const Busy busy(m_inEnableLock);
    if (m_noLock.GetCheck() != BST_CHECKED) {
        return;
    }
    enablePasswordControls(true);
    m_lock.SetCheck(BST_CHECKED);
    m_noLock.SetCheck(BST_UNCHECKED);
}

// Checks everything before storing anything; a refused password returns without reaching
// CDialog::OnOK, so the dialog stays open.
void DuskfallParentalLockDialog::OnOK()
{
    char password[256];
    char retype[256];
    m_password.GetWindowText(password, sizeof password);
    m_retype.GetWindowText(retype, sizeof retype);
    Duskfall_DialogTextBlock& texts = m_texts->getParentalLockDialogTexts();

    const bool lockWanted = m_lock.GetCheck() == BST_CHECKED;
    // False for a lock that was on and left alone, which lets OK pass with empty edits.
    const bool newPassword = lockWanted && !m_lockWasOn;
    if (newPassword) {
        if (!password[0]) {
            MessageBox(texts.getText("EnterPassword"));
            return;
        }
        // Letter case is ignored: "Secret" and "secret" count as the same password.
        if (_stricmp(password, retype) != 0) {
            MessageBox(texts.getText("RetypePassword"));
            return;
        }
    }

    // Taken before the change, so that a message appears only when the state really flips: a lock
    // removed and set again with a new password goes from on to on and shows none.
    const bool wasOn = isParentalLockOn();
    if (!lockWanted) {
        setParentalLockPassword("");
    } else if (newPassword) {
        setParentalLockPassword(password);
    }
    writeParentalLockPassword();

    if (isParentalLockOn() && !wasOn) {
        MessageBox(texts.getText("Enabled"), nullptr, MB_ICONINFORMATION);
    } else if (!isParentalLockOn() && wasOn) {
        MessageBox(texts.getText("Disabled"), nullptr, MB_ICONINFORMATION);
    }
    CDialog::OnOK();
}
