#pragma once

// Windows, the message queue, the keyboard and the program's resources.
//
// A window is an SDL window created for OpenGL (so a Direct3D device can draw into it); its HWND is the
// SDL_Window*. Sizes are client sizes: the window manager draws any frame, so the frame metrics answer 1 and the
// caption 0. The message queue is fed from SDL's events each time it is asked: key presses, focus, close,
// exposure, size changes and mouse motion become the Windows messages below, merged in order with the messages
// posted here. Everything runs on the main thread.

#include "windows.h"

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);

inline const char* MAKEINTRESOURCEA(WORD id)
{
    return reinterpret_cast<const char*>(static_cast<ULONG_PTR>(id));
}
inline bool IS_INTRESOURCE(const char* name)
{
    return (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0;
}

struct WNDCLASSA
{
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
};

struct MSG
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time; // milliseconds of SDL's clock
    POINT pt;
    DWORD lPrivate; // key-downs: 0x100 | the Latin-1 character the key typed, for TranslateMessage
};

struct MINMAXINFO
{
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

struct KBDLLHOOKSTRUCT
{
    DWORD vkCode; // left and right modifier keys apart (VK_LSHIFT ...)
    DWORD scanCode;
    DWORD flags; // LLKHF_*
    DWORD time;
    ULONG_PTR dwExtraInfo;
};

struct ACCEL
{
    BYTE fVirt; // FVIRTKEY with FSHIFT, FCONTROL, FALT
    WORD key;
    WORD cmd;
};

// Window styles and class styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;

// Messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_KEYLAST = 0x0108;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_MOUSEMOVE = 0x0200;

// WM_SIZE kinds, WM_SYSCOMMAND commands (the low four bits are the system's own), hit-test codes, icon sizes.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_KEYMENU = 0xF100;
constexpr UINT SC_SCREENSAVE = 0xF140;
constexpr UINT HTCLIENT = 1;
constexpr UINT HTCAPTION = 2;
constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;

// Key data of WM_KEYDOWN and its kin: repeat count in bits 0-15, scan code in 16-23, and these bits.
constexpr LPARAM KF_EXTENDED_BIT = 1 << 24;
constexpr LPARAM KF_ALTDOWN_BIT = 1 << 29;
constexpr LPARAM KF_REPEAT_BIT = 1 << 30;
constexpr LPARAM KF_UP_BIT = LPARAM(1) << 31;

// Virtual keys; letters and digits are their upper-case characters ('A', '0').
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;
constexpr int VK_F1 = 0x70;
constexpr int VK_F2 = 0x71;
constexpr int VK_F4 = 0x73;
constexpr int VK_F5 = 0x74;
constexpr int VK_F7 = 0x76;
constexpr int VK_F8 = 0x77;
constexpr int VK_F9 = 0x78;
constexpr int VK_F10 = 0x79;
constexpr int VK_F11 = 0x7A;
constexpr int VK_F12 = 0x7B;
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;
constexpr int VK_LMENU = 0xA4;
constexpr int VK_RMENU = 0xA5;

// Windows.
#define HWND_TOP (reinterpret_cast<HWND>(static_cast<LONG_PTR>(0)))
#define HWND_BOTTOM (reinterpret_cast<HWND>(static_cast<LONG_PTR>(1)))
#define HWND_TOPMOST (reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(static_cast<LONG_PTR>(-2)))

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;

constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_ALLCHILDREN = 0x0080;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;

// Class names are matched without regard to case. Registering a name twice fails (0).
WORD RegisterClassA(const WNDCLASSA* windowClass);
// Top-level windows are SDL windows at (x, y) with the client size (w, h), hidden unless WS_VISIBLE. Null when
// the class is unknown or SDL has no video. No message is sent during creation.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y, int w, int h,
                     HWND parent, HMENU menu, HINSTANCE instance, void* parameter);
// Sends WM_DESTROY and WM_NCDESTROY, then drops the window and the messages still queued for it.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
BOOL ShowWindow(HWND window, int show); // answers whether it was visible before
BOOL SetWindowTextA(HWND window, const char* text);
// Without a window manager (SDL's offscreen driver) this also moves the input focus, as a desktop would.
BOOL SetForegroundWindow(HWND window);
// Only z-order, position, size and showing; full screen is the Direct3D device's business.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase); // queues one WM_PAINT
BOOL RedrawWindow(HWND window, const RECT* rect, void* region, UINT flags);
int GetSystemMetrics(int index);
HWND GetDesktopWindow();

// A top-level window of that class, first of this process, then of another running instance of the program
// for the same user (a stand-in window: SetForegroundWindow and ShowWindow(SW_RESTORE) on it ask that instance to
// raise and restore its own). Null when there is none.
HWND FindWindowA(const char* className, const char* title);
HWND GetLastActivePopup(HWND window); // the window itself: the game shows no owned pop-ups

// Resources are the program's own compiled-in tables (Win32_Resources.h). Null or 0 when absent.
HICON LoadIconA(HINSTANCE instance, const char* name);
HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
#define IDC_ARROW MAKEINTRESOURCEA(32512)
HCURSOR SetCursor(HCURSOR cursor); // null hides the mouse cursor; answers the previous one
HACCEL LoadAcceleratorsA(HINSTANCE instance, const char* name);
// For WM_KEYDOWN and WM_SYSKEYDOWN matching an entry, sends WM_COMMAND (command, 1) to the window and answers 1.
int TranslateAcceleratorA(HWND window, HACCEL accelerators, MSG* message);
int LoadStringA(HINSTANCE instance, UINT id, char* buffer, int size);

// The message queue. PeekMessageA never waits; a filter of 0, 0 takes every message, and a window filter takes
// that window's messages. WM_QUIT comes in posting order and ends the frame loop before later messages.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT remove);
BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax); // waits; 0 for WM_QUIT
// Posts WM_CHAR (WM_SYSCHAR for system keys) after a key-down that typed a character.
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageA(const MSG* message);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Closing: WM_SYSCOMMAND SC_CLOSE sends WM_CLOSE, WM_CLOSE destroys the window, Alt+F4 sends SC_CLOSE; WM_SETICON
// sets the window's icon. Everything else is left alone and answers 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Message boxes block until answered. They are written to standard error, and shown as SDL message boxes in a
// desktop session; without one, a box with a Cancel button answers IDCANCEL and any other IDOK.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

// Keyboard hooks. A low-level hook (WH_KEYBOARD_LL) sees every key event of the program's windows before it
// becomes a message; answering non-zero swallows the key. On this system keys outside the program never reach
// it; while a hook would swallow Alt+Tab the focused window grabs the keyboard, so that desktop shortcuts come to
// the hook rather than the window manager (the hook is asked with LLKHF_INJECTED set).
constexpr int WH_KEYBOARD_LL = 13;
// A thread hook (WH_KEYBOARD, for the calling thread) sees each key message as it is dispatched: wParam the virtual
// key, lParam the key data. Its answer is not used.
constexpr int WH_KEYBOARD = 2;
constexpr int HC_ACTION = 0;
constexpr DWORD LLKHF_EXTENDED = 0x01;
constexpr DWORD LLKHF_INJECTED = 0x10;
constexpr DWORD LLKHF_ALTDOWN = 0x20;
constexpr DWORD LLKHF_UP = 0x80;
HHOOK SetWindowsHookExA(int type, HOOKPROC procedure, HINSTANCE instance, DWORD threadId);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
BOOL UnhookWindowsHookEx(HHOOK hook);
// Negative while the key is held, from the key events the queue has taken; all keys are up after focus is lost.
SHORT GetAsyncKeyState(int virtualKey);
SHORT GetKeyState(int virtualKey);
// Every virtual key's state, the high bit set while held.
BOOL GetKeyboardState(BYTE* state);
// The character the key types: while its key-down is dispatched, the one the keyboard reported for it (1, in
// *out); 0 for any other key.
int ToAscii(UINT virtualKey, UINT scanCode, const BYTE* keyState, WORD* out, UINT flags);
// The window that has the keyboard focus; null when none of ours has it.
HWND GetFocus();
// The key's name from its key data: the scan code in bits 16 to 23, the extended flag in bit 24. Copies at most
// size - 1 characters, terminated; returns their count, 0 for a key without a name.
int GetKeyNameTextA(LONG keyData, char* buffer, int size);
// Scan code to virtual key (extended codes as 0xE0xx); _EX keeps the left and right modifiers apart. 0 for a code
// no key has. The other mapping types are not offered.
constexpr UINT MAPVK_VSC_TO_VK = 1;
constexpr UINT MAPVK_VSC_TO_VK_EX = 3;
UINT MapVirtualKeyA(UINT code, UINT mapType);

constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;
