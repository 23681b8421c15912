#include "P_D3DOutputPrimitive.h"

#include "P_D3D.h"
#include "P_D3DIndexBufferManager.h"
#include "P_D3DVertexBufferManager.h"

void P_D3DOutputPrimitive::render(std::ov<int>*)
{
}

// The pools' buffers live on the device: they go before it does.
void P_D3DOutputPrimitive::deleteVertexBuffers()
{
    if (auto* driver = static_cast<P_D3D*>(P_Driver::m_initializedDriver); driver && driver->getVBManager()) {
        driver->getVBManager()->deleteAll();
    }
}

void P_D3DOutputPrimitive::deleteIndexBuffers()
{
    if (auto* driver = static_cast<P_D3D*>(P_Driver::m_initializedDriver); driver && driver->getIBManager()) {
        driver->getIBManager()->deleteAll();
    }
}
