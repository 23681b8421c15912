/*
 * Translates a result code into the spelling of its constant by searching a fixed table from the
 * top, and writes that name into the caller's buffer. A code that is not listed leaves an empty
 * string and returns D3DERR_INVALIDCALL.
 */
#include "d3dx8.h"

#include <cstdio>

namespace {
struct Name
{
    HRESULT result;
    const char* name;
};

// The # operator takes the argument as written, before expansion, so each text is the constant's
// own name and cannot drift from its value.
#define D3DX8_NAME(code)                                                                                               \
    {                                                                                                                  \
        code, #code                                                                                                    \
    }
constexpr Name kNames[] = {
    D3DX8_NAME(D3D_OK),
    D3DX8_NAME(S_FALSE),
    D3DX8_NAME(E_FAIL),
    D3DX8_NAME(E_NOTIMPL),
    D3DX8_NAME(E_OUTOFMEMORY),
    D3DX8_NAME(E_INVALIDARG),
    D3DX8_NAME(D3DERR_WRONGTEXTUREFORMAT),
    D3DX8_NAME(D3DERR_UNSUPPORTEDCOLOROPERATION),
    D3DX8_NAME(D3DERR_UNSUPPORTEDCOLORARG),
    D3DX8_NAME(D3DERR_UNSUPPORTEDALPHAOPERATION),
    D3DX8_NAME(D3DERR_UNSUPPORTEDALPHAARG),
    D3DX8_NAME(D3DERR_TOOMANYOPERATIONS),
    D3DX8_NAME(D3DERR_CONFLICTINGTEXTUREFILTER),
    D3DX8_NAME(D3DERR_UNSUPPORTEDFACTORVALUE),
    D3DX8_NAME(D3DERR_CONFLICTINGRENDERSTATE),
    D3DX8_NAME(D3DERR_UNSUPPORTEDTEXTUREFILTER),
    D3DX8_NAME(D3DERR_CONFLICTINGTEXTUREPALETTE),
    D3DX8_NAME(D3DERR_DRIVERINTERNALERROR),
    D3DX8_NAME(D3DERR_NOTFOUND),
    D3DX8_NAME(D3DERR_MOREDATA),
    D3DX8_NAME(D3DERR_DEVICELOST),
    D3DX8_NAME(D3DERR_DEVICENOTRESET),
    D3DX8_NAME(D3DERR_NOTAVAILABLE),
    D3DX8_NAME(D3DERR_OUTOFVIDEOMEMORY),
    D3DX8_NAME(D3DERR_INVALIDDEVICE),
    D3DX8_NAME(D3DERR_INVALIDCALL),
    D3DX8_NAME(D3DERR_DRIVERINVALIDCALL),
    D3DX8_NAME(D3DXERR_INVALIDDATA),
};
#undef D3DX8_NAME
} // namespace

HRESULT D3DXGetErrorString(HRESULT hr, char* buffer, UINT bufferLength)
{
    // A length of zero is refused here because the fallback below writes buffer[0].
    if (!buffer || bufferLength == 0)
        return D3DERR_INVALIDCALL;
    for (const Name& entry : kNames) {
        if (entry.result == hr) {
            // A long name is cut to fit and still ends in a zero: a buffer of 5 receives "E_FA"
            // for E_FAIL, and the call succeeds all the same.
            std::snprintf(buffer, bufferLength, "%s", entry.name);
            return D3D_OK;
        }
    }
    buffer[0] = '\0';
    return D3DERR_INVALIDCALL;
}
