/*
 * Puts decoded pictures on a window through an SDL renderer and sends samples to an SDL audio
 * device. The screen keeps its renderer and texture from one picture to the next and rebuilds them
 * only when the window or the picture size changes. Sound goes through open, queue and start in
 * that order, as a device opens paused. Both close methods reset what they release, so they can be
 * called repeatedly, also by the destructors.
 */
#include "DShow_Output.h"

#include "DShow_Clip.h"
#include "DShow_TestState.h"
#include "O_Memory.h"
#include "Win32_WindowTable.h"

#include <SDL.h>

#include <algorithm>

void DShow_Screen::show(HWND window, const DShow_Picture& picture)
{
    // The renderer loads the graphics driver, whose shader compiler keeps its tables to the end of the process.
    const O_MemoryForeignScope systemLibraries;
    // A renderer belongs to one window, so a change of window gives up the old one first.
    if (window != m_window) {
        close();
    }
    if (!Win32_WindowTable::find(window)) {
        return;
    }
    if (!m_renderer) {
        // The window's own GL context (if any) is made current again by its owner before it draws next.
        m_renderer = SDL_CreateRenderer(win32_sdlWindow(window), -1, 0);
        if (!m_renderer) {
            return;
        }
        m_window = window;
    }
    // The texture is reused while the picture size stays the same.
    if (!m_texture || m_textureWidth != picture.width || m_textureHeight != picture.height) {
        if (m_texture) {
            SDL_DestroyTexture(m_texture);
        }
        m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, picture.width,
                                      picture.height);
        m_textureWidth = picture.width;
        m_textureHeight = picture.height;
        if (!m_texture) {
            return;
        }
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    }
    // Rows are tightly packed, three bytes to a pixel.
    SDL_UpdateTexture(m_texture, nullptr, picture.rgb.data(), picture.width * 3);
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(m_renderer, &width, &height) != 0 || width <= 0 || height <= 0) {
        return;
    }
    // The largest rectangle of the picture's shape that fits, centred.
    const double scale = std::min(double(width) / picture.width, double(height) / picture.height);
    SDL_Rect place;
    // A 1920x1080 picture in a 640x480 window scales by 1/3 to 640x360, placed at y = 60.
    place.w = std::max(1, int(picture.width * scale + 0.5));
    place.h = std::max(1, int(picture.height * scale + 0.5));
    place.x = (width - place.w) / 2;
    place.y = (height - place.h) / 2;
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    SDL_RenderCopy(m_renderer, m_texture, nullptr, &place);
    DShow_TestState& test = dshow_testState();
    if (test.captureScreen) {
        test.screen.resize(std::size_t(width) * std::size_t(height) * 3);
        // Read before presenting, as the back buffer's content is undefined afterwards. The size
        // is stored only when the read succeeds.
        if (SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_RGB24, test.screen.data(), width * 3) == 0) {
            test.screenWidth = width;
            test.screenHeight = height;
        }
    }
    SDL_RenderPresent(m_renderer);
}

void DShow_Screen::close()
{
    const O_MemoryForeignScope systemLibraries;
    // The texture goes first, because destroying the renderer would free it too.
    if (m_texture) {
        SDL_DestroyTexture(m_texture);
        m_texture = nullptr;
    }
    if (m_renderer) {
        SDL_DestroyRenderer(m_renderer);
        m_renderer = nullptr;
    }
    m_window = nullptr;
}

bool DShow_Sound::open(int rate, int channels)
{
    close();
    // The device would pace the play by the wall clock, which the stepped clock stands in for; its thread would
    // also hold every close for a buffer's length.
    if (dshow_testState().clockStep >= 0) {
        return true;
    }
    const O_MemoryForeignScope systemLibraries;
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            return false;
        }
        // Remembered so that close shuts down audio only if this object started it.
        m_ownSubsystem = true;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.samples = 1024;
    // No format changes are allowed, so SDL converts from the wanted format where the device
    // differs.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (m_device == 0) {
        close();
        return false;
    }
    return true;
}

void DShow_Sound::queue(const std::vector<std::int16_t>& samples)
{
    // With no device open the samples are dropped.
    if (m_device != 0 && !samples.empty()) {
        SDL_QueueAudio(m_device, samples.data(), static_cast<Uint32>(samples.size() * sizeof(std::int16_t)));
    }
}

void DShow_Sound::start()
{
    if (m_device != 0) {
        SDL_PauseAudioDevice(m_device, 0);
    }
}

void DShow_Sound::close()
{
    if (m_device != 0) {
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }
    if (m_ownSubsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_ownSubsystem = false;
    }
}
