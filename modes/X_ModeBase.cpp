/*
 * Holds what a mode needs to run: an input handle, a clock, sound and music receivers and the fade
 * flags. init fills the fields for both the constructor and reinit, and leaves the mode paused and
 * inactive until activate is called. Each update advances the clock and then hands it to both
 * receivers. deinit can run repeatedly, since m_initialised guards the part that drops the input
 * and the pointers.
 */
#include "modes/X_ModeBase.h"

#include "audio/X_AudioImplementation.h"
#include "control/X_InputSystem.h"
#include "modes/X_VideoInterface.h"

#include "O_Exception.h"
#include "O_Profile.h"
#include "S_Listener.h"

float X_ModeBase::fadeParameter(float elapsed, float duration)
{
    // Written as a negation because comparisons with NaN are false, so a NaN length also ends up
    // here.
    if (!(duration > 0.0f)) {
        return 1.0f;
    }
    const float t = elapsed / duration;
    // 0.5 of 2 seconds gives 0.25 and 3 of 2 gives 1. The clamp returns exactly 1.0f, which
    // callers test with ==.
    return t < 1.0f ? t : 1.0f;
}

X_ModeBase::X_ModeBase()
{
    deinit();
}

X_ModeBase::X_ModeBase(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window)
    : X_ReceiverSound(audio), X_ReceiverMusic(audio)
{
    init(renderer, audio, instance, window);
}

X_ModeBase::~X_ModeBase()
{
    deinit();
}

void X_ModeBase::init(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window)
{
    m_initialised = true;
    m_renderer = renderer;
    m_audio = audio;
    try {
        m_input = std::make_unique<X_InputSystem>(instance, window);
    } catch (O_Exception*) {
        // When the constructor calls init, a throw means ~X_ModeBase does not run, so the cleanup
        // has to happen here before the same exception goes on.
        deinit();
        throw;
    }
    m_inactive = true;
    m_clock.set(0.0f, 0.0f, 1.0f);
    X_ModeBase::pauseAudio(); // a new mode is silent until it is activated, whatever a subclass does
}

void X_ModeBase::reinit(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window)
{
    deinit();
    // Both receivers hold the audio separately from m_audio, so they need the new one too; the
    // constructor hands it to them in its initialiser list.
    X_ReceiverSound::setAudioImplementation(audio);
    X_ReceiverMusic::setAudioImplementation(audio);
    init(renderer, audio, instance, window);
}

void X_ModeBase::deinit()
{
    if (m_initialised) {
        m_input.reset();
        clearFields();
    }
    X_ReceiverSound::deinit();
    X_ReceiverMusic::stopMusic();
}

void X_ModeBase::clearFields()
{
    m_initialised = false;
    m_renderer = nullptr;
    m_audio = nullptr;
    m_fadingIn = false;
    m_fadingOut = false;
    m_inactive = true;
}

void X_ModeBase::activate()
{
    resumeAudio();
    markActive();
}

void X_ModeBase::deactivate()
{
    pauseAudio();
    markInactive();
}

bool X_ModeBase::leave()
{
    return true;
}

void X_ModeBase::acquireInput()
{
    if (m_input) {
        m_input->activate();
    }
}

void X_ModeBase::releaseInput()
{
    if (m_input) {
        m_input->deactivate();
    }
}

void X_ModeBase::resumeAudio()
{
    if (m_audio) {
        m_audio->resume();
    }
}

void X_ModeBase::pauseAudio()
{
    if (m_audio) {
        m_audio->pause(false);
    }
}

void X_ModeBase::fadeIn(float t)
{
    // A fade started with t = 0 raises the flag and t = 1 drops it. The other flag is cleared, so
    // the two are not both set.
    m_fadingIn = t != 1.0f;
    m_fadingOut = false;
}

void X_ModeBase::fadeOut(float t)
{
    m_fadingOut = t != 1.0f;
    m_fadingIn = false;
}

bool X_ModeBase::isFadingIn() const
{
    return m_fadingIn;
}

bool X_ModeBase::isFadingOut() const
{
    return m_fadingOut;
}

void X_ModeBase::update(float frameTime)
{
    // The clock moves first, so that both receivers work with this frame's time.
    m_clock.advance(frameTime);
    X_ReceiverSound::update(m_clock);
    X_ReceiverMusic::update(m_clock);
}

void X_ModeBase::render()
{}

void X_ModeBase::markInactive()
{
    m_inactive = true;
}

void X_ModeBase::markActive()
{
    m_inactive = false;
}

bool X_ModeBase::handleKey(int, int)
{
    return false;
}

void X_ModeBase::handleTypedKeys()
{
    if (!m_input) {
        return;
    }
    int virtualKey = 0;
    int character = 0;
    bool repeated = false;
    while (m_input->readTypedKey(virtualKey, character, repeated)) {
        // Repeats are still read, which empties the queue, but they go no further.
        if (!repeated) {
            handleKey(virtualKey, character);
        }
    }
}

void X_ModeBase::resetClock()
{
    m_clock.set(0.0f, 0.0f, m_clock.getScale());
}

void X_ModeBase::renderScene(P_Scene* scene, P_Camera* camera, bool firstClear, int clearingMode, const G_Color& colour)
{
    O_Profile profile("Rendering");
    m_renderer->renderScene(scene, camera, firstClear, clearingMode, colour);
}

void X_ModeBase::setVolumeScale(float t)
{
    // Scales the stored volumes, not the ones now in force, so steps do not compound: calling this
    // twice with 0.5 gives half the volume, not a quarter.
    S_Listener::setGlobalMusicVolume(t * X_AudioImplementation::getGlobalMusicVolume());
    S_Listener::setGlobalEffectsVolume(t * X_AudioImplementation::getGlobalEffectsVolume());
}

void X_ModeBase::setVolumeScaleInverse(float t)
{
    setVolumeScale(1.0f - t);
}
