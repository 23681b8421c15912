/*
 * Runs modal dialogs against a scripted presenter: the steps a user would take are queued before
 * DoModal starts, and the results are checked after it returns. Namespace-level registrars make
 * two templates available, and a button handler of TestDialog opens InnerDialog on the second one.
 * The fixture installs its presenter through a scope object, and whatever dialogs and message
 * boxes open while it is active take their steps from the one script, in order. Values pass
 * between controls and members in DoDataExchange, once at init and again on OK.
 */
#include <afxcmn.h>
#include <afxwin.h>

#include "CScriptedDialogPresenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
constexpr UINT kTemplate = 9001;
constexpr UINT kInnerTemplate = 9002;

// WS_GROUP on 10, 20 and 30 splits the radio buttons into groups, so 10 to 12 exclude one another
// without touching 20 and 21. Button 30 is not an auto button, so a click changes it only through
// its handler. Button 12 is disabled and 80 is a label, which gives the fault test two controls
// that refuse a click.
constexpr AfxControlTemplate kControls[] = {
    {IDOK, AfxControlKind::DefPushButton, "OK", 0, 0, 50, 14},
    {IDCANCEL, AfxControlKind::PushButton, "Cancel", 0, 0, 50, 14},
    {10, AfxControlKind::AutoRadioButton, "A", 0, 0, 50, 10, WS_GROUP},
    {11, AfxControlKind::AutoRadioButton, "B", 0, 0, 50, 10},
    {12, AfxControlKind::AutoRadioButton, "C", 0, 0, 50, 10, WS_DISABLED},
    {20, AfxControlKind::AutoRadioButton, "Off", 0, 0, 50, 10, WS_GROUP},
    {21, AfxControlKind::AutoRadioButton, "On", 0, 0, 50, 10},
    {30, AfxControlKind::RadioButton, "Manual", 0, 0, 50, 10, WS_GROUP},
    {40, AfxControlKind::Edit, "", 0, 0, 50, 10, ES_PASSWORD},
    {50, AfxControlKind::DropDownList, "", 0, 0, 50, 10},
    {60, AfxControlKind::Slider, "", 0, 0, 50, 10},
    {70, AfxControlKind::PushButton, "Nested", 0, 0, 50, 14},
    {80, AfxControlKind::Static, "Label", 0, 0, 50, 10},
};
constexpr AfxDialogTemplate kDialog{kTemplate, "Test", 200, 100, kControls};
const AfxDialogTemplateRegistrar kRegistrar{kDialog};

constexpr AfxControlTemplate kInnerControls[] = {
    {IDOK, AfxControlKind::DefPushButton, "OK", 0, 0, 50, 14},
    {40, AfxControlKind::Edit, "", 0, 0, 50, 10},
};
constexpr AfxDialogTemplate kInner{kInnerTemplate, "Inner", 100, 50, kInnerControls};
const AfxDialogTemplateRegistrar kInnerRegistrar{kInner};

class InnerDialog : public CDialog
{
public:
    InnerDialog() : CDialog(kInnerTemplate) {}
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, 40, m_edit); }
    void OnOK() override
    {
        // The text is read while the edit still has its window. Four bytes hold three characters
        // and the terminator, so "in inner" is stored as "in ".
        m_edit.GetWindowText(m_text, sizeof m_text);
        CDialog::OnOK();
    }
    CEdit m_edit;
    char m_text[4] = {};
};

class TestDialog : public CDialog
{
public:
    TestDialog() : CDialog(kTemplate) {}

    BOOL OnInitDialog() override
    {
        // The base call runs DoDataExchange, which attaches the control members to their windows.
        // The list and slider calls below need those windows, so it has to come first.
        CDialog::OnInitDialog();
        EnableToolTips(TRUE);
        m_list.AddString("first");
        m_list.AddString("second");
        // OnSelchange records the item data and not the index, so selecting entry 1 must log 77.
        m_list.SetItemData(1, 77);
        m_list.SetCurSel(0);
        m_slider.SetRange(0, 2);
        m_slider.SetPos(1);
        // Throwing this late means the controls are already attached, so the test can see that
        // they are detached on the exception path too.
        if (m_throwAtInit) {
            O_Exception::raise<O_Exception>("init failed");
        }
        return TRUE;
    }
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Control(dx, 50, m_list);
        DDX_Control(dx, 60, m_slider);
        DDX_Control(dx, 30, m_manual);
        // DDX_Radio takes the first button of a group and maps the member to a zero-based position
        // in it: 1 checks control 11, and a click on 10 comes back as 0. A member of -1 leaves the
        // whole group unchecked.
        DDX_Radio(dx, 10, m_letter);
        DDX_Radio(dx, 20, m_switch);
        // Counts passes in both directions, so a run ended by OK adds two and a cancelled run adds
        // one.
        ++m_exchanges;
    }

    afx_msg void OnManual() { m_manual.SetCheck(m_manual.GetCheck() == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED); }
    afx_msg void OnSelchange() { m_selected.push_back(static_cast<int>(m_list.GetItemData(m_list.GetCurSel()))); }
    // The inner DoModal runs to its end inside this handler, while the outer dialog is still open.
    // The inner dialog is a member so that its text can be read afterwards.
    afx_msg void OnNested() { m_innerResult = static_cast<int>(m_inner.DoModal()); }
    afx_msg BOOL OnToolTipText(UINT, NMHDR* header, LRESULT*)
    {
        auto* request = reinterpret_cast<TOOLTIPTEXT*>(header);
        // With TTF_IDISHWND set, idFrom carries a window handle and not a control ID, so the
        // control has to be looked up before its ID can be compared.
        const CWnd* control = CWnd::FromHandle(reinterpret_cast<HWND>(request->hdr.idFrom));
        if (!(request->uFlags & TTF_IDISHWND) || !control || control->GetDlgCtrlID() != 80) {
            return FALSE;
        }
        request->lpszText = const_cast<char*>("the label");
        return TRUE;
    }

    CComboBox m_list;
    CSliderCtrl m_slider;
    CButton m_manual;
    InnerDialog m_inner;
    int m_letter = 1;
    int m_switch = -1;
    int m_exchanges = 0;
    int m_innerResult = 0;
    bool m_throwAtInit = false;
    std::vector<int> m_selected;

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TestDialog, CDialog)
ON_BN_CLICKED(30, OnManual)
ON_CBN_SELCHANGE(50, OnSelchange)
ON_BN_CLICKED(70, OnNested)
ON_NOTIFY_EX(TTN_NEEDTEXT, 0, OnToolTipText)
END_MESSAGE_MAP()

class CDialogTest : public ::testing::Test
{
protected:
    CScriptedDialogPresenter m_script;
    // Declared after the script it refers to, so it is destroyed before it.
    CDialogPresenterScope m_scope{m_script};
    CWinApp m_app{"Duskfall"};
    TestDialog m_dialog;
};

TEST_F(CDialogTest, okExchangesTheControlsIntoTheMembers)
{
    m_script
        .inspect([](CDialog& d) {
            EXPECT_EQ(d.IsDlgButtonChecked(11), BST_CHECKED) << "members went into the controls at init";
            // BST_UNCHECKED is 0, so the combined value matches only if both buttons are
            // unchecked, as m_switch of -1 asks.
            EXPECT_EQ(d.IsDlgButtonChecked(20) | d.IsDlgButtonChecked(21), BST_UNCHECKED);
        })
        .click(10)
        .click(21)
        .slide(60, 5)
        .click(IDOK);
    EXPECT_EQ(m_dialog.DoModal(), IDOK);
    EXPECT_EQ(m_dialog.m_letter, 0);
    EXPECT_EQ(m_dialog.m_switch, 1) << "a click in one group leaves the other alone";
    EXPECT_EQ(m_dialog.m_exchanges, 2);
    EXPECT_EQ(m_script.dialogsShown(), std::vector<UINT>{kTemplate});
    EXPECT_EQ(m_dialog.m_slider.GetSafeHwnd(), nullptr) << "controls are detached once the dialog is gone";
    EXPECT_EQ(m_dialog.m_list.GetCount(), 0);
}

TEST_F(CDialogTest, cancelEndsWithoutExchangeAndTheDialogCanRunAgain)
{
    // One script serves both runs: the first takes the click on 10 and Cancel, the second takes
    // OK. The click changed only the control, so m_letter keeps its 1.
    m_script.click(10).click(IDCANCEL).click(IDOK);
    EXPECT_EQ(m_dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(m_dialog.m_letter, 1);
    EXPECT_EQ(m_dialog.m_exchanges, 1);
    EXPECT_EQ(m_dialog.DoModal(), IDOK);
}

TEST_F(CDialogTest, controlsChangeAsTheirKindSaysAndNotifyTheirHandlers)
{
    m_script.click(30)
        .inspect([](CDialog& d) { EXPECT_EQ(d.IsDlgButtonChecked(30), BST_CHECKED) << "the handler checked it"; })
        .select(50, 1)
        .slide(60, -4)
        .inspect([](CDialog& d) {
            // The range set at init is 0 to 2, so a slide to -4 stops at 0.
            EXPECT_EQ(static_cast<CSliderCtrl*>(d.GetDlgItem(60))->GetPos(), 0) << "held inside its range";
        })
        .type(40, "typed")
        .inspect([](CDialog& d) {
            char text[4];
            EXPECT_EQ(d.GetDlgItem(40)->GetWindowText(text, sizeof text), 3) << "the reader's buffer bounds the copy";
            EXPECT_STREQ(text, "typ");
        })
        .hover(80)
        .hover(10)
        .click(IDOK);
    EXPECT_EQ(m_dialog.DoModal(), IDOK);
    EXPECT_EQ(m_dialog.m_selected, std::vector<int>{77});
    EXPECT_EQ(m_script.toolTips(), (std::vector<std::os>{"the label", ""}));
}

TEST_F(CDialogTest, scriptFaultsNameTheDialogAndLeaveNothingBehind)
{
    struct Case
    {
        const char* name;
        std::function<void(CScriptedDialogPresenter&)> steps;
        const char* fragment;
    };
    const Case cases[] = {
        {"disabled control", [](CScriptedDialogPresenter& s) { s.click(12); }, "cannot click control 12"},
        {"label is not clickable", [](CScriptedDialogPresenter& s) { s.click(80); }, "cannot click control 80"},
        {"missing entry", [](CScriptedDialogPresenter& s) { s.select(50, 2); }, "cannot select control 50"},
        {"script runs out", [](CScriptedDialogPresenter&) {}, "dialog 9001 is waiting"},
    };
    // The same m_dialog serves each case, so a window left over from one failure would spoil the
    // next run. The local scope puts a fresh script in place of the fixture's.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedDialogPresenter script;
        CDialogPresenterScope scope(script);
        c.steps(script);
        try {
            m_dialog.DoModal();
            ADD_FAILURE() << "no exception";
        } catch (CDialogPresenterException* e) {
            EXPECT_NE(std::string(e->getErrorMessage()).find(c.fragment), std::string::npos) << e->getErrorMessage();
        }
        EXPECT_EQ(m_dialog.GetSafeHwnd(), nullptr);
    }

    m_dialog.m_throwAtInit = true;
    EXPECT_THROW(m_dialog.DoModal(), O_Exception*);
    EXPECT_EQ(m_dialog.m_list.GetSafeHwnd(), nullptr);
    EXPECT_EQ(AfxGetThreadState()->m_pToolTip, nullptr);
}

TEST_F(CDialogTest, messageBoxesWithChoicesTakeTheirAnswerFromTheScript)
{
    // The plain OK box needs no answer step. A box with a choice takes the step that follows the
    // running one, so answer comes after the inspect that asks. The third box finds a click there
    // instead and throws, and that click is still left to close the dialog.
    m_script.inspect([](CDialog& d) { EXPECT_EQ(d.MessageBox("Note"), IDOK); })
        .inspect([](CDialog& d) { EXPECT_EQ(d.MessageBox("Go on?", "Ask", MB_OKCANCEL | MB_ICONQUESTION), IDCANCEL); })
        .answer(IDCANCEL)
        .inspect([](CDialog& d) {
            EXPECT_THROW(d.MessageBox("Unanswered", nullptr, MB_RETRYCANCEL), CDialogPresenterException*);
        })
        .click(IDOK);
    EXPECT_EQ(m_dialog.DoModal(), IDOK);
    // The box that threw is not recorded, which leaves two.
    ASSERT_EQ(m_script.messageBoxes().size(), 2u);
    EXPECT_EQ(m_script.messageBoxes()[0].caption, "Duskfall") << "the application's title by default";
    EXPECT_EQ(m_script.messageBoxes()[1].text, "Go on?");
    EXPECT_EQ(m_script.messageBoxes()[1].answer, IDCANCEL);
}

TEST_F(CDialogTest, aDialogOpenedByAHandlerTakesTheNextSteps)
{
    // The click on 70 runs OnNested, so the typing and the OK go to the inner dialog, and Cancel
    // goes to the outer one after the handler returns.
    m_script.click(70).type(40, "in inner").click(IDOK).click(IDCANCEL);
    EXPECT_EQ(m_dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(m_dialog.m_innerResult, IDOK);
    EXPECT_STREQ(m_dialog.m_inner.m_text, "in ");
    EXPECT_EQ(m_script.dialogsShown(), (std::vector<UINT>{kTemplate, kInnerTemplate}));
    EXPECT_EQ(m_script.stepsLeft(), 0u);
}

TEST_F(CDialogTest, aDialogThatCannotBeShownAnswersMinusOne)
{
    // No template is registered under 4242, so this fails even with a presenter active.
    CDialog unknown(4242);
    EXPECT_EQ(unknown.DoModal(), -1);
    CDialogPresenter* previous = AfxSetDialogPresenter(nullptr);
    EXPECT_EQ(m_dialog.DoModal(), -1) << "no presenter is active";
    AfxSetDialogPresenter(previous);
    EXPECT_TRUE(m_script.dialogsShown().empty());
}
} // namespace
