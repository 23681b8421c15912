#pragma once

// Process-wide settings that tests change through D3D8_Test: the video-memory budget and the allocation
// failures to inject. Every resource and device creation asks nextAllocation first.

#include "d3d8.h"
#include "d3d8test.h"

#include <cstdint>

class D3D8_Faults final
{
public:
    D3D8_Faults() = delete;

    static constexpr std::uint64_t kDefaultBudget = std::uint64_t(256) << 20;

    [[nodiscard]] static HRESULT nextAllocation(); // D3D_OK, or the failure injected for this allocation
    static std::uint64_t textureMemoryBudget();

    static void failAllocations(unsigned skip, unsigned count, HRESULT result);

    // Adapter faults, read when a Direct3D object is made or queried.
    static constexpr UINT kNaturalAdapterCount = ~0u;
    static bool failDirect3DCreate();
    static void setFailDirect3DCreate(bool fail);
    static UINT adapterCount(); // kNaturalAdapterCount: as found
    static void setAdapterCount(UINT count);
    static HRESULT adapterIdentifierResult(UINT adapter);
    static void failAdapterIdentifier(UINT adapter, HRESULT result);
    static HRESULT deviceCapsResult(UINT adapter);
    static void failDeviceCaps(UINT adapter, HRESULT result);
    using CapsAdjuster = void (*)(D3DCAPS8& caps, UINT adapter);
    static CapsAdjuster capsAdjuster();
    static void setCapsAdjuster(CapsAdjuster adjuster);
    static D3DFORMAT refusedRenderTargetFormat(); // D3DFMT_UNKNOWN: none refused
    static void setRefusedRenderTargetFormat(D3DFORMAT format);
    static IDirect3D8*& latestDirect3D();

    using ValidateRule = HRESULT (*)(const D3D8_DeviceState& state);
    static ValidateRule validateRule();
    static void setValidateRule(ValidateRule rule);

    static const D3D8_Profile* profile(UINT adapter); // null: the defaults
    static void setProfile(UINT adapter, const D3D8_Profile& profile);
    // Whether some profile lists the format as a texture format (resources of it may then be created).
    static bool profiledTextureFormat(D3DFORMAT format);
    static void setTextureMemoryBudget(std::uint64_t bytes);
    static void reset();
};
