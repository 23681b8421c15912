/*
 * Holds the out-of-line work of three message shapes: the frame count's answer to an empty
 * argument, the speed ramp's run and saved form, and the fog's target colour. A ramp is first
 * given its speed and time, then begun from the current value, then advanced once per frame; write
 * and read carry its four floats through a file in one fixed order. The fog derives its colour
 * after the scanner has read the arguments. The copyLevel and reset functions look after the
 * members that are not script arguments. The template instantiations at the end emit these bodies
 * for the roots in use.
 */
#include "gamemode/Duskfall_GameModeMessage.h"

#include "gamemode/Duskfall_ViewExceptions.h"
#include "messages/X_SavedNumbers.h"

#include "O_MemoryFile.h"

#include <cfloat>

namespace {
// A null pointer and an empty string both count as blank, because the loop ends before it meets a
// character that is not white space.
bool isBlank(const char* text)
{
    for (; text && *text; ++text) {
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n') {
            return false;
        }
    }
    return true;
}
} // namespace

// Returning true tells the generated parseArguments that the text is dealt with, so the scanner is
// skipped. Blank text must be caught here because the "%i" of the format has no number to read
// from it. Text such as "3" returns false, leaves m_frameCount alone and goes on to the scanner.
template <class Root> bool Duskfall_GameModeMessageShape_FrameCount<Root>::parseWithoutScanner(const char* text)
{
    if (!isBlank(text)) {
        return false;
    }
    m_frameCount = 1;
    return true;
}

// Leaves m_remaining and m_start as they were, so the new values do not restart the ramp: begin or
// beginWith has to follow.
template <class Root> void Duskfall_GameModeMessageShape_SpeedRamp<Root>::setSpeedAndTime(float speed, float time)
{
    m_speed = speed;
    m_time = time;
}

// Takes the whole run from m_time, so the time must be set before this call. The starting value is
// kept because advance blends from it on every frame, not from the value it returned last.
template <class Root> void Duskfall_GameModeMessageShape_SpeedRamp<Root>::begin(float current)
{
    m_start = current;
    m_remaining = m_time;
}

template <class Root>
void Duskfall_GameModeMessageShape_SpeedRamp<Root>::beginWith(float current, float newSpeed, float newRemaining)
{
    m_start = current;
    // FLT_MAX marks a value as not given, since 0 is a real request for both the speed and the
    // time left. For example beginWith(1, FLT_MAX, 0.5) keeps m_speed and leaves 0.5 s to run.
    m_remaining = newRemaining == FLT_MAX ? m_time : newRemaining;
    if (newSpeed != FLT_MAX) {
        m_speed = newSpeed;
    }
}

// Blends by the share of time left, so the result depends on the time passed and not on the number
// of frames. With a start of 1, a time of 2, an endValue of 0.5 and a first frame of 0.5 s, 1.5 s
// are left, the share is 0.75 and the result is 0.25 * 0.5 + 0.75 * 1 = 0.875. When exactly 0 is
// left the share is 0 and endValue is returned; m_speed takes over once the time left is below 0.
template <class Root> float Duskfall_GameModeMessageShape_SpeedRamp<Root>::advance(float frameTime, float endValue)
{
    m_remaining -= frameTime;
    // The test for a zero time must come before the division: a ramp begun with time 0 and
    // advanced by a frame time of 0 has 0 left, which is not below 0, and would divide 0 by 0.
    if (m_remaining < 0.0f || m_time == 0.0f) {
        return m_speed;
    }
    const float share = m_remaining / m_time; // 1 when the ramp begins, 0 when it ends
    return (1.0f - share) * endValue + share * m_start;
}

// The order must stay the same as in read, which also works out the byte of a refused value from
// it: time 4 bytes after the speed, remaining 8 and start 12.
template <class Root> void Duskfall_GameModeMessageShape_SpeedRamp<Root>::write(O_MemoryFile& file) const
{
    file << m_speed << m_time << m_remaining << m_start;
}

template <class Root> void Duskfall_GameModeMessageShape_SpeedRamp<Root>::read(O_MemoryFile& file)
{
    // Taken before the four floats are read, because the errors name a byte counted from the start
    // of this record.
    const unsigned at = file.getPosition();
    float speed = 0.0f;
    float time = 0.0f;
    float remaining = 0.0f;
    float start = 0.0f;
    file >> speed >> time >> remaining >> start;
    // Every frame sets the game clock's speed from the ramps: a value no message could ask for would stop the
    // clock, run it backwards or poison every later frame. The byte named is the first value refused.
    const auto isSpeed = [](float value) { return value >= 0.0f && value <= kFastestSpeed; };
    const bool timeFits = X_SavedNumbers::kNotNegative.holds(time);
    if (!isSpeed(speed) || !timeFits || !isSpeed(start)) {
        // Tests in file order, so the earliest of several bad values is named. For a record
        // starting at byte 100, a bad speed gives 100, a bad time 104 and a bad start 112.
        const unsigned refusedAt = !isSpeed(speed) ? at : !timeFits ? at + 4 : at + 12;
        O_Exception::raise<Duskfall_GameModeException_BadRamp>(
            "%s: %s ramp at byte %u has speed %g, time %g and start %g, expected speeds from 0 to %g and a time from "
            "0 to %g",
            file.getFilename(), this->getName(), refusedAt, static_cast<double>(speed), static_cast<double>(time),
            static_cast<double>(start), static_cast<double>(kFastestSpeed),
            static_cast<double>(X_SavedNumbers::kLargest));
    }
    // The time left runs on below 0 every frame once the ramp has ended, for as long as the game runs: only
    // its top is bound, by the ramp's time.
    Duskfall_GameModeException_BadRamp::checkFade(file, at + 8, this->getName(), time, remaining);
    // The members are set last, from locals, so an exception from a read or a check above leaves
    // the running ramp as it was.
    m_speed = speed;
    m_time = time;
    m_remaining = remaining;
    m_start = start;
}

// Copies the two members that shapeArguments does not list. Without them a copied ramp would lose
// its place: the time left and the value it started from.
template <class Root>
void Duskfall_GameModeMessageShape_SpeedRamp<Root>::copyLevel(const Duskfall_GameModeMessageShape_SpeedRamp& source)
{
    Root::copyLevel(source);
    m_remaining = source.m_remaining;
    m_start = source.m_start;
}

// With 0 left, the next advance by a positive frame time goes below 0 and returns m_speed without
// blending.
template <class Root> void Duskfall_GameModeMessageShape_SpeedRamp<Root>::reset()
{
    m_remaining = 0.0f;
    m_start = 0.0f;
    Root::reset();
}

// Splits the scanned number into its bytes, red highest, and keeps them on the 0 to 255 scale:
// 0xff8000 becomes 255, 128, 0 with alpha 0. Bits above the lowest 24 are masked off. It has to
// run after the scanner has filled m_colour.
template <class Root> void Duskfall_GameModeMessageShape_Fog<Root>::onParsed()
{
    m_targetColour = {static_cast<float>((m_colour >> 16) & 0xffu), static_cast<float>((m_colour >> 8) & 0xffu),
                      static_cast<float>(m_colour & 0xffu), 0.0f};
}

// The target colour is derived in onParsed and is not one of the shapeArguments, so it is copied
// here; copying a message does not parse its text again.
template <class Root>
void Duskfall_GameModeMessageShape_Fog<Root>::copyLevel(const Duskfall_GameModeMessageShape_Fog& source)
{
    Root::copyLevel(source);
    m_targetColour = source.m_targetColour;
}

template <class Root> void Duskfall_GameModeMessageShape_Fog<Root>::reset()
{
    m_targetColour = {};
    Root::reset();
}

// These match the extern template lines in the shapes header. The member bodies are visible in
// this source file alone, so a row that uses one of these shapes with another root needs its own
// line in both places, or it fails to link. The frame count takes the unlagged root because
// PrintScene is a G row.
template class Duskfall_GameModeMessageShape_SpeedRamp<X_LaggedMessage>;
template class Duskfall_GameModeMessageShape_Fog<X_LaggedMessage>;
template class Duskfall_GameModeMessageShape_FrameCount<Duskfall_GameModeMessage>;
