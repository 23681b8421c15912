/*
 * Turns interleaved float samples into WAV or Ogg Vorbis files and patches single header fields of
 * finished Ogg files. Each public function finishes through PendingFile, whose commit renames a
 * temporary file over the target, so an exception before that leaves the target as it was. WAV
 * bytes are built whole in memory before the file is opened, while Ogg pages are written as the
 * encoder yields them. The two patch functions read the file whole, locate its pages, change bytes
 * in one page, recompute that page's checksum and write everything back.
 */
#include "SoundWriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

// An open temporary file that becomes the target on commit and disappears otherwise.
class PendingFile
{
public:
    explicit PendingFile(const std::filesystem::path& target) : m_target(target), m_temporary(target)
    {
        // Appended to the whole name, "a.wav" becoming "a.wav.tmp", so the temporary stays in the
        // target's folder and the rename need not cross file systems.
        m_temporary += ".tmp";
        m_file = std::fopen(m_temporary.c_str(), "wb");
        if (!m_file)
            fail("cannot be created");
    }
    ~PendingFile()
    {
        // Still set only when commit was not reached, as while an exception unwinds; the
        // error_code overload keeps remove from throwing out of the destructor.
        if (m_file) {
            std::fclose(m_file);
            std::error_code ignored;
            std::filesystem::remove(m_temporary, ignored);
        }
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    void write(const void* data, std::size_t size)
    {
        // An empty vector may hand over a null pointer, so a size of zero skips fwrite altogether.
        if (size && std::fwrite(data, 1, size, m_file) != size)
            fail("cannot be written");
    }
    void commit()
    {
        // Flushing brings out write errors still held back by buffering, such as a full disk,
        // before the old target is replaced.
        const bool ok = std::fflush(m_file) == 0;
        std::fclose(m_file);
        // Cleared before anything below can throw, so the destructor does not close the file a
        // second time.
        m_file = nullptr;
        std::error_code error;
        if (ok)
            std::filesystem::rename(m_temporary, m_target, error);
        if (!ok || error) {
            std::filesystem::remove(m_temporary, error);
            fail("cannot be written");
        }
    }
    [[noreturn]] void fail(const char* what) const { throw std::runtime_error(m_target.string() + ": " + what); }

private:
    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    std::FILE* m_file = nullptr;
};

// Low byte first, as WAV stores its numbers: 0x1234 is appended as 34 12.
void put16(std::vector<std::uint8_t>& out, unsigned v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Copies exactly four characters without a terminator, so the tag must have at least four.
void putTag(std::vector<std::uint8_t>& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}

} // namespace

void SoundWriter::writeWav(const std::filesystem::path& path, int samplesPerSecond, int channels, int bitsPerSample,
                           const std::vector<float>& samples)
{
    // Checked before any file is opened, so a refused format touches nothing on disk.
    if ((bitsPerSample != 8 && bitsPerSample != 16) || channels < 1 || channels > 2)
        throw std::runtime_error(path.string() + ": only 8 or 16 bit mono or stereo WAV files are written");
    const unsigned bytesPerSample = static_cast<unsigned>(bitsPerSample) / 8;
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * bytesPerSample);

    std::vector<std::uint8_t> out;
    putTag(out, "RIFF");
    // The size field counts what follows it: 4 bytes of "WAVE", 24 of the format chunk (8 header,
    // 16 body), 8 of the data chunk's header, together 36, and then the samples.
    put32(out, 36 + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, static_cast<unsigned>(channels));
    put32(out, static_cast<std::uint32_t>(samplesPerSecond));
    // Bytes per second, then bytes per frame: 44100 Hz stereo at 16 bits gives 176400 and 4.
    put32(out, static_cast<std::uint32_t>(samplesPerSecond) * channels * bytesPerSample);
    put16(out, static_cast<unsigned>(channels) * bytesPerSample);
    put16(out, static_cast<unsigned>(bitsPerSample));
    putTag(out, "data");
    put32(out, dataBytes);
    for (const float sample : samples) {
        const float s = std::clamp(sample, -1.0f, 1.0f);
        // Eight-bit WAV samples are unsigned around 128, so -1 gives 0, 0 gives 128, and 1 gives
        // 256, which the clamp brings to 255. Sixteen-bit samples are signed: 1 scales to 32768
        // and is clamped to 32767, and the cast through uint16_t keeps the bit pattern of negative
        // values.
        if (bitsPerSample == 8)
            out.push_back(static_cast<std::uint8_t>(std::clamp(std::lround(s * 128.0f) + 128, 0l, 255l)));
        else
            put16(out, static_cast<unsigned>(static_cast<std::uint16_t>(
                           static_cast<std::int16_t>(std::clamp(std::lround(s * 32768.0f), -32768l, 32767l)))));
    }
    PendingFile file(path);
    file.write(out.data(), out.size());
    file.commit();
}

namespace {

// The encoder's state, cleared on every exit path.
struct VorbisEncoder
{
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
    // Tells the destructor whether stream, block and dsp were initialised; clearing them otherwise
    // would work on indeterminate memory.
    bool started = false;

    VorbisEncoder()
    {
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
    }
    ~VorbisEncoder()
    {
        if (started) {
            ogg_stream_clear(&stream);
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
    VorbisEncoder(const VorbisEncoder&) = delete;
    VorbisEncoder& operator=(const VorbisEncoder&) = delete;

    // On false only info and comment hold state, which the destructor clears in either case.
    bool start(int channels, int samplesPerSecond, float quality)
    {
        if (vorbis_encode_init_vbr(&info, channels, samplesPerSecond, quality) != 0)
            return false;
        vorbis_analysis_init(&dsp, &info);
        vorbis_block_init(&dsp, &block);
        // The stream's serial number is a constant, so it does not vary between runs.
        ogg_stream_init(&stream, 0x5D5F);
        started = true;
        return true;
    }
};

} // namespace

void SoundWriter::writeOggVorbis(const std::filesystem::path& path, int samplesPerSecond, int channels,
                                 const std::vector<float>& samples, float quality)
{
    // When the encoder refuses the settings, fail throws and this object's destructor removes the
    // temporary file.
    PendingFile file(path);
    VorbisEncoder encoder;
    if (!encoder.start(channels, samplesPerSecond, quality))
        file.fail("the Vorbis encoder does not take this rate and channel count");

    ogg_packet header;
    ogg_packet headerComment;
    ogg_packet headerCode;
    vorbis_analysis_headerout(&encoder.dsp, &encoder.comment, &header, &headerComment, &headerCode);
    // Vorbis decoders expect the three headers in this order: identification, comment, codebooks.
    ogg_stream_packetin(&encoder.stream, &header);
    ogg_stream_packetin(&encoder.stream, &headerComment);
    ogg_stream_packetin(&encoder.stream, &headerCode);
    ogg_page page;
    // The page points into the stream's own memory, so it has to be written before the next call
    // that asks the stream for a page.
    auto writePage = [&] {
        file.write(page.header, static_cast<std::size_t>(page.header_len));
        file.write(page.body, static_cast<std::size_t>(page.body_len));
    };
    // Flushing forces the headers out even on part-filled pages, because Vorbis audio must begin
    // on a fresh page.
    while (ogg_stream_flush(&encoder.stream, &page))
        writePage();

    // Moves everything the encoder has ready into the file: blocks become packets through the
    // bitrate manager, packets gather in the stream, and pages are written once full. It does
    // nothing while too few samples have arrived for a block.
    auto drain = [&] {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&encoder.dsp, &encoder.block) == 1) {
            vorbis_analysis(&encoder.block, nullptr);
            vorbis_bitrate_addblock(&encoder.block);
            while (vorbis_bitrate_flushpacket(&encoder.dsp, &packet)) {
                ogg_stream_packetin(&encoder.stream, &packet);
                while (ogg_stream_pageout(&encoder.stream, &page))
                    writePage();
            }
        }
    };
    // A trailing incomplete frame is dropped: 5 stereo samples make 2 frames.
    const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    constexpr std::size_t kChunk = 1024;
    // Feeding in pieces keeps the encoder's buffer small: 2500 frames go in as 1024, 1024 and 452.
    for (std::size_t start = 0; start < frames; start += kChunk) {
        const std::size_t count = std::min(kChunk, frames - start);
        float** buffer = vorbis_analysis_buffer(&encoder.dsp, static_cast<int>(count));
        // The encoder wants one array per channel; in stereo, frame 1 of channel 1 comes from
        // samples[3].
        for (std::size_t i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c)
                buffer[c][i] = samples[(start + i) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
        vorbis_analysis_wrote(&encoder.dsp, static_cast<int>(count));
        drain();
    }
    // A count of zero marks the end of the stream, which lets the encoder release its last blocks;
    // the drain after it collects them.
    vorbis_analysis_wrote(&encoder.dsp, 0);
    drain();
    while (ogg_stream_flush(&encoder.stream, &page))
        writePage();
    file.commit();
}

namespace {

std::vector<std::uint8_t> readWhole(const std::filesystem::path& path)
{
    std::vector<std::uint8_t> bytes;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        throw std::runtime_error(path.string() + ": cannot be read");
    std::uint8_t buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(in);
    return bytes;
}

// Where each Ogg page starts; the file must be pages end to end.
std::vector<std::size_t> oggPages(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& path)
{
    std::vector<std::size_t> pages;
    std::size_t at = 0;
    // A page has a 27-byte header whose last byte counts the segments, a table of that many
    // lengths, and the body they add up to. Segments of 255 and 10 make 27 + 2 + 265 = 294 bytes.
    while (at + 27 <= bytes.size() &&
           std::equal(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4, "OggS")) {
        pages.push_back(at);
        const std::size_t segments = bytes[at + 26];
        std::size_t body = 0;
        // The bound stops a cut table from being read past the end of the file.
        for (std::size_t i = 0; i < segments && at + 27 + i < bytes.size(); ++i)
            body += bytes[at + 27 + i];
        at += 27 + segments + body;
    }
    // A cut last page leaves the position beyond the end, and foreign bytes leave it short; both
    // differ from the size.
    if (pages.empty() || at != bytes.size())
        throw std::runtime_error(path.string() + ": not a whole Ogg file");
    // The end of the file closes the list, so page i spans pages[i] to pages[i + 1].
    pages.push_back(at);
    return pages;
}

// Ogg's CRC-32 of the page from begin to end: polynomial 0x04c11db7, not reflected, the CRC field zeroed.
void fixOggCrc(std::vector<std::uint8_t>& bytes, std::size_t begin, std::size_t end)
{
    // The checksum sits at bytes 22 to 25 of the page and is computed as if they were zero, so
    // they are cleared first.
    std::fill_n(bytes.begin() + static_cast<long>(begin) + 22, 4, 0);
    std::uint32_t crc = 0;
    for (std::size_t i = begin; i < end; ++i) {
        crc ^= std::uint32_t(bytes[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    for (int i = 0; i < 4; ++i)
        bytes[begin + 22 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
}

void replaceWith(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    PendingFile out(path);
    out.write(bytes.data(), bytes.size());
    out.commit();
}

} // namespace

void SoundWriter::setOggStatedLength(const std::filesystem::path& path, std::uint64_t frames)
{
    std::vector<std::uint8_t> bytes = readWhole(path);
    const std::vector<std::size_t> pages = oggPages(bytes, path);
    // The final entry is the end of the file, so the last page is the one before it; oggPages
    // returns at least two entries.
    const std::size_t last = pages[pages.size() - 2];
    // The granule position takes bytes 6 to 13, low byte first: 44100 is stored as 44 AC and six
    // zeros.
    for (int i = 0; i < 8; ++i)
        bytes[last + 6 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(frames >> (8 * i));
    fixOggCrc(bytes, last, bytes.size());
    replaceWith(path, bytes);
}

void SoundWriter::setOggCommentCount(const std::filesystem::path& path, std::uint32_t count)
{
    std::vector<std::uint8_t> bytes = readWhole(path);
    const std::vector<std::size_t> pages = oggPages(bytes, path);
    // Two pages give three entries, the least that provides both pages[1] and its end, pages[2].
    if (pages.size() < 3)
        throw std::runtime_error(path.string() + ": no comment header page");
    // The encoder starts the comment header on the second page: type 3, "vorbis", the vendor, the count.
    const std::size_t page = pages[1];
    const std::size_t body = page + 27 + bytes[page + 26];
    // The 11 bytes are the type, "vorbis" and a four-byte vendor length; testing the room first
    // keeps the reads inside the page.
    if (body + 11 > pages[2] || bytes[body] != 3)
        throw std::runtime_error(path.string() + ": the second page holds no comment header");
    const std::size_t vendor = bytes[body + 7] | std::size_t(bytes[body + 8]) << 8 |
                               std::size_t(bytes[body + 9]) << 16 | std::size_t(bytes[body + 10]) << 24;
    const std::size_t at = body + 11 + vendor;
    // The vendor length comes from the file, so the count's place is checked against the page's
    // end before writing.
    if (at + 4 > pages[2])
        throw std::runtime_error(path.string() + ": the comment header is cut");
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(count >> (8 * i));
    fixOggCrc(bytes, page, pages[2]);
    replaceWith(path, bytes);
}
