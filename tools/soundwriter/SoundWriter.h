#pragma once

// Writes sound files for tests and the sample content: PCM WAV (8 or 16 bit) and Ogg Vorbis. Samples are
// interleaved floats from -1 to 1. A file is written beside its target and renamed over it, so a failed write
// never leaves half a file; failures throw std::runtime_error naming the file.

#include <cstdint>
#include <filesystem>
#include <vector>

class SoundWriter
{
public:
    static void writeWav(const std::filesystem::path& path, int samplesPerSecond, int channels, int bitsPerSample,
                         const std::vector<float>& samples);
    // quality from -0.1 (smallest) to 1.0 (best).
    static void writeOggVorbis(const std::filesystem::path& path, int samplesPerSecond, int channels,
                               const std::vector<float>& samples, float quality = 0.4f);
    // Rewrites the length an Ogg file's last page states (its granule position, the CRC made to match), as a
    // damaged or forged file would claim more than its packets hold.
    static void setOggStatedLength(const std::filesystem::path& path, std::uint64_t frames);
    // Rewrites the number of user comments the comment header announces (its CRC made to match).
    static void setOggCommentCount(const std::filesystem::path& path, std::uint32_t count);
};
