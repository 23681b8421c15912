#include "D3D8_GLContext.h"

#include "SDLGL_ContextAttributes.h"

#include <GL/glcorearb.h>
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {
// The game makes its windows before it knows whether its render driver draws through OpenGL, so they come
// without it. SDL's own OpenGL renderer rebuilds a window for OpenGL in place, keeping the SDL_Window (the HWND);
// the renderer is thrown away at once. The context attributes it sets are put back.
bool makeOpenGLWindow(SDL_Window* window)
{
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)
        return true;
    int renderer = -1;
    for (int i = 0; i < SDL_GetNumRenderDrivers() && renderer < 0; ++i) {
        SDL_RendererInfo info{};
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name && std::strcmp(info.name, "opengl") == 0)
            renderer = i;
    }
    if (renderer < 0) {
        SDL_SetError("SDL has no OpenGL renderer to make the window an OpenGL window");
        return false;
    }
    const SDLGL_ContextAttributes attributes;
    // The renderer draws nothing: it is made without the shaders it would otherwise compile for its own drawing.
    const char* shaders = SDL_GetHint(SDL_HINT_RENDER_OPENGL_SHADERS);
    const std::string shadersBefore = shaders ? shaders : "";
    SDL_SetHint(SDL_HINT_RENDER_OPENGL_SHADERS, "0");
    SDL_Renderer* rebuilder = SDL_CreateRenderer(window, renderer, 0);
    if (rebuilder)
        SDL_DestroyRenderer(rebuilder);
    if (shaders)
        SDL_SetHint(SDL_HINT_RENDER_OPENGL_SHADERS, shadersBefore.c_str());
    else
        SDL_ResetHint(SDL_HINT_RENDER_OPENGL_SHADERS);
    return (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) != 0;
}

// Device creation answers only a result code; SDL's reason goes to the error stream, as a debug runtime's would.
void reportFailure(const char* what)
{
    std::fprintf(stderr, "Direct3D 8: cannot make %s: %s\n", what, SDL_GetError());
}

bool hasExtension(const D3D8_GLFunctions& gl, const char* name)
{
    int count = 0;
    gl.GetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (int i = 0; i < count; ++i) {
        const auto* extension = reinterpret_cast<const char*>(gl.GetStringi(GL_EXTENSIONS, unsigned(i)));
        if (extension && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}
} // namespace

std::unique_ptr<D3D8_GLContext> D3D8_GLContext::create(HWND window)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return nullptr;
    std::unique_ptr<D3D8_GLContext> context(new D3D8_GLContext());
    context->m_window = reinterpret_cast<SDL_Window*>(window);
    if (!context->m_window) {
        context->m_window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1, 1,
                                             SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!context->m_window) {
            reportFailure("the hidden window for the OpenGL context");
            return nullptr;
        }
        context->m_ownWindow = true;
    } else if (!makeOpenGLWindow(context->m_window)) {
        reportFailure("the window an OpenGL window");
        return nullptr;
    }
    {
        SDLGL_ContextAttributes attributes;
        attributes.requestCore(3, 3);
        context->m_context = SDL_GL_CreateContext(context->m_window);
    }
    if (!context->m_context || SDL_GL_MakeCurrent(context->m_window, context->m_context) != 0) {
        reportFailure("the OpenGL 3.3 core context");
        return nullptr;
    }
    if (!context->m_gl.load())
        return nullptr;
    context->m_anisotropy = hasExtension(context->m_gl, "GL_EXT_texture_filter_anisotropic") ||
                            hasExtension(context->m_gl, "GL_ARB_texture_filter_anisotropic");
    return context;
}

D3D8_GLContext::~D3D8_GLContext()
{
    if (m_context) {
        if (SDL_GL_GetCurrentContext() == m_context)
            SDL_GL_MakeCurrent(m_window, nullptr);
        SDL_GL_DeleteContext(m_context);
    }
    if (m_ownWindow && m_window)
        SDL_DestroyWindow(m_window);
}

void D3D8_GLContext::makeCurrent()
{
    if (SDL_GL_GetCurrentContext() != m_context || SDL_GL_GetCurrentWindow() != m_window)
        SDL_GL_MakeCurrent(m_window, m_context);
}

bool D3D8_GLContext::current() const
{
    return SDL_GL_GetCurrentContext() == m_context;
}

bool D3D8_GLContext::makeCurrentOn(SDL_Window* window)
{
    if (SDL_GL_GetCurrentContext() == m_context && SDL_GL_GetCurrentWindow() == window)
        return true;
    return SDL_GL_MakeCurrent(window, m_context) == 0;
}
