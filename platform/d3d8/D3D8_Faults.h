#pragma once

// Process-wide settings that tests change through D3D8_Test: the video-memory budget and the allocation
// failures to inject. Every resource and device creation asks nextAllocation first.

#include "d3d8.h"

#include <cstdint>

class D3D8_Faults final
{
public:
    D3D8_Faults() = delete;

    static constexpr std::uint64_t kDefaultBudget = std::uint64_t(256) << 20;

    [[nodiscard]] static HRESULT nextAllocation(); // D3D_OK, or the failure injected for this allocation
    static std::uint64_t textureMemoryBudget();

    static void failAllocations(unsigned skip, unsigned count, HRESULT result);
    static void setTextureMemoryBudget(std::uint64_t bytes);
    static void reset();
};
