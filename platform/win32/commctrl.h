#pragma once

// The tooltip structures and codes of the common controls.

#include "windows.h"

constexpr UINT TTN_NEEDTEXT = static_cast<UINT>(-520);
constexpr UINT TTF_IDISHWND = 0x0001;
constexpr DWORD TTDT_AUTOPOP = 2;

// A tooltip text request: hdr.idFrom is the control's window when uFlags has TTF_IDISHWND. The answer points
// lpszText at text that outlives the request, or fills szText.
struct TOOLTIPTEXT
{
    NMHDR hdr;
    char* lpszText;
    char szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
};
