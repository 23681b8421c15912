// Frames that repeat the frames before them: the digest of each call, the clears and draws held back while a frame
// may still repeat the last, and the presentation that shows nothing new for a repeat.

#include "D3D8_Device.h"

#include "D3D8_Buffer.h"

#include <SDL2/SDL.h>

#include <new>

namespace {
// Held operations keep what they read alive until they are drawn or dropped.
void reference(const D3D8_DeviceState& state, bool take)
{
    const auto one = [take](auto* object) {
        if (object)
            take ? object->AddRef() : object->Release();
    };
    for (IDirect3DBaseTexture8* texture : state.textures)
        one(texture);
    one(state.streamSource);
    one(state.indices);
}
} // namespace

void D3D8_Device::noteResource(const D3D8_Resource* resource)
{
    if (resource)
        m_repeat.mixValues(resource->serial(), resource->contentVersion());
    else
        m_repeat.mixValues(std::uint64_t(0));
}

void D3D8_Device::noteTexture(IDirect3DBaseTexture8* texture)
{
    noteResource(textureResource(texture));
}

unsigned D3D8_Device::runNeeded() const
{
    const bool flipped = m_parameters.SwapEffect != D3DSWAPEFFECT_COPY && m_backBuffers.size() == 1;
    return m_parameters.SwapEffect == D3DSWAPEFFECT_FLIP && flipped ? 3 : 2;
}

// Whether a clear or draw is held: a frame starts holding at its first if the frames before it make a run, and
// stops at the first that departs from the last frame.
bool D3D8_Device::holdsOperation()
{
    const bool same = m_repeat.operation();
    if (m_repeat.firstOperation() && same && m_repeat.mayRepeat(runNeeded()))
        m_holding = true;
    if (m_holding && !same)
        drawHeld();
    return m_holding;
}

HRESULT D3D8_Device::clearOrHold(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                                 DWORD stencil)
{
    noteCall(kNoteClear, count, flags, color, z, stencil);
    if (rects)
        m_repeat.mix(rects, sizeof *rects * count);
    const auto* target = static_cast<const D3D8_Surface*>(m_state.renderTarget);
    if (target != m_backBuffers.front()) {
        m_repeat.markUnique();
    } else {
        // Whole: the viewport covers the buffer, and so does one of the rectangles, if any are given.
        const LONG width = LONG(target->width()), height = LONG(target->height());
        const D3DVIEWPORT8& vp = m_state.viewport;
        const bool wholeView = vp.X == 0 && vp.Y == 0 && LONG(vp.Width) >= width && LONG(vp.Height) >= height;
        bool whole = wholeView && !rects;
        for (DWORD i = 0; wholeView && rects && i < count && !whole; ++i)
            whole = rects[i].x1 <= 0 && rects[i].y1 <= 0 && rects[i].x2 >= width && rects[i].y2 >= height;
        if (whole)
            m_repeat.cleared(flags & D3DCLEAR_TARGET, flags & D3DCLEAR_ZBUFFER, flags & D3DCLEAR_STENCIL);
    }
    if (holdsOperation()) {
        try {
            HeldOperation held{m_state, false, {}, nullptr, nullptr, {}, flags, color, z, stencil};
            if (rects)
                held.rects.assign(rects, rects + count);
            hold(std::move(held));
            return D3D_OK;
        } catch (const std::bad_alloc&) {
            drawHeld(); // what cannot be held is drawn now, after what was
        }
    }
    return m_renderer->clear(m_state, count, rects, flags, color, z, stencil);
}

HRESULT D3D8_Device::drawOrHold(const D3D8_Renderer::DrawCall& call)
{
    noteCall(kNoteDraw, call.type, call.vertexCount, call.firstVertex, call.indexed, call.startIndex);
    for (IDirect3DBaseTexture8* texture : m_state.textures)
        noteTexture(texture);
    noteResource(static_cast<D3D8_VertexBuffer*>(m_state.streamSource));
    noteResource(call.indexed ? static_cast<D3D8_IndexBuffer*>(m_state.indices) : nullptr);
    if (m_state.renderTarget != m_backBuffers.front())
        m_repeat.markUnique();
    const bool depth = m_state.depthStencil && m_state.renderStates[D3DRS_ZENABLE] != D3DZB_FALSE;
    m_repeat.drawing(depth, m_state.renderStates[D3DRS_STENCILENABLE] != FALSE);
    if (holdsOperation()) {
        try {
            hold({m_state, true, call, vertexShaderInUse(), pixelShaderInUse(), {}, 0, 0, 0.0f, 0});
            return D3D_OK;
        } catch (const std::bad_alloc&) {
            drawHeld();
        }
    }
    return m_renderer->draw(m_state, call, vertexShaderInUse(), pixelShaderInUse());
}

void D3D8_Device::hold(HeldOperation&& operation)
{
    m_held.push_back(std::move(operation));
    reference(m_held.back().state, true);
}

// The renderer derives its OpenGL state from what changed since its last draw: a held operation's state is not
// what the renderer saw last, so each is drawn as after a change of everything, and so is the next draw after.
void D3D8_Device::drawHeld()
{
    m_holding = false;
    if (m_held.empty())
        return;
    std::vector<HeldOperation> held;
    held.swap(m_held);
    for (const HeldOperation& op : held) {
        m_renderer->everythingChanged();
        const HRESULT hr =
            op.draw ? m_renderer->draw(op.state, op.call, op.vertexShader, op.pixelShader)
                    : m_renderer->clear(op.state, DWORD(op.rects.size()), op.rects.empty() ? nullptr : op.rects.data(),
                                        op.flags, op.color, op.z, op.stencil);
        if (FAILED(hr))
            m_repeat.markUnique();
    }
    m_renderer->everythingChanged();
    for (const HeldOperation& op : held)
        reference(op.state, false);
}

void D3D8_Device::dropHeld()
{
    m_holding = false;
    std::vector<HeldOperation> held;
    held.swap(m_held);
    for (const HeldOperation& op : held)
        reference(op.state, false);
}

void D3D8_Device::resourceChanging()
{
    drawHeld();
}

// Whether the frame being presented repeats the last: then its held operations are dropped and the window keeps
// the picture it shows. Otherwise what was held is drawn, to be presented.
bool D3D8_Device::presentsRepeat(const RECT* sourceRect, const RECT* destRect, SDL_Window* window, int interval)
{
    const RECT none{-1, -1, -1, -1};
    noteCall(kNotePresent, sourceRect ? *sourceRect : none, destRect ? *destRect : none, window);
    int width = 0, height = 0;
    if (window)
        SDL_GL_GetDrawableSize(window, &width, &height);
    m_repeat.mixValues(width, height);
    // Something else may have drawn into the window since: the window was exposed or resized, or another OpenGL
    // context was made current (the clip player shows its pictures in the game's window with a renderer of its own).
    if (m_windowChanged.exchange(false) || !m_renderer->current())
        m_repeat.markUnique();
    const bool repeat = m_holding && m_repeat.repeatsLast(runNeeded());
    if (repeat) {
        dropHeld();
        ++m_repeatedFrames;
        waitForRetrace(window, interval);
    } else {
        drawHeld();
    }
    m_lastPresentation = SDL_GetPerformanceCounter();
    m_repeat.endFrame();
    return repeat;
}

// A presentation that waits for the display's retrace takes until the next one whether it shows a new picture or
// not: a repeat waits out the rest of the refresh period after the last presentation, or a frame loop paced by its
// presentations alone would spin. Where the display has no known rate its swaps do not wait, and neither does this.
void D3D8_Device::waitForRetrace(SDL_Window* window, int interval) const
{
    SDL_DisplayMode mode{};
    if (interval == 0 || !window || SDL_GetWindowDisplayMode(window, &mode) != 0 || mode.refresh_rate <= 0)
        return;
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    const Uint64 due = m_lastPresentation + frequency / Uint64(mode.refresh_rate);
    const Uint64 now = SDL_GetPerformanceCounter();
    if (m_lastPresentation != 0 && now < due)
        SDL_Delay(Uint32((due - now) * 1000 / frequency));
}

int D3D8_Device::watchWindow(void* device, SDL_Event* event)
{
    auto* self = static_cast<D3D8_Device*>(device);
    if (event->type != SDL_WINDOWEVENT)
        return 0;
    switch (event->window.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
        // Any window of the device's: a presentation may go to another window than its own.
        self->m_windowChanged = true;
        break;
    default:
        break;
    }
    return 0;
}
