/*
 * Ties CWnd objects to two kinds of window: real ones, found through a map from handle to object,
 * and dialog models, whose own address serves as the handle. A real window's message enters at
 * AfxWndProc and passes through WindowProc and OnWndMsg to a message-map handler, or to
 * DefWindowProcA when no entry takes it. The message in progress sits in a shared record, from
 * which Default() forwards it. Models join a live set when built and leave it when destroyed, and
 * FromHandle consults that set before using a handle as a model.
 */
#include "CWnd.h"

#include "AfxCommonControls.h"
#include "CDialogPresenter.h"
#include "CWinApp.h"

#include "O_Exception.h"

#include <bit>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace {
// Every window that exists, so that a handle from a notification can be checked before it is used.
std::unordered_set<const AfxWindowModel*>& liveWindows()
{
    static std::unordered_set<const AfxWindowModel*> windows;
    return windows;
}

// The objects of the real windows made by CreateEx.
std::unordered_map<HWND, CWnd*>& permanentWindows()
{
    // CreateEx adds an entry once the window exists; OnNcDestroy or the object's destructor
    // removes it. Model handles are never entered here, which is how the code tells the two kinds
    // apart.
    static std::unordered_map<HWND, CWnd*> windows;
    return windows;
}

// The message the innermost window procedure is handling, for Default().
struct CurrentMessage
{
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

CurrentMessage& currentMessage()
{
    static CurrentMessage current;
    return current;
}
} // namespace

// These objects only carry the special handle values, so SetWindowPos can read insertAfter->m_hWnd
// alike for a marker and a window. HWND_TOP is null, so &wndTop and a null insertAfter make the
// same call.
const CWnd CWnd::wndTop(HWND_TOP);
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

AfxWindowModel::AfxWindowModel(const AfxControlTemplate* source_) : source(source_)
{
    // A dialog's own window has no template entry and keeps the defaults: id 0, empty text,
    // enabled.
    if (source) {
        id = source->id;
        text = source->text ? source->text : "";
        enabled = (source->style & WS_DISABLED) == 0;
    }
    liveWindows().insert(this);
}

AfxWindowModel::~AfxWindowModel()
{
    // Children go first, so each control detaches its objects and leaves the live set while its
    // parent still exists.
    children.clear();
    // Another window may have enabled tooltips later; its control then stays the thread's current
    // one.
    if (toolTip && AfxGetThreadState()->m_pToolTip == toolTip.get()) {
        AfxGetThreadState()->m_pToolTip = nullptr;
    }
    // The temporary object is destroyed after this body, as a member. With both pointers null its
    // destructor has nothing to undo and does not reach back into this model.
    for (CWnd* w : {attached, temporary.get()}) {
        if (w) {
            w->m_model = nullptr;
            w->m_hWnd = nullptr;
        }
    }
    liveWindows().erase(this);
}

// Searches direct children only; if two share an id, the first in template order is found.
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
    // A temporary object also points at the model without being its attached one, so it must not
    // clear another object's binding.
    if (m_model && m_model->attached == this) {
        m_model->attached = nullptr;
    }
    // Only a window registered by CreateEx is destroyed here, not a model's handle. The derived
    // part of the object is already gone, so messages sent meanwhile reach CWnd's own WindowProc
    // and PostNcDestroy rather than overrides.
    if (m_hWnd && FromHandlePermanent(m_hWnd) == this) {
        ::DestroyWindow(m_hWnd); // its WM_NCDESTROY detaches this object
        permanentWindows().erase(m_hWnd);
    }
}

CWnd* CWnd::FromHandlePermanent(HWND window)
{
    const auto it = permanentWindows().find(window);
    return it == permanentWindows().end() ? nullptr : it->second;
}

BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, void* parameter)
{
    assert(!m_hWnd && "one window per object");
    const HWND window =
        ::CreateWindowExA(exStyle, className, windowName, style, x, y, width, height, parent, menu, nullptr, parameter);
    if (!window) {
        return FALSE;
    }
    // The object is registered only after CreateWindowExA returns. Messages sent during creation
    // therefore find no object in AfxWndProc and get default processing.
    m_hWnd = window;
    permanentWindows()[window] = this;
    return TRUE;
}

// Answers FALSE for a model or a detached object. PostNcDestroy may delete this object during the
// call, so a caller must not assume it still exists afterwards.
BOOL CWnd::DestroyWindow()
{
    return m_hWnd && FromHandlePermanent(m_hWnd) == this && ::DestroyWindow(m_hWnd);
}

BOOL CWnd::ShowWindow(int show)
{
    return ::ShowWindow(m_hWnd, show);
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : nullptr, x, y, cx, cy, flags);
}

void CWnd::GetWindowRect(RECT* rect) const
{
    ::GetWindowRect(m_hWnd, rect);
}

void CWnd::GetClientRect(RECT* rect) const
{
    ::GetClientRect(m_hWnd, rect);
}

void CWnd::InvalidateRect(const RECT* rect, BOOL erase)
{
    ::InvalidateRect(m_hWnd, rect, erase);
}

BOOL CWnd::IsIconic() const
{
    return ::IsIconic(m_hWnd);
}

BOOL CWnd::SetForegroundWindow()
{
    return ::SetForegroundWindow(m_hWnd);
}

HICON CWnd::SetIcon(HICON icon, BOOL big)
{
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) {
        result = ::DefWindowProcA(m_hWnd, message, wParam, lParam);
    }
    // This comes after the handler and the default processing because both need m_hWnd, which
    // OnNcDestroy clears. The object may be deleted there, so only the local result is used
    // afterwards.
    if (message == WM_NCDESTROY) {
        OnNcDestroy();
    }
    return result;
}

LRESULT CWnd::Default()
{
    // The recorded values are forwarded, so a handler that changes its own arguments does not
    // change what the default processing sees.
    const CurrentMessage& m = currentMessage();
    return ::DefWindowProcA(m_hWnd, m.message, m.wParam, m.lParam);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // An accelerator has 1 in the high word, so the code is forced to 0 to route it like a menu
    // item. With wParam 0x00010065 and lParam 0, the code is 0 and the id 101; with a control's
    // handle in lParam, the code would be 1.
    const UINT code = lParam == 0 ? 0 : HIWORD(wParam);
    return OnCmdMsg(WM_COMMAND, code, LOWORD(wParam), nullptr);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_COMMAND) {
        return OnCommand(wParam, lParam);
    }
    if (message == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        return header && OnCmdMsg(WM_NOTIFY, header->code, static_cast<UINT>(header->idFrom), header);
    }
    const AFX_MSGMAP_ENTRY* entry = nullptr;
    // The walk runs from the object's own class towards its bases and stops at the first match, so
    // a derived class's entry hides a base entry for the same message.
    for (const AFX_MSGMAP* map = GetMessageMap(); map && !entry;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; ++e) {
            if (e->nMessage == message) {
                entry = e;
                break;
            }
        }
    }
    if (!entry) {
        return FALSE;
    }
    // Each entry's handler was stored with its signature's type cast away; the signature brings it back.
    switch (entry->nSig) {
    case AfxSig_vv:
        (this->*std::bit_cast<void (CWnd::*)()>(entry->pfn))();
        break;
    case AfxSig_vMMI:
        (this->*std::bit_cast<void (CWnd::*)(MINMAXINFO*)>(entry->pfn))(reinterpret_cast<MINMAXINFO*>(lParam));
        break;
    case AfxSig_vW:
        (this->*std::bit_cast<void (CWnd::*)(CWnd*)>(entry->pfn))(FromHandle(reinterpret_cast<HWND>(wParam)));
        break;
    // The SHORT casts keep the sign of coordinates left of or above the primary screen. For lParam
    // 0x0014FFF6 the point is (-10, 20); without the cast x would be 65526.
    case AfxSig_vwp:
        (this->*std::bit_cast<void (CWnd::*)(UINT, CPoint)>(entry->pfn))(
            static_cast<UINT>(wParam), CPoint(static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))));
        break;
    case AfxSig_vwl:
        (this->*std::bit_cast<void (CWnd::*)(UINT, LPARAM)>(entry->pfn))(static_cast<UINT>(wParam), lParam);
        break;
    // Of these signatures only this one returns a value; after the others the result stays at the
    // 0 WindowProc set.
    case AfxSig_bWww:
        *result = (this->*std::bit_cast<BOOL (CWnd::*)(CWnd*, UINT, UINT)>(entry->pfn))(
            FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam), HIWORD(lParam));
        break;
    case AfxSig_vbd:
        (this->*std::bit_cast<void (CWnd::*)(BOOL, DWORD)>(entry->pfn))(static_cast<BOOL>(wParam),
                                                                        static_cast<DWORD>(lParam));
        break;
    default:
        return FALSE;
    }
    return TRUE;
}

void CWnd::OnNcDestroy()
{
    // Closing the main window ends the program's message loop.
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        PostQuitMessage(0);
    }
    // The handle is the map's key, so the entry goes before m_hWnd is cleared. PostNcDestroy comes
    // last because it may delete the object.
    permanentWindows().erase(m_hWnd);
    m_hWnd = nullptr;
    PostNcDestroy();
}

void CWnd::OnGetMinMaxInfo(MINMAXINFO*)
{
    Default();
}

void CWnd::OnSetFocus(CWnd*)
{
    Default();
}

void CWnd::OnKillFocus(CWnd*)
{
    Default();
}

void CWnd::OnNcLButtonDblClk(UINT, CPoint)
{
    Default();
}

void CWnd::OnSysCommand(UINT, LPARAM)
{
    Default();
}

BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT)
{
    return static_cast<BOOL>(Default());
}

void CWnd::OnDestroy()
{
    Default();
}

void CWnd::OnClose()
{
    Default();
}

void CWnd::OnActivateApp(BOOL, DWORD)
{
    Default();
}

void CWnd::OnPaint()
{
    Default();
}

LRESULT AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* object = CWnd::FromHandlePermanent(window);
    if (!object) {
        return ::DefWindowProcA(window, message, wParam, lParam);
    }
    // A handler can cause further messages before it returns, for instance by destroying its
    // window. Saving the outer message and restoring it below lets a later Default() in that
    // handler forward its own message, not the nested one.
    const CurrentMessage outer = currentMessage();
    currentMessage() = CurrentMessage{message, wParam, lParam};
    LRESULT result = 0;
    try {
        result = object->WindowProc(message, wParam, lParam);
    } catch (CException* e) {
        MSG m{};
        m.hwnd = window;
        m.message = message;
        m.wParam = wParam;
        m.lParam = lParam;
        CWinApp* app = AfxGetApp();
        result = app ? app->ProcessWndProcException(e, &m) : 0;
    }
    currentMessage() = outer;
    return result;
}

const char* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon)
{
    static std::set<std::os> names; // registered for the rest of the program; the answers point into it
    char name[160];
    std::snprintf(name, sizeof name, "Afx:%s:%x:%p:%p:%p", program_invocation_short_name, classStyle,
                  static_cast<void*>(cursor), static_cast<void*>(background), static_cast<void*>(icon));
    // The name is built from the attributes, so equal attributes find the existing entry and
    // register nothing. Set elements do not move on insertion, so pointers returned earlier stay
    // valid.
    const auto [it, added] = names.insert(name);
    if (added) {
        WNDCLASSA windowClass{};
        windowClass.style = classStyle;
        windowClass.lpfnWndProc = &AfxWndProc;
        windowClass.hCursor = cursor;
        windowClass.hbrBackground = background;
        windowClass.hIcon = icon;
        windowClass.lpszClassName = it->c_str();
        RegisterClassA(&windowClass);
    }
    return it->c_str();
}

// The handle is copied so that EndPaint gets the one BeginPaint got, even if the CWnd is detached
// in between.
CPaintDC::CPaintDC(CWnd* window) : m_ps{}, m_window(window ? window->m_hWnd : nullptr)
{
    m_hDC = ::BeginPaint(m_window, &m_ps);
}

CPaintDC::~CPaintDC()
{
    ::EndPaint(m_window, &m_ps);
}

void CPaintDC::FillRect(const RECT* rect, HBRUSH brush)
{
    ::FillRect(m_hDC, rect, brush);
}

CWnd* CWnd::FromHandle(HWND window)
{
    if (CWnd* permanent = FromHandlePermanent(window)) {
        return permanent;
    }
    auto* model = reinterpret_cast<AfxWindowModel*>(window);
    // Until the live set confirms it, the cast pointer is only compared as an address and not
    // dereferenced.
    if (!window || !liveWindows().count(model)) {
        return nullptr;
    }
    if (model->attached) {
        return model->attached;
    }
    // Created on first request and then reused, so repeated lookups give the same object. The
    // model owns it, and callers must not keep it beyond the dialog.
    if (!model->temporary) {
        model->temporary = std::make_unique<CWnd>();
        model->temporary->m_model = model;
        model->temporary->m_hWnd = window;
    }
    return model->temporary.get();
}

void CWnd::attach(AfxWindowModel& window)
{
    // Both sides record the binding, so whichever is destroyed first can clear the other's
    // pointer.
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
    if (!m_model) {
        ::SetWindowTextA(m_hWnd, text);
        return;
    }
    m_model->text = text ? text : "";
}

int CWnd::GetWindowText(char* buffer, int maxCount) const
{
    if (!buffer || maxCount <= 0) {
        return 0;
    }
    const std::os& text = m_model ? m_model->text : std::os();
    // One place is reserved for the terminator: with maxCount 5 and a text of 8 characters, 4 are
    // copied, the terminator goes to index 4 and the answer is 4.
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
        // Buttons outside the range keep their state. With first 10, last 12 and check 11, 10 and
        // 12 are cleared and 11 is set; a check outside the range clears all three.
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
    if (!caption) {
        caption = AfxGetApp() ? AfxGetApp()->m_pszAppName : "";
    }
    CDialogPresenter* presenter = AfxGetDialogPresenter();
    if (!presenter) {
        // A model's handle is not a real window, so the plain message box gets no owner in that
        // case.
        return ::MessageBoxA(m_model ? nullptr : m_hWnd, text, caption, type);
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
    // Runs even when the control already exists, so enabling again makes this window's control the
    // thread's current one.
    AfxGetThreadState()->m_pToolTip = m_model->toolTip.get();
    return TRUE;
}
