/*
 * Mixes the playing sounds into one interleaved stereo float stream and queues it on an SDL audio
 * device. After setProperties, either the library's own thread or the frame-paced advanceLocked
 * works out how many frames are due, and both leave the mixing to mixLocked, which hands out the
 * channels anew for each block. World positions are sampled apart from that, in updateLocked, so
 * the mixer works from the last samples. One mutex guards the shared state: methods ending in
 * Locked expect the caller to hold it, and m_wake serves both the thread and those who wait for
 * its passes.
 */
#include "S_Library.h"

#include "O_System.h"
#include "P_BaseObject.h"
#include "S_Sound.h"
#include "S_SoundData.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Sounds compete for channels and change gains at most this often, whatever the caller mixes at once.
constexpr int kMixBlock = 256;
// The real output is kept this many update intervals ahead of what it plays.
constexpr float kQueuedIntervals = 3.0f;
// Seconds of sound queued at most on the output under the frame-paced mechanism.
constexpr int kLongestAdvanceQueue = 8;
constexpr float kHalfPi = 1.5707963267948966f;

// The steady clock does not jump when the system time is set, so the difference of two readings is
// never negative.
std::int64_t nowMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

float clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Full gain up to the hotspot, then a straight line down to silence at the falloff: with 10 and
// 30, a distance of 20 gives 0.5. The two early returns also cover a falloff equal to or below the
// hotspot, so the division never meets a zero span.
float distanceGain(float distance, float hotspot, float falloff)
{
    if (distance <= hotspot)
        return 1.0f;
    if (distance >= falloff)
        return 0.0f;
    return (falloff - distance) / (falloff - hotspot);
}

} // namespace

S_Library& S_Library::get()
{
    static S_Library library;
    return library;
}

S_Library::~S_Library()
{
    // The thread must be joined before its std::thread member is destroyed, as destroying a
    // joinable one ends the program.
    releaseProperties();
}

// The list holds plain pointers and does not check for duplicates: a sound added twice would be
// mixed and advanced twice per block.
void S_Library::addSoundLocked(S_Sound* sound)
{
    m_sounds.push_back(sound);
}

void S_Library::removeSoundLocked(S_Sound* sound)
{
    // Both the list and the channel table point at the sound, so this has to run before the sound
    // is destroyed; otherwise the next mixing pass would follow a dangling pointer.
    std::erase(m_sounds, sound);
    for (S_Sound*& channel : m_channels)
        if (channel == sound)
            channel = nullptr;
}

void S_Library::detachGroupLocked(S_ListenerGroup& group)
{
    // The link runs both ways, so both ends are cut. The sounds go on playing, now with neutral
    // group volumes and frequency factors.
    for (S_Sound* sound : group.sounds)
        sound->m_group = nullptr;
    group.sounds.clear();
}

void S_Library::stopGroupLocked(S_ListenerGroup& group)
{
    // The sounds are rewound but stay in the group. Their channels are given up in the next
    // assignChannelsLocked, which drops sounds that are not playing.
    for (S_Sound* sound : group.sounds) {
        sound->m_playing = false;
        sound->m_position = 0.0;
        sound->m_passesDone = 0;
    }
}

void S_Library::forgetListenerLocked(const S_Listener* listener)
{
    // m_ear keeps its last value, so positioned sounds are still heard from where the listener
    // last was.
    if (m_active == listener)
        m_active = nullptr;
}

void S_Library::setActiveLocked(const S_Listener* listener)
{
    m_active = listener;
    // Sampled at once, so the next mixed block uses the new ear without waiting for an
    // updateLocked.
    sampleActiveListenerLocked();
}

void S_Library::sampleActiveListenerLocked()
{
    if (!m_active)
        return;
    // The ear: the offset first, then the followed object's world transform (or the listener's own).
    const M_Matrix4x3Template<float>& base =
        m_active->m_followed ? m_active->m_followed->objectToWorld() : m_active->m_own;
    m_ear.multiply(m_active->m_offset, base);
    m_distanceScale = m_active->m_distanceScale;
}

void S_Library::sampleSoundLocked(S_Sound& sound)
{
    if (sound.m_positioned)
        sound.m_worldPosition = sound.sampleWorldPosition();
}

// Takes the snapshot of ear and sound positions that prepareSoundLocked reads later. The mixing
// thread thus never touches the world's objects itself; between two calls the positions stand
// still. Sounds that are not playing are skipped.
void S_Library::updateLocked()
{
    sampleActiveListenerLocked();
    for (S_Sound* sound : m_sounds)
        if (sound->m_playing)
            sampleSoundLocked(*sound);
}

// Null stands both for a channel number out of range and for a channel with no sound on it.
S_Sound* S_Library::getSoundOnChannelLocked(int channel) const
{
    if (channel < 0 || channel >= static_cast<int>(m_channels.size()))
        return nullptr;
    return m_channels[static_cast<std::size_t>(channel)];
}

// Works out the gains, priority and step of one sound for the coming block. It runs for each
// block, so changed volumes, positions or frequencies take effect at the next block.
void S_Library::prepareSoundLocked(S_Sound& sound)
{
    const S_ListenerGroup* group = sound.m_group;
    const bool music = (sound.m_flags & S_Sound::MUSIC) != 0;
    float volume = sound.m_volume;
    volume *= music ? (group ? group->musicVolume : 1.0f) * globalMusicVolume
                    : (group ? group->effectsVolume : 1.0f) * globalEffectsVolume;
    if ((group && group->muted) || !sound.m_audible)
        volume = 0.0f;

    float left = 1.0f;
    float right = 1.0f;
    if (sound.m_positioned) {
        // m_ear.t is the ear's place in the world. The scale is applied to the distance before it
        // is compared with hotspot and falloff, so those two are in scaled units.
        const M_Vector3Template<float> toSound = sound.m_worldPosition - m_ear.t;
        const float distance = toSound.length() * m_distanceScale;
        volume *= distanceGain(distance, sound.m_hotspot, sound.m_falloff);
        // Equal-power pan along the ear's right axis (row 0 of its rotation).
        float pan = 0.0f;
        // A sound exactly at the ear has no direction; it stays in the middle and the division by
        // zero is avoided.
        if (distance > 0.0f)
            pan = std::clamp(toSound.dot(m_ear.R.row[0]) * m_distanceScale / distance, -1.0f, 1.0f);
        // Maps the pan from -1..1 to an angle of 0..pi/2. A pan of 0 gives pi/4 and about 0.707 on
        // both sides, so the squares of the two gains always add up to 1.
        const float angle = (pan + 1.0f) * 0.5f * kHalfPi;
        left = std::cos(angle);
        right = std::sin(angle);
    }
    // The volume is clamped after the distance gain: a volume of 2 at a distance gain of 0.5 still
    // plays at full level.
    sound.m_gainLeft = clamp01(volume) * left;
    sound.m_gainRight = clamp01(volume) * right;
    // Uses the volume before panning, so a sound's rank does not depend on its direction, while
    // distant or quiet sounds lose out to near ones.
    sound.m_internalPriority = sound.m_priority * clamp01(volume);

    float factor = sound.m_frequency;
    if (sound.m_listenerFrequencyAffects && group)
        factor *= music ? group->frequencyMusic : (sound.m_positioned ? group->frequency3D : group->frequency2D);
    // A factor of 0 (a pitch of 0 in the database) or worse would freeze the sound for ever: the file's own
    // rate is used instead.
    if (!(factor > 0.0f) || !std::isfinite(factor))
        factor = 1.0f;
    // Source frames per output frame: a 22050 Hz sound with factor 1 on a 44100 Hz output moves
    // 0.5 frames at a time.
    sound.m_step = static_cast<double>(sound.m_data->samplesPerSecond) * factor / m_rate;
}

void S_Library::assignChannelsLocked()
{
    std::vector<S_Sound*> candidates;
    for (S_Sound* sound : m_sounds) {
        // A sound of a paused group gives up its channel but keeps its position, as mixLocked
        // passes over it too.
        const bool held = sound->m_group && sound->m_group->paused;
        if (!sound->m_playing || held) {
            sound->m_channel = -1;
            continue;
        }
        prepareSoundLocked(*sound);
        // Sounds without any gain take no channel from audible ones. They still advance in
        // mixSoundLocked and can come in at the right place later.
        if (sound->m_gainLeft > 0.0f || sound->m_gainRight > 0.0f)
            candidates.push_back(sound);
        else
            sound->m_channel = -1;
    }
    // Highest internal priority first; a sound keeps its channel against equals, so channels do not flap.
    std::stable_sort(candidates.begin(), candidates.end(), [](const S_Sound* a, const S_Sound* b) {
        if (a->m_internalPriority != b->m_internalPriority)
            return a->m_internalPriority > b->m_internalPriority;
        // Among equals, the sound that already has a channel sorts first; the stable sort leaves
        // the rest in the order of m_sounds.
        return (a->m_channel >= 0) > (b->m_channel >= 0);
    });
    const std::size_t count = std::min(candidates.size(), m_channels.size());
    for (std::size_t i = count; i < candidates.size(); ++i)
        candidates[i]->m_channel = -1;
    // Slots of sounds that lost their channel above are emptied before new ones are placed, or the
    // search below could run out of free slots.
    for (S_Sound*& channel : m_channels)
        if (channel && channel->m_channel < 0)
            channel = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        S_Sound* sound = candidates[i];
        if (sound->m_channel >= 0 && m_channels[static_cast<std::size_t>(sound->m_channel)] == sound)
            continue;
        // A free slot is always found: at most as many sounds are placed as there are channels,
        // and each slot still taken belongs to one of them.
        const auto free = std::find(m_channels.begin(), m_channels.end(), nullptr);
        sound->m_channel = static_cast<int>(free - m_channels.begin());
        *free = sound;
    }
}

// Adds one sound to the block by linear interpolation between source frames and moves its position
// on. Without a channel only the position moves, so the sound also ends on time when unheard.
void S_Library::mixSoundLocked(S_Sound& sound, float* out, int frames)
{
    const S_SoundData& data = *sound.m_data;
    const std::uint32_t length = data.frameCount;
    const bool heard = sound.m_channel >= 0;
    const bool positioned = sound.m_positioned;
    const int channels = data.channels;

    for (int i = 0; i < frames && sound.m_playing; ++i) {
        if (heard) {
            // The whole part picks the source frame and the rest the blend: position 2.25 mixes
            // three quarters of frame 2 with one quarter of frame 3.
            const auto k = static_cast<std::uint32_t>(sound.m_position);
            const float t = static_cast<float>(sound.m_position - k);
            // A repeat count of 0 counts as one pass.
            const bool lastPass = sound.m_repeatCount != S_Sound::kLoopForever &&
                                  sound.m_passesDone + 1 >= std::max<std::uint32_t>(sound.m_repeatCount, 1);
            // The last frame blends into the first one when another pass follows, which keeps the
            // loop seamless; on the final pass it is held instead.
            const std::uint32_t next = k + 1 < length ? k + 1 : (lastPass ? k : 0);
            float a[2] = {};
            float b[2] = {};
            const float* fa = data.streamed ? sound.m_stream->frame(k) : &data.samples[std::size_t(k) * channels];
            // Copied before the next frame is fetched, so the blend does not depend on a stream
            // keeping two frames available at once.
            std::copy_n(fa, channels, a);
            const float* fb = data.streamed ? sound.m_stream->frame(next) : &data.samples[std::size_t(next) * channels];
            std::copy_n(fb, channels, b);
            float l = a[0] + (b[0] - a[0]) * t;
            float r = channels == 2 ? a[1] + (b[1] - a[1]) * t : l;
            // Positioned stereo is folded to mono, so that the pan alone decides where it is
            // heard.
            if (positioned && channels == 2)
                l = r = 0.5f * (l + r);
            out[2 * i] += l * sound.m_gainLeft;
            out[2 * i + 1] += r * sound.m_gainRight;
        }
        sound.m_position += sound.m_step;
        if (sound.m_position >= length) {
            // A large step can cross the end more than once: position 250 in a sound of 100 frames
            // makes 2 passes and goes on at 50. Keeping the remainder holds the pitch steady
            // across the loop.
            const double passes = std::floor(sound.m_position / length);
            if (sound.m_repeatCount != S_Sound::kLoopForever &&
                sound.m_passesDone + passes >= std::max<std::uint32_t>(sound.m_repeatCount, 1)) {
                // An ended sound is left rewound, ready to start from its beginning, and loses its
                // channel in the next block.
                sound.m_playing = false;
                sound.m_position = 0.0;
                sound.m_passesDone = 0;
                break;
            }
            if (sound.m_repeatCount != S_Sound::kLoopForever)
                sound.m_passesDone += static_cast<std::uint32_t>(passes);
            sound.m_position -= passes * length;
        }
    }
}

void S_Library::mixLocked(float* out, int frames)
{
    // The sounds are added onto the buffer, which therefore has to start at zero.
    std::fill(out, out + 2 * static_cast<std::size_t>(std::max(frames, 0)), 0.0f);
    for (int done = 0; done < frames; done += kMixBlock) {
        // The last block may be shorter: 1000 frames are mixed as 256, 256, 256 and 232.
        const int block = std::min(kMixBlock, frames - done);
        float* blockOut = out + 2 * static_cast<std::size_t>(done);
        assignChannelsLocked();
        for (S_Sound* sound : m_sounds)
            if (sound->m_playing && !(sound->m_group && sound->m_group->paused))
                mixSoundLocked(*sound, blockOut, block);
    }
    // Silencing acts on the finished mix, so the sounds keep advancing and are at the right place
    // when it is lifted.
    const float master = outputSilenced ? 0.0f : 1.0f;
    for (int i = 0; i < 2 * frames; ++i)
        out[i] = std::clamp(out[i] * master, -1.0f, 1.0f);
}

void S_Library::advanceLocked(float seconds)
{
    // Does nothing while the thread runs, as both would advance the same sounds. The negated
    // comparison also turns away a NaN.
    if (updateMechanism != kMechanismAdvance || m_thread.joinable() || !(seconds > 0.0f))
        return;
    const double exact = static_cast<double>(seconds) * m_rate + m_clockCarry;
    int frames = static_cast<int>(exact);
    // Carries the fraction of a frame into the next call. At 44100 Hz, steps of 1/64 second are
    // 689.0625 frames each; the carry makes every sixteenth call mix 690, so the sound does not
    // drift from the caller's time.
    m_clockCarry = exact - frames;
    frames = std::min(frames, m_rate); // as on the thread: no more than a second at once
    if (frames <= 0)
        return;
    m_mixBuffer.resize(2 * static_cast<std::size_t>(frames));
    mixLocked(m_mixBuffer.data(), frames);
    // The frames may come faster than the device plays. What is queued is played later, not lost, up to a queue
    // of some seconds, so that a recording of the output (the disk driver) holds every frame's sound in order;
    // beyond that a frame's sound is dropped rather than let the queue grow without end.
    if (m_output && SDL_GetQueuedAudioSize(m_output) < static_cast<Uint32>(m_rate * kLongestAdvanceQueue) * 2 * sizeof(float))
        SDL_QueueAudio(m_output, m_mixBuffer.data(), static_cast<Uint32>(m_mixBuffer.size() * sizeof(float)));
}

void S_Library::setUpdateIntervalLocked(float seconds)
{
    // A thousandth of a second is the shortest interval, which keeps the thread from spinning; a
    // NaN ends up there too. The wake-up cuts short a wait begun with the old interval.
    updateInterval = seconds > 0.001f ? seconds : 0.001f;
    m_wake.notify_all();
}

bool S_Library::acquireSdlAudio()
{
    // SDL counts the starts of a subsystem, so m_sdlAudio makes sure the library holds just one of
    // them, matched by the one quit in releaseSdlAudio.
    if (!m_sdlAudio && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
        m_sdlAudio = true;
    return m_sdlAudio;
}

void S_Library::releaseSdlAudio()
{
    if (m_sdlAudio)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_sdlAudio = false;
}

S_Device* S_Library::firstDeviceLocked()
{
    // The list is built only when empty, with the null device in front, so the walk has a first
    // device even if SDL's audio does not start. Each call starts the walk over.
    if (m_devices.empty()) {
        m_devices.push_back(std::make_unique<S_Device>("", true));
        if (acquireSdlAudio()) {
            const int count = SDL_GetNumAudioDevices(0);
            for (int i = 0; i < count; ++i)
                if (const char* name = SDL_GetAudioDeviceName(i, 0))
                    m_devices.push_back(std::make_unique<S_Device>(name, false));
        }
    }
    m_deviceCursor = 0;
    return m_devices.front().get();
}

S_Device* S_Library::nextDeviceLocked()
{
    if (m_devices.empty() || m_deviceCursor + 1 >= m_devices.size()) {
        // The cursor stays past the end, so further calls keep answering null until
        // firstDeviceLocked resets it.
        m_deviceCursor = m_devices.size();
        return nullptr;
    }
    return m_devices[++m_deviceCursor].get();
}

void S_Library::closeOutputLocked()
{
    if (m_output)
        SDL_CloseAudioDevice(m_output);
    // SDL gives no opened device the id 0, so 0 stands for having no output.
    m_output = 0;
}

void S_Library::stopThread(std::unique_lock<std::mutex>& lock)
{
    if (!m_thread.joinable())
        return;
    // Set under the mutex, so the thread either sees it in its loop test or is already waiting and
    // gets the signal. The mutex is let go during the join because the thread needs it to leave
    // its wait.
    m_stopThread = true;
    m_wake.notify_all();
    lock.unlock();
    m_thread.join();
    lock.lock();
    m_stopThread = false;
}

void S_Library::setProperties(int channels, int samplesPerSecond, S_Device* device)
{
    std::unique_lock lock(m_mutex);
    // The thread goes first: it mixes with the rate, the channels and the output that are replaced
    // below.
    stopThread(lock);
    closeOutputLocked();
    m_rate = samplesPerSecond > 0 ? samplesPerSecond : kDefaultRate;
    for (S_Sound* sound : m_sounds)
        sound->m_channel = -1;
    // A new table drops the old assignments, which is why each sound's m_channel was reset to
    // match; a negative count gives no channels, and all sounds then run unheard.
    m_channels.assign(static_cast<std::size_t>(std::max(channels, 0)), nullptr);

    if (!device || !device->isNullDevice()) {
        SDL_AudioSpec want{};
        want.freq = m_rate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 1024;
        SDL_AudioSpec have{};
        // No changes to the format are allowed (the last argument), so SDL converts where the
        // hardware differs and the mixer can rely on stereo floats at m_rate.
        if (acquireSdlAudio())
            m_output = SDL_OpenAudioDevice(device ? device->getName() : nullptr, 0, &want, &have, 0);
        if (m_output)
            SDL_PauseAudioDevice(m_output, 0);
        else
            Sys.verbose("Sound output could not be opened (%s); playing without output\n", SDL_GetError());
    }
    m_clockCarry = 0.0;
    // Set just before the thread starts, so its first pass does not count the time before this
    // call as elapsed.
    m_lastTick = nowMicroseconds();
    if (updateMechanism != kMechanismAdvance)
        m_thread = std::thread(&S_Library::threadMain, this);
}

void S_Library::releaseProperties()
{
    std::unique_lock lock(m_mutex);
    stopThread(lock);
    // The output is closed before the audio subsystem it belongs to is shut down.
    closeOutputLocked();
    for (S_Sound* sound : m_sounds)
        sound->m_channel = -1;
    m_channels.clear();
    releaseSdlAudio();
    m_devices.clear();
}

// Sets up rate and channels with neither output nor thread, so the sounds move only when some
// caller has frames mixed.
void S_Library::useManualMixing(int channels, int samplesPerSecond)
{
    std::unique_lock lock(m_mutex);
    stopThread(lock);
    closeOutputLocked();
    m_rate = samplesPerSecond > 0 ? samplesPerSecond : kDefaultRate;
    for (S_Sound* sound : m_sounds)
        sound->m_channel = -1;
    m_channels.assign(static_cast<std::size_t>(std::max(channels, 0)), nullptr);
}

bool S_Library::waitForUpdates(std::unique_lock<std::mutex>& lock, int count)
{
    // Counts whole passes from now. A count of 0 or less is met at once; the answer is false if
    // the thread is stopped, or was not running, before enough passes are done.
    const std::uint64_t target = m_passes + static_cast<std::uint64_t>(std::max(count, 0));
    m_wake.wait(lock, [&] { return m_passes >= target || !m_thread.joinable() || m_stopThread; });
    return m_passes >= target;
}

void S_Library::threadMain()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopThread) {
        const auto interval = std::chrono::duration<float>(updateInterval);
        // Any wake-up leads to a pass, even an early one. That does no harm, since produceLocked
        // goes by what is queued or by the clock and not by the number of calls.
        m_wake.wait_for(lock, interval);
        if (m_stopThread)
            break;
        produceLocked();
        ++m_passes;
        // Wakes those in waitForUpdates, who share this condition variable with the thread.
        m_wake.notify_all();
    }
}

void S_Library::produceLocked()
{
    const std::int64_t now = nowMicroseconds();
    const double elapsed = static_cast<double>(now - m_lastTick) * 1e-6;
    m_lastTick = now;
    int frames;
    if (m_output) {
        // Keep the device a few intervals ahead of what it plays.
        const auto queued = static_cast<int>(SDL_GetQueuedAudioSize(m_output) / (2 * sizeof(float)));
        const int target = static_cast<int>(static_cast<float>(m_rate) * updateInterval * kQueuedIntervals);
        // Only the gap is filled: at 48000 Hz and an interval of 0.125 s the target is 18000
        // frames, so with 15000 queued 3000 are mixed. Here the device's own pace drives the
        // sounds, not the clock.
        frames = std::max(target - queued, 0);
    } else {
        // Without an output, sounds still advance with the clock.
        const double exact = elapsed * m_rate + m_clockCarry;
        frames = static_cast<int>(exact);
        m_clockCarry = exact - frames;
    }
    frames = std::min(frames, m_rate); // a stalled thread does not catch up more than a second
    if (frames <= 0)
        return;
    m_mixBuffer.resize(2 * static_cast<std::size_t>(frames));
    mixLocked(m_mixBuffer.data(), frames);
    if (m_output)
        SDL_QueueAudio(m_output, m_mixBuffer.data(), static_cast<Uint32>(m_mixBuffer.size() * sizeof(float)));
}
