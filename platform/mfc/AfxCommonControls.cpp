/*
 * Slider calls work on the window model bound to the control, while the tooltip settings live in
 * the control object itself. Slider setters need that model; the getters answer 0 without one.
 */
#include "AfxCommonControls.h"

#include <algorithm>
#include <cassert>

void CSliderCtrl::SetRange(int minimum, int maximum, BOOL)
{
    assert(model());
    model()->rangeMin = minimum;
    model()->rangeMax = maximum;
    // Pulls the old position into the new range. The inner max keeps clamp's bounds ordered when
    // maximum is below minimum: 10 to 5 gives position 10.
    model()->pos = std::clamp(model()->pos, minimum, std::max(minimum, maximum));
}

void CSliderCtrl::SetLineSize(int size)
{
    assert(model());
    model()->lineSize = size;
}

void CSliderCtrl::SetPageSize(int size)
{
    assert(model());
    model()->pageSize = size;
}

void CSliderCtrl::SetPos(int position)
{
    assert(model());
    model()->pos = std::clamp(position, model()->rangeMin, std::max(model()->rangeMin, model()->rangeMax));
}

int CSliderCtrl::GetPos() const
{
    return model() ? model()->pos : 0;
}

int CSliderCtrl::GetRangeMin() const
{
    return model() ? model()->rangeMin : 0;
}

int CSliderCtrl::GetRangeMax() const
{
    return model() ? model()->rangeMax : 0;
}

int CToolTipCtrl::SetMaxTipWidth(int width)
{
    const int previous = m_maxTipWidth;
    m_maxTipWidth = width;
    return previous;
}

void CToolTipCtrl::SetDelayTime(DWORD duration, int time)
{
    if (duration == TTDT_AUTOPOP) {
        m_autoPop = time;
    }
}

int CToolTipCtrl::GetDelayTime(DWORD duration) const
{
    return duration == TTDT_AUTOPOP ? m_autoPop : 0;
}
