#pragma once

// The 2D sounds of a mode: every mode is one (through X_ModeBase), plays the sounds addressed to it on its own
// audio and keeps them until they end. Main thread only.

#include "audio/X_Sound.h"

class O_MemoryFile;
class X_AudioInterface;
class X_AudioMessage_PlaySound;
class X_TimeUpdate;

class X_ReceiverSound
{
public:
    // Without audio the receiver plays nothing and checks nothing.
    explicit X_ReceiverSound(X_AudioInterface* audio = nullptr);
    virtual ~X_ReceiverSound();
    X_ReceiverSound(const X_ReceiverSound&) = delete;
    X_ReceiverSound& operator=(const X_ReceiverSound&) = delete;

    // The audio is observed; the owner of the mode deletes it.
    void setAudioImplementation(X_AudioInterface* audio);
    X_AudioInterface* getAudioImplementation() const { return m_audio; }
    // Releases every sound and forgets the audio.
    void deinit();

    // The check of A_PlaySound for the modes that receive it: X_AudioException_* for an unknown category or
    // effect.
    void checkPlaySound(X_AudioMessage_PlaySound& message);
    // Plays the message's sound when its probability and the parental lock allow. A message that no check has
    // resolved yet (one a mode built itself) is resolved here first.
    void playSound(X_AudioMessage_PlaySound& message);
    // Once per frame with the mode's clock: sounds that have ended go back to their pools.
    void update(const X_TimeUpdate& time);
    const X_SoundContainer& getSounds() const { return m_sounds; }

    // The playing sounds in a save game: chunk 0, version 1, the sounds with their play positions. load reads the
    // whole chunk first: a chunk of another version, or one that ends early, is refused with
    // O_MemoryFileException_* naming the file, and nothing changes. Sounds the database no longer has are dropped.
    void save(O_MemoryFile& file) const;
    void load(O_MemoryFile& file);

    // Every sound the receiver holds goes back to its pool (the graphic novel silences a page when the player
    // steps away from it).
    void releaseAll();

private:
    bool m_initialised = false;
    X_AudioInterface* m_audio = nullptr;
    X_SoundContainer m_sounds;
};
