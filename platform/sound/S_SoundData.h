#pragma once

// The samples of one loaded sound file, shared by every instance made from it (the copying construct), and
// the per-instance decoder of a streamed file. Internal to the sound library; every use happens under the
// library's mutex.

#include "O_String.h"

#include <cstdint>
#include <memory>
#include <vector>

struct stb_vorbis;

struct S_SoundData
{
    std::os absolutePath; // resolved on the constructing thread: the current directory may change later
    int channels = 1;     // 1 or 2
    int samplesPerSecond = 0;
    std::uint32_t frameCount = 0;
    bool streamed = false;      // samples stay empty; each playing instance decodes the file itself
    std::vector<float> samples; // interleaved, -1 to 1
};

// Loads a PCM WAV (8, 16 or 32 bit, float too) or an Ogg Vorbis file. With stream set an Ogg Vorbis file is
// only checked and measured here and decoded while it plays. name is resolved like every content path
// (case-insensitive, "\\" separators) against the current directory. Throws S_Exception_FileNotFound or
// S_Exception_Decode, naming the file.
std::shared_ptr<const S_SoundData> S_loadSoundData(const char* name, bool stream);

// Decodes a streamed file on demand. Frames are asked for in mostly rising order; a jump backwards or far
// ahead seeks.
class S_StreamReader
{
public:
    // Null when the file cannot be opened any more.
    static std::unique_ptr<S_StreamReader> open(const S_SoundData& data);
    ~S_StreamReader();
    S_StreamReader(const S_StreamReader&) = delete;
    S_StreamReader& operator=(const S_StreamReader&) = delete;

    // The samples of frame k (channels of the data); silence past the end or after a decoding error. The end is
    // the length the file states, which its packets may outrun.
    const float* frame(std::uint32_t k);

private:
    S_StreamReader(stb_vorbis* vorbis, std::unique_ptr<char[]> memory, int channels, std::uint32_t length);
    void refillFrom(std::uint32_t k);
    void decodeForward();

    std::unique_ptr<char[]> m_memory; // everything the decoder allocates; outlives it
    stb_vorbis* m_vorbis;
    int m_channels;
    std::uint32_t m_length;
    std::vector<float> m_buffer;
    std::uint32_t m_bufferStart = 0;
    std::uint32_t m_bufferFrames = 0;
    bool m_ended = false;
    float m_silence[2] = {0.0f, 0.0f};
};
