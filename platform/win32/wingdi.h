#pragma once

// The little GDI the game window uses: the desktop's resolution and refresh rate, and paint contexts. Every window here
// is an OpenGL window whose pixels belong to the renderer, so filling draws nothing; the calls keep their results.

#include "windows.h"

constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int VREFRESH = 116;
constexpr int BLACK_BRUSH = 4;

struct PAINTSTRUCT
{
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

HDC GetDC(HWND window); // the desktop's for GetDesktopWindow()
int ReleaseDC(HWND window, HDC dc);
// HORZRES, VERTRES: the desktop's size in pixels; VREFRESH: its refresh rate in Hz, 0 when the display names none.
int GetDeviceCaps(HDC dc, int index);
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
HGDIOBJ GetStockObject(int object);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
