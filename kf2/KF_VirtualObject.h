#pragma once

// The animated engine object of the keyframe library. Characters, weapons, projectiles, cameras, graphic-novel
// pages and the sky hold their objects through this interface: nodes, keyframe animations by caller-chosen
// index, posing and blending with poses and bone sets, and the texture animations of the object's materials.
//
// Also here: the description block every object loads from (an O_Script block with one "geometry" block and
// any number of "animation" blocks), whose values stay readable until the next parse, and the count of live
// keyframe objects, whose last destruction frees the loaders' work buffers.

#include "kf2/KF_BoneSet.h"

#include "O_Script.h"
#include "O_String.h"
#include "P_BaseObject.h"

class P_VirtualObject;

namespace KF2 {

class KF_VirtualObject : public P_BaseObject
{
public:
    KF_VirtualObject();
    ~KF_VirtualObject() override;
    KF_VirtualObject(const KF_VirtualObject&) = delete;
    KF_VirtualObject& operator=(const KF_VirtualObject&) = delete;

    // Every frame of every texture of the object's materials goes to texture memory.
    virtual void addToTextureMemory() = 0;
    virtual int getNodeCount() = 0;
    // Callers pass indices below getNodeCount.
    virtual P_VirtualObject* getNode(int index) = 0;
    // Animation records ever allocated.
    virtual int getAnimationCount() = 0;
    // The highest index loaded, -1 when none.
    virtual int getLastAnimationIndex() = 0;
    virtual bool hasAnimation(int animation) = 0;
    // The queries answer 0 for an index that is not loaded.
    virtual int getAnimationFrameCount(int animation) = 0;
    // Seconds; 0 when the rate is 0.
    virtual float getAnimationLength(int animation) = 0;
    virtual float getAnimationFrameRate(int animation) = 0;
    // Rounded to the nearest integer; also changes the rate of the animation's tracks (shared with clones).
    virtual void setAnimationFrameRate(int animation, float rate) = 0;
    virtual bool setAnimationTime(int animation, float time, KF_BoneSet* nodes) = 0;
    // Replaces the nodes' transforms by the animation's at the frame, without the finishing pass; false when
    // the animation is not loaded.
    virtual bool setAnimationFrame(int animation, float frame, KF_BoneSet* nodes) = 0;
    virtual void getPose(KF_Pose& pose, KF_BoneSet* nodes) = 0;
    virtual void setPose(const KF_Pose& pose) = 0;
    // The first node of that name regardless of letter case; throws KF_Exception_BoneNotFound.
    virtual KF_BoneReference getBone(const char* name) = 0;

    // Blends: the first contributor replaces the nodes' transforms with its weight, the others add theirs;
    // the rotations are then repaired by the object's cross mode. True when every animation was found; a
    // missing one stops the blend where it is, and the repair still runs.
    virtual bool crossFadeTwoAnimationsByTime(KF_Pose& pose, float poseWeight, int a, float timeA, float weightA, int b,
                                              float timeB, float weightB, KF_BoneSet* nodes) = 0;
    // Blends q into p in the frame of one reference bone: q is moved so that its bone lies on p's.
    virtual bool crossFadePosesRelative(KF_Pose& p, float weight, KF_Pose& q, int boneIndex, KF_BoneSet* nodes) = 0;
    virtual bool crossFadePoses(KF_Pose& p, float weight, KF_Pose& q, KF_BoneSet* nodes) = 0;
    virtual bool crossFadeAnimationByTime(KF_Pose& pose, float poseWeight, int animation, float time,
                                          KF_BoneSet* nodes) = 0;
    virtual bool blendThreeAnimationsByTime(int a, float timeA, float weightA, int b, float timeB, float weightB, int c,
                                            float timeC, KF_BoneSet* nodes) = 0;
    virtual bool blendTwoAnimationsByTime(int a, float timeA, float weightA, int b, float timeB, KF_BoneSet* nodes) = 0;
    virtual bool crossFadeTwoAnimationsByFrame(KF_Pose& pose, float poseWeight, int a, float frameA, float weightA,
                                               int b, float frameB, float weightB, KF_BoneSet* nodes) = 0;
    virtual bool crossFadeAnimationByFrame(KF_Pose& pose, float poseWeight, int animation, float frame,
                                           KF_BoneSet* nodes) = 0;
    virtual bool blendThreeAnimationsByFrame(int a, float frameA, float weightA, int b, float frameB, float weightB,
                                             int c, float frameC, KF_BoneSet* nodes) = 0;
    virtual bool blendTwoAnimationsByFrame(int a, float frameA, float weightA, int b, float frameB,
                                           KF_BoneSet* nodes) = 0;

    // Texture animations by map name (case-sensitive); unknown names answer false or 0.
    virtual bool hasTextureAnimation(const std::os& name) = 0;
    virtual bool hasTextureAnimationLayer(const std::os& name, int layer) = 0;
    virtual int getTextureAnimationCount() = 0;
    virtual int getTextureAnimationLayerCount(const std::os& name) = 0;
    virtual int getTextureAnimationFrameCount(const std::os& name, int layer) = 0;
    virtual float getTextureAnimationLength(const std::os& name, int layer) = 0;
    virtual float getTextureAnimationFrameRate(const std::os& name, int layer) = 0;
    virtual void setTextureAnimationFrameRate(const std::os& name, int layer, float rate) = 0;
    virtual bool setTextureAnimationTime(const std::os& name, float time) = 0;
    virtual bool setTextureAnimationFrame(const std::os& name, float frame) = 0;

    // The loop start of the animation's first attached track, in frames and in seconds; 0 for an index that
    // is not loaded.
    virtual int getAnimationLoopStart(int animation) = 0;
    virtual float getAnimationLoopStartTime(int animation) = 0;

    // Keyframe objects alive now.
    static int getLiveCount();
};

// The keyframe operations as each implementation declares them, in the interface's order: written once for the
// keyframe object, the skinned object and the level-of-detail wrappers, which define the bodies in their .cpp files.
#define KF_VIRTUAL_OBJECT_OPERATIONS                                                                                   \
    void addToTextureMemory() override;                                                                                \
    int getNodeCount() override;                                                                                       \
    P_VirtualObject* getNode(int index) override;                                                                      \
    int getAnimationCount() override;                                                                                  \
    int getLastAnimationIndex() override;                                                                              \
    bool hasAnimation(int animation) override;                                                                         \
    int getAnimationFrameCount(int animation) override;                                                                \
    float getAnimationLength(int animation) override;                                                                  \
    float getAnimationFrameRate(int animation) override;                                                               \
    void setAnimationFrameRate(int animation, float rate) override;                                                    \
    bool setAnimationTime(int animation, float time, KF_BoneSet* nodes) override;                                      \
    bool setAnimationFrame(int animation, float frame, KF_BoneSet* nodes) override;                                    \
    void getPose(KF_Pose& pose, KF_BoneSet* nodes) override;                                                           \
    void setPose(const KF_Pose& pose) override;                                                                        \
    KF_BoneReference getBone(const char* name) override;                                                               \
    bool crossFadeTwoAnimationsByTime(KF_Pose& pose, float poseWeight, int a, float timeA, float weightA, int b,       \
                                      float timeB, float weightB, KF_BoneSet* nodes) override;                         \
    bool crossFadePosesRelative(KF_Pose& p, float weight, KF_Pose& q, int boneIndex, KF_BoneSet* nodes) override;      \
    bool crossFadePoses(KF_Pose& p, float weight, KF_Pose& q, KF_BoneSet* nodes) override;                             \
    bool crossFadeAnimationByTime(KF_Pose& pose, float poseWeight, int animation, float time, KF_BoneSet* nodes)       \
        override;                                                                                                      \
    bool blendThreeAnimationsByTime(int a, float timeA, float weightA, int b, float timeB, float weightB, int c,       \
                                    float timeC, KF_BoneSet* nodes) override;                                          \
    bool blendTwoAnimationsByTime(int a, float timeA, float weightA, int b, float timeB, KF_BoneSet* nodes) override;  \
    bool crossFadeTwoAnimationsByFrame(KF_Pose& pose, float poseWeight, int a, float frameA, float weightA, int b,     \
                                       float frameB, float weightB, KF_BoneSet* nodes) override;                       \
    bool crossFadeAnimationByFrame(KF_Pose& pose, float poseWeight, int animation, float frame, KF_BoneSet* nodes)     \
        override;                                                                                                      \
    bool blendThreeAnimationsByFrame(int a, float frameA, float weightA, int b, float frameB, float weightB, int c,    \
                                     float frameC, KF_BoneSet* nodes) override;                                        \
    bool blendTwoAnimationsByFrame(int a, float frameA, float weightA, int b, float frameB, KF_BoneSet* nodes)         \
        override;                                                                                                      \
    bool hasTextureAnimation(const std::os& name) override;                                                            \
    bool hasTextureAnimationLayer(const std::os& name, int layer) override;                                            \
    int getTextureAnimationCount() override;                                                                           \
    int getTextureAnimationLayerCount(const std::os& name) override;                                                   \
    int getTextureAnimationFrameCount(const std::os& name, int layer) override;                                        \
    float getTextureAnimationLength(const std::os& name, int layer) override;                                          \
    float getTextureAnimationFrameRate(const std::os& name, int layer) override;                                       \
    void setTextureAnimationFrameRate(const std::os& name, int layer, float rate) override;                            \
    bool setTextureAnimationTime(const std::os& name, float time) override;                                            \
    bool setTextureAnimationFrame(const std::os& name, float frame) override;                                          \
    int getAnimationLoopStart(int animation) override;                                                                 \
    float getAnimationLoopStartTime(int animation) override

// The values of the last parsed "geometry" block. The level-of-detail loaders read distance and the skin
// loader reads skinData right after an object has parsed them.
struct KF_ObjectDescription
{
    static constexpr unsigned kTextCapacity = 260;

    char exportData[kTextCapacity] = {};
    char skinData[kTextCapacity] = {};
    char crossMode[kTextCapacity] = {};
    float distance = 0.0f;
    int enableBoundingBox = 1;
    float boundingBoxMin[3] = {-1.0f, -1.0f, -1.0f};
    float boundingBoxMax[3] = {-1.0f, -1.0f, -1.0f};
    int enableBoundingSphere = 1;
    float boundingSphereRadius = -1.0f;
};

const KF_ObjectDescription& getObjectDescription();

// The parse tables of the description: the keys of "geometry" (writing into the module-wide description),
// and the sub-blocks of an object's block.
const O_Script::Variables* getGeometryVariables();
const O_Script::Blocks* getObjectBlocks();

} // namespace KF2
