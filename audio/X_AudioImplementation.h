#pragma once

// The audio of one mode: its own sound listener, to which every sound the mode plays is attached, so that
// pausing, muting and the listener's volumes act on the mode's sounds alone. The mode switch makes one for
// each mode from the shared database's sound categories and music and deletes it right after that mode.
// The global volumes are the stored audio settings; mode fades scale the sound library's volumes from them.

#include <memory>

class O_MemoryFile;
class S_Listener;
class X_LevelRuntimeRoomContainer;
class X_SharedDBMusicContainer;
class X_SharedDBSoundCategoryContainer;

class X_AudioImplementation
{
public:
    static constexpr float kDefaultGlobalMusicVolume = 0.5f;
    static constexpr float kDefaultGlobalEffectsVolume = 1.0f;

    // The containers are observed and must outlive the audio. Throws O_MemoryException_Allocation.
    X_AudioImplementation(X_SharedDBSoundCategoryContainer* soundCategories, X_SharedDBMusicContainer* music);
    ~X_AudioImplementation();
    X_AudioImplementation(const X_AudioImplementation&) = delete;
    X_AudioImplementation& operator=(const X_AudioImplementation&) = delete;

    S_Listener* getListener() const { return m_listener.get(); }

    void resume();
    // The flag is the sound library's; the modes pass false.
    void pause(bool flag);
    void mute();
    void unmute();

    // The listener's own volumes, 0 to 1.
    float getMusicVolume() const;
    float getEffectsVolume() const;

    // The stored global volumes of the audio settings, 0 to 1; the defaults until the settings are loaded.
    static float getGlobalMusicVolume();
    static float getGlobalEffectsVolume();

    // Once, when every mode exists: the sound factories loaded by then stay for the whole run.
    void keepAllFactories();
    // The end of a level, in this order: the sounds the level left playing go, then the factories loaded during
    // it. The mode's floating sounds and its own factories come with the sound factories; until then nothing is
    // loaded, and the two only count the clean-ups.
    void releaseAllSounds();
    void releaseUnusedFactories();
    bool areAllFactoriesKept() const { return m_factoriesKept; }
    // The 2D and the 3D sound factories with their sounds in use and in total, to the debug dump and the verbose
    // output; no factory is loaded yet, so both lists are empty.
    void dump() const;

    // The level's playing sounds in a save game: chunk 0, version 1. load refuses another version with
    // O_MemoryFileException_WrongChunk naming the file; rooms place the sounds it reads.
    void save(O_MemoryFile& file) const;
    void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms);
    int getReleasedSoundsCount() const { return m_soundReleases; }
    int getFactoryReleaseCount() const { return m_factoryReleases; }

    // Where the mode's sounds and music are looked up.
    X_SharedDBSoundCategoryContainer* getSoundCategories() const { return m_soundCategories; }
    X_SharedDBMusicContainer* getMusicContainer() const { return m_music; }

private:
    std::unique_ptr<S_Listener> m_listener;
    X_SharedDBSoundCategoryContainer* m_soundCategories;
    X_SharedDBMusicContainer* m_music;
    bool m_factoriesKept = false;
    int m_soundReleases = 0;
    int m_factoryReleases = 0;
};
