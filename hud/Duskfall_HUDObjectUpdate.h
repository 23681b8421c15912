#pragma once

// The visibility timer every HUD display object runs: an object is shown by refreshing its timer, fades in,
// stays while it is refreshed and for its duration after, then fades out and goes inactive. Refreshing it every
// frame keeps it fully shown; a refresh while it fades out brings it back from the level it has reached.

class O_Script;
class X_TimeUpdate;

class Duskfall_HUDObjectUpdate
{
public:
    virtual ~Duskfall_HUDObjectUpdate() = default;

    // Every value 0: neither started nor active.
    void reset();
    // Seconds; the timer is ready but not yet active.
    void start(float duration, float fadeIn, float fadeOut);
    void advance(const X_TimeUpdate& timeUpdate);
    void refresh();
    // smooth: the fade-out starts now (unless it runs already); else the object goes at once.
    void fadeOut(bool smooth);
    bool isFadingOut() const { return m_duration - m_fadeOut <= m_time; }
    bool isActive() const { return m_active; }
    bool isInitialised() const { return m_initialised; }
    // 0 to 1.
    float getAlpha() const { return m_alpha; }
    float getTime() const { return m_time; }

private:
    float m_time = 0.0f; // seconds since the object was shown
    float m_duration = 0.0f;
    float m_fadeIn = 0.0f;
    float m_fadeOut = 0.0f;
    float m_alpha = 0.0f;
    bool m_active = false;
    bool m_initialised = false;
};

// Refuses fades that do not fit into the duration of the object being read from the script's current block:
// Duskfall_HUDModeException_InvalidDuration naming the file and the block nesting.
void checkHUDObjectFades(const O_Script& script, float duration, float fadeIn, float fadeOut);
