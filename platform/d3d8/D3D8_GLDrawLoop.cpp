/*
 * Draws one mesh once per world matrix, changing texture and blending between draws, and reads the
 * picture back. create() uploads the mesh and both textures, keeps a copy of the matrices and sets
 * the state that stays the same for all draws. frame() then sends just what differs: the matrix,
 * the texture and, when it changes, the blend switch. Clearing, copying and reading back are left
 * to m_target. The number of draws is the number of matrices given to create().
 */
#include "D3D8_GLDrawLoop.h"

#include "D3D8_GLContext.h"

#include <GL/glcorearb.h>
#include <SDL2/SDL.h>

#include <cstdint>

namespace {
// The world matrix is applied first, then the fixed transform; the brackets keep it to two
// matrix-by-vector products per vertex.
const char* kDrawLoopVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColour;
layout(location = 2) in vec2 aTexCoord;
uniform mat4 uTransform;
uniform mat4 uWorld;
out vec4 vColour;
out vec2 vTexCoord;
void main()
{
    vColour = aColour;
    vTexCoord = aTexCoord;
    gl_Position = uTransform * (uWorld * vec4(aPosition, 1.0));
}
)";

// Colour modulated by the texture, alpha the texture's: what the stand-in's default first stage does.
const char* kDrawLoopFragment = R"(#version 330 core
uniform sampler2D uTexture;
in vec4 vColour;
in vec2 vTexCoord;
layout(location = 0) out vec4 colour;
void main()
{
    vec4 texel = texture(uTexture, vTexCoord);
    colour = vec4(texel.rgb * vColour.rgb, texel.a);
}
)";
} // namespace

std::unique_ptr<D3D8_GLDrawLoop> D3D8_GLDrawLoop::create(UINT width, UINT height, const std::vector<Vertex>& mesh,
                                                         const std::vector<D3DMATRIX>& worlds, UINT textureSize,
                                                         const std::array<std::vector<DWORD>, 2>& textures)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return nullptr;
    std::unique_ptr<D3D8_GLDrawLoop> loop(new D3D8_GLDrawLoop());
    loop->m_context = D3D8_GLContext::create(nullptr);
    if (!loop->m_context)
        return nullptr;
    const D3D8_GLFunctions& gl = loop->m_context->gl();
    loop->m_vertexCount = int(mesh.size());
    loop->m_worlds = worlds;
    loop->m_pixels.resize(std::size_t(width) * height);

    const unsigned program = gl.CreateProgram();
    for (auto [kind, source] : {std::pair{unsigned(GL_VERTEX_SHADER), kDrawLoopVertex},
                                std::pair{unsigned(GL_FRAGMENT_SHADER), kDrawLoopFragment}}) {
        const unsigned shader = gl.CreateShader(kind);
        gl.ShaderSource(shader, 1, &source, nullptr);
        gl.CompileShader(shader);
        gl.AttachShader(program, shader);
        gl.DeleteShader(shader);
    }
    gl.LinkProgram(program);
    loop->m_program = program;
    gl.UseProgram(program);
    // The same transform a Direct3D projection does here: z from 0 to 1 into -1 to 1, rows top first.
    const float transform[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1};
    gl.UniformMatrix4fv(gl.GetUniformLocation(program, "uTransform"), 1, GL_FALSE, transform);
    gl.Uniform1i(gl.GetUniformLocation(program, "uTexture"), 0);
    loop->m_worldLocation = gl.GetUniformLocation(program, "uWorld");

    gl.GenVertexArrays(1, &loop->m_vertexArray);
    gl.BindVertexArray(loop->m_vertexArray);
    gl.GenBuffers(1, &loop->m_buffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, loop->m_buffer);
    gl.BufferData(GL_ARRAY_BUFFER, std::ptrdiff_t(mesh.size() * sizeof(Vertex)), mesh.data(), GL_STATIC_DRAW);
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    // GL_BGRA as the size makes OpenGL read the colour's bytes as blue, green, red, alpha, the
    // order a 0xAARRGGBB value has in little-endian memory. GL_TRUE scales 0 to 255 into 0 to 1,
    // so 0xFF800000 arrives as red of about 0.5 and alpha 1.
    gl.VertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                           reinterpret_cast<const void*>(offsetof(Vertex, colour)));
    gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                           reinterpret_cast<const void*>(offsetof(Vertex, u)));
    for (unsigned i = 0; i < 3; ++i)
        gl.EnableVertexAttribArray(i);

    gl.GenTextures(2, loop->m_textures);
    for (int t = 0; t < 2; ++t) {
        gl.BindTexture(GL_TEXTURE_2D, loop->m_textures[t]);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, int(textureSize), int(textureSize), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                      textures[std::size_t(t)].data());
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }

    loop->m_target.create(gl, int(width), int(height));
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (gl.GetError() != GL_NO_ERROR)
        return nullptr;
    return loop;
}

D3D8_GLDrawLoop::~D3D8_GLDrawLoop()
{
    if (!m_context)
        return;
    m_context->makeCurrent();
    const D3D8_GLFunctions& gl = m_context->gl();
    const unsigned textures[] = {m_textures[0], m_textures[1]};
    gl.DeleteTextures(2, textures);
    m_target.destroy(gl);
    gl.DeleteBuffers(1, &m_buffer);
    gl.DeleteVertexArrays(1, &m_vertexArray);
    gl.DeleteProgram(m_program);
    // Deleting the context and its hidden window needs SDL's video, so this comes before the
    // subsystem is let go.
    m_context.reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

DWORD D3D8_GLDrawLoop::frame()
{
    m_context->makeCurrent();
    const D3D8_GLFunctions& gl = m_context->gl();
    m_target.begin(gl);
    bool blending = false;
    for (std::size_t i = 0; i < m_worlds.size(); ++i) {
        // A D3DMATRIX stores its rows one after another and GL_FALSE reads each four floats as a
        // column, so the row-vector matrix arrives transposed, as the shader's matrix * vector
        // order needs. The translation in _41 to _43 ends up in the fourth column.
        gl.UniformMatrix4fv(m_worldLocation, 1, GL_FALSE, &m_worlds[i]._11);
        gl.BindTexture(GL_TEXTURE_2D, m_textures[i & 1]);
        // Draws 0, 4, 8 and so on blend, and the switch is touched only on a change: for 8 draws
        // it goes on at 0 and 4 and off at 1 and 5.
        if (const bool blend = i % 4 == 0; blend != blending) {
            if (blend)
                gl.Enable(GL_BLEND);
            else
                gl.Disable(GL_BLEND);
            blending = blend;
        }
        gl.DrawArrays(GL_TRIANGLES, 0, m_vertexCount);
    }
    // With 5 matrices the last draw is a blended one; this puts back the off state that `blending`
    // assumes when the next frame starts.
    gl.Disable(GL_BLEND);
    return m_target.finish(gl, m_pixels);
}
