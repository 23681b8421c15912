#pragma once

// Where a playing clip goes: its pictures onto a window, scaled to fill it with their shape kept and black bars
// beside or above them; its sound to the system's audio output. Both are taken when first needed and given back
// on close (or destruction), so that the window's own drawing owns it again afterwards.

#include <windows.h>

#include <cstdint>
#include <vector>

struct DShow_Picture;
struct SDL_Renderer;
struct SDL_Texture;

class DShow_Screen
{
public:
    DShow_Screen() = default;
    ~DShow_Screen() { close(); }
    DShow_Screen(const DShow_Screen&) = delete;
    DShow_Screen& operator=(const DShow_Screen&) = delete;

    // Nothing is shown where the window has no place to draw (no video system, a window already gone).
    void show(HWND window, const DShow_Picture& picture);
    void close();

private:
    HWND m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    int m_textureWidth = 0;
    int m_textureHeight = 0;
};

class DShow_Sound
{
public:
    DShow_Sound() = default;
    ~DShow_Sound() { close(); }
    DShow_Sound(const DShow_Sound&) = delete;
    DShow_Sound& operator=(const DShow_Sound&) = delete;

    // False when no output takes the format (the clip then plays silent). While a test steps the clock, no device
    // is opened and the sound queued goes nowhere (dshowtest.h).
    bool open(int rate, int channels);
    // Interleaved 16-bit samples, played after those queued before.
    void queue(const std::vector<std::int16_t>& samples);
    void start();
    void close();

private:
    std::uint32_t m_device = 0;
    bool m_ownSubsystem = false;
};
