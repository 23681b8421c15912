#pragma once

// Every screen of the game is a mode: it renders through the renderer front end, plays its sounds on its own
// audio, reads keys through its own input handle and keeps its own clock. The mode switch calls the virtual
// operations below; their defaults are what most modes want. A mode is built with its four values, or built
// empty and made usable with reinit. Main thread only.

#include "audio/X_ReceiverMusic.h"
#include "audio/X_ReceiverSound.h"
#include "messages/X_TimeUpdate.h"

#include <windows.h>

#include <memory>

class G_Color;
class P_Camera;
class P_Scene;
class X_AudioImplementation;
class X_InputSystem;
class X_VideoInterface;

class X_ModeBase : public X_ReceiverSound, public X_ReceiverMusic
{
public:
    // The fade parameter of a fade of that length after elapsed seconds, clamped to at most 1. A length that is
    // not above 0 (or not a number) gives 1: such a fade ends at its first step instead of dividing by zero.
    static float fadeParameter(float elapsed, float duration);

    X_ModeBase();
    // The renderer and the audio are observed; the mode's owner keeps them alive. Throws
    // O_MemoryException_Allocation, after which the mode is deinitialised.
    X_ModeBase(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window);
    ~X_ModeBase() override;
    X_ModeBase(const X_ModeBase&) = delete;
    X_ModeBase& operator=(const X_ModeBase&) = delete;

    void reinit(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window);
    void deinit();
    bool isInitialised() const { return m_initialised; }

    virtual void activate();
    virtual void deactivate();
    // Called when the mode stops being the current one; false makes the mode switch forget the mode to return to.
    virtual bool leave();
    virtual void acquireInput();
    virtual void releaseInput();
    virtual void resumeAudio();
    virtual void pauseAudio();
    // Seconds, above 0.
    virtual float getFadeInTime() = 0;
    virtual float getFadeOutTime() = 0;
    // t from 0 to 1; the fade ends at exactly 1.
    virtual void fadeIn(float t);
    virtual void fadeOut(float t);
    virtual bool isFadingIn() const;
    virtual bool isFadingOut() const;
    // The frame time in seconds.
    virtual void update(float frameTime);
    virtual void render();
    virtual void markInactive();
    virtual void markActive();
    // A typed key: its Windows virtual key and its character. True when the mode used it. A mode's keys start
    // something (a save, a load, another mode, a toggle): every reader hands a key here once per press, never its
    // auto-repeats while it is held.
    virtual bool handleKey(int virtualKey, int character);

    X_VideoInterface* getRenderer() const { return m_renderer; }
    X_AudioImplementation* getAudio() const { return m_audio; }
    X_InputSystem* getInputSystem() const { return m_input.get(); }
    const X_TimeUpdate& getTimeUpdate() const { return m_clock; }
    bool isInactive() const { return m_inactive; }

    // Time and delta back to 0; the time scale stays.
    void resetClock();
    void renderScene(P_Scene* scene, P_Camera* camera, bool firstClear, int clearingMode, const G_Color& colour);
    // The sound library's global volumes become t (or 1 - t) times the stored ones.
    void setVolumeScale(float t);
    void setVolumeScaleInverse(float t);

protected:
    X_TimeUpdate& clock() { return m_clock; }
    // Hands every key pressed since the last read to handleKey, the repeats of held keys left out; nothing reaches a
    // mode without the input.
    void handleTypedKeys();

private:
    void init(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window);
    void clearFields();

    bool m_initialised = false;
    X_VideoInterface* m_renderer = nullptr;
    X_AudioImplementation* m_audio = nullptr;
    std::unique_ptr<X_InputSystem> m_input;
    bool m_fadingIn = false;
    bool m_fadingOut = false;
    bool m_inactive = true;
    X_TimeUpdate m_clock;
};
