/*
 * Wraps the assembler as a D3DX call: assembles the text, then hands code, constants or the error
 * text out in buffers that the caller releases.
 */
#include "d3dx8.h"

#include "D3DX8_Assembler.h"
#include "D3DX8_Buffer.h"

#include <string_view>

HRESULT D3DXAssembleShader(const void* srcData, UINT srcDataLength, DWORD, LPD3DXBUFFER* constants,
                           LPD3DXBUFFER* compiledShader, LPD3DXBUFFER* compilationErrors)
{
    // Cleared before the arguments are checked, so the outputs hold no stale pointers after any
    // failure.
    for (LPD3DXBUFFER* out : {constants, compiledShader, compilationErrors}) {
        if (out)
            *out = nullptr;
    }
    if (!compiledShader || (!srcData && srcDataLength > 0))
        return D3DERR_INVALIDCALL;
    try {
        D3DX8_Assembler::Result result;
        const std::string_view source =
            srcData ? std::string_view(static_cast<const char*>(srcData), srcDataLength) : std::string_view();
        if (!D3DX8_Assembler::assemble(source, result)) {
            if (compilationErrors)
                *compilationErrors = D3DX8_Buffer::fromText(result.error);
            return D3DXERR_INVALIDDATA;
        }
        *compiledShader = D3DX8_Buffer::fromWords(result.code);
        if (constants)
            *constants = D3DX8_Buffer::fromWords(result.constants);
        // A null buffer counts as a failed allocation and falls through to the cleanup, which an
        // exception reaches too; code and constants are handed out together or not at all.
        if (*compiledShader && (!constants || *constants))
            return D3D_OK;
    } catch (...) {
    }
    for (LPD3DXBUFFER* out : {constants, compiledShader}) {
        if (out && *out) {
            (*out)->Release();
            *out = nullptr;
        }
    }
    return E_OUTOFMEMORY;
}
