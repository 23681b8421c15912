#pragma once

// One colour blend of the HUD's fade layer: either a fade from one colour to another that then stays, or a
// flash that fades in to a colour, holds it and fades out again. Colours are on 0..255 per channel. A step
// count is stepped once, so a time update met twice in one frame does not run the blend twice.

#include "G_Color.h"

class O_MemoryFile;
class X_TimeUpdate;

class Duskfall_HUDFadeUpdate
{
public:
    static constexpr unsigned kChunk = 0;
    static constexpr unsigned kVersion = 1;

    virtual ~Duskfall_HUDFadeUpdate() = default;

    // From 0xRRGGBBAA words; the blend starts with a step of no time.
    void fade(unsigned fromColor, unsigned toColor, float time);
    // Steps by the lag at once, so a lagged flash is as far on as if it had been sent in time.
    void flash(unsigned color, float fadeIn, float hold, float fadeOut, const X_TimeUpdate& lag);
    void step(const X_TimeUpdate& timeUpdate);
    bool isDone() const { return !(m_totalLeft > 0.0f); }
    bool isActive() const { return m_active; }
    void setActive(bool active) { m_active = active; }
    const G_FColor& getCurrent() const { return m_current; }

    // Chunk 0, version 1. load throws the memory file's exceptions and, for a time outside X_SavedNumbers::kAnywhere
    // (a fade's wait before its fade-out aside, which is the largest float), a colour channel outside 0 to 255 or a
    // time left beyond its fade time, Duskfall_HUDModeException_Version naming the file and the value's byte; this
    // blend is then unchanged.
    void save(O_MemoryFile& file) const;
    void load(O_MemoryFile& file);

    static G_FColor colorFromWord(unsigned word);

private:
    float m_fadeInTime = 0.0f;
    float m_fadeInLeft = 0.0f;
    float m_fadeOutLeft = 0.0f;
    float m_fadeOutTime = 0.0f;
    float m_totalLeft = 0.0f;
    float m_beforeFadeOut = 0.0f; // seconds until the fade-out starts
    G_FColor m_start{0.0f, 0.0f, 0.0f, 0.0f};
    G_FColor m_target{0.0f, 0.0f, 0.0f, 0.0f};
    G_FColor m_current{0.0f, 0.0f, 0.0f, 0.0f};
    int m_lastStep = -1;
    bool m_active = false;
};
