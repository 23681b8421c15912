#pragma once

// The float-to-byte rule of the CPU-side alpha and fog setters: truncation toward zero, keeping the low byte,
// so 200.7 stores 200 and -1.0 stores 255. Values no integer holds are first limited to the 64-bit range and
// NaN counts as 0, so every input has one defined result.

#include <cmath>
#include <cstdint>

inline unsigned char P_D3DTruncateToByte(float value)
{
    if (std::isnan(value)) {
        return 0;
    }
    constexpr float kLimit = 0x1.fffffep62f; // the largest float inside the range of a 64-bit integer
    const float limited = value > kLimit ? kLimit : (value < -kLimit ? -kLimit : value);
    return static_cast<unsigned char>(static_cast<std::uint64_t>(static_cast<std::int64_t>(limited)) & 0xFF);
}
