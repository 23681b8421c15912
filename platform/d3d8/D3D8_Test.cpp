/*
 * Gives tests a way into the Direct3D 8 layer that the public interfaces do not offer. One group
 * of calls casts an interface to the library's own class and reads or changes that object; another
 * passes settings to D3D8_Faults, which resetFaults resets. The window helpers treat an HWND as an
 * SDL_Window pointer and hold SDL's video subsystem for as long as the window exists.
 */
#include "d3d8test.h"

#include "D3D8_Buffer.h"
#include "D3D8_Device.h"
#include "D3D8_Faults.h"
#include "D3D8_Object.h"
#include "D3D8_Renderer.h"

#include <SDL2/SDL.h>

// The counter is a function-local static, so it is ready on first use, whichever file asks first.
// It is returned by reference because constructors and destructors change it in place.
int& D3D8_LiveObjects::count()
{
    static int live = 0;
    return live;
}

// The cast is unchecked, here and in the calls below: the interface must be one this library
// created.
const D3D8_DeviceState& D3D8_Test::state(IDirect3DDevice8* device)
{
    return static_cast<D3D8_Device*>(device)->state();
}

void D3D8_Test::loseDevice(IDirect3DDevice8* device)
{
    static_cast<D3D8_Device*>(device)->loseDevice();
}

void D3D8_Test::regainDevice(IDirect3DDevice8* device)
{
    static_cast<D3D8_Device*>(device)->regainDevice();
}

void D3D8_Test::recordDrawCalls(IDirect3DDevice8* device, bool on)
{
    static_cast<D3D8_Device*>(device)->recordDrawCalls(on);
}

const std::vector<D3D8_DrawCall>& D3D8_Test::drawCalls(IDirect3DDevice8* device)
{
    return static_cast<D3D8_Device*>(device)->drawCalls();
}

void D3D8_Test::clearDrawCalls(IDirect3DDevice8* device)
{
    static_cast<D3D8_Device*>(device)->clearDrawCalls();
}

std::uint64_t D3D8_Test::repeatedFrames(IDirect3DDevice8* device)
{
    return static_cast<D3D8_Device*>(device)->repeatedFrames();
}

DWORD D3D8_Test::lastLockFlags(IDirect3DVertexBuffer8* buffer)
{
    return static_cast<D3D8_VertexBuffer*>(buffer)->lastLockFlags();
}

DWORD D3D8_Test::lastLockFlags(IDirect3DIndexBuffer8* buffer)
{
    return static_cast<D3D8_IndexBuffer*>(buffer)->lastLockFlags();
}

void D3D8_Test::failAllocations(unsigned skip, unsigned count, HRESULT result)
{
    D3D8_Faults::failAllocations(skip, count, result);
}

void D3D8_Test::setTextureMemoryBudget(std::uint64_t bytes)
{
    D3D8_Faults::setTextureMemoryBudget(bytes);
}

int D3D8_Test::liveObjects()
{
    return D3D8_LiveObjects::count();
}

void D3D8_Test::failDirect3DCreate(bool fail)
{
    D3D8_Faults::setFailDirect3DCreate(fail);
}

void D3D8_Test::setAdapterCount(UINT count)
{
    D3D8_Faults::setAdapterCount(count);
}

void D3D8_Test::failAdapterIdentifier(UINT adapter, HRESULT result)
{
    D3D8_Faults::failAdapterIdentifier(adapter, result);
}

void D3D8_Test::failDeviceCaps(UINT adapter, HRESULT result)
{
    D3D8_Faults::failDeviceCaps(adapter, result);
}

void D3D8_Test::setCapsAdjuster(void (*adjust)(D3DCAPS8& caps, UINT adapter))
{
    D3D8_Faults::setCapsAdjuster(adjust);
}

void D3D8_Test::refuseRenderTargetFormat(D3DFORMAT format)
{
    D3D8_Faults::setRefusedRenderTargetFormat(format);
}

void D3D8_Test::setProfile(UINT adapter, const D3D8_Profile& profile)
{
    D3D8_Faults::setProfile(adapter, profile);
}

void D3D8_Test::setValidateRule(HRESULT (*rule)(const D3D8_DeviceState& state))
{
    D3D8_Faults::setValidateRule(rule);
}

IDirect3D8* D3D8_Test::latestDirect3D()
{
    return D3D8_Faults::latestDirect3D();
}

void D3D8_Test::resetFaults()
{
    D3D8_Faults::reset();
}

// Each window that is created holds one count on SDL's video subsystem, which destroyWindow gives
// back. Returns null on failure.
HWND D3D8_Test::createWindow(int x, int y, UINT width, UINT height)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return nullptr;
    // Without OpenGL, as the game makes its windows: the device makes it an OpenGL window.
    SDL_Window* window = SDL_CreateWindow("d3d8 test", x, y, int(width), int(height), SDL_WINDOW_HIDDEN);
    // No window means destroyWindow will have nothing to undo, so the count is given back here.
    if (!window)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return reinterpret_cast<HWND>(window);
}

void D3D8_Test::destroyWindow(HWND window)
{
    if (!window)
        return;
    // The window goes first, while the video subsystem it depends on is still up.
    SDL_DestroyWindow(reinterpret_cast<SDL_Window*>(window));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::vector<DWORD> D3D8_Test::windowPixels(IDirect3DDevice8* device, HWND window, UINT& width, UINT& height)
{
    return static_cast<D3D8_Device*>(device)->renderer().readWindow(reinterpret_cast<SDL_Window*>(window), width,
                                                                    height);
}

// Paints the window through a separate SDL renderer, without going through the device. Does
// nothing if no renderer can be made.
void D3D8_Test::fillWindowElsewhere(HWND window, DWORD colour)
{
    SDL_Renderer* renderer = SDL_CreateRenderer(reinterpret_cast<SDL_Window*>(window), -1, 0);
    if (!renderer)
        return;
    // The colour is read as 0xRRGGBB: 0xFF8040 gives red 255, green 128 and blue 64. The top byte
    // is ignored and alpha is always 255.
    SDL_SetRenderDrawColor(renderer, Uint8(colour >> 16), Uint8(colour >> 8), Uint8(colour), 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    SDL_DestroyRenderer(renderer);
}

// SDL_PushEvent runs event watches during the call, so a listener of that kind has seen the focus
// change when this returns.
void D3D8_Test::sendFocus(HWND window, bool gained)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(reinterpret_cast<SDL_Window*>(window));
    event.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&event);
    // Takes the event off the queue again so that no later poll meets it. Every other window event
    // still waiting is dropped too.
    SDL_FlushEvent(SDL_WINDOWEVENT);
}
