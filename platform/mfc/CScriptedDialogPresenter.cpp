/*
 * Plays a queue of recorded steps against running dialogs. The chained builder calls append steps,
 * runModal takes them from the front until its dialog ends, and messageBox takes an answer step
 * from the same queue. Because the queue is shared, a dialog or box opened by a handler uses up
 * the steps that follow the one that opened it, and the outer dialog resumes with what remains.
 */
#include "CScriptedDialogPresenter.h"

#include "CDialog.h"

#include <utility>

namespace {
// Indexed by the numeric value of Kind, so the names must stay in the order of that enum.
const char* describe(int kind)
{
    static const char* const names[] = {"click", "select", "slide", "type", "hover", "answer", "inspect"};
    return names[kind];
}
} // namespace

CScriptedDialogPresenter& CScriptedDialogPresenter::add(Step step)
{
    m_steps.push_back(std::move(step));
    return *this;
}

CScriptedDialogPresenter& CScriptedDialogPresenter::click(int id)
{
    return add(Step{Kind::Click, id});
}

CScriptedDialogPresenter& CScriptedDialogPresenter::select(int id, int index)
{
    return add(Step{Kind::Select, id, index});
}

CScriptedDialogPresenter& CScriptedDialogPresenter::slide(int id, int pos)
{
    return add(Step{Kind::Slide, id, pos});
}

CScriptedDialogPresenter& CScriptedDialogPresenter::type(int id, std::os text)
{
    return add(Step{Kind::Type, id, 0, std::move(text)});
}

CScriptedDialogPresenter& CScriptedDialogPresenter::hover(int id)
{
    return add(Step{Kind::Hover, id});
}

CScriptedDialogPresenter& CScriptedDialogPresenter::answer(int result)
{
    return add(Step{Kind::Answer, 0, result});
}

CScriptedDialogPresenter& CScriptedDialogPresenter::inspect(std::function<void(CDialog&)> check)
{
    return add(Step{Kind::Inspect, 0, 0, {}, std::move(check)});
}

void CScriptedDialogPresenter::runModal(CDialog& dialog)
{
    const UINT dialogId = dialog.getTemplateId();
    // Recorded before any step runs, so an outer dialog is listed ahead of those its handlers
    // open.
    m_dialogsShown.push_back(dialogId);
    while (!dialog.isEnded()) {
        if (m_steps.empty()) {
            O_Exception::raise<CDialogPresenterException>("dialog %u is waiting but the script has run out", dialogId);
        }
        // The step leaves the queue before it runs: its handler may open another dialog, whose
        // nested runModal must find the next step at the front and not this one again.
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        bool done = true;
        switch (step.kind) {
        case Kind::Click:
            done = dialog.userClick(step.id);
            break;
        case Kind::Select:
            done = dialog.userSelect(step.id, step.value);
            break;
        case Kind::Slide:
            done = dialog.userSlide(step.id, step.value);
            break;
        case Kind::Type:
            done = dialog.userType(step.id, step.text.c_str());
            break;
        case Kind::Hover:
            // A missing tooltip is recorded as an empty string and does not fail the step, so each
            // hover adds one entry.
            m_toolTips.push_back(dialog.userToolTip(step.id).value_or(std::os()));
            break;
        case Kind::Inspect:
            step.check(dialog);
            break;
        case Kind::Answer:
            // An answer belongs to a message box; meeting one here means the expected box did not
            // appear, so the script fails.
            done = false;
            break;
        }
        if (!done) {
            O_Exception::raise<CDialogPresenterException>("dialog %u: cannot %s control %d (missing, disabled or "
                                                          "of another kind)",
                                                          dialogId, describe(static_cast<int>(step.kind)), step.id);
        }
    }
}

int CScriptedDialogPresenter::messageBox(CWnd*, const char* text, const char* caption, UINT type)
{
    int result = IDOK;
    // Only the button bits are compared, so an icon flag added to MB_OK still counts as a
    // single-button box and uses no step.
    if ((type & MB_TYPEMASK) != MB_OK) {
        if (m_steps.empty() || m_steps.front().kind != Kind::Answer) {
            O_Exception::raise<CDialogPresenterException>("message box \"%s\" needs an answer the script does not "
                                                          "give",
                                                          text);
        }
        result = m_steps.front().value;
        m_steps.pop_front();
    }
    // Reached only once the answer is settled; a box that throws for lack of one leaves no record.
    m_messageBoxes.push_back(MessageBoxShown{text, caption, type, result});
    return result;
}
