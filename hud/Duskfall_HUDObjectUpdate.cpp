#include "hud/Duskfall_HUDObjectUpdate.h"

#include "hud/Duskfall_HUDModeException.h"
#include "messages/X_TimeUpdate.h"

#include "O_Script.h"
#include "O_String.h"

namespace {
// Just past the start of the fade-out, so that isFadingOut holds at once.
constexpr float kHUDObjectFadeOutNudge = 0.0001f;
} // namespace

void Duskfall_HUDObjectUpdate::reset()
{
    *this = Duskfall_HUDObjectUpdate();
}

void Duskfall_HUDObjectUpdate::start(float duration, float fadeIn, float fadeOut)
{
    m_duration = duration;
    m_fadeIn = fadeIn;
    m_fadeOut = fadeOut;
    m_initialised = true;
}

void Duskfall_HUDObjectUpdate::advance(const X_TimeUpdate& timeUpdate)
{
    if (!m_active) {
        return;
    }
    m_time += timeUpdate.getDelta();
    if (m_time > m_duration) {
        m_alpha = 0.0f;
        m_active = false;
    } else if (m_time < m_fadeIn) {
        m_alpha = m_time / m_fadeIn;
    } else {
        const float remaining = m_duration - m_time;
        m_alpha = remaining < m_fadeOut ? remaining / m_fadeOut : 1.0f;
    }
}

void Duskfall_HUDObjectUpdate::refresh()
{
    if (!m_active) {
        m_time = 0.0f;
        m_alpha = 0.0f;
        m_active = true;
    } else if (m_duration - m_time < m_fadeOut) {
        // Back in from the level the fade-out reached, not from nothing.
        m_time = m_alpha * m_fadeIn;
        m_alpha = 1.0f;
    } else {
        if (m_time > m_fadeIn) {
            m_time = m_fadeIn;
        }
        m_alpha = 1.0f;
    }
}

void Duskfall_HUDObjectUpdate::fadeOut(bool smooth)
{
    if (smooth) {
        if (!isFadingOut()) {
            m_time = m_duration + kHUDObjectFadeOutNudge - m_fadeOut;
        }
    } else {
        m_time = 0.0f;
        m_alpha = 0.0f;
        m_active = false;
    }
}

void checkHUDObjectFades(const O_Script& script, float duration, float fadeIn, float fadeOut)
{
    // Written to refuse a value that is no number too: the timer divides by the fades.
    if (!(fadeIn + fadeOut <= duration)) {
        O_Exception::raise<Duskfall_HUDModeException_InvalidDuration>(
            "%s: Duskfall_HUDMode: Duration can't be < FadeInTime+FadeOutTime (in block \"%s\")",
            script.getScriptName(), o_printable(script.staticNesting()).c_str());
    }
}
