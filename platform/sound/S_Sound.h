#pragma once

// A sound of the sound library: one playing instance of a loaded sound file. Further instances of a loaded
// file are made with the copying construct and share its samples, which live until the last instance is
// destructed. A sound is attached to a listener, whose group volumes, frequencies, pause and mute act on it.
// Positions are in sample frames of the file.
//
// A sound is an engine object: a positioned sound (S_SoundOmni) is heard where its object-to-world transform
// puts it. All operations take the library's mutex; call them from the main thread.

#include "O_String.h"
#include "P_BaseObject.h"

#include "M_Vector3Template.h"

#include <cstdint>
#include <memory>

class S_Listener;
class S_StreamReader;
struct S_ListenerGroup;
struct S_SoundData;

class S_Sound : public P_BaseObject
{
public:
    // Flags of construct: a streamed file (Ogg Vorbis decoded while it plays) and music (with STREAM).
    static constexpr unsigned STREAM = 0x1;
    static constexpr unsigned MUSIC = 0x2;
    // The repeat count that loops without end.
    static constexpr std::uint32_t kLoopForever = 0xFFFFFFFF;

    S_Sound();
    ~S_Sound() override;
    S_Sound(const S_Sound&) = delete;
    S_Sound& operator=(const S_Sound&) = delete;

    // Loads the file; a relative name resolves against the current directory at the call. Throws
    // S_Exception_FileNotFound or S_Exception_Decode naming the file; the sound is then not constructed.
    void construct(const char* file, unsigned flags, float volume, float frequency, S_Listener* listener,
                   float priority);
    // A further instance sharing the other's samples: its file, flags and settings, not attached, not playing.
    void construct(const S_Sound& other);
    void destruct();
    bool isConstructed() const;

    // Null detaches.
    void attach(S_Listener* listener);

    void setVolume(float volume); // 0 to 1
    float getVolume() const;
    // The file's own rate.
    int getSamplesPerSecond() const;
    // A factor on the file's own rate; 1.0 plays it unchanged.
    void setFrequency(float factor);
    float getFrequency() const;
    // Plays this many times; kLoopForever loops without end, 0 counts as 1.
    void setRepeatCount(std::uint32_t count);
    void setListenerFrequencyAffects(bool affects);
    void setPriority(float priority);
    // The mixer's priority in the last update: priority times the heard volume.
    float getInternalPriority() const;
    // The position the next play starts from.
    void setPlayStart(std::uint32_t frame);
    std::uint32_t getPlayingPosition() const;
    // An inaudible sound keeps playing silently.
    void setAudibility(bool audible);
    void setID(std::uint32_t id);
    std::uint32_t getID() const;

    // Starts from the play start; a playing sound goes on unchanged.
    void play();
    // Stops and rewinds.
    void stop();
    bool isSoundPlaying() const;
    // Plays again from the start: true, or false when the sound has nothing to play.
    bool restart();

    // The name as constructed ("" before).
    const char* getFileName() const;

protected:
    // The world position the mixer uses; positioned sounds take it from their engine object. Called under the
    // library's mutex, on the main thread.
    virtual M_Vector3Template<float> sampleWorldPosition() { return {}; }

    // Positioned sounds (S_SoundOmni) mix by distance and direction from the active listener. Written under
    // the library's mutex.
    bool m_positioned = false;
    float m_hotspot = 0.0f;
    float m_falloff = 0.0f;

private:
    friend class S_Library;
    friend class S_Test;

    void constructLocked(const S_Sound& other);
    void destructLocked();
    void attachLocked(S_ListenerGroup* group);

    std::os m_fileName;
    unsigned m_flags = 0;
    std::shared_ptr<const S_SoundData> m_data; // shared by every instance made from one load
    std::unique_ptr<S_StreamReader> m_stream;  // this instance's decoder of a streamed file
    S_ListenerGroup* m_group = nullptr;        // observer; the group detaches its sounds before it goes

    float m_volume = 1.0f;
    float m_frequency = 1.0f;
    float m_priority = 0.0f;
    std::uint32_t m_repeatCount = 1;
    bool m_listenerFrequencyAffects = true;
    bool m_audible = true;
    std::uint32_t m_id = 0;
    std::uint32_t m_playStart = 0;

    M_Vector3Template<float> m_worldPosition; // sampled on the main thread

    // Mixing state, written by the mixer.
    bool m_playing = false;
    double m_position = 0.0;
    std::uint32_t m_passesDone = 0;
    float m_internalPriority = 0.0f;
    int m_channel = -1;
    float m_gainLeft = 0.0f;
    float m_gainRight = 0.0f;
    double m_step = 1.0;
};
