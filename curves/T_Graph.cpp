/*
 * Loads, saves and evaluates a curve stored as equally spaced samples. A successful read fills the
 * sample arrays and the scale and step derived from their count; locate then turns a time into a
 * segment and a fraction, and segmentValue blends the two samples around it. Point values and
 * integrals are both built on that pair, and the random variants blend the results of the first
 * two channels.
 */
#include "curves/T_Graph.h"

#include "O_MemoryFile.h"
#include "O_Random.h"
#include "O_String.h"

#include <cmath>

namespace {
// rand() * this lies in 0 to 1.
constexpr float kRandomScale = 3.0518509e-05f;

float clampTime(float t)
{
    // NaN goes to 0 as well.
    if (!(t > 0.0f)) {
        return 0.0f;
    }
    return t > 1.0f ? 1.0f : t;
}
} // namespace

T_Graph::~T_Graph() = default;

void T_Graph::release()
{
    for (std::unique_ptr<float[]>& samples : m_samples) {
        samples.reset();
    }
}

void T_Graph::read(O_MemoryFile& f)
{
    release();
    int id = 0;
    int version = 0;
    f >> id >> version;
    if (id != kBlockID) {
        O_Exception::raise<T_GraphFileFormatException>("T_Graph: Invalid File Structure in %s\nin %s", "T_Graph",
                                                       o_printable(f.getFilename()).c_str());
    }
    if (version != kVersion) {
        O_Exception::raise<T_GraphFileVersionException>(
            "T_Graph: Invalid File Version in %s\nCurrent: %8x  Expected: %8x\nin %s", "T_Graph", version, kVersion,
            o_printable(f.getFilename()).c_str());
    }
    int channels = 0;
    int samples = 0;
    f >> channels >> samples;
    // Negative counts become 0 before the cast, which would otherwise turn them into huge values.
    // The 64-bit product cannot overflow for two ints; 3 channels of 5 samples need 60 bytes.
    const unsigned long long needed = static_cast<unsigned long long>(channels < 0 ? 0 : channels) *
                                      static_cast<unsigned long long>(samples < 0 ? 0 : samples) * 4u;
    if (channels < 1 || channels > kMaxChannels || samples < 2 || needed > f.getBytesLeft()) {
        O_Exception::raise<T_GraphFileFormatException>(
            "%s: T_Graph: %d channels of %d samples at byte %u (1 to 3 channels, at least 2 samples, %u bytes left)",
            o_printable(f.getFilename()).c_str(), channels, samples, f.getPosition(), f.getBytesLeft());
    }
    m_channelCount = channels;
    m_sampleCount = samples;
    // Needs the minimum of 2 samples checked above, or the step would divide by zero. 5 samples
    // give scale 4 and step 0.25.
    m_scale = static_cast<float>(samples - 1);
    m_step = 1.0f / m_scale;
    try {
        for (int c = 0; c < channels; ++c) {
            m_samples[c] = std::make_unique<float[]>(static_cast<std::size_t>(samples) + 1);
        }
        // The file interleaves the channels: all values of sample 0, then all of sample 1. write
        // keeps the same order.
        for (int i = 0; i < samples; ++i) {
            for (int c = 0; c < channels; ++c) {
                f >> m_samples[c][i];
            }
        }
    } catch (O_Exception*) {
        // hasSamples looks at channel 0 alone, so arrays left half filled would pass for a usable
        // curve.
        release();
        throw;
    }
    // Time 1 lands on segment samples - 1 with fraction 0, and segmentValue still reads the entry
    // after it. write leaves this extra entry out because it is rebuilt here.
    for (int c = 0; c < channels; ++c) {
        m_samples[c][samples] = m_samples[c][samples - 1];
    }
}

void T_Graph::write(O_MemoryFile& f) const
{
    f << kBlockID << kVersion << m_channelCount << m_sampleCount;
    for (int i = 0; i < m_sampleCount; ++i) {
        for (int c = 0; c < m_channelCount; ++c) {
            f << m_samples[c][i];
        }
    }
}

void T_Graph::locate(float t, int& segment, float& fraction) const
{
    t = clampTime(t);
    // With 5 samples, time 0.6 gives 2.4, so segment 2, and the fraction is (0.6 - 0.5) * 4 = 0.4.
    segment = static_cast<int>(std::floor(t * m_scale));
    if (segment > m_sampleCount - 1) {
        segment = m_sampleCount - 1;
    }
    fraction = (t - static_cast<float>(segment) * m_step) * m_scale;
}

float T_Graph::segmentValue(int channel, int segment, float fraction) const
{
    const float* s = m_samples[channel].get();
    return fraction * s[segment + 1] + (1.0f - fraction) * s[segment];
}

void T_Graph::sample(float t, float* values) const
{
    // An empty curve leaves values untouched, so a caller that may meet one must preset them, as
    // the helpers below do with zeros.
    if (!hasSamples()) {
        return;
    }
    int i = 0;
    float f = 0.0f;
    locate(t, i, f);
    for (int c = 0; c < m_channelCount; ++c) {
        values[c] = segmentValue(c, i, f);
    }
}

float T_Graph::firstValue(float t) const
{
    float values[kMaxChannels] = {};
    sample(t, values);
    return values[0];
}

void T_Graph::integrate(float a, float b, float* values) const
{
    if (!hasSamples()) {
        return;
    }
    int i0 = 0;
    int i1 = 0;
    float fa = 0.0f;
    float fb = 0.0f;
    locate(a, i0, fa);
    locate(b, i1, fb);
    for (int c = 0; c < m_channelCount; ++c) {
        // Both ends in one segment: the general sum below would count from a to the segment's end
        // and again from its start to b.
        if (i0 == i1) {
            values[c] = (clampTime(b) - clampTime(a)) * segmentValue(c, i0, (fa + fb) * 0.5f);
            continue;
        }
        // Each partial segment is its length times the value at its middle: exact for a linear piece.
        float sum = (1.0f - fa) * m_step * segmentValue(c, i0, (fa + 1.0f) * 0.5f);
        const float* s = m_samples[c].get();
        // Whole segments between the two partial ones, by the trapezoid rule. For samples 0, 0.25,
        // 0.5, 0.75, 1 from 0.125 to 0.625, the three parts are 0.0234375 + 0.09375 + 0.0703125 =
        // 0.1875.
        for (int j = i0 + 1; j < i1; ++j) {
            sum += m_step * (s[j] + s[j + 1]) * 0.5f;
        }
        sum += fb * m_step * segmentValue(c, i1, fb * 0.5f);
        values[c] = sum;
    }
}

float T_Graph::randomSample(float t) const
{
    float values[kMaxChannels] = {};
    sample(t, values);
    // With one channel both bounds are equal, so the result is exact, though a random number is
    // still drawn.
    const float high = m_channelCount > 1 ? values[1] : values[0];
    return values[0] + static_cast<float>(O_Random::rand()) * (high - values[0]) * kRandomScale;
}

float T_Graph::randomIntegral(float a, float b) const
{
    float values[kMaxChannels] = {};
    integrate(a, b, values);
    const float high = m_channelCount > 1 ? values[1] : values[0];
    // One draw serves the whole interval, so the result is the integral of a curve held at a fixed
    // blend between the bounds, not of noise along it.
    return values[0] + static_cast<float>(O_Random::rand()) * (high - values[0]) * kRandomScale;
}
