#pragma once

// The music of a mode: every mode is one (through X_ModeBase). It plays the music addressed to it on its own
// audio with up to three music sounds: the current one, one fading in over it, and one queued behind that fade.
// Music moves only forward (queued, fading, current): a request never breaks a running fade, it waits behind it,
// and the last request during a fade replaces the one waiting. Main thread only.

#include "O_String.h"

#include <memory>

class O_MemoryFile;
class S_Sound;
class X_AudioInterface;
class X_AudioMessage_PlayMusic;
class X_SharedDBMusic;
class X_TimeUpdate;

class X_ReceiverMusic
{
public:
    // Without audio the receiver plays nothing and checks nothing.
    explicit X_ReceiverMusic(X_AudioInterface* audio = nullptr);
    virtual ~X_ReceiverMusic();
    X_ReceiverMusic(const X_ReceiverMusic&) = delete;
    X_ReceiverMusic& operator=(const X_ReceiverMusic&) = delete;

    // The audio is observed; the owner of the mode deletes it.
    void setAudioImplementation(X_AudioInterface* audio);
    X_AudioInterface* getAudioImplementation() const { return m_audio; }
    // Deletes every music sound and forgets the audio.
    void stopMusic();

    // The check of A_PlayMusic: X_AudioException_MusicNotFound for an unknown name; "" passes.
    void checkPlayMusic(X_AudioMessage_PlayMusic& message);
    void playMusicMessage(X_AudioMessage_PlayMusic& message);
    // The name of the music last asked for (letter case ignored): nothing. "": every music sound stops at once.
    // Otherwise the music starts at full volume when none plays, else fades in over the current one, else waits
    // behind the running fade. A file that cannot be opened throws the sound library's S_Exception_* naming it,
    // and nothing changes.
    void playMusic(const char* name, const X_SharedDBMusic* music);
    // Once per frame with the mode's clock: advances the cross-fade by the real (unscaled) frame time.
    void update(const X_TimeUpdate& time);

    const std::os& getMusicName() const { return m_musicName; }
    S_Sound* getCurrent() const { return m_current.get(); }
    S_Sound* getFading() const { return m_fading.get(); }
    S_Sound* getQueued() const { return m_queued.get(); }
    float getElapsed() const { return m_elapsed; } // seconds into the running fade

    // The name of the music last asked for in a save game: chunk 0, version 1. load refuses another version, and
    // a chunk that ends early, with O_MemoryFileException_* naming the file, and nothing changes. Music that
    // already plays under that name plays on.
    void save(O_MemoryFile& file) const;
    void load(O_MemoryFile& file);

private:
    void deleteSounds();

    bool m_initialised = false;
    X_AudioInterface* m_audio = nullptr;
    std::unique_ptr<S_Sound> m_current;
    std::unique_ptr<S_Sound> m_fading;
    std::unique_ptr<S_Sound> m_queued;
    float m_fadeTime = 0.0f;       // seconds, the fading music's FadeInTime
    float m_queuedFadeTime = 0.0f; // seconds, the queued music's
    float m_elapsed = 0.0f;
    std::os m_musicName;
};
