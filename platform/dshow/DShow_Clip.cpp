/*
 * Plays one media file through FFmpeg: it opens the file, decodes on demand and hands out RGB
 * pictures or 16-bit samples with times in 100 ns units. All FFmpeg objects belong to Streams,
 * which open() fills step by step and whose destructor releases them. The picture side and the
 * sound side each pull packets from the same demuxer and drop those of the other stream, so one
 * opened clip serves one of them. Decoders are asked for output first and fed a packet only when
 * they have none. A seek flushes them and resets the progress kept for both sides.
 */
#include "DShow_Clip.h"

#include "DShow_FFmpeg.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

namespace {
// One second is 10,000,000 units, so a picture at 25 a second lasts 400,000.
constexpr AVRational kDShowTimeBase{1, 10'000'000};
// Beyond any clip of this game's own; a damaged header claiming more would only cost memory.
constexpr int kLargestPictureSide = 4096;
// A stream that refuses this many packets in a row is not worth reading on.
constexpr int kRefusedPacketLimit = 32;

// Reached only through a clip, which opens only once the functions are found.
const DShow_FFmpeg& ffmpeg()
{
    return *DShow_FFmpeg::get();
}

// The most pixels a picture of a stream may have whose header states this size: each side with 256 to spare for the
// borders and alignment a decoder adds before it checks (for the smallest pictures several times their size), rounded
// up to 64. A damaged stream can claim far larger pictures inside a few bytes (tens of megabytes each, cleared before
// use); its decoders then refuse them. A header stating no size allows the largest.
std::int64_t largestPicture(const AVCodecParameters& stated)
{
    // A stated 320 by 240 gives 576 by 512, or 294,912 pixels allowed: (320 + 319) / 64 is 9,
    // times 64 is 576, and (240 + 319) / 64 is 8, times 64 is 512.
    const auto coded = [](int side) { return (std::int64_t(side) + 256 + 63) / 64 * 64; };
    const bool sized = stated.width > 0 && stated.height > 0 && stated.width <= kLargestPictureSide &&
                       stated.height <= kLargestPictureSide;
    // The sides are multiplied as 64-bit numbers. A stated size beyond the limit also gets the
    // general cap here; open() then turns the clip down if that stream is the chosen one.
    return sized ? coded(stated.width) * coded(stated.height) : std::int64_t(kLargestPictureSide) * kLargestPictureSide;
}

// Takes the pointer by reference because FFmpeg sets it to null after freeing. Callers rely on
// that to test for a missing decoder, and freeing a null one does nothing.
void freeCodec(AVCodecContext*& codec)
{
    ffmpeg().avcodec_free_context(&codec);
}

// Answers an opened decoder that the caller must free, or null when the codec is unknown or any
// step of the setup fails.
AVCodecContext* openDecoder(const AVStream* stream)
{
    const AVCodec* decoder = ffmpeg().avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) {
        return nullptr;
    }
    AVCodecContext* codec = ffmpeg().avcodec_alloc_context3(decoder);
    if (!codec) {
        return nullptr;
    }
    // One thread: the clip plays on the caller's thread and decoding stays in step with it.
    codec->thread_count = 1;
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        // Has to be in place before the decoder opens and sees its first packet.
        codec->max_pixels = largestPicture(*stream->codecpar);
    }
    if (ffmpeg().avcodec_parameters_to_context(codec, stream->codecpar) < 0 ||
        ffmpeg().avcodec_open2(codec, decoder, nullptr) < 0) {
        // Leaves codec null, so the return below reports the failure.
        freeCodec(codec);
    }
    return codec;
}
} // namespace

// Owns every FFmpeg object of a clip. Members start null and the release functions accept null, so
// open() can return at any step and leave the cleanup to the destructor.
struct DShow_Clip::Streams
{
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    // Below 0 means no such stream; stream() must not be called with such an index.
    int videoIndex = -1;
    int audioIndex = -1;
    SwsContext* scale = nullptr;
    SwrContext* resample = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    // Set when the demuxer gives no more packets. The decoder is then sent a null packet, once, to
    // release the frames it still holds.
    bool demuxEnded = false;
    bool read = false; // anything taken from the file since opening
    // Counts refusals in a row, not in total: a packet that is accepted sets it back to 0.
    int refusedPackets = 0;
    int outRate = 0;
    int outChannels = 0;
    // Length of one picture in 100 ns units, 0 when the stream states no usable rate.
    LONGLONG frameStep = 0;
    // Time of the frame before, or -1 when there is none yet, so that a first frame without a
    // stamp falls at 0.
    LONGLONG lastTime = -1;

    Streams() = default;
    Streams(const Streams&) = delete;
    Streams& operator=(const Streams&) = delete;
    ~Streams()
    {
        ffmpeg().sws_freeContext(scale);
        ffmpeg().swr_free(&resample);
        ffmpeg().av_frame_free(&frame);
        ffmpeg().av_packet_free(&packet);
        freeCodec(video);
        freeCodec(audio);
        ffmpeg().avformat_close_input(&format);
    }

    const AVStream* stream(int index) const { return format->streams[index]; }

    // The frame's presentation time from the clip's start, guessed from the one before where the stream has none.
    LONGLONG timeOf(const AVFrame& f, int index)
    {
        const AVStream* s = stream(index);
        // With a step of 400,000, a frame without a stamp that follows one at 800,000 gets
        // 1,200,000.
        LONGLONG time = lastTime < 0 ? 0 : lastTime + frameStep;
        if (f.best_effort_timestamp != AV_NOPTS_VALUE) {
            // Streams need not start at 0, so their own start is taken off. In a 1/90000 time
            // base, a start of 9000 and a stamp of 12600 leave 3600, which is 400,000 units.
            // Stamps before the start become 0.
            const std::int64_t start = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
            time = std::max<LONGLONG>(
                0, ffmpeg().av_rescale_q(f.best_effort_timestamp - start, s->time_base, kDShowTimeBase));
        }
        lastTime = time;
        return time;
    }

    // Prepares the conversion to interleaved 16-bit samples at the stream's own rate. On false,
    // open() frees the audio decoder and treats the clip as silent.
    bool openAudio()
    {
        const int rate = audio->sample_rate;
        const int channels = audio->ch_layout.nb_channels;
        if (rate < 1000 || rate > 192000 || channels <= 0) {
            return false;
        }
        outRate = rate;
        // Mono stays mono; anything wider is mixed down to two channels, six for example becoming
        // two.
        outChannels = std::min(channels, 2);
        AVChannelLayout outLayout;
        ffmpeg().av_channel_layout_default(&outLayout, outChannels);
        const bool made = ffmpeg().swr_alloc_set_opts2(&resample, &outLayout, AV_SAMPLE_FMT_S16, outRate,
                                                       &audio->ch_layout, audio->sample_fmt, rate, 0, nullptr) == 0 &&
                          ffmpeg().swr_init(resample) == 0;
        ffmpeg().av_channel_layout_uninit(&outLayout);
        return made;
    }

    void send(AVCodecContext* codec, const AVPacket* p)
    {
        const int sent = ffmpeg().avcodec_send_packet(codec, p);
        // EAGAIN only says that the decoder wants its output taken first, so it does not count as
        // a refusal.
        refusedPackets = sent < 0 && sent != AVERROR(EAGAIN) ? refusedPackets + 1 : 0;
    }

    // The decoded audio converted and appended; answers the time just past the last frame taken.
    void takeAudioFrames(std::vector<std::int16_t>& out, LONGLONG& reached)
    {
        // Runs until the decoder has no frame ready. It must be emptied like this before the next
        // packet is sent.
        while (ffmpeg().avcodec_receive_frame(audio, frame) == 0) {
            const LONGLONG start =
                frame->best_effort_timestamp != AV_NOPTS_VALUE ? timeOf(*frame, audioIndex) : reached;
            // The sample rate is not changed by the conversion, so the decoded count gives the
            // duration: 1152 samples at 48000 are 240,000 units.
            reached = start + ffmpeg().av_rescale(frame->nb_samples, 10'000'000, outRate);
            if (frame->nb_samples > 0) {
                // An upper bound for each channel, including samples the resampler still holds
                // back; the real count is known only after converting.
                const int room = ffmpeg().swr_get_out_samples(resample, frame->nb_samples);
                if (room > 0) {
                    const std::size_t before = out.size();
                    // Grows the caller's buffer and converts straight into its end, sparing a
                    // second copy.
                    out.resize(before + static_cast<std::size_t>(room) * static_cast<std::size_t>(outChannels));
                    auto* target = reinterpret_cast<std::uint8_t*>(out.data() + before);
                    const int made =
                        ffmpeg().swr_convert(resample, &target, room,
                                             const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
                    // Cuts the buffer back to what was produced. A failed conversion answers a
                    // negative number, which counts as 0 and leaves the earlier samples as they
                    // were.
                    out.resize(before +
                               static_cast<std::size_t>(std::max(made, 0)) * static_cast<std::size_t>(outChannels));
                }
            }
            ffmpeg().av_frame_unref(frame);
        }
    }
};

// The clip is handed over only after every step has succeeded; on any failure the caller's pointer
// stays null.
HRESULT DShow_Clip::open(const std::string& path, std::unique_ptr<DShow_Clip>& clip)
{
    clip.reset();
    std::error_code error;
    // The error_code form reports trouble by answering false instead of throwing. A directory
    // counts as not found too.
    if (!std::filesystem::is_regular_file(path, error)) {
        return VFW_E_NOT_FOUND;
    }
    // Without FFmpeg's libraries no clip has a decoder.
    if (!DShow_FFmpeg::get()) {
        return VFW_E_UNSUPPORTED_STREAM;
    }
    // A static initialiser runs once per process. It must come after the library check, since
    // ffmpeg() dereferences the loaded table.
    static const bool quiet = [] {
        // Damaged clips are answered through results; the decoders' own chatter would only fill the log.
        ffmpeg().av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;

    auto streams = std::make_unique<Streams>();
    if (ffmpeg().avformat_open_input(&streams->format, path.c_str(), nullptr, nullptr) < 0) {
        return VFW_E_UNSUPPORTED_STREAM;
    }
    // The probe decodes pictures too, with decoders of its own.
    std::vector<AVDictionary*> probeOptions(streams->format->nb_streams, nullptr);
    // Each stream has its own option dictionary, and only video streams need the limit. The others
    // stay null, which FFmpeg takes as no options.
    for (unsigned i = 0; i < streams->format->nb_streams; ++i) {
        const AVCodecParameters& stated = *streams->format->streams[i]->codecpar;
        if (stated.codec_type == AVMEDIA_TYPE_VIDEO) {
            ffmpeg().av_dict_set_int(&probeOptions[i], "max_pixels", largestPicture(stated), 0);
        }
    }
    const int probed = ffmpeg().avformat_find_stream_info(streams->format, probeOptions.data());
    // Probing leaves dictionaries behind that the caller owns, so they are freed before its result
    // is looked at.
    for (AVDictionary*& options : probeOptions) {
        ffmpeg().av_dict_free(&options);
    }
    if (probed < 0) {
        return VFW_E_UNSUPPORTED_STREAM;
    }
    streams->videoIndex = ffmpeg().av_find_best_stream(streams->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    streams->audioIndex = ffmpeg().av_find_best_stream(streams->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (streams->videoIndex >= 0) {
        const AVCodecParameters& video = *streams->stream(streams->videoIndex)->codecpar;
        // Refused before a decoder is opened, so width() and height() stay within 1 to 4096 for a
        // clip with video.
        if (video.width <= 0 || video.height <= 0 || video.width > kLargestPictureSide ||
            video.height > kLargestPictureSide) {
            return VFW_E_UNSUPPORTED_STREAM;
        }
        streams->video = openDecoder(streams->stream(streams->videoIndex));
        if (!streams->video) {
            return VFW_E_UNSUPPORTED_STREAM;
        }
        const AVStream* stream = streams->stream(streams->videoIndex);
        // The average rate is preferred; the other one serves when the average is unknown.
        const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
        // The inverse of the rate is the duration of one picture: 30000/1001 a second gives
        // 333,667 units.
        streams->frameStep =
            rate.num > 0 && rate.den > 0 ? ffmpeg().av_rescale_q(1, av_inv_q(rate), kDShowTimeBase) : 0;
    }
    if (streams->audioIndex >= 0) {
        streams->audio = openDecoder(streams->stream(streams->audioIndex));
        if (streams->audio && !streams->openAudio()) {
            // Sets the decoder to null, so the test below covers both a missing decoder and a
            // failed conversion setup.
            freeCodec(streams->audio);
        }
        if (!streams->audio) {
            streams->audioIndex = -1; // silent then, but the pictures still play
        }
    }
    if (!streams->video && !streams->audio) {
        return VFW_E_UNSUPPORTED_STREAM;
    }
    streams->packet = ffmpeg().av_packet_alloc();
    streams->frame = ffmpeg().av_frame_alloc();
    if (!streams->packet || !streams->frame) {
        return E_OUTOFMEMORY;
    }

    LONGLONG duration = -1;
    // The container counts in microseconds, so 2,500,000 becomes 25,000,000 units. Failing that,
    // the video stream's own duration is used; otherwise it stays -1.
    if (streams->format->duration != AV_NOPTS_VALUE && streams->format->duration >= 0) {
        duration = ffmpeg().av_rescale_q(streams->format->duration, AV_TIME_BASE_Q, kDShowTimeBase);
    } else if (streams->videoIndex >= 0) {
        const AVStream* stream = streams->stream(streams->videoIndex);
        if (stream->duration != AV_NOPTS_VALUE && stream->duration >= 0) {
            duration = ffmpeg().av_rescale_q(stream->duration, stream->time_base, kDShowTimeBase);
        }
    }
    // The constructor is private, which rules out make_unique.
    clip.reset(new DShow_Clip(std::move(streams)));
    clip->m_duration = duration;
    return S_OK;
}

DShow_Clip::DShow_Clip(std::unique_ptr<Streams> streams) : m_streams(std::move(streams))
{}

// Defined here because Streams is a complete type only in this file, and unique_ptr needs that to
// delete it.
DShow_Clip::~DShow_Clip() = default;

bool DShow_Clip::hasVideo() const
{
    return m_streams->video != nullptr;
}

bool DShow_Clip::hasAudio() const
{
    return m_streams->audio != nullptr;
}

// The size stated by the stream. A decoded picture carries its own, which may differ.
int DShow_Clip::width() const
{
    return hasVideo() ? m_streams->stream(m_streams->videoIndex)->codecpar->width : 0;
}

int DShow_Clip::height() const
{
    return hasVideo() ? m_streams->stream(m_streams->videoIndex)->codecpar->height : 0;
}

int DShow_Clip::audioRate() const
{
    return m_streams->outRate;
}

int DShow_Clip::audioChannels() const
{
    return m_streams->outChannels;
}

void DShow_Clip::seek(LONGLONG time)
{
    Streams& s = *m_streams;
    if (s.read || time > 0) {
        // The demuxer wants microseconds counted from the container's own start: 20,000,000 units
        // become 2,000,000 plus that start. Seeking backward lands on a key frame at or before the
        // target, and pictureAt() then passes over the pictures that come too early.
        const std::int64_t target = ffmpeg().av_rescale_q(std::max<LONGLONG>(time, 0), kDShowTimeBase, AV_TIME_BASE_Q) +
                                    (s.format->start_time != AV_NOPTS_VALUE ? s.format->start_time : 0);
        // A clip that cannot seek plays on from where it is.
        if (ffmpeg().av_seek_frame(s.format, -1, target, AVSEEK_FLAG_BACKWARD) >= 0) {
            // Drops frames from the old position and lets a decoder that had already been drained
            // take packets again.
            for (AVCodecContext* codec : {s.video, s.audio}) {
                if (codec) {
                    ffmpeg().avcodec_flush_buffers(codec);
                }
            }
            s.demuxEnded = false;
            s.lastTime = -1;
            m_ended = false;
            m_hasWaiting = false;
            // Marks that nothing is shown, so pictureAt() answers null until a picture from the
            // new position is due.
            m_shown.number = -1;
            // Numbers start again from 0 after a seek, wherever it lands, so they identify a
            // picture only between two seeks.
            m_nextNumber = 0;
            m_soundReached = 0;
            m_soundEnded = false;
        }
    }
}

// Decodes one more picture into m_waiting. False means that no more will come, whether through the
// end of the file, a decoder error, an unusable frame or too many refused packets; pictureAt()
// then marks the clip as ended.
bool DShow_Clip::decodeNext()
{
    Streams& s = *m_streams;
    if (!s.video) {
        return false;
    }
    for (;;) {
        const int received = ffmpeg().avcodec_receive_frame(s.video, s.frame);
        if (received == 0) {
            const AVFrame& f = *s.frame;
            const bool usable = f.width > 0 && f.height > 0 && f.width <= kLargestPictureSide &&
                                f.height <= kLargestPictureSide && f.format >= 0;
            if (usable) {
                // Reuses the converter while size and pixel format stay the same and replaces it
                // when they change in mid-stream. Both sides have the same size, so only the pixel
                // format is converted.
                s.scale = ffmpeg().sws_getCachedContext(s.scale, f.width, f.height,
                                                        static_cast<AVPixelFormat>(f.format), f.width, f.height,
                                                        AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
            }
            if (!usable || !s.scale) {
                ffmpeg().av_frame_unref(s.frame);
                return false;
            }
            m_waiting.width = f.width;
            m_waiting.height = f.height;
            // Three bytes a pixel without padding: 320 by 240 takes 230,400 bytes. The pitch below
            // must match this.
            m_waiting.rgb.resize(static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height) * 3);
            std::uint8_t* rows[4] = {m_waiting.rgb.data(), nullptr, nullptr, nullptr};
            int pitches[4] = {f.width * 3, 0, 0, 0};
            ffmpeg().sws_scale(s.scale, f.data, f.linesize, 0, f.height, rows, pitches);
            m_waiting.time = s.timeOf(f, s.videoIndex);
            if (m_duration >= 0) {
                // A damaged time stamp is not worth waiting for past the clip's end.
                m_waiting.time = std::min(m_waiting.time, m_duration);
            }
            m_waiting.number = m_nextNumber++;
            ffmpeg().av_frame_unref(s.frame);
            return true;
        }
        // EAGAIN asks for another packet; any other answer, or EAGAIN with no packets left, ends
        // the video.
        if (received != AVERROR(EAGAIN) || s.demuxEnded) {
            return false; // the end, or a decoder that gave up
        }
        if (ffmpeg().av_read_frame(s.format, s.packet) < 0) {
            s.demuxEnded = true;
            ffmpeg().avcodec_send_packet(s.video, nullptr);
            continue; // the frames the decoder still holds come out, then the end
        }
        s.read = true;
        if (s.packet->stream_index == s.videoIndex) {
            s.send(s.video, s.packet);
        }
        ffmpeg().av_packet_unref(s.packet);
        if (s.refusedPackets >= kRefusedPacketLimit) {
            return false;
        }
    }
}

// Moves on through every picture due by the time, keeping the newest. With pictures at 0, 400,000
// and 800,000, asking for 500,000 shows the second and leaves the third waiting. The pointer
// refers to a member that later calls overwrite, and an earlier time does not go back without
// seek().
const DShow_Picture* DShow_Clip::pictureAt(LONGLONG time)
{
    while (!m_ended) {
        if (!m_hasWaiting) {
            m_hasWaiting = decodeNext();
            if (!m_hasWaiting) {
                m_ended = true;
                break;
            }
        }
        if (m_waiting.time > time) {
            break;
        }
        // Swapping hands the old pixel buffer back to be filled by the next decode, so no pixels
        // are copied.
        std::swap(m_shown, m_waiting);
        m_hasWaiting = false;
    }
    // The last picture stays available after the video has ended.
    return m_shown.number >= 0 ? &m_shown : nullptr;
}

// Appends whole decoded frames, so the sound usually runs somewhat past the time. The next call
// goes on from m_soundReached.
bool DShow_Clip::soundUntil(LONGLONG time, std::vector<std::int16_t>& samples)
{
    Streams& s = *m_streams;
    while (s.audio && !m_soundEnded && m_soundReached <= time) {
        s.takeAudioFrames(samples, m_soundReached);
        if (m_soundReached > time) {
            break;
        }
        // Looked at only after the frames have been taken: the null packet goes out in one round,
        // the next collects what the decoder still held, and only then is the sound over.
        if (s.demuxEnded) {
            m_soundEnded = true;
        } else if (ffmpeg().av_read_frame(s.format, s.packet) < 0) {
            s.demuxEnded = true;
            ffmpeg().avcodec_send_packet(s.audio, nullptr);
        } else {
            if (s.packet->stream_index == s.audioIndex) {
                s.send(s.audio, s.packet);
            }
            ffmpeg().av_packet_unref(s.packet);
            m_soundEnded = s.refusedPackets >= kRefusedPacketLimit;
        }
    }
    return !m_soundEnded;
}

// A last picture at 9,600,000 with a step of 400,000 ends at 10,000,000.
LONGLONG DShow_Clip::endTime() const
{
    return m_shown.number >= 0 ? m_shown.time + m_streams->frameStep : 0;
}
