#pragma once

// One keyframe object made of several, one per level of detail: the engine's LOD object draws the level
// that the camera's distance chooses, while every level is posed and animated alike so that a switch shows
// no jump. Queries answer from the level in use (or the last level when none is), so that what the game
// reads matches what is on screen. Weapons, skin items, projectile meshes and level items are such objects.

#include "kf2/KF_VirtualObject.h"

#include "O_String.h"

class O_Script;
class P_LODObject;

namespace KF2 {

class KF_ObjectAnimation;

class KF_ObjectAnimationLODs : public KF_VirtualObject
{
public:
    KF_ObjectAnimationLODs();
    KF_ObjectAnimationLODs(const KF_ObjectAnimationLODs& source);
    KF_ObjectAnimationLODs& operator=(const KF_ObjectAnimationLODs&) = delete;
    ~KF_ObjectAnimationLODs() override;

    // Loads level i from the script's blockIndices[i]-th block (of the current block): its "geometry"
    // "distance" is the range up to which it is drawn, 0 meaning always. Failures leave the wrapper cleared
    // and pass the exception on.
    void load(O_Script* script, int levelCount, const int* blockIndices, bool withFloatKeys = false);
    // Clones of the source's levels with its ranges; nothing when the source is this wrapper. A failure
    // leaves the wrapper cleared.
    void copyFrom(const KF_ObjectAnimationLODs& source);
    void clear();

    // Level i, or null when there is none.
    KF_ObjectAnimation* getLOD(int level) const;
    int getLODCount() const { return m_count; }
    // The engine's level-of-detail object holding the levels, null when empty.
    P_LODObject* getLODObject() const { return m_lodObject; }

    float getBoundingRadius() override;
    const M_Vector3Template<float>& getBoundingBoxMin() override;
    const M_Vector3Template<float>& getBoundingBoxMax() override;
    const char* getObjectType() const override { return "KF_ObjectAnimationLODs"; }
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

private:
    // The level the engine drew last, when it is one of ours.
    KF_ObjectAnimation* usedLOD() const;
    // The used level, else the highest-numbered level held.
    KF_ObjectAnimation* shownLOD() const;
    // Runs f on every level in order; true when any returned true.
    template <class F> bool everyLOD(F f);

    P_LODObject* m_lodObject = nullptr;
    int m_count = 0;
    std::ov<KF_ObjectAnimation*> m_lods;
    bool m_loaded = false;
};

} // namespace KF2
