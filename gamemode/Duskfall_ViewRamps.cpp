/*
 * Moves two view values in a straight line from a start to a target while a time left runs down
 * from the fade time to 0. The share still left weighs the start and the rest weighs the target.
 * The field-of-view ramp returns each new value to its caller, while the wide-screen ramp keeps
 * its own. Reading fills a temporary ramp and checks it before copying, so a refused save leaves
 * the old ramp untouched.
 */
#include "gamemode/Duskfall_ViewRamps.h"

#include "gamemode/Duskfall_ViewExceptions.h"
#include "messages/X_SavedNumbers.h"

#include "O_MemoryFile.h"

#include <cmath>

void Duskfall_GameModeException_BadRamp::checkFade(const O_MemoryFile& file, unsigned at, const char* ramp,
                                                   float fadeTime, float remaining)
{
    // With 3 s of fade, 2 s left passes and 4 s is refused. A time left of 0 or below passes with
    // any fade time, since advance then never divides by it.
    if (std::isfinite(remaining) && (remaining <= 0.0f || remaining <= fadeTime)) {
        return;
    }
    O_Exception::raise<Duskfall_GameModeException_BadRamp>("%s: %s ramp at byte %u has %g s left of a fade of %g s",
                                                           file.getFilename(), ramp, at, static_cast<double>(remaining),
                                                           static_cast<double>(fadeTime));
}

// With a fade time of 0 advance has nothing to return, so the caller must apply the multiplier
// itself.
void Duskfall_FieldOfViewRamp::begin(float multiplier, float fadeTime, float startMultiplier)
{
    m_target = multiplier;
    m_fadeTime = fadeTime;
    m_remaining = fadeTime;
    m_start = startMultiplier;
}

std::optional<float> Duskfall_FieldOfViewRamp::advance(float frameTime)
{
    if (!isRunning()) {
        return std::nullopt;
    }
    m_remaining -= frameTime;
    // Returns the exact target at the end, so a long last frame cannot overshoot it.
    if (!(m_remaining > 0.0f)) {
        return m_target;
    }
    // From 1.0 to 0.5 over 2 s, after 0.5 s: 1.5 s are left, a is 0.75 and the result is 0.875.
    const float a = m_remaining / m_fadeTime;
    return (1.0f - a) * m_target + a * m_start;
}

void Duskfall_FieldOfViewRamp::write(O_MemoryFile& file) const
{
    file << m_target << m_fadeTime << m_remaining << m_start;
}

void Duskfall_FieldOfViewRamp::read(O_MemoryFile& file)
{
    X_SavedValues<Duskfall_GameModeException_BadRamp> values(file, "field-of-view ramp");
    Duskfall_FieldOfViewRamp loaded;
    values.read(loaded.m_target, "target");
    values.read(loaded.m_fadeTime, "fade time", X_SavedNumbers::kNotNegative);
    // Taken before the read, so that an error names the byte where the time left begins.
    const unsigned remainingAt = file.getPosition();
    values.read(loaded.m_remaining, "time left");
    values.read(loaded.m_start, "start");
    Duskfall_GameModeException_BadRamp::checkFade(file, remainingAt, "field-of-view", loaded.m_fadeTime,
                                                  loaded.m_remaining);
    *this = loaded;
}

void Duskfall_WideScreenRamp::begin(bool wide, float time, float multiplier)
{
    // Starts from the factor as it is now, so reversing a fade does not jump. With a multiplier of
    // 0.8, a current factor of 0.9 and a time of 2 s, going back to 1.0 takes 2 * 0.1 / 0.2 = 1 s.
    m_start = m_current;
    m_target = wide ? multiplier : 1.0f;
    // The share of a full change that is left to go; the distance is taken whole, so a multiplier above 1 fades
    // forward in time too.
    m_fadeTime = time * std::fabs(m_target - m_start) / std::fabs(1.0f - multiplier);
    m_remaining = m_fadeTime;
    // Needed because advance does nothing without time left and would never reach the target.
    if (time == 0.0f) {
        m_current = m_target;
    }
}

void Duskfall_WideScreenRamp::advance(float frameTime)
{
    if (!(m_remaining > 0.0f)) {
        return;
    }
    m_remaining -= frameTime;
    if (!(m_remaining > 0.0f)) {
        m_current = m_target;
        return;
    }
    const float a = m_remaining / m_fadeTime;
    m_current = (1.0f - a) * m_target + a * m_start;
}

// The order must stay the same as in read, as the floats carry no names in the file.
void Duskfall_WideScreenRamp::write(O_MemoryFile& file) const
{
    file << m_fadeTime << m_remaining << m_target << m_current << m_start;
}

void Duskfall_WideScreenRamp::read(O_MemoryFile& file)
{
    // The fade time is a message's time scaled, and the message's time is not checked: it may be below 0.
    X_SavedValues<Duskfall_GameModeException_BadRamp> values(file, "wide-screen ramp");
    Duskfall_WideScreenRamp loaded;
    values.read(loaded.m_fadeTime, "fade time");
    const unsigned remainingAt = file.getPosition();
    values.read(loaded.m_remaining, "time left");
    values.read(loaded.m_target, "target");
    values.read(loaded.m_current, "current");
    values.read(loaded.m_start, "start");
    Duskfall_GameModeException_BadRamp::checkFade(file, remainingAt, "wide-screen", loaded.m_fadeTime,
                                                  loaded.m_remaining);
    *this = loaded;
}
