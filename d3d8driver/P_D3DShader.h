#pragma once

// The device's vertex and pixel shaders of a material. A vertex shader has a software handle (unless the device
// is pure) and a hardware one (when the device runs vertex shaders); 0 means none. Owned by the material; the
// destructor deletes the handles on the initialised driver's device.

#include "P_DeviceDependentShader.h"

#include "d3d8.h"

class P_D3DVertexShader final : public P_DeviceDependentVertexShader
{
public:
    ~P_D3DVertexShader() override;

    DWORD m_softwareHandle = 0;
    DWORD m_hardwareHandle = 0;
};

class P_D3DPixelShader final : public P_DeviceDependentPixelShader
{
public:
    ~P_D3DPixelShader() override;

    DWORD m_handle = 0;
};
