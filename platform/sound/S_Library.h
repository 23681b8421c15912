#pragma once

// The sound library's one shared state: the sounds, the listeners' groups, the mixing channels, the output
// and the update thread. Internal: the public classes reach it under its mutex; every member whose name ends
// in Locked expects the mutex held.

#include "S_Device.h"
#include "S_Listener.h"

#include "M_Matrix4x3Template.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class S_Sound;

// State shared by a listener and its copies.
struct S_ListenerGroup
{
    std::vector<S_Sound*> sounds; // attached, observers
    float effectsVolume = 1.0f;
    float musicVolume = 1.0f;
    float frequency2D = 1.0f;
    float frequency3D = 1.0f;
    float frequencyMusic = 1.0f;
    bool paused = false;
    bool muted = false;
};

class S_Library
{
public:
    static constexpr int kDefaultRate = 44100;

    // Built on first use, before any sound or listener, so it is destroyed after them.
    static S_Library& get();
    ~S_Library();
    S_Library(const S_Library&) = delete;
    S_Library& operator=(const S_Library&) = delete;

    std::mutex& mutex() { return m_mutex; }

    static S_ListenerGroup* groupOf(S_Listener* listener) { return listener ? listener->m_group.get() : nullptr; }
    void addSoundLocked(S_Sound* sound);
    void removeSoundLocked(S_Sound* sound);
    void detachGroupLocked(S_ListenerGroup& group);
    void stopGroupLocked(S_ListenerGroup& group);
    void forgetListenerLocked(const S_Listener* listener);
    void setActiveLocked(const S_Listener* listener);
    const S_Listener* getActiveLocked() const { return m_active; }
    // Reads the engine transforms: main thread only.
    void sampleActiveListenerLocked();
    void sampleSoundLocked(S_Sound& sound);
    void updateLocked();

    // Mixes frames of stereo output (2 floats a frame) and advances every playing sound.
    void mixLocked(float* out, int frames);

    void setUpdateIntervalLocked(float seconds);
    // Update mechanism 1: mixes the seconds' worth of frames (the fraction of a frame carried to the next call)
    // and queues them on the output, if one is open and not already well ahead.
    void advanceLocked(float seconds);
    static constexpr int kMechanismAdvance = 1;
    void setProperties(int channels, int samplesPerSecond, S_Device* device);
    void releaseProperties();
    // Mixing without output or thread, for tests that read the mix themselves.
    void useManualMixing(int channels, int samplesPerSecond);
    S_Device* firstDeviceLocked();
    S_Device* nextDeviceLocked();

    // Waits until the update thread has finished count more passes; false when it is not running.
    bool waitForUpdates(std::unique_lock<std::mutex>& lock, int count);
    bool isThreadRunningLocked() const { return m_thread.joinable(); }
    bool isOutputOpenLocked() const { return m_output != 0; }

    float globalEffectsVolume = 1.0f;
    float globalMusicVolume = 1.0f;
    int updateMechanism = 0;
    int threadPriority = 0;
    float updateInterval = 1.0f / 30.0f;
    bool outputSilenced = false;

    int getChannelCountLocked() const { return static_cast<int>(m_channels.size()); }
    S_Sound* getSoundOnChannelLocked(int channel) const;

private:
    S_Library() = default;

    void threadMain();
    void produceLocked();
    void stopThread(std::unique_lock<std::mutex>& lock);
    void closeOutputLocked();
    bool acquireSdlAudio();
    void releaseSdlAudio();
    void prepareSoundLocked(S_Sound& sound);
    void assignChannelsLocked();
    void mixSoundLocked(S_Sound& sound, float* out, int frames);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    bool m_stopThread = false;
    std::uint64_t m_passes = 0;
    double m_clockCarry = 0.0;
    std::int64_t m_lastTick = 0;

    std::uint32_t m_output = 0; // the SDL audio device, 0 for none
    bool m_sdlAudio = false;
    int m_rate = kDefaultRate;
    std::vector<S_Sound*> m_channels;
    std::vector<float> m_mixBuffer;

    std::vector<S_Sound*> m_sounds; // every constructed sound, observers
    const S_Listener* m_active = nullptr;
    M_Matrix4x3Template<float> m_ear = M_Matrix4x3Template<float>::identity();
    float m_distanceScale = 1.0f;

    std::vector<std::unique_ptr<S_Device>> m_devices;
    std::size_t m_deviceCursor = 0;
};
