/*
 * Draws one textured, depth-tested batch of triangles into an off-screen target and reads the
 * picture back. create() does the whole setup once (context, program, vertex layout, texture,
 * target) and leaves it bound. frame() therefore only makes the context current, lets the target
 * clear, issues one draw and lets the target copy and read back. The destructor deletes the OpenGL
 * objects while their context still exists, then lets go of SDL's video.
 */
#include "D3D8_GLBaseline.h"

#include "D3D8_GLContext.h"

#include <GL/glcorearb.h>
#include <SDL2/SDL.h>

namespace {
const char* kBaselineVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aTexCoord;
uniform mat4 uTransform;
out vec2 vTexCoord;
void main()
{
    vTexCoord = aTexCoord;
    gl_Position = uTransform * vec4(aPosition, 1.0);
}
)";

const char* kBaselineFragment = R"(#version 330 core
uniform sampler2D uTexture;
in vec2 vTexCoord;
layout(location = 0) out vec4 colour;
void main()
{
    colour = texture(uTexture, vTexCoord);
}
)";
} // namespace

std::unique_ptr<D3D8_GLBaseline> D3D8_GLBaseline::create(UINT width, UINT height, const std::vector<float>& vertices,
                                                         UINT textureSize, const std::vector<DWORD>& texels)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return nullptr;
    std::unique_ptr<D3D8_GLBaseline> baseline(new D3D8_GLBaseline());
    baseline->m_context = D3D8_GLContext::create(nullptr);
    if (!baseline->m_context)
        return nullptr;
    const D3D8_GLFunctions& gl = baseline->m_context->gl();
    // Five floats make a vertex, so 30 floats give 6 vertices; a remainder below five is dropped.
    baseline->m_vertexCount = int(vertices.size() / 5);
    baseline->m_pixels.resize(std::size_t(width) * height);

    const unsigned program = gl.CreateProgram();
    for (auto [kind, source] : {std::pair{unsigned(GL_VERTEX_SHADER), kBaselineVertex},
                                std::pair{unsigned(GL_FRAGMENT_SHADER), kBaselineFragment}}) {
        const unsigned shader = gl.CreateShader(kind);
        gl.ShaderSource(shader, 1, &source, nullptr);
        gl.CompileShader(shader);
        gl.AttachShader(program, shader);
        gl.DeleteShader(shader);
    }
    gl.LinkProgram(program);
    baseline->m_program = program;
    gl.UseProgram(program);
    // The same transform a Direct3D projection does here: z from 0 to 1 into -1 to 1, rows top first.
    const float transform[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1};
    // GL_FALSE reads the array column by column, which gives y' = -y and z' = 2z - 1: a depth of
    // 0.25 becomes -0.5.
    gl.UniformMatrix4fv(gl.GetUniformLocation(program, "uTransform"), 1, GL_FALSE, transform);
    gl.Uniform1i(gl.GetUniformLocation(program, "uTexture"), 0);

    gl.GenVertexArrays(1, &baseline->m_vertexArray);
    gl.BindVertexArray(baseline->m_vertexArray);
    gl.GenBuffers(1, &baseline->m_buffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, baseline->m_buffer);
    gl.BufferData(GL_ARRAY_BUFFER, std::ptrdiff_t(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    // A vertex is 5 floats of 4 bytes, 20 in all, with u and v after the 12 bytes of x, y and z.
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
    gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(12));
    gl.EnableVertexAttribArray(0);
    gl.EnableVertexAttribArray(1);

    gl.GenTextures(1, &baseline->m_texture);
    gl.BindTexture(GL_TEXTURE_2D, baseline->m_texture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, int(textureSize), int(textureSize), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                  texels.data());
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);

    baseline->m_target.create(gl, int(width), int(height));
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    // m_target.create() bound its own textures to this unit and frame() binds none, so the scene's
    // texture has to go back here.
    gl.BindTexture(GL_TEXTURE_2D, baseline->m_texture);
    // OpenGL holds an error until it is asked for, so one check covers the calls above; a program
    // that failed to link shows up through UseProgram.
    if (gl.GetError() != GL_NO_ERROR)
        return nullptr;
    return baseline;
}

D3D8_GLBaseline::~D3D8_GLBaseline()
{
    if (!m_context)
        return;
    m_context->makeCurrent();
    const D3D8_GLFunctions& gl = m_context->gl();
    const unsigned textures[] = {m_texture};
    gl.DeleteTextures(1, textures);
    m_target.destroy(gl);
    gl.DeleteBuffers(1, &m_buffer);
    gl.DeleteVertexArrays(1, &m_vertexArray);
    gl.DeleteProgram(m_program);
    // The context goes before the video subsystem, because its destructor still calls SDL to
    // delete the context and its window.
    m_context.reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

DWORD D3D8_GLBaseline::frame()
{
    m_context->makeCurrent();
    const D3D8_GLFunctions& gl = m_context->gl();
    m_target.begin(gl);
    gl.DrawArrays(GL_TRIANGLES, 0, m_vertexCount);
    return m_target.finish(gl, m_pixels);
}
