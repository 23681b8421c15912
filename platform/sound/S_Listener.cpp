/*
 * Carries out listener calls by taking the library's mutex and then touching one of three places:
 * the listener's own transform fields, the group it shares with its copies, or the library's
 * settings. Setters of volumes, frequencies, pause and mute only store a value in the group; no
 * attached sound is visited. The mutex is a plain std::mutex and cannot be taken twice by one
 * thread, so code holding the lock must use the library's Locked methods and not another public
 * call of this class.
 */
#include "S_Listener.h"

#include "S_Library.h"
#include "S_Sound.h"

namespace {

using Lock = std::lock_guard<std::mutex>;

// Going through get() builds the library on first use, so the static calls also work before a
// listener exists.
std::mutex& libraryMutex()
{
    return S_Library::get().mutex();
}

} // namespace

S_Listener::S_Listener(const M_Vector3Template<float>& position, const M_Matrix3Template<float>& orientation,
                       const M_Vector3Template<float>& /*velocity*/, float distanceScale, float dopplerFactor)
    : m_group(std::make_shared<S_ListenerGroup>()), m_own(orientation, position), m_distanceScale(distanceScale),
      m_dopplerFactor(dopplerFactor)
{
    // Touching the library here makes its construction finish before this listener's. Statics are
    // destroyed in reverse order, so a static listener's destructor still finds the mutex it
    // locks.
    S_Library::get();
}

S_Listener::S_Listener(const S_Listener& other)
{
    // The members are assigned in the body because an initializer list would read the other
    // listener before the lock is held.
    Lock lock(libraryMutex());
    m_group = other.m_group;
    m_own = other.m_own;
    m_offset = other.m_offset;
    m_distanceScale = other.m_distanceScale;
    m_dopplerFactor = other.m_dopplerFactor;
}

// The group's sounds point back to it with raw pointers, so they must be detached before the last
// shared pointer goes.
S_Listener::~S_Listener()
{
    Lock lock(libraryMutex());
    S_Library& library = S_Library::get();
    library.forgetListenerLocked(this);
    // This listener's own reference still counts here. With an original and one copy, the first
    // destructor sees 2 and leaves the sounds attached; the second sees 1 and detaches them.
    if (m_group.use_count() == 1)
        library.detachGroupLocked(*m_group);
}

void S_Listener::attachTo(P_BaseObject* object)
{
    Lock lock(libraryMutex());
    m_followed = object;
}

void S_Listener::detach()
{
    Lock lock(libraryMutex());
    m_followed = nullptr;
}

P_BaseObject* S_Listener::getAttachedObject() const
{
    Lock lock(libraryMutex());
    return m_followed;
}

void S_Listener::setOffset(const M_Matrix4x3Template<float>& offset)
{
    Lock lock(libraryMutex());
    m_offset = offset;
}

void S_Listener::setActive()
{
    Lock lock(libraryMutex());
    S_Library::get().setActiveLocked(this);
}

bool S_Listener::isActive() const
{
    Lock lock(libraryMutex());
    // Compares addresses, so a copy of the active listener reports false although it shares the
    // group.
    return S_Library::get().getActiveLocked() == this;
}

void S_Listener::set2DSoundFrequency(float factor)
{
    Lock lock(libraryMutex());
    m_group->frequency2D = factor;
}

void S_Listener::set3DSoundFrequency(float factor)
{
    Lock lock(libraryMutex());
    m_group->frequency3D = factor;
}

void S_Listener::setMusicFrequency(float factor)
{
    Lock lock(libraryMutex());
    m_group->frequencyMusic = factor;
}

void S_Listener::setMusicVolume(float volume)
{
    Lock lock(libraryMutex());
    m_group->musicVolume = volume;
}

float S_Listener::getMusicVolume() const
{
    Lock lock(libraryMutex());
    return m_group->musicVolume;
}

void S_Listener::setEffectsVolume(float volume)
{
    Lock lock(libraryMutex());
    m_group->effectsVolume = volume;
}

float S_Listener::getEffectsVolume() const
{
    Lock lock(libraryMutex());
    return m_group->effectsVolume;
}

// Pause is a flag and not a count: after two pauses one resume is enough. It is kept apart from
// mute, so resuming does not unmute.
void S_Listener::pause(bool /*flag*/)
{
    Lock lock(libraryMutex());
    m_group->paused = true;
}

void S_Listener::resume()
{
    Lock lock(libraryMutex());
    m_group->paused = false;
}

void S_Listener::stop()
{
    Lock lock(libraryMutex());
    S_Library::get().stopGroupLocked(*m_group);
}

void S_Listener::mute()
{
    Lock lock(libraryMutex());
    m_group->muted = true;
}

void S_Listener::unmute()
{
    Lock lock(libraryMutex());
    m_group->muted = false;
}

void S_Listener::setUpdateMechanism(int mechanism)
{
    Lock lock(libraryMutex());
    S_Library::get().updateMechanism = mechanism;
}

void S_Listener::setUpdateInterval(float seconds)
{
    Lock lock(libraryMutex());
    S_Library::get().setUpdateIntervalLocked(seconds);
}

void S_Listener::setThreadPriority(int priority)
{
    Lock lock(libraryMutex());
    S_Library::get().threadPriority = priority;
}

void S_Listener::setProperties(int channels, int samplesPerSecond, int /*speakerSetting*/, S_Device* device,
                               void* /*window*/)
{
    // No lock is taken here, since this library method lacks the Locked suffix. Reopening involves
    // stopping the update thread, which needs the mutex to finish its pass, so waiting for it with
    // the mutex held could deadlock.
    S_Library::get().setProperties(channels, samplesPerSecond, device);
}

void S_Listener::releaseProperties()
{
    S_Library::get().releaseProperties();
}

S_Device* S_Listener::getFirstDevice()
{
    Lock lock(libraryMutex());
    return S_Library::get().firstDeviceLocked();
}

// The place in the list is kept by the library and not by the caller, so two enumerations cannot
// be interleaved.
S_Device* S_Listener::getNextDevice()
{
    Lock lock(libraryMutex());
    return S_Library::get().nextDeviceLocked();
}

void S_Listener::update()
{
    Lock lock(libraryMutex());
    S_Library::get().updateLocked();
}

void S_Listener::advance(float seconds)
{
    Lock lock(libraryMutex());
    // The mixing runs under the lock, so other threads' sound calls wait until it is done.
    S_Library::get().advanceLocked(seconds);
}

void S_Listener::setProgramFocus()
{
    Lock lock(libraryMutex());
    S_Library::get().outputSilenced = false;
}

void S_Listener::killProgramFocus(bool silence)
{
    Lock lock(libraryMutex());
    // Stores the argument as it is: passing false also lifts a silence set by an earlier call.
    S_Library::get().outputSilenced = silence;
}

void S_Listener::setGlobalEffectsVolume(float volume)
{
    Lock lock(libraryMutex());
    S_Library::get().globalEffectsVolume = volume;
}

float S_Listener::getGlobalEffectsVolume()
{
    Lock lock(libraryMutex());
    return S_Library::get().globalEffectsVolume;
}

void S_Listener::setGlobalMusicVolume(float volume)
{
    Lock lock(libraryMutex());
    S_Library::get().globalMusicVolume = volume;
}

float S_Listener::getGlobalMusicVolume()
{
    Lock lock(libraryMutex());
    return S_Library::get().globalMusicVolume;
}

int S_Listener::getChannelCount()
{
    Lock lock(libraryMutex());
    return S_Library::get().getChannelCountLocked();
}

S_Sound* S_Listener::getSoundOnChannel(int channel)
{
    Lock lock(libraryMutex());
    return S_Library::get().getSoundOnChannelLocked(channel);
}
