#include "D3D8_Renderer.h"

#include "D3D8_Buffer.h"
#include "D3D8_Caps.h"
#include "D3D8_GLContext.h"
#include "D3D8_Surface.h"
#include "D3D8_Texture.h"
#include "D3D8_VertexLayout.h"

#include <SDL2/SDL.h>
#include <GL/glcorearb.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace {
constexpr unsigned kGLAnisotropy = 0x84FE; // GL_TEXTURE_MAX_ANISOTROPY

void colour(D3DCOLOR c, float out[4])
{
    out[0] = float((c >> 16) & 0xFF) / 255.0f;
    out[1] = float((c >> 8) & 0xFF) / 255.0f;
    out[2] = float(c & 0xFF) / 255.0f;
    out[3] = float(c >> 24) / 255.0f;
}

float asFloat(DWORD bits)
{
    return std::bit_cast<float>(bits);
}

// Row-vector products as Direct3D writes them: point * M and direction * M.
void transformPoint(const D3DMATRIX& m, const D3DVECTOR& p, float out[4])
{
    for (int c = 0; c < 3; ++c)
        out[c] = p.x * m.m[0][c] + p.y * m.m[1][c] + p.z * m.m[2][c] + m.m[3][c];
    out[3] = 1.0f;
}

void transformDirection(const D3DMATRIX& m, const D3DVECTOR& d, float out[4])
{
    for (int c = 0; c < 3; ++c)
        out[c] = d.x * m.m[0][c] + d.y * m.m[1][c] + d.z * m.m[2][c];
    const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    for (int c = 0; c < 3; ++c)
        out[c] = length > 0.0f ? out[c] / length : 0.0f;
    out[3] = 0.0f;
}

// The upper 3 x 3 of world x view, inverted, rows first: with the GLSL matrix read transposed, this is the
// inverse transpose that carries normals into camera space. A transform that flattens space has no inverse; its
// normals are then taken as they are (the identity), as drivers do, so that lit surfaces keep their light.
void normalMatrix(const D3DMATRIX& world, const D3DMATRIX& view, float out[9])
{
    float m[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            m[r][c] = world.m[r][0] * view.m[0][c] + world.m[r][1] * view.m[1][c] + world.m[r][2] * view.m[2][c];
    }
    const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                      m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                      m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (!(std::fabs(det) > 1e-20f)) {
        const float unit[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::copy_n(unit, 9, out);
        return;
    }
    const float inverse = 1.0f / det;
    out[0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * inverse;
    out[1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * inverse;
    out[2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * inverse;
    out[3] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * inverse;
    out[4] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * inverse;
    out[5] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * inverse;
    out[6] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * inverse;
    out[7] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * inverse;
    out[8] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * inverse;
}

unsigned compareFunction(DWORD function)
{
    return function >= D3DCMP_NEVER && function <= D3DCMP_ALWAYS ? GL_NEVER + (function - D3DCMP_NEVER) : GL_ALWAYS;
}

unsigned blendFactor(DWORD factor)
{
    switch (factor) {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    default:
        return GL_ONE;
    }
}

unsigned blendEquation(DWORD op)
{
    switch (op) {
    case D3DBLENDOP_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
        return GL_MIN;
    case D3DBLENDOP_MAX:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

// Whether OpenGL's depth range can hold the viewport's as it is.
bool depthRangeFits(const D3DVIEWPORT8& vp)
{
    return vp.MinZ >= 0.0f && vp.MinZ <= 1.0f && vp.MaxZ >= 0.0f && vp.MaxZ <= 1.0f;
}

float clampedDepth(float z)
{
    return std::clamp(z, 0.0f, 1.0f);
}

int location(const D3D8_GLFunctions& gl, unsigned program, const char* name)
{
    return gl.GetUniformLocation(program, name);
}
} // namespace

const D3D8_Renderer::Program* D3D8_Renderer::programFor(const D3D8_ShaderKey& key)
{
    if (m_lastProgram && key == m_lastKey)
        return m_lastProgram;
    auto found = m_programs.find(key);
    if (found == m_programs.end()) {
        const std::string vertex = D3D8_ShaderGen::vertexSource(key);
        const std::string fragment = D3D8_ShaderGen::fragmentSource(key);
        const unsigned program = m_gl.CreateProgram();
        const char* sources[2] = {vertex.c_str(), fragment.c_str()};
        const unsigned kinds[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
        for (int i = 0; i < 2; ++i) {
            const unsigned shader = m_gl.CreateShader(kinds[i]);
            m_gl.ShaderSource(shader, 1, &sources[i], nullptr);
            m_gl.CompileShader(shader);
            int compiled = 0;
            m_gl.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
            if (!compiled) {
                char log[4096] = {};
                m_gl.GetShaderInfoLog(shader, sizeof log, nullptr, log);
                SDL_LogError(SDL_LOG_CATEGORY_RENDER, "d3d8: generated shader does not compile: %s\n%s", log,
                             sources[i]);
            }
            m_gl.AttachShader(program, shader);
            m_gl.DeleteShader(shader);
        }
        m_gl.LinkProgram(program);
        int linked = 0;
        m_gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) {
            m_gl.DeleteProgram(program);
            return nullptr;
        }
        auto created = std::make_unique<Program>();
        Program& p = *created;
        p.name = program;
        const unsigned block = m_gl.GetUniformBlockIndex(program, "Palette");
        if (block != GL_INVALID_INDEX)
            m_gl.UniformBlockBinding(program, block, D3D8_ShaderGen::kPaletteBinding);
        p.view = location(m_gl, program, "uView");
        p.projection = location(m_gl, program, "uProjection");
        p.normalMatrix = location(m_gl, program, "uNormalMatrix");
        p.viewport = location(m_gl, program, "uViewport");
        p.matDiffuse = location(m_gl, program, "uMatDiffuse");
        p.matAmbient = location(m_gl, program, "uMatAmbient");
        p.matSpecular = location(m_gl, program, "uMatSpecular");
        p.matEmissive = location(m_gl, program, "uMatEmissive");
        p.matPower = location(m_gl, program, "uMatPower");
        p.ambient = location(m_gl, program, "uAmbient");
        p.lightDiffuse = location(m_gl, program, "uLightDiffuse");
        p.lightSpecular = location(m_gl, program, "uLightSpecular");
        p.lightAmbient = location(m_gl, program, "uLightAmbient");
        p.lightPosition = location(m_gl, program, "uLightPosition");
        p.lightDirection = location(m_gl, program, "uLightDirection");
        p.lightAttenuation = location(m_gl, program, "uLightAttenuation");
        p.lightSpot = location(m_gl, program, "uLightSpot");
        p.fog = location(m_gl, program, "uFog");
        p.clipPlane = location(m_gl, program, "uClipPlane");
        p.texMatrix = location(m_gl, program, "uTexMatrix");
        p.tfactor = location(m_gl, program, "uTFactor");
        p.fogColor = location(m_gl, program, "uFogColor");
        p.alphaRef = location(m_gl, program, "uAlphaRef");
        p.depthMap = location(m_gl, program, "uDepthMap");
        m_gl.UseProgram(program);
        for (int s = 0; s < D3D8_ShaderKey::kStages; ++s) {
            const std::string sampler = "uSampler" + std::to_string(s);
            if (const int at = location(m_gl, program, sampler.c_str()); at >= 0)
                m_gl.Uniform1i(at, s);
        }
        found = m_programs.emplace(key, std::move(created)).first;
    }
    m_lastKey = key;
    m_lastProgram = found->second.get();
    return m_lastProgram;
}

unsigned D3D8_Renderer::samplerFor(const DWORD* ts)
{
    const DWORD mag = ts[D3DTSS_MAGFILTER], min = ts[D3DTSS_MINFILTER], mip = ts[D3DTSS_MIPFILTER];
    const DWORD anisotropy = std::clamp<DWORD>(ts[D3DTSS_MAXANISOTROPY], 1, D3D8_Caps::kMaxAnisotropy);
    const std::uint64_t key = std::uint64_t(mag & 3) | (std::uint64_t(min & 3) << 2) | (std::uint64_t(mip & 3) << 4) |
                              (std::uint64_t(ts[D3DTSS_ADDRESSU] == D3DTADDRESS_CLAMP) << 6) |
                              (std::uint64_t(ts[D3DTSS_ADDRESSV] == D3DTADDRESS_CLAMP) << 7) |
                              (std::uint64_t(anisotropy) << 8) | (std::uint64_t(ts[D3DTSS_MIPMAPLODBIAS]) << 32);
    if (auto found = m_samplers.find(key); found != m_samplers.end())
        return found->second;
    unsigned sampler = 0;
    m_gl.GenSamplers(1, &sampler);
    const bool linearMin = min >= D3DTEXF_LINEAR;
    unsigned minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
    if (mip == D3DTEXF_POINT)
        minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else if (mip >= D3DTEXF_LINEAR)
        minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    m_gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, int(minFilter));
    m_gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, mag >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    m_gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S,
                           ts[D3DTSS_ADDRESSU] == D3DTADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    m_gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T,
                           ts[D3DTSS_ADDRESSV] == D3DTADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    m_gl.SamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, asFloat(ts[D3DTSS_MIPMAPLODBIAS]));
    if (m_context->anisotropy() && (mag == D3DTEXF_ANISOTROPIC || min == D3DTEXF_ANISOTROPIC))
        m_gl.SamplerParameterf(sampler, kGLAnisotropy, float(anisotropy));
    m_samplers.emplace(key, sampler);
    return sampler;
}

void D3D8_Renderer::setUniforms(const Program& p, const D3D8_DeviceState& state, const D3D8_ShaderKey& key)
{
    const DWORD* rs = state.renderStates;
    float c[4];
    if (p.viewport >= 0) {
        const float viewport[4] = {float(state.viewport.X), float(state.viewport.Y), float(state.viewport.Width),
                                   float(state.viewport.Height)};
        m_gl.Uniform4fv(p.viewport, 1, viewport);
    }
    if (p.depthMap >= 0) {
        // (scale, offset) of z into OpenGL's clip space; see setFixedState for the depth range it meets.
        const D3DVIEWPORT8& vp = state.viewport;
        float map[2] = {2.0f, -1.0f};
        if (key.transformed) {
            // Screen z is already a depth: undo the depth range's mapping so that it lands unchanged.
            const float low = clampedDepth(vp.MinZ), high = clampedDepth(vp.MaxZ);
            map[0] = high != low ? 2.0f / (high - low) : 0.0f;
            map[1] = high != low ? -2.0f * low / (high - low) - 1.0f : -1.0f;
        } else if (!depthRangeFits(vp)) {
            // Direct3D's MinZ + (MaxZ - MinZ) z / w, taken whole into clip space under a 0..1 depth range.
            map[0] = 2.0f * (vp.MaxZ - vp.MinZ);
            map[1] = 2.0f * vp.MinZ - 1.0f;
        }
        m_gl.Uniform2fv(p.depthMap, 1, map);
    }
    if (p.view >= 0)
        m_gl.UniformMatrix4fv(p.view, 1, GL_FALSE, &state.view._11);
    if (p.projection >= 0)
        m_gl.UniformMatrix4fv(p.projection, 1, GL_FALSE, &state.projection._11);
    if (p.normalMatrix >= 0) {
        float normals[9];
        normalMatrix(state.world[0], state.view, normals);
        m_gl.UniformMatrix3fv(p.normalMatrix, 1, GL_TRUE, normals);
    }
    if (m_paletteDirty && !key.transformed) {
        m_gl.BindBuffer(GL_UNIFORM_BUFFER, m_palette);
        m_gl.BufferSubData(GL_UNIFORM_BUFFER, 0, std::ptrdiff_t(sizeof state.world), state.world);
        m_paletteDirty = false;
    }
    if (key.lighting) {
        m_gl.Uniform4fv(p.matDiffuse, 1, &state.material.Diffuse.r);
        m_gl.Uniform4fv(p.matAmbient, 1, &state.material.Ambient.r);
        m_gl.Uniform4fv(p.matSpecular, 1, &state.material.Specular.r);
        m_gl.Uniform4fv(p.matEmissive, 1, &state.material.Emissive.r);
        m_gl.Uniform1f(p.matPower, state.material.Power);
        colour(rs[D3DRS_AMBIENT], c);
        m_gl.Uniform4fv(p.ambient, 1, c);
        float diffuse[8][4] = {}, specular[8][4] = {}, ambient[8][4] = {}, position[8][4] = {}, direction[8][4] = {},
              attenuation[8][4] = {}, spot[8][4] = {};
        int i = 0;
        for (const auto& [index, entry] : state.lights) {
            if (!entry.enabled || i >= key.lightCount)
                continue;
            const D3DLIGHT8& light = entry.light;
            std::copy_n(&light.Diffuse.r, 4, diffuse[i]);
            std::copy_n(&light.Specular.r, 4, specular[i]);
            std::copy_n(&light.Ambient.r, 4, ambient[i]);
            transformPoint(state.view, light.Position, position[i]);
            transformDirection(state.view, light.Direction, direction[i]);
            const float a[4] = {light.Attenuation0, light.Attenuation1, light.Attenuation2, light.Range};
            std::copy_n(a, 4, attenuation[i]);
            const float cone[4] = {std::cos(light.Theta * 0.5f), std::cos(light.Phi * 0.5f), light.Falloff, 0.0f};
            std::copy_n(cone, 4, spot[i]);
            ++i;
        }
        m_gl.Uniform4fv(p.lightDiffuse, 8, diffuse[0]);
        m_gl.Uniform4fv(p.lightSpecular, 8, specular[0]);
        m_gl.Uniform4fv(p.lightAmbient, 8, ambient[0]);
        m_gl.Uniform4fv(p.lightPosition, 8, position[0]);
        m_gl.Uniform4fv(p.lightDirection, 8, direction[0]);
        m_gl.Uniform4fv(p.lightAttenuation, 8, attenuation[0]);
        m_gl.Uniform4fv(p.lightSpot, 8, spot[0]);
    }
    if (p.fog >= 0) {
        const float fog[4] = {asFloat(rs[D3DRS_FOGSTART]), asFloat(rs[D3DRS_FOGEND]), asFloat(rs[D3DRS_FOGDENSITY]),
                              0.0f};
        m_gl.Uniform4fv(p.fog, 1, fog);
    }
    if (p.fogColor >= 0) {
        colour(rs[D3DRS_FOGCOLOR], c);
        m_gl.Uniform4fv(p.fogColor, 1, c);
    }
    if (p.clipPlane >= 0)
        m_gl.Uniform4fv(p.clipPlane, 6, state.clipPlanes[0]);
    if (p.texMatrix >= 0)
        m_gl.UniformMatrix4fv(p.texMatrix, 8, GL_FALSE, &state.textureTransforms[0]._11);
    if (p.tfactor >= 0) {
        colour(rs[D3DRS_TEXTUREFACTOR], c);
        m_gl.Uniform4fv(p.tfactor, 1, c);
    }
    if (p.alphaRef >= 0)
        m_gl.Uniform1f(p.alphaRef, float(rs[D3DRS_ALPHAREF] & 0xFF));
}

void D3D8_Renderer::setFixedState(const D3D8_DeviceState& state, bool transformed)
{
    const DWORD* rs = state.renderStates;
    const D3DVIEWPORT8& vp = state.viewport;
    m_gl.Viewport(int(vp.X), int(vp.Y), int(vp.Width), int(vp.Height));
    // Direct3D neither clips pre-transformed vertices by depth nor lets their depth leave the viewport's range:
    // the depth range is the viewport's (within the buffer's 0..1) and depth clamping holds fragments inside it.
    // Transformed vertices are clipped at the near and far planes; a viewport range beyond 0..1 is mapped in the
    // shader, clipped there by two clip distances and clamped to the buffer's range.
    const bool wide = !transformed && !depthRangeFits(vp);
    if (transformed)
        m_gl.DepthRange(double(clampedDepth(vp.MinZ)), double(clampedDepth(vp.MaxZ)));
    else if (wide)
        m_gl.DepthRange(0.0, 1.0);
    else
        m_gl.DepthRange(double(vp.MinZ), double(vp.MaxZ));
    if (transformed || wide)
        m_gl.Enable(GL_DEPTH_CLAMP);
    else
        m_gl.Disable(GL_DEPTH_CLAMP);
    for (unsigned plane : {6u, 7u}) {
        if (wide)
            m_gl.Enable(GL_CLIP_DISTANCE0 + plane);
        else
            m_gl.Disable(GL_CLIP_DISTANCE0 + plane);
    }

    const bool depth = state.depthStencil && rs[D3DRS_ZENABLE] != D3DZB_FALSE;
    if (depth) {
        m_gl.Enable(GL_DEPTH_TEST);
        m_gl.DepthFunc(compareFunction(rs[D3DRS_ZFUNC]));
        m_gl.DepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    } else {
        m_gl.Disable(GL_DEPTH_TEST);
    }

    if (rs[D3DRS_ALPHABLENDENABLE]) {
        m_gl.Enable(GL_BLEND);
        unsigned source = blendFactor(rs[D3DRS_SRCBLEND]), destination = blendFactor(rs[D3DRS_DESTBLEND]);
        if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA) {
            source = GL_SRC_ALPHA;
            destination = GL_ONE_MINUS_SRC_ALPHA;
        } else if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA) {
            source = GL_ONE_MINUS_SRC_ALPHA;
            destination = GL_SRC_ALPHA;
        }
        m_gl.BlendFunc(source, destination);
        m_gl.BlendEquation(blendEquation(rs[D3DRS_BLENDOP]));
    } else {
        m_gl.Disable(GL_BLEND);
    }

    switch (rs[D3DRS_CULLMODE]) {
    case D3DCULL_CW:
        m_gl.Enable(GL_CULL_FACE);
        m_gl.CullFace(GL_FRONT);
        break;
    case D3DCULL_CCW:
        m_gl.Enable(GL_CULL_FACE);
        m_gl.CullFace(GL_BACK);
        break;
    default:
        m_gl.Disable(GL_CULL_FACE);
        break;
    }
    m_gl.PolygonMode(GL_FRONT_AND_BACK, rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                        : rs[D3DRS_FILLMODE] == 1              ? GL_POINT
                                                                               : GL_FILL);
    const auto* target = static_cast<const D3D8_Surface*>(state.renderTarget);
    m_gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, target->format() == D3DFMT_A8R8G8B8 ? GL_TRUE : GL_FALSE);
    const DWORD planes = (!transformed && rs[D3DRS_CLIPPING]) ? rs[D3DRS_CLIPPLANEENABLE] : 0;
    for (int i = 0; i < D3D8_DeviceState::kClipPlanes; ++i) {
        if (planes & (1u << i))
            m_gl.Enable(GL_CLIP_DISTANCE0 + unsigned(i));
        else
            m_gl.Disable(GL_CLIP_DISTANCE0 + unsigned(i));
    }
}

void D3D8_Renderer::bindVertices(const D3D8_DeviceState& state, const D3D8_ShaderKey& key)
{
    auto& buffer = *static_cast<D3D8_VertexBuffer*>(state.streamSource);
    prepareBuffer(buffer, false);
    const D3D8_VertexLayout layout = D3D8_VertexLayout::fromFvf(state.vertexShader);
    const int stride = int(state.streamStride);
    unsigned wanted = 0;
    const auto attribute = [&](unsigned index, int size, unsigned type, bool normalized, int offset) {
        wanted |= 1u << index;
        m_gl.VertexAttribPointer(index, size, type, normalized ? GL_TRUE : GL_FALSE, stride,
                                 reinterpret_cast<const void*>(std::intptr_t(offset)));
    };
    attribute(D3D8_ShaderGen::kPositionAttribute, layout.transformed ? 4 : 3, GL_FLOAT, false, layout.position);
    if (key.blendMatrices > 1)
        attribute(D3D8_ShaderGen::kWeightsAttribute, int(layout.weights), GL_FLOAT, false, layout.weightOffset);
    if (key.indexedBlend)
        attribute(D3D8_ShaderGen::kIndicesAttribute, 4, GL_UNSIGNED_BYTE, false, layout.indicesOffset);
    if (key.normal)
        attribute(D3D8_ShaderGen::kNormalAttribute, 3, GL_FLOAT, false, layout.normal);
    // Colours are B, G, R, A bytes in memory.
    if (key.diffuse)
        attribute(D3D8_ShaderGen::kDiffuseAttribute, GL_BGRA, GL_UNSIGNED_BYTE, true, layout.diffuse);
    if (key.specular)
        attribute(D3D8_ShaderGen::kSpecularAttribute, GL_BGRA, GL_UNSIGNED_BYTE, true, layout.specular);
    for (UINT set = 0; set < layout.texCoordSets; ++set)
        attribute(D3D8_ShaderGen::kTexCoordAttribute + set, int(layout.texCoordSize[set]), GL_FLOAT, false,
                  layout.texCoord[set]);
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned bit = 1u << i;
        if ((wanted & bit) && !(m_enabledAttributes & bit))
            m_gl.EnableVertexAttribArray(i);
        else if (!(wanted & bit) && (m_enabledAttributes & bit))
            m_gl.DisableVertexAttribArray(i);
    }
    m_enabledAttributes = wanted;
}

HRESULT D3D8_Renderer::draw(const D3D8_DeviceState& state, const DrawCall& call)
{
    // Programmable shaders are stored but never run: there is nothing to draw them with.
    if (state.vertexShader & 1)
        return D3D_OK;
    makeCurrent();
    if (!bindTarget(state))
        return D3DERR_DRIVERINTERNALERROR;
    bool textured[D3D8_ShaderKey::kStages] = {};
    for (int s = 0; s < D3D8_ShaderKey::kStages; ++s) {
        D3D8_SurfaceTexture* texture = D3D8_SurfaceTexture::from(state.textures[s]);
        if (!texture || texture->faceCount() != 1)
            continue;
        prepareTexture(*texture);
        textured[s] = texture->glTexture() != 0;
    }
    const D3D8_VertexLayout layout = D3D8_VertexLayout::fromFvf(state.vertexShader);
    const D3D8_ShaderKey key = D3D8_ShaderKey::build(state, layout, textured);
    const Program* program = programFor(key);
    if (!program)
        return D3DERR_DRIVERINTERNALERROR;
    m_gl.UseProgram(program->name);
    setUniforms(*program, state, key);
    for (int s = 0; s < key.stageCount; ++s) {
        if (!key.stages[s].textured)
            continue;
        m_gl.ActiveTexture(GL_TEXTURE0 + unsigned(s));
        m_gl.BindTexture(GL_TEXTURE_2D, D3D8_SurfaceTexture::from(state.textures[s])->glTexture());
        m_gl.BindSampler(unsigned(s), samplerFor(state.stageStates[s]));
    }
    m_gl.BindBufferBase(GL_UNIFORM_BUFFER, D3D8_ShaderGen::kPaletteBinding, m_palette);
    setFixedState(state, layout.transformed);
    bindVertices(state, key);
    const unsigned mode = call.type == D3DPT_LINELIST ? GL_LINES : GL_TRIANGLES;
    if (call.indexed) {
        prepareBuffer(*static_cast<D3D8_IndexBuffer*>(state.indices), true);
        m_gl.DrawElementsBaseVertex(mode, int(call.vertexCount), GL_UNSIGNED_SHORT,
                                    reinterpret_cast<const void*>(std::intptr_t(call.startIndex) * 2),
                                    int(state.baseVertexIndex));
    } else {
        m_gl.DrawArrays(mode, int(call.firstVertex), int(call.vertexCount));
    }
    return D3D_OK;
}
