#pragma once

// Several keyframe objects of one kind shown as one, a level of detail each: the engine's LOD object holds the
// levels with the range up to which each is drawn and draws the level the camera's distance chooses, while the
// wrapper answers the keyframe interface for all of them. KF_ObjectAnimationLODs and KF_VertexAnimationLODs are
// the two kinds and say how their levels are loaded and copied; where the keyframe operations go follows from the
// level type (KF_AnimationLODs.cpp).

#include "kf2/KF_VirtualObject.h"

#include "O_Memory.h"
#include "O_String.h"

class O_Script;
class P_LODObject;

namespace KF2 {

class KF_ObjectAnimation;
class KF_VertexAnimation;

template <class Level> class KF_AnimationLODs : public KF_VirtualObject
{
public:
    ~KF_AnimationLODs() override;
    KF_AnimationLODs(const KF_AnimationLODs&) = delete;
    KF_AnimationLODs& operator=(const KF_AnimationLODs&) = delete;

    // Releases the levels and the LOD object; nothing while nothing is loaded.
    void clear();

    // Level i, or null when there is none.
    Level* getLOD(int level) const;
    // The LOD object's number of levels, 0 when empty.
    int getLODCount() const;
    // The engine's level-of-detail object holding the levels, null when empty.
    P_LODObject* getLODObject() const { return m_lodObject; }

    float getBoundingRadius() override;
    const M_Vector3Template<float>& getBoundingBoxMin() override;
    const M_Vector3Template<float>& getBoundingBoxMax() override;
    bool executeAlways() override { return true; }
    void dump(bool recursive) const override;

    void addToTextureMemory() override;
    int getNodeCount() override;
    P_VirtualObject* getNode(int index) override;
    int getAnimationCount() override;
    int getLastAnimationIndex() override;
    bool hasAnimation(int animation) override;
    int getAnimationFrameCount(int animation) override;
    float getAnimationLength(int animation) override;
    float getAnimationFrameRate(int animation) override;
    void setAnimationFrameRate(int animation, float rate) override;
    bool setAnimationTime(int animation, float time, KF_BoneSet* nodes) override;
    bool setAnimationFrame(int animation, float frame, KF_BoneSet* nodes) override;
    void getPose(KF_Pose& pose, KF_BoneSet* nodes) override;
    void setPose(const KF_Pose& pose) override;
    KF_BoneReference getBone(const char* name) override;
    bool crossFadeTwoAnimationsByTime(KF_Pose& pose, float poseWeight, int a, float timeA, float weightA, int b,
                                      float timeB, float weightB, KF_BoneSet* nodes) override;
    bool crossFadePosesRelative(KF_Pose& p, float weight, KF_Pose& q, int boneIndex, KF_BoneSet* nodes) override;
    bool crossFadePoses(KF_Pose& p, float weight, KF_Pose& q, KF_BoneSet* nodes) override;
    bool crossFadeAnimationByTime(KF_Pose& pose, float poseWeight, int animation, float time,
                                  KF_BoneSet* nodes) override;
    bool blendThreeAnimationsByTime(int a, float timeA, float weightA, int b, float timeB, float weightB, int c,
                                    float timeC, KF_BoneSet* nodes) override;
    bool blendTwoAnimationsByTime(int a, float timeA, float weightA, int b, float timeB, KF_BoneSet* nodes) override;
    bool crossFadeTwoAnimationsByFrame(KF_Pose& pose, float poseWeight, int a, float frameA, float weightA, int b,
                                       float frameB, float weightB, KF_BoneSet* nodes) override;
    bool crossFadeAnimationByFrame(KF_Pose& pose, float poseWeight, int animation, float frame,
                                   KF_BoneSet* nodes) override;
    bool blendThreeAnimationsByFrame(int a, float frameA, float weightA, int b, float frameB, float weightB, int c,
                                     float frameC, KF_BoneSet* nodes) override;
    bool blendTwoAnimationsByFrame(int a, float frameA, float weightA, int b, float frameB, KF_BoneSet* nodes) override;
    bool hasTextureAnimation(const std::os& name) override;
    bool hasTextureAnimationLayer(const std::os& name, int layer) override;
    int getTextureAnimationCount() override;
    int getTextureAnimationLayerCount(const std::os& name) override;
    int getTextureAnimationFrameCount(const std::os& name, int layer) override;
    float getTextureAnimationLength(const std::os& name, int layer) override;
    float getTextureAnimationFrameRate(const std::os& name, int layer) override;
    void setTextureAnimationFrameRate(const std::os& name, int layer, float rate) override;
    bool setTextureAnimationTime(const std::os& name, float time) override;
    bool setTextureAnimationFrame(const std::os& name, float frame) override;
    int getAnimationLoopStart(int animation) override;
    float getAnimationLoopStartTime(int animation) override;

protected:
    KF_AnimationLODs();

    // Clears, marks the wrapper loaded and runs build inside the "KF Memory Container" memory scope. A failure
    // clears the wrapper again and passes the exception on, so that it is never left half-built.
    template <class Build> void rebuild(Build build);
    // The "geometry" "distance" of each given block of the current block: the range up to which that level is
    // drawn, 0 meaning always.
    static std::ov<float> readRanges(O_Script* script, int levelCount, const int* blockIndices);
    // Appends a new empty level, owned by the wrapper; it is put into the LOD object once it is built.
    Level* addLevel();
    // The level the engine drew last, when it is one of ours.
    Level* getUsedLOD() const;

    P_LODObject* m_lodObject = nullptr;
    std::ov<Level*> m_levels; // owned, level 0 first

private:
    // The level in use, else the highest-numbered level held.
    Level* shownLOD() const;
    // Runs f on every level in order; true when any returned true.
    template <class F> bool everyLOD(F f);
    // Where the animation operations go, by the kind of level.
    Level* animationSource() const;
    Level* poseTarget() const;
    template <class F> bool animate(F f);
    // The object whose fixed bounding volumes stand for the wrapper's.
    KF_ObjectAnimation* boundsSource() const;

    bool m_loaded = false;
};

template <class Level> template <class Build> void KF_AnimationLODs<Level>::rebuild(Build build)
{
    O_MemoryScope scope("KF Memory Container");
    clear();
    try {
        m_loaded = true;
        build();
    } catch (...) {
        clear();
        throw;
    }
}

// The two kinds of level, instantiated once in KF_AnimationLODs.cpp.
extern template class KF_AnimationLODs<KF_ObjectAnimation>;
extern template class KF_AnimationLODs<KF_VertexAnimation>;

} // namespace KF2
