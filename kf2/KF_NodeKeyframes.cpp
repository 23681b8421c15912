/*
 * Evaluates a node's keyframe track at any frame. build copies a record into key data on the heap,
 * copyFrom shares that data by reference count, and release gives the share up. For a sample,
 * mapFrame folds the frame into the track, chooseKeys picks two keys and a blend weight, and
 * evaluate or evaluateFloat blends them. Each track keeps its own search starts, but the last key
 * indices are stored in the shared data, so sampling one track writes to what its copies see.
 */
#include "kf2/KF_NodeKeyframes.h"

#include "kf2/KF_Exception.h"
#include "kf2/KF_KeyframeAnimationData.h"

#include "O_String.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace KF2 {

namespace {

// fmod into [0, p). A period that is not above 0 (a track of 0 or 1 frames) maps everything to its start:
// fmod by 0 would give NaN, and NaN turned into a key index is undefined.
float wrap(float x, float p)
{
    if (!(p > 0.0f)) {
        return 0.0f;
    }
    if (x >= 0.0f) {
        return std::fmod(x, p);
    }
    // Counts a negative x back from the period's end: -3 with period 10 gives 7. For -10 the
    // result is 10 itself, which lies outside the range and becomes 0.
    const float r = p - std::fmod(-x, p);
    return r == p ? 0.0f : r;
}

// The timing fields that matrix keys and float keys have in common, so that both can use
// chooseKeys.
struct Timing
{
    bool looping;
    bool closedLoop;
    unsigned loopStart;
    int frameCount;
};

float mapFrame(float f, const Timing& timing)
{
    const float count = static_cast<float>(timing.frameCount);
    // A closed loop is one frame longer, for the segment from the last frame back to the loop
    // start.
    const float end = timing.looping && timing.closedLoop ? count : count - 1.0f;
    // With 10 frames and loop start 4, frame 11 maps to 4 + (7 mod 5) = 6 in an open loop, and to
    // 4 + (7 mod 6) = 5 in a closed one.
    if (f > end) {
        const float start = static_cast<float>(timing.loopStart);
        return end == start ? start : start + wrap(f - start, end - start);
    }
    return wrap(f, end);
}

// Indices of the two keys, the weight u of the later one, and t, the frame after mapping.
struct KeyChoice
{
    int from = 0;
    int to = 0;
    float u = 0.0f;
    float t = 0.0f;
};

// A frame number out of a corrupt file can map past what an int holds; the conversion must not overflow.
int wholeFrame(float t)
{
    const float whole = std::floor(t);
    // Written as a negated test so that NaN also ends here.
    if (!(whole > -2147483648.0f)) {
        return std::numeric_limits<int>::min();
    }
    if (whole >= 2147483648.0f) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(whole);
}

// Needs at least one key, since n - 1 is used as an index; both callers check for that first.
KeyChoice chooseKeys(const std::ov<int>& frames, const Timing& timing, float f, int searchStart)
{
    const int n = static_cast<int>(frames.size());
    KeyChoice c;
    c.t = mapFrame(f, timing);
    const int v = wholeFrame(c.t);
    // Tests f and not the mapped frame, which has already wrapped: with 10 frames, frame 9 maps to
    // 0 but must hold the last key.
    if (!timing.looping && f >= static_cast<float>(timing.frameCount - 1)) {
        c.from = c.to = n - 1;
        return c;
    }
    // The closing segment runs from the last key to the first key at or after the loop start. It
    // is one frame long, so the fraction of t is the weight: 9.25 of 10 frames gives 0.25.
    if (v >= timing.frameCount - 1 && timing.closedLoop) {
        c.from = n - 1;
        c.to = n - 1;
        for (int i = 0; i < n - 1; ++i) {
            if (frames[i] >= static_cast<int>(timing.loopStart)) {
                c.to = i;
                break;
            }
        }
        c.u = c.t - std::floor(c.t);
        return c;
    }
    // A search start kept from a longer track must not index past this one.
    int index = std::clamp(searchStart, 0, n - 1);
    // The scan below only moves forward, so a frame before the starting key needs a new start from
    // 0.
    if (v < frames[index]) {
        index = 0;
    }
    while (index < n - 1 && frames[index] <= v) {
        ++index;
    }
    c.to = index;
    c.from = std::max(index - 1, 0);
    // Behind the last key its value is held. Before the first key both indices are 0, and u stays
    // 0. Between keys at frames 0 and 10, t = 2.5 gives u = 0.25.
    if (static_cast<float>(frames[c.to]) < c.t) {
        c.from = c.to;
    } else if (frames[c.to] != frames[c.from]) {
        // Frame numbers come from the file: their difference may not fit an int.
        c.u = (c.t - static_cast<float>(frames[c.from])) /
              static_cast<float>(static_cast<std::int64_t>(frames[c.to]) - frames[c.from]);
    }
    return c;
}

void normaliseRows(M_Matrix3Template<float>& r)
{
    for (M_Vector3Template<float>& row : r.row) {
        row.normalize(); // a zero row (a node scaled to nothing) stays zero
    }
}

} // namespace

namespace {
int g_liveTracks = 0;
}

KF_NodeKeyframes::KF_NodeKeyframes()
{
    ++g_liveTracks;
}

// Delegating first matters when build throws: the object then counts as constructed, so the
// destructor still runs and lowers the live count.
KF_NodeKeyframes::KF_NodeKeyframes(const KF_KeyframeAnimationData& record, bool withFloatKeys, const char* fileName)
    : KF_NodeKeyframes()
{
    build(record, withFloatKeys, fileName);
}

KF_NodeKeyframes::~KF_NodeKeyframes()
{
    release();
    --g_liveTracks;
}

int KF_NodeKeyframes::getLiveCount()
{
    return g_liveTracks;
}

void KF_NodeKeyframes::build(const KF_KeyframeAnimationData& record, bool withFloatKeys, const char* fileName)
{
    release();
    if (record.keys.empty()) {
        O_Exception::raise<KF_Exception_InvalidAnimation>(
            "KF2: Invalid Animation: %s: node \"%s\" has an animation without transform keys",
            o_printable(fileName).c_str(), o_printable(record.header.name).c_str());
    }
    try {
        // Set before the allocation, because release frees the keys only for a valid track, and
        // the catch block relies on it.
        m_valid = true;
        m_keys = new KF_MatrixKeys();
        m_name = record.header.name;
        m_frameRate = record.header.framesPerSecond;
        m_keepScale = record.keepScale;
        const int mode = record.normalisationMode;
        // A mode outside 0 to 2 is taken as 0, no normalisation.
        m_normalisationMode = mode >= 0 && mode <= 2 ? mode : 0;

        KF_MatrixKeys& keys = *m_keys;
        keys.valid = true;
        keys.looping = record.header.looping;
        keys.closedLoop = record.closedLoop;
        keys.frameCount = static_cast<int>(record.frameCount);
        keys.loopStart =
            keys.looping ? record.loopStart : (record.frameCount != 0 ? record.frameCount : record.loopStart);
        keys.keyFrames.reserve(record.keys.size());
        keys.keyTransforms.reserve(record.keys.size());
        for (const KF_TransformKey& key : record.keys) {
            keys.keyFrames.push_back(static_cast<int>(key.frame));
            keys.keyTransforms.push_back(key.transform);
        }
        if (withFloatKeys) {
            // Stored in keys before it is filled, so that release finds it if a later step throws.
            keys.floatKeys = new KF_FloatKeys();
            KF_FloatKeys& floats = *keys.floatKeys;
            floats.valid = true;
            floats.looping = keys.looping;
            floats.closedLoop = keys.closedLoop;
            floats.frameCount = keys.frameCount;
            floats.loopStart = keys.loopStart;
            for (const KF_FloatKey& key : record.floatKeys) {
                floats.keyFrames.push_back(static_cast<int>(key.frame));
                floats.keyValues.push_back(key.value);
            }
        }
    } catch (...) {
        release();
        throw;
    }
}

void KF_NodeKeyframes::copyFrom(const KF_NodeKeyframes& other)
{
    // Without this test, release would drop the very keys that are to be shared.
    if (&other == this) {
        return;
    }
    release();
    m_valid = true;
    m_name = other.m_name;
    m_frameRate = other.m_frameRate;
    m_normalisationMode = other.m_normalisationMode;
    m_keepScale = other.m_keepScale;
    m_keys = other.m_keys;
    if (m_keys) {
        ++m_keys->referenceCount;
    }
}

void KF_NodeKeyframes::release()
{
    if (m_valid && m_holderCount == 1 && m_keys) {
        if (--m_keys->referenceCount == 0) {
            // KF_MatrixKeys has no destructor that would delete its float keys, so they go first.
            delete m_keys->floatKeys;
            delete m_keys;
        }
    }
    reset();
}

// Leaves the reference count alone; a track that holds keys has to go through release.
void KF_NodeKeyframes::reset()
{
    m_valid = false;
    m_name.clear();
    m_frameRate = 0;
    m_normalisationMode = 0;
    m_keepScale = false;
    m_matrixSearchStart = 0;
    m_floatSearchStart = 0;
    m_holderCount = 1;
    m_keys = nullptr;
}

// Although const, it writes the last key indices into the shared key data.
int KF_NodeKeyframes::evaluate(M_Matrix4x3Template<float>& out, float frame, int searchStart) const
{
    if (!m_keys || m_keys->keyFrames.empty()) {
        out = M_Matrix4x3Template<float>();
        return 0;
    }
    KF_MatrixKeys& keys = *m_keys;
    const Timing timing{keys.looping, keys.closedLoop, keys.loopStart, keys.frameCount};
    const KeyChoice c = chooseKeys(keys.keyFrames, timing, frame, searchStart);
    keys.lastFromIndex = static_cast<float>(c.from);
    keys.lastToIndex = static_cast<float>(c.to);

    const M_Matrix4x3Template<float>& a = keys.keyTransforms[c.from];
    const M_Matrix4x3Template<float>& b = keys.keyTransforms[c.to];
    out = a;
    // Rows are blended component by component, which can change their lengths and angles; the
    // normalisation below deals with that.
    if (c.u != 0.0f) {
        for (int r = 0; r < 3; ++r) {
            out.R.row[r] = a.R.row[r] + (b.R.row[r] - a.R.row[r]) * c.u;
        }
        out.t = a.t + (b.t - a.t) * c.u;
    }
    if (m_normalisationMode == 0) {
        return c.to; // rows that were not normalised keep their interpolated lengths already
    }
    if (m_normalisationMode == 1) {
        normaliseRows(out.R);
    } else {
        out.R.orthonormalize();
    }
    // Normalising removed the scale, so each row is multiplied by a length blended from the keys.
    // Lengths 1 and 3 at frames 0 and 10 give (5 * 1 + 5 * 3) / 10 = 2 at frame 5.
    if (m_keepScale) {
        const int from = static_cast<int>(std::lround(keys.lastFromIndex));
        const int to = static_cast<int>(std::lround(keys.lastToIndex));
        const float f0 = static_cast<float>(keys.keyFrames[from]);
        const float f1 = static_cast<float>(keys.keyFrames[to]);
        for (int r = 0; r < 3; ++r) {
            const float lengthA = keys.keyTransforms[from].R.row[r].length();
            // Two keys on one frame: A's length, not a division by zero.
            const float length =
                from == to || f1 == f0
                    ? lengthA
                    : ((f1 - c.t) * lengthA + (c.t - f0) * keys.keyTransforms[to].R.row[r].length()) / (f1 - f0);
            out.R.row[r] *= length;
        }
    }
    return c.to;
}

void KF_NodeKeyframes::sampleAtFrame(M_Matrix4x3Template<float>& out, float frame)
{
    m_matrixSearchStart = evaluate(out, frame, m_matrixSearchStart);
}

void KF_NodeKeyframes::sampleAtTime(M_Matrix4x3Template<float>& out, float seconds)
{
    // At 30 frames per second, 0.5 seconds is frame 15.
    sampleAtFrame(out, static_cast<float>(m_frameRate) * seconds);
}

float KF_NodeKeyframes::evaluateFloat(float frame)
{
    KF_FloatKeys* floats = m_keys ? m_keys->floatKeys : nullptr;
    if (!floats || floats->keyFrames.empty()) {
        return 0.0f;
    }
    const Timing timing{floats->looping, floats->closedLoop, floats->loopStart, floats->frameCount};
    const KeyChoice c = chooseKeys(floats->keyFrames, timing, frame, m_floatSearchStart);
    floats->lastFromIndex = static_cast<float>(c.from);
    floats->lastToIndex = static_cast<float>(c.to);
    // Kept apart from the matrix search start, since float keys may lie on other frames.
    m_floatSearchStart = c.to;
    const float a = floats->keyValues[c.from];
    // Values 2 and 6 with u = 0.25 give 3.
    return c.u == 0.0f ? a : a + c.u * (floats->keyValues[c.to] - a);
}

} // namespace KF2
