// The 256-entry table behind M_fastInverseSqrt. Index bits: bit 7 is the lowest exponent bit of x, bits 6..0
// the top mantissa bits; each entry holds the top eight mantissa bits of 1/sqrt at the middle of that
// interval. Computed at compile time, so it is ready before any static initialiser runs.

#include "M_FastInverseSqrt.h"

#include <array>
#include <bit>
#include <cstdint>

namespace {
constexpr double squareRoot(double v)
{
    double r = v > 1.0 ? v : 1.0;
    for (int i = 0; i < 64; ++i) {
        r = 0.5 * (r + v / r);
    }
    return r;
}

constexpr std::array<unsigned char, 256> buildTable()
{
    std::array<unsigned char, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        // x in [1, 2) for an odd exponent (bit 7 set), [2, 4) for an even one.
        const std::uint32_t exponent = (i & 0x80u) ? 127u : 128u;
        const std::uint32_t bits = (exponent << 23) | ((i & 0x7Fu) << 16) | 0x8000u;
        const double x = double(std::bit_cast<float>(bits));
        const double y = 1.0 / squareRoot(x);
        // The estimate's exponent comes from the bit trick; for these x it is 2^-1.
        const double mantissa = y / 0.5 - 1.0;
        int entry = int(mantissa * 256.0 + 0.5);
        if (entry > 255) {
            entry = 255;
        }
        if (entry < 0) {
            entry = 0;
        }
        t[i] = static_cast<unsigned char>(entry);
    }
    return t;
}

constexpr std::array<unsigned char, 256> kTable = buildTable();
} // namespace

const std::array<unsigned char, 256> M_LUTInverseSqrt = kTable;
