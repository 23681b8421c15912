/*
 * Turns vertex and pixel shader source text into Direct3D 8 shader handles. Both creators take the
 * same path: D3DX assembles the text into a code buffer, the device makes handles from that
 * buffer, and a new shader object carries the handles back to the caller. A failed step raises an
 * exception, and the catch block logs its text, releases the D3DX buffers, deletes the half-made
 * shader object and passes the same exception on.
 */
#include "P_D3DShader.h"

#include "P_D3D.h"
#include "P_D3DDriverCaps.h"

#include "P_Device.h"
#include "P_DriverException.h"
#include "P_VertexFormat.h"

#include "O_System.h"

#include "d3dx8.h"

#include <cstring>

namespace {
void report(const char* format, int count)
{
    if (P_Device* device = P_Device::getDevice()) {
        device->verbose(format, count);
    }
}

// Release returns the number of references still held, so a count other than 0 is reported.
// Nulling the pointer makes a second call for the same buffer do nothing.
void release(ID3DXBuffer*& buffer, const char* format)
{
    if (buffer) {
        if (const ULONG left = buffer->Release(); left != 0) {
            report(format, int(left));
        }
        buffer = nullptr;
    }
}

// The error buffer's text, or null without one.
const char* errorText(ID3DXBuffer* errors)
{
    return errors && errors->GetBufferSize() > 0 ? static_cast<const char*>(errors->GetBufferPointer()) : nullptr;
}
} // namespace

P_DeviceDependentVertexShader* P_D3D::DRV_createVertexShader(const char* source, P_VertexFormat format)
{
    const std::vector<DWORD> declaration = buildShaderDeclaration(format);
    ID3DXBuffer* constants = nullptr;
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    auto releaseAll = [&] {
        release(code, "P_D3D::DRV_createVertexShader - code buffer ref count %d\n");
        release(constants, "P_D3D::DRV_createVertexShader - constant buffer ref count %d\n");
        release(errors, "P_D3D::DRV_createVertexShader - error buffer ref count %d\n");
    };
    auto* shader = new P_D3DVertexShader();
    try {
        const UINT length = source ? UINT(std::strlen(source)) : 0;
        // A null source is assembled with length 0. The code buffer is tested as well as the
        // result because it is dereferenced right after.
        if (FAILED(D3DXAssembleShader(source, length, 0, &constants, &code, &errors)) || !code) {
            if (const char* text = errorText(errors)) {
                O_Exception::raise<P_DriverException_Failed>("Vertex shader error: %s", text);
            }
            O_Exception::raiseText<P_DriverException_Failed>("Vertex shader assembly failed");
        }
        const auto* function = static_cast<const DWORD*>(code->GetBufferPointer());
        const P_DriverCaps* caps = getDriverCaps();
        // A pure device cannot process vertices in software, so it gets no software handle.
        // Without known caps the software handle is still made.
        if (!caps || !caps->m_pureDevice) {
            if (const HRESULT hr = m_device->CreateVertexShader(declaration.data(), function, &shader->m_softwareHandle,
                                                                D3DUSAGE_SOFTWAREPROCESSING);
                FAILED(hr)) {
                raiseDirectDrawError("CreateVertexShader (software)", hr);
            }
        }
        // The low word of the version is major * 256 + minor: version 1.1 gives 0x0101 = 257 and
        // passes, while 0.0 gives 0 and leaves the hardware handle at 0.
        if (caps && caps->m_transformAndLighting && (caps->m_vertexShaderVersion & 0xFFFF) > 255) {
            if (const HRESULT hr =
                    m_device->CreateVertexShader(declaration.data(), function, &shader->m_hardwareHandle, 0);
                FAILED(hr)) {
                raiseDirectDrawError("CreateVertexShader (hardware)", hr);
            }
        }
        releaseAll();
        return shader;
    } catch (O_Exception* e) {
        if (P_Device* device = getDevice()) {
            device->verbose("%s\n", e->getErrorMessage());
        }
        releaseAll();
        // The destructor deletes the handles already made, such as the software one when the
        // hardware call failed.
        delete shader;
        throw;
    }
}

P_DeviceDependentPixelShader* P_D3D::DRV_createPixelShader(const char* source)
{
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    auto releaseAll = [&] {
        release(code, "P_D3D::DRV_createPixelShader - code buffer ref count %d\n");
        release(errors, "P_D3D::DRV_createPixelShader - error buffer ref count %d\n");
    };
    auto* shader = new P_D3DPixelShader();
    try {
        const UINT length = source ? UINT(std::strlen(source)) : 0;
        if (FAILED(D3DXAssembleShader(source, length, 0, nullptr, &code, &errors)) || !code) {
            if (const char* text = errorText(errors)) {
                O_Exception::raise<P_DriverException_Failed>("Pixel shader error: %s", text);
            }
            O_Exception::raiseText<P_DriverException_Failed>("Pixel shader assembly failed");
        }
        const P_D3DDriverCaps* caps = m_driverCaps;
        // Reached only after a successful assembly, so errors in the source surface even where the
        // device has no pixel shaders. On such a device the shader is returned with handle 0, and
        // 1.0 (0x0100 = 256) is the lowest version that gets a real one.
        if (caps && (caps->m_d3dCaps.PixelShaderVersion & 0xFFFF) > 255) {
            if (const HRESULT hr =
                    m_device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &shader->m_handle);
                FAILED(hr)) {
                raiseDirectDrawError("CreatePixelShader ", hr);
            }
        }
        releaseAll();
        return shader;
    } catch (O_Exception* e) {
        if (P_Device* device = getDevice()) {
            device->verbose("%s\n", e->getErrorMessage());
        }
        releaseAll();
        delete shader;
        throw;
    }
}
