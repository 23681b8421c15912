/*
 * Stands in for a keyframe object: the test fills animations, the code under test queries and
 * poses the object, and the test reads calls afterwards. Lengths, rates and loop starts are looked
 * up through find(), so they follow the map at the moment of the query. Five posing calls go
 * through record(): the two setters, the two cross-fades by time and the two-animation blend by
 * time. The remaining blends and pose fades return true without leaving an entry, and getPose()
 * only raises poseCaptures. The texture animation queries answer as for an object that has none.
 */
#pragma once

// An animated object that only records: each posing call with its animations, times and weights, and answers
// the lengths, loop starts and frame rates the test gives it (0 for an animation it lacks, as a keyframe object
// answers). The blend controller's tests read what it was asked to pose.

#include "kf2/KF_VirtualObject.h"

#include <map>
#include <string>
#include <vector>

class RecordingAnimatedObject final : public KF2::KF_VirtualObject
{
public:
    struct Animation
    {
        float length = 0.0f;
        float loopStart = 0.0f;
        // An animation the test adds runs at 30 frames a second unless told otherwise, while one
        // missing from the map answers a rate of 0.
        float frameRate = 30.0f;
    };
    struct Call
    {
        std::string name;
        // Animation numbers are stored as floats beside the times and weights, so a test compares
        // one flat list.
        std::vector<float> values; // animations, times and weights in the call's order
        // Both pointers are borrowed from the caller. Compare them by address; what they point at
        // may be gone by the time the test looks.
        const KF2::KF_BoneSet* bones = nullptr;
        // Null for the calls that take no pose.
        const KF2::KF_Pose* pose = nullptr;
    };

    // Keyed by animation number and sorted, which getLastAnimationIndex() relies on.
    std::map<int, Animation> animations;
    int nodeCount = 3;
    std::vector<Call> calls;
    int poseCaptures = 0;

    // Needs at least one recorded call, since back() on an empty vector is undefined.
    const Call& last() const { return calls.back(); }

    void addToTextureMemory() override {}
    int getNodeCount() override { return nodeCount; }
    // Null for any index, even below nodeCount: the count can be asked for, but there are no nodes
    // behind it.
    P_VirtualObject* getNode(int) override { return nullptr; }
    int getAnimationCount() override { return static_cast<int>(animations.size()); }
    // The highest key, not the count less one: with animations 3 and 7 the count is 2 and the last
    // index is 7. An empty map gives -1.
    int getLastAnimationIndex() override { return animations.empty() ? -1 : animations.rbegin()->first; }
    bool hasAnimation(int animation) override { return animations.count(animation) != 0; }
    int getAnimationFrameCount(int animation) override
    {
        // The cast drops the fraction: 0.99 s at 30 frames a second is 29.7, so 29 frames. A
        // missing animation gives 0.
        return static_cast<int>(find(animation).length * find(animation).frameRate);
    }
    float getAnimationLength(int animation) override { return find(animation).length; }
    float getAnimationFrameRate(int animation) override { return find(animation).frameRate; }
    void setAnimationFrameRate(int, float) override {}
    bool setAnimationTime(int animation, float time, KF2::KF_BoneSet* nodes) override
    {
        return record("setAnimationTime", {float(animation), time}, nodes, nullptr);
    }
    bool setAnimationFrame(int animation, float frame, KF2::KF_BoneSet* nodes) override
    {
        return record("setAnimationFrame", {float(animation), frame}, nodes, nullptr);
    }
    // The pose is left as the caller passed it; only the number of captures can be checked.
    void getPose(KF2::KF_Pose&, KF2::KF_BoneSet*) override { ++poseCaptures; }
    void setPose(const KF2::KF_Pose&) override {}
    KF2::KF_BoneReference getBone(const char*) override { return {}; }
    bool crossFadeTwoAnimationsByTime(KF2::KF_Pose& pose, float poseWeight, int a, float timeA, float weightA, int b,
                                      float timeB, float weightB, KF2::KF_BoneSet* nodes) override
    {
        // Seven values: the pose's weight first, then number, time and weight for each animation.
        // The pose is kept by address, so a test can tell which one was faded from.
        return record("crossFadeTwoAnimationsByTime", {poseWeight, float(a), timeA, weightA, float(b), timeB, weightB},
                      nodes, &pose);
    }
    bool crossFadePosesRelative(KF2::KF_Pose&, float, KF2::KF_Pose&, int, KF2::KF_BoneSet*) override { return true; }
    bool crossFadePoses(KF2::KF_Pose&, float, KF2::KF_Pose&, KF2::KF_BoneSet*) override { return true; }
    bool crossFadeAnimationByTime(KF2::KF_Pose& pose, float poseWeight, int animation, float time,
                                  KF2::KF_BoneSet* nodes) override
    {
        return record("crossFadeAnimationByTime", {poseWeight, float(animation), time}, nodes, &pose);
    }
    bool blendThreeAnimationsByTime(int, float, float, int, float, float, int, float, KF2::KF_BoneSet*) override
    {
        return true;
    }
    bool blendTwoAnimationsByTime(int a, float timeA, float weightA, int b, float timeB,
                                  KF2::KF_BoneSet* nodes) override
    {
        // Five values, as only the first animation has a weight here: blending 300 at 0.5 s by
        // 0.25 with 320 at 0 s records 300, 0.5, 0.25, 320, 0.
        return record("blendTwoAnimationsByTime", {float(a), timeA, weightA, float(b), timeB}, nodes, nullptr);
    }
    bool crossFadeTwoAnimationsByFrame(KF2::KF_Pose&, float, int, float, float, int, float, float,
                                       KF2::KF_BoneSet*) override
    {
        return true;
    }
    bool crossFadeAnimationByFrame(KF2::KF_Pose&, float, int, float, KF2::KF_BoneSet*) override { return true; }
    bool blendThreeAnimationsByFrame(int, float, float, int, float, float, int, float, KF2::KF_BoneSet*) override
    {
        return true;
    }
    bool blendTwoAnimationsByFrame(int, float, float, int, float, KF2::KF_BoneSet*) override { return true; }
    bool hasTextureAnimation(const std::os&) override { return false; }
    bool hasTextureAnimationLayer(const std::os&, int) override { return false; }
    int getTextureAnimationCount() override { return 0; }
    int getTextureAnimationLayerCount(const std::os&) override { return 0; }
    int getTextureAnimationFrameCount(const std::os&, int) override { return 0; }
    float getTextureAnimationLength(const std::os&, int) override { return 0.0f; }
    float getTextureAnimationFrameRate(const std::os&, int) override { return 0.0f; }
    void setTextureAnimationFrameRate(const std::os&, int, float) override {}
    bool setTextureAnimationTime(const std::os&, float) override { return false; }
    bool setTextureAnimationFrame(const std::os&, float) override { return false; }
    int getAnimationLoopStart(int animation) override
    {
        // Loop start in whole frames, cut off in the same way as the frame count.
        return static_cast<int>(find(animation).loopStart * find(animation).frameRate);
    }
    float getAnimationLoopStartTime(int animation) override { return find(animation).loopStart; }

private:
    Animation find(int animation) const
    {
        const auto found = animations.find(animation);
        // The fallback spells out a rate of 0, because a default Animation would answer 30 for one
        // the object lacks.
        return found == animations.end() ? Animation{0.0f, 0.0f, 0.0f} : found->second;
    }
    bool record(const char* name, std::vector<float> values, const KF2::KF_BoneSet* bones, const KF2::KF_Pose* pose)
    {
        calls.push_back({name, std::move(values), bones, pose});
        // Reports success whether or not the animation is in the map, so a caller is not turned
        // aside by a failed pose.
        return true;
    }
};
