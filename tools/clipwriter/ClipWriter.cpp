/*
 * Encodes a clip with FFmpeg in one pass: write() checks the shape, opens the encoders it asks
 * for, then writes header, sound, pictures and trailer into a partial file that finally takes the
 * target's name. ClipEncoding owns the FFmpeg objects of that pass, and its one frame and one
 * packet serve sound and pictures in turn. Errors go through clipFailure, whose exception unwinds
 * through ClipEncoding and so releases whatever was already acquired. The intro functions supply a
 * shape, a background colour and a picture painter that a caller hands to write().
 */
#include "ClipWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {
// Sets both the clip's length and the divisor of the colour fade in introBackground, so it must
// stay at least 2.
constexpr int kIntroFrames = 20;
constexpr int kToneRate = 22050;

[[noreturn]] void clipFailure(const std::filesystem::path& path, const std::string& what)
{
    throw std::runtime_error("Cannot write clip \"" + path.string() + "\": " + what);
}

// Everything FFmpeg hands out for one write, released on every path.
struct ClipEncoding
{
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    // Both streams belong to the format context, so the destructor frees them only through it.
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsContext* scale = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // True once format->pb is open; the destructor must not touch format before that, since it may
    // still be null.
    bool fileOpen = false;

    ClipEncoding() = default;
    ClipEncoding(const ClipEncoding&) = delete;
    ClipEncoding& operator=(const ClipEncoding&) = delete;
    // Members not yet acquired are null, which the FFmpeg free functions accept. The file is
    // closed first because its handle lives inside the format context, which is freed last.
    ~ClipEncoding()
    {
        if (fileOpen) {
            avio_closep(&format->pb);
        }
        sws_freeContext(scale);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_free_context(format);
    }

    // Sends the frame (null: the end) and writes every packet that comes out.
    bool encode(AVCodecContext* codec, AVStream* stream, const AVFrame* f)
    {
        // Draining the encoder fully after each send leaves it ready to take the next frame. A
        // null frame makes it give up what it still holds and end with AVERROR_EOF, after which it
        // takes no more frames.
        if (avcodec_send_frame(codec, f) < 0) {
            return false;
        }
        for (;;) {
            const int r = avcodec_receive_packet(codec, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
                return true;
            }
            if (r < 0) {
                return false;
            }
            // The muxer may have replaced the stream's time base when the header was written, so
            // timestamps are converted here: 5 in tenths of a second becomes 500 in a stream that
            // counts milliseconds.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The call takes over the packet's data and leaves the packet blank, so the loop can
            // fill it again.
            if (av_interleaved_write_frame(format, packet) < 0) {
                return false;
            }
        }
    }
};

// Returns null alike when the encoder is missing, memory runs out or the settings are refused;
// otherwise the caller owns the context. The settings must be made by configure, as they have to
// stand before the encoder opens.
AVCodecContext* openEncoder(AVCodecID id, const std::function<void(AVCodecContext&)>& configure)
{
    const AVCodec* encoder = avcodec_find_encoder(id);
    if (!encoder) {
        return nullptr;
    }
    AVCodecContext* codec = avcodec_alloc_context3(encoder);
    if (!codec) {
        return nullptr;
    }
    configure(*codec);
    if (avcodec_open2(codec, encoder, nullptr) < 0) {
        // This also sets codec to null, which is what the caller then gets.
        avcodec_free_context(&codec);
    }
    return codec;
}

// The letters of the title, 5 x 7, one bit per pixel, top row first.
struct IntroGlyph
{
    char letter;
    // Bit 4 is the leftmost column: 0x1E is 11110, so the four left pixels are lit and the fifth
    // is dark.
    std::uint8_t rows[7];
};
constexpr IntroGlyph kIntroGlyphs[] = {
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}}, {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}}, {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
};
constexpr char kIntroTitle[] = "DUSKFALL";

// A letter missing from the table is drawn as its first entry, D, so a changed title needs its new
// letters added there.
const IntroGlyph& introGlyph(char letter)
{
    for (const IntroGlyph& glyph : kIntroGlyphs) {
        if (glyph.letter == letter) {
            return glyph;
        }
    }
    return kIntroGlyphs[0];
}
} // namespace

// The painter is called once per picture, in order from 0, and not at all for a clip without
// video. It must leave the buffer at its size of width x height x 3 bytes.
void ClipWriter::write(const std::filesystem::path& path, const ClipShape& shape, const DrawFrame& draw)
{
    // YUV420P stores colour at half the width and half the height, hence the even sizes. The check
    // holds for sound-only clips too, and a frame count of 0 passes.
    if (shape.width <= 0 || shape.height <= 0 || shape.width % 2 || shape.height % 2 || shape.framesPerSecond <= 0 ||
        shape.frameCount < 0) {
        clipFailure(path, "the picture size must be even and positive, the frame rate positive");
    }
    const std::filesystem::path partial = path.string() + ".partial";
    {
        // The inner block ends the encoding's life before the rename below, so the file is flushed
        // and closed by then.
        ClipEncoding e;
        if (avformat_alloc_output_context2(&e.format, nullptr, nullptr, path.string().c_str()) < 0 || !e.format) {
            clipFailure(path, "no container for its extension");
        }
        // Containers with this flag want the codec's setup data in their own header, and the
        // encoders must know that before they open.
        const bool globalHeader = (e.format->oformat->flags & AVFMT_GLOBALHEADER) != 0;
        if (shape.video) {
            e.video = openEncoder(AV_CODEC_ID_MPEG4, [&](AVCodecContext& c) {
                c.width = shape.width;
                c.height = shape.height;
                // One tick is one picture, so a picture's number serves as its timestamp.
                c.time_base = AVRational{1, shape.framesPerSecond};
                c.framerate = AVRational{shape.framesPerSecond, 1};
                c.pix_fmt = AV_PIX_FMT_YUV420P;
                c.gop_size = shape.framesPerSecond;
                // Without B-frames the packets leave the encoder in display order.
                c.max_b_frames = 0;
                c.bit_rate = 400'000;
                c.thread_count = 1;
                if (globalHeader) {
                    c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
                }
            });
            if (!e.video) {
                clipFailure(path, "no MPEG-4 video encoder");
            }
            e.videoStream = avformat_new_stream(e.format, nullptr);
            if (!e.videoStream || avcodec_parameters_from_context(e.videoStream->codecpar, e.video) < 0) {
                clipFailure(path, "no video stream");
            }
            // Only the container's copy of the size changes; the encoder is already open with the
            // real one. Both stated values must be positive to count.
            if (shape.statedWidth > 0 && shape.statedHeight > 0) {
                e.videoStream->codecpar->width = shape.statedWidth;
                e.videoStream->codecpar->height = shape.statedHeight;
            }
            e.videoStream->time_base = e.video->time_base;
        }
        if (shape.toneHz > 0.0) {
            e.audio = openEncoder(AV_CODEC_ID_PCM_S16LE, [&](AVCodecContext& c) {
                c.sample_rate = kToneRate;
                c.sample_fmt = AV_SAMPLE_FMT_S16;
                av_channel_layout_default(&c.ch_layout, 1);
                c.time_base = AVRational{1, kToneRate};
            });
            if (!e.audio) {
                clipFailure(path, "no PCM encoder");
            }
            e.audioStream = avformat_new_stream(e.format, nullptr);
            if (!e.audioStream || avcodec_parameters_from_context(e.audioStream->codecpar, e.audio) < 0) {
                clipFailure(path, "no audio stream");
            }
            e.audioStream->time_base = e.audio->time_base;
        }
        e.frame = av_frame_alloc();
        e.packet = av_packet_alloc();
        if (!e.frame || !e.packet) {
            clipFailure(path, "out of memory");
        }
        // The container is chosen by the target's name, the bytes go to the partial file.
        if (avio_open(&e.format->pb, partial.string().c_str(), AVIO_FLAG_WRITE) < 0) {
            clipFailure(path, "cannot create " + partial.string());
        }
        e.fileOpen = true;
        if (avformat_write_header(e.format, nullptr) < 0) {
            clipFailure(path, "the container refused its header");
        }
        // The tone first: the PCM frames are written whole, and the muxer interleaves by time.
        if (e.audio) {
            // The sound lasts as long as the pictures when there are any. For the intro, 20
            // pictures at 10 a second give 2 seconds, or 44100 samples: 43 blocks of 1024 and a
            // last one of 68.
            const double seconds = shape.video ? double(shape.frameCount) / shape.framesPerSecond : shape.soundSeconds;
            const int total = int(seconds * kToneRate);
            const int block = 1024;
            for (int at = 0; at < total; at += block) {
                // Dropping the old buffer also resets the frame's fields, so format, rate and
                // layout are set again for each block.
                av_frame_unref(e.frame);
                e.frame->format = AV_SAMPLE_FMT_S16;
                e.frame->sample_rate = kToneRate;
                av_channel_layout_default(&e.frame->ch_layout, 1);
                e.frame->nb_samples = std::min(block, total - at);
                e.frame->pts = at;
                if (av_frame_get_buffer(e.frame, 0) < 0) {
                    clipFailure(path, "out of memory");
                }
                auto* samples = reinterpret_cast<std::int16_t*>(e.frame->data[0]);
                for (int i = 0; i < e.frame->nb_samples; ++i) {
                    // The phase comes from the sample's place in the whole clip, not in the block,
                    // so the wave runs on smoothly across blocks. The peak of 8000 stays well
                    // within 16 bits.
                    samples[i] = std::int16_t(8000.0 * std::sin(2.0 * M_PI * shape.toneHz * (at + i) / kToneRate));
                }
                if (!e.encode(e.audio, e.audioStream, e.frame)) {
                    clipFailure(path, "the sound did not encode");
                }
            }
            if (!e.encode(e.audio, e.audioStream, nullptr)) {
                clipFailure(path, "the sound did not encode");
            }
        }
        if (e.video) {
            // Both sizes are equal, so this converts the pixel format and does not scale.
            e.scale = sws_getContext(shape.width, shape.height, AV_PIX_FMT_RGB24, shape.width, shape.height,
                                     AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (!e.scale) {
                clipFailure(path, "no colour conversion");
            }
            std::vector<std::uint8_t> rgb(std::size_t(shape.width) * std::size_t(shape.height) * 3);
            for (int n = 0; n < shape.frameCount; ++n) {
                // Each picture starts black, so a painter that covers only part of it does not see
                // the previous one.
                std::fill(rgb.begin(), rgb.end(), std::uint8_t{0});
                draw(n, rgb);
                av_frame_unref(e.frame);
                e.frame->format = AV_PIX_FMT_YUV420P;
                e.frame->width = shape.width;
                e.frame->height = shape.height;
                if (av_frame_get_buffer(e.frame, 0) < 0) {
                    clipFailure(path, "out of memory");
                }
                const std::uint8_t* rows[1] = {rgb.data()};
                // The caller's rows lie without padding, while the frame's may be padded, which is
                // why its own linesize is passed below.
                const int pitches[1] = {shape.width * 3};
                sws_scale(e.scale, rows, pitches, 0, shape.height, e.frame->data, e.frame->linesize);
                e.frame->pts = n;
                if (!e.encode(e.video, e.videoStream, e.frame)) {
                    clipFailure(path, "a picture did not encode");
                }
            }
            if (!e.encode(e.video, e.videoStream, nullptr)) {
                clipFailure(path, "a picture did not encode");
            }
        }
        // Both encoders must have been flushed by now, as no packet may follow the trailer.
        if (av_write_trailer(e.format) < 0) {
            clipFailure(path, "the container refused its end");
        }
    }
    std::error_code error;
    // The error code overload does not throw, which leaves the chance to delete the partial file
    // before reporting.
    std::filesystem::rename(partial, path, error);
    if (error) {
        std::filesystem::remove(partial, error);
        clipFailure(path, "cannot rename the partial file over it");
    }
}

ClipShape ClipWriter::introShape()
{
    ClipShape shape;
    shape.width = 320;
    shape.height = 180;
    shape.framesPerSecond = 10;
    shape.frameCount = kIntroFrames;
    shape.toneHz = 110.0;
    return shape;
}

// The fade runs from (20, 30, 120) at frame 0 to (200, 70, 30) at frame 19. It follows the intro's
// length, not the clip's, so a clip of 5 pictures ends at t = 4/19, still near the start colour.
void ClipWriter::introBackground(int frame, std::uint8_t colour[3])
{
    const double t = double(frame) / (kIntroFrames - 1);
    colour[0] = std::uint8_t(20 + t * 180);
    colour[1] = std::uint8_t(30 + t * 40);
    colour[2] = std::uint8_t(120 - t * 90);
}

// The title is placed by introShape(), whatever the buffer's size, so rgb must hold a 320 x 180
// picture.
void ClipWriter::drawIntroFrame(int frame, std::vector<std::uint8_t>& rgb)
{
    const ClipShape shape = introShape();
    std::uint8_t background[3];
    introBackground(frame, background);
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        std::memcpy(&rgb[i], background, 3);
    }
    // The title, each font pixel a 4 x 4 block, centred.
    constexpr int kBlock = 4;
    const int letters = int(sizeof kIntroTitle) - 1;
    // Each letter takes 6 columns, the sixth a gap that the last letter does not need: 8 x 24 - 4
    // = 188 pixels, which puts left at 66 and top at 76.
    const int titleWidth = letters * 6 * kBlock - kBlock;
    const int left = (shape.width - titleWidth) / 2;
    const int top = (shape.height - 7 * kBlock) / 2;
    for (int l = 0; l < letters; ++l) {
        const IntroGlyph& glyph = introGlyph(kIntroTitle[l]);
        for (int row = 0; row < 7; ++row) {
            for (int column = 0; column < 5; ++column) {
                if ((glyph.rows[row] >> (4 - column)) & 1) {
                    for (int y = 0; y < kBlock; ++y) {
                        for (int x = 0; x < kBlock; ++x) {
                            const int px = left + (l * 6 + column) * kBlock + x;
                            const int py = top + row * kBlock + y;
                            std::uint8_t* p = &rgb[(std::size_t(py) * shape.width + px) * 3];
                            p[0] = 240;
                            p[1] = 220;
                            p[2] = 180;
                        }
                    }
                }
            }
        }
    }
}
