/*
 * Drives the parental lock dialog through scripted clicks and typing, and checks what it shows and
 * what it stores. Each test queues its steps on m_script first; nothing happens until DoModal
 * plays them. Afterwards the test compares the message boxes, the dialogs shown, the lock state in
 * memory and the password in the profile. In the script, 1000 is the choice without a lock and
 * 1001 the one with it.
 */
#include "app/DuskfallParentalLockDialog.h"

#include "app/DuskfallParentalPasswordDialog.h"
#include "settings/DuskfallParentalLock.h"
#include "settings/Duskfall_DialogTexts.h"
#include "settings/Duskfall_PasswordHash.h"

#include "CScriptedDialogPresenter.h"

#include "tests/support/AppProfileFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// The dialog enables and disables these four together; 1012 takes the password and 1003 its
// repetition.
constexpr int kPasswordControls[] = {1013, 1014, 1012, 1003};

class DuskfallParentalLockDialogTest : public AppProfileFixture
{
protected:
    void SetUp() override
    {
        m_texts.load(DF_SOURCE_DIR "/content/data/dialogtexts.txt");
        // Loads the password from this test's own profile, so that a lock left in memory by an
        // earlier test does not count.
        readParentalLockPassword();
    }

    void lockWith(const char* password)
    {
        // Setting and writing are separate steps: the first changes the lock in use, the second
        // the profile that stored() reads.
        setParentalLockPassword(password);
        writeParentalLockPassword();
    }
    std::os stored() { return m_app.GetProfileString("Parental Lock", "Password"); }
    std::vector<std::string> boxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& box : m_script.messageBoxes()) {
            texts.push_back(box.text);
        }
        return texts;
    }
    const char* lockText(const char* id) { return m_texts.getParentalLockDialogTexts().getText(id); }

    // The order of these members matters: the dialog keeps a pointer to the texts and the scope
    // refers to the script, so both must be built before and destroyed after their users.
    Duskfall_DialogTexts m_texts;
    CScriptedDialogPresenter m_script;
    CDialogPresenterScope m_scope{m_script};
    DuskfallParentalLockDialog m_dialog{&m_texts};
};

TEST_F(DuskfallParentalLockDialogTest, withoutAPasswordTheDialogOpensUnlockedWithThePasswordDisabled)
{
    m_script
        .inspect([this](CDialog& d) {
            EXPECT_EQ(d.IsDlgButtonChecked(1000), BST_CHECKED);
            EXPECT_EQ(d.IsDlgButtonChecked(1001), BST_UNCHECKED);
            for (const int id : kPasswordControls) {
                EXPECT_FALSE(d.GetDlgItem(id)->IsWindowEnabled()) << id;
            }
            char title[256];
            d.GetWindowText(title, sizeof title);
            EXPECT_STREQ(title, m_texts.getAdvancedDialogTexts().getText("Title"));
        })
        .click(IDCANCEL);
    EXPECT_EQ(m_dialog.DoModal(), IDCANCEL);
    EXPECT_FALSE(isParentalLockOn());
}

TEST_F(DuskfallParentalLockDialogTest, enablingNeedsAPasswordTypedTwiceInAnyCase)
{
    // Three OKs are pressed in one opening. The first finds no password and brings EnterPassword,
    // the second compares Kidsafe9 with Kidsafe and brings RetypePassword, and the third accepts
    // kIDSAFE9 because case does not count. The dialog has to stay open after the first two, or
    // the later steps would have nothing to act on.
    m_script.click(1001)
        .inspect([](CDialog& d) {
            for (const int id : kPasswordControls) {
                EXPECT_TRUE(d.GetDlgItem(id)->IsWindowEnabled()) << id;
            }
        })
        .click(IDOK)
        .type(1012, "Kidsafe9")
        .type(1003, "Kidsafe")
        .click(IDOK)
        .type(1003, "kIDSAFE9")
        .click(IDOK);
    EXPECT_EQ(m_dialog.DoModal(), IDOK);
    EXPECT_EQ(boxTexts(),
              (std::vector<std::string>{lockText("EnterPassword"), lockText("RetypePassword"), lockText("Enabled")}));
    EXPECT_EQ(m_script.messageBoxes()[2].type, MB_ICONINFORMATION);
    EXPECT_TRUE(isParentalLockOn());
    EXPECT_TRUE(Duskfall_PasswordHash::isHashed(stored()));
    EXPECT_EQ(profileText().find("safe"), std::string::npos) << "the password is not stored";
    // Reading the password back makes the check below work on the stored hash, here with a third
    // spelling.
    readParentalLockPassword();
    EXPECT_TRUE(checkParentalLockPassword("kidsafe9"));
}

TEST_F(DuskfallParentalLockDialogTest, removingTheLockTakesThePasswordInAnyCase)
{
    lockWith("Secret");
    // Clicking 1000 on a stored lock opens the password dialog, so the next typing and OK go
    // there, although its field is also numbered 1012. The second inspect sees the lock dialog
    // again, with the removal accepted; the last OK carries it out.
    m_script
        .inspect([](CDialog& d) {
            EXPECT_EQ(d.IsDlgButtonChecked(1001), BST_CHECKED);
            EXPECT_FALSE(d.GetDlgItem(1012)->IsWindowEnabled());
            EXPECT_EQ(d.GetDlgItem(1012)->GetWindowTextLength(), 0) << "no password is shown";
        })
        .click(1000)
        .type(1012, "SECRET")
        .click(IDOK)
        .inspect([](CDialog& d) { EXPECT_EQ(d.IsDlgButtonChecked(1000), BST_CHECKED); })
        .click(IDOK);
    EXPECT_EQ(m_dialog.DoModal(), IDOK);
    EXPECT_EQ(m_script.dialogsShown(), (std::vector<UINT>{DuskfallParentalLockDialog::kTemplateId,
                                                          DuskfallParentalPasswordDialog::kTemplateId}));
    EXPECT_EQ(boxTexts(), std::vector<std::string>{lockText("Disabled")});
    EXPECT_FALSE(isParentalLockOn());
    EXPECT_EQ(stored(), "");
}

TEST_F(DuskfallParentalLockDialogTest, aWrongPasswordOrCancelKeepsTheLock)
{
    lockWith("Secret");
    const std::os before = stored();
    // The wrong guess brings a box but leaves the password dialog open, which is why a Cancel
    // follows. Back in the lock dialog the choice must have returned to 1001, so the final OK
    // changes nothing.
    m_script.click(1000)
        .type(1012, "guess")
        .click(IDOK)
        .click(IDCANCEL)
        .inspect([](CDialog& d) {
            EXPECT_EQ(d.IsDlgButtonChecked(1001), BST_CHECKED);
            EXPECT_EQ(d.IsDlgButtonChecked(1000), BST_UNCHECKED);
        })
        .click(IDOK);
    EXPECT_EQ(m_dialog.DoModal(), IDOK);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{m_texts.getParentalPasswordDialogTexts().getText("WrongPassword")})
        << "OK with the lock untouched shows nothing";
    EXPECT_TRUE(isParentalLockOn());
    EXPECT_EQ(stored(), before) << "the same stored password is written back";
}

TEST_F(DuskfallParentalLockDialogTest, aLockSetAndRemovedInOneOpeningAsksNothing)
{
    // The lock chosen here is dropped before OK, so it never takes effect: there is no password to
    // ask for and no change to report.
    m_script.click(1001).type(1012, "a").type(1003, "a").click(1000).click(IDOK);
    EXPECT_EQ(m_dialog.DoModal(), IDOK);
    EXPECT_EQ(m_script.dialogsShown(), std::vector<UINT>{DuskfallParentalLockDialog::kTemplateId});
    EXPECT_TRUE(boxTexts().empty());
    EXPECT_FALSE(isParentalLockOn());
}
} // namespace
