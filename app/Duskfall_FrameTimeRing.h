#pragma once

// The application's ring of the last frame times in seconds, whose mean is the time a frame step hands the
// game. The application owns it; the renderer front end resizes it when the "Framerate Smoothness" setting
// changes.

#include <algorithm>
#include <vector>

struct Duskfall_FrameTimeRing
{
    static constexpr int kInitialCapacity = 4;

    std::vector<float> samples = std::vector<float>(kInitialCapacity); // capacity entries
    int writeIndex = 0;                                                // the next slot written
    int count = 0;                                                     // valid samples, at most capacity

    int capacity() const { return static_cast<int>(samples.size()); }
    // Empties the ring and gives it a new zeroed array of that size (at least 1).
    void reset(int newCapacity)
    {
        samples.assign(static_cast<std::size_t>(std::max(newCapacity, 1)), 0.0f);
        writeIndex = 0;
        count = 0;
    }
};
