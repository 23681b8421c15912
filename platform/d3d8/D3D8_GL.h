/*
 * Keeps one list of OpenGL functions as a macro and turns it into a structure of function
 * pointers. The list takes another macro as its parameter and applies it to each row, so the
 * members declared here and the lookups made by load come from the same rows and cannot drift
 * apart. An object begins with null pointers: a context has to be current and load has to succeed
 * before the first call through it. From then on a call reads like the OpenGL one, with the object
 * in place of the gl prefix.
 */
#pragma once

// The OpenGL 3.3 core entry points the stand-in calls, loaded from the current context through SDL. Declared with
// plain C types (GLenum, GLuint and GLbitfield are unsigned, GLint and GLsizei int, GLboolean unsigned char,
// GLsizeiptr and GLintptr std::ptrdiff_t) so that only .cpp files include a GL header for the constants.

#include <cstddef>

// A row holds the return type, the name without its gl prefix and the parameter list. The
// parentheses around the parameters keep their commas together, so (unsigned, unsigned) reaches X
// as one argument. Adding a row is enough to declare and load a function, but its types must match
// OpenGL's own, because load casts the address and the compiler cannot notice a difference. Each
// row except the last ends in a backslash. A line comment between rows would swallow the rest of
// the list, as lines are joined before comments are removed.
#define D3D8_GL_FUNCTIONS(X)                                                                                           \
    X(void, ActiveTexture, (unsigned))                                                                                 \
    X(void, AttachShader, (unsigned, unsigned))                                                                        \
    X(void, BindBuffer, (unsigned, unsigned))                                                                          \
    X(void, BindBufferBase, (unsigned, unsigned, unsigned))                                                            \
    X(void, BindFramebuffer, (unsigned, unsigned))                                                                     \
    X(void, BindRenderbuffer, (unsigned, unsigned))                                                                    \
    X(void, BindSampler, (unsigned, unsigned))                                                                         \
    X(void, BindTexture, (unsigned, unsigned))                                                                         \
    X(void, BindVertexArray, (unsigned))                                                                               \
    X(void, BlendEquation, (unsigned))                                                                                 \
    X(void, BlendFunc, (unsigned, unsigned))                                                                           \
    X(void, BlitFramebuffer, (int, int, int, int, int, int, int, int, unsigned, unsigned))                             \
    X(void, BufferData, (unsigned, std::ptrdiff_t, const void*, unsigned))                                             \
    X(void, BufferSubData, (unsigned, std::ptrdiff_t, std::ptrdiff_t, const void*))                                    \
    X(unsigned, CheckFramebufferStatus, (unsigned))                                                                    \
    X(void, Clear, (unsigned))                                                                                         \
    X(void, ClearColor, (float, float, float, float))                                                                  \
    X(void, ClearDepth, (double))                                                                                      \
    X(void, ClearStencil, (int))                                                                                       \
    X(void, ColorMask, (unsigned char, unsigned char, unsigned char, unsigned char))                                   \
    X(void, CompileShader, (unsigned))                                                                                 \
    X(unsigned, CreateProgram, ())                                                                                     \
    X(unsigned, CreateShader, (unsigned))                                                                              \
    X(void, CullFace, (unsigned))                                                                                      \
    X(void, DeleteBuffers, (int, const unsigned*))                                                                     \
    X(void, DeleteFramebuffers, (int, const unsigned*))                                                                \
    X(void, DeleteProgram, (unsigned))                                                                                 \
    X(void, DeleteRenderbuffers, (int, const unsigned*))                                                               \
    X(void, DeleteSamplers, (int, const unsigned*))                                                                    \
    X(void, DeleteShader, (unsigned))                                                                                  \
    X(void, DeleteTextures, (int, const unsigned*))                                                                    \
    X(void, DeleteVertexArrays, (int, const unsigned*))                                                                \
    X(void, DepthFunc, (unsigned))                                                                                     \
    X(void, DepthMask, (unsigned char))                                                                                \
    X(void, DepthRange, (double, double))                                                                              \
    X(void, Disable, (unsigned))                                                                                       \
    X(void, DisableVertexAttribArray, (unsigned))                                                                      \
    X(void, DrawArrays, (unsigned, int, int))                                                                          \
    X(void, DrawElementsBaseVertex, (unsigned, int, unsigned, const void*, int))                                       \
    X(void, Enable, (unsigned))                                                                                        \
    X(void, EnableVertexAttribArray, (unsigned))                                                                       \
    X(void, Finish, ())                                                                                                \
    X(void, FramebufferRenderbuffer, (unsigned, unsigned, unsigned, unsigned))                                         \
    X(void, FramebufferTexture2D, (unsigned, unsigned, unsigned, unsigned, int))                                       \
    X(void, FrontFace, (unsigned))                                                                                     \
    X(void, GenBuffers, (int, unsigned*))                                                                              \
    X(void, GenFramebuffers, (int, unsigned*))                                                                         \
    X(void, GenRenderbuffers, (int, unsigned*))                                                                        \
    X(void, GenSamplers, (int, unsigned*))                                                                             \
    X(void, GenTextures, (int, unsigned*))                                                                             \
    X(void, GenVertexArrays, (int, unsigned*))                                                                         \
    X(unsigned, GetError, ())                                                                                          \
    X(void, GetIntegerv, (unsigned, int*))                                                                             \
    X(void, GetProgramInfoLog, (unsigned, int, int*, char*))                                                           \
    X(void, GetProgramiv, (unsigned, unsigned, int*))                                                                  \
    X(void, GetShaderInfoLog, (unsigned, int, int*, char*))                                                            \
    X(void, GetShaderiv, (unsigned, unsigned, int*))                                                                   \
    X(const unsigned char*, GetStringi, (unsigned, unsigned))                                                          \
    X(unsigned, GetUniformBlockIndex, (unsigned, const char*))                                                         \
    X(int, GetUniformLocation, (unsigned, const char*))                                                                \
    X(void, LinkProgram, (unsigned))                                                                                   \
    X(void, PixelStorei, (unsigned, int))                                                                              \
    X(void, PolygonMode, (unsigned, unsigned))                                                                         \
    X(void, ReadBuffer, (unsigned))                                                                                    \
    X(void, ReadPixels, (int, int, int, int, unsigned, unsigned, void*))                                               \
    X(void, RenderbufferStorage, (unsigned, unsigned, int, int))                                                       \
    X(void, SamplerParameterf, (unsigned, unsigned, float))                                                            \
    X(void, SamplerParameteri, (unsigned, unsigned, int))                                                              \
    X(void, Scissor, (int, int, int, int))                                                                             \
    X(void, ShaderSource, (unsigned, int, const char* const*, const int*))                                             \
    X(void, StencilMask, (unsigned))                                                                                   \
    X(void, TexImage2D, (unsigned, int, int, int, int, int, unsigned, unsigned, const void*))                          \
    X(void, TexParameteri, (unsigned, unsigned, int))                                                                  \
    X(void, TexSubImage2D, (unsigned, int, int, int, int, int, unsigned, unsigned, const void*))                       \
    X(void, Uniform1f, (int, float))                                                                                   \
    X(void, Uniform1i, (int, int))                                                                                     \
    X(void, Uniform2fv, (int, int, const float*))                                                                      \
    X(void, Uniform2i, (int, int, int))                                                                                \
    X(void, Uniform4fv, (int, int, const float*))                                                                      \
    X(void, UniformBlockBinding, (unsigned, unsigned, unsigned))                                                       \
    X(void, UniformMatrix3fv, (int, int, unsigned char, const float*))                                                 \
    X(void, UniformMatrix4fv, (int, int, unsigned char, const float*))                                                 \
    X(void, UseProgram, (unsigned))                                                                                    \
    X(void, VertexAttribPointer, (unsigned, int, unsigned, unsigned char, int, const void*))                           \
    X(void, Viewport, (int, int, int, int))

// The pointers own nothing, so copies are cheap and need no clean-up, but they come from the
// context that was current during load. Calling load again replaces each of them. When it answers
// false, the entry points that were found are set and the others are null, so the structure must
// not be used as if complete. Leaving out the gl prefix keeps the members apart from the functions
// and macros of a GL header included in the same source file.
struct D3D8_GLFunctions
{
// Turns a row into a pointer member: X(void, BindBuffer, (unsigned, unsigned)) becomes
// void(*BindBuffer) (unsigned, unsigned) = nullptr. The parentheses around *name matter, since
// without them the row would declare a member function returning a pointer. The semicolon belongs
// to the macro because the list puts nothing between its rows. The null initialiser gives a member
// a defined value before load runs. The macro is undefined again after its single use, while the
// list itself stays defined for load.
#define D3D8_GL_MEMBER(result, name, arguments) result(*name) arguments = nullptr;
    // Members follow the order of the list, so adding, removing or moving a row changes the layout
    // of the structure, and all sources that include this header have to be rebuilt together.
    // Nothing else depends on the order: load finds each function by its name, not by its
    // position.
    D3D8_GL_FUNCTIONS(D3D8_GL_MEMBER)
#undef D3D8_GL_MEMBER

    // Loads every entry point from the current context; false when one is missing.
    bool load();
};
