#pragma once

// The render driver's vertex and pixel shaders, made from a material's shader source; owned by the material.

class P_DeviceDependentVertexShader
{
public:
    P_DeviceDependentVertexShader() = default;
    virtual ~P_DeviceDependentVertexShader() = default;
    P_DeviceDependentVertexShader(const P_DeviceDependentVertexShader&) = delete;
    P_DeviceDependentVertexShader& operator=(const P_DeviceDependentVertexShader&) = delete;
};

class P_DeviceDependentPixelShader
{
public:
    P_DeviceDependentPixelShader() = default;
    virtual ~P_DeviceDependentPixelShader() = default;
    P_DeviceDependentPixelShader(const P_DeviceDependentPixelShader&) = delete;
    P_DeviceDependentPixelShader& operator=(const P_DeviceDependentPixelShader&) = delete;
};
