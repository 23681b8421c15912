#pragma once

// The floating-point control state the frame loop checks: precision (0x200 = 53 bits) and rounding
// (0 = to nearest). Arithmetic on x86-64 is SSE, so the precision is the value last set, kept by the
// library; the rounding mode is the real one. An object restores the state it found when it is destroyed,
// so one kept on the stack around a foreign call undoes what that call changed.

class M_FPUControl
{
public:
    static constexpr int kPrecision24 = 0x000;
    static constexpr int kPrecision53 = 0x200;
    static constexpr int kPrecision64 = 0x300;
    static constexpr int kRoundNearest = 0x000;
    static constexpr int kRoundDown = 0x400;
    static constexpr int kRoundUp = 0x800;
    static constexpr int kRoundTowardZero = 0xC00;

    M_FPUControl();                            // keeps the current state to restore later
    M_FPUControl(int precision, int rounding); // keeps the current state, then sets the given one
    ~M_FPUControl();
    M_FPUControl(const M_FPUControl&) = delete;
    M_FPUControl& operator=(const M_FPUControl&) = delete;

    static int getPrecision();
    static int getRounding();
    static void setPrecision(int precision);
    static void setRounding(int rounding);

private:
    int m_savedPrecision;
    int m_savedRounding;
};
