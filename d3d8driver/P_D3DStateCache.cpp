// The render-state cache: one for the whole plug-in (only the initialised device uses it). A set whose value
// the device already holds never reaches the device; the statistics count requests and the calls made.

#include "P_D3D.h"

#include "P_Statistics.h"

#include <cstring>

namespace {
constexpr unsigned kRenderStates = 256;
constexpr unsigned kCacheStages = 8;
constexpr unsigned kStageStates = 32;

struct Cell
{
    std::uint32_t value = 0xFFFFFFFFu;
    std::uint32_t valid = 0;
};

struct StateCache
{
    Cell renderStates[kRenderStates];
    Cell stageStates[kCacheStages][kStageStates];
    Cell vertexShader{0, 0};
    Cell pixelShader{0, 0};
};

// The plug-in's one cache of the file comment: made on first use, kept in step with the initialised device.
StateCache& cache()
{
    static StateCache instance;
    return instance;
}

// Sends value through set unless the cell already holds it; keeps the cell in step with the device.
template <class Set> long cachedSet(Cell& cell, std::uint32_t value, int& requests, int& calls, Set set)
{
    ++requests;
    if (cell.valid && cell.value == value) {
        return 0;
    }
    const HRESULT hr = set();
    ++calls;
    if (SUCCEEDED(hr)) {
        cell.value = value;
        cell.valid = 1;
    } else {
        cell.valid = 0;
    }
    return hr;
}
} // namespace

long P_D3D::setRenderState(unsigned state, unsigned value)
{
    IDirect3DDevice8* device = m_device;
    auto set = [&] { return device->SetRenderState(D3DRENDERSTATETYPE(state), value); };
    if (state >= kRenderStates) {
        // Outside Direct3D 8's range the cache has no cell: straight to the device.
        ++P_Statistics::sm_iNumSetRenderStateRequests;
        ++P_Statistics::sm_iNumSetRenderStateCalls;
        return set();
    }
    StateCache& c = cache();
    const bool wasValid = c.renderStates[state].valid && c.renderStates[state].value == value;
    const long hr = cachedSet(c.renderStates[state], value, P_Statistics::sm_iNumSetRenderStateRequests,
                              P_Statistics::sm_iNumSetRenderStateCalls, set);
    if (state == D3DRS_SOFTWAREVERTEXPROCESSING && !wasValid) {
        // Switching vertex processing drops the device's vertex shader, so the next selection must reach it.
        c.vertexShader = Cell{0, 0};
    }
    return hr;
}

long P_D3D::setTextureStageState(unsigned stage, unsigned type, unsigned value)
{
    IDirect3DDevice8* device = m_device;
    auto set = [&] { return device->SetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(type), value); };
    if (stage >= kCacheStages || type >= kStageStates) {
        ++P_Statistics::sm_iNumSetTextureStageStateRequests;
        ++P_Statistics::sm_iNumSetTextureStageStateCalls;
        return set();
    }
    return cachedSet(cache().stageStates[stage][type], value, P_Statistics::sm_iNumSetTextureStageStateRequests,
                     P_Statistics::sm_iNumSetTextureStageStateCalls, set);
}

long P_D3D::setTransform(unsigned state, const float matrix[16])
{
    D3DMATRIX m;
    std::memcpy(&m, matrix, sizeof m);
    return m_device->SetTransform(D3DTRANSFORMSTATETYPE(state), &m);
}

long P_D3D::setVertexShader(unsigned handle)
{
    IDirect3DDevice8* device = m_device;
    return cachedSet(cache().vertexShader, handle, P_Statistics::sm_iNumSetVertexShaderRequests,
                     P_Statistics::sm_iNumSetVertexShaderCalls, [&] { return device->SetVertexShader(handle); });
}

long P_D3D::setPixelShader(unsigned handle)
{
    IDirect3DDevice8* device = m_device;
    return cachedSet(cache().pixelShader, handle, P_Statistics::sm_iNumSetPixelShaderRequests,
                     P_Statistics::sm_iNumSetPixelShaderCalls, [&] { return device->SetPixelShader(handle); });
}

void P_D3D::applyD3DStateInfo()
{
    // States reach the device as they are set; nothing is deferred.
}

long P_D3D::validateDevice(unsigned* passes)
{
    applyD3DStateInfo();
    DWORD count = 0;
    const HRESULT hr = m_device->ValidateDevice(&count);
    if (passes) {
        *passes = count;
    }
    return hr;
}

void P_D3D::resetD3DStateInfo()
{
    cache() = StateCache{};
}
