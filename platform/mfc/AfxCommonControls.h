#pragma once

// The common controls the dialogs use: track-bar sliders and the tooltip control.

#include "CWnd.h"

#include <commctrl.h>

class CSliderCtrl : public CWnd
{
public:
    void SetRange(int minimum, int maximum, BOOL redraw = FALSE);
    void SetLineSize(int size);
    void SetPageSize(int size);
    void SetPos(int position); // held inside the range
    int GetPos() const;
    int GetRangeMin() const;
    int GetRangeMax() const;
};

// Not bound to a window model: the thread has one while a window shows tooltips; presenters read its settings.
class CToolTipCtrl : public CWnd
{
public:
    int SetMaxTipWidth(int width); // pixels; answers the previous width (-1: none)
    int GetMaxTipWidth() const { return m_maxTipWidth; }
    void SetDelayTime(DWORD duration, int time); // milliseconds; only TTDT_AUTOPOP is kept
    int GetDelayTime(DWORD duration) const;

private:
    int m_maxTipWidth = -1;
    int m_autoPop = 5000;
};
