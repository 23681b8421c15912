// Windows: classes, creation and destruction, placement, the default window procedure, and the single-instance
// link between two starts of the program.

#include "Win32_WindowTable.h"

#include "Win32_InstanceLink.h"
#include "Win32_MessageQueue.h"
#include "Win32_ResourceTable.h"
#include "Win32_Video.h"

#include "O_Compat.h"
#include "O_Memory.h"
#include "O_System.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <map>
#include <utility>

namespace {
struct WindowClass
{
    // The name as it was registered, with its case kept. The map key is the lower-cased form, and
    // windows copy this one.
    std::os name;
    WNDPROC procedure;
};

std::map<std::os, WindowClass>& classes() // keyed by the lower-cased name
{
    static std::map<std::os, WindowClass> table;
    return table;
}

// Folds ASCII letters only, so "MainWnd" and "MAINWND" share the key "mainwnd". Null becomes the
// empty key.
std::os lowerCase(const char* name)
{
    std::os key = name ? name : "";
    for (char& c : key) {
        c = static_cast<char>(o_asciiLower(static_cast<unsigned char>(c)));
    }
    return key;
}

// Owns the records. They are held by pointer so that a Win32_Window* from find() stays good when
// the vector grows or another window is removed; it ends with its own window.
std::vector<std::unique_ptr<Win32_Window>>& windowList()
{
    static std::vector<std::unique_ptr<Win32_Window>> list;
    return list;
}

// One link per class with windows, kept while the class has any.
struct ClassLink
{
    std::unique_ptr<Win32_InstanceLink> link;
    // Live windows of the class. linkClass and unlinkClass keep the count, and the entry goes when
    // it reaches 0.
    int windows = 0;
};

std::map<std::os, ClassLink>& classLinks()
{
    static std::map<std::os, ClassLink> links;
    return links;
}

// What stands for another instance's window of a class.
struct ProxyWindow
{
    // The lower-cased class key, as FindWindowA stores it and Win32_InstanceLink::send receives
    // it.
    std::os className;
};

// Keyed by the lower-cased class name. Entries are not removed, so a proxy handle that FindWindowA
// gave out remains recognisable until the process ends.
std::map<std::os, std::unique_ptr<ProxyWindow>>& proxies()
{
    static std::map<std::os, std::unique_ptr<ProxyWindow>> table;
    return table;
}

// Compares addresses without following the handle, so any HWND value may be passed in.
const ProxyWindow* proxyOf(HWND window)
{
    for (const auto& [key, proxy] : proxies()) {
        if (reinterpret_cast<HWND>(proxy.get()) == window) {
            return proxy.get();
        }
    }
    return nullptr;
}

HWND desktopWindow()
{
    // Only the address of this byte matters: it is distinct from that of any window or proxy, so
    // it can serve as a handle.
    static char desktop;
    return reinterpret_cast<HWND>(&desktop);
}

// Expects a live window of this process. With no window manager nobody would answer a raise
// request with a focus change, so the message queue moves the focus itself.
void activate(HWND window)
{
    if (Win32_Video::hasWindowManager()) {
        SDL_RaiseWindow(win32_sdlWindow(window));
    } else {
        Win32_MessageQueue::instance().moveFocus(window);
    }
}

// Another start of the program asked for this class's window.
void answerInstance(const std::os& className, char command)
{
    // The first shown window of the class in creation order answers, and the search stops there.
    // Hidden windows are passed over. The name passed in is already lower-cased, so the window's
    // own name has to be folded before comparing.
    for (const std::unique_ptr<Win32_Window>& w : windowList()) {
        if (lowerCase(w->className.c_str()) != className || !(SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN)) {
            continue;
        }
        // Both commands restore a minimised window; kRaise also activates it, and that comes after
        // the restore.
        if (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MINIMIZED) {
            SDL_RestoreWindow(w->sdl);
        }
        if (command == Win32_InstanceLink::kRaise) {
            activate(w->handle);
        }
        return;
    }
}

void linkClass(const std::os& className)
{
    ClassLink& entry = classLinks()[className];
    // The first window of the class opens the link, and later ones only raise the count. The
    // callback captures the name by value because it outlives this call.
    if (entry.windows++ == 0) {
        entry.link = std::make_unique<Win32_InstanceLink>(
            className, [className](char command) { answerInstance(className, command); });
    }
}

void unlinkClass(const std::os& className)
{
    const auto it = classLinks().find(className);
    // Has to be called once for each linkClass call. When the last window goes, erasing the entry
    // destroys the link with it.
    if (it != classLinks().end() && --it->second.windows == 0) {
        classLinks().erase(it);
    }
}

void setIcon(Win32_Window& w, HICON icon)
{
    // With no icon or no pixels, the window keeps the icon it has.
    if (!icon || icon->pixels.empty()) {
        return;
    }
    // The surface borrows the icon's pixels instead of copying them. Its row length is four bytes
    // a pixel, so a 32-pixel icon has rows of 128 bytes. SDL takes its own copy in
    // SDL_SetWindowIcon, which is why the surface can be freed straight after.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon->pixels.data(), icon->size, icon->size, 32,
                                                              icon->size * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface) {
        SDL_SetWindowIcon(w.sdl, surface);
        SDL_FreeSurface(surface);
    }
}
} // namespace

// Compares the handle without following it, so stale, proxy and desktop handles simply give null.
Win32_Window* Win32_WindowTable::find(HWND window)
{
    for (const std::unique_ptr<Win32_Window>& w : windowList()) {
        if (w->handle == window) {
            return w.get();
        }
    }
    return nullptr;
}

HWND Win32_WindowTable::fromSdlId(std::uint32_t windowId)
{
    if (windowId == 0) {
        return nullptr;
    }
    // SDL may know windows that were not created through CreateWindowExA; find() filters those
    // out.
    const HWND window = reinterpret_cast<HWND>(SDL_GetWindowFromID(windowId));
    return find(window) ? window : nullptr;
}

std::vector<HWND> Win32_WindowTable::windows()
{
    // The handles are copied, so the caller's list stays intact when windows come and go, though a
    // handle in it may then be dead.
    std::vector<HWND> handles;
    for (const std::unique_ptr<Win32_Window>& w : windowList()) {
        handles.push_back(w->handle);
    }
    return handles;
}

void Win32_WindowTable::pollInstanceLinks()
{
    for (auto& [name, entry] : classLinks()) {
        // The link is not null here: linkClass makes it along with the entry, and unlinkClass
        // removes both together.
        entry.link->poll();
    }
}

WORD RegisterClassA(const WNDCLASSA* windowClass)
{
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) {
        return 0;
    }
    const auto [it, added] = classes().emplace(lowerCase(windowClass->lpszClassName),
                                               WindowClass{windowClass->lpszClassName, windowClass->lpfnWndProc});
    // A name already registered, in whatever case, keeps its first procedure and gives 0.
    // Otherwise the table's new size makes the atom: 0xC001 for the first class, 0xC002 for the
    // second. Classes are not removed, so no atom comes up twice.
    return added ? static_cast<WORD>(0xC000 + classes().size()) : 0;
}

HWND CreateWindowExA(DWORD, const char* className, const char* title, DWORD style, int x, int y, int w, int h,
                     HWND parent, HMENU, HINSTANCE, void*)
{
    const auto it = classes().find(lowerCase(className));
    // Fails for an unregistered class, a child style or a parent, before SDL is started.
    if (it == classes().end() || (style & WS_CHILD) || parent) {
        return nullptr;
    }
    SDL_Window* sdl = nullptr;
    {
        // Starting the video system loads the system's display libraries, which keep some of what they allocate
        // until the process ends.
        const O_MemoryForeignScope foreign;
        // Only top-level windows: nothing in the program makes child windows of its own.
        if (!Win32_Video::start()) {
            return nullptr;
        }
        // Without OpenGL: a window gets it from the render driver that draws through it (the graphics driver and
        // its shader compiler are loaded then), so that drivers which draw nothing never load them.
        sdl = SDL_CreateWindow(title ? title : "", x, y, std::max(w, 1), std::max(h, 1), SDL_WINDOW_HIDDEN);
    }
    if (!sdl) {
        Sys.verbose("Window \"%s\" could not be made: %s\n", title ? title : "", SDL_GetError());
        return nullptr;
    }
    auto record = std::make_unique<Win32_Window>();
    record->handle = reinterpret_cast<HWND>(sdl);
    record->sdl = sdl;
    record->className = it->second.name;
    record->procedure = it->second.procedure;
    record->style = style;
    // Saved now, because the record is moved into the list on the next line.
    const HWND window = record->handle;
    // The record must be listed before ShowWindow runs, since ShowWindow and SendMessageA find the
    // window through the table.
    windowList().push_back(std::move(record));
    linkClass(it->first);
    if (style & WS_VISIBLE) {
        ShowWindow(window, SW_SHOW);
    }
    return window;
}

BOOL DestroyWindow(HWND window)
{
    Win32_Window* w = Win32_WindowTable::find(window);
    if (!w || w->destroying) {
        return FALSE;
    }
    // Set before the messages go out, so a DestroyWindow call from the window's own procedure
    // returns FALSE instead of starting over. FindWindowA skips the window from here on too.
    w->destroying = true;
    // Both messages are sent while the record is still listed, because SendMessageA takes the
    // procedure from it.
    SendMessageA(window, WM_DESTROY, 0, 0);
    SendMessageA(window, WM_NCDESTROY, 0, 0);
    Win32_MessageQueue::instance().forgetWindow(window);
    std::vector<std::unique_ptr<Win32_Window>>& list = windowList();
    // The position is looked up after the messages, as the procedure may have made or destroyed
    // other windows and shifted the list.
    const auto it = std::find_if(list.begin(), list.end(), [window](const auto& r) { return r->handle == window; });
    // Ownership moves out of the list first: the class name and the SDL window are still needed
    // after the erase.
    std::unique_ptr<Win32_Window> record = std::move(*it);
    list.erase(it);
    unlinkClass(lowerCase(record->className.c_str()));
    // Destroyed last, when the table no longer leads to it, so find() does not hand out a dead SDL
    // window.
    SDL_DestroyWindow(record->sdl);
    return TRUE;
}

BOOL IsWindow(HWND window)
{
    // True for handles without a record as well, namely proxies and the desktop. Functions that
    // need a record still have to call find().
    return window && (Win32_WindowTable::find(window) || proxyOf(window) || window == desktopWindow());
}

BOOL IsWindowVisible(HWND window)
{
    const Win32_Window* w = Win32_WindowTable::find(window);
    return w && (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN) != 0;
}

BOOL IsIconic(HWND window)
{
    const Win32_Window* w = Win32_WindowTable::find(window);
    // SDL's flag covers desktops with a window manager, and the record's own flag covers the
    // drivers without one.
    return w && ((SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MINIMIZED) != 0 || w->minimisedWithoutManager);
}

BOOL ShowWindow(HWND window, int show)
{
    if (const ProxyWindow* proxy = proxyOf(window)) {
        // Another instance's window can only be asked to restore. Other show commands send nothing
        // and still return TRUE.
        if (show == SW_RESTORE || show == SW_SHOWNORMAL) {
            Win32_InstanceLink::send(proxy->className, Win32_InstanceLink::kRestore);
        }
        return TRUE;
    }
    Win32_Window* w = Win32_WindowTable::find(window);
    if (!w) {
        return FALSE;
    }
    // Read before anything changes: as on Windows, the result is the earlier visibility and not
    // success.
    const bool wasVisible = (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN) != 0;
    switch (show) {
    case SW_HIDE:
        SDL_HideWindow(w->sdl);
        // Without a window manager nothing else would take the focus away from a window that is
        // now hidden.
        if (!Win32_Video::hasWindowManager() && Win32_MessageQueue::instance().focus() == window) {
            Win32_MessageQueue::instance().moveFocus(nullptr);
        }
        break;
    case SW_MINIMIZE:
        SDL_MinimizeWindow(w->sdl);
        w->minimisedWithoutManager = !Win32_Video::hasWindowManager();
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        // Tested first because SDL_RestoreWindow would also bring a maximised window back to its
        // normal size.
        if (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MINIMIZED) {
            SDL_RestoreWindow(w->sdl);
        }
        w->minimisedWithoutManager = false;
        SDL_ShowWindow(w->sdl);
        activate(window);
        break;
    // SW_SHOW, which CreateWindowExA uses for WS_VISIBLE, comes here: shown and activated, but not
    // restored.
    default:
        SDL_ShowWindow(w->sdl);
        activate(window);
        break;
    }
    return wasVisible;
}

BOOL SetWindowTextA(HWND window, const char* text)
{
    const Win32_Window* w = Win32_WindowTable::find(window);
    if (!w) {
        return FALSE;
    }
    SDL_SetWindowTitle(w->sdl, text ? text : "");
    return TRUE;
}

BOOL SetForegroundWindow(HWND window)
{
    if (const ProxyWindow* proxy = proxyOf(window)) {
        // For a proxy the result is that of sending the request; the other process does the
        // raising in answerInstance.
        return Win32_InstanceLink::send(proxy->className, Win32_InstanceLink::kRaise);
    }
    if (!Win32_WindowTable::find(window)) {
        return FALSE;
    }
    activate(window);
    return TRUE;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    Win32_Window* w = Win32_WindowTable::find(window);
    if (!w) {
        return FALSE;
    }
    // The SWP_NO... flags switch parts off, so with flags of 0 the window is moved, resized and
    // reordered.
    if (!(flags & SWP_NOMOVE)) {
        SDL_SetWindowPosition(w->sdl, x, y);
    }
    if (!(flags & SWP_NOSIZE)) {
        // SDL refuses sizes below 1, so a width of 0 becomes 1.
        SDL_SetWindowSize(w->sdl, std::max(cx, 1), std::max(cy, 1));
    }
    if (!(flags & SWP_NOZORDER)) {
        // Windows has a bottom; a desktop here only has "always on top" or not.
        const bool topMost = insertAfter == HWND_TOPMOST || (w->topMost && insertAfter == HWND_TOP);
        // HWND_TOPMOST turns the state on, HWND_TOP leaves it as it was, and other values turn it
        // off. SDL is called on a change only.
        if (topMost != w->topMost) {
            w->topMost = topMost;
            SDL_SetWindowAlwaysOnTop(w->sdl, topMost ? SDL_TRUE : SDL_FALSE);
        }
    }
    if (flags & SWP_HIDEWINDOW) {
        ShowWindow(window, SW_HIDE);
    } else if (flags & SWP_SHOWWINDOW) {
        // Goes straight to SDL, because ShowWindow would activate the window even when
        // SWP_NOACTIVATE is given. If both show and hide are asked for, hide wins.
        SDL_ShowWindow(w->sdl);
    }
    const bool raised = !(flags & SWP_NOZORDER) && insertAfter != HWND_BOTTOM;
    // The shown flag is read after the show or hide step, so a window shown by this same call can
    // be activated. With SWP_NOZORDER or HWND_BOTTOM the focus stays where it is.
    if (raised && !(flags & SWP_NOACTIVATE) && (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN)) {
        activate(window);
    }
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect)
{
    const Win32_Window* w = Win32_WindowTable::find(window);
    if (!w || !rect) {
        return FALSE;
    }
    // The right and bottom edges lie just past the window: at 100, 50 with a size of 640 x 480
    // they are 740 and 530. SDL's position and size leave out the frame.
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(w->sdl, &x, &y);
    SDL_GetWindowSize(w->sdl, &width, &height);
    *rect = RECT{x, y, x + width, y + height};
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect)
{
    const Win32_Window* w = Win32_WindowTable::find(window);
    if (!w || !rect) {
        return FALSE;
    }
    int width = 0, height = 0;
    SDL_GetWindowSize(w->sdl, &width, &height);
    *rect = RECT{0, 0, width, height};
    return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point)
{
    // Any SDL window will do: the Direct3D stand-in's test windows are not made here.
    if (!window || !point || proxyOf(window) || window == desktopWindow()) {
        return FALSE;
    }
    // Shifts the point in place: 5, 5 in a window at 100, 50 becomes 105, 55.
    int x = 0, y = 0;
    SDL_GetWindowPosition(win32_sdlWindow(window), &x, &y);
    point->x += x;
    point->y += y;
    return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT*, BOOL)
{
    if (!Win32_WindowTable::find(window)) {
        return FALSE;
    }
    // The rectangle is ignored and the paint is posted to the queue, so the procedure is not
    // called from here.
    Win32_MessageQueue::instance().postPaint(window);
    return TRUE;
}

BOOL RedrawWindow(HWND window, const RECT*, void*, UINT)
{
    // The desktop redraws itself; a window of ours gets its paint message.
    if (window == desktopWindow()) {
        return TRUE;
    }
    return InvalidateRect(window, nullptr, FALSE);
}

int GetSystemMetrics(int index)
{
    int width = 0, height = 0;
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN:
        Win32_Video::desktopSize(width, height);
        return index == SM_CXSCREEN ? width : height;
    case SM_CXFULLSCREEN:
    case SM_CYFULLSCREEN:
        // The work area leaves out panels, so these two can be smaller than the SM_CXSCREEN and
        // SM_CYSCREEN values.
        Win32_Video::workArea(width, height);
        return index == SM_CXFULLSCREEN ? width : height;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 1; // with no caption, the game's frame computation gives 0: SDL sizes are client sizes
    default:
        return 0;
    }
}

HWND GetDesktopWindow()
{
    return desktopWindow();
}

HWND FindWindowA(const char* className, const char*)
{
    // The title is ignored and the class alone decides. This process's own windows are tried
    // first, so another instance is asked only when none of them matches.
    const std::os key = lowerCase(className);
    for (const std::unique_ptr<Win32_Window>& w : windowList()) {
        if (lowerCase(w->className.c_str()) == key && !w->destroying) {
            return w->handle;
        }
    }
    if (!Win32_InstanceLink::isAnswering(key)) {
        return nullptr;
    }
    // One proxy for each class, reused, so repeated searches return the same handle.
    std::unique_ptr<ProxyWindow>& proxy = proxies()[key];
    if (!proxy) {
        proxy = std::make_unique<ProxyWindow>(ProxyWindow{key});
    }
    return reinterpret_cast<HWND>(proxy.get());
}

HWND GetLastActivePopup(HWND window)
{
    // CreateWindowExA refuses parents, so no window made there owns a popup, and the window itself
    // is the answer, as on Windows.
    return window;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    // Begins as the arrow, so the first call returns the arrow as the previous cursor.
    static HCURSOR current = Win32_ResourceTable::arrowCursor();
    const HCURSOR previous = current;
    current = cursor;
    // Before video runs, only the handle is remembered. A null cursor hides the pointer; any other
    // shows it, without changing its shape.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_ShowCursor(cursor ? SDL_ENABLE : SDL_DISABLE);
    }
    return previous;
}

int TranslateAcceleratorA(HWND window, HACCEL accelerators, MSG* message)
{
    if (!accelerators || !message || (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN)) {
        return 0;
    }
    // Alt comes from the message itself, while Shift and Control come from the key state, whose
    // sign bit means held down.
    const bool alt = (message->lParam & KF_ALTDOWN_BIT) != 0;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    for (const ACCEL& a : accelerators->entries) {
        // The modifiers must match exactly: an entry for Alt+Enter does not fire on
        // Alt+Shift+Enter. Entries without FVIRTKEY are passed over.
        if ((a.fVirt & FVIRTKEY) && a.key == message->wParam && ((a.fVirt & FALT) != 0) == alt &&
            ((a.fVirt & FSHIFT) != 0) == shift && ((a.fVirt & FCONTROL) != 0) == control) {
            // The 1 in the high word marks an accelerator, so command 32771 (0x8003) arrives as
            // 0x18003. The command is handled before this returns, and the result 1 tells the
            // caller that the key is used up.
            SendMessageA(window, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
            return 1;
        }
    }
    return 0;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const Win32_Window* w = Win32_WindowTable::find(window);
    // Calls the procedure directly, past the queue. The record is not touched afterwards, because
    // the procedure may have destroyed the window. Handles without a record give 0.
    return w ? w->procedure(window, message, wParam, lParam) : 0;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Win32_Window* w = Win32_WindowTable::find(window);
    if (!w) {
        return 0;
    }
    switch (message) {
    case WM_SYSCOMMAND:
        // Windows keeps the low four bits of a system command for itself, so they are masked off
        // before comparing.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            SendMessageA(window, WM_CLOSE, 0, 0);
        }
        return 0;
    case WM_CLOSE:
        // A procedure that handles WM_CLOSE itself, and does not pass it on, keeps its window
        // open.
        DestroyWindow(window);
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+F4 takes the long way, through WM_SYSCOMMAND and WM_CLOSE to DestroyWindow. Each
        // step goes through the window's own procedure, which can stop it. The window may be gone
        // on return, so w must not be used after this.
        if (wParam == VK_F4 && (lParam & KF_ALTDOWN_BIT)) {
            SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
    case WM_SETICON: {
        HICON& slot = wParam == ICON_BIG ? w->bigIcon : w->smallIcon;
        // The record keeps the handle, not a copy of the icon, and the sender gets back the one it
        // replaces. With both icons set, clearing the big one brings up the small one.
        const HICON previous = std::exchange(slot, reinterpret_cast<HICON>(lParam));
        // One icon per SDL window: the big one, or the small one while there is no big one.
        setIcon(*w, w->bigIcon ? w->bigIcon : w->smallIcon);
        return reinterpret_cast<LRESULT>(previous);
    }
    default:
        return 0;
    }
}
