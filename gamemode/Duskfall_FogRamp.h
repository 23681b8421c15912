#pragma once

// The game mode's fog: the colour and distances the cameras draw with, fading from where they are towards what
// the last fog message asked for. The level init applies the level's fog, GM_ChangeFog a scripted one; the frame
// advances the fade with real time and hands the current values to the cameras. Saved as its own chunk inside
// the game mode's chunk of a save game.

#include <array>

class O_MemoryFile;

class Duskfall_FogRamp
{
public:
    using Colour = std::array<float, 4>; // R, G, B, A on 0 to 255

    static constexpr unsigned kChunk = 0;
    static constexpr unsigned kChunkVersion = 1;
    static constexpr unsigned kLargestColour = 0xFFFFFFu; // 0xRRGGBB

    // The message part: what a fog message carries. The level init fills it on a ramp of its own (fade time 0)
    // and applies that ramp to the game mode's.
    void setTargetColour(float r, float g, float b, float a) { m_targetColour = {r, g, b, a}; }
    void setFogStart(float start) { m_fogStart = start; }
    void setFogEnd(float end) { m_fogEnd = end; }
    unsigned getColour() const { return m_colour; } // 0xRRGGBB as a script wrote it; 0 for the level's fog
    const Colour& getTargetColour() const { return m_targetColour; }
    float getFogStart() const { return m_fogStart; }
    float getFogEnd() const { return m_fogEnd; }
    float getFadeTime() const { return m_fadeTime; } // seconds

    // Starts a fade from the current values to the message's over its fade time. Message is a fog message or
    // another ramp: anything with getColour, getTargetColour, getFogStart, getFogEnd and getFadeTime.
    template <class Message> void apply(const Message& message)
    {
        begin(message.getColour(), message.getTargetColour(), message.getFogStart(), message.getFogEnd(),
              message.getFadeTime());
    }

    // Moves the fade on by frameTime (real seconds); at its end, and for a fade time of 0 at the first advance,
    // the current values are the targets.
    void advance(float frameTime);
    // True from an apply until the advance after the fade has run out (a fade time of 0 included), so the frame
    // hands a new fog to the cameras at least once.
    bool isFading() const { return m_remaining >= 0.0f; }
    float getRemaining() const { return m_remaining; }

    const Colour& getCurrentColour() const { return m_currentColour; }
    float getCurrentFogStart() const { return m_currentFogStart; }
    float getCurrentFogEnd() const { return m_currentFogEnd; }

    // Chunk 0, version 1: the whole ramp, message part first.
    void write(O_MemoryFile& file) const;
    // Throws Duskfall_GameModeException_Version for a version this game does not read,
    // Duskfall_GameModeException_BadRamp naming the value's byte for a written colour above kLargestColour, a value
    // outside X_SavedNumbers::kAnywhere, a negative fade time or a fade with more time left than it lasts, and
    // O_MemoryFileException_* for a short or misplaced chunk; the ramp changes only when the whole chunk was read and
    // accepted. Moves behind the chunk's end.
    void read(O_MemoryFile& file);

private:
    void begin(unsigned colour, const Colour& target, float fogStart, float fogEnd, float fadeTime);

    unsigned m_colour = 0;
    Colour m_targetColour{0.0f, 0.0f, 0.0f, 255.0f};
    float m_fogStart = 0.0f;
    float m_fogEnd = 0.0f;
    float m_fadeTime = 0.0f;
    float m_remaining = 0.0f;
    Colour m_startColour{0.0f, 0.0f, 0.0f, 255.0f};
    float m_startFogStart = 0.0f;
    float m_startFogEnd = 0.0f;
    Colour m_currentColour{0.0f, 0.0f, 0.0f, 255.0f};
    float m_currentFogStart = 0.0f;
    float m_currentFogEnd = 0.0f;
};
