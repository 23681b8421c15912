#pragma once

// The 3D-sound part of an object in the level: the sounds that play at the object and follow it. It asks its
// owner where it stands and where its attachment points are. No sound is attached yet; the part keeps its place
// in the owner's save data so that saves written now read again once sounds are attached. Main thread only.

#include "M_Matrix4x3Template.h"

class O_MemoryFile;
class X_AudioImplementation;
class X_LevelRuntimeRoom;
class X_LevelRuntimeRoomContainer;
class X_TimeUpdate;

class X_Receiver3DSound
{
public:
    static constexpr unsigned kChunk = 0;
    static constexpr unsigned kChunkVersion = 1;

    X_Receiver3DSound() = default;
    virtual ~X_Receiver3DSound();
    X_Receiver3DSound(const X_Receiver3DSound&) = delete;
    X_Receiver3DSound& operator=(const X_Receiver3DSound&) = delete;

    // ---- what the part asks its owner, in slot order after the destructor
    virtual bool hasAttachmentPoint(const char* name) = 0;
    virtual void getReceiverPlacement(X_LevelRuntimeRoom*& room, M_Matrix4x3Template<float>& transform) = 0;
    virtual M_Matrix4x3Template<float> getAttachmentTransform(const char* name) = 0;

    // The audio is observed, never owned.
    void setAudioImplementation(X_AudioImplementation* audio) { m_audio = audio; }
    X_AudioImplementation* getAudioImplementation() const { return m_audio; }
    // Stops every sound and forgets the audio.
    void deinit();
    void removeAllSounds();
    void stopAll3DSounds();
    // awake: whether the owner ran its placement update this frame.
    void update3DSounds(const X_TimeUpdate& update, bool awake);
    // True when no sound of the object started in the previous frame.
    bool noSoundSeenLastFrame() const { return true; }
    int getSoundCount() const { return 0; }

    // Chunk 0, version 1: the sound count, then the sounds. read checks the whole chunk and throws
    // O_MemoryFileException_* (naming the file) before anything changes; apply then takes what was read.
    void save(O_MemoryFile& file) const;
    void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms);

    static void setDraw3DSounds(bool on);
    static bool getDraw3DSounds();

private:
    X_AudioImplementation* m_audio = nullptr;
};
