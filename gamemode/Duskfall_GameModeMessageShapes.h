#pragma once

// The argument shapes of the game mode's messages: what a class holds between its root (Duskfall_GameModeMessage
// or X_LaggedMessage) and its own level, with the defaults a new message starts from. A shape names its
// arguments in format order (shapeArguments) and may take over parsing: parseWithoutScanner answers an argument
// text by itself, onParsed finishes what the scanner read. The classes themselves are rows of
// Duskfall_GameModeMessage.h.

#include "messages/X_LaggedMessage.h"
#include "messages/X_MessageTemplate.h"
#include "modes/X_SystemMessage.h"

#include "O_String.h"

#include <array>
#include <tuple>

class O_MemoryFile;

// The root of the game mode's unlagged messages.
class Duskfall_GameModeMessage : public X_MessageFamily<X_GameModeMessage>
{
};

template <class Root> class Duskfall_GameModeMessageShape_None : public Root
{
protected:
    static constexpr std::tuple<> shapeArguments() { return {}; }
    bool parseWithoutScanner(const char*) { return false; }
    void onParsed() {}
};

// 0 or 1: any other number reads as 1.
template <class Root> class Duskfall_GameModeMessageShape_Flag : public Duskfall_GameModeMessageShape_None<Root>
{
public:
    bool getFlag() const { return m_flag; }

protected:
    static constexpr auto shapeArguments() { return std::tuple{&Duskfall_GameModeMessageShape_Flag::m_flag}; }

private:
    bool m_flag = false;
};

// A level, game-level or character name.
template <class Root> class Duskfall_GameModeMessageShape_Text : public Duskfall_GameModeMessageShape_None<Root>
{
public:
    const std::os& getText() const { return m_text; }

protected:
    static constexpr auto shapeArguments() { return std::tuple{&Duskfall_GameModeMessageShape_Text::m_text}; }

private:
    std::os m_text;
};

// GM_PrintScene: how many frames the scene dump prints; no argument means one.
template <class Root> class Duskfall_GameModeMessageShape_FrameCount : public Duskfall_GameModeMessageShape_None<Root>
{
public:
    int getFrameCount() const { return m_frameCount; }

protected:
    static constexpr auto shapeArguments()
    {
        return std::tuple{&Duskfall_GameModeMessageShape_FrameCount::m_frameCount};
    }
    bool parseWithoutScanner(const char* text);

private:
    int m_frameCount = 0;
};

// An exit by name and its new flag; the flag is held first, the line writes the name first.
template <class Root> class Duskfall_GameModeMessageShape_Exit : public Duskfall_GameModeMessageShape_None<Root>
{
public:
    const std::os& getExitName() const { return m_exitName; }
    bool getFlag() const { return m_flag; }

protected:
    static constexpr auto shapeArguments()
    {
        return std::tuple{&Duskfall_GameModeMessageShape_Exit::m_exitName, &Duskfall_GameModeMessageShape_Exit::m_flag};
    }

private:
    bool m_flag = false;
    std::os m_exitName;
};

// GM_EnableGameLevel: the game level to unlock once the condition level is unlocked (an empty condition holds).
template <class Root>
class Duskfall_GameModeMessageShape_GameLevelUnlock : public Duskfall_GameModeMessageShape_None<Root>
{
public:
    const std::os& getConditionLevel() const { return m_conditionLevel; }
    const std::os& getGameLevel() const { return m_gameLevel; }

protected:
    static constexpr auto shapeArguments()
    {
        return std::tuple{&Duskfall_GameModeMessageShape_GameLevelUnlock::m_conditionLevel,
                          &Duskfall_GameModeMessageShape_GameLevelUnlock::m_gameLevel};
    }

private:
    std::os m_conditionLevel;
    std::os m_gameLevel;
};

// GM_ChangeFOV: a multiple of the camera's default field of view, reached over the fade time (seconds).
template <class Root> class Duskfall_GameModeMessageShape_FieldOfView : public Duskfall_GameModeMessageShape_None<Root>
{
public:
    float getMultiplier() const { return m_multiplier; }
    float getFadeTime() const { return m_fadeTime; }

protected:
    static constexpr auto shapeArguments()
    {
        return std::tuple{&Duskfall_GameModeMessageShape_FieldOfView::m_multiplier,
                          &Duskfall_GameModeMessageShape_FieldOfView::m_fadeTime};
    }

private:
    float m_multiplier = 0.0f;
    float m_fadeTime = 0.0f;
};

// GM_EnableWideScreen: to wide screen (flag set) or back, over time seconds for the full change.
template <class Root> class Duskfall_GameModeMessageShape_WideScreen : public Duskfall_GameModeMessageShape_None<Root>
{
public:
    bool getFlag() const { return m_flag; }
    float getTime() const { return m_time; }

protected:
    static constexpr auto shapeArguments()
    {
        return std::tuple{&Duskfall_GameModeMessageShape_WideScreen::m_flag,
                          &Duskfall_GameModeMessageShape_WideScreen::m_time};
    }

private:
    bool m_flag = false;
    float m_time = 0.0f;
};

// GM_SetPlayerControlledSlowMotion: the new bullet-time meter, 0 to 1 (the receiver checks).
template <class Root>
class Duskfall_GameModeMessageShape_SlowMotionValue : public Duskfall_GameModeMessageShape_None<Root>
{
public:
    float getValue() const { return m_value; }

protected:
    static constexpr auto shapeArguments()
    {
        return std::tuple{&Duskfall_GameModeMessageShape_SlowMotionValue::m_value};
    }

private:
    float m_value = 0.0f;
};

// A speed ramp: the message asks for a target speed reached over time seconds; the game mode keeps one object
// of each ramp class as that ramp's state, which the message is copied into (all four members) and begun.
template <class Root> class Duskfall_GameModeMessageShape_SpeedRamp : public Duskfall_GameModeMessageShape_None<Root>
{
public:
    // The fastest game a ramp may ask for, past the developers' keys: every frame's step grows with the speed, and
    // a character's frame is cut into sub-steps of at most 0.11 s.
    static constexpr float kFastestSpeed = 10.0f;

    float getSpeed() const { return m_speed; }
    float getTime() const { return m_time; }
    float getRemaining() const { return m_remaining; }
    float getStart() const { return m_start; }
    // The arguments, as a line would give them.
    void setSpeedAndTime(float speed, float time);

    // The ramp starts from current and runs its whole time.
    void begin(float current);
    // As begin, with the speed and the remaining time replaced; the largest float keeps the message's own.
    void beginWith(float current, float newSpeed, float newRemaining);
    // Moves the ramp on by frameTime (real seconds) and returns the value now: from the start towards endValue,
    // and the speed once the time has run out (at once for a time of 0).
    float advance(float frameTime, float endValue);

    // Speed, time, remaining and start as four floats, with no chunk of their own.
    void write(O_MemoryFile& file) const;
    // Throws O_MemoryFileException_* on a short file and Duskfall_GameModeException_BadRamp, naming the file, the
    // message and the refused value's byte, for a speed, time or start that is negative or not finite, a speed or
    // start above kFastestSpeed, a time above X_SavedNumbers::kLargest, or for more time left than the ramp lasts;
    // the ramp is changed only when all four were read and accepted.
    void read(O_MemoryFile& file);

protected:
    static constexpr auto shapeArguments()
    {
        return std::tuple{&Duskfall_GameModeMessageShape_SpeedRamp::m_speed,
                          &Duskfall_GameModeMessageShape_SpeedRamp::m_time};
    }
    void copyLevel(const Duskfall_GameModeMessageShape_SpeedRamp& source);
    void reset();

private:
    float m_speed = 1.0f;
    float m_time = 0.0f;
    float m_remaining = -1.0f;
    float m_start = 0.0f;
};

// GM_ChangeFog: the written colour, its target colour (R, G, B, A from 0 to 255), the fog distances and the fade
// time. The fade itself runs in Duskfall_FogRamp, which takes these values from the message.
template <class Root> class Duskfall_GameModeMessageShape_Fog : public Duskfall_GameModeMessageShape_None<Root>
{
public:
    using Colour = std::array<float, 4>;

    unsigned getColour() const { return m_colour; } // 0xRRGGBB as written
    const Colour& getTargetColour() const { return m_targetColour; }
    float getFogStart() const { return m_fogStart; }
    float getFogEnd() const { return m_fogEnd; }
    float getFadeTime() const { return m_fadeTime; } // seconds

protected:
    static constexpr auto shapeArguments()
    {
        return std::tuple{&Duskfall_GameModeMessageShape_Fog::m_colour, &Duskfall_GameModeMessageShape_Fog::m_fogStart,
                          &Duskfall_GameModeMessageShape_Fog::m_fogEnd, &Duskfall_GameModeMessageShape_Fog::m_fadeTime};
    }
    // A written colour fades towards alpha 0.
    void onParsed();
    void copyLevel(const Duskfall_GameModeMessageShape_Fog& source);
    void reset();

private:
    unsigned m_colour = 0;
    Colour m_targetColour{0.0f, 0.0f, 0.0f, 255.0f};
    float m_fogStart = 0.0f;
    float m_fogEnd = 0.0f;
    float m_fadeTime = 0.0f;
};

// Only the lagged forms exist; their operations are built once, in Duskfall_GameModeMessage.cpp.
extern template class Duskfall_GameModeMessageShape_SpeedRamp<X_LaggedMessage>;
extern template class Duskfall_GameModeMessageShape_Fog<X_LaggedMessage>;
extern template class Duskfall_GameModeMessageShape_FrameCount<Duskfall_GameModeMessage>;
