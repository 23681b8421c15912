#include "D3D8_Faults.h"

namespace {
struct Settings
{
    std::uint64_t budget = D3D8_Faults::kDefaultBudget;
    unsigned skip = 0;
    unsigned failures = 0;
    HRESULT result = D3D_OK;
};

Settings& settings()
{
    static Settings instance;
    return instance;
}
} // namespace

HRESULT D3D8_Faults::nextAllocation()
{
    Settings& s = settings();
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
    settings() = Settings{};
}
