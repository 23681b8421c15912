#include "D3D8_Device.h"

#include "D3D8_Caps.h"
#include "D3D8_Faults.h"
#include "D3D8_Texture.h"

// The stages as set, from stage 0 up to the first disabled colour operation: each operation and each argument it
// reads must be one the device offers, and a texture on an active stage must be one it can sample (a 2D texture;
// the capabilities offer no cube or volume maps). Filters are never refused.
HRESULT D3D8_Device::ValidateDevice(DWORD* numPasses)
{
    if (!numPasses)
        return D3DERR_INVALIDCALL;
    if (const D3D8_Faults::ValidateRule rule = D3D8_Faults::validateRule()) {
        if (const HRESULT refused = rule(m_state); FAILED(refused))
            return refused;
    }
    for (int stage = 0; stage < D3D8_DeviceState::kStages; ++stage) {
        const DWORD* ts = m_state.stageStates[stage];
        const DWORD colorOp = ts[D3DTSS_COLOROP];
        if (colorOp == D3DTOP_DISABLE)
            break;
        if (!D3D8_Caps::isSupportedTextureOp(colorOp))
            return D3DERR_UNSUPPORTEDCOLOROPERATION;
        if ((colorOp != D3DTOP_SELECTARG2 && !D3D8_Caps::isSupportedTextureArg(ts[D3DTSS_COLORARG1])) ||
            (colorOp != D3DTOP_SELECTARG1 && !D3D8_Caps::isSupportedTextureArg(ts[D3DTSS_COLORARG2])))
            return D3DERR_UNSUPPORTEDCOLORARG;
        // Results always go to the current colour: there is no temporary register.
        if (ts[D3DTSS_RESULTARG] != D3DTA_CURRENT)
            return D3DERR_UNSUPPORTEDCOLORARG;
        const DWORD alphaOp = ts[D3DTSS_ALPHAOP];
        if (alphaOp != D3DTOP_DISABLE) {
            if (!D3D8_Caps::isSupportedTextureOp(alphaOp))
                return D3DERR_UNSUPPORTEDALPHAOPERATION;
            if ((alphaOp != D3DTOP_SELECTARG2 && !D3D8_Caps::isSupportedTextureArg(ts[D3DTSS_ALPHAARG1])) ||
                (alphaOp != D3DTOP_SELECTARG1 && !D3D8_Caps::isSupportedTextureArg(ts[D3DTSS_ALPHAARG2])))
                return D3DERR_UNSUPPORTEDALPHAARG;
        }
        if (IDirect3DBaseTexture8* texture = m_state.textures[stage]; texture && texture->GetType() != D3DRTYPE_TEXTURE)
            return D3DERR_WRONGTEXTUREFORMAT;
    }
    *numPasses = 1;
    return D3D_OK;
}
