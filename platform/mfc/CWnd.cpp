#include "CWnd.h"

#include "AfxCommonControls.h"
#include "CDialogPresenter.h"
#include "CWinApp.h"

#include <cassert>
#include <cstring>
#include <unordered_set>

namespace {
// Every window that exists, so that a handle from a notification can be checked before it is used.
std::unordered_set<const AfxWindowModel*>& liveWindows()
{
    static std::unordered_set<const AfxWindowModel*> windows;
    return windows;
}
} // namespace

AfxWindowModel::AfxWindowModel(const AfxControlTemplate* source_) : source(source_)
{
    if (source) {
        id = source->id;
        text = source->text ? source->text : "";
        enabled = (source->style & WS_DISABLED) == 0;
    }
    liveWindows().insert(this);
}

AfxWindowModel::~AfxWindowModel()
{
    children.clear();
    if (toolTip && AfxGetThreadState()->m_pToolTip == toolTip.get()) {
        AfxGetThreadState()->m_pToolTip = nullptr;
    }
    for (CWnd* w : {attached, temporary.get()}) {
        if (w) {
            w->m_model = nullptr;
            w->m_hWnd = nullptr;
        }
    }
    liveWindows().erase(this);
}

AfxWindowModel* AfxWindowModel::findChild(int childId) const
{
    for (const std::unique_ptr<AfxWindowModel>& c : children) {
        if (c->id == childId) {
            return c.get();
        }
    }
    return nullptr;
}

AFX_THREAD_STATE* AfxGetThreadState()
{
    thread_local AFX_THREAD_STATE state;
    return &state;
}

CWnd::~CWnd()
{
    if (m_model && m_model->attached == this) {
        m_model->attached = nullptr;
    }
}

CWnd* CWnd::FromHandle(HWND window)
{
    auto* model = reinterpret_cast<AfxWindowModel*>(window);
    if (!window || !liveWindows().count(model)) {
        return nullptr;
    }
    if (model->attached) {
        return model->attached;
    }
    if (!model->temporary) {
        model->temporary = std::make_unique<CWnd>();
        model->temporary->m_model = model;
        model->temporary->m_hWnd = window;
    }
    return model->temporary.get();
}

void CWnd::attach(AfxWindowModel& window)
{
    assert(!m_model && !window.attached);
    window.attached = this;
    m_model = &window;
    m_hWnd = window.handle();
}

int CWnd::GetDlgCtrlID() const
{
    return m_model ? m_model->id : 0;
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    assert(m_model);
    const BOOL wasDisabled = !m_model->enabled;
    m_model->enabled = enable != FALSE;
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const
{
    return m_model && m_model->enabled;
}

void CWnd::SetWindowText(const char* text)
{
    assert(m_model);
    m_model->text = text ? text : "";
}

int CWnd::GetWindowText(char* buffer, int maxCount) const
{
    if (!buffer || maxCount <= 0) {
        return 0;
    }
    const std::os& text = m_model ? m_model->text : std::os();
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(maxCount - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

int CWnd::GetWindowTextLength() const
{
    return m_model ? static_cast<int>(m_model->text.size()) : 0;
}

CWnd* CWnd::GetDlgItem(int id) const
{
    AfxWindowModel* child = m_model ? m_model->findChild(id) : nullptr;
    return child ? FromHandle(child->handle()) : nullptr;
}

void CWnd::SetDlgItemText(int id, const char* text)
{
    CWnd* item = GetDlgItem(id);
    assert(item);
    item->SetWindowText(text);
}

void CWnd::CheckDlgButton(int id, UINT check)
{
    CWnd* item = GetDlgItem(id);
    assert(item);
    item->m_model->check = check;
}

void CWnd::CheckRadioButton(int first, int last, int check)
{
    assert(m_model);
    for (const std::unique_ptr<AfxWindowModel>& c : m_model->children) {
        if (c->id >= first && c->id <= last) {
            c->check = c->id == check ? BST_CHECKED : BST_UNCHECKED;
        }
    }
}

UINT CWnd::IsDlgButtonChecked(int id) const
{
    const AfxWindowModel* child = m_model ? m_model->findChild(id) : nullptr;
    return child ? child->check : BST_UNCHECKED;
}

int CWnd::MessageBox(const char* text, const char* caption, UINT type)
{
    CDialogPresenter* presenter = AfxGetDialogPresenter();
    if (!presenter) {
        return 0;
    }
    if (!caption) {
        caption = AfxGetApp() ? AfxGetApp()->m_pszAppName : "";
    }
    return presenter->messageBox(this, text ? text : "", caption, type);
}

BOOL CWnd::EnableToolTips(BOOL enable)
{
    assert(m_model);
    if (!enable) {
        m_model->toolTip.reset();
        return TRUE;
    }
    if (!m_model->toolTip) {
        m_model->toolTip = std::make_unique<CToolTipCtrl>();
    }
    AfxGetThreadState()->m_pToolTip = m_model->toolTip.get();
    return TRUE;
}
