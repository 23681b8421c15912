#pragma once

// SDL's OpenGL context attributes are process-wide state, shared by everything that makes an OpenGL context: the
// Direct3D 8 stand-in, the dialog presenter and SDL's own renderer. A scope keeps the version and profile
// attributes as it finds them and puts them back when it ends. The window's pixel format stays as its creator
// chose it.
class SDLGL_ContextAttributes final
{
public:
    SDLGL_ContextAttributes();
    ~SDLGL_ContextAttributes();
    SDLGL_ContextAttributes(const SDLGL_ContextAttributes&) = delete;
    SDLGL_ContextAttributes& operator=(const SDLGL_ContextAttributes&) = delete;

    // Contexts made while the scope lasts are core-profile contexts of that version.
    void requestCore(int major, int minor);

private:
    int m_profile = 0;
    int m_major = 0;
    int m_minor = 0;
};
