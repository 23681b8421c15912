/*
 * Holds one precision value for the whole process and sets the rounding mode through the C
 * floating-point environment. Each object puts both back on destruction, so nested objects must
 * end in reverse order of creation.
 */
#include "M_FPUControl.h"

#include <atomic>
#include <cfenv>

namespace {
// A process starts in extended precision, as the x87 unit does; start-up must set 53 bits before the first
// frame check passes.
std::atomic<int> g_precision{M_FPUControl::kPrecision64};

int toFenv(int rounding)
{
    switch (rounding) {
    case M_FPUControl::kRoundDown:
        return FE_DOWNWARD;
    case M_FPUControl::kRoundUp:
        return FE_UPWARD;
    case M_FPUControl::kRoundTowardZero:
        return FE_TOWARDZERO;
    default:
        return FE_TONEAREST;
    }
}
} // namespace

M_FPUControl::M_FPUControl() : m_savedPrecision(getPrecision()), m_savedRounding(getRounding())
{}

// The delegated constructor saves the found state first; saving after the setters would make the
// destructor restore the new values.
M_FPUControl::M_FPUControl(int precision, int rounding) : M_FPUControl()
{
    setPrecision(precision);
    setRounding(rounding);
}

M_FPUControl::~M_FPUControl()
{
    setPrecision(m_savedPrecision);
    setRounding(m_savedRounding);
}

int M_FPUControl::getPrecision()
{
    return g_precision.load();
}

int M_FPUControl::getRounding()
{
    switch (std::fegetround()) {
    case FE_DOWNWARD:
        return kRoundDown;
    case FE_UPWARD:
        return kRoundUp;
    case FE_TOWARDZERO:
        return kRoundTowardZero;
    default:
        return kRoundNearest;
    }
}

void M_FPUControl::setPrecision(int precision)
{
    // Only bits 8 and 9 are kept: 0x27F is stored as 0x200.
    g_precision = precision & 0x300;
}

void M_FPUControl::setRounding(int rounding)
{
    std::fesetround(toFenv(rounding & 0xC00));
}
