/*
 * Runs modal dialogs on in-memory window models. DoModal finds the registered template, builds one
 * model per control, lets OnInitDialog fill them and hands over to the active presenter. The
 * presenter's user* calls change a model first and then, for clicks and selections, send the
 * command through OnCmdMsg, so handlers see the new state. EndDialog only records the result and
 * sets m_ended; the models live until DoModal unwinds, so the handler that ended the dialog can
 * still read them.
 */
#include "CDialog.h"

#include "AfxCommonControls.h"
#include "CDialogPresenter.h"

#include "O_System.h"

#include <commctrl.h>

#include <algorithm>
#include <cassert>
#include <map>

namespace {
// Registrars run while static objects are built, in no fixed order between source files, so the
// map is created on first use.
std::map<UINT, const AfxDialogTemplate*>& templates()
{
    static std::map<UINT, const AfxDialogTemplate*> registered;
    return registered;
}

CDialogPresenter*& activePresenter()
{
    static CDialogPresenter* presenter = nullptr;
    return presenter;
}

bool isRadio(const AfxWindowModel& w)
{
    return w.source &&
           (w.source->kind == AfxControlKind::RadioButton || w.source->kind == AfxControlKind::AutoRadioButton);
}

// The radio buttons of the group holding children[index]: from the nearest WS_GROUP control at or before it to
// the control before the next WS_GROUP control.
std::vector<AfxWindowModel*> radioGroup(const AfxWindowModel& dialog, std::size_t index)
{
    const auto& c = dialog.children;
    std::size_t first = index;
    // Walks back to the group's start. With a WS_GROUP radio at 0, a radio at 1, a label at 2, a
    // radio at 3 and a WS_GROUP button at 4, index 1 gives first = 0 and the group 0, 1, 3: the
    // label is skipped and the button ends the scan.
    while (first > 0 && !(c[first]->source->style & WS_GROUP)) {
        --first;
    }
    std::vector<AfxWindowModel*> group;
    for (std::size_t i = first; i < c.size(); ++i) {
        if (i > first && (c[i]->source->style & WS_GROUP)) {
            break;
        }
        if (isRadio(*c[i])) {
            group.push_back(c[i].get());
        }
    }
    return group;
}

// Answers children.size() when no control has the id, so callers must rule that out before
// indexing.
std::size_t indexOf(const AfxWindowModel& dialog, int id)
{
    for (std::size_t i = 0; i < dialog.children.size(); ++i) {
        if (dialog.children[i]->id == id) {
            return i;
        }
    }
    return dialog.children.size();
}
} // namespace

const AfxDialogTemplate* AfxFindDialogTemplate(UINT id)
{
    const auto it = templates().find(id);
    return it == templates().end() ? nullptr : it->second;
}

AfxDialogTemplateRegistrar::AfxDialogTemplateRegistrar(const AfxDialogTemplate& dialogTemplate)
{
    // The map keeps the address, not a copy. On a duplicate id emplace leaves the first template
    // in place, and the assert reports it in debug builds.
    const bool added = templates().emplace(dialogTemplate.id, &dialogTemplate).second;
    assert(added && "two dialog templates with one id");
    (void)added;
}

CDialogPresenter* AfxSetDialogPresenter(CDialogPresenter* presenter)
{
    CDialogPresenter* previous = activePresenter();
    activePresenter() = presenter;
    return previous;
}

CDialogPresenter* AfxGetDialogPresenter()
{
    return activePresenter();
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    // The exchange runs again on every UpdateData, so a control that is already bound is left
    // alone.
    if (control.model()) {
        return;
    }
    AfxWindowModel* window = dx->m_pDlgWnd->model()->findChild(id);
    assert(window && "data exchange with a control the template lacks");
    control.attach(*window);
}

// Positions count only the radio buttons of the group. Loading value 1 into a group of three
// checks the second and unchecks the others; saving then reads 1 back. A value outside the group,
// such as -1, unchecks them all.
void DDX_Radio(CDataExchange* dx, int firstId, int& value)
{
    const AfxWindowModel& dialog = *dx->m_pDlgWnd->model();
    const std::size_t first = indexOf(dialog, firstId);
    assert(first < dialog.children.size() && isRadio(*dialog.children[first]));
    const std::vector<AfxWindowModel*> group = radioGroup(dialog, first);
    if (dx->m_bSaveAndValidate) {
        value = -1;
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (group[i]->check == BST_CHECKED) {
                value = static_cast<int>(i);
                break;
            }
        }
        return;
    }
    for (std::size_t i = 0; i < group.size(); ++i) {
        group[i]->check = static_cast<int>(i) == value ? BST_CHECKED : BST_UNCHECKED;
    }
}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd*) : m_templateId(templateId)
{}

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal()
{
    // A live m_window means this object is already inside DoModal; going on would replace the
    // models the outer call is using.
    if (m_window) {
        return -1;
    }
    m_template = AfxFindDialogTemplate(m_templateId);
    CDialogPresenter* presenter = AfxGetDialogPresenter();
    if (!m_template || !presenter) {
        Sys.verbose("dialog %u cannot be shown: %s\n", m_templateId,
                    m_template ? "no dialog presenter is active" : "its template is not registered");
        m_template = nullptr;
        return -1;
    }

    m_window = std::make_unique<AfxWindowModel>(nullptr);
    m_window->text = m_template->caption ? m_template->caption : "";
    for (const AfxControlTemplate& control : m_template->controls) {
        m_window->children.push_back(std::make_unique<AfxWindowModel>(&control));
    }
    attach(*m_window);
    // Reset on each run, since the same object can be shown again and still holds the last run's
    // result and ended flag.
    m_result = -1;
    m_ended = false;

    // The windows go whatever way the dialog ends, exceptions included.
    struct Teardown
    {
        CDialog& dialog;
        ~Teardown()
        {
            dialog.m_window.reset();
            dialog.m_template = nullptr;
        }
    } teardown{*this};

    OnInitDialog();
    // OnInitDialog may already have called EndDialog; the presenter is then never entered and that
    // result is returned.
    if (!m_ended) {
        presenter->runModal(*this);
    }
    return m_result;
}

void CDialog::EndDialog(int result)
{
    m_result = result;
    m_ended = true;
}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    // The direction travels in the CDataExchange, so one DoDataExchange override serves both
    // loading and saving.
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

// The members are filled before the dialog ends, so the caller of DoModal finds the user's choices
// in them after the models are gone.
void CDialog::OnOK()
{
    if (!UpdateData(TRUE)) {
        return;
    }
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::DoDataExchange(CDataExchange*)
{}

// Answers null before DoModal, after EndDialog, and for a missing or disabled control, which gives
// the user* operations one common test.
AfxWindowModel* CDialog::usableControl(int id) const
{
    if (!m_window || m_ended) {
        return nullptr;
    }
    AfxWindowModel* control = m_window->findChild(id);
    return control && control->enabled ? control : nullptr;
}

bool CDialog::userClick(int id)
{
    // Null here may mean missing or disabled. The second findChild below tells them apart: a
    // disabled OK button refuses the click, while a dialog with no OK button still accepts IDOK.
    AfxWindowModel* control = usableControl(id);
    // OK and Cancel also come from the keyboard (Enter, Escape) in dialogs without such buttons.
    if (!control && !(m_window && !m_ended && !m_window->findChild(id) && (id == IDOK || id == IDCANCEL))) {
        return false;
    }
    if (control) {
        switch (control->source->kind) {
        case AfxControlKind::AutoRadioButton:
            for (AfxWindowModel* r : radioGroup(*m_window, indexOf(*m_window, id))) {
                r->check = r == control ? BST_CHECKED : BST_UNCHECKED;
            }
            break;
        case AfxControlKind::AutoCheckBox:
            control->check = control->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
            break;
        case AfxControlKind::PushButton:
        case AfxControlKind::DefPushButton:
        case AfxControlKind::RadioButton:
            break;
        default:
            return false;
        }
    }
    // The answer is ignored: a click that no handler takes still counts as done.
    OnCmdMsg(WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), nullptr);
    return true;
}

bool CDialog::userSelect(int id, int index)
{
    AfxWindowModel* control = usableControl(id);
    if (!control || control->source->kind != AfxControlKind::DropDownList || index < 0 ||
        index >= static_cast<int>(control->items.size())) {
        return false;
    }
    control->curSel = index;
    OnCmdMsg(WM_COMMAND, CBN_SELCHANGE, static_cast<UINT>(id), nullptr);
    return true;
}

bool CDialog::userSlide(int id, int pos)
{
    AfxWindowModel* control = usableControl(id);
    if (!control || control->source->kind != AfxControlKind::Slider) {
        return false;
    }
    // std::clamp needs its low bound not above its high one, so an inverted range collapses to
    // rangeMin. In a range of 0 to 100, 120 becomes 100.
    control->pos = std::clamp(pos, control->rangeMin, std::max(control->rangeMin, control->rangeMax));
    return true;
}

bool CDialog::userType(int id, const char* text)
{
    AfxWindowModel* control = usableControl(id);
    if (!control || control->source->kind != AfxControlKind::Edit) {
        return false;
    }
    control->text = text ? text : "";
    return true;
}

// Uses findChild instead of usableControl, so a disabled control can still show its tooltip.
std::optional<std::os> CDialog::userToolTip(int id)
{
    if (!m_window || m_ended || !m_window->toolTip) {
        return std::nullopt;
    }
    AfxWindowModel* control = m_window->findChild(id);
    if (!control) {
        return std::nullopt;
    }
    TOOLTIPTEXT request{};
    request.hdr.hwndFrom = m_window->toolTip->GetSafeHwnd();
    // The control is named by its handle, which TTF_IDISHWND announces. The sender id passed to
    // OnCmdMsg is 0, so the handler must be mapped with id 0.
    request.hdr.idFrom = reinterpret_cast<UINT_PTR>(control->handle());
    request.hdr.code = TTN_NEEDTEXT;
    request.uFlags = TTF_IDISHWND;
    if (!OnCmdMsg(WM_NOTIFY, TTN_NEEDTEXT, 0, &request.hdr)) {
        return std::nullopt;
    }
    // The handler may point lpszText at its own text or fill szText. The request starts zeroed, so
    // a handler that sets neither gives an empty string.
    return std::os(request.lpszText ? request.lpszText : request.szText);
}
