#pragma once

// Inspection of the sound library for tests: mixing on the calling thread, the update thread's state and the
// stored settings. Nothing the game ships calls it.

#include "M_Matrix4x3Template.h"

#include <vector>

class S_Listener;
class S_Sound;

class S_Test
{
public:
    // Stops the update thread and closes the output; the library then mixes only when mix is called, with
    // that many channels at that output rate.
    static void useManualMixing(int channels, int samplesPerSecond);
    // Mixes and returns frames of stereo output (left, right, ...) exactly as the update thread would, and
    // advances every playing sound by as much.
    static std::vector<float> mix(int frames);

    static bool isUpdateThreadRunning();
    static bool isOutputOpen();
    // Blocks until the update thread has mixed count more times; false when the thread is not running.
    static bool waitForUpdates(int count);

    // The samples a sound plays from: instances sharing one load answer the same address.
    static const void* sampleData(const S_Sound& sound);
    static long sampleDataUsers(const S_Sound& sound);

    // A listener's own offset, and the frequency factors of the group it shares with its copies.
    static M_Matrix4x3Template<float> listenerOffset(const S_Listener& listener);
    static float listener2DSoundFrequency(const S_Listener& listener);
    static float listener3DSoundFrequency(const S_Listener& listener);
    static float listenerMusicFrequency(const S_Listener& listener);

    static int getUpdateMechanism();
    static float getUpdateInterval();
    static int getThreadPriority();
};
