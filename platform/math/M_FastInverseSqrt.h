#pragma once

// The table-driven inverse square root shared by the fast lengths of every folder. The table lives in the
// base library; its contents are ours, so results agree with other tables only within tolerance.

#include <array>
#include <bit>
#include <cstdint>

extern const std::array<unsigned char, 256> M_LUTInverseSqrt;

// For x > 0: an 8-bit estimate from the table, refined by one Newton step. x == 0 gives 0; callers test for
// exactly zero first where that matters.
inline float M_fastInverseSqrt(float x)
{
    if (x == 0.0f) {
        return 0.0f;
    }
    const std::uint32_t b = std::bit_cast<std::uint32_t>(x);
    const std::uint32_t bits =
        (((0xBE7FFFFFu - b) >> 1) & 0xFF800000u) | (std::uint32_t(M_LUTInverseSqrt[(b >> 16) & 0xFF]) << 15);
    const float y0 = std::bit_cast<float>(bits);
    return 1.5f * y0 - 0.5f * x * y0 * y0 * y0;
}
