/*
 * Reads three of SDL's OpenGL context attributes in the constructor and writes the same three back
 * in the destructor; requestCore changes them in between.
 */
#include "SDLGL_ContextAttributes.h"

#include <SDL2/SDL.h>

SDLGL_ContextAttributes::SDLGL_ContextAttributes()
{
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &m_profile);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &m_major);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &m_minor);
}

SDLGL_ContextAttributes::~SDLGL_ContextAttributes()
{
    // Nested scopes must end in reverse order, or an inner scope's values stay behind.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, m_profile);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, m_major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, m_minor);
}

void SDLGL_ContextAttributes::requestCore(int major, int minor)
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
}
