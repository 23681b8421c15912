#pragma once

// Whether a frame repeats the frames before it, so that it need not be drawn or shown again: a waiting screen
// (a menu, a pause) draws the same picture sixty times a second, and drawing it in software costs most of a core.
//
// The digest covers everything between two presentations that can change what a frame draws: every state call
// with its values, the identity and content version of what each draw reads, the clears and draws themselves, and
// the presentation. Setting state is idempotent, so a frame whose calls repeat those of the two frames before it
// starts from the same state as the frame before it and draws the same picture, provided it draws all it shows:
// its back buffer is cleared whole before the first draw, and so are the depth and stencil buffers where a draw
// reads them. A checkpoint at each clear and draw lets a frame that departs from the last one be found at the
// first call that differs.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class D3D8_FrameRepeat
{
public:
    void mix(const void* bytes, std::size_t size);
    // Values of a fixed size, a word at a time: the calls' tags keep one call's values from reading as another's.
    template <class... Values> void mixValues(const Values&... values) { (mixValue(values), ...); }

    // A clear or draw: records the checkpoint and answers whether the frame is still the last one up to here.
    bool operation();
    bool firstOperation() const { return m_points.size() == 1; }
    // Something the digest cannot see changed what this frame shows or where (a render target, the window).
    void markUnique() { m_unique = true; }
    // A whole-buffer clear of the back buffer and its depth buffer.
    void cleared(bool target, bool depth, bool stencil);
    // A draw into the back buffer, and whether it reads the depth or stencil buffer.
    void drawing(bool readsDepth, bool readsStencil);

    // Whether the frames before this one make a run long enough for this frame to repeat the last (`needed`
    // frames in a row with one digest).
    bool mayRepeat(unsigned needed) const { return m_run >= needed && !m_unique; }
    // At presentation: whether this frame repeats the last, with a run of `needed` frames before it.
    bool repeatsLast(unsigned needed) const;
    // Closes the frame at its presentation and starts the next.
    void endFrame();
    // Starts over, as after a Reset: no frame before counts.
    void forget();

private:
    template <class Value> void mixValue(const Value& value)
    {
        if constexpr (sizeof(Value) <= sizeof(std::uint64_t)) {
            std::uint64_t word = 0;
            std::memcpy(&word, &value, sizeof value);
            step(word);
        } else {
            mixWords(&value, sizeof value);
        }
    }
    void step(std::uint64_t word) { m_digest = (std::rotl(m_digest, 5) ^ word) * 0x517CC1B727220A95ull; }
    void mixWords(const void* bytes, std::size_t size);

    static constexpr std::uint64_t kSeed = 0x9E3779B97F4A7C15ull;
    static constexpr unsigned kLongRun = 1000; // longer runs count as this long
    bool whole() const { return !m_unique && m_selfContained && m_clearedTarget; }

    std::uint64_t m_digest = kSeed;
    std::vector<std::uint64_t> m_points;     // the digest at each clear and draw of this frame
    std::vector<std::uint64_t> m_lastPoints; // and of the last frame
    std::uint64_t m_lastDigest = 0;
    unsigned m_run = 0; // frames in a row, up to the last, that drew all they showed with the digest m_lastDigest
    bool m_unique = false;
    bool m_selfContained = true;
    bool m_clearedTarget = false;
    bool m_clearedDepth = false;
    bool m_clearedStencil = false;
};
