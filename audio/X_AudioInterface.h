#pragma once

// What the sound and music receivers of a mode, and the level objects that play sounds, see of the mode's audio
// (X_AudioImplementation): the sound side, the music side and the operations of the whole. Main thread only.

#include "O_String.h"

#include <functional>

class O_MemoryFile;
class S_Listener;
class X_AudioImplementationShared;
class X_AudioMessage_PlayMusic;
class X_AudioMessage_PlaySound;
class X_LevelRuntimeRoomContainer;
class X_SharedDBMusicContainer;
class X_SharedDBSoundCategoryContainer;
class X_SharedDBSoundVariant;
class X_Receiver3DSound;
class X_Sound;
class X_SoundOmni;
class X_SoundOmniContainer;

class X_SoundInterface
{
public:
    virtual ~X_SoundInterface() = default;

    virtual X_SharedDBSoundCategoryContainer* getSoundCategories() const = 0;
    virtual bool shouldPlay3DSound(const X_AudioMessage_PlaySound& message) = 0;
    virtual bool shouldPlay2DSound(const X_AudioMessage_PlaySound& message) = 0;
    // In use and attached to the mode's listener, not playing yet; the caller releases it.
    virtual X_SoundOmni* create3DSound(const X_AudioMessage_PlaySound& message) = 0;
    virtual X_Sound* create2DSound(const X_AudioMessage_PlaySound& message) = 0;
    virtual void releaseUnusedFactories() = 0;
    virtual void keepAllFactories() = 0;
    // True, or X_AudioException_SoundCategoryNotFound / _SoundEffectNotFound.
    virtual bool checkSound(const X_AudioMessage_PlaySound& message) = 0;
    // Null for an unknown sound.
    virtual const X_SharedDBSoundVariant* getSoundVariant(const X_AudioMessage_PlaySound& message) = 0;
    virtual S_Listener* getListener() const = 0;
    // The listener's own effects volume, 0 to 1.
    virtual void setEffectsVolume(float volume) = 0;
    virtual float getEffectsVolume() const = 0;
    // A playing floating sound that the owner started for a file of the message's variant; null when none.
    virtual X_SoundOmni* findPlaying3DSound(const X_Receiver3DSound* owner,
                                            const X_AudioMessage_PlaySound& message) = 0;
    // The audio keeps the sound where it was placed until it ends; answers the number of floating sounds.
    virtual int addFloatingSound(X_SoundOmni* sound) = 0;
    // Once per frame: audibility, the debug spheres, and the floating sounds that ended go.
    virtual void update(bool unused) = 0;
    // True when no floating sound's room was rendered in the previous frame.
    virtual bool noSoundSeenLastFrame() const = 0;
    virtual void releaseAllSounds() = 0;
    // The 3D sounds of a list in a save game. loadSounds checks every record first (throwing
    // O_MemoryFileException_* naming the file, the list unchanged), the parts they follow with partKnown when
    // given, then replaces the list's sounds with the saved ones; rooms place them (null: nowhere).
    virtual void loadSounds(O_MemoryFile& file, X_SoundOmniContainer& sounds, X_LevelRuntimeRoomContainer* rooms,
                            const std::function<bool(const std::os&)>& partKnown) = 0;
    virtual void saveSounds(O_MemoryFile& file, const X_SoundOmniContainer& sounds) const = 0;
    // Null while the audio is not initialised.
    virtual X_AudioImplementationShared* getShared() const = 0;
};

class X_MusicInterface
{
public:
    virtual ~X_MusicInterface() = default;

    virtual X_SharedDBMusicContainer* getMusicContainer() const = 0;
    // True, or X_AudioException_MusicNotFound; "" passes.
    virtual bool checkMusic(const X_AudioMessage_PlayMusic& message) = 0;
    // The listener's own music volume, 0 to 1.
    virtual void setMusicVolume(float volume) = 0;
    virtual float getMusicVolume() const = 0;
};

class X_AudioInterface : public X_SoundInterface, public X_MusicInterface
{
public:
    // The level's playing sounds in a save game; rooms place the sounds load reads.
    virtual void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms) = 0;
    virtual void save(O_MemoryFile& file) const = 0;
    virtual void dumpFactories() const = 0;
    // The listener's operations on every sound of the mode.
    virtual void resume() = 0;
    virtual void stop() = 0;
    // The flag is the sound library's; the modes pass false.
    virtual void pause(bool flag) = 0;
    virtual void mute() = 0;
    virtual void unmute() = 0;
    // "Audio Settings" of the application's profile.
    virtual void loadVolumes() = 0;
    virtual void saveVolumes() = 0;
    virtual void setDefaultVolumes() = 0;
};
