#pragma once

// A sampled curve of one to three channels over normalised time 0 to 1, linear between equally spaced
// samples. Particle descriptions use it for every value that changes over a life; two-channel curves are the
// lower and upper bounds of a random value. The level's dynamic-mesh animations read and write the same
// block.

#include "O_Exception.h"

#include <memory>

class O_MemoryFile;

class T_GraphException : public O_Exception
{
};
// Another block identifier, or counts the block cannot hold.
class T_GraphFileFormatException final : public T_GraphException
{
};
class T_GraphFileVersionException final : public T_GraphException
{
};

class T_Graph
{
public:
    static constexpr int kBlockID = 0x71;
    static constexpr int kVersion = 3;
    static constexpr int kMaxChannels = 3;
    // id, version, two counts
    static constexpr unsigned kMinimumFileSize = 16;

    T_Graph() = default;
    ~T_Graph();
    T_Graph(const T_Graph&) = delete;
    T_Graph& operator=(const T_Graph&) = delete;

    // Throws T_GraphFileFormatException (another identifier; channel count outside 1 to 3, fewer than 2
    // samples, or more samples than the bytes left), T_GraphFileVersionException, or the memory file's
    // exceptions; a failed read leaves the curve without samples.
    void read(O_MemoryFile& f);
    void write(O_MemoryFile& f) const;

    // One value per channel into values[0 .. getChannelCount() - 1]. Times outside 0 to 1 are taken as the
    // nearer end, so no time reads outside the samples.
    void sample(float t, float* values) const;
    // The first channel's value at t: the size of a curve comes from its file, so a caller that wants one
    // value must not hand sample() a single float.
    float firstValue(float t) const;
    // The integral from a to b (0 <= a <= b <= 1) per channel.
    void integrate(float a, float b, float* values) const;
    // Between the first two channels' values at t (or integrals from a to b), drawn from O_Random.
    float randomSample(float t) const;
    float randomIntegral(float a, float b) const;

    int getChannelCount() const { return m_channelCount; }
    int getSampleCount() const { return m_sampleCount; }
    bool hasSamples() const { return m_samples[0] != nullptr; }

private:
    void release();
    // Segment of time t and the fraction of the way through it.
    void locate(float t, int& segment, float& fraction) const;
    float segmentValue(int channel, int segment, float fraction) const;

    int m_channelCount = 0;
    int m_sampleCount = 0;
    // Per channel sampleCount + 1 floats: the last repeats the one before, so time 1 has a neighbour.
    std::unique_ptr<float[]> m_samples[kMaxChannels];
    float m_scale = 0.0f; // sampleCount - 1
    float m_step = 0.0f;  // 1 / (sampleCount - 1)
};
