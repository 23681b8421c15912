/*
 * Turns the device's Direct3D 8 state into OpenGL calls for one draw at a time. The change notices
 * only set bits or widen ranges, and draw spends them. It binds the target, prepares textures,
 * rebuilds the shader key and finds its program, then sends uniforms, binds textures and samplers,
 * sets fixed state and vertex attributes, and issues the call. The order matters because the key
 * decides the depth mapping, which stages are sampled and which attributes are bound. Programs and
 * samplers are made on first use and cached in the renderer, and the methods share the change
 * bits, the key and the vertex layout.
 */
#include "D3D8_Renderer.h"

#include "D3D8_Buffer.h"
#include "D3D8_Caps.h"
#include "D3D8_GLContext.h"
#include "D3D8_ShaderTranslate.h"
#include "D3D8_Surface.h"
#include "D3D8_Texture.h"
#include "D3D8_VertexLayout.h"

#include <GL/glcorearb.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {
constexpr unsigned kGLAnisotropy = 0x84FE; // GL_TEXTURE_MAX_ANISOTROPY

// The state cache keeps one buffer per block binding.
static_assert(D3D8_ShaderGen::kPaletteBinding < D3D8_GLState::kUniformBlocks &&
              D3D8_UniformBlock::kBinding < D3D8_GLState::kUniformBlocks &&
              D3D8_ShaderConstantBlock::kBinding < D3D8_GLState::kUniformBlocks);

// Unpacks 0xAARRGGBB into red, green, blue, alpha floats from 0 to 1. For example 0x80FF4000 gives
// about (1, 0.251, 0, 0.502).
void colour(D3DCOLOR c, float out[4])
{
    out[0] = float((c >> 16) & 0xFF) / 255.0f;
    out[1] = float((c >> 8) & 0xFF) / 255.0f;
    out[2] = float(c & 0xFF) / 255.0f;
    out[3] = float(c >> 24) / 255.0f;
}

// Float-valued states arrive as raw bits in a DWORD, so the bits are reinterpreted and not
// converted: 0x3F800000 gives 1.0, where a cast would give 1065353216.
float asFloat(DWORD bits)
{
    return std::bit_cast<float>(bits);
}

// Row-vector products as Direct3D writes them: point * M and direction * M.
void transformPoint(const D3DMATRIX& m, const D3DVECTOR& p, float out[4])
{
    // With row vectors the translation sits in row 3 of the matrix, so that row is added once for
    // a point.
    for (int c = 0; c < 3; ++c)
        out[c] = p.x * m.m[0][c] + p.y * m.m[1][c] + p.z * m.m[2][c] + m.m[3][c];
    out[3] = 1.0f;
}

// Leaves out row 3, since translation must not move a direction, and scales the result to unit
// length so that a scaling matrix does not change it. A zero direction stays zero and avoids a
// division by zero.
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
    // Only the 3 x 3 products are formed. Translation does not affect normals, and for matrices
    // whose last column is 0, 0, 0, 1 this equals the upper part of the full product.
    float m[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            m[r][c] = world.m[r][0] * view.m[0][c] + world.m[r][1] * view.m[1][c] + world.m[r][2] * view.m[2][c];
    }
    // Determinant by expansion along the first row; it is also the divisor of every element below.
    const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                      m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                      m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // Written as a negated comparison so that a NaN determinant also takes the identity path. The
    // threshold is tiny on purpose of keeping small scales: a uniform scale of 0.001 has a
    // determinant of 1e-9 and is still inverted.
    if (!(std::fabs(det) > 1e-20f)) {
        const float unit[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::copy_n(unit, 9, out);
        return;
    }
    const float inverse = 1.0f / det;
    // Adjugate divided by the determinant, so the cofactor indices are swapped relative to the
    // output position. With a world scale of (2, 1, 1) and an identity view, the determinant is 2,
    // out[0] is 0.5 and out[4] and out[8] are 1.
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

// Both APIs list the eight comparisons in the same order, so an offset is enough: D3DCMP_LESSEQUAL
// is 4, which gives GL_NEVER + 3, or GL_LEQUAL. A value outside the range passes every fragment.
unsigned compareFunction(DWORD function)
{
    return function >= D3DCMP_NEVER && function <= D3DCMP_ALWAYS ? GL_NEVER + (function - D3DCMP_NEVER) : GL_ALWAYS;
}

// D3DBLEND_ONE takes the default branch. So do the two BOTH factors, which set source and
// destination together and are therefore resolved by setFixedState after this call.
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

// D3DBLENDOP_ADD and unknown values take the default. Subtract is source minus destination in both
// APIs, so the operands need no swapping.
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
    // Both ends are tested separately because MinZ may be greater than MaxZ. A NaN fails the
    // comparisons and counts as not fitting.
    return vp.MinZ >= 0.0f && vp.MinZ <= 1.0f && vp.MaxZ >= 0.0f && vp.MaxZ <= 1.0f;
}

float clampedDepth(float z)
{
    return std::clamp(z, 0.0f, 1.0f);
}

// Gives -1 for a uniform the linked program does not use, which callers must check before setting
// a value.
int location(const D3D8_GLFunctions& gl, unsigned program, const char* name)
{
    return gl.GetUniformLocation(program, name);
}
} // namespace

const D3D8_Renderer::Program* D3D8_Renderer::programFor(const D3D8_ShaderKey& key,
                                                        const D3D8_VertexShader* vertexShader,
                                                        const D3D8_PixelShader* pixelShader)
{
    // A hit costs no OpenGL call. The shader handles are part of the key, so the shader pointers
    // passed in must belong to the key's handles; they are read only on a miss.
    auto found = m_programs.find(key);
    if (found != m_programs.end())
        return found->second.get();
    const std::string vertex =
        vertexShader ? D3D8_ShaderGen::vertexSource(key, *vertexShader) : D3D8_ShaderGen::vertexSource(key);
    const std::string fragment =
        pixelShader ? D3D8_ShaderGen::fragmentSource(key, *pixelShader) : D3D8_ShaderGen::fragmentSource(key);
    const unsigned program = m_gl.CreateProgram();
    const char* sources[2] = {vertex.c_str(), fragment.c_str()};
    const unsigned kinds[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    for (int i = 0; i < 2; ++i) {
        const unsigned shader = m_gl.CreateShader(kinds[i]);
        m_gl.ShaderSource(shader, 1, &sources[i], nullptr);
        m_gl.CompileShader(shader);
        int compiled = 0;
        m_gl.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        // A compile failure is only logged here, with the source that caused it. The loop carries
        // on, and the link check below turns the failure into a null result.
        if (!compiled) {
            char log[4096] = {};
            m_gl.GetShaderInfoLog(shader, sizeof log, nullptr, log);
            SDL_LogError(SDL_LOG_CATEGORY_RENDER, "d3d8: generated shader does not compile: %s\n%s", log, sources[i]);
        }
        m_gl.AttachShader(program, shader);
        // Deleting an attached shader only marks it; OpenGL frees it when the program it is
        // attached to is deleted, so no shader name has to be kept.
        m_gl.DeleteShader(shader);
    }
    m_gl.LinkProgram(program);
    int linked = 0;
    m_gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    // Nothing is cached for a failed link, so a later draw with the same key builds the program
    // again. The caller must handle null.
    if (!linked) {
        m_gl.DeleteProgram(program);
        return nullptr;
    }
    auto created = std::make_unique<Program>();
    created->name = program;
    // Block bindings belong to the program and are set once here. A block that the generated
    // source does not use has no index and is passed over.
    if (const unsigned block = m_gl.GetUniformBlockIndex(program, "Palette"); block != GL_INVALID_INDEX)
        m_gl.UniformBlockBinding(program, block, D3D8_ShaderGen::kPaletteBinding);
    if (const unsigned block = m_gl.GetUniformBlockIndex(program, "State"); block != GL_INVALID_INDEX)
        m_gl.UniformBlockBinding(program, block, D3D8_UniformBlock::kBinding);
    if (const unsigned block = m_gl.GetUniformBlockIndex(program, "Constants"); block != GL_INVALID_INDEX)
        m_gl.UniformBlockBinding(program, block, D3D8_ShaderConstantBlock::kBinding);
    // Uniform1i writes to the program in use, so this one has to be current before the sampler
    // units are set.
    m_glState.useProgram(program);
    // Sampler s reads texture unit s for the program's whole life, which matches the units
    // bindTextures binds to. A sampler that is missing from the program has a negative location.
    for (int s = 0; s < D3D8_ShaderKey::kStages; ++s) {
        const std::string sampler = "uSampler" + std::to_string(s);
        if (const int at = location(m_gl, program, sampler.c_str()); at >= 0)
            m_gl.Uniform1i(at, s);
    }
    // The map owns each Program through a pointer, so its address survives rehashing. That lets
    // draw keep a raw pointer in m_program until forgetShader erases the entry.
    const Program* made = m_programs.emplace(key, std::move(created)).first->second.get();
    // Linking is what a start without the driver's shader cache pays for: the developer output counts them.
    SDL_LogDebug(SDL_LOG_CATEGORY_RENDER, "d3d8: program %zu of this device linked", m_programs.size());
    return made;
}

void D3D8_Renderer::forgetShader(DWORD handle)
{
    makeCurrent();
    // One shader may have many programs, one for each combination of other state it was drawn
    // with, so the whole map is searched.
    for (auto it = m_programs.begin(); it != m_programs.end();) {
        if (it->first.vertexShader == handle || it->first.pixelShader == handle) {
            // Without this the next draw could use a pointer to a destroyed entry. Null makes draw
            // build the key and look up the program again.
            if (m_program == it->second.get())
                m_program = nullptr;
            // OpenGL may hand a deleted name out again, so the state cache must drop it too;
            // otherwise a new program with that name could be taken for the one already in use.
            m_glState.forgetProgram(it->second->name);
            m_gl.DeleteProgram(it->second->name);
            // Erasing returns the next entry, so the iterator advances here only on the other
            // branch.
            it = m_programs.erase(it);
        } else {
            ++it;
        }
    }
}

// Takes one stage's state array and gives a sampler object shared by all stages with equal
// settings. The object is filled in once, on a cache miss, and not altered afterwards.
unsigned D3D8_Renderer::samplerFor(const DWORD* ts)
{
    const DWORD mag = ts[D3DTSS_MAGFILTER], min = ts[D3DTSS_MINFILTER], mip = ts[D3DTSS_MIPFILTER];
    // Clamped before it enters the key, so requests beyond the limit, or zero, share the sampler
    // of the nearest allowed value.
    const DWORD anisotropy = std::clamp<DWORD>(ts[D3DTSS_MAXANISOTROPY], 1, D3D8_Caps::kMaxAnisotropy);
    // Magnification, minification and mip filters take two bits each from bit 0, the clamp flags
    // bits 6 and 7, anisotropy starts at bit 8 and the bias fills the upper half. Linear
    // magnification and minification with no mipmaps, no clamping, anisotropy 1 and bias 0 give 2
    // + 8 + 256 = 266.
    const std::uint64_t key = std::uint64_t(mag & 3) | (std::uint64_t(min & 3) << 2) | (std::uint64_t(mip & 3) << 4) |
                              (std::uint64_t(ts[D3DTSS_ADDRESSU] == D3DTADDRESS_CLAMP) << 6) |
                              (std::uint64_t(ts[D3DTSS_ADDRESSV] == D3DTADDRESS_CLAMP) << 7) |
                              (std::uint64_t(anisotropy) << 8) | (std::uint64_t(ts[D3DTSS_MIPMAPLODBIAS]) << 32);
    if (auto found = m_samplers.find(key); found != m_samplers.end())
        return found->second;
    unsigned sampler = 0;
    m_gl.GenSamplers(1, &sampler);
    // OpenGL joins the minification and mip filters in one value. Without a mip filter the plain
    // form is used, which samples the base level only. Anisotropic filtering counts as linear
    // here, and its degree is set separately below.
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
    // The bias is a float stored as bits. The key holds the same bits, so it compares them
    // exactly.
    m_gl.SamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, asFloat(ts[D3DTSS_MIPMAPLODBIAS]));
    // The parameter is sent only when the context supports anisotropy, since OpenGL would
    // otherwise reject the name.
    if (m_context->anisotropy() && (mag == D3DTEXF_ANISOTROPIC || min == D3DTEXF_ANISOTROPIC))
        m_gl.SamplerParameterf(sampler, kGLAnisotropy, float(anisotropy));
    m_samplers.emplace(key, sampler);
    return sampler;
}

// Sorts a render state by what the next draw must redo: the uniforms, nothing here, or the key. A
// state used in shader generation must reach the default branch, or draws would go on using the
// old program.
void D3D8_Renderer::renderStateChanged(DWORD state)
{
    switch (state) {
    case D3DRS_AMBIENT:
    case D3DRS_ALPHAREF:
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY:
    case D3DRS_FOGCOLOR:
    case D3DRS_TEXTUREFACTOR:
        m_changes |= kChangeConstants;
        break;
    // OpenGL's own state, compared with the shadow on every draw.
    case D3DRS_ZENABLE:
    case D3DRS_FILLMODE:
    case D3DRS_SHADEMODE:
    case D3DRS_ZWRITEENABLE:
    case D3DRS_LASTPIXEL:
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_CULLMODE:
    case D3DRS_ZFUNC:
    case D3DRS_DITHERENABLE:
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_BLENDOP:
        break;
    default:
        // Anything else may shape the generated program.
        m_changes |= kChangeProgram;
        break;
    }
}

// Sampler settings are tracked by stage, while the bump values share one flag because their block
// is uploaded whole. Other stage states may alter the generated code and so rebuild the key.
void D3D8_Renderer::stageStateChanged(DWORD stage, DWORD type)
{
    switch (type) {
    case D3DTSS_MAGFILTER:
    case D3DTSS_MINFILTER:
    case D3DTSS_MIPFILTER:
    case D3DTSS_ADDRESSU:
    case D3DTSS_ADDRESSV:
    case D3DTSS_ADDRESSW:
    case D3DTSS_MIPMAPLODBIAS:
    case D3DTSS_MAXANISOTROPY:
        m_samplerChanges |= 1u << stage;
        break;
    case D3DTSS_BUMPENVMAT00:
    case D3DTSS_BUMPENVMAT01:
    case D3DTSS_BUMPENVMAT10:
    case D3DTSS_BUMPENVMAT11:
    case D3DTSS_BUMPENVLSCALE:
    case D3DTSS_BUMPENVLOFFSET:
        m_changes |= kChangeShaderConstants;
        break;
    default:
        m_changes |= kChangeProgram;
        break;
    }
}

// Matrix 0 lives in two places, the uniform block and the palette, so it marks both. The palette
// keeps one half-open range: after an upload, changes to 3 and then 7 give 3 to 8, which sends the
// untouched matrices 4 to 6 as well.
void D3D8_Renderer::worldMatrixChanged(UINT index)
{
    if (index == 0)
        m_changes |= kChangeWorld;
    m_paletteBegin = std::min(m_paletteBegin, index);
    m_paletteEnd = std::max(m_paletteEnd, index + 1);
}

// Marks the whole palette and all stages besides the change bits, because these are tracked apart
// from m_changes. Nothing is uploaded until a draw needs it.
void D3D8_Renderer::everythingChanged()
{
    m_changes = kChangeAll;
    m_samplerChanges = 0xFF;
    m_paletteBegin = 0;
    m_paletteEnd = 256;
}

// Derives the uniform values whose sources changed since the last draw and uploads the bytes that changed.
void D3D8_Renderer::updateUniforms(const D3D8_DeviceState& state)
{
    // Must run after draw has settled m_key, since the viewport branch reads it and draw may add
    // kChangeViewport.
    const unsigned changes = m_changes;
    D3D8_UniformBlock& u = m_uniforms;
    const auto* base = reinterpret_cast<const unsigned char*>(&u);
    // Starts as an empty range, begin past end, so that the first mark sets both ends. Later marks
    // only widen it, and members lying between two marked ones are uploaded with them.
    std::size_t begin = sizeof u, end = 0;
    const auto mark = [&](const auto& member) {
        const std::size_t at = std::size_t(reinterpret_cast<const unsigned char*>(&member) - base);
        begin = std::min(begin, at);
        end = std::max(end, at + sizeof member);
    };
    const DWORD* rs = state.renderStates;
    if (changes & kChangeWorld) {
        // The bytes are copied unchanged. Direct3D's rows are then read as columns, which is the
        // transpose, so matrix times column vector in GLSL gives Direct3D's row vector times
        // matrix.
        std::memcpy(u.world, &state.world[0], sizeof u.world);
        mark(u.world);
    }
    if (changes & kChangeView) {
        std::memcpy(u.view, &state.view, sizeof u.view);
        mark(u.view);
    }
    if (changes & kChangeProjection) {
        std::memcpy(u.projection, &state.projection, sizeof u.projection);
        mark(u.projection);
    }
    if (changes & (kChangeWorld | kChangeView)) {
        // Rows first from normalMatrix; the block's matrices are columns first.
        float normals[9];
        normalMatrix(state.world[0], state.view, normals);
        // Clears the padding element of each column too. The element at row 0, column 1 is
        // normals[1] and lands at index 4.
        std::fill(std::begin(u.normalMatrix), std::end(u.normalMatrix), 0.0f);
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column)
                u.normalMatrix[column * 4 + row] = normals[row * 3 + column];
        }
        mark(u.normalMatrix);
    }
    if (changes & kChangeViewport) {
        const D3DVIEWPORT8& vp = state.viewport;
        const float viewport[4] = {float(vp.X), float(vp.Y), float(vp.Width), float(vp.Height)};
        std::copy_n(viewport, 4, u.viewport);
        // (scale, offset) of z into OpenGL's clip space; see setFixedState for the depth range it meets.
        float map[2] = {2.0f, -1.0f};
        if (m_key.transformed) {
            // Screen z is already a depth: undo the depth range's mapping so that it lands unchanged.
            const float low = clampedDepth(vp.MinZ), high = clampedDepth(vp.MaxZ);
            // Inverts the depth range that setFixedState sets. For a range of 0.25 to 0.75 the
            // scale is 4 and the offset -2: screen z 0.5 becomes 0 in clip space, and the depth
            // range turns that back into 0.5. An empty range would divide by zero, so every z goes
            // to -1, which is the low end.
            map[0] = high != low ? 2.0f / (high - low) : 0.0f;
            map[1] = high != low ? -2.0f * low / (high - low) - 1.0f : -1.0f;
        } else if (!depthRangeFits(vp)) {
            // Direct3D's MinZ + (MaxZ - MinZ) z / w, taken whole into clip space under a 0..1 depth range.
            map[0] = 2.0f * (vp.MaxZ - vp.MinZ);
            map[1] = 2.0f * vp.MinZ - 1.0f;
        }
        u.depthMap[0] = map[0];
        u.depthMap[1] = map[1];
        mark(u.viewport);
        mark(u.depthMap);
    }
    if (changes & kChangeMaterial) {
        std::copy_n(&state.material.Diffuse.r, 4, u.matDiffuse);
        std::copy_n(&state.material.Ambient.r, 4, u.matAmbient);
        std::copy_n(&state.material.Specular.r, 4, u.matSpecular);
        std::copy_n(&state.material.Emissive.r, 4, u.matEmissive);
        // The misc vector is shared: the material owns element 0 and the constants branch element
        // 1. Each writes only its own element, so the other's value survives in m_uniforms.
        u.misc[0] = state.material.Power;
        mark(u.matDiffuse);
        mark(u.misc);
    }
    if (changes & kChangeConstants) {
        colour(rs[D3DRS_AMBIENT], u.ambient);
        // Kept on the 0 to 255 scale, unlike the colours; only the low byte counts.
        u.misc[1] = float(rs[D3DRS_ALPHAREF] & 0xFF);
        const float fog[4] = {asFloat(rs[D3DRS_FOGSTART]), asFloat(rs[D3DRS_FOGEND]), asFloat(rs[D3DRS_FOGDENSITY]),
                              0.0f};
        std::copy_n(fog, 4, u.fog);
        colour(rs[D3DRS_FOGCOLOR], u.fogColor);
        colour(rs[D3DRS_TEXTUREFACTOR], u.tfactor);
        mark(u.misc);
        mark(u.ambient);
        mark(u.fog);
        mark(u.tfactor);
    }
    // A view change also redoes the lights, because their positions and directions are stored in
    // camera space.
    if (changes & (kChangeLights | kChangeView)) {
        // The enabled lights in index order, in camera space; the program reads as many as its key counts.
        for (float(*values)[4] : {u.lightDiffuse, u.lightSpecular, u.lightAmbient, u.lightPosition, u.lightDirection,
                                  u.lightAttenuation, u.lightSpot})
            std::fill_n(values[0], D3D8_ShaderKey::kLights * 4, 0.0f);
        // Counts filled slots, not light indices: if lights 0 and 5 are enabled, they take slots 0
        // and 1. Enabled lights beyond kLights are left out, and unused slots keep the zeros
        // written above.
        int i = 0;
        for (const auto& [index, entry] : state.lights) {
            if (!entry.enabled || i >= D3D8_ShaderKey::kLights)
                continue;
            const D3DLIGHT8& light = entry.light;
            std::copy_n(&light.Diffuse.r, 4, u.lightDiffuse[i]);
            std::copy_n(&light.Specular.r, 4, u.lightSpecular[i]);
            std::copy_n(&light.Ambient.r, 4, u.lightAmbient[i]);
            transformPoint(state.view, light.Position, u.lightPosition[i]);
            transformDirection(state.view, light.Direction, u.lightDirection[i]);
            const float a[4] = {light.Attenuation0, light.Attenuation1, light.Attenuation2, light.Range};
            std::copy_n(a, 4, u.lightAttenuation[i]);
            // Theta and Phi are full cone angles in radians, so they are halved before the cosine.
            // A Phi of two thirds of pi, 120 degrees, gives 0.5.
            const float cone[4] = {std::cos(light.Theta * 0.5f), std::cos(light.Phi * 0.5f), light.Falloff, 0.0f};
            std::copy_n(cone, 4, u.lightSpot[i]);
            ++i;
        }
        mark(u.lightDiffuse);
        mark(u.lightSpot);
    }
    if (changes & kChangeClipPlanes) {
        std::memcpy(u.clipPlane, state.clipPlanes, sizeof u.clipPlane);
        mark(u.clipPlane);
    }
    if (changes & kChangeTextureTransforms) {
        std::memcpy(u.texMatrix, state.textureTransforms, sizeof u.texMatrix);
        mark(u.texMatrix);
    }
    // Clears every other bit now that its values are in m_uniforms. The shader constant bit must
    // survive a fixed-function draw, which does not call updateShaderConstants.
    m_changes &= kChangeShaderConstants; // uploaded by the draw that uses them
    // One upload covers the lowest to the highest marked byte. Unchanged bytes in between are
    // harmless, because m_uniforms still holds their current values.
    if (begin < end) {
        m_glState.bindBuffer(GL_UNIFORM_BUFFER, m_uniformBuffer);
        m_gl.BufferSubData(GL_UNIFORM_BUFFER, std::ptrdiff_t(begin), std::ptrdiff_t(end - begin), base + begin);
    }
    m_glState.bindUniformBlock(D3D8_UniformBlock::kBinding, m_uniformBuffer);
}

void D3D8_Renderer::updateShaderConstants(const D3D8_DeviceState& state)
{
    // Runs only for draws with a vertex or pixel shader, so changes made before fixed-function
    // draws stay pending until a shader is used. The block is then rebuilt and sent whole.
    if (m_changes & kChangeShaderConstants) {
        D3D8_ShaderConstantBlock block;
        std::memcpy(block.vertex, state.vertexShaderConstants, sizeof block.vertex);
        std::memcpy(block.pixel, state.pixelShaderConstants, sizeof block.pixel);
        for (int s = 0; s < D3D8_ShaderKey::kStages; ++s) {
            const DWORD* ts = state.stageStates[s];
            const float matrix[4] = {asFloat(ts[D3DTSS_BUMPENVMAT00]), asFloat(ts[D3DTSS_BUMPENVMAT01]),
                                     asFloat(ts[D3DTSS_BUMPENVMAT10]), asFloat(ts[D3DTSS_BUMPENVMAT11])};
            const float luminance[4] = {asFloat(ts[D3DTSS_BUMPENVLSCALE]), asFloat(ts[D3DTSS_BUMPENVLOFFSET]), 0.0f,
                                        0.0f};
            std::copy_n(matrix, 4, block.bumpMatrix[s]);
            std::copy_n(luminance, 4, block.bumpLuminance[s]);
        }
        m_glState.bindBuffer(GL_UNIFORM_BUFFER, m_constantBuffer);
        m_gl.BufferSubData(GL_UNIFORM_BUFFER, 0, std::ptrdiff_t(sizeof block), &block);
        m_changes &= ~unsigned(kChangeShaderConstants);
    }
    m_glState.bindUniformBlock(D3D8_ShaderConstantBlock::kBinding, m_constantBuffer);
}

void D3D8_Renderer::updatePalette(const D3D8_DeviceState& state)
{
    // Called only when the key blends matrices, so the range may grow over many draws. A range of
    // 3 to 8 sends five matrices of 64 bytes, 320 bytes from offset 192.
    if (m_paletteBegin < m_paletteEnd) {
        m_glState.bindBuffer(GL_UNIFORM_BUFFER, m_palette);
        m_gl.BufferSubData(GL_UNIFORM_BUFFER, std::ptrdiff_t(m_paletteBegin * sizeof(D3DMATRIX)),
                           std::ptrdiff_t((m_paletteEnd - m_paletteBegin) * sizeof(D3DMATRIX)),
                           &state.world[m_paletteBegin]);
        // The empty range: min and max in worldMatrixChanged then take the next changed index for
        // both ends.
        m_paletteBegin = 256;
        m_paletteEnd = 0;
    }
    m_glState.bindUniformBlock(D3D8_ShaderGen::kPaletteBinding, m_palette);
}

void D3D8_Renderer::setFixedState(const D3D8_DeviceState& state, bool transformed)
{
    const DWORD* rs = state.renderStates;
    const D3DVIEWPORT8& vp = state.viewport;
    m_glState.viewport(int(vp.X), int(vp.Y), int(vp.Width), int(vp.Height));
    // Direct3D neither clips pre-transformed vertices by depth nor lets their depth leave the viewport's range:
    // the depth range is the viewport's (within the buffer's 0..1) and depth clamping holds fragments inside it.
    // Transformed vertices are clipped at the near and far planes; a viewport range beyond 0..1 is mapped in the
    // shader, clipped there by two clip distances and clamped to the buffer's range.
    const bool wide = !transformed && !depthRangeFits(vp);
    if (transformed)
        m_glState.depthRange(double(clampedDepth(vp.MinZ)), double(clampedDepth(vp.MaxZ)));
    else if (wide)
        m_glState.depthRange(0.0, 1.0);
    else
        m_glState.depthRange(double(vp.MinZ), double(vp.MaxZ));
    m_glState.enable(GL_DEPTH_CLAMP, transformed || wide);
    // Clip distances 6 and 7 stand in for the near and far clipping that depth clamping switches
    // off. They must be disabled again for other draws, whose depth range does the work.
    m_glState.enable(GL_CLIP_DISTANCE0 + 6, wide);
    m_glState.enable(GL_CLIP_DISTANCE0 + 7, wide);

    const bool depth = state.depthStencil && rs[D3DRS_ZENABLE] != D3DZB_FALSE;
    m_glState.enable(GL_DEPTH_TEST, depth);
    // With the depth test off OpenGL neither compares nor writes depth, so function and mask can
    // keep their old values. A draw without a depth surface takes this path whatever the render
    // state says.
    if (depth) {
        m_glState.depthFunc(compareFunction(rs[D3DRS_ZFUNC]));
        m_glState.depthMask(rs[D3DRS_ZWRITEENABLE] != 0);
    }

    m_glState.enable(GL_BLEND, rs[D3DRS_ALPHABLENDENABLE] != 0);
    if (rs[D3DRS_ALPHABLENDENABLE]) {
        unsigned source = blendFactor(rs[D3DRS_SRCBLEND]), destination = blendFactor(rs[D3DRS_DESTBLEND]);
        // These two source factors fix the destination factor as well, so whatever D3DRS_DESTBLEND
        // gave is overridden.
        if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA) {
            source = GL_SRC_ALPHA;
            destination = GL_ONE_MINUS_SRC_ALPHA;
        } else if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA) {
            source = GL_ONE_MINUS_SRC_ALPHA;
            destination = GL_SRC_ALPHA;
        }
        m_glState.blendFunc(source, destination);
        m_glState.blendEquation(blendEquation(rs[D3DRS_BLENDOP]));
    }

    const DWORD cull = rs[D3DRS_CULLMODE];
    m_glState.enable(GL_CULL_FACE, cull == D3DCULL_CW || cull == D3DCULL_CCW);
    // Rows are stored top first, so a triangle that is clockwise on Direct3D's screen is
    // counter-clockwise in OpenGL's window coordinates, which is the front face by default.
    // Culling clockwise therefore culls the front.
    if (cull == D3DCULL_CW)
        m_glState.cullFace(GL_FRONT);
    else if (cull == D3DCULL_CCW)
        m_glState.cullFace(GL_BACK);
    m_glState.polygonMode(rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                          : rs[D3DRS_FILLMODE] == 1               ? GL_POINT
                                                                  : GL_FILL);
    const auto* target = static_cast<const D3D8_Surface*>(state.renderTarget);
    // Only A8R8G8B8 has alpha to store; for other formats the alpha of the video copy is left
    // untouched. The render target must not be null here.
    m_glState.colorMask(true, true, true, target->format() == D3DFMT_A8R8G8B8);
    // Bit i switches clip distance i, so a mask of 5 enables distances 0 and 2. Pre-transformed
    // vertices, or clipping turned off, give a mask of zero, and the loop then disables them all.
    const DWORD planes = (!transformed && rs[D3DRS_CLIPPING]) ? rs[D3DRS_CLIPPLANEENABLE] : 0;
    for (int i = 0; i < D3D8_DeviceState::kClipPlanes; ++i)
        m_glState.enable(GL_CLIP_DISTANCE0 + unsigned(i), (planes & (1u << i)) != 0);
}

// Sets up a fixed-function draw: the key says what the program reads, and m_layout says where in
// the vertex it lies. The stream source must be set.
void D3D8_Renderer::bindVertices(const D3D8_DeviceState& state, const D3D8_ShaderKey& key)
{
    auto& buffer = *static_cast<D3D8_VertexBuffer*>(state.streamSource);
    // An OpenGL attribute refers to the buffer bound when it is specified, so the buffer has to be
    // ready before the first attribute.
    prepareBuffer(buffer, false);
    const D3D8_VertexLayout& layout = m_layout;
    const int stride = int(state.streamStride);
    // Gathers every attribute this draw supplies. The full set is handed over at the end, so that
    // arrays left from an earlier vertex format are not read.
    unsigned wanted = 0;
    const auto attribute = [&](unsigned index, int size, unsigned type, bool normalized, int offset) {
        wanted |= 1u << index;
        m_glState.vertexAttribute(index, size, type, normalized, stride, offset);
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
    m_glState.enableAttributes(wanted);
}

// The counterpart of bindVertices for vertex shaders: registers, types and offsets come from the
// shader's declaration, and all elements are read from the one stream with its stride.
void D3D8_Renderer::bindDeclaredVertices(const D3D8_DeviceState& state, const D3D8_VertexShader& shader)
{
    auto& buffer = *static_cast<D3D8_VertexBuffer*>(state.streamSource);
    prepareBuffer(buffer, false);
    const int stride = int(state.streamStride);
    unsigned wanted = 0;
    for (const D3D8_VertexDeclaration::Element& e : shader.declaration.elements) {
        wanted |= 1u << e.reg;
        switch (e.type) {
        case D3DVSDT_D3DCOLOR: // B, G, R, A bytes in memory
            m_glState.vertexAttribute(e.reg, GL_BGRA, GL_UNSIGNED_BYTE, true, stride, e.offset);
            break;
        // Not normalised, so a byte of 200 reads as 200.0, which suits matrix indices. The short
        // types below also keep their whole values.
        case D3DVSDT_UBYTE4:
            m_glState.vertexAttribute(e.reg, 4, GL_UNSIGNED_BYTE, false, stride, e.offset);
            break;
        case D3DVSDT_SHORT2:
        case D3DVSDT_SHORT4:
            m_glState.vertexAttribute(e.reg, e.type == D3DVSDT_SHORT2 ? 2 : 4, GL_SHORT, false, stride, e.offset);
            break;
        default: // FLOAT1 to FLOAT4; the missing components read 0, 0, 1 as in Direct3D
            // The float types are numbered in order of size, so the component count is the
            // distance from FLOAT1 plus one: FLOAT3 gives 3.
            m_glState.vertexAttribute(e.reg, int(e.type - D3DVSDT_FLOAT1) + 1, GL_FLOAT, false, stride, e.offset);
            break;
        }
    }
    m_glState.enableAttributes(wanted);
}

// The textures of the key's stages, or of every stage a pixel shader samples (none where nothing drawable is
// bound: OpenGL's empty texture reads black).
void D3D8_Renderer::bindTextures(const D3D8_DeviceState& state, const D3D8_PixelShader* pixelShader)
{
    for (int s = 0; s < D3D8_ShaderKey::kStages; ++s) {
        // A pixel shader names its samplers itself; otherwise the key decides. Stages that are not
        // sampled keep whatever was bound before, as the program does not read them.
        const bool sampled = pixelShader ? (pixelShader->samplers >> s) & 1 : m_key.stages[s].textured;
        if (!sampled)
            continue;
        const bool bound = (m_texturedStages >> s) & 1;
        m_glState.bindTexture(unsigned(s), bound ? D3D8_SurfaceTexture::from(state.textures[s])->glTexture() : 0);
        // The change bit is cleared only when the stage is sampled, so a change to an idle stage
        // waits until the stage is used.
        if (m_samplerChanges & (1u << s)) {
            m_stageSamplers[s] = samplerFor(state.stageStates[s]);
            m_samplerChanges &= ~(1u << s);
        }
        m_glState.bindSampler(unsigned(s), m_stageSamplers[s]);
    }
}

HRESULT D3D8_Renderer::draw(const D3D8_DeviceState& state, const DrawCall& call, const D3D8_VertexShader* vertexShader,
                            const D3D8_PixelShader* pixelShader)
{
    // OpenGL calls act on the thread's current context, so this comes before everything else,
    // including the uploads below.
    makeCurrent();
    if (!bindTarget(state))
        return D3DERR_DRIVERINTERNALERROR;
    unsigned textured = 0;
    for (int s = 0; s < D3D8_ShaderKey::kStages; ++s) {
        D3D8_SurfaceTexture* texture = D3D8_SurfaceTexture::from(state.textures[s]);
        if (!texture || texture->faceCount() != 1)
            continue;
        // Uploading comes before the name is tested, because a stage counts as textured only once
        // its video copy exists. Textures with more than one face are left out, so their stages
        // count as untextured.
        prepareTexture(*texture);
        if (texture->glTexture() != 0)
            textured |= 1u << s;
    }
    // The state value is either a vertex format code or a shader handle, and either kind of change
    // invalidates the layout and the program.
    if (state.vertexShader != m_layoutFvf) {
        // A shader's vertices are laid out by its declaration; they are never pre-transformed.
        m_layout = vertexShader ? D3D8_VertexLayout{} : D3D8_VertexLayout::fromFvf(state.vertexShader);
        m_layoutFvf = state.vertexShader;
        m_changes |= kChangeProgram;
    }
    // The key is built again only when something it is made of changed; a texture that appears or goes (bound,
    // unbound, evicted) changes the program too.
    if ((m_changes & kChangeProgram) || textured != m_texturedStages || !m_program) {
        bool stages[D3D8_ShaderKey::kStages];
        for (int s = 0; s < D3D8_ShaderKey::kStages; ++s)
            stages[s] = (textured >> s) & 1;
        // Remembered because updateUniforms derives the depth mapping from the key, while the
        // viewport itself may not have changed.
        const bool wasTransformed = m_key.transformed;
        m_key = D3D8_ShaderKey::build(state, m_layout, stages);
        m_texturedStages = textured;
        m_program = programFor(m_key, vertexShader, pixelShader);
        if (!m_program)
            return D3DERR_DRIVERINTERNALERROR;
        // Cleared only after a program was found, so a failed draw leaves the bit set and the next
        // one tries again.
        m_changes &= ~unsigned(kChangeProgram);
        // The depth mapping differs between screen-space and transformed vertices.
        if (bool(m_key.transformed) != wasTransformed)
            m_changes |= kChangeViewport;
    }
    m_glState.useProgram(m_program->name);
    if (vertexShader || pixelShader)
        updateShaderConstants(state);
    updateUniforms(state);
    if (m_key.blendMatrices > 0)
        updatePalette(state);
    bindTextures(state, pixelShader);
    setFixedState(state, m_layout.transformed);
    if (vertexShader)
        bindDeclaredVertices(state, *vertexShader);
    else
        bindVertices(state, m_key);
    // The vertex count is the number of vertices or indices, not primitives: four triangles pass
    // 12.
    const unsigned mode = call.type == D3DPT_LINELIST ? GL_LINES : GL_TRIANGLES;
    if (call.indexed) {
        prepareBuffer(*static_cast<D3D8_IndexBuffer*>(state.indices), true);
        // The offset is in bytes and the indices are 16 bits wide, so a start index of 30 gives
        // 60. OpenGL adds the base vertex to each index after fetching it, so the index buffer is
        // used unchanged.
        m_gl.DrawElementsBaseVertex(mode, int(call.vertexCount), GL_UNSIGNED_SHORT,
                                    reinterpret_cast<const void*>(std::intptr_t(call.startIndex) * 2),
                                    int(state.baseVertexIndex));
    } else {
        m_gl.DrawArrays(mode, int(call.firstVertex), int(call.vertexCount));
    }
    return D3D_OK;
}
