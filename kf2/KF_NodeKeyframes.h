#pragma once

// The keyframe track of one node: frame-numbered transforms, optionally with frame-numbered float values,
// evaluated at any frame or time. The key data is shared by reference count between copies of a track (and
// so between clones of the object that holds it); a track object itself may be held by several owners
// through its holder count.

#include "M_Matrix4x3Template.h"
#include "O_String.h"

namespace KF2 {

class KF_KeyframeAnimationData;

struct KF_FloatKeys
{
    bool valid = false;
    bool looping = false;
    bool closedLoop = false;
    unsigned loopStart = 0;
    // Cache of the keys the last evaluation used.
    float lastFromIndex = 0.0f;
    float lastToIndex = 0.0f;
    int frameCount = 0;
    std::ov<int> keyFrames; // ascending
    std::ov<float> keyValues;
};

struct KF_MatrixKeys
{
    bool valid = false;
    // Frames past the end wrap into the loop instead of holding the last key.
    bool looping = false;
    // With looping: the loop includes a segment from the last key back to the loop-start key.
    bool closedLoop = false;
    // First frame of the repeated part; the frame count for a track that does not loop.
    unsigned loopStart = 0;
    float lastFromIndex = 0.0f;
    float lastToIndex = 0.0f;
    int frameCount = 0;
    std::ov<int> keyFrames; // ascending
    std::ov<M_Matrix4x3Template<float>> keyTransforms;
    KF_FloatKeys* floatKeys = nullptr; // owned
    int referenceCount = 1;
};

class KF_NodeKeyframes
{
public:
    KF_NodeKeyframes();
    // Builds at once; see build.
    KF_NodeKeyframes(const KF_KeyframeAnimationData& record, bool withFloatKeys, const char* fileName = "");
    ~KF_NodeKeyframes();
    KF_NodeKeyframes(const KF_NodeKeyframes&) = delete;
    KF_NodeKeyframes& operator=(const KF_NodeKeyframes&) = delete;

    // Replaces the track with the record's keys. A record without transform keys cannot be evaluated and
    // throws KF_Exception_InvalidAnimation naming the file and the node; the track is then released.
    void build(const KF_KeyframeAnimationData& record, bool withFloatKeys, const char* fileName = "");
    // Shares the other track's key data (nothing when other is this track).
    void copyFrom(const KF_NodeKeyframes& other);
    // Drops this track's share of the key data (deleting it with the last share) and resets.
    void release();
    void reset();

    bool isValid() const { return m_valid; }
    const std::os& getName() const { return m_name; }
    const KF_MatrixKeys* getKeys() const { return m_keys; }
    const KF_FloatKeys* getFloatKeys() const { return m_keys ? m_keys->floatKeys : nullptr; }
    int getFrameRate() const { return m_frameRate; }
    void setFrameRate(int frameRate) { m_frameRate = frameRate; }
    int getNormalisationMode() const { return m_normalisationMode; }
    bool getKeepScale() const { return m_keepScale; }

    // The transform at the frame, searching from key searchStart; returns the index of the later key used.
    int evaluate(M_Matrix4x3Template<float>& out, float frame, int searchStart) const;
    // evaluate from the track's own search start, which then moves to the result.
    void sampleAtFrame(M_Matrix4x3Template<float>& out, float frame);
    // seconds x frame rate.
    void sampleAtTime(M_Matrix4x3Template<float>& out, float seconds);
    // The float value at the frame, with its own search start; 0 without float keys.
    float evaluateFloat(float frame);

    // Owners that share the track object: the last owner deletes it, the others call removeHolder.
    void addHolder() { ++m_holderCount; }
    void removeHolder() { --m_holderCount; }
    int getHolderCount() const { return m_holderCount; }

    // Track objects alive now: shared tracks must go with their last holder, not before.
    static int getLiveCount();

private:
    bool m_valid = false;
    std::os m_name;
    int m_frameRate = 0;
    // 0 none, 1 each axis row scaled to unit length, 2 axis rows orthonormalised.
    int m_normalisationMode = 0;
    // After normalising, give each axis row back the length interpolated from the keys.
    bool m_keepScale = false;
    int m_matrixSearchStart = 0;
    int m_floatSearchStart = 0;
    int m_holderCount = 1;
    KF_MatrixKeys* m_keys = nullptr; // shared by reference count
};

} // namespace KF2
