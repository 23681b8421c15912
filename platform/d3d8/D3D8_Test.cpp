#include "d3d8test.h"

#include "D3D8_Device.h"
#include "D3D8_Faults.h"
#include "D3D8_Object.h"

int& D3D8_LiveObjects::count()
{
    static int live = 0;
    return live;
}

const D3D8_DeviceState& D3D8_Test::state(IDirect3DDevice8* device)
{
    return static_cast<D3D8_Device*>(device)->state();
}

void D3D8_Test::loseDevice(IDirect3DDevice8* device)
{
    static_cast<D3D8_Device*>(device)->loseDevice();
}

void D3D8_Test::regainDevice(IDirect3DDevice8* device)
{
    static_cast<D3D8_Device*>(device)->regainDevice();
}

void D3D8_Test::failAllocations(unsigned skip, unsigned count, HRESULT result)
{
    D3D8_Faults::failAllocations(skip, count, result);
}

void D3D8_Test::setTextureMemoryBudget(std::uint64_t bytes)
{
    D3D8_Faults::setTextureMemoryBudget(bytes);
}

int D3D8_Test::liveObjects()
{
    return D3D8_LiveObjects::count();
}

void D3D8_Test::resetFaults()
{
    D3D8_Faults::reset();
}
