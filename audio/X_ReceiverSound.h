#pragma once

// The 2D sounds of a mode: every mode is one (through X_ModeBase), plays its interface sounds on its own audio
// and keeps them until they end. Main thread only.

class O_MemoryFile;
class X_AudioImplementation;
class X_AudioMessage_PlaySound;
class X_TimeUpdate;

class X_ReceiverSound
{
public:
    explicit X_ReceiverSound(X_AudioImplementation* audio = nullptr) : m_audio(audio) {}
    virtual ~X_ReceiverSound();
    X_ReceiverSound(const X_ReceiverSound&) = delete;
    X_ReceiverSound& operator=(const X_ReceiverSound&) = delete;

    // The audio is observed; the owner of the mode deletes it.
    void setAudioImplementation(X_AudioImplementation* audio) { m_audio = audio; }
    X_AudioImplementation* getAudioImplementation() const { return m_audio; }

    // Stops and forgets every sound of the receiver.
    void deinit();
    // Once per frame with the mode's clock: sounds that have stopped are dropped.
    void update(const X_TimeUpdate& time);

    // The handler of A_PlaySound for every mode registered as its receiver. Plays nothing yet: the 2D sound
    // factories that make the sounds come with the audio's sound cache.
    void playSound(const X_AudioMessage_PlaySound& message);

    // The mode's own sounds in a save game: chunk 0, version 1. load refuses another version with
    // O_MemoryFileException_WrongChunk naming the file.
    void save(O_MemoryFile& file) const;
    void load(O_MemoryFile& file);

private:
    X_AudioImplementation* m_audio;
};
