#include "D3D8_Device.h"

#include "D3D8_Buffer.h"
#include "D3D8_Caps.h"
#include "D3D8_PixelFormat.h"
#include "D3D8_Texture.h"
#include "D3D8_VertexLayout.h"
#include "D3D8_VolumeTexture.h"

#include <algorithm>

namespace {
// The part of `rect` inside the viewport; empty when they do not meet.
RECT clipToViewport(const D3DVIEWPORT8& viewport, const D3DRECT& rect)
{
    RECT area;
    area.left = std::max(LONG(viewport.X), rect.x1);
    area.top = std::max(LONG(viewport.Y), rect.y1);
    area.right = std::min(LONG(viewport.X + viewport.Width), rect.x2);
    area.bottom = std::min(LONG(viewport.Y + viewport.Height), rect.y2);
    return area;
}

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

HRESULT D3D8_Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float, DWORD)
{
    if ((count > 0 && !rects) || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
        return D3DERR_INVALIDCALL;
    const auto* depth = static_cast<const D3D8_Surface*>(m_state.depthStencil);
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depth)
        return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL) && !D3D8_Caps::hasStencil(depth->format()))
        return D3DERR_INVALIDCALL;
    if (m_cooperation != Cooperation::Operational)
        return D3D_OK;
    const D3DVIEWPORT8& vp = m_state.viewport;
    const D3DRECT whole{LONG(vp.X), LONG(vp.Y), LONG(vp.X + vp.Width), LONG(vp.Y + vp.Height)};
    for (DWORD i = 0; i < std::max<DWORD>(count, 1); ++i) {
        const RECT area = clipToViewport(vp, count > 0 ? rects[i] : whole);
        if (area.left >= area.right || area.top >= area.bottom)
            continue;
        if (flags & D3DCLEAR_TARGET)
            clearRenderTarget(area, color);
    }
    return D3D_OK;
}

void D3D8_Device::clearRenderTarget(const RECT& area, D3DCOLOR color)
{
    D3D8_Surface& target = *currentRenderTarget();
    if (!target.bits())
        return;
    const D3D8_FormatInfo& info = target.formatInfo();
    const UINT width = UINT(area.right - area.left);
    std::vector<DWORD> colours(width, color);
    for (LONG y = area.top; y < area.bottom; ++y) {
        BYTE* row = target.bits() + std::size_t(y) * target.pitch() + std::size_t(area.left) * info.bytesPerPixel;
        D3D8_PixelFormat::pack(info, colours.data(), row, width);
    }
}

HRESULT D3D8_Device::checkDraw(UINT vertexEnd) const
{
    if (!m_inScene || !m_state.streamSource || m_state.streamStride == 0 || m_state.vertexShader == 0)
        return D3DERR_INVALIDCALL;
    if (!(m_state.vertexShader & 1) &&
        m_state.streamStride < D3D8_VertexLayout::fromFvf(m_state.vertexShader).size)
        return D3DERR_INVALIDCALL;
    const auto* buffer = static_cast<const D3D8_VertexBuffer*>(m_state.streamSource);
    if (std::uint64_t(vertexEnd) * m_state.streamStride > buffer->length())
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

void D3D8_Device::touchBoundTextures()
{
    for (IDirect3DBaseTexture8* texture : m_state.textures) {
        if (!texture)
            continue;
        if (D3D8_SurfaceTexture* surfaceTexture = D3D8_SurfaceTexture::from(texture))
            surfaceTexture->makeResident(m_frame);
        else if (texture->GetType() == D3DRTYPE_VOLUMETEXTURE)
            static_cast<D3D8_VolumeTexture*>(static_cast<IDirect3DVolumeTexture8*>(texture))->makeResident(m_frame);
    }
}

HRESULT D3D8_Device::DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount)
{
    const UINT perPrimitive = verticesPer(primitiveType);
    if (perPrimitive == 0)
        return D3DERR_INVALIDCALL;
    if (const HRESULT hr = checkDraw(startVertex + primitiveCount * perPrimitive); FAILED(hr))
        return hr;
    if (m_cooperation != Cooperation::Operational || primitiveCount == 0)
        return D3D_OK;
    touchBoundTextures();
    return D3D_OK;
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
    if (m_cooperation != Cooperation::Operational || primitiveCount == 0)
        return D3D_OK;
    touchBoundTextures();
    return D3D_OK;
}
