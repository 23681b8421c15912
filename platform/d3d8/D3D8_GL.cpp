/*
 * Looks up each listed entry point by name through SDL and carries on past a missing one, so the
 * rest are still set.
 */
#include "D3D8_GL.h"

#include <SDL2/SDL.h>

bool D3D8_GLFunctions::load()
{
    bool complete = true;
#define D3D8_GL_LOAD(result, name, arguments)                                                                          \
    name = reinterpret_cast<result(*) arguments>(SDL_GL_GetProcAddress("gl" #name));                                   \
    complete = complete && name != nullptr;
    D3D8_GL_FUNCTIONS(D3D8_GL_LOAD)
#undef D3D8_GL_LOAD
    return complete;
}
