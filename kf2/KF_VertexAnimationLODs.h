#pragma once

// The levels of detail of a skinned character: one skinned object per level, all driven by the skeleton of
// level 0, held by the engine's LOD object which draws the level the camera's distance chooses. Animation goes
// to level 0's skeleton, which every level shares; texture animations go to every level's skin.

#include "kf2/KF_VirtualObject.h"

#include "O_String.h"

class O_Script;
class P_LODObject;

namespace KF2 {

class KF_MemoryContainer;
class KF_ObjectAnimation;
class KF_VertexAnimation;

class KF_VertexAnimationLODs : public KF_VirtualObject
{
public:
    KF_VertexAnimationLODs();
    KF_VertexAnimationLODs(const KF_VertexAnimationLODs&) = delete;
    KF_VertexAnimationLODs& operator=(const KF_VertexAnimationLODs&) = delete;
    ~KF_VertexAnimationLODs() override;

    // Level 0 from the current block's blockIndices[0]-th block with a clone of skeleton, every further level
    // i from blockIndices[i] sharing level 0's skeleton; each block's "geometry" "distance" is its range (0
    // meaning always). Failures leave the wrapper cleared and pass the exception on.
    void load(const KF_ObjectAnimation* skeleton, int levelCount, O_Script* script, const int* blockIndices);
    // Copies of the source's levels with its ranges, sharing the new level 0's skeleton; nothing when the
    // source is this wrapper. duplicateNodes goes to the copies of the skins.
    void copyFrom(const KF_VertexAnimationLODs& source, bool duplicateNodes = false);
    void clear();

    KF_VertexAnimation* getLOD(int level) const;
    // The level the engine drew last, or null.
    KF_VertexAnimation* getUsedLOD() const;
    int getLODCount() const;
    P_LODObject* getLODObject() const { return m_lodObject; }
    // Level 0's skeleton, null when empty.
    KF_ObjectAnimation* getSkeleton() const;
    // Every level's skin takes its own copy of the materials (a texture set).
    void applyToSkins(KF_MemoryContainer* materials);

    float getBoundingRadius() override;
    const M_Vector3Template<float>& getBoundingBoxMin() override;
    const M_Vector3Template<float>& getBoundingBoxMax() override;
    const char* getObjectType() const override { return "KF_VertexAnimationLODs"; }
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
    KF_VertexAnimation* first() const;
    // The level in use, else the last level.
    KF_VertexAnimation* shownLOD() const;
    template <class F> bool everyLOD(F f);

    P_LODObject* m_lodObject = nullptr;
    int m_count = 0;
    std::ov<KF_VertexAnimation*> m_levels;
    bool m_loaded = false;
};

} // namespace KF2
