/*
 * Turns a sound file into float samples, or, for a streamed Ogg Vorbis file, into just its layout
 * and length. S_loadSoundData opens the file and picks the decoder from the first four bytes; the
 * WAV and Vorbis paths then hold the header's claims against the bytes present and fill the
 * S_SoundData, throwing when something does not fit. S_StreamReader later reopens a streamed file
 * by its stored absolute path and serves single frames from a sliding buffer. Both Vorbis paths
 * run stb_vorbis inside a memory block the caller owns, and that block has to outlive the decoder.
 */
#include "S_SoundData.h"

#include "O_File.h"
#include "S_Exception.h"

#include <SDL.h>

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Frames one decoding step asks for. At 44100 frames a second this is about 93 ms of sound.
constexpr std::uint32_t kStreamChunkFrames = 4096;
// A jump ahead by less than this decodes forward; a longer one seeks.
constexpr std::uint32_t kSeekDistance = 4 * kStreamChunkFrames;

enum class FileKind
{
    Wav,
    Vorbis,
    Unknown
};

// The file, opened without blocking so a FIFO or a device in its place is refused instead of hanging.
class SoundFile
{
public:
    SoundFile(const char* name, const std::os& path) : m_name(name)
    {
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (m_fd < 0)
            O_Exception::raise<S_Exception_FileNotFound>("%s: sound file cannot be opened: %s", name,
                                                         std::strerror(errno));
        struct stat st;
        // The type is checked on the open descriptor rather than the path, so the file tested is
        // the file read. A throw from a constructor skips the destructor, hence the close by hand.
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(m_fd);
            O_Exception::raise<S_Exception_Decode>("%s: not a regular file", name);
        }
        m_size = static_cast<std::uint64_t>(st.st_size);
    }
    ~SoundFile() { ::close(m_fd); }
    // A copy would close the same descriptor a second time.
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    std::uint64_t size() const { return m_size; }

    // Up to n bytes from offset; fewer at the end of the file.
    std::size_t readAt(std::uint64_t offset, void* into, std::size_t n) const
    {
        std::size_t done = 0;
        // pread may deliver less than asked, so it is repeated until n bytes are in or it answers
        // 0 at the end of the file. It does not move a shared file position, so reads at different
        // offsets do not disturb each other.
        while (done < n) {
            const ssize_t got =
                ::pread(m_fd, static_cast<char*>(into) + done, n - done, static_cast<off_t>(offset + done));
            // A signal came before any byte did; asking again loses nothing.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                O_Exception::raise<S_Exception_Decode>("%s: read failed: %s", m_name, std::strerror(errno));
            if (got == 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

    std::vector<unsigned char> readAll() const
    {
        // Both users of these bytes hand their count to a decoder as an int, so the limit keeps
        // those casts in range.
        if (m_size > static_cast<std::uint64_t>(INT_MAX))
            O_Exception::raise<S_Exception_Decode>("%s: larger than 2 GB", m_name);
        std::vector<unsigned char> bytes(static_cast<std::size_t>(m_size));
        // A file that shrank after it was opened gives fewer bytes than m_size, and the vector is
        // cut to what was read.
        bytes.resize(readAt(0, bytes.data(), bytes.size()));
        return bytes;
    }

private:
    // Borrowed, not copied: the string must outlive this object.
    const char* m_name;
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

// Judges by content, so the file's extension plays no part. A file shorter than four bytes is
// Unknown.
FileKind sniff(const SoundFile& file)
{
    char magic[4] = {};
    const std::size_t got = file.readAt(0, magic, sizeof magic);
    if (got == sizeof magic && std::memcmp(magic, "RIFF", 4) == 0)
        return FileKind::Wav;
    if (got == sizeof magic && std::memcmp(magic, "OggS", 4) == 0)
        return FileKind::Vorbis;
    return FileKind::Unknown;
}

// The packets the file's Ogg pages complete, read from the page headers alone. Every Vorbis packet decodes
// to at most one long block's worth of frames, so this bounds the length a file can truly hold whatever its
// last page claims.
std::uint64_t countOggPackets(const SoundFile& file)
{
    std::uint64_t packets = 0;
    std::uint64_t offset = 0;
    // A page header is 27 fixed bytes and then one length byte per segment, at most 255 of them
    // because the segment count is itself one byte.
    unsigned char header[27 + 255];
    while (file.readAt(offset, header, 27) == 27 && std::memcmp(header, "OggS", 4) == 0) {
        const unsigned segments = header[26];
        if (file.readAt(offset + 27, header + 27, segments) != segments)
            break;
        std::uint64_t body = 0;
        for (unsigned i = 0; i < segments; ++i) {
            body += header[27 + i];
            // A segment of 255 bytes continues in the next one and a shorter one ends its packet:
            // lengths 255, 255, 10, 40 are two packets, of 520 and 40 bytes.
            if (header[27 + i] < 255)
                ++packets;
        }
        // Steps over the page without reading its body: two segments of 255 and 10 bytes move the
        // offset by 27 + 2 + 265 = 294. It grows by at least 27 each time, so the walk ends.
        offset += 27 + segments + body;
    }
    return packets;
}

// stb_vorbis trusts the counts of the comment header: one its memory cannot hold leaves it reading a list it
// never made. Every count must fit in the packet that holds it, and the packet in the decoder's memory.
void checkVorbisComments(const char* name, const SoundFile& file)
{
    constexpr std::size_t kMostCommentBytes = std::size_t(16) << 20;
    std::vector<unsigned char> packet; // the stream's second packet
    // Kept across pages, since a packet may begin on one page and end on a later one.
    int packetIndex = 0;
    bool whole = false;
    std::uint64_t offset = 0;
    unsigned char header[27 + 255];
    while (!whole && file.readAt(offset, header, 27) == 27 && std::memcmp(header, "OggS", 4) == 0) {
        const unsigned segments = header[26];
        if (file.readAt(offset + 27, header + 27, segments) != segments)
            break;
        std::uint64_t at = offset + 27 + segments;
        for (unsigned i = 0; i < segments && !whole; ++i) {
            const unsigned length = header[27 + i];
            if (packetIndex == 1) {
                // Tested before the vector grows, so a long run of segments cannot push it past
                // the limit.
                if (packet.size() + length > kMostCommentBytes)
                    O_Exception::raise<S_Exception_Decode>("%s: the comment header is larger than 16 MB", name);
                const std::size_t old = packet.size();
                packet.resize(old + length);
                // Cuts the vector back when the file ends inside the segment.
                packet.resize(old + file.readAt(at, packet.data() + old, length));
            }
            at += length;
            // The index moves on at every packet end, but whole becomes true only when the packet
            // that ended had index 1, the second one.
            if (length < 255)
                whole = packetIndex++ == 1;
        }
        offset = at;
    }
    if (!whole)
        return;        // stb reports what is missing
    std::size_t p = 7; // packet type and "vorbis"
    // Reads a four-byte little-endian number at p and moves p past it; with fewer than four bytes
    // left it answers false and p stays. After a success p is at most packet.size(), so the
    // subtractions packet.size() - p below cannot wrap around.
    const auto count = [&packet, &p](std::uint64_t& value) {
        if (packet.size() < p + 4)
            return false;
        value = std::uint64_t(packet[p]) | std::uint64_t(packet[p + 1]) << 8 | std::uint64_t(packet[p + 2]) << 16 |
                std::uint64_t(packet[p + 3]) << 24;
        p += 4;
        return true;
    };
    std::uint64_t vendor = 0, comments = 0;
    bool fits = count(vendor) && vendor <= packet.size() - p;
    if (fits) {
        p += static_cast<std::size_t>(vendor);
        // Each comment takes at least the four bytes of its own length, so 40 bytes left can hold
        // no more than 10 comments.
        fits = count(comments) && comments <= (packet.size() - p) / 4;
    }
    for (std::uint64_t i = 0; fits && i < comments; ++i) {
        std::uint64_t length = 0;
        fits = count(length) && length <= packet.size() - p;
        p += fits ? static_cast<std::size_t>(length) : 0;
    }
    if (!fits)
        O_Exception::raise<S_Exception_Decode>("%s: the comment header's lengths run past its end", name);
}

// Shared by both formats. The limit of two channels also makes the two floats of S_StreamReader's
// m_silence enough for one frame.
void checkLayout(const char* name, int channels, int rate)
{
    if (channels < 1 || channels > 2)
        O_Exception::raise<S_Exception_Decode>("%s: %d channels; sound files are mono or stereo", name, channels);
    if (rate <= 0)
        O_Exception::raise<S_Exception_Decode>("%s: sample rate %d is not valid", name, rate);
}

// SDL reserves what a chunk's header claims before it reads the chunk, so a forged length would have it ask for
// gigabytes for a file of a few hundred bytes. Every chunk up to the samples must fit in what the file holds.
void checkWavChunks(const char* name, const std::vector<unsigned char>& bytes)
{
    const auto word = [&bytes](std::size_t at) {
        return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
               std::uint32_t(bytes[at + 3]) << 24;
    };
    constexpr std::size_t kRiffHeader = 12;
    // The condition keeps the whole eight-byte chunk header inside the bytes, which word and the
    // subtraction for left rely on.
    for (std::size_t at = kRiffHeader; at + 8 <= bytes.size();) {
        const std::uint32_t length = word(at + 4);
        const std::size_t left = bytes.size() - (at + 8);
        // Comes before the test for "data", so the sample chunk's own length is held to the file
        // as well.
        if (length > left) {
            O_Exception::raise<S_Exception_Decode>("%s: the WAV chunk \"%.4s\" claims %u bytes, the file holds %zu",
                                                   name, reinterpret_cast<const char*>(&bytes[at]), length, left);
        }
        if (std::memcmp(&bytes[at], "data", 4) == 0) {
            return;
        }
        // RIFF pads a chunk of odd length with one byte: length 5 moves on by 8 + 5 + 1 = 14.
        at += 8 + std::size_t(length) + (length & 1);
    }
}

// Keeps the file's channels and rate and changes only the sample format. SDL's bytes are copied
// into a larger work buffer, converted there in place, and the floats are then copied into
// data.samples.
void loadWav(const char* name, const SoundFile& file, S_SoundData& data)
{
    const std::vector<unsigned char> fileBytes = file.readAll();
    checkWavChunks(name, fileBytes);
    SDL_AudioSpec wavFormat{};
    Uint8* bytes = nullptr;
    Uint32 length = 0;
    // The 1 makes SDL close the stream whether the load succeeds or fails. The stream reads
    // fileBytes in place, so the vector has to live through this call.
    if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(fileBytes.data(), static_cast<int>(fileBytes.size())), 1, &wavFormat, &bytes,
                        &length))
        O_Exception::raise<S_Exception_Decode>("%s: cannot decode the WAV file: %s", name, SDL_GetError());
    // Made once SDL has handed over its buffer, so that the throws below release it too.
    struct Free
    {
        Uint8* p;
        ~Free() { SDL_FreeWAV(p); }
    } freeWav{bytes};
    checkLayout(name, wavFormat.channels, wavFormat.freq);

    SDL_AudioCVT cvt;
    // A result of 0 is no error: the samples are native floats already and cvt.needed stays 0.
    if (SDL_BuildAudioCVT(&cvt, wavFormat.format, wavFormat.channels, wavFormat.freq, AUDIO_F32SYS, wavFormat.channels,
                          wavFormat.freq) < 0)
        O_Exception::raise<S_Exception_Decode>("%s: unsupported WAV sample format: %s", name, SDL_GetError());
    const int frameBytes = SDL_AUDIO_BITSIZE(wavFormat.format) / 8 * wavFormat.channels;
    if (frameBytes <= 0)
        O_Exception::raise<S_Exception_Decode>("%s: unsupported WAV sample format", name);
    // Rounds down, which drops an incomplete last frame: 16-bit stereo has 4 bytes a frame, so
    // 1003 bytes make 250 frames and 3 bytes are left out.
    const Uint32 frames = length / static_cast<Uint32>(frameBytes);
    // SDL_ConvertAudio writes its result over its input and needs len * len_mult bytes for it;
    // 8-bit samples, for one, take four times the space as floats.
    std::vector<Uint8> work(static_cast<std::size_t>(frames) * frameBytes * std::max(cvt.len_mult, 1));
    if (frames > 0)
        std::memcpy(work.data(), bytes, static_cast<std::size_t>(frames) * frameBytes);
    cvt.buf = work.data();
    cvt.len = static_cast<int>(frames) * frameBytes;
    // With no frames work.data() may be null, which SDL_ConvertAudio would report as an error, so
    // an empty WAV skips the conversion and loads as zero frames.
    if (cvt.needed && frames > 0 && SDL_ConvertAudio(&cvt) < 0)
        O_Exception::raise<S_Exception_Decode>("%s: cannot convert the WAV samples: %s", name, SDL_GetError());

    data.channels = wavFormat.channels;
    data.samplesPerSecond = wavFormat.freq;
    data.frameCount = frames;
    data.samples.resize(static_cast<std::size_t>(frames) * wavFormat.channels);
    if (!data.samples.empty())
        std::memcpy(data.samples.data(), work.data(), data.samples.size() * sizeof(float));
}

// Declare it after the decoder's memory block: locals are destroyed in reverse order, so the
// decoder is closed while its memory still exists.
struct VorbisClose
{
    stb_vorbis* v;
    ~VorbisClose() { stb_vorbis_close(v); }
};

// stb_vorbis takes all its memory from one block of ours, grown until the file's setup fits: a file that fails
// to open leaks nothing (some of stb's error paths drop their blocks), and no header can make it reserve more
// than the largest block. stb checks at open that the block also holds what decoding will need.
constexpr std::size_t kFirstVorbisMemory = std::size_t(256) << 10;
constexpr std::size_t kMostVorbisMemory = std::size_t(64) << 20;

// On success memory owns the block the decoder lives in, and the caller must keep both together.
// On failure the result is null, memory is empty and error holds the code of the last attempt.
template <class Open> stb_vorbis* openInMemoryOfOurs(std::unique_ptr<char[]>& memory, int& error, Open open)
{
    // Tries 256 KB, 1 MB, 4 MB, 16 MB and 64 MB, opening from the start each time.
    for (std::size_t size = kFirstVorbisMemory; size <= kMostVorbisMemory; size *= 4) {
        memory.reset(new char[size]);
        const stb_vorbis_alloc alloc{memory.get(), static_cast<int>(size)};
        error = 0;
        if (stb_vorbis* vorbis = open(&alloc, &error))
            return vorbis;
        // Only a lack of memory is cured by a larger block; other errors would come back the same.
        if (error != VORBIS_outofmem)
            break;
    }
    memory.reset();
    return nullptr;
}

// Serves both the check at load and S_StreamReader::open, so the two open a file under the same
// memory limits.
stb_vorbis* openVorbisFile(const std::os& path, std::unique_ptr<char[]>& memory, int& error)
{
    return openInMemoryOfOurs(memory, error, [&path](const stb_vorbis_alloc* alloc, int* e) {
        return stb_vorbis_open_filename(path.c_str(), e, alloc);
    });
}

void checkVorbis(const char* name, const SoundFile& file, stb_vorbis* vorbis, S_SoundData& data)
{
    const stb_vorbis_info info = stb_vorbis_get_info(vorbis);
    // stb's rate is unsigned; one above INT_MAX turns negative in the cast and fails the rate
    // check.
    checkLayout(name, info.channels, static_cast<int>(info.sample_rate));
    data.channels = info.channels;
    data.samplesPerSecond = static_cast<int>(info.sample_rate);
    data.frameCount = stb_vorbis_stream_length_in_samples(vorbis);
    // With 100 packets and a max_frame_size of 1024 the file may claim up to 102400 frames. The
    // header packets are counted too, so the bound is slightly generous.
    const std::uint64_t most = countOggPackets(file) * static_cast<std::uint64_t>(std::max(info.max_frame_size, 0));
    if (data.frameCount > most)
        O_Exception::raise<S_Exception_Decode>("%s: claims %u frames, more than its packets can hold (%llu)", name,
                                               data.frameCount, static_cast<unsigned long long>(most));
}

void loadVorbis(const char* name, const SoundFile& file, S_SoundData& data)
{
    // Has to run before stb opens the file, on the streamed path as well as the other.
    checkVorbisComments(name, file);
    // The decoder opened here only measures and is closed on return; a playing instance opens its
    // own through S_StreamReader::open.
    if (data.streamed) {
        int error = 0;
        std::unique_ptr<char[]> memory;
        stb_vorbis* vorbis = openVorbisFile(data.absolutePath, memory, error);
        if (!vorbis)
            O_Exception::raise<S_Exception_Decode>("%s: cannot decode the Ogg Vorbis file (error %d)", name, error);
        VorbisClose close{vorbis};
        checkVorbis(name, file, vorbis, data);
        return;
    }

    // stb_vorbis_open_memory reads from these bytes without copying them, so they are declared
    // before the decoder's closer and outlive it.
    const std::vector<unsigned char> bytes = file.readAll();
    int error = 0;
    std::unique_ptr<char[]> memory;
    stb_vorbis* vorbis = openInMemoryOfOurs(memory, error, [&bytes](const stb_vorbis_alloc* alloc, int* e) {
        return stb_vorbis_open_memory(bytes.data(), static_cast<int>(bytes.size()), e, alloc);
    });
    if (!vorbis)
        O_Exception::raise<S_Exception_Decode>("%s: cannot decode the Ogg Vorbis file (error %d)", name, error);
    VorbisClose close{vorbis};
    checkVorbis(name, file, vorbis, data);

    // Decoded in blocks and grown as they come, so the memory follows what the packets really hold.
    const std::size_t wanted = static_cast<std::size_t>(data.frameCount) * data.channels;
    // Counted in floats, not frames: 65536 floats are 32768 stereo frames.
    constexpr std::size_t kBlock = std::size_t(1) << 16;
    std::size_t done = 0;
    while (done < wanted) {
        const std::size_t want = std::min(wanted - done, kBlock);
        data.samples.resize(done + want);
        // Takes the room in floats but answers in frames per channel, hence the multiplication
        // when done moves on.
        const int frames = stb_vorbis_get_samples_float_interleaved(vorbis, data.channels, data.samples.data() + done,
                                                                    static_cast<int>(want));
        if (frames <= 0)
            break;
        done += static_cast<std::size_t>(frames) * data.channels;
    }
    // A file whose stated length overshoots its packets keeps what decoded.
    data.frameCount = static_cast<std::uint32_t>(done / data.channels);
    // Cuts off the part of the last block that the decoder left unfilled.
    data.samples.resize(done);
    data.samples.shrink_to_fit();
}

} // namespace

std::shared_ptr<const S_SoundData> S_loadSoundData(const char* name, bool stream)
{
    // A null name becomes an empty string, so the messages below can print it.
    const char* shown = name ? name : "";
    auto data = std::make_shared<S_SoundData>();
    data->absolutePath = File.resolveForReading(shown);
    if (data->absolutePath.empty() || File.isDirectory(shown))
        O_Exception::raise<S_Exception_FileNotFound>("%s: sound file not found", shown);

    const SoundFile file(shown, data->absolutePath);
    switch (sniff(file)) {
    case FileKind::Wav:
        loadWav(shown, file, *data);
        break;
    case FileKind::Vorbis:
        // Set for Vorbis alone: a WAV asked for as a stream is loaded whole and its streamed stays
        // false.
        data->streamed = stream;
        loadVorbis(shown, file, *data);
        break;
    case FileKind::Unknown:
        O_Exception::raise<S_Exception_Decode>("%s: neither a WAV nor an Ogg Vorbis file", shown);
    }
    return data;
}

// Channels and length come from the data measured at load, not from the file opened again here.
std::unique_ptr<S_StreamReader> S_StreamReader::open(const S_SoundData& data)
{
    int error = 0;
    std::unique_ptr<char[]> memory;
    stb_vorbis* vorbis = openVorbisFile(data.absolutePath, memory, error);
    if (!vorbis)
        return nullptr;
    // The constructor is private, so std::make_unique cannot reach it. Moving the pointer leaves
    // the block at its address, and the decoder inside stays valid.
    return std::unique_ptr<S_StreamReader>(
        new S_StreamReader(vorbis, std::move(memory), data.channels, data.frameCount));
}

// Takes over the decoder and its memory. The buffer starts empty at frame 0, where a newly opened
// decoder stands, so asking for frame 0 first decodes without a seek.
S_StreamReader::S_StreamReader(stb_vorbis* vorbis, std::unique_ptr<char[]> memory, int channels, std::uint32_t length)
    : m_memory(std::move(memory)), m_vorbis(vorbis), m_channels(channels), m_length(length),
      m_buffer(static_cast<std::size_t>(kStreamChunkFrames + 1) * channels)
{}

S_StreamReader::~S_StreamReader()
{
    // Members are destroyed after this body, so m_memory still exists while the decoder closes.
    stb_vorbis_close(m_vorbis);
}

// The buffer covers frames m_bufferStart up to, but not including, m_bufferStart + m_bufferFrames.
// The pointer holds only until the next call, which may shift or overwrite the buffer.
const float* S_StreamReader::frame(std::uint32_t k)
{
    if (k >= m_length)
        return m_silence;
    // With a buffer that ends before frame 8192, frame 24575 is still reached by decoding, while
    // 24576, which is 8192 + 16384, seeks.
    if (k < m_bufferStart || k >= m_bufferStart + m_bufferFrames + kSeekDistance)
        refillFrom(k);
    while (!m_ended && k >= m_bufferStart + m_bufferFrames)
        decodeForward();
    // Reached without the frame when the seek failed or the packets ended before the stated
    // length.
    if (k < m_bufferStart || k >= m_bufferStart + m_bufferFrames)
        return m_silence;
    return m_buffer.data() + static_cast<std::size_t>(k - m_bufferStart) * m_channels;
}

// Only moves the decoder and empties the buffer; the loop in frame then decodes. After a failed
// seek m_ended keeps nearby later frames silent until a jump back or far ahead tries another seek.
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
    if (m_bufferFrames > 0) {
        // After a first chunk of frames 0 to 4095, frame 4095 moves to the front, m_bufferStart
        // becomes 4095 and 4096 new frames follow it, 4097 in all, which is the buffer's full
        // size.
        std::copy_n(m_buffer.data() + static_cast<std::size_t>(m_bufferFrames - 1) * m_channels, m_channels,
                    m_buffer.data());
        m_bufferStart += m_bufferFrames - 1;
        keep = 1;
    }
    const int frames = stb_vorbis_get_samples_float_interleaved(
        m_vorbis, m_channels, m_buffer.data() + keep * m_channels, static_cast<int>(kStreamChunkFrames) * m_channels);
    if (frames <= 0)
        m_ended = true;
    // When nothing more decodes, the kept frame alone remains, so the last frame can still be
    // asked for.
    m_bufferFrames = static_cast<std::uint32_t>(keep + std::max(frames, 0));
}
