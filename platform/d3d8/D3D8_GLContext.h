#pragma once

// One OpenGL 3.3 core context: on the SDL window behind a device's window handle, or on a hidden window of its
// own when the device has none (headless, SDL's offscreen driver with Mesa). Everything is drawn into
// framebuffer objects; the window only receives finished frames.

#include "D3D8_GL.h"
#include "d3d8types.h"

#include <memory>

struct SDL_Window;

class D3D8_GLContext final
{
public:
    // Null when SDL has no video or the context cannot be made (the window must be an OpenGL window).
    static std::unique_ptr<D3D8_GLContext> create(HWND window);
    ~D3D8_GLContext();
    D3D8_GLContext(const D3D8_GLContext&) = delete;
    D3D8_GLContext& operator=(const D3D8_GLContext&) = delete;

    const D3D8_GLFunctions& gl() const { return m_gl; }
    bool anisotropy() const { return m_anisotropy; } // GL_EXT_texture_filter_anisotropic

    // Makes the context current on its own window (cheap when it already is).
    void makeCurrent();
    // Whether it is the thread's current context: another one made current since (a renderer of the clip player's,
    // another device's) may have drawn into the window.
    bool current() const;
    // Makes it current on `window` for presenting there; false when that fails.
    bool makeCurrentOn(SDL_Window* window);

    SDL_Window* window() const { return m_window; } // the device's window, or the hidden one
    bool ownsWindow() const { return m_ownWindow; }

private:
    D3D8_GLContext() = default;

    SDL_Window* m_window = nullptr;
    bool m_ownWindow = false;
    void* m_context = nullptr; // SDL_GLContext
    D3D8_GLFunctions m_gl;
    bool m_anisotropy = false;
};
