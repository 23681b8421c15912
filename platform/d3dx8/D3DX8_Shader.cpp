#include "d3dx8.h"

#include "D3DX8_Buffer.h"

HRESULT D3DXAssembleShader(const void*, UINT, DWORD, LPD3DXBUFFER* constants, LPD3DXBUFFER* compiledShader,
                           LPD3DXBUFFER* compilationErrors)
{
    if (constants)
        *constants = nullptr;
    if (compiledShader)
        *compiledShader = nullptr;
    if (compilationErrors)
        *compilationErrors = D3DX8_Buffer::fromText("shader assembly is not supported");
    return compiledShader ? E_FAIL : D3DERR_INVALIDCALL;
}
