// Device contexts: the desktop's size, and paint contexts on OpenGL windows, where the renderer owns the pixels.

#include "wingdi.h"

#include "Win32_Video.h"
#include "Win32_WindowTable.h"

// Has no content because a device context handle serves only by its address.
struct HDC__
{
};

struct HGDIOBJ__
{
};

namespace {
// One static object stands for the desktop and every window alike, so a handle is checked by
// comparing addresses and releasing it frees nothing.
HDC screenContext()
{
    static HDC__ context;
    return &context;
}
} // namespace

HDC GetDC(HWND window)
{
    // Null and the desktop window are accepted too; a handle the window table does not know gets
    // null.
    return !window || window == GetDesktopWindow() || Win32_WindowTable::find(window) ? screenContext() : nullptr;
}

int ReleaseDC(HWND, HDC dc)
{
    return dc == screenContext() ? 1 : 0;
}

int GetDeviceCaps(HDC dc, int index)
{
    if (dc != screenContext()) {
        return 0;
    }
    int width = 0, height = 0;
    Win32_Video::desktopSize(width, height);
    switch (index) {
    case HORZRES:
        return width;
    case VERTRES:
        return height;
    case VREFRESH:
        return Win32_Video::refreshRate();
    default:
        return 0;
    }
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint)
{
    if (!paint || !Win32_WindowTable::find(window)) {
        return nullptr;
    }
    *paint = PAINTSTRUCT{};
    paint->hdc = screenContext();
    // Reports the whole client area as needing paint, whichever part changed.
    GetClientRect(window, &paint->rcPaint);
    return paint->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT*)
{
    return TRUE;
}

HGDIOBJ GetStockObject(int object)
{
    static HGDIOBJ__ blackBrush;
    return object == BLACK_BRUSH ? &blackBrush : nullptr;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    // Draws nothing and only answers whether the arguments were usable.
    return dc == screenContext() && rect && brush ? 1 : 0;
}
