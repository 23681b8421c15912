#include "D3D8_Device.h"

#include "D3D8_Buffer.h"
#include "D3D8_Caps.h"
#include "D3D8_Renderer.h"
#include "D3D8_ShaderTranslate.h"
#include "D3D8_Texture.h"
#include "D3D8_VertexLayout.h"
#include "D3D8_VolumeTexture.h"

#include <algorithm>
#include <iterator>

namespace {
UINT verticesPer(D3DPRIMITIVETYPE type)
{
    switch (type) {
    case D3DPT_LINELIST:
        return 2;
    case D3DPT_TRIANGLELIST:
        return 3;
    default:
        return 0;
    }
}
} // namespace

HRESULT D3D8_Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    if (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))
        return D3DERR_INVALIDCALL;
    const auto* depth = static_cast<const D3D8_Surface*>(m_state.depthStencil);
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depth)
        return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL) && !D3D8_Caps::hasStencil(depth->format()))
        return D3DERR_INVALIDCALL;
    m_state.lastClearFlags = flags;
    // No rectangles clears the whole viewport whatever the count says; an empty list clears nothing.
    if (m_cooperation != Cooperation::Operational || (rects && count == 0))
        return D3D_OK;
    return clearOrHold(count, rects, flags, color, z, stencil);
}

HRESULT D3D8_Device::checkDraw(UINT vertexEnd) const
{
    if (!m_inScene || !m_state.streamSource || m_state.streamStride == 0 || m_state.vertexShader == 0)
        return D3DERR_INVALIDCALL;
    const UINT vertexSize = (m_state.vertexShader & 1) ? vertexShaderInUse()->declaration.size
                                                       : D3D8_VertexLayout::fromFvf(m_state.vertexShader).size;
    if (m_state.streamStride < vertexSize)
        return D3DERR_INVALIDCALL;
    const auto* buffer = static_cast<const D3D8_VertexBuffer*>(m_state.streamSource);
    if (std::uint64_t(vertexEnd) * m_state.streamStride > buffer->length())
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

const D3D8_VertexShader* D3D8_Device::vertexShaderInUse() const
{
    const auto found = m_vertexShaders.find(m_state.vertexShader);
    return (m_state.vertexShader & 1) && found != m_vertexShaders.end() ? found->second.get() : nullptr;
}

const D3D8_PixelShader* D3D8_Device::pixelShaderInUse() const
{
    const auto found = m_pixelShaders.find(m_state.pixelShader);
    return found != m_pixelShaders.end() ? found->second.get() : nullptr;
}

D3D8_Resource* D3D8_Device::textureResource(IDirect3DBaseTexture8* texture)
{
    if (D3D8_SurfaceTexture* surfaceTexture = D3D8_SurfaceTexture::from(texture))
        return surfaceTexture;
    if (texture && texture->GetType() == D3DRTYPE_VOLUMETEXTURE)
        return static_cast<D3D8_VolumeTexture*>(static_cast<IDirect3DVolumeTexture8*>(texture));
    return nullptr;
}

void D3D8_Device::touchBoundTextures()
{
    for (IDirect3DBaseTexture8* texture : m_state.textures) {
        if (D3D8_Resource* resource = textureResource(texture))
            resource->makeResident(m_frame);
    }
}

std::vector<DWORD> D3D8_Device::recordedStates() const
{
    return std::vector<DWORD>(std::begin(m_state.renderStates), std::end(m_state.renderStates));
}

std::vector<DWORD> D3D8_Device::recordedLights() const
{
    std::vector<DWORD> on;
    for (const auto& [index, light] : m_state.lights)
        if (light.enabled)
            on.push_back(index);
    return on;
}

HRESULT D3D8_Device::DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount)
{
    const UINT perPrimitive = verticesPer(primitiveType);
    if (perPrimitive == 0)
        return D3DERR_INVALIDCALL;
    if (const HRESULT hr = checkDraw(startVertex + primitiveCount * perPrimitive); FAILED(hr))
        return hr;
    if (m_recordDraws)
        m_drawCalls.push_back({primitiveType,
                               false,
                               startVertex,
                               primitiveCount * perPrimitive,
                               primitiveCount,
                               m_state.streamSource,
                               m_state.streamStride,
                               nullptr,
                               m_state.vertexShader,
                               {},
                               recordedStates(),
                               recordedLights()});
    if (m_cooperation != Cooperation::Operational || primitiveCount == 0)
        return D3D_OK;
    touchBoundTextures();
    static_cast<D3D8_VertexBuffer*>(m_state.streamSource)->makeResident(m_frame);
    return drawOrHold({primitiveType, primitiveCount * perPrimitive, startVertex, false, 0});
}

HRESULT D3D8_Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, UINT minIndex, UINT numVertices,
                                          UINT startIndex, UINT primitiveCount)
{
    const UINT perPrimitive = verticesPer(primitiveType);
    if (perPrimitive == 0 || !m_state.indices)
        return D3DERR_INVALIDCALL;
    const auto* indices = static_cast<const D3D8_IndexBuffer*>(m_state.indices);
    if ((std::uint64_t(startIndex) + std::uint64_t(primitiveCount) * perPrimitive) * 2 > indices->length())
        return D3DERR_INVALIDCALL;
    if (const HRESULT hr = checkDraw(m_state.baseVertexIndex + minIndex + numVertices); FAILED(hr))
        return hr;
    if (m_recordDraws) {
        const auto* words = reinterpret_cast<const WORD*>(indices->bytes()) + startIndex;
        m_drawCalls.push_back({primitiveType, true, minIndex, numVertices, primitiveCount, m_state.streamSource,
                               m_state.streamStride, m_state.indices, m_state.vertexShader,
                               std::vector<WORD>(words, words + primitiveCount * perPrimitive), recordedStates(),
                               recordedLights()});
    }
    if (m_cooperation != Cooperation::Operational || primitiveCount == 0)
        return D3D_OK;
    touchBoundTextures();
    static_cast<D3D8_VertexBuffer*>(m_state.streamSource)->makeResident(m_frame);
    static_cast<D3D8_IndexBuffer*>(m_state.indices)->makeResident(m_frame);
    return drawOrHold({primitiveType, primitiveCount * perPrimitive, 0, true, startIndex});
}
