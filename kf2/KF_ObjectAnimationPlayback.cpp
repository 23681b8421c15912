// Playback and blending of keyframe objects. A blend is a linear sum of the nodes' twelve transform values:
// the first contributor replaces each node's transform with its weighted one, the others add theirs. The
// summed rotation rows are then repaired by the object's cross mode.

#include "kf2/KF_ObjectAnimation.h"

#include "kf2/KF_Exception.h"
#include "kf2/KF_NodeKeyframes.h"
#include "kf2/KF_Transform.h"

#include "O_Memory.h"
#include "O_String.h"
#include "P_VirtualObject.h"

#include <algorithm>
#include <cmath>

namespace KF2 {

namespace {

// Folds only the letters A to Z, so the result does not depend on the locale. Neither pointer may
// be null.
bool sameIgnoringCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        char x = *a;
        char y = *b;
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
        // Both characters are equal here, so testing one finds the end of both. "Idle" and "Idle2"
        // already differed above, where the terminator met the 2.
        if (x == '\0') {
            return true;
        }
    }
}

} // namespace

int KF_ObjectAnimation::getAnimationCount()
{
    return static_cast<int>(m_records.size());
}

int KF_ObjectAnimation::getLastAnimationIndex()
{
    return m_lastAnimationIndex;
}

bool KF_ObjectAnimation::hasAnimation(int animation)
{
    // Tests the index itself, not a range, and adds no entry for an unknown one.
    return m_positions.count(animation) != 0;
}

int KF_ObjectAnimation::getAnimationFrameCount(int animation)
{
    const KF_AnimationRecord* record = getAnimationRecord(animation);
    return record ? record->frameCount : 0;
}

float KF_ObjectAnimation::getAnimationFrameRate(int animation)
{
    const KF_AnimationRecord* record = getAnimationRecord(animation);
    return record ? static_cast<float>(record->frameRate) : 0.0f;
}

float KF_ObjectAnimation::getAnimationLength(int animation)
{
    const float rate = getAnimationFrameRate(animation);
    // Frames over rate: 60 frames at 30 per second give about 2 seconds. An unknown animation has
    // rate 0 and so gets length 0 instead of a division by zero.
    return rate != 0.0f ? static_cast<float>(getAnimationFrameCount(animation)) * (1.0f / rate) : 0.0f;
}

void KF_ObjectAnimation::setAnimationFrameRate(int animation, float rate)
{
    KF_AnimationRecord* record = recordOf(animation);
    if (!record) {
        return;
    }
    // Rates are kept as whole numbers. In the default rounding mode halves go to the even
    // neighbour, so 29.5 and 30.5 both become 30.
    const int rounded = static_cast<int>(std::nearbyint(rate));
    record->frameRate = rounded;
    // The tracks hold the rate too and must follow the record; an entry is null where a node has
    // no track.
    for (KF_NodeKeyframes* track : record->tracks) {
        if (track) {
            track->setFrameRate(rounded);
        }
    }
}

int KF_ObjectAnimation::getAnimationLoopStart(int animation)
{
    const KF_AnimationRecord* record = getAnimationRecord(animation);
    return record ? record->loopStart : 0;
}

float KF_ObjectAnimation::getAnimationLoopStartTime(int animation)
{
    const float rate = getAnimationFrameRate(animation);
    return rate != 0.0f ? static_cast<float>(getAnimationLoopStart(animation)) * (1.0f / rate) : 0.0f;
}

// The single step behind all animation playback and blending here. It evaluates each node's track,
// scales the result by weight and either replaces the node's transform or adds to it. Nodes
// without a track or outside the set keep what they had, and a null set means all nodes. Returns
// false only when the animation is unknown, in which case no node is touched.
bool KF_ObjectAnimation::apply(int animation, float frame, float weight, bool add, KF_BoneSet* nodes)
{
    KF_AnimationRecord* record = recordOf(animation);
    if (!record) {
        return false;
    }
    fitToNodes(*record);
    const std::size_t n = std::min(record->tracks.size(), m_nodes.size());
    for (std::size_t i = 0; i < n; ++i) {
        const KF_NodeKeyframes* track = record->tracks[i];
        P_VirtualObject* node = m_nodes[i];
        if (!track || (nodes && !nodes->contains(node))) {
            continue;
        }
        M_Matrix4x3Template<float> m;
        // Each track's last search position is passed back in as the starting point for the next
        // evaluation, and is kept per node in the record.
        record->searchStarts[i] = track->evaluate(m, frame, record->searchStarts[i]);
        if (weight != 1.0f) {
            transform::scale(m, weight);
        }
        if (add) {
            // Adds the node's current transform into m, so the sum of the earlier contributors has
            // to be in the node already.
            transform::add(m, node->getLocalTransform());
        }
        node->accessLocalTransform() = m;
        node->invalidateMatrices();
    }
    return true;
}

// Must follow the last contributor of a blend, because a weighted sum of rotations is in general
// no rotation. Only the rotation part is repaired; translations stay as summed.
void KF_ObjectAnimation::finish(KF_BoneSet* nodes)
{
    if (m_crossMode == kCrossLinear) {
        return;
    }
    for (P_VirtualObject* node : m_nodes) {
        if (nodes && !nodes->contains(node)) {
            continue;
        }
        M_Matrix3Template<float>& r = node->accessLocalTransform().R;
        // Restores each row's length but not the right angles between rows. Half of (1, 0, 0) plus
        // half of (0, 1, 0) is (0.5, 0.5, 0), of length about 0.707, and becomes about (0.707,
        // 0.707, 0).
        if (m_crossMode == kCrossNormalized) {
            for (M_Vector3Template<float>& row : r.row) {
                // A row scaled to nothing stays nothing instead of becoming NaN.
                const float squared = row.x * row.x + row.y * row.y + row.z * row.z;
                if (squared != 0.0f) {
                    row = row * (1.0f / std::sqrt(squared));
                }
            }
        } else {
            r.orthonormalize();
        }
        node->invalidateMatrices();
    }
}

// A single animation at full weight sums nothing, so finish is not called and the evaluated
// rotation is used as it is.
bool KF_ObjectAnimation::setAnimationFrame(int animation, float frame, KF_BoneSet* nodes)
{
    return apply(animation, frame, 1.0f, false, nodes);
}

bool KF_ObjectAnimation::setAnimationTime(int animation, float time, KF_BoneSet* nodes)
{
    // Time is in seconds: 0.5 at 30 frames per second is frame 15. For an unknown animation the
    // rate is 0, and apply then returns false.
    return setAnimationFrame(animation, time * getAnimationFrameRate(animation), nodes);
}

void KF_ObjectAnimation::getPose(KF_Pose& pose, KF_BoneSet* nodes)
{
    O_MemoryScope scope("KF Memory Container");
    pose.store(*this, nodes);
}

void KF_ObjectAnimation::setPose(const KF_Pose& pose)
{
    O_MemoryScope scope("KF Memory Container");
    // Replaces the transforms at full weight without a node set, so no repair by finish is needed.
    pose.apply(*this, nullptr, 1.0f, false);
}

// Returns the first node whose name matches without regard to case, with the node's own spelling
// and its index. A null name is searched for as an empty one.
KF_BoneReference KF_ObjectAnimation::getBone(const char* name)
{
    O_MemoryScope scope("KF Memory Container");
    const char* wanted = name ? name : "";
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        if (sameIgnoringCase(m_nodes[i]->getName(), wanted)) {
            KF_BoneReference bone;
            bone.set(m_nodes[i]->getName(), static_cast<int>(i));
            return bone;
        }
    }
    // No return follows, so this call has to leave by exception.
    O_Exception::raise<KF_Exception_BoneNotFound>("KF2: Bone \"%s\" not found from object \"%s\"",
                                                  o_printable(wanted).c_str(), o_printable(getName()).c_str());
}

bool KF_ObjectAnimation::blendTwoAnimationsByFrame(int a, float frameA, float weightA, int b, float frameB,
                                                   KF_BoneSet* nodes)
{
    // The first animation must replace and the second add; otherwise the pose of the previous
    // frame would stay in the sum.
    bool found = apply(a, frameA, weightA, false, nodes);
    if (found) {
        // The second weight is the rest up to 1: weightA 0.25 gives 0.75 here.
        found = apply(b, frameB, 1.0f - weightA, true, nodes);
    }
    // Runs even when an animation was not found, so the nodes that were written still get their
    // rotations repaired.
    finish(nodes);
    return found;
}

bool KF_ObjectAnimation::blendTwoAnimationsByTime(int a, float timeA, float weightA, int b, float timeB,
                                                  KF_BoneSet* nodes)
{
    // Each time is converted with its own animation's rate, so the two may run at different rates.
    return blendTwoAnimationsByFrame(a, timeA * getAnimationFrameRate(a), weightA, b, timeB * getAnimationFrameRate(b),
                                     nodes);
}

bool KF_ObjectAnimation::blendThreeAnimationsByFrame(int a, float frameA, float weightA, int b, float frameB,
                                                     float weightB, int c, float frameC, KF_BoneSet* nodes)
{
    bool found = apply(a, frameA, weightA, false, nodes);
    if (found) {
        found = apply(b, frameB, weightB, true, nodes);
    }
    if (found) {
        // The third weight is what the other two leave: 0.5 and 0.3 give about 0.2. A missing
        // animation stops the chain, and the later ones are not applied.
        found = apply(c, frameC, 1.0f - (weightA + weightB), true, nodes);
    }
    finish(nodes);
    return found;
}

bool KF_ObjectAnimation::blendThreeAnimationsByTime(int a, float timeA, float weightA, int b, float timeB,
                                                    float weightB, int c, float timeC, KF_BoneSet* nodes)
{
    return blendThreeAnimationsByFrame(a, timeA * getAnimationFrameRate(a), weightA, b,
                                       timeB * getAnimationFrameRate(b), weightB, c, timeC * getAnimationFrameRate(c),
                                       nodes);
}

bool KF_ObjectAnimation::crossFadeAnimationByFrame(KF_Pose& pose, float poseWeight, int animation, float frame,
                                                   KF_BoneSet* nodes)
{
    // The pose is the replacing contributor and has to go first. It is applied even if the
    // animation then turns out to be unknown.
    pose.apply(*this, nodes, poseWeight, false);
    const bool found = apply(animation, frame, 1.0f - poseWeight, true, nodes);
    finish(nodes);
    return found;
}

bool KF_ObjectAnimation::crossFadeAnimationByTime(KF_Pose& pose, float poseWeight, int animation, float time,
                                                  KF_BoneSet* nodes)
{
    return crossFadeAnimationByFrame(pose, poseWeight, animation, time * getAnimationFrameRate(animation), nodes);
}

bool KF_ObjectAnimation::crossFadeTwoAnimationsByFrame(KF_Pose& pose, float poseWeight, int a, float frameA,
                                                       float weightA, int b, float frameB, float weightB,
                                                       KF_BoneSet* nodes)
{
    // All three weights are used as given. The caller has to make them add up to 1, because finish
    // does not correct translations scaled by another sum.
    pose.apply(*this, nodes, poseWeight, false);
    bool found = apply(a, frameA, weightA, true, nodes);
    if (found) {
        found = apply(b, frameB, weightB, true, nodes);
    }
    finish(nodes);
    return found;
}

bool KF_ObjectAnimation::crossFadeTwoAnimationsByTime(KF_Pose& pose, float poseWeight, int a, float timeA,
                                                      float weightA, int b, float timeB, float weightB,
                                                      KF_BoneSet* nodes)
{
    return crossFadeTwoAnimationsByFrame(pose, poseWeight, a, timeA * getAnimationFrameRate(a), weightA, b,
                                         timeB * getAnimationFrameRate(b), weightB, nodes);
}

bool KF_ObjectAnimation::crossFadePoses(KF_Pose& p, float weight, KF_Pose& q, KF_BoneSet* nodes)
{
    // The first pose replaces and the second adds with the remaining weight. Poses need no lookup
    // by index, so the result is always true.
    p.apply(*this, nodes, weight, false);
    q.apply(*this, nodes, 1.0f - weight, true);
    finish(nodes);
    return true;
}

// Blends p with a copy of q moved so that the reference bones coincide. At the reference bone, q
// times its own inverse times p gives p, so that bone stays where p has it at any weight.
bool KF_ObjectAnimation::crossFadePosesRelative(KF_Pose& p, float weight, KF_Pose& q, int boneIndex, KF_BoneSet* nodes)
{
    using M43 = M_Matrix4x3Template<float>;
    // Align carries q's reference bone onto p's: q's bone inverted, then p's bone.
    M43 align;
    if (boneIndex >= 0 && boneIndex < p.getCount() && boneIndex < q.getCount()) {
        M43 inverse = q.transform(boneIndex);
        inverse.invert();
        // Without rotation, if the bone is at x = 10 in q and x = 2 in p, align shifts by -8, and
        // a node at x = 12 in q lands at 4.
        align.multiply(inverse, p.transform(boneIndex));
    }
    // Gives the nodes p's transforms first, so those the blend below does not reach still show p
    // instead of an older pose.
    p.apply(*this, nodes, 1.0f, false);

    // An index has to be valid in both poses and in the object, so the smallest count is the
    // limit.
    const int limit = std::min({p.getCount(), q.getCount(), getNodeCount()});
    auto blendNode = [&](int n) {
        if (n < 0 || n >= limit) {
            return;
        }
        M43 moved;
        // The order matters: q's transform comes first, then the alignment, which moves the pose
        // as a whole.
        moved.multiply(q.transform(n), align);
        transform::scale(moved, 1.0f - weight);
        M43 t = p.transform(n);
        transform::scale(t, weight);
        // Both parts are already weighted: with weight 0.25, t holds a quarter of p and gains
        // three quarters of the moved q.
        transform::add(t, moved);
        P_VirtualObject* node = m_nodes[static_cast<std::size_t>(n)];
        node->accessLocalTransform() = t;
        node->invalidateMatrices();
    };
    // Without a set every node takes part, as everywhere else.
    if (!nodes) {
        for (int n = 0; n < limit; ++n) {
            blendNode(n);
        }
    } else {
        for (int i = 0; i < nodes->count(); ++i) {
            const KF_BoneReference& reference = nodes->reference(i);
            // A reference counts only if its node is the one this object has at that index;
            // entries bound to another object's nodes are passed over.
            if (reference.getNode() && reference.getIndex() < limit &&
                reference.getNode() == m_nodes[static_cast<std::size_t>(reference.getIndex())]) {
                blendNode(reference.getIndex());
            }
        }
    }
    finish(nodes);
    return true;
}

} // namespace KF2
