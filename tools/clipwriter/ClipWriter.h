#pragma once

// Writes video clips for tests and the sample content with FFmpeg's encoders: pictures drawn by the caller
// (RGB rows, top first), an optional sine tone, in the container the file name's extension names (".avi":
// MPEG-4 video and 16-bit PCM sound). A clip is written beside its target and renamed over it, so a failed write
// never leaves half a file; failures throw std::runtime_error naming the file.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

struct ClipShape
{
    int width = 160;
    int height = 90;
    int framesPerSecond = 10;
    int frameCount = 10;       // 0: a clip with no pictures at all
    bool video = true;         // false: sound only
    double toneHz = 0.0;       // 0: no sound
    double soundSeconds = 0.0; // of a clip without video; else the pictures' length
    int statedWidth = 0;       // the picture size the file's header states, when not the pictures' own (a damaged
    int statedHeight = 0;      // header); 0: theirs
};

class ClipWriter
{
public:
    using DrawFrame = std::function<void(int frame, std::vector<std::uint8_t>& rgb)>;
    static void write(const std::filesystem::path& path, const ClipShape& shape, const DrawFrame& draw);

    // The game's start-up video: its title in light letters on a background that turns from night blue to dusk
    // red over the clip, with a low tone.
    static ClipShape introShape();
    static void drawIntroFrame(int frame, std::vector<std::uint8_t>& rgb);
    // The background colour of the frame (where no letter is).
    static void introBackground(int frame, std::uint8_t colour[3]);
};
