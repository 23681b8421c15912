/*
 * Keeps the drawing state in m_state and tells the renderer what has changed. A typical setter
 * first passes the call to noteCall, then validates, stores the value and reports a change flag,
 * so refused calls are noted too but leave the stored state as it was. resetState loads the
 * defaults and binds the first back buffer and automatic depth surface. Shader creation parses and
 * translates token code and files it under a handle that the Set and Delete methods look up.
 * Deleting a shader draws the held draws first.
 */
#include "D3D8_Device.h"

#include "D3D8_Buffer.h"
#include "D3D8_Caps.h"
#include "D3D8_Renderer.h"
#include "D3D8_ShaderTranslate.h"
#include "D3D8_Surface.h"
#include "D3D8_Texture.h"
#include "D3D8_VolumeTexture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {
constexpr float kMaxLightRange = 1.8446743e19f; // the square root of the largest float, Direct3D's limit
// Shader tokens arrive as bare pointers with no length, so these two limits bound how far the
// readers may go.
constexpr std::size_t kMaxDeclarationTokens = 1024;
constexpr std::size_t kMaxFunctionTokens = 65536;

// Render states are stored as DWORDs, so float states keep their bit pattern: 1.0f is stored as
// 0x3F800000, not as 1.
DWORD floatBits(float value)
{
    return std::bit_cast<DWORD>(value);
}

// The braces zero all sixteen elements, so only the diagonal has to be set.
D3DMATRIX identity()
{
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Fills the whole array with 0 first, so a state not listed here reads as 0. It writes past
// SetRenderState and therefore reports nothing to the renderer; resetState does that for the whole
// set.
void setDefaultRenderStates(DWORD (&rs)[256], bool depth, bool softwareProcessing)
{
    std::fill(std::begin(rs), std::end(rs), 0u);
    // Depth testing starts on only when the device has an automatic depth surface to test against.
    rs[D3DRS_ZENABLE] = depth ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_LASTPIXEL] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_FOGSTART] = floatBits(0.0f);
    rs[D3DRS_FOGEND] = floatBits(1.0f);
    rs[D3DRS_FOGDENSITY] = floatBits(1.0f);
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_LOCALVIEWER] = TRUE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    // Follows the creation flag, because SetRenderState lets a device that is not mixed keep only
    // the value matching that flag.
    rs[D3DRS_SOFTWAREVERTEXPROCESSING] = softwareProcessing ? TRUE : FALSE;
    rs[D3DRS_PATCHSEGMENTS] = floatBits(1.0f);
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
}

// Gives each stage the same defaults apart from its colour and alpha operations and its coordinate
// set. Only stage 0 is active, so by default a single texture is applied.
void setDefaultStageStates(DWORD (&stages)[D3D8_DeviceState::kStages][32])
{
    for (DWORD stage = 0; stage < D3D8_DeviceState::kStages; ++stage) {
        DWORD(&ts)[32] = stages[stage];
        std::fill(std::begin(ts), std::end(ts), 0u);
        // Stage 0 multiplies the texture by D3DTA_CURRENT, which in the first stage means the
        // diffuse colour. D3DTOP_DISABLE on stage 1 ends the chain there.
        ts[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage reads the coordinate set of its own number, so stage 2 uses set 2.
        ts[D3DTSS_TEXCOORDINDEX] = stage;
        ts[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        ts[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        ts[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        ts[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        ts[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        ts[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        ts[D3DTSS_MAXANISOTROPY] = 1;
        ts[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
}

// Checks only the fields that the light's type uses, except Range, which is checked for
// directional lights too; the 0 left in a zeroed light passes.
bool validLight(const D3DLIGHT8& light)
{
    if (light.Type != D3DLIGHT_POINT && light.Type != D3DLIGHT_SPOT && light.Type != D3DLIGHT_DIRECTIONAL)
        return false;
    // Written as a negated range test so that NaN, which fails every comparison, is refused as
    // well.
    if (!(light.Range >= 0.0f && light.Range <= kMaxLightRange))
        return false;
    // Directional lights have neither attenuation nor a cone, so the remaining checks do not
    // apply.
    if (light.Type == D3DLIGHT_DIRECTIONAL)
        return true;
    if (light.Attenuation0 < 0.0f || light.Attenuation1 < 0.0f || light.Attenuation2 < 0.0f)
        return false;
    // The cone angles must satisfy 0 <= Theta <= Phi <= pi. The small margin admits a pi that was
    // rounded upwards, such as 3.141593.
    if (light.Type == D3DLIGHT_SPOT &&
        !(light.Theta >= 0.0f && light.Phi >= light.Theta && light.Phi <= float(M_PI) + 1e-6f))
        return false;
    return true;
}

// Replaces a bound object, with null meaning unbind. AddRef comes before Release so that binding
// the object already in the slot cannot destroy it halfway through.
template <class Object> void rebind(Object*& slot, Object* value)
{
    if (value)
        value->AddRef();
    if (slot)
        slot->Release();
    slot = value;
}

// Chosen over the template for surface slots, because bound surfaces are counted through holdBound
// and dropBound rather than AddRef and Release. The order is the same: hold the new one, then drop
// the old.
void rebind(IDirect3DSurface8*& slot, IDirect3DSurface8* value)
{
    D3D8_Surface::holdBound(value);
    D3D8_Surface::dropBound(slot);
    slot = value;
}
} // namespace

// Empties every slot that holds a reference. The render target is null afterwards, and SetViewport
// reads the target's size, so a target must be bound again before that is called.
void D3D8_Device::releaseBindings()
{
    // The nulls are cast because the template cannot deduce Object from a bare nullptr.
    for (IDirect3DBaseTexture8*& texture : m_state.textures)
        rebind(texture, static_cast<IDirect3DBaseTexture8*>(nullptr));
    rebind(m_state.streamSource, static_cast<IDirect3DVertexBuffer8*>(nullptr));
    rebind(m_state.indices, static_cast<IDirect3DIndexBuffer8*>(nullptr));
    rebind(m_state.renderTarget, static_cast<IDirect3DSurface8*>(nullptr));
    rebind(m_state.depthStencil, static_cast<IDirect3DSurface8*>(nullptr));
}

// Returns the state to Direct3D's defaults. The behaviour flags, presentation parameters, back
// buffers and automatic depth surface must already be in place, since the defaults are taken from
// them.
void D3D8_Device::resetState()
{
    releaseBindings();
    D3D8_DeviceState& s = m_state;
    setDefaultRenderStates(s.renderStates, m_autoDepth != nullptr,
                           (m_behaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0);
    setDefaultStageStates(s.stageStates);
    s.view = s.projection = identity();
    std::fill(std::begin(s.textureTransforms), std::end(s.textureTransforms), identity());
    std::fill(std::begin(s.world), std::end(s.world), identity());
    // The defaults go straight into the arrays instead of through the setters, so this one call
    // stands in for the separate change reports.
    m_renderer->everythingChanged();
    s.material = D3DMATERIAL8{};
    s.lights.clear();
    std::memset(s.clipPlanes, 0, sizeof s.clipPlanes);
    // Multiplying by 257 stretches 0..255 evenly over the full 16 bits: 0 stays 0, 128 becomes
    // 32896 and 255 becomes 65535, giving a ramp that changes nothing.
    for (int i = 0; i < 256; ++i)
        s.gammaRamp.red[i] = s.gammaRamp.green[i] = s.gammaRamp.blue[i] = WORD(i * 257);
    s.streamStride = 0;
    s.baseVertexIndex = 0;
    // Zero means no vertex format or shader is chosen. SetVertexShader refuses 0, so only a reset
    // or the deletion of the current shader brings this value back.
    s.vertexShader = 0;
    s.pixelShader = 0;
    std::memset(s.vertexShaderConstants, 0, sizeof s.vertexShaderConstants);
    std::memset(s.pixelShaderConstants, 0, sizeof s.pixelShaderConstants);
    // The first back buffer is the default target, so the list must not be empty here. A null
    // m_autoDepth simply leaves depth unbound.
    rebind(s.renderTarget, static_cast<IDirect3DSurface8*>(m_backBuffers.front()));
    rebind(s.depthStencil, static_cast<IDirect3DSurface8*>(m_autoDepth));
    s.viewport = {0, 0, m_parameters.BackBufferWidth, m_parameters.BackBufferHeight, 0.0f, 1.0f};
}

HRESULT D3D8_Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    // The matrix contents are part of the note, so a null pointer has to skip it; the refusal
    // follows below.
    if (matrix)
        noteCall(kNoteTransform, state, *matrix);
    if (!matrix)
        return D3DERR_INVALIDCALL;
    if (state == D3DTS_VIEW) {
        m_state.view = *matrix;
        m_renderer->changed(D3D8_Renderer::kChangeView);
    } else if (state == D3DTS_PROJECTION) {
        m_state.projection = *matrix;
        m_renderer->changed(D3D8_Renderer::kChangeProjection);
    } else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) {
        // Texture and world states are consecutive numbers, so subtracting the first gives the
        // slot: D3DTS_TEXTURE2 lands in textureTransforms[2] and D3DTS_WORLDMATRIX(3) in world[3].
        m_state.textureTransforms[state - D3DTS_TEXTURE0] = *matrix;
        m_renderer->changed(D3D8_Renderer::kChangeTextureTransforms);
    } else if (state >= D3DTS_WORLDMATRIX(0) && state <= D3DTS_WORLDMATRIX(255)) {
        m_state.world[state - D3DTS_WORLDMATRIX(0)] = *matrix;
        m_renderer->worldMatrixChanged(UINT(state - D3DTS_WORLDMATRIX(0)));
    } else {
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT D3D8_Device::SetViewport(const D3DVIEWPORT8* viewport)
{
    if (viewport)
        noteCall(kNoteViewport, *viewport);
    const D3D8_Surface* target = currentRenderTarget();
    // The values are unsigned, so the origin is tested before it is subtracted, and sums that
    // could wrap are avoided. On a 640-wide target, X = 600 with Width = 40 passes and 41 fails. X
    // = 640 leaves no room, so any nonzero width fails.
    if (!viewport || viewport->Width == 0 || viewport->Height == 0 || viewport->X > target->width() ||
        viewport->Y > target->height() || viewport->Width > target->width() - viewport->X ||
        viewport->Height > target->height() - viewport->Y || !std::isfinite(viewport->MinZ) ||
        !std::isfinite(viewport->MaxZ))
        return D3DERR_INVALIDCALL;
    // Any depth range is taken; what lands outside the buffer's 0..1 is clamped when drawn.
    m_state.viewport = *viewport;
    m_renderer->changed(D3D8_Renderer::kChangeViewport);
    return D3D_OK;
}

HRESULT D3D8_Device::SetMaterial(const D3DMATERIAL8* material)
{
    if (material)
        noteCall(kNoteMaterial, *material);
    if (!material)
        return D3DERR_INVALIDCALL;
    m_state.material = *material;
    m_renderer->changed(D3D8_Renderer::kChangeMaterial);
    return D3D_OK;
}

HRESULT D3D8_Device::SetLight(DWORD index, const D3DLIGHT8* light)
{
    if (light)
        noteCall(kNoteLight, index, *light);
    if (!light || !validLight(*light))
        return D3DERR_INVALIDCALL;
    // Creates the entry if this index is new. Only the light itself is overwritten, so a light
    // that is already on stays on with its new settings.
    D3D8_LightState& slot = m_state.lights[index];
    slot.light = *light;
    // A light's type shapes the program.
    m_renderer->changed(D3D8_Renderer::kChangeLights | D3D8_Renderer::kChangeProgram);
    return D3D_OK;
}

HRESULT D3D8_Device::LightEnable(DWORD index, BOOL enable)
{
    noteCall(kNoteLightEnable, index, enable);
    auto found = m_state.lights.find(index);
    const bool alreadyOn = found != m_state.lights.end() && found->second.enabled;
    // The limit matters only when a light goes from off to on, so enabling one that is already on
    // succeeds even at the limit. A refusal returns before an entry is added for an unknown index.
    if (enable && !alreadyOn) {
        const auto on = std::count_if(m_state.lights.begin(), m_state.lights.end(),
                                      [](const auto& entry) { return entry.second.enabled; });
        if (DWORD(on) >= D3D8_Caps::kMaxActiveLights)
            return D3DERR_INVALIDCALL;
    }
    if (found == m_state.lights.end()) {
        // Switching on a light never set gives Direct3D's default: white, shining along +z.
        D3D8_LightState fresh{};
        fresh.light.Type = D3DLIGHT_DIRECTIONAL;
        fresh.light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        fresh.light.Direction = {0.0f, 0.0f, 1.0f};
        found = m_state.lights.emplace(index, fresh).first;
    }
    // BOOL may carry any nonzero value, so it is reduced to true or false before it is stored.
    found->second.enabled = enable != FALSE;
    m_renderer->changed(D3D8_Renderer::kChangeLights | D3D8_Renderer::kChangeProgram);
    return D3D_OK;
}

HRESULT D3D8_Device::SetClipPlane(DWORD index, const float* plane)
{
    noteCall(kNoteClipPlane, index);
    // The note above holds only the index; the four plane floats, 16 bytes, are mixed in
    // separately because they sit behind a pointer.
    if (plane)
        m_repeat.mix(plane, 4 * sizeof *plane);
    if (!plane || index >= DWORD(D3D8_DeviceState::kClipPlanes))
        return D3DERR_INVALIDCALL;
    std::copy(plane, plane + 4, m_state.clipPlanes[index]);
    m_renderer->changed(D3D8_Renderer::kChangeClipPlanes);
    return D3D_OK;
}

HRESULT D3D8_Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    noteCall(kNoteRenderState, state, value);
    // The state number indexes an array of 256 entries, so it is checked before any use.
    if (DWORD(state) >= 256)
        return D3DERR_INVALIDCALL;
    // Only a mixed device switches between software and hardware vertex processing.
    if (state == D3DRS_SOFTWAREVERTEXPROCESSING && !(m_behaviorFlags & D3DCREATE_MIXED_VERTEXPROCESSING) &&
        (value != 0) != ((m_behaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0))
        return D3DERR_INVALIDCALL;
    // Setting the value already stored is accepted but not reported, which spares the renderer
    // work on redundant calls.
    if (m_state.renderStates[state] != value) {
        m_state.renderStates[state] = value;
        m_renderer->renderStateChanged(state);
    }
    return D3D_OK;
}

HRESULT D3D8_Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    noteCall(kNoteStageState, stage, type, value);
    // These bounds match the dimensions of stageStates, and a stage or type past them is refused
    // before indexing.
    if (stage >= DWORD(D3D8_DeviceState::kStages) || DWORD(type) >= 32)
        return D3DERR_INVALIDCALL;
    if (m_state.stageStates[stage][type] != value) {
        m_state.stageStates[stage][type] = value;
        m_renderer->stageStateChanged(stage, type);
    }
    return D3D_OK;
}

// A null texture unbinds the stage. The texture is noted before it is checked, so a refused one is
// noted as well.
HRESULT D3D8_Device::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture)
{
    noteCall(kNoteTexture, stage);
    noteTexture(texture);
    if (stage >= DWORD(D3D8_DeviceState::kStages))
        return D3DERR_INVALIDCALL;
    if (texture) {
        // ownsResource returns false for null, so the pool is read only when a resource was found
        // and belongs to this device.
        const D3D8_Resource* resource = textureResource(texture);
        // System-memory textures cannot be drawn with (no TEXTURESYSTEMMEMORY capability).
        if (!ownsResource(resource) || resource->pool() == D3DPOOL_SYSTEMMEM)
            return D3DERR_INVALIDCALL;
    }
    rebind(m_state.textures[stage], texture);
    return D3D_OK;
}

// Only stream 0 exists, with a stride of at most 256 bytes. A null buffer unbinds the stream, and
// the stride is still stored.
HRESULT D3D8_Device::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* streamData, UINT stride)
{
    noteCall(kNoteStream, streamNumber, stride);
    noteResource(static_cast<D3D8_VertexBuffer*>(streamData));
    if (streamNumber != 0 || stride > 256 || (streamData && !ownsResource(static_cast<D3D8_VertexBuffer*>(streamData))))
        return D3DERR_INVALIDCALL;
    rebind(m_state.streamSource, streamData);
    m_state.streamStride = stride;
    return D3D_OK;
}

// In Direct3D 8 the base vertex index is set together with the index buffer rather than passed to
// the draw call, so it is kept in the state for later draws.
HRESULT D3D8_Device::SetIndices(IDirect3DIndexBuffer8* indexData, UINT baseVertexIndex)
{
    noteCall(kNoteIndices, baseVertexIndex);
    noteResource(static_cast<D3D8_IndexBuffer*>(indexData));
    if (indexData && !ownsResource(static_cast<D3D8_IndexBuffer*>(indexData)))
        return D3DERR_INVALIDCALL;
    rebind(m_state.indices, indexData);
    m_state.baseVertexIndex = baseVertexIndex;
    return D3D_OK;
}

namespace {
// Accepts a vertex format with a position no larger than D3DFVF_XYZB4 and up to 8 coordinate sets.
// D3DFVF_XYZ | D3DFVF_TEX1 passes with one set; D3DFVF_XYZB5 is refused, and so is 0, which has no
// position.
bool validFvf(DWORD fvf)
{
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    const DWORD sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    return position != 0 && position <= D3DFVF_XYZB4 && sets <= 8;
}
} // namespace

// Parses the declaration and code, translates them and files the shader under the next handle. On
// failure neither the caller's handle nor the counter is touched, and the unique_ptr frees a
// half-built shader.
HRESULT D3D8_Device::CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD usage)
{
    if (!declaration || !function || !handle || (usage & ~D3DUSAGE_SOFTWAREPROCESSING))
        return D3DERR_INVALIDCALL;
    try {
        auto shader = std::make_unique<D3D8_VertexShader>();
        // Every input the code reads must come from the stream.
        if (!D3D8_VertexDeclaration::read(declaration, kMaxDeclarationTokens, shader->declaration) ||
            !D3D8_ShaderCode::read(function, kMaxFunctionTokens, false, shader->code) ||
            (shader->code.inputsRead & ~shader->declaration.declared))
            return D3DERR_INVALIDCALL;
        D3D8_ShaderTranslate::translate(*shader);
        m_vertexShaders.emplace(m_nextShaderHandle, std::move(shader));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    *handle = m_nextShaderHandle;
    // Steps of 2 keep the lowest bit unchanged, and SetVertexShader knows shaders by that bit
    // being set, so the counter has to start odd. Pixel shaders draw on the same counter, so no
    // two shaders share a handle.
    m_nextShaderHandle += 2;
    return D3D_OK;
}

HRESULT D3D8_Device::SetVertexShader(DWORD handle)
{
    noteCall(kNoteVertexShader, handle);
    // Vertex formats leave bit 0 clear, so an odd value is a shader handle and an even one is a
    // vertex format code.
    if (handle & 1) {
        const auto found = m_vertexShaders.find(handle);
        if (found == m_vertexShaders.end())
            return D3DERR_INVALIDCALL;
        // The declaration's constants are loaded as the shader is set.
        for (const D3D8_VertexDeclaration::Constant& constant : found->second->declaration.constants)
            std::copy_n(constant.values, 4, m_state.vertexShaderConstants[constant.reg]);
        if (!found->second->declaration.constants.empty())
            m_renderer->changed(D3D8_Renderer::kChangeShaderConstants);
    } else if (!validFvf(handle)) {
        return D3DERR_INVALIDCALL;
    }
    m_state.vertexShader = handle;
    return D3D_OK;
}

HRESULT D3D8_Device::DeleteVertexShader(DWORD handle)
{
    // Held draws may use it.
    drawHeld();
    noteCall(kNoteDeleteVertexShader, handle);
    // An unknown handle is refused here, after the held draws have already been drawn.
    if (m_vertexShaders.erase(handle) == 0)
        return D3DERR_INVALIDCALL;
    m_renderer->forgetShader(handle);
    // Without this the state would keep a handle that no longer has a shader behind it.
    if (m_state.vertexShader == handle)
        m_state.vertexShader = 0;
    return D3D_OK;
}

HRESULT D3D8_Device::SetVertexShaderConstant(DWORD reg, const void* constantData, DWORD constantCount)
{
    noteCall(kNoteVertexConstants, reg, constantCount);
    // The count is bounded before the data is read for the note, because the full check comes only
    // afterwards. Each register is four floats, so 3 registers mix in 48 bytes.
    if (constantData && constantCount <= DWORD(D3D8_DeviceState::kVertexShaderConstants))
        m_repeat.mix(constantData, std::size_t(constantCount) * 4 * sizeof(float));
    // Testing reg first keeps the subtraction from going below zero, and comparing with what is
    // left avoids a wrapping sum: reg 4294967295 plus count 2 would come to 1.
    if (!constantData || reg > DWORD(D3D8_DeviceState::kVertexShaderConstants) ||
        constantCount > DWORD(D3D8_DeviceState::kVertexShaderConstants) - reg)
        return D3DERR_INVALIDCALL;
    std::memcpy(m_state.vertexShaderConstants[reg], constantData, std::size_t(constantCount) * 4 * sizeof(float));
    m_renderer->changed(D3D8_Renderer::kChangeShaderConstants);
    return D3D_OK;
}

// Follows the same path as CreateVertexShader, without a declaration or a check of inputs; the
// true argument tells the reader to expect pixel shader code.
HRESULT D3D8_Device::CreatePixelShader(const DWORD* function, DWORD* handle)
{
    if (!function || !handle)
        return D3DERR_INVALIDCALL;
    try {
        auto shader = std::make_unique<D3D8_PixelShader>();
        if (!D3D8_ShaderCode::read(function, kMaxFunctionTokens, true, shader->code))
            return D3DERR_INVALIDCALL;
        D3D8_ShaderTranslate::translate(*shader);
        m_pixelShaders.emplace(m_nextShaderHandle, std::move(shader));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    *handle = m_nextShaderHandle;
    m_nextShaderHandle += 2;
    return D3D_OK;
}

HRESULT D3D8_Device::SetPixelShader(DWORD handle)
{
    noteCall(kNotePixelShader, handle);
    // Zero is accepted without a lookup and means no pixel shader.
    if (handle != 0 && m_pixelShaders.count(handle) == 0)
        return D3DERR_INVALIDCALL;
    // Compared before the new handle is stored, so setting the current shader again does not
    // report a program change.
    if (handle != m_state.pixelShader)
        m_renderer->changed(D3D8_Renderer::kChangeProgram);
    m_state.pixelShader = handle;
    return D3D_OK;
}

HRESULT D3D8_Device::DeletePixelShader(DWORD handle)
{
    // Held draws may still use this shader, so they are drawn before it is erased.
    drawHeld();
    noteCall(kNoteDeletePixelShader, handle);
    if (m_pixelShaders.erase(handle) == 0)
        return D3DERR_INVALIDCALL;
    m_renderer->forgetShader(handle);
    // Deleting the current shader falls back to none, which changes the program just as
    // SetPixelShader(0) would.
    if (m_state.pixelShader == handle) {
        m_state.pixelShader = 0;
        m_renderer->changed(D3D8_Renderer::kChangeProgram);
    }
    return D3D_OK;
}

HRESULT D3D8_Device::SetPixelShaderConstant(DWORD reg, const void* constantData, DWORD constantCount)
{
    noteCall(kNotePixelConstants, reg, constantCount);
    if (constantData && constantCount <= DWORD(D3D8_DeviceState::kPixelShaderConstants))
        m_repeat.mix(constantData, std::size_t(constantCount) * 4 * sizeof(float));
    // The same wrap-proof range check as for vertex constants, against the pixel register count. A
    // count of 0 passes and copies nothing.
    if (!constantData || reg > DWORD(D3D8_DeviceState::kPixelShaderConstants) ||
        constantCount > DWORD(D3D8_DeviceState::kPixelShaderConstants) - reg)
        return D3DERR_INVALIDCALL;
    std::memcpy(m_state.pixelShaderConstants[reg], constantData, std::size_t(constantCount) * 4 * sizeof(float));
    m_renderer->changed(D3D8_Renderer::kChangeShaderConstants);
    return D3D_OK;
}
