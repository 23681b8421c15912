#pragma once

// The music of a mode: every mode is one (through X_ModeBase), plays its music on its own audio and advances
// the cross-fade between music sounds. Main thread only.

class O_MemoryFile;
class X_AudioImplementation;
class X_TimeUpdate;

class X_ReceiverMusic
{
public:
    explicit X_ReceiverMusic(X_AudioImplementation* audio = nullptr) : m_audio(audio) {}
    virtual ~X_ReceiverMusic();
    X_ReceiverMusic(const X_ReceiverMusic&) = delete;
    X_ReceiverMusic& operator=(const X_ReceiverMusic&) = delete;

    // The audio is observed; the owner of the mode deletes it.
    void setAudioImplementation(X_AudioImplementation* audio) { m_audio = audio; }
    X_AudioImplementation* getAudioImplementation() const { return m_audio; }

    // Stops and forgets the receiver's music sounds.
    void stopMusic();
    // Once per frame with the mode's clock: advances the cross-fade.
    void update(const X_TimeUpdate& time);

    // The mode's own sounds in a save game: chunk 0, version 1. load refuses another version with
    // O_MemoryFileException_WrongChunk naming the file.
    void save(O_MemoryFile& file) const;
    void load(O_MemoryFile& file);

private:
    X_AudioImplementation* m_audio;
};
