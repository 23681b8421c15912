/*
 * Keeps the life cycle and settings of one sound instance, whose constructed state is simply
 * whether it holds sample data. Both forms of construct first destruct what was there, then fill
 * the fields and register the sound with the library; destruct undoes this in turn. Play and
 * restart only prepare the position and set the playing flag, and the mixer advances the sound
 * from there. Public methods lock the library's mutex once and leave shared work to the Locked
 * helpers, because the mutex cannot be taken again by the thread holding it.
 */
#include "S_Sound.h"

#include "S_Library.h"
#include "S_SoundData.h"

#include <algorithm>

namespace {

using Lock = std::lock_guard<std::mutex>;

} // namespace

S_Sound::S_Sound()
{
    S_Library::get(); // the library outlives every sound
}

S_Sound::~S_Sound()
{
    // The library and the group hold raw pointers to this sound; removing them under the lock
    // keeps the update thread from mixing it while it goes.
    Lock lock(S_Library::get().mutex());
    destructLocked();
}

// Loading comes before any change, so if it throws, the sound keeps the state it had. Only volume,
// frequency, priority and flags come from the arguments; a repeat count set before a first
// construct stays, while constructing over an earlier sound resets it to 1.
void S_Sound::construct(const char* file, unsigned flags, float volume, float frequency, S_Listener* listener,
                        float priority)
{
    // Decoding happens outside the lock: the update thread keeps mixing meanwhile.
    std::shared_ptr<const S_SoundData> data = S_loadSoundData(file, (flags & STREAM) != 0);
    Lock lock(S_Library::get().mutex());
    destructLocked();
    m_fileName = file;
    m_flags = flags;
    m_data = std::move(data);
    m_volume = volume;
    m_frequency = frequency;
    m_priority = priority;
    S_Library::get().addSoundLocked(this);
    attachLocked(S_Library::groupOf(listener));
}

void S_Sound::construct(const S_Sound& other)
{
    Lock lock(S_Library::get().mutex());
    constructLocked(other);
}

void S_Sound::constructLocked(const S_Sound& other)
{
    // Destructing first would wipe the very data to be copied.
    if (&other == this)
        return;
    // An unconstructed source therefore leaves this sound unconstructed too, whatever it held
    // before.
    destructLocked();
    if (!other.m_data)
        return;
    m_fileName = other.m_fileName;
    m_flags = other.m_flags;
    // Only the samples are shared. The stream reader is not copied, so a streamed copy opens its
    // own on its first play; the play start is not taken over either.
    m_data = other.m_data;
    m_volume = other.m_volume;
    m_frequency = other.m_frequency;
    m_priority = other.m_priority;
    m_repeatCount = other.m_repeatCount;
    m_listenerFrequencyAffects = other.m_listenerFrequencyAffects;
    m_audible = other.m_audible;
    m_id = other.m_id;
    m_positioned = other.m_positioned;
    m_hotspot = other.m_hotspot;
    m_falloff = other.m_falloff;
    m_worldPosition = other.m_worldPosition;
    S_Library::get().addSoundLocked(this);
}

void S_Sound::destruct()
{
    Lock lock(S_Library::get().mutex());
    destructLocked();
}

void S_Sound::destructLocked()
{
    // Makes a repeated destruct harmless, and leaves settings made before the first construct
    // untouched.
    if (!m_data)
        return;
    attachLocked(nullptr);
    S_Library::get().removeSoundLocked(this);
    m_stream.reset();
    m_data.reset();
    m_fileName.clear();
    m_flags = 0;
    m_volume = 1.0f;
    m_frequency = 1.0f;
    m_priority = 0.0f;
    m_repeatCount = 1;
    m_listenerFrequencyAffects = true;
    m_audible = true;
    m_id = 0;
    m_playStart = 0;
    m_playing = false;
    m_position = 0.0;
    m_passesDone = 0;
    m_internalPriority = 0.0f;
    m_channel = -1;
}

bool S_Sound::isConstructed() const
{
    Lock lock(S_Library::get().mutex());
    return m_data != nullptr;
}

void S_Sound::attach(S_Listener* listener)
{
    Lock lock(S_Library::get().mutex());
    // An unconstructed sound must not join a group: destructLocked returns early without data and
    // would leave the group pointing at a dead sound.
    if (m_data)
        attachLocked(S_Library::groupOf(listener));
}

void S_Sound::attachLocked(S_ListenerGroup* group)
{
    // Keeps a sound from being listed twice in a group. Moving it from a listener to that
    // listener's copy also ends here, since both share one group.
    if (group == m_group)
        return;
    if (m_group)
        std::erase(m_group->sounds, this);
    m_group = group;
    if (m_group)
        m_group->sounds.push_back(this);
}

void S_Sound::setVolume(float volume)
{
    Lock lock(S_Library::get().mutex());
    m_volume = volume;
}

float S_Sound::getVolume() const
{
    Lock lock(S_Library::get().mutex());
    return m_volume;
}

int S_Sound::getSamplesPerSecond() const
{
    Lock lock(S_Library::get().mutex());
    // An unconstructed sound has no rate and reports 0.
    return m_data ? m_data->samplesPerSecond : 0;
}

void S_Sound::setFrequency(float factor)
{
    Lock lock(S_Library::get().mutex());
    m_frequency = factor;
}

float S_Sound::getFrequency() const
{
    Lock lock(S_Library::get().mutex());
    return m_frequency;
}

void S_Sound::setRepeatCount(std::uint32_t count)
{
    Lock lock(S_Library::get().mutex());
    m_repeatCount = count;
}

void S_Sound::setListenerFrequencyAffects(bool affects)
{
    Lock lock(S_Library::get().mutex());
    m_listenerFrequencyAffects = affects;
}

void S_Sound::setPriority(float priority)
{
    Lock lock(S_Library::get().mutex());
    m_priority = priority;
}

float S_Sound::getInternalPriority() const
{
    Lock lock(S_Library::get().mutex());
    return m_internalPriority;
}

void S_Sound::setPlayStart(std::uint32_t frame)
{
    Lock lock(S_Library::get().mutex());
    m_playStart = frame;
}

std::uint32_t S_Sound::getPlayingPosition() const
{
    Lock lock(S_Library::get().mutex());
    // The position is fractional because sounds advance at varying rates; the cast drops the
    // fraction, so 1234.75 reads as 1234.
    return static_cast<std::uint32_t>(m_position);
}

void S_Sound::setAudibility(bool audible)
{
    Lock lock(S_Library::get().mutex());
    m_audible = audible;
}

void S_Sound::setID(std::uint32_t id)
{
    Lock lock(S_Library::get().mutex());
    m_id = id;
}

std::uint32_t S_Sound::getID() const
{
    Lock lock(S_Library::get().mutex());
    return m_id;
}

void S_Sound::play()
{
    Lock lock(S_Library::get().mutex());
    if (!m_data || m_playing || m_data->frameCount == 0)
        return;
    // The reader is opened at the first play and kept through stop, so later plays reuse it. If it
    // cannot be opened, the sound stays stopped.
    if (m_data->streamed && !m_stream && !(m_stream = S_StreamReader::open(*m_data)))
        return;
    // A start at or past the end falls back to the beginning: with 400 frames, a play start of 399
    // is used but 400 gives 0.
    m_position = m_playStart < m_data->frameCount ? m_playStart : 0;
    m_passesDone = 0;
    m_playing = true;
    // Takes the world position now, so the first mix does not use an old place. It reads the
    // engine object, which ties play to the main thread.
    S_Library::get().sampleSoundLocked(*this);
}

void S_Sound::stop()
{
    Lock lock(S_Library::get().mutex());
    m_playing = false;
    // Rewinds to 0 and not to the play start, which applies again at the next play.
    m_position = 0.0;
    m_passesDone = 0;
}

bool S_Sound::isSoundPlaying() const
{
    Lock lock(S_Library::get().mutex());
    return m_playing;
}

// Unlike play, this also rewinds a sound that is already playing, and it ignores the play start.
bool S_Sound::restart()
{
    Lock lock(S_Library::get().mutex());
    if (!m_data || m_data->frameCount == 0)
        return false;
    if (m_data->streamed && !m_stream && !(m_stream = S_StreamReader::open(*m_data)))
        return false;
    m_position = 0.0;
    m_passesDone = 0;
    m_playing = true;
    S_Library::get().sampleSoundLocked(*this);
    return true;
}

const char* S_Sound::getFileName() const
{
    Lock lock(S_Library::get().mutex());
    return m_fileName.c_str();
}
