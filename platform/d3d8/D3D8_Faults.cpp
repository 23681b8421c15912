/*
 * Holds the test overrides in one process-wide Settings object, which the setters write and the
 * rest of the program reads when it needs an answer. Nothing is pushed to the readers, so a change
 * counts from the next question on. Default values mean no interference, and reset returns to
 * them.
 */
#include "D3D8_Faults.h"

#include <algorithm>
#include <map>

namespace {
// reset relies on these initialisers, so a new field needs one that means no interference.
struct Settings
{
    std::uint64_t budget = D3D8_Faults::kDefaultBudget;
    unsigned skip = 0;
    unsigned failures = 0;
    HRESULT result = D3D_OK;
    bool failCreate = false;
    // Zero is a real request for no adapters, so the untouched state needs a value of its own.
    UINT adapterCount = D3D8_Faults::kNaturalAdapterCount;
    std::map<UINT, HRESULT> identifierResults;
    std::map<UINT, HRESULT> capsResults;
    D3D8_Faults::CapsAdjuster capsAdjuster = nullptr;
    D3DFORMAT refusedRenderTarget = D3DFMT_UNKNOWN;
    std::map<UINT, D3D8_Profile> profiles;
    D3D8_Faults::ValidateRule validateRule = nullptr;
};

HRESULT resultFor(const std::map<UINT, HRESULT>& results, UINT adapter)
{
    const auto it = results.find(adapter);
    return it == results.end() ? D3D_OK : it->second;
}

Settings& settings()
{
    static Settings instance;
    return instance;
}
} // namespace

HRESULT D3D8_Faults::nextAllocation()
{
    Settings& s = settings();
    // Tested before skip, so allocations are not counted down while no failure is pending. With
    // skip 2 and count 1, two calls succeed, the third fails and the fourth succeeds.
    if (s.failures == 0)
        return D3D_OK;
    if (s.skip > 0) {
        --s.skip;
        return D3D_OK;
    }
    --s.failures;
    return s.result;
}

std::uint64_t D3D8_Faults::textureMemoryBudget()
{
    return settings().budget;
}

// Replaces a pending plan rather than adding to it; a count of 0 cancels it.
void D3D8_Faults::failAllocations(unsigned skip, unsigned count, HRESULT result)
{
    Settings& s = settings();
    s.skip = skip;
    s.failures = count;
    s.result = result;
}

void D3D8_Faults::setTextureMemoryBudget(std::uint64_t bytes)
{
    settings().budget = bytes;
}

void D3D8_Faults::reset()
{
    // Frees the stored profiles, so pointers obtained from profile end here.
    settings() = Settings{};
}

bool D3D8_Faults::failDirect3DCreate()
{
    return settings().failCreate;
}

void D3D8_Faults::setFailDirect3DCreate(bool fail)
{
    settings().failCreate = fail;
}

UINT D3D8_Faults::adapterCount()
{
    return settings().adapterCount;
}

void D3D8_Faults::setAdapterCount(UINT count)
{
    settings().adapterCount = count;
}

HRESULT D3D8_Faults::adapterIdentifierResult(UINT adapter)
{
    return resultFor(settings().identifierResults, adapter);
}

void D3D8_Faults::failAdapterIdentifier(UINT adapter, HRESULT result)
{
    settings().identifierResults[adapter] = result;
}

HRESULT D3D8_Faults::deviceCapsResult(UINT adapter)
{
    return resultFor(settings().capsResults, adapter);
}

void D3D8_Faults::failDeviceCaps(UINT adapter, HRESULT result)
{
    settings().capsResults[adapter] = result;
}

D3D8_Faults::CapsAdjuster D3D8_Faults::capsAdjuster()
{
    return settings().capsAdjuster;
}

void D3D8_Faults::setCapsAdjuster(CapsAdjuster adjuster)
{
    settings().capsAdjuster = adjuster;
}

D3DFORMAT D3D8_Faults::refusedRenderTargetFormat()
{
    return settings().refusedRenderTarget;
}

void D3D8_Faults::setRefusedRenderTargetFormat(D3DFORMAT format)
{
    settings().refusedRenderTarget = format;
}

// Returned by reference so that create and the destructor can assign it. It lives outside
// Settings, and reset leaves it alone.
IDirect3D8*& D3D8_Faults::latestDirect3D()
{
    static IDirect3D8* latest = nullptr;
    return latest;
}

const D3D8_Profile* D3D8_Faults::profile(UINT adapter)
{
    const auto& profiles = settings().profiles;
    const auto it = profiles.find(adapter);
    return it == profiles.end() ? nullptr : &it->second;
}

void D3D8_Faults::setProfile(UINT adapter, const D3D8_Profile& profile)
{
    settings().profiles[adapter] = profile;
}

// There is no adapter argument, so a listing by one adapter counts for all. Default formats that
// no profile lists answer false.
bool D3D8_Faults::profiledTextureFormat(D3DFORMAT format)
{
    for (const auto& [adapter, profile] : settings().profiles) {
        if (profile.textureFormats && std::find(profile.textureFormats->begin(), profile.textureFormats->end(),
                                                format) != profile.textureFormats->end())
            return true;
    }
    return false;
}

D3D8_Faults::ValidateRule D3D8_Faults::validateRule()
{
    return settings().validateRule;
}

void D3D8_Faults::setValidateRule(ValidateRule rule)
{
    settings().validateRule = rule;
}
