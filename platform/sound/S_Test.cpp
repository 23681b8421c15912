/*
 * Opens the library's inner state to tests. Apart from useManualMixing, which passes its call
 * straight on, the methods hold the library's mutex while they read or mix, so they see no
 * half-made change and must not be called with it held.
 */
#include "S_Test.h"

#include "S_Library.h"
#include "S_Listener.h"
#include "S_Sound.h"
#include "S_SoundData.h"

namespace {

using Lock = std::lock_guard<std::mutex>;

} // namespace

void S_Test::useManualMixing(int channels, int samplesPerSecond)
{
    S_Library::get().useManualMixing(channels, samplesPerSecond);
}

std::vector<float> S_Test::mix(int frames)
{
    // Two floats a frame, so 512 frames make 1024 values. A negative count becomes 0 before the
    // cast could turn it into a huge size.
    std::vector<float> out(2 * static_cast<std::size_t>(frames > 0 ? frames : 0));
    Lock lock(S_Library::get().mutex());
    S_Library::get().mixLocked(out.data(), frames);
    return out;
}

bool S_Test::isUpdateThreadRunning()
{
    Lock lock(S_Library::get().mutex());
    return S_Library::get().isThreadRunningLocked();
}

bool S_Test::isOutputOpen()
{
    Lock lock(S_Library::get().mutex());
    return S_Library::get().isOutputOpenLocked();
}

bool S_Test::waitForUpdates(int count)
{
    // A unique_lock, unlike the lock_guard used elsewhere, can be released and taken again during
    // a wait.
    std::unique_lock lock(S_Library::get().mutex());
    return S_Library::get().waitForUpdates(lock, count);
}

const void* S_Test::sampleData(const S_Sound& sound)
{
    Lock lock(S_Library::get().mutex());
    // An address to compare, which does not keep the samples alive.
    return sound.m_data.get();
}

M_Matrix4x3Template<float> S_Test::listenerOffset(const S_Listener& listener)
{
    Lock lock(S_Library::get().mutex());
    return listener.m_offset;
}

float S_Test::listener2DSoundFrequency(const S_Listener& listener)
{
    Lock lock(S_Library::get().mutex());
    return listener.m_group->frequency2D;
}

float S_Test::listener3DSoundFrequency(const S_Listener& listener)
{
    Lock lock(S_Library::get().mutex());
    return listener.m_group->frequency3D;
}

float S_Test::listenerMusicFrequency(const S_Listener& listener)
{
    Lock lock(S_Library::get().mutex());
    return listener.m_group->frequencyMusic;
}

long S_Test::sampleDataUsers(const S_Sound& sound)
{
    Lock lock(S_Library::get().mutex());
    // Counts every shared pointer to the samples, whoever holds it.
    return sound.m_data.use_count();
}

int S_Test::getUpdateMechanism()
{
    Lock lock(S_Library::get().mutex());
    return S_Library::get().updateMechanism;
}

float S_Test::getUpdateInterval()
{
    Lock lock(S_Library::get().mutex());
    return S_Library::get().updateInterval;
}

int S_Test::getThreadPriority()
{
    Lock lock(S_Library::get().mutex());
    return S_Library::get().threadPriority;
}
