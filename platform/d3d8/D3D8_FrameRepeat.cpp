/*
 * Folds each call into a running digest and decides at presentation whether the frame matches the
 * last. Each clear or draw stores the digest as a checkpoint. repeatsLast has to be asked before
 * endFrame, which moves this frame's record into the last one's place and clears the flags.
 */
#include "D3D8_FrameRepeat.h"

// The size first, so that blocks of different lengths never read alike.
void D3D8_FrameRepeat::mix(const void* bytes, std::size_t size)
{
    step(size);
    mixWords(bytes, size);
}

// One multiply a word: every call of every frame goes through here, played frames included.
void D3D8_FrameRepeat::mixWords(const void* bytes, std::size_t size)
{
    const auto* at = static_cast<const unsigned char*>(bytes);
    for (; size >= 8; size -= 8, at += 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        step(word);
    }
    if (size > 0) {
        // Zeros pad the tail: 11 bytes make one full word and one of 3 bytes.
        std::uint64_t word = 0;
        std::memcpy(&word, at, size);
        step(word);
    }
}

bool D3D8_FrameRepeat::operation()
{
    const std::size_t index = m_points.size();
    m_points.push_back(m_digest);
    return index < m_lastPoints.size() && m_lastPoints[index] == m_digest;
}

void D3D8_FrameRepeat::cleared(bool target, bool depth, bool stencil)
{
    m_clearedTarget = m_clearedTarget || target;
    m_clearedDepth = m_clearedDepth || depth;
    m_clearedStencil = m_clearedStencil || stencil;
}

void D3D8_FrameRepeat::drawing(bool readsDepth, bool readsStencil)
{
    // Clears count only if they came earlier in the frame.
    if (!m_clearedTarget || (readsDepth && !m_clearedDepth) || (readsStencil && !m_clearedStencil))
        m_selfContained = false;
}

bool D3D8_FrameRepeat::repeatsLast(unsigned needed) const
{
    return mayRepeat(needed) && whole() && m_digest == m_lastDigest && m_points.size() == m_lastPoints.size();
}

void D3D8_FrameRepeat::endFrame()
{
    // A changed but whole frame restarts the run at 1, since it can itself be repeated.
    if (!whole())
        m_run = 0;
    else if (m_run > 0 && m_digest == m_lastDigest)
        m_run = m_run < kLongRun ? m_run + 1 : m_run;
    else
        m_run = 1;
    m_lastDigest = m_digest;
    m_lastPoints.swap(m_points);
    m_points.clear();
    m_digest = kSeed;
    m_unique = false;
    m_selfContained = true;
    m_clearedTarget = m_clearedDepth = m_clearedStencil = false;
}

void D3D8_FrameRepeat::forget()
{
    m_unique = true;
    m_run = 0;
    m_lastPoints.clear();
}
