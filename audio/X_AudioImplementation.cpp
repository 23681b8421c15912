/*
 * Gives each audio its own listener and list of floating sounds, while the sound factories, the
 * global volumes and the debug flag are common to the whole program. The first audio to initialise
 * builds the factories and reads the volumes from the profile; the last one to go writes the
 * volumes back and drops the factories. Sounds come from the shared factories and are attached to
 * the listener of the audio that asked. Floating sounds are then polled by update(), which
 * releases the finished ones, and can be saved to and restored from a memory file.
 */
#include "audio/X_AudioImplementation.h"

#include "audio/X_AudioException.h"
#include "audio/X_AudioImplementationShared.h"
#include "audio/X_AudioStateChunk.h"
#include "audio/X_SavedSound.h"
#include "audio/X_Sound.h"
#include "audio/X_SoundOmniList.h"
#include "messages/X_Dump.h"
#include "messages/X_ObjectIDImplementation.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "shareddb/X_SharedDBSound.h"

#include "M_Matrix3Template.h"
#include "M_Vector3Template.h"
#include "O_System.h"
#include "S_Listener.h"

#include <afxwin.h>

#include <cmath>

namespace {
constexpr const char* kEffectsVolume = "Effects Volume";
constexpr const char* kMusicVolume = "Music Volume";

// A stored volume in ten-thousandths. A missing value keeps the current one; one out of range plays at full
// volume rather than silently.
float storedVolume(const char* name, float current)
{
    const int fallback = static_cast<int>(current * 10000.0f);
    CWinApp* app = AfxGetApp();
    const int value =
        app ? static_cast<int>(app->GetProfileInt(X_AudioImplementation::kSettingsSection, name, fallback)) : fallback;
    const float volume = static_cast<float>(value) * 0.0001f;
    return volume < 0.0f || volume > 1.0f ? 1.0f : volume;
}

// One kind of factory: the title, each factory's lines and the totals.
template <class T>
void dumpKind(const char* title, const char* header, const X_AudioImplementationShared::FactoryMap<T>* factories)
{
    // The title and totals go to the dump and the column header to the verbose log. Without a
    // factory map the totals are printed as zeros.
    X_Dump::printf("%s", title);
    X_Dump::printf("=====================\n");
    Sys.verbose("\n%s", title);
    Sys.verbose("=====================\n");
    Sys.verbose("%s", header);
    int used = 0;
    int total = 0;
    int entries = 0;
    if (factories) {
        for (const auto& [sound, factory] : *factories) {
            factory->dump(used, total, entries);
        }
    }
    X_Dump::printf("    %3i/%3i - Total %i entries\n", used, total, entries);
    X_Dump::printf("\n");
}

// Rounds to ten-thousandths, the unit storedVolume() reads back: 0.25 is written as 2500.
void storeVolume(const char* name, float volume)
{
    if (CWinApp* app = AfxGetApp()) {
        app->WriteProfileInt(X_AudioImplementation::kSettingsSection, name,
                             static_cast<int>(std::lround(volume * 10000.0f)));
    }
}
} // namespace

// State common to the audios. The shared factories exist while at least one audio is initialised;
// the volumes outlive them and serve as the fallback when a later audio loads the profile.
struct X_AudioImplementation::ClassState
{
    // The pools first: built before this state, they are destroyed after it, so that an audio that goes during the
    // program's exit (one a static object owns) still finds them.
    ClassState()
    {
        X_SoundFactory<X_Sound>::getPools();
        X_SoundFactory<X_SoundOmni>::getPools();
    }

    int instances = 0;
    std::unique_ptr<X_AudioImplementationShared> shared;
    float musicVolume = X_AudioImplementation::kDefaultGlobalMusicVolume;
    float effectsVolume = X_AudioImplementation::kDefaultGlobalEffectsVolume;
    bool draw3DSounds = false;
};

X_AudioImplementation::ClassState& X_AudioImplementation::classState()
{
    // Built on the first call, so it is ready even for an audio constructed during static
    // initialisation.
    static ClassState state;
    return state;
}

// If init() throws, the destructor does not run, which is why init() undoes its own steps.
X_AudioImplementation::X_AudioImplementation(X_SharedDBSoundCategoryContainer* soundCategories,
                                             X_SharedDBMusicContainer* music)
{
    init(soundCategories, music);
}

X_AudioImplementation::~X_AudioImplementation()
{
    deinit();
}

void X_AudioImplementation::init(X_SharedDBSoundCategoryContainer* soundCategories, X_SharedDBMusicContainer* music)
{
    // Makes a repeated init() start afresh. If this was the only audio, its volumes are saved and
    // the factories rebuilt from the new containers.
    deinit();
    ClassState& state = classState();
    bool counted = false;
    try {
        m_id = X_ObjectIDImplementation<X_AudioImplementation>::instance().allocateID(this);
        const M_Vector3Template<float> origin(0.0f, 0.0f, 0.0f);
        m_listener = std::make_unique<S_Listener>(origin, M_Matrix3Template<float>::identity(), origin, 1.0f, 1.0f);
        // The containers matter only to the first audio; later ones use the factories that already
        // exist.
        if (state.instances == 0) {
            state.shared = std::make_unique<X_AudioImplementationShared>(soundCategories, music);
        }
        ++state.instances;
        counted = true;
        // Later audios must not reload, or the stored volumes would replace those changed since
        // the first one started.
        if (state.instances == 1) {
            loadVolumes();
        }
        // Set last: until then getShared() returns null and deinit() does nothing, so a failure is
        // undone by the handler below alone.
        m_initialised = true;
    } catch (...) {
        // Undone without saving: the volumes were never read, and writing them would lose the stored ones.
        if (counted && --state.instances == 0) {
            state.shared.reset();
        }
        reset();
        throw;
    }
}

// Can be called repeatedly, since a second call finds the flag cleared. With two audios the first
// call lowers the count from 2 to 1 and keeps the factories; the second saves the volumes and
// drops them.
void X_AudioImplementation::deinit()
{
    if (!m_initialised) {
        return;
    }
    // The sounds go first, while the listener they are attached to and the factories they came
    // from still exist.
    releaseAllSounds();
    ClassState& state = classState();
    if (--state.instances == 0) {
        saveVolumes();
        state.shared.reset();
    }
    reset();
}

void X_AudioImplementation::reset()
{
    m_listener.reset();
    if (m_id.isValid()) {
        X_ObjectIDImplementation<X_AudioImplementation>::instance().freeID(m_id);
    }
    // Clearing the identifier keeps a second reset() from freeing it again.
    m_id = X_ObjectID();
    m_initialised = false;
}

X_SharedDBSoundCategoryContainer* X_AudioImplementation::getSoundCategories() const
{
    return getShared() ? getShared()->getSoundCategories() : nullptr;
}

// Requires an initialised audio, as do the other calls here that use getShared() without testing
// it.
bool X_AudioImplementation::shouldPlay3DSound(const X_AudioMessage_PlaySound& message)
{
    return getShared()->shouldPlay3DSound(message);
}

bool X_AudioImplementation::shouldPlay2DSound(const X_AudioMessage_PlaySound& message)
{
    return getShared()->shouldPlay2DSound(message);
}

// The factories serve all audios, so the sound must be tied to this one's listener here. It is not
// added to the floating sounds; that takes a call to addFloatingSound().
X_SoundOmni* X_AudioImplementation::create3DSound(const X_AudioMessage_PlaySound& message)
{
    X_SoundOmni* sound = getShared()->create3DSound(message);
    sound->attach(m_listener.get());
    return sound;
}

X_Sound* X_AudioImplementation::create2DSound(const X_AudioMessage_PlaySound& message)
{
    X_Sound* sound = getShared()->create2DSound(message);
    sound->attach(m_listener.get());
    return sound;
}

void X_AudioImplementation::releaseUnusedFactories()
{
    if (X_AudioImplementationShared* shared = getShared()) {
        shared->releaseUnusedFactories();
    }
}

void X_AudioImplementation::keepAllFactories()
{
    if (X_AudioImplementationShared* shared = getShared()) {
        shared->keepAllFactories();
    }
}

bool X_AudioImplementation::checkSound(const X_AudioMessage_PlaySound& message)
{
    return getShared()->checkSound(message);
}

const X_SharedDBSoundVariant* X_AudioImplementation::getSoundVariant(const X_AudioMessage_PlaySound& message)
{
    return getShared()->getSoundVariant(message);
}

// Affects this audio's listener only, unlike setGlobalEffectsVolume().
void X_AudioImplementation::setEffectsVolume(float volume)
{
    m_listener->setEffectsVolume(volume);
}

float X_AudioImplementation::getEffectsVolume() const
{
    return m_listener->getEffectsVolume();
}

// Looks for a floating sound with the same variant and the same owner. A null owner is turned away
// because restored sounds have none, and would otherwise match one another's requests.
X_SoundOmni* X_AudioImplementation::findPlaying3DSound(const X_Receiver3DSound* owner,
                                                       const X_AudioMessage_PlaySound& message)
{
    const X_SharedDBSoundVariant* variant = getSoundVariant(message);
    if (!variant || !owner) {
        return nullptr;
    }
    return X_SoundOmniList::findPlaying(m_floatingSounds, *variant,
                                        [owner](const X_SoundOmni& sound) { return sound.getOwner() == owner; });
}

// Returns the number of floating sounds including the new one.
int X_AudioImplementation::addFloatingSound(X_SoundOmni* sound)
{
    m_floatingSounds.pushFront(&m_floatingSounds, sound);
    return m_floatingSounds.getChildCount();
}

void X_AudioImplementation::update(bool)
{
    for (X_SoundOmni* sound = m_floatingSounds.getFirstChild(); sound;) {
        // Fetched before the sound may be released, because the sound cannot be asked for its
        // neighbour afterwards.
        X_SoundOmni* next = sound->getNextSibling();
        sound->updateAudibility();
        if (getDraw3DSounds()) {
            if (X_LevelRuntimeRoom* room = sound->getRoom()) {
                // The qualified call picks the position of that base class, whatever the sound's
                // own classes declare.
                room->addDebugSphere(sound->X_LevelRuntimeObjectBase::getPosition(), sound->getRadius(), m_debugColour);
            }
        }
        if (!sound->isSoundPlaying()) {
            sound->release();
        }
        sound = next;
    }
}

bool X_AudioImplementation::noSoundSeenLastFrame() const
{
    return X_SoundOmniList::noneSeenLastFrame(m_floatingSounds);
}

// The counter rises once per call, however many sounds there are. The loop relies on release()
// taking the sound out of the list; otherwise it would not end.
void X_AudioImplementation::releaseAllSounds()
{
    ++m_soundReleases;
    while (X_SoundOmni* sound = m_floatingSounds.getFirstChild()) {
        sound->release();
    }
}

void X_AudioImplementation::saveSounds(O_MemoryFile& file, const X_SoundOmniContainer& sounds) const
{
    X_SavedSound::write(file, sounds);
}

// Replaces the content of the container by the saved sounds. The records are all read before the
// old sounds are released, so an exception while reading leaves those in place. Without shared
// factories the old sounds still go, but none are created.
void X_AudioImplementation::loadSounds(O_MemoryFile& file, X_SoundOmniContainer& sounds,
                                       X_LevelRuntimeRoomContainer* rooms,
                                       const std::function<bool(const std::os&)>& partKnown)
{
    X_AudioImplementationShared* shared = getShared();
    const std::vector<X_SavedSound> saved =
        X_SavedSound::read(file, rooms, shared ? getSoundCategories() : nullptr, partKnown);
    // Remembered because the loop below jumps back into the records to load each sound's object
    // part.
    const unsigned end = file.getPosition();
    while (X_SoundOmni* sound = sounds.getFirstChild()) {
        sound->release();
    }
    for (const X_SavedSound& s : saved) {
        const X_SharedDBSoundCategory* category = shared ? getSoundCategories()->find(s.category) : nullptr;
        const X_SharedDBSound* entry = category ? category->getSoundContainer()->find(s.name) : nullptr;
        if (!entry) {
            continue; // the database no longer has it
        }
        X_SoundOmni* sound =
            shared->enter3DFactory(*entry, category->getName()).getSound(s.material.c_str(), s.fileIndex);
        sound->attach(m_listener.get());
        if (rooms) {
            // Seeks relative to the current position; the casts allow a step backwards. From
            // position 500 to an object at 320 the step is -180.
            file.seek(static_cast<int>(s.objectAt) - static_cast<int>(file.getPosition()), O_MemoryFile::kSeekCurrent);
            sound->X_LevelRuntimeSphereObjectBase::load(file, *rooms);
        }
        // A pointer cannot be restored from a file, so the sound keeps only the object's name and
        // the attachment.
        sound->setOwner(nullptr);
        sound->setObjectName(s.objectName.c_str());
        sound->setAttachment(s.attachment);
        // Adding at the front leaves the list in the reverse order of the records.
        sounds.pushFront(&sounds, sound);
        // The frequency and start position are set before play(), so the sound resumes where it
        // was saved.
        sound->setFrequency(s.frequency);
        sound->setPlayStart(s.position);
        sound->getEngineObject(false);
        sound->play();
    }
    // Returns behind the last record, so the caller can go on reading there.
    file.seek(static_cast<int>(end) - static_cast<int>(file.getPosition()), O_MemoryFile::kSeekCurrent);
}

// Null for an uninitialised audio even while others keep the factories alive.
X_AudioImplementationShared* X_AudioImplementation::getShared() const
{
    return m_initialised ? classState().shared.get() : nullptr;
}

X_SharedDBMusicContainer* X_AudioImplementation::getMusicContainer() const
{
    return getShared() ? getShared()->getMusicContainer() : nullptr;
}

bool X_AudioImplementation::checkMusic(const X_AudioMessage_PlayMusic& message)
{
    return getShared()->checkMusic(message);
}

void X_AudioImplementation::setMusicVolume(float volume)
{
    m_listener->setMusicVolume(volume);
}

float X_AudioImplementation::getMusicVolume() const
{
    return m_listener->getMusicVolume();
}

void X_AudioImplementation::save(O_MemoryFile& file) const
{
    file.createChunk(audio_state::kChunk, audio_state::kVersion);
    saveSounds(file, m_floatingSounds);
    file.closeChunk();
}

void X_AudioImplementation::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms)
{
    audio_state::open(file, "audio");
    if (file.getBytesLeft() == 0) {
        // Written before floating sounds were saved: there were none.
        releaseAllSounds();
    } else {
        // A floating sound has no owner left whose parts it could be asked about.
        loadSounds(file, m_floatingSounds, rooms, nullptr);
    }
    // Leaves the chunk at its end, however much of it was read.
    file.skipChunk();
}

// Also works on an uninitialised audio, which prints empty tables.
void X_AudioImplementation::dumpFactories() const
{
    const X_AudioImplementationShared* shared = getShared();
    dumpKind<X_Sound>("X_SoundFactory2D dump\n", "Sort,Name,Material,Alloc,Total,PreCacheDelta,Filename\n",
                      shared ? &shared->get2DFactories() : nullptr);
    dumpKind<X_SoundOmni>("X_SoundFactory3D dump\n", "SortByThis,Name,Material,Alloc,Total,PreCacheDelta,Filename\n",
                          shared ? &shared->get3DFactories() : nullptr);
    X_Dump::printf("\n");
    Sys.verbose("\n");
}

// This and the calls down to unmute() act on this audio's own listener, which exists only between
// init() and deinit().
void X_AudioImplementation::resume()
{
    m_listener->resume();
}

void X_AudioImplementation::stop()
{
    m_listener->stop();
}

void X_AudioImplementation::pause(bool flag)
{
    m_listener->pause(flag);
}

void X_AudioImplementation::mute()
{
    m_listener->mute();
}

void X_AudioImplementation::unmute()
{
    m_listener->unmute();
}

// The current volumes are the fallback, so a profile without entries changes them by no more than
// the rounding to ten-thousandths.
void X_AudioImplementation::loadVolumes()
{
    setGlobalEffectsVolume(storedVolume(kEffectsVolume, getGlobalEffectsVolume()));
    setGlobalMusicVolume(storedVolume(kMusicVolume, getGlobalMusicVolume()));
}

void X_AudioImplementation::saveVolumes()
{
    storeVolume(kEffectsVolume, getGlobalEffectsVolume());
    storeVolume(kMusicVolume, getGlobalMusicVolume());
}

// Does not touch the profile; the defaults are written when the last audio goes.
void X_AudioImplementation::setDefaultVolumes()
{
    setGlobalEffectsVolume(kDefaultGlobalEffectsVolume);
    setGlobalMusicVolume(kDefaultGlobalMusicVolume);
}

// Keeps two copies in step: the class state feeds the getter and saveVolumes(), the engine's copy
// the listeners. Setting the engine's alone would lose the change on saving.
void X_AudioImplementation::setGlobalEffectsVolume(float volume)
{
    classState().effectsVolume = volume;
    S_Listener::setGlobalEffectsVolume(volume);
}

float X_AudioImplementation::getGlobalEffectsVolume()
{
    return classState().effectsVolume;
}

void X_AudioImplementation::setGlobalMusicVolume(float volume)
{
    classState().musicVolume = volume;
    S_Listener::setGlobalMusicVolume(volume);
}

float X_AudioImplementation::getGlobalMusicVolume()
{
    return classState().musicVolume;
}

// One flag for all audios, read in update() for each floating sound, so a change shows at the next
// update.
void X_AudioImplementation::setDraw3DSounds(bool on)
{
    classState().draw3DSounds = on;
}

bool X_AudioImplementation::getDraw3DSounds()
{
    return classState().draw3DSounds;
}

// Counts initialised audios, not constructed ones: deinit() lowers it before the object is
// destroyed.
int X_AudioImplementation::getInstanceCount()
{
    return classState().instances;
}
