#pragma once

// The OpenGL side of one device: its context, the video copies of its resources (converted and uploaded when
// first used after a change), render targets as framebuffer objects, the fixed-function pipeline as generated
// programs cached by state key, draws, clears, presentation and read-back. Render targets hold rows top first, as
// Direct3D's memory does, so read-back copies rows as they are and presentation flips.

#include "D3D8_GLState.h"
#include "D3D8_ShaderKey.h"
#include "D3D8_UniformBlock.h"
#include "D3D8_VertexLayout.h"
#include "d3d8test.h"

#include <memory>
#include <unordered_map>
#include <vector>

class D3D8_BufferCore;
class D3D8_GLContext;
struct D3D8_PixelShader;
struct D3D8_VertexShader;
class D3D8_Surface;
class D3D8_SurfaceTexture;
struct D3D8_GLFunctions;
struct SDL_Window;

class D3D8_Renderer final
{
public:
    struct DrawCall
    {
        D3DPRIMITIVETYPE type;
        UINT vertexCount; // vertices drawn
        UINT firstVertex; // DrawPrimitive
        bool indexed;
        UINT startIndex; // DrawIndexedPrimitive
    };

    // Null when no OpenGL 3.3 context can be made (no video, or a window that is not an OpenGL window).
    static std::unique_ptr<D3D8_Renderer> create(HWND window);
    ~D3D8_Renderer();
    D3D8_Renderer(const D3D8_Renderer&) = delete;
    D3D8_Renderer& operator=(const D3D8_Renderer&) = delete;

    void makeCurrent();
    bool current() const; // whether the device's context is still the thread's current one

    // Video copies made at creation; false when OpenGL runs out of memory.
    [[nodiscard]] bool allocateColourTarget(D3D8_Surface& backBuffer);
    [[nodiscard]] bool allocateDepth(D3D8_Surface& depth);
    [[nodiscard]] bool allocateRenderTexture(D3D8_SurfaceTexture& texture);
    // Names are set to 0.
    void releaseTexture(unsigned& name);
    void releaseRenderbuffer(unsigned& name);
    void releaseBuffer(unsigned& name);

    // Brings a texture's or buffer's video copy up to date with its memory copy.
    void prepareTexture(D3D8_SurfaceTexture& texture);
    void prepareBuffer(D3D8_BufferCore& buffer, bool indices);

    // Between a back buffer's memory copy and its video copy.
    void readBack(D3D8_Surface& backBuffer);
    void writeBack(D3D8_Surface& backBuffer);

    HRESULT clear(const D3D8_DeviceState& state, DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color,
                  float z, DWORD stencil);
    // The shaders are those of the state's handles, null for the fixed-function pipeline.
    HRESULT draw(const D3D8_DeviceState& state, const DrawCall& call, const D3D8_VertexShader* vertexShader,
                 const D3D8_PixelShader* pixelShader);
    // Drops the programs made with a shader that is being deleted.
    void forgetShader(DWORD handle);

    // What the device changed since the last draw: the next draw derives again only what depends on it (the
    // program, the uniforms, the samplers). Whatever reaches a draw without a word here is not sent.
    enum Change : unsigned
    {
        kChangeWorld = 1u << 0, // world matrix 0
        kChangeView = 1u << 1,
        kChangeProjection = 1u << 2,
        kChangeTextureTransforms = 1u << 3,
        kChangeViewport = 1u << 4,
        kChangeMaterial = 1u << 5,
        kChangeLights = 1u << 6,
        kChangeClipPlanes = 1u << 7,
        kChangeConstants = 1u << 8,        // ambient light, fog, texture factor, alpha reference
        kChangeProgram = 1u << 9,          // anything the shader key is made of
        kChangeShaderConstants = 1u << 10, // shader constants and bump-mapping states
        kChangeAll = ~0u,
    };
    void changed(unsigned what) { m_changes |= what; }
    void renderStateChanged(DWORD state);
    void stageStateChanged(DWORD stage, DWORD type);
    void worldMatrixChanged(UINT index);
    void everythingChanged(); // a new device state

    // Shows the back buffer in `window` when there is one, through the gamma ramp when one is given, and makes it
    // the front buffer. `swapInterval`: 0 immediate, 1 synchronised. `keepBackBuffer` (a copy swap effect) copies
    // the frame to the front and leaves the back buffer as it is; otherwise back and front trade places, as a flip
    // does, so the back buffer then holds the frame presented before (a discarded back buffer may hold anything),
    // and no pass over the frame is spent on the copy.
    void present(D3D8_Surface& backBuffer, const RECT* sourceRect, const RECT* destRect, SDL_Window* window,
                 const D3DGAMMARAMP* gamma, int swapInterval, bool keepBackBuffer);
    // The last presented frame, 0xAARRGGBB rows top first; empty before the first Present.
    void readFront(std::vector<DWORD>& argb, UINT& width, UINT& height);
    // The window's drawable as presented, top row first (tests only).
    std::vector<DWORD> readWindow(SDL_Window* window, UINT& width, UINT& height);

    SDL_Window* ownWindow() const; // the hidden window of a headless device, else null

private:
    struct Program
    {
        unsigned name = 0;
    };

    explicit D3D8_Renderer(std::unique_ptr<D3D8_GLContext> context);

    bool setUp();
    bool bindTarget(const D3D8_DeviceState& state);
    unsigned colourTextureOf(IDirect3DSurface8* surface);
    const Program* programFor(const D3D8_ShaderKey& key, const D3D8_VertexShader* vertexShader,
                              const D3D8_PixelShader* pixelShader);
    void updateUniforms(const D3D8_DeviceState& state);
    void updateShaderConstants(const D3D8_DeviceState& state);
    void bindTextures(const D3D8_DeviceState& state, const D3D8_PixelShader* pixelShader);
    void updatePalette(const D3D8_DeviceState& state);
    unsigned samplerFor(const DWORD* stageStates);
    void setFixedState(const D3D8_DeviceState& state, bool transformed);
    void bindVertices(const D3D8_DeviceState& state, const D3D8_ShaderKey& key);
    void bindDeclaredVertices(const D3D8_DeviceState& state, const D3D8_VertexShader& shader);
    void showInWindow(D3D8_Surface& backBuffer, const RECT* sourceRect, const RECT* destRect, SDL_Window* window,
                      const D3DGAMMARAMP* gamma, int swapInterval);
    void presentWithGamma(unsigned frame, int width, int height, int x0, int y0, int x1, int y1,
                          const D3DGAMMARAMP& gamma);

    std::unique_ptr<D3D8_GLContext> m_context;
    const D3D8_GLFunctions& m_gl;
    D3D8_GLState m_glState;
    unsigned m_vertexArray = 0;
    unsigned m_framebuffer = 0;     // the draw target
    unsigned m_readFramebuffer = 0; // read-back and presentation source
    unsigned m_frontFramebuffer = 0;
    unsigned m_attachedColour = 0;
    unsigned m_attachedDepth = 0;
    bool m_attachedStencil = false;
    unsigned m_frontTexture = 0;
    UINT m_frontWidth = 0;
    UINT m_frontHeight = 0;
    unsigned m_palette = 0;                      // uniform buffer of the 256 world matrices
    UINT m_paletteBegin = 0, m_paletteEnd = 256; // the matrices changed since the palette's last upload
    unsigned m_uniformBuffer = 0;
    D3D8_UniformBlock m_uniforms{}; // what the uniform buffer holds, or is about to
    unsigned m_constantBuffer = 0;  // a D3D8_ShaderConstantBlock
    unsigned m_changes = kChangeAll;
    unsigned m_samplerChanges = 0xFF; // stages whose sampler states changed
    unsigned m_stageSamplers[D3D8_ShaderKey::kStages] = {};
    unsigned m_gammaPrograms[2] = {}; // the frame stretched, and at its own size
    unsigned m_gammaRamp = 0; // uniform buffer: the ramp's 256 entries
    int m_swapInterval = -1;
    std::unordered_map<D3D8_ShaderKey, std::unique_ptr<Program>, D3D8_ShaderKeyHash> m_programs;
    std::unordered_map<std::uint64_t, unsigned> m_samplers;
    std::vector<DWORD> m_transferPixels; // read-back and write-back rows, kept: a frame's read-back is large
    // The program of the last draw, with the key and vertex layout it was made for.
    D3D8_ShaderKey m_key{};
    const Program* m_program = nullptr;
    unsigned m_texturedStages = 0;
    D3D8_VertexLayout m_layout{};
    DWORD m_layoutFvf = 0;
};
