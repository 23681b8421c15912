#include "SoundGenerator.h"

#include "SoundWriter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kEffectRate = 22050;
constexpr int kMusicRate = 22050;
constexpr float kTwoPi = 6.2831853f;

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 can have.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Quotes are stripped along with blanks, and '\r' covers scripts with Windows line ends. Text made
// only of such characters gives an empty string.
std::string trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\"");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\"");
    return text.substr(first, last - first + 1);
}

// FNV-1a: xor the byte in, then multiply, wrapping at 32 bits. Changing it changes the pitch and
// noise of the generated sounds.
std::uint32_t hashOf(const std::string& text)
{
    std::uint32_t hash = 2166136261u;
    for (const unsigned char c : text)
        hash = (hash ^ c) * 16777619u;
    return hash;
}

// A small deterministic noise source, so every build writes the same bytes.
class Noise
{
public:
    // Forcing the lowest bit makes neighbouring seeds such as 4 and 5 start the same sequence.
    explicit Noise(std::uint32_t seed) : m_state(seed | 1u) {}
    float next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^23 give 0 up to just under 2, so the result lies in [-1,
        // 1).
        return static_cast<float>(m_state >> 8) / 8388608.0f - 1.0f;
    }

private:
    std::uint32_t m_state;
};

// Plain substring search, so a word also matches inside a longer one; the words are lower case and
// the name has to be too.
bool has(const std::string& name, std::initializer_list<const char*> words)
{
    for (const char* word : words)
        if (name.find(word) != std::string::npos)
            return true;
    return false;
}

// Noise through a one-pole low-pass plus a 60 Hz thump. A smoothing near 1 lets the noise through
// almost raw, near 0 muffles it. The decay applies to both parts, and the thump also has a fixed
// decay of its own.
std::vector<float> burst(float seconds, float decay, float smoothing, float thump, std::uint32_t seed)
{
    const int frames = static_cast<int>(seconds * kEffectRate);
    std::vector<float> out(static_cast<std::size_t>(frames));
    Noise noise(seed);
    float filtered = 0.0f;
    for (int i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) / kEffectRate;
        filtered += (noise.next() - filtered) * smoothing;
        const float low = thump * std::sin(kTwoPi * 60.0f * t) * std::exp(-t * 12.0f);
        out[static_cast<std::size_t>(i)] = 0.8f * std::exp(-t * decay) * (filtered + low);
    }
    return out;
}

std::vector<float> chirp(float seconds, float from, float to, float decay)
{
    const int frames = static_cast<int>(seconds * kEffectRate);
    std::vector<float> out(static_cast<std::size_t>(frames));
    float phase = 0.0f;
    for (int i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) / kEffectRate;
        const float frequency = from + (to - from) * t / seconds;
        // Phase is accumulated because the frequency changes with every sample; the sine of
        // frequency times t would sweep past the wanted end pitch.
        phase += kTwoPi * frequency / kEffectRate;
        // Each ramp takes 1/200 s, so even the 0.06 s click keeps 0.05 s at full edge level.
        const float edge = std::min(1.0f, std::min(t, seconds - t) * 200.0f); // no clicks at either end
        out[static_cast<std::size_t>(i)] = 0.6f * edge * std::exp(-t * decay) * std::sin(phase);
    }
    return out;
}

// Whole cycles of every partial over the length, so the sound loops without a seam.
std::vector<float> loopTone(float seconds, float base, std::uint32_t seed, int rate, float level)
{
    const int frames = static_cast<int>(seconds * rate);
    std::vector<float> out(static_cast<std::size_t>(frames));
    // The 1.5 partial closes its last cycle only when this number is even. The callers ensure that
    // with a whole base and an even length: 80 Hz over 2 s gives 160, 240 and 320 cycles.
    const float cycles = std::round(base * seconds);
    Noise noise(seed);
    for (int i = 0; i < frames; ++i) {
        const float x = kTwoPi * static_cast<float>(i) / static_cast<float>(frames);
        // One slow cycle over the whole length, between 0.5 and 1, so the volume also meets at the
        // seam.
        const float swell = 0.75f + 0.25f * std::sin(x);
        const float tone = std::sin(x * cycles) + 0.5f * std::sin(x * cycles * 1.5f) + 0.25f * std::sin(x * cycles * 2);
        out[static_cast<std::size_t>(i)] = level * swell * (tone / 1.75f + 0.05f * noise.next());
    }
    return out;
}

// A looping arpeggio of eight notes over a minor chord.
std::vector<float> music(std::uint32_t seed)
{
    constexpr float kSeconds = 8.0f;
    constexpr int kNotes = 8;
    // Semitones relative to the root; 12 is the octave above and -5 lies below the root.
    static constexpr float kSteps[kNotes] = {0, 3, 7, 12, 7, 3, 0, -5};
    // The seed picks one of seven roots, from 110 Hz up to about 155.6 Hz (six semitones higher).
    const float root = 110.0f * std::pow(2.0f, static_cast<float>(seed % 7) / 12.0f);
    const int frames = static_cast<int>(kSeconds * kMusicRate);
    // 176400 frames over 8 notes give 22050 each, exactly one second.
    const int noteFrames = frames / kNotes;
    std::vector<float> out(static_cast<std::size_t>(frames) * 2);
    float phase = 0.0f;
    for (int i = 0; i < frames; ++i) {
        const int note = std::min(i / noteFrames, kNotes - 1);
        const float t = static_cast<float>(i - note * noteFrames) / kMusicRate;
        const float frequency = root * std::pow(2.0f, kSteps[note] / 12.0f);
        phase += kTwoPi * frequency / kMusicRate;
        // Every note starts from silence, rises within 20 ms and has faded to about 0.08 when the
        // next begins, which hides the jump in pitch.
        const float envelope = std::min(1.0f, t * 50.0f) * std::exp(-t * 2.5f);
        // A drone an octave below the root, rounded to whole cycles so it loops: root 110 gives
        // 440 cycles in 8 s, or 55 Hz.
        const float pad = 0.15f * std::sin(kTwoPi * static_cast<float>(i) / frames * std::round(root * kSeconds / 2));
        const float voice = 0.4f * envelope * (std::sin(phase) + 0.3f * std::sin(2.0f * phase));
        // Samples are interleaved left, right; the quieter voice on the right gives a slight
        // stereo image.
        out[2 * static_cast<std::size_t>(i)] = voice + pad;
        out[2 * static_cast<std::size_t>(i) + 1] = 0.8f * voice + pad;
    }
    return out;
}

// The tests run in order and the first match wins, so moving a block or adding a word can change
// the sound of names that match several.
std::vector<float> effectFor(const std::string& name)
{
    const std::uint32_t seed = hashOf(name);
    if (has(name, {"loop", "ambient", "hum", "wind", "engine", "machine"}))
        return loopTone(2.0f, 80.0f + static_cast<float>(seed % 120), seed, kEffectRate, 0.4f);
    if (has(name, {"step", "foot", "land"}))
        return burst(0.09f, 45.0f, 0.25f, 0.6f, seed);
    if (has(name, {"shot", "gun", "fire", "pistol", "rifle", "shotgun", "explo", "blast"}))
        return burst(has(name, {"explo", "blast"}) ? 1.2f : 0.4f, 9.0f, 0.7f, 1.0f, seed);
    if (has(name, {"hit", "impact", "bullet", "ricochet", "punch", "break"}))
        return burst(0.15f, 30.0f, 0.9f, 0.3f, seed);
    if (has(name, {"heart", "pulse"})) {
        // With decay 0 the burst's noise stays level, and the loop below shapes it into two beats:
        // one at the start and one at 0.25 s with 0.7 of its height.
        std::vector<float> beat = burst(0.8f, 0.0f, 0.05f, 1.0f, seed);
        for (std::size_t i = 0; i < beat.size(); ++i) {
            const float t = static_cast<float>(i) / kEffectRate;
            const float second = t > 0.25f ? std::exp(-(t - 0.25f) * 14.0f) : 0.0f;
            beat[i] *= 0.2f * (std::exp(-t * 14.0f) + 0.7f * second) * 4.0f;
        }
        return beat;
    }
    if (has(name, {"bullettime_start", "slowdown"}))
        return chirp(0.8f, 900.0f, 120.0f, 1.5f);
    if (has(name, {"bullettime_end", "speedup"}))
        return chirp(0.6f, 120.0f, 900.0f, 1.5f);
    if (has(name, {"door", "creak", "hatch"}))
        return chirp(0.7f, 170.0f, 120.0f, 2.0f);
    if (has(name, {"click", "menu", "select", "beep", "tick", "button", "cursor", "empty", "dry", "key"}))
        return chirp(0.06f, 1400.0f, 1200.0f, 40.0f);
    // Has to come before the next test, since "painkiller" contains "pain" and would otherwise get
    // the falling cry.
    if (has(name, {"pickup", "item", "ammo", "health", "painkiller"}))
        return chirp(0.25f, 500.0f, 1500.0f, 4.0f);
    if (has(name, {"death", "die", "pain", "scream", "hurt", "groan"}))
        return chirp(0.5f, 600.0f, 150.0f, 3.0f);
    // Names without a known word get a short blip between 200 and 799 Hz that falls by a tenth: a
    // remainder of 34 sweeps from 234 to about 211 Hz.
    const float pitch = 200.0f + static_cast<float>(seed % 600);
    return chirp(0.3f, pitch, pitch * 0.9f, 8.0f);
}

// Streamed files: music, or a stereo loop for ambience.
std::vector<float> streamedFor(const std::string& name)
{
    const std::uint32_t seed = hashOf(name);
    if (!has(name, {"ambien", "loop", "wind", "hum", "rain"}))
        return music(seed);
    const std::vector<float> mono = loopTone(6.0f, 50.0f + static_cast<float>(seed % 60), seed, kMusicRate, 0.3f);
    std::vector<float> stereo;
    stereo.reserve(mono.size() * 2);
    // The shift is a third of the loop, 44100 of 132300 frames or 2 s. The modulo wraps the right
    // channel, so frame 88200 reads frame 0 and the loop stays closed.
    for (std::size_t i = 0; i < mono.size(); ++i) {
        stereo.push_back(mono[i]);
        stereo.push_back(mono[(i + mono.size() / 3) % mono.size()]); // the same loop, shifted: wider
    }
    return stereo;
}

// A file name from a script: relative, no way up out of the folder. Anything else is refused, so a
// script cannot make the build write elsewhere.
bool isSafeName(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.find(':') != std::string::npos)
        return false;
    // Whole path components are compared: "x/../b.wav" is refused, while "a..b.wav" passes.
    for (const auto& part : fs::path(name))
        if (part == "..")
            return false;
    return true;
}

// Every value of a "filename" key (any letter case) in the script, in file order.
std::vector<std::string> fileNamesIn(const fs::path& script)
{
    // A script that cannot be opened gives an empty list, and a name listed twice is returned
    // twice.
    std::vector<std::string> names;
    std::ifstream in(script);
    std::string line;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos || lower(trim(line.substr(0, equals))) != "filename")
            continue;
        std::string value = trim(line.substr(equals + 1));
        // isSafeName tests for a leading '/' and splits on separators, so backslashes are
        // converted before it sees the name: "steps\stone.wav" becomes "steps/stone.wav".
        std::replace(value.begin(), value.end(), '\\', '/');
        names.push_back(value);
    }
    return names;
}

// An empty regular file counts as missing. The error_code overloads keep a failed lookup from
// throwing.
bool needsWriting(const fs::path& path)
{
    std::error_code error;
    return !fs::exists(path, error) || (fs::is_regular_file(path, error) && fs::file_size(path, error) == 0);
}

} // namespace

// Reads only the scripts directly inside the source folder; a source that is not a folder counts
// as zero files, not as an error.
int SoundGenerator::generateFolder(const fs::path& source, const fs::path& generated)
{
    int written = 0;
    std::error_code error;
    if (!fs::is_directory(source, error))
        return 0;
    std::vector<fs::path> scripts;
    for (const auto& entry : fs::directory_iterator(source))
        if (entry.is_regular_file() && lower(entry.path().extension().string()) == ".txt")
            scripts.push_back(entry.path());
    // Directory iteration has no specified order; sorting keeps the order of writes and warnings
    // stable.
    std::sort(scripts.begin(), scripts.end());
    for (const fs::path& script : scripts)
        for (const std::string& name : fileNamesIn(script)) {
            if (!isSafeName(name)) {
                std::fprintf(stderr, "soundgen: %s: file name \"%s\" leaves the folder; skipped\n",
                             script.string().c_str(), name.c_str());
                continue;
            }
            const fs::path target = generated / name;
            // Real content in the source wins, and an earlier result is kept, so a second run
            // writes nothing new. This also skips repeated names, since the first one has already
            // made the target.
            if (!needsWriting(source / name) || !needsWriting(target))
                continue;
            // The key holds the whole relative path, so words in subfolder names steer the choice
            // too; the target keeps the script's letter case.
            const std::string key = lower(name);
            const std::string extension = lower(target.extension().string());
            if (extension != ".ogg" && extension != ".wav")
                continue;
            fs::create_directories(target.parent_path());
            // The channel counts have to match the synthesisers: streamedFor returns interleaved
            // stereo, effectFor mono.
            if (extension == ".ogg")
                SoundWriter::writeOggVorbis(target, kMusicRate, 2, streamedFor(key), 0.1f);
            else
                SoundWriter::writeWav(target, kEffectRate, 1, 16, effectFor(key));
            ++written;
        }
    return written;
}

// Names are resolved against the folder their script lies in, so a Music script cannot be
// satisfied by a file in Sounds.
int SoundGenerator::generate(const fs::path& sourceDatabase, const fs::path& generatedDatabase)
{
    return generateFolder(sourceDatabase / "Sounds", generatedDatabase / "Sounds") +
           generateFolder(sourceDatabase / "Music", generatedDatabase / "Music");
}
