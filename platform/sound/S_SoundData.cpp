#include "S_SoundData.h"

#include "O_File.h"
#include "S_Exception.h"

#include <SDL.h>

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint32_t kStreamChunkFrames = 4096;
// A jump ahead by less than this decodes forward; a longer one seeks.
constexpr std::uint32_t kSeekDistance = 4 * kStreamChunkFrames;

enum class FileKind { Wav, Vorbis, Unknown };

FileKind sniff(const char* name, const std::os& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        O_Exception::raise<S_Exception_FileNotFound>("%s: sound file cannot be opened", name);
    char magic[4] = {};
    const std::size_t got = std::fread(magic, 1, sizeof magic, file);
    std::fclose(file);
    if (got == sizeof magic && std::memcmp(magic, "RIFF", 4) == 0)
        return FileKind::Wav;
    if (got == sizeof magic && std::memcmp(magic, "OggS", 4) == 0)
        return FileKind::Vorbis;
    return FileKind::Unknown;
}

void checkLayout(const char* name, int channels, int rate)
{
    if (channels < 1 || channels > 2)
        O_Exception::raise<S_Exception_Decode>("%s: %d channels; sound files are mono or stereo", name, channels);
    if (rate <= 0)
        O_Exception::raise<S_Exception_Decode>("%s: sample rate %d is not valid", name, rate);
}

void loadWav(const char* name, S_SoundData& data)
{
    SDL_AudioSpec wavFormat{};
    Uint8* bytes = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV_RW(SDL_RWFromFile(data.absolutePath.c_str(), "rb"), 1, &wavFormat, &bytes, &length))
        O_Exception::raise<S_Exception_Decode>("%s: cannot decode the WAV file: %s", name, SDL_GetError());
    struct Free
    {
        Uint8* p;
        ~Free() { SDL_FreeWAV(p); }
    } freeWav{bytes};
    checkLayout(name, wavFormat.channels, wavFormat.freq);

    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, wavFormat.format, wavFormat.channels, wavFormat.freq, AUDIO_F32SYS, wavFormat.channels, wavFormat.freq) < 0)
        O_Exception::raise<S_Exception_Decode>("%s: unsupported WAV sample format: %s", name, SDL_GetError());
    const int frameBytes = SDL_AUDIO_BITSIZE(wavFormat.format) / 8 * wavFormat.channels;
    const Uint32 frames = length / static_cast<Uint32>(frameBytes);
    std::vector<Uint8> work(static_cast<std::size_t>(frames) * frameBytes * std::max(cvt.len_mult, 1));
    std::memcpy(work.data(), bytes, static_cast<std::size_t>(frames) * frameBytes);
    cvt.buf = work.data();
    cvt.len = static_cast<int>(frames) * frameBytes;
    if (cvt.needed && SDL_ConvertAudio(&cvt) < 0)
        O_Exception::raise<S_Exception_Decode>("%s: cannot convert the WAV samples: %s", name, SDL_GetError());

    data.channels = wavFormat.channels;
    data.samplesPerSecond = wavFormat.freq;
    data.frameCount = frames;
    data.samples.resize(static_cast<std::size_t>(frames) * wavFormat.channels);
    std::memcpy(data.samples.data(), work.data(), data.samples.size() * sizeof(float));
}

stb_vorbis* openVorbis(const char* name, const std::os& path)
{
    int error = 0;
    stb_vorbis* vorbis = stb_vorbis_open_filename(path.c_str(), &error, nullptr);
    if (!vorbis)
        O_Exception::raise<S_Exception_Decode>("%s: cannot decode the Ogg Vorbis file (error %d)", name, error);
    return vorbis;
}

void loadVorbis(const char* name, S_SoundData& data)
{
    stb_vorbis* vorbis = openVorbis(name, data.absolutePath);
    struct Close
    {
        stb_vorbis* v;
        ~Close() { stb_vorbis_close(v); }
    } close{vorbis};
    const stb_vorbis_info info = stb_vorbis_get_info(vorbis);
    checkLayout(name, info.channels, static_cast<int>(info.sample_rate));
    data.channels = info.channels;
    data.samplesPerSecond = static_cast<int>(info.sample_rate);
    data.frameCount = stb_vorbis_stream_length_in_samples(vorbis);
    if (data.streamed)
        return;

    data.samples.resize(static_cast<std::size_t>(data.frameCount) * data.channels);
    std::size_t done = 0;
    while (done < data.samples.size())
    {
        const int want = static_cast<int>(std::min<std::size_t>(data.samples.size() - done, 1u << 20));
        const int frames = stb_vorbis_get_samples_float_interleaved(vorbis, data.channels, data.samples.data() + done,
                                                                    want);
        if (frames <= 0)
            break;
        done += static_cast<std::size_t>(frames) * data.channels;
    }
    // A file whose stated length overshoots its packets keeps what decoded.
    data.frameCount = static_cast<std::uint32_t>(done / data.channels);
    data.samples.resize(done);
}

} // namespace

std::shared_ptr<const S_SoundData> S_loadSoundData(const char* name, bool stream)
{
    const char* shown = name ? name : "";
    auto data = std::make_shared<S_SoundData>();
    data->absolutePath = File.resolveForReading(shown);
    if (data->absolutePath.empty() || File.isDirectory(shown))
        O_Exception::raise<S_Exception_FileNotFound>("%s: sound file not found", shown);

    switch (sniff(shown, data->absolutePath))
    {
    case FileKind::Wav:
        loadWav(shown, *data);
        break;
    case FileKind::Vorbis:
        data->streamed = stream;
        loadVorbis(shown, *data);
        break;
    case FileKind::Unknown:
        O_Exception::raise<S_Exception_Decode>("%s: neither a WAV nor an Ogg Vorbis file", shown);
    }
    return data;
}

std::unique_ptr<S_StreamReader> S_StreamReader::open(const S_SoundData& data)
{
    int error = 0;
    stb_vorbis* vorbis = stb_vorbis_open_filename(data.absolutePath.c_str(), &error, nullptr);
    if (!vorbis)
        return nullptr;
    return std::unique_ptr<S_StreamReader>(new S_StreamReader(vorbis, data.channels));
}

S_StreamReader::S_StreamReader(stb_vorbis* vorbis, int channels)
    : m_vorbis(vorbis), m_channels(channels), m_buffer(static_cast<std::size_t>(kStreamChunkFrames + 1) * channels)
{
}

S_StreamReader::~S_StreamReader()
{
    stb_vorbis_close(m_vorbis);
}

const float* S_StreamReader::frame(std::uint32_t k)
{
    if (k < m_bufferStart || k >= m_bufferStart + m_bufferFrames + kSeekDistance)
        refillFrom(k);
    while (!m_ended && k >= m_bufferStart + m_bufferFrames)
        decodeForward();
    if (k < m_bufferStart || k >= m_bufferStart + m_bufferFrames)
        return m_silence;
    return m_buffer.data() + static_cast<std::size_t>(k - m_bufferStart) * m_channels;
}

void S_StreamReader::refillFrom(std::uint32_t k)
{
    m_bufferStart = k;
    m_bufferFrames = 0;
    m_ended = !stb_vorbis_seek(m_vorbis, k);
}

void S_StreamReader::decodeForward()
{
    // The last frame stays in front, so interpolating across the chunk border never seeks back.
    std::size_t keep = 0;
    if (m_bufferFrames > 0)
    {
        std::copy_n(m_buffer.data() + static_cast<std::size_t>(m_bufferFrames - 1) * m_channels, m_channels,
                    m_buffer.data());
        m_bufferStart += m_bufferFrames - 1;
        keep = 1;
    }
    const int frames = stb_vorbis_get_samples_float_interleaved(
        m_vorbis, m_channels, m_buffer.data() + keep * m_channels, static_cast<int>(kStreamChunkFrames) * m_channels);
    if (frames <= 0)
        m_ended = true;
    m_bufferFrames = static_cast<std::uint32_t>(keep + std::max(frames, 0));
}
