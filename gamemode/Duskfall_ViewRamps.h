#pragma once

// The field-of-view and wide-screen ramps of the game mode: scripts ask for a new value and a fade time, the
// frame moves the value there with real time. Both are saved as bare floats inside the game mode's chunk of a
// save game, in the order their write gives.

#include <optional>

class O_MemoryFile;

// A multiple of the camera settings' DefaultFOV that the player camera fades to. A ramp at rest with a target
// other than 1.0 keeps the sniper zoom off.
class Duskfall_FieldOfViewRamp
{
public:
    // From startMultiplier (the camera's field of view now, as a multiple of DefaultFOV) to multiplier over
    // fadeTime seconds; a fade time of 0 leaves the ramp at rest.
    void begin(float multiplier, float fadeTime, float startMultiplier);
    // While time remains: moves on by frameTime (real seconds) and returns the multiplier now, the target once the
    // time has run out. Nothing while at rest.
    std::optional<float> advance(float frameTime);
    bool isRunning() const { return m_remaining > 0.0f; }
    float getTarget() const { return m_target; }

    // Target, fade time, remaining, start: four floats, no chunk.
    void write(O_MemoryFile& file) const;
    // Throws O_MemoryFileException_* on a short file and Duskfall_GameModeException_BadRamp, naming the value's
    // byte, for a value outside X_SavedNumbers::kAnywhere, a negative fade time or more time left than the fade
    // lasts; the ramp changes only when all four were read and accepted.
    void read(O_MemoryFile& file);

private:
    float m_target = 1.0f;
    float m_fadeTime = 0.0f;
    float m_remaining = 0.0f;
    float m_start = 0.0f;
};

// The picture's height as a factor: 1.0 is the full picture, the cinematic WideScreenMultiplier wide screen.
class Duskfall_WideScreenRamp
{
public:
    // Towards multiplier when wide, else towards 1.0. time is what a full change between the two takes; a
    // partial change (one that reverses a fade under way) takes its share. A time of 0 changes at once.
    // multiplier must not be 1 (the cinematic settings refuse it).
    void begin(bool wide, float time, float multiplier);
    // Moves the factor on by frameTime (real seconds) while time remains.
    void advance(float frameTime);
    float getCurrent() const { return m_current; }
    float getTarget() const { return m_target; }
    float getFadeTime() const { return m_fadeTime; }

    // Fade time, remaining, target, current, start: five floats, no chunk.
    void write(O_MemoryFile& file) const;
    // As Duskfall_FieldOfViewRamp::read, for five floats; the fade time may be negative (a message's own time is).
    void read(O_MemoryFile& file);

private:
    float m_target = 1.0f;
    float m_current = 1.0f;
    float m_start = 1.0f;
    float m_fadeTime = 0.0f;
    float m_remaining = 0.0f;
};
