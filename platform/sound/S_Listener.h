#pragma once

// The ear of the sound library. Each mode's audio owns one listener; its sounds are attached to it, and the
// listener's volumes, frequency factors, pause and mute act on them. A copy of a listener (a camera's) shares
// that group state with the original; only the followed engine object, the offset and being the active
// listener belong to each copy. The active listener is where every positioned sound is heard from.
//
// The statics configure the library: its output device, its mixing channels and the update thread that mixes
// at the update interval. Every call takes the library's one mutex, which the update thread holds while it
// mixes, so calls from the main thread never race it. Engine objects are only read inside calls from the main
// thread (update, setActive, play), never by the update thread.

#include "M_Matrix3Template.h"
#include "M_Matrix4x3Template.h"
#include "M_Vector3Template.h"

#include <memory>

class P_BaseObject;
class S_Device;
class S_Sound;
struct S_ListenerGroup;

class S_Listener
{
public:
    // distanceScale multiplies every distance to a positioned sound; the Doppler factor is kept but not applied.
    S_Listener(const M_Vector3Template<float>& position, const M_Matrix3Template<float>& orientation,
               const M_Vector3Template<float>& velocity, float distanceScale, float dopplerFactor);
    // Shares the group state (attached sounds, volumes, frequencies, pause, mute); takes over the own transform
    // and the offset, but follows no object and is not active.
    S_Listener(const S_Listener& other);
    S_Listener& operator=(const S_Listener&) = delete;
    // Stops being the active listener; the last listener of a group detaches the group's sounds.
    ~S_Listener();

    // The listener follows the object's world transform (read on the main thread by update and setActive).
    // Detach before the object is deleted.
    void attachTo(P_BaseObject* object);
    void detach();
    P_BaseObject* getAttachedObject() const;
    // Where the ear sits within the followed object's frame (or the listener's own frame); identity resets it.
    void setOffset(const M_Matrix4x3Template<float>& offset);

    // The library hears through this listener from now on.
    void setActive();
    bool isActive() const;

    // Factors on the rate of the group's sounds that let the listener's frequency affect them.
    void set2DSoundFrequency(float factor);
    void set3DSoundFrequency(float factor);
    void setMusicFrequency(float factor);

    // 0 to 1, for the group's music and effect sounds.
    void setMusicVolume(float volume);
    float getMusicVolume() const;
    void setEffectsVolume(float volume);
    float getEffectsVolume() const;

    // Paused sounds hold their position until resume; the flag is not used (both forms pause every sound).
    void pause(bool flag);
    void resume();
    void stop();
    // Muted sounds go on playing silently.
    void mute();
    void unmute();

    // Library set-up. The mechanism takes effect at the next setProperties: 0 an update thread that mixes as the
    // wall clock passes; 1 no thread, the sounds advance only by advance(), so that a run paced by its own frames
    // hears (and ends) every sound at the same frame on any machine. The thread priority (2 with focus, 0
    // without) is stored; the update interval is in seconds.
    static void setUpdateMechanism(int mechanism);
    static void setUpdateInterval(float seconds);
    static void setThreadPriority(int priority);
    // Opens the output with that many mixing channels (0: silence, every call still works) at the rate in Hz,
    // on the device (null: the system's default output; the null device: no output) and starts the update
    // thread (mechanism 0). The speaker setting (stereo) and the window are not needed here. Called again, it reopens.
    // An output that cannot be opened leaves the library running without one.
    static void setProperties(int channels, int samplesPerSecond, int speakerSetting, S_Device* device, void* window);
    // Stops the update thread and closes the output; the destructor of the library does it at the latest.
    static void releaseProperties();
    // The output devices: the null device first, then the system's; null at the end.
    static S_Device* getFirstDevice();
    static S_Device* getNextDevice();

    // Once per frame on the main thread: samples the active listener's and the positioned sounds' places for
    // the update thread.
    static void update();
    // With update mechanism 1: mixes that many seconds of sound on the calling thread, advancing every playing
    // sound by as much, and queues the mix on the output (while it holds less than eight seconds). Does nothing
    // with mechanism 0, whose thread keeps the time itself.
    static void advance(float seconds);

    // Losing focus with silence set mutes the output until focus returns; sounds go on playing.
    static void setProgramFocus();
    static void killProgramFocus(bool silence);

    // Scale every effect and every music sound, 0 to 1.
    static void setGlobalEffectsVolume(float volume);
    static float getGlobalEffectsVolume();
    static void setGlobalMusicVolume(float volume);
    static float getGlobalMusicVolume();

    static int getChannelCount();
    // The sound mixed on the channel in the last update, or null.
    static S_Sound* getSoundOnChannel(int channel);

private:
    friend class S_Library;
    friend class S_Test;

    std::shared_ptr<S_ListenerGroup> m_group; // one group shared by a listener and all its copies
    P_BaseObject* m_followed = nullptr;
    M_Matrix4x3Template<float> m_own;
    M_Matrix4x3Template<float> m_offset;
    float m_distanceScale;
    float m_dopplerFactor;
};
