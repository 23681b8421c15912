#pragma once

// A skinned object: a skeleton (a keyframe object whose nodes are bones, never drawn) drives a skin object
// (a keyframe object whose meshes are engine skin meshes) through the bone influences of a skin data file.
// Animation requests go to the skeleton; once per frame, while the skin can be seen, the bone matrices the
// skin meshes read are brought up to date. The levels of detail of one character share one skeleton.

#include "kf2/KF_VirtualObject.h"

#include "M_Matrix4x3Template.h"
#include "O_String.h"

class O_Script;

namespace KF2 {

class KF_MemoryContainer;
class KF_ObjectAnimation;
class KF_SkinData;

// A skeleton and the number of skinned objects driven by it.
struct KF_SharedSkeleton
{
    KF_ObjectAnimation* skeleton = nullptr; // owned
    int references = 0;
};

class KF_VertexAnimation : public KF_VirtualObject
{
public:
    KF_VertexAnimation();
    // copyFrom; duplicateNodes goes to the copy of the skin object.
    KF_VertexAnimation(const KF_VertexAnimation& source, bool duplicateNodes = false);
    KF_VertexAnimation& operator=(const KF_VertexAnimation&) = delete;
    ~KF_VertexAnimation() override;

    // A skeleton of its own (a clone of skeletonSource) and the skin from the current block's blockIndex-th
    // block, whose "geometry" names the skin's keyframe file ("exportdata") and its skin data ("skindata").
    void load(const KF_ObjectAnimation& skeletonSource, O_Script* script, int blockIndex);
    // The skeleton of level (shared) and the skin from the block: a further level of detail.
    void loadSkin(const KF_VertexAnimation& level, O_Script* script, int blockIndex);
    // The skeleton of skeletonOwner (shared) and a copy of skinSource's skin.
    void combine(const KF_VertexAnimation& skeletonOwner, const KF_VertexAnimation& skinSource, bool duplicateNodes);
    // A copy with a skeleton of its own; nothing when source is this object.
    void copyFrom(const KF_VertexAnimation& source, bool duplicateNodes);
    // Every load and copy clears first and clears again when it fails.
    void clear();
    bool isLoaded() const { return m_loaded; }

    KF_ObjectAnimation* getSkeleton() const { return m_skeleton ? m_skeleton->skeleton : nullptr; }
    KF_ObjectAnimation* getSkinObject() const { return m_skin; }
    const KF_SkinData* getSkinData() const { return m_skinData; }
    // The skin object takes its own copy of the materials (a texture set).
    void replaceSkinLoadedData(const KF_MemoryContainer* materials);
    // Compares the skin data with the skin object's and the skeleton's nodes; KF_Exception_InvalidGeometry.
    void validateSkinData() const;
    // Points the skin meshes at the bone matrices and takes the bind pose (frame 0 of animation 0).
    void bindSkin();
    // One per skeleton node, read by the skin meshes.
    const std::ov<M_Matrix4x3Template<float>>& getBoneMatrices() const { return m_boneMatrices; }

    float getBoundingRadius() override;
    const M_Vector3Template<float>& getBoundingBoxMin() override;
    const M_Vector3Template<float>& getBoundingBoxMax() override;
    const char* getObjectType() const override { return "KF_VertexAnimation"; }
    // Brings the bone matrices up to date when the skin can be seen; the skin is drawn only then.
    bool executeAlways() override;
    void dump(bool recursive) const override;

    KF_VIRTUAL_OBJECT_OPERATIONS;

private:
    void setSkeleton(const KF_ObjectAnimation& source);
    void shareSkeleton(const KF_VertexAnimation& other);
    void releaseSkeleton();
    void releaseSkin();
    void readSkin(O_Script* script, int blockIndex);
    void copySkin(const KF_VertexAnimation& source, bool duplicateNodes);
    void setBoundingFlags();
    // The skeleton's answer, or empty for an object without one.
    KF_ObjectAnimation* bones() const { return getSkeleton(); }

    bool m_loaded = false;
    KF_SharedSkeleton* m_skeleton = nullptr;
    KF_ObjectAnimation* m_skin = nullptr;
    KF_SkinData* m_skinData = nullptr;
    std::ov<M_Matrix4x3Template<float>> m_inverseBind;
    std::ov<M_Matrix4x3Template<float>> m_boneMatrices;
};

} // namespace KF2
