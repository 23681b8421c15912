#pragma once

// The 3D-sound part of an object in the level: it plays A_Play3DSound, A_PlayFloating3DSound and
// A_StopAll3DSounds for its owner, keeps the sounds attached to the owner's parts and carries them along every
// frame. It asks its owner whether a part exists, where the owner stands and where a part sits on it. Floating
// sounds go to the audio, which keeps them where they started. Main thread only.

#include "audio/X_Sound.h"

#include "G_Color.h"
#include "M_Matrix4x3Template.h"

class O_MemoryFile;
class X_AudioInterface;
class X_AudioMessage_Play3DSound;
class X_AudioMessage_PlayFloating3DSound;
class X_AudioMessage_PlaySound;
class X_AudioMessage_StopAll3DSounds;
class X_LevelRuntimeRoom;
class X_LevelRuntimeRoomContainer;

class X_Receiver3DSound
{
public:
    static constexpr unsigned kChunk = 0;
    static constexpr unsigned kChunkVersion = 1;

    X_Receiver3DSound();
    explicit X_Receiver3DSound(X_AudioInterface* audio);
    // Takes the other's audio and frequency scale, none of its sounds.
    X_Receiver3DSound(const X_Receiver3DSound& other);
    X_Receiver3DSound& operator=(const X_Receiver3DSound& other);
    virtual ~X_Receiver3DSound();

    // ---- what the part asks its owner, in slot order after the destructor
    virtual bool hasAttachmentPoint(const char* name) = 0;
    // The owner's room and its transform in that room.
    virtual void getReceiverPlacement(X_LevelRuntimeRoom*& room, M_Matrix4x3Template<float>& transform) = 0;
    // The named part relative to the owner.
    virtual M_Matrix4x3Template<float> getAttachmentTransform(const char* name) = 0;

    // The audio is observed, never owned; setting it stops the sounds of the previous one.
    void setAudioImplementation(X_AudioInterface* audio);
    X_AudioInterface* getAudioImplementation() const { return m_audio; }
    bool isInitialised() const { return m_initialised; }
    // Stops every sound and forgets the audio.
    void deinit();
    void removeAllSounds();

    // The checks when a line is parsed: the sound must exist (X_AudioException_SoundCategoryNotFound /
    // _SoundEffectNotFound) and the owner must have the part (X_AudioException_ObjectNotFound, with the line).
    void checkPlay3DSound(X_AudioMessage_Play3DSound& message);
    void checkPlayFloating3DSound(X_AudioMessage_PlayFloating3DSound& message);
    void checkStopAll3DSounds(X_AudioMessage_StopAll3DSounds& message);
    // The handlers. A sound of the message's variant that still plays on this receiver (attached, or floating
    // and started here) is restarted in place of a second instance. An exception while a sound starts leaves
    // it back in its pool, out of every list and room, and passes on.
    void play3DSound(const X_AudioMessage_Play3DSound& message);
    void playFloating3DSound(const X_AudioMessage_PlayFloating3DSound& message);
    // The attached sounds of the part, its name compared ignoring case; floating sounds play on.
    void stopAll3DSounds(const X_AudioMessage_StopAll3DSounds& message);

    // Once per frame from the owner's update: with move, the sounds follow the owner's parts; the sphere radius
    // takes the part's distance from the previous frame. Sounds that ended go back to their pools.
    void update3DSounds(bool unused, bool move);
    // True when no attached sound's room was rendered in the previous frame.
    bool noSoundSeenLastFrame() const;
    const X_SoundOmniContainer& getSounds() const { return m_sounds; }
    int getSoundCount() const { return m_sounds.getChildCount(); }

    // A value other than 1 and 0 scales the frequency of the sounds this receiver starts.
    void setFrequencyScale(float scale) { m_frequencyScale = scale; }
    float getFrequencyScale() const { return m_frequencyScale; }

    // Chunk 0, version 1, holding the audio's saved sounds. load reads and checks the whole chunk (throwing
    // O_MemoryFileException_* naming the file) before the attached sounds are replaced; without an audio it only
    // checks.
    void save(O_MemoryFile& file) const;
    void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms);

    static void setDraw3DSounds(bool on);
    static bool getDraw3DSounds();

private:
    void reset();
    // The first sound of the list playing a file of the message's variant.
    X_SoundOmni* findPlayingSound(const X_AudioMessage_PlaySound& message) const;
    // Sizes and places the sound at the owner's part.
    void placeSound(X_SoundOmni& sound, const char* objectName);
    // A new sound from the audio, placed, started, and handed to add.
    template <class Add> void startSound(const X_AudioMessage_PlaySound& message, const char* objectName, Add add);
    void restartSound(X_SoundOmni& sound, const char* objectName);
    void checkObject(const X_AudioMessage_PlaySound& message, const char* objectName, const char* arguments);

    bool m_initialised = false;
    X_AudioInterface* m_audio = nullptr;
    X_SoundOmniContainer m_sounds;
    G_Color m_debugColour;
    float m_frequencyScale = 1.0f;
    // Class-wide, off at start: the game mode's debug message sets it.
    static inline bool sm_draw3DSounds = false;
};
