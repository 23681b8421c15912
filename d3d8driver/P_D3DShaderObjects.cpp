// The shader objects' own life: their handles go with the device that made them.

#include "P_D3DShader.h"

#include "P_D3D.h"

#include "P_Device.h"

namespace {
// Null when no driver is initialised or its device is already gone; both destructors must then
// leave their handles undeleted.
IDirect3DDevice8* currentDevice()
{
    auto* driver = static_cast<P_D3D*>(P_Driver::m_initializedDriver);
    return driver ? driver->getD3DDevice() : nullptr;
}
} // namespace

P_D3DVertexShader::~P_D3DVertexShader()
{
    // The device is looked up at destruction time and not stored in the shader, so shaders have to
    // be destroyed before the driver gives up its device.
    IDirect3DDevice8* device = currentDevice();
    if (!device) {
        if (P_Device* engine = P_Device::getDevice()) {
            engine->verbose("P_D3DVertexShader destructor - can't delete vertex shader because device has been "
                            "destroyed already => MEMORY_LEAK\n");
        }
        return;
    }
    // Either handle may be 0, which means it was never created and is skipped. A failed delete is
    // only logged, so the second handle still gets its turn.
    for (DWORD handle : {m_softwareHandle, m_hardwareHandle}) {
        if (handle && FAILED(device->DeleteVertexShader(handle))) {
            if (P_Device* engine = P_Device::getDevice()) {
                engine->verbose("DeleteVertexShader failed\n");
            }
        }
    }
}

P_D3DPixelShader::~P_D3DPixelShader()
{
    IDirect3DDevice8* device = currentDevice();
    if (!device) {
        if (P_Device* engine = P_Device::getDevice()) {
            engine->verbose("P_D3DPixelShader destructor - can't delete pixel shader because device has been "
                            "destroyed already => MEMORY_LEAK\n");
        }
        return;
    }
    if (m_handle && FAILED(device->DeletePixelShader(m_handle))) {
        if (P_Device* engine = P_Device::getDevice()) {
            engine->verbose("DeletePixelShader failed\n");
        }
    }
}
