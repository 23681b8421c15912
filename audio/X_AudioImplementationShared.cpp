/*
 * Turns the sound and music names carried by audio messages into database records, and keeps the
 * factories that hand out the sounds. A global check runs first: it finds the record, stores it in
 * the message and makes a factory for a sound. Playing comes later and looks the factory up by the
 * stored record's address, so a sound whose check has not run raises an exception instead of
 * loading late. The 2D and 3D sides keep separate factory maps, and a sound used both ways has a
 * factory in each. Clean-up removes idle factories, while the parental locks are static and
 * outlive the object.
 */
#include "audio/X_AudioImplementationShared.h"

#include "audio/X_AudioException.h"
#include "audio/X_AudioMessage.h"
#include "audio/X_Sound.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "shareddb/X_SharedDBMusic.h"
#include "shareddb/X_SharedDBSound.h"

#include "O_Exception.h"
#include "O_Random.h"
#include "O_String.h"

namespace {
// The shared object receives every audio message so that it may check them all; it plays nothing itself.
template <class M> void ignore(X_AudioImplementationShared&, const M&)
{}

// The lock is tested before the draw, so a blocked sound uses up no random number. The draw is
// scaled by 1/32767: with probability 0.25 a draw of 8191 gives about 0.24998 and plays, while
// 8192 gives about 0.25001 and does not. The comparison includes equality so that probability 1
// still plays on a draw of 32767.
bool plays(const X_SharedDBSound& sound, bool parentalLock)
{
    if (parentalLock && sound.isAdultContent()) {
        return false;
    }
    const float r = static_cast<float>(O_Random::rand()) * (1.0f / 32767.0f);
    return sound.getProbability() >= r;
}

// The key is the address of the database record, not its name. Entries are made only from
// references, so a null sound is never found and is reported with an empty name. The map is const
// but the factory is not, because a const unique_ptr still gives mutable access.
template <class T>
X_SoundFactory<T>& findFactory(const X_AudioImplementationShared::FactoryMap<T>& factories,
                               const X_SharedDBSound* sound)
{
    const auto found = factories.find(sound);
    if (found == factories.end()) {
        O_Exception::raise<X_AudioException_SoundFactoryNotFound>("Sound factory \"%s\" not found from cache",
                                                                  o_printable(sound ? sound->getName() : "").c_str());
    }
    return *found->second;
}

// An existing factory is returned as it is, and categoryName then has no effect.
template <class T>
X_SoundFactory<T>& enterFactory(X_AudioImplementationShared::FactoryMap<T>& factories, const X_SharedDBSound& sound,
                                const std::os& categoryName)
{
    std::unique_ptr<X_SoundFactory<T>>& slot = factories[&sound];
    if (!slot) {
        try {
            slot = std::make_unique<X_SoundFactory<T>>(&sound, categoryName);
        } catch (...) {
            // Indexing the map has already added an empty slot. Left behind, it would count as
            // found in findFactory, which would then dereference a null pointer.
            factories.erase(&sound);
            throw;
        }
    }
    return *slot;
}
} // namespace

X_REGISTER_MESSAGE_RECEIVER(X_AudioImplementationShared, X_AudioMessage_PlaySound, &ignore<X_AudioMessage_PlaySound>,
                            nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_AudioImplementationShared, X_AudioMessage_Play3DSound,
                            &ignore<X_AudioMessage_Play3DSound>, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_AudioImplementationShared, X_AudioMessage_PlayFloating3DSound,
                            &ignore<X_AudioMessage_PlayFloating3DSound>, nullptr);
X_REGISTER_MESSAGE_RECEIVER(X_AudioImplementationShared, X_AudioMessage_PlayMusic, &ignore<X_AudioMessage_PlayMusic>,
                            nullptr);
// Unlike the four messages above, this one gets no global check in init, so nothing is resolved
// for it here.
X_REGISTER_MESSAGE_RECEIVER(X_AudioImplementationShared, X_AudioMessage_StopAll3DSounds,
                            &ignore<X_AudioMessage_StopAll3DSounds>, nullptr);

// A constructor that throws gets no destructor call, so init has to undo its own partial work
// before rethrowing.
X_AudioImplementationShared::X_AudioImplementationShared(X_SharedDBSoundCategoryContainer* categories,
                                                         X_SharedDBMusicContainer* music)
{
    init(categories, music);
}

X_AudioImplementationShared::~X_AudioImplementationShared()
{
    deinit();
}

// Calling it again starts afresh: the old checks, object ID and factories go before the new
// containers are taken.
void X_AudioImplementationShared::init(X_SharedDBSoundCategoryContainer* categories, X_SharedDBMusicContainer* music)
{
    deinit();
    m_categories = categories;
    m_music = music;
    // Set before anything can throw, because deinit returns at once while this is false and the
    // catch block would then undo nothing.
    m_initialised = true;
    try {
        auto& pool = X_ObjectIDImplementation<X_AudioImplementationShared>::instance();
        // The ID must exist before the checks below, which are installed for it.
        m_id = pool.allocateID(this);
        pool.setName(m_id.getObjectNumber(), kObjectName);
        installMessageGlobalCheck<X_AudioMessage_PlaySound>(&prepare2DSound, m_id);
        installMessageGlobalCheck<X_AudioMessage_Play3DSound>(&prepare3DSound, m_id);
        installMessageGlobalCheck<X_AudioMessage_PlayFloating3DSound>(&prepareFloating3DSound, m_id);
        installMessageGlobalCheck<X_AudioMessage_PlayMusic>(&prepareMusic, m_id);
    } catch (...) {
        // Removes all four checks even if the failure came before some were installed, so removing
        // an absent check has to be acceptable.
        deinit();
        throw;
    }
}

void X_AudioImplementationShared::deinit()
{
    if (!m_initialised) {
        return;
    }
    removeMessageGlobalCheck<X_AudioMessage_PlaySound>();
    removeMessageGlobalCheck<X_AudioMessage_Play3DSound>();
    removeMessageGlobalCheck<X_AudioMessage_PlayFloating3DSound>();
    removeMessageGlobalCheck<X_AudioMessage_PlayMusic>();
    // The ID is still invalid when init failed while allocating it.
    if (m_id.isValid()) {
        X_ObjectIDImplementation<X_AudioImplementationShared>::instance().freeID(m_id);
    }
    m_factories2D.clear();
    m_factories3D.clear();
    reset();
}

// Leaves the factory maps alone; deinit empties them before calling this.
void X_AudioImplementationShared::reset()
{
    m_initialised = false;
    m_id = X_ObjectID();
    m_categories = nullptr;
    m_music = nullptr;
}

// Each call makes a fresh draw, so ask once per play. create2DSound does not repeat the test.
bool X_AudioImplementationShared::shouldPlay2DSound(const X_AudioMessage_PlaySound& message) const
{
    const Factory2D& factory = find2DFactory(message.getSound());
    return plays(*factory.getSharedDBSound(), isParentalLock2D());
}

bool X_AudioImplementationShared::shouldPlay3DSound(const X_AudioMessage_PlaySound& message) const
{
    const Factory3D& factory = find3DFactory(message.getSound());
    return plays(*factory.getSharedDBSound(), isParentalLock3D());
}

X_Sound* X_AudioImplementationShared::create2DSound(const X_AudioMessage_PlaySound& message)
{
    return find2DFactory(message.getSound()).getRandomSound(message.getMaterialName());
}

X_SoundOmni* X_AudioImplementationShared::create3DSound(const X_AudioMessage_PlaySound& message)
{
    return find3DFactory(message.getSound()).getRandomSound(message.getMaterialName());
}

X_AudioImplementationShared::Factory2D& X_AudioImplementationShared::find2DFactory(const X_SharedDBSound* sound) const
{
    return findFactory(m_factories2D, sound);
}

X_AudioImplementationShared::Factory3D& X_AudioImplementationShared::find3DFactory(const X_SharedDBSound* sound) const
{
    return findFactory(m_factories3D, sound);
}

X_AudioImplementationShared::Factory2D& X_AudioImplementationShared::enter2DFactory(const X_SharedDBSound& sound,
                                                                                    const std::os& categoryName)
{
    return enterFactory(m_factories2D, sound, categoryName);
}

X_AudioImplementationShared::Factory3D& X_AudioImplementationShared::enter3DFactory(const X_SharedDBSound& sound,
                                                                                    const std::os& categoryName)
{
    return enterFactory(m_factories3D, sound, categoryName);
}

// Without a container every category counts as not found.
const X_SharedDBSoundCategory& X_AudioImplementationShared::findCategory(const X_AudioMessage_PlaySound& message) const
{
    const X_SharedDBSoundCategory* category = m_categories ? m_categories->find(message.getCategoryName()) : nullptr;
    if (!category) {
        O_Exception::raise<X_AudioException_SoundCategoryNotFound>("Sound category \"%s\" not found from database",
                                                                   o_printable(message.getCategoryName()).c_str());
    }
    return *category;
}

// A missing category is reported before the effect is looked up.
const X_SharedDBSound& X_AudioImplementationShared::findSound(const X_AudioMessage_PlaySound& message) const
{
    const X_SharedDBSound* sound = findCategory(message).getSoundContainer()->find(message.getEffectName());
    if (!sound) {
        O_Exception::raise<X_AudioException_SoundEffectNotFound>("Sound effect \"%s\" not found from database",
                                                                 o_printable(message.getEffectName()).c_str());
    }
    return *sound;
}

// Never returns false: a failed lookup leaves by exception.
bool X_AudioImplementationShared::checkSound(const X_AudioMessage_PlaySound& message) const
{
    findSound(message);
    return true;
}

// Makes the same lookup as findSound, but a missing category or effect gives null instead of an
// exception.
const X_SharedDBSoundVariant*
X_AudioImplementationShared::getSoundVariant(const X_AudioMessage_PlaySound& message) const
{
    const X_SharedDBSoundCategory* category = m_categories ? m_categories->find(message.getCategoryName()) : nullptr;
    const X_SharedDBSound* sound = category ? category->getSoundContainer()->find(message.getEffectName()) : nullptr;
    return sound ? sound->getVariant(message.getMaterialName()) : nullptr;
}

// An empty name passes even without a music container; any other name needs one.
bool X_AudioImplementationShared::checkMusic(const X_AudioMessage_PlayMusic& message) const
{
    if (message.getMusicName()[0] != '\0' && !(m_music && m_music->find(message.getMusicName()))) {
        O_Exception::raise<X_AudioException_MusicNotFound>("Music \"%s\" not found from database",
                                                           o_printable(message.getMusicName()).c_str());
    }
    return true;
}

// Marks only the factories present now. One entered later is unmarked and can go at the next
// releaseUnusedFactories.
void X_AudioImplementationShared::keepAllFactories()
{
    for (auto& [sound, factory] : m_factories3D) {
        factory->keep();
    }
    for (auto& [sound, factory] : m_factories2D) {
        factory->keep();
    }
    Factory3D::keepAllPools();
    Factory2D::keepAllPools();
}

namespace {
// Of three factories, one kept, one with a sound playing and one idle, only the idle one is
// erased. A message resolved earlier still points at that sound, but finding its factory raises an
// exception until the factory is entered again.
template <class T> void releaseUnused(X_AudioImplementationShared::FactoryMap<T>& factories)
{
    X_SoundFactory<T>::releaseUnusedPools();
    for (auto it = factories.begin(); it != factories.end();) {
        // A factory whose sound still plays stays with it: the instance goes back to it when it ends.
        if (it->second->isKept() || it->second->hasInstancesInUse()) {
            ++it;
        } else {
            // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
            it = factories.erase(it);
        }
    }
}
} // namespace

void X_AudioImplementationShared::releaseUnusedFactories()
{
    releaseUnused(m_factories3D);
    releaseUnused(m_factories2D);
}

// findSound throws for an unknown name before the message is changed, and once it succeeds the
// category lookup below succeeds too.
void X_AudioImplementationShared::prepare2DSound(X_AudioImplementationShared& shared, X_AudioMessage_PlaySound& message)
{
    const X_SharedDBSound& sound = shared.findSound(message);
    message.setSound(&sound);
    shared.enter2DFactory(sound, shared.findCategory(message).getName());
}

// Shared by both 3D message types, which convert to their common base here.
void X_AudioImplementationShared::resolve3DSound(X_AudioMessage_PlaySound& message)
{
    const X_SharedDBSound& sound = findSound(message);
    message.setSound(&sound);
    enter3DFactory(sound, findCategory(message).getName());
}

void X_AudioImplementationShared::prepare3DSound(X_AudioImplementationShared& shared,
                                                 X_AudioMessage_Play3DSound& message)
{
    shared.resolve3DSound(message);
}

void X_AudioImplementationShared::prepareFloating3DSound(X_AudioImplementationShared& shared,
                                                         X_AudioMessage_PlayFloating3DSound& message)
{
    shared.resolve3DSound(message);
}

void X_AudioImplementationShared::prepareMusic(X_AudioImplementationShared& shared, X_AudioMessage_PlayMusic& message)
{
    shared.checkMusic(message);
    // checkMusic has already thrown if a non-empty name had no container, so m_music can be
    // dereferenced. An empty name stores null.
    message.setMusic(message.getMusicName()[0] != '\0' ? shared.m_music->find(message.getMusicName()) : nullptr);
}

// Read at each shouldPlay2DSound call, so a change affects later decisions and does not stop
// sounds already playing.
void X_AudioImplementationShared::setParentalLock2D(bool on)
{
    sm_parentalLock2D = on;
}

void X_AudioImplementationShared::setParentalLock3D(bool on)
{
    sm_parentalLock3D = on;
}

bool X_AudioImplementationShared::isParentalLock2D()
{
    return sm_parentalLock2D;
}

bool X_AudioImplementationShared::isParentalLock3D()
{
    return sm_parentalLock3D;
}
