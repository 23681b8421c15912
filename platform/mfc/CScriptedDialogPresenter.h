#pragma once

// A presenter that plays a script of user actions: each step acts on the innermost dialog that is running when
// the step's turn comes. Message boxes with one button are answered OK by themselves; any other needs an
// answer step. Everything shown is recorded for the caller to check.
//
//     CScriptedDialogPresenter script;
//     script.click(1001).type(1012, "secret").type(1003, "secret").click(IDOK);
//     CDialogPresenterScope scope(script);
//     dialog.DoModal();
//
// A step that cannot be done (a missing or disabled control, a message box where a dialog action was expected)
// and a dialog still waiting when the script has run out throw CDialogPresenterException naming the dialog.

#include "CDialogPresenter.h"

#include "O_Exception.h"
#include "O_String.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <vector>

class CDialogPresenterException : public O_Exception
{
};

class CScriptedDialogPresenter final : public CDialogPresenter
{
public:
    struct MessageBoxShown
    {
        std::os text;
        std::os caption;
        UINT type;
        int answer;
    };

    CScriptedDialogPresenter& click(int id);
    CScriptedDialogPresenter& select(int id, int index);
    CScriptedDialogPresenter& slide(int id, int pos);
    CScriptedDialogPresenter& type(int id, std::os text);
    // Asks for the control's tooltip and records the text (or "" when the dialog gives none).
    CScriptedDialogPresenter& hover(int id);
    // Answers the next message box that has more than one button.
    CScriptedDialogPresenter& answer(int result);
    // Runs a check against the live dialog at this point of the script.
    CScriptedDialogPresenter& inspect(std::function<void(CDialog&)> check);

    void runModal(CDialog& dialog) override;
    int messageBox(CWnd* owner, const char* text, const char* caption, UINT type) override;

    const std::vector<UINT>& dialogsShown() const { return m_dialogsShown; } // template ids in order
    const std::vector<MessageBoxShown>& messageBoxes() const { return m_messageBoxes; }
    const std::vector<std::os>& toolTips() const { return m_toolTips; }
    std::size_t stepsLeft() const { return m_steps.size(); }

private:
    enum class Kind
    {
        Click,
        Select,
        Slide,
        Type,
        Hover,
        Answer,
        Inspect
    };
    struct Step
    {
        Kind kind;
        int id = 0;
        int value = 0;
        std::os text = {};
        std::function<void(CDialog&)> check = {};
    };

    CScriptedDialogPresenter& add(Step step);

    std::deque<Step> m_steps;
    std::vector<UINT> m_dialogsShown;
    std::vector<MessageBoxShown> m_messageBoxes;
    std::vector<std::os> m_toolTips;
};
