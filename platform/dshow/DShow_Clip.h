#pragma once

// One clip file opened for playing: its one video stream decoded frame by frame in presentation order and turned
// into RGB pictures, or its first audio stream decoded into interleaved 16-bit samples (a player reads the two
// through two openings of the file, so that the sound can run ahead of the pictures). Reads only as far as the time
// it is asked for. A packet a decoder refuses is passed over; a stream that gives nothing more ends there. Nothing
// here throws.

#include <dshow.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct DShow_Picture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // rows of width * 3 bytes, top row first
    LONGLONG time = 0;             // presentation time, 100 ns units from the clip's start
    int number = -1;               // in presentation order from 0
};

class DShow_Clip
{
public:
    // S_OK with the clip; VFW_E_NOT_FOUND for a missing file, VFW_E_UNSUPPORTED_STREAM for a file that is no clip
    // FFmpeg can read, and for a clip whose video (or, when it has no video, whose audio) has no decoder.
    static HRESULT open(const std::string& path, std::unique_ptr<DShow_Clip>& clip);
    ~DShow_Clip();
    DShow_Clip(const DShow_Clip&) = delete;
    DShow_Clip& operator=(const DShow_Clip&) = delete;

    bool hasVideo() const;
    bool hasAudio() const;
    int width() const;
    int height() const;
    // Negative when neither the container nor its streams say.
    LONGLONG duration() const { return m_duration; }

    // Back to the time (100 ns units); the next pictures are those from there on.
    void seek(LONGLONG time);
    // Decodes up to the time: the newest picture due by then (null before the first).
    const DShow_Picture* pictureAt(LONGLONG time);
    // True once the video has nothing more to give.
    bool ended() const { return m_ended; }
    // Once ended: when the last picture's showing is over (0 for a clip without pictures).
    LONGLONG endTime() const;
    // Appends the sound up to at least the time; false once the audio has nothing more to give. Use an opening
    // of its own: it passes over the video.
    bool soundUntil(LONGLONG time, std::vector<std::int16_t>& samples);

    // The audio as handed out: sample rate and channels (1 or 2).
    int audioRate() const;
    int audioChannels() const;

private:
    struct Streams;
    explicit DShow_Clip(std::unique_ptr<Streams> streams);
    bool decodeNext();

    std::unique_ptr<Streams> m_streams;
    LONGLONG m_duration = -1;
    DShow_Picture m_shown;   // the newest picture due
    DShow_Picture m_waiting; // decoded, not yet due
    bool m_hasWaiting = false;
    bool m_ended = false;
    int m_nextNumber = 0;
    LONGLONG m_soundReached = 0;
    bool m_soundEnded = false;
};
