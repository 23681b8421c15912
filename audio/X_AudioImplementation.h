#pragma once

// The audio of one mode: its own sound listener, to which every sound the mode plays is attached, so that
// pausing, muting and the listener's volumes act on the mode's sounds alone. The mode switch makes one for each
// mode from the shared database's sound categories and music and deletes it right after that mode. The first
// instance makes the one X_AudioImplementationShared and reads the volumes of "Audio Settings"; the last one
// writes them back and deletes it. Main thread only.

#include "audio/X_AudioInterface.h"
#include "audio/X_Sound.h"
#include "messages/X_ObjectID.h"

#include <memory>

class X_AudioImplementation : public X_AudioInterface
{
public:
    static constexpr float kDefaultGlobalMusicVolume = 0.5f;
    static constexpr float kDefaultGlobalEffectsVolume = 1.0f;
    static constexpr const char* kSettingsSection = "Audio Settings";

    // The containers are observed and must outlive every audio. Throws O_MemoryException_Allocation and
    // X_MessageException_*, after which the audio is deinitialised.
    X_AudioImplementation(X_SharedDBSoundCategoryContainer* soundCategories, X_SharedDBMusicContainer* music);
    ~X_AudioImplementation() override;
    X_AudioImplementation(const X_AudioImplementation&) = delete;
    X_AudioImplementation& operator=(const X_AudioImplementation&) = delete;

    // A later instance keeps the containers the first one gave the shared object.
    void init(X_SharedDBSoundCategoryContainer* soundCategories, X_SharedDBMusicContainer* music);
    void deinit();
    bool isInitialised() const { return m_initialised; }
    X_ObjectID getObjectID() const { return m_id; }

    // ---- the sound side
    X_SharedDBSoundCategoryContainer* getSoundCategories() const override;
    bool shouldPlay3DSound(const X_AudioMessage_PlaySound& message) override;
    bool shouldPlay2DSound(const X_AudioMessage_PlaySound& message) override;
    X_SoundOmni* create3DSound(const X_AudioMessage_PlaySound& message) override;
    X_Sound* create2DSound(const X_AudioMessage_PlaySound& message) override;
    void releaseUnusedFactories() override;
    void keepAllFactories() override;
    bool checkSound(const X_AudioMessage_PlaySound& message) override;
    const X_SharedDBSoundVariant* getSoundVariant(const X_AudioMessage_PlaySound& message) override;
    S_Listener* getListener() const override { return m_listener.get(); }
    void setEffectsVolume(float volume) override;
    float getEffectsVolume() const override;
    X_SoundOmni* findPlaying3DSound(const X_Receiver3DSound* owner, const X_AudioMessage_PlaySound& message) override;
    int addFloatingSound(X_SoundOmni* sound) override;
    void update(bool unused) override;
    bool noSoundSeenLastFrame() const override;
    // The end of a level, before releaseUnusedFactories: the floating sounds the level left playing go.
    void releaseAllSounds() override;
    int getReleasedSoundsCount() const { return m_soundReleases; }
    const X_SoundOmniContainer& getFloatingSounds() const { return m_floatingSounds; }
    void loadSounds(O_MemoryFile& file, X_SoundOmniContainer& sounds, X_LevelRuntimeRoomContainer* rooms,
                    const std::function<bool(const std::os&)>& partKnown) override;
    void saveSounds(O_MemoryFile& file, const X_SoundOmniContainer& sounds) const override;
    X_AudioImplementationShared* getShared() const override;

    // ---- the music side
    X_SharedDBMusicContainer* getMusicContainer() const override;
    bool checkMusic(const X_AudioMessage_PlayMusic& message) override;
    void setMusicVolume(float volume) override;
    float getMusicVolume() const override;

    // ---- the whole
    // The floating sounds in a save game: chunk 0, version 1. load refuses another version or a broken record with
    // O_MemoryFileException_* naming the file, the floating sounds as they were.
    void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms) override;
    void save(O_MemoryFile& file) const override;
    // The 2D and the 3D factories with their sounds in use and in total, to the dump and the verbose output.
    void dumpFactories() const override;
    void resume() override;
    void stop() override;
    void pause(bool flag) override;
    void mute() override;
    void unmute() override;
    // "Effects Volume" and "Music Volume" in ten-thousandths: a missing value keeps the current volume, one
    // outside 0 to 10000 gives 1.0.
    void loadVolumes() override;
    void saveVolumes() override;
    // Effects 1.0, music 0.5.
    void setDefaultVolumes() override;

    // The stored global volumes of the audio settings, 0 to 1, class-wide: the setters also scale every sound of
    // the library; the mode fades scale the library's volumes from these without changing them.
    static void setGlobalEffectsVolume(float volume);
    static float getGlobalEffectsVolume();
    static void setGlobalMusicVolume(float volume);
    static float getGlobalMusicVolume();

    // The debug spheres of floating sounds (GM_Draw3DSounds).
    static void setDraw3DSounds(bool on);
    static bool getDraw3DSounds();

    // How many audio implementations are initialised.
    static int getInstanceCount();

private:
    // Class-wide: the instance count, the shared object the first instance makes and the last deletes, the
    // global volumes and the 3D-sound drawing switch. Made on first use, after the sound pools, so that an audio
    // destroyed during the program's exit still finds them.
    struct ClassState;
    static ClassState& classState();

    void reset();

    bool m_initialised = false;
    X_ObjectID m_id;
    std::unique_ptr<S_Listener> m_listener;
    X_SoundOmniContainer m_floatingSounds;
    G_Color m_debugColour{157, 90, 0, 255};
    int m_soundReleases = 0;
};
