#pragma once

// What the audio of every mode shares: the shared database's sound categories and music, the lookups by
// category, effect, material and music name, and the sound factories, one 2D and one 3D per sound that a parsed
// line named or a saved game restores. The first X_AudioImplementation makes it, the last one deletes it. While it
// lives its global checks resolve every audio message line addressed anywhere and build the factory of the sound
// it names, so the first play of a sound finds its instances loaded. Main thread only.

#include "audio/X_SoundFactory.h"
#include "messages/X_ObjectID.h"

#include <map>
#include <memory>

class X_AudioMessage_Play3DSound;
class X_AudioMessage_PlayFloating3DSound;
class X_AudioMessage_PlayMusic;
class X_AudioMessage_PlaySound;
class X_SharedDBMusicContainer;
class X_SharedDBSound;
class X_SharedDBSoundCategory;
class X_SharedDBSoundCategoryContainer;
class X_SharedDBSoundVariant;
class X_Sound;
class X_SoundOmni;

class X_AudioImplementationShared
{
public:
    using Factory2D = X_SoundFactory<X_Sound>;
    using Factory3D = X_SoundFactory<X_SoundOmni>;
    template <class T> using FactoryMap = std::map<const X_SharedDBSound*, std::unique_ptr<X_SoundFactory<T>>>;

    static constexpr const char* kObjectName = "X_AudioImplementationShared";

    // The containers are observed and must outlive the object. Throws X_MessageException_* when the checks cannot
    // be installed; the object is then deinitialised.
    X_AudioImplementationShared(X_SharedDBSoundCategoryContainer* categories, X_SharedDBMusicContainer* music);
    ~X_AudioImplementationShared();
    X_AudioImplementationShared(const X_AudioImplementationShared&) = delete;
    X_AudioImplementationShared& operator=(const X_AudioImplementationShared&) = delete;

    void init(X_SharedDBSoundCategoryContainer* categories, X_SharedDBMusicContainer* music);
    // Removes the checks and deletes every factory.
    void deinit();
    bool isInitialised() const { return m_initialised; }
    X_ObjectID getObjectID() const { return m_id; }

    X_SharedDBSoundCategoryContainer* getSoundCategories() const { return m_categories; }
    X_SharedDBMusicContainer* getMusicContainer() const { return m_music; }

    // Whether a sound the message names plays this time: never while the parental lock of its kind is on and the
    // sound is adult content, otherwise with the sound's probability. Throws
    // X_AudioException_SoundFactoryNotFound when the message's sound has no factory.
    bool shouldPlay2DSound(const X_AudioMessage_PlaySound& message) const;
    bool shouldPlay3DSound(const X_AudioMessage_PlaySound& message) const;
    // A random file of the variant of the message's material, from the factory of its resolved sound; in use,
    // attached to nothing. Throws as the factory and its lookup do.
    X_Sound* create2DSound(const X_AudioMessage_PlaySound& message);
    X_SoundOmni* create3DSound(const X_AudioMessage_PlaySound& message);
    // Throw X_AudioException_SoundFactoryNotFound naming the sound (null: none) when it has no factory.
    Factory2D& find2DFactory(const X_SharedDBSound* sound) const;
    Factory3D& find3DFactory(const X_SharedDBSound* sound) const;
    // The factory of the sound, made (and precached) when there is none yet.
    Factory2D& enter2DFactory(const X_SharedDBSound& sound, const std::os& categoryName);
    Factory3D& enter3DFactory(const X_SharedDBSound& sound, const std::os& categoryName);
    const FactoryMap<X_Sound>& get2DFactories() const { return m_factories2D; }
    const FactoryMap<X_SoundOmni>& get3DFactories() const { return m_factories3D; }

    // True, or X_AudioException_SoundCategoryNotFound / _SoundEffectNotFound naming what the message names.
    bool checkSound(const X_AudioMessage_PlaySound& message) const;
    // The variant of the message's material ("default" for a material without one); null for an unknown sound.
    const X_SharedDBSoundVariant* getSoundVariant(const X_AudioMessage_PlaySound& message) const;
    // True for "" and for a known name, else X_AudioException_MusicNotFound.
    bool checkMusic(const X_AudioMessage_PlayMusic& message) const;

    // Once every mode is built: the factories and pools made by then survive every clean-up.
    void keepAllFactories();
    // A level's clean-up, 3D then 2D: kept pools are trimmed back to ItemsToCache; the pools and factories made
    // since are deleted unless one of their instances is still in use.
    void releaseUnusedFactories();

    // The global checks: resolve the sound or music a line names into its message and make the sound's factory.
    static void prepare2DSound(X_AudioImplementationShared& shared, X_AudioMessage_PlaySound& message);
    static void prepare3DSound(X_AudioImplementationShared& shared, X_AudioMessage_Play3DSound& message);
    static void prepareFloating3DSound(X_AudioImplementationShared& shared,
                                       X_AudioMessage_PlayFloating3DSound& message);
    static void prepareMusic(X_AudioImplementationShared& shared, X_AudioMessage_PlayMusic& message);

    // The parental-lock switches the mode-switch build sets from the lock's state; false until set.
    static void setParentalLock2D(bool on);
    static void setParentalLock3D(bool on);
    static bool isParentalLock2D();
    static bool isParentalLock3D();

private:
    // The category and the sound the message names, or X_AudioException_* naming what is missing.
    const X_SharedDBSoundCategory& findCategory(const X_AudioMessage_PlaySound& message) const;
    const X_SharedDBSound& findSound(const X_AudioMessage_PlaySound& message) const;
    void resolve3DSound(X_AudioMessage_PlaySound& message);
    void reset();

    bool m_initialised = false;
    X_ObjectID m_id;
    X_SharedDBSoundCategoryContainer* m_categories = nullptr;
    X_SharedDBMusicContainer* m_music = nullptr;
    FactoryMap<X_Sound> m_factories2D;
    FactoryMap<X_SoundOmni> m_factories3D;
    // Class-wide: the mode switch sets both from the parental lock at start-up.
    static inline bool sm_parentalLock2D = false;
    static inline bool sm_parentalLock3D = false;
};
