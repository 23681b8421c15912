#pragma once

// The levels of detail of a skinned character: one skinned object per level, all driven by the skeleton of
// level 0, held by the engine's LOD object which draws the level the camera's distance chooses. Animation goes
// to level 0's skeleton, which every level shares; texture animations go to every level's skin.

#include "kf2/KF_AnimationLODs.h"

class O_Script;

namespace KF2 {

class KF_MemoryContainer;
class KF_ObjectAnimation;
class KF_VertexAnimation;

class KF_VertexAnimationLODs final : public KF_AnimationLODs<KF_VertexAnimation>
{
public:
    KF_VertexAnimationLODs() = default;
    KF_VertexAnimationLODs(const KF_VertexAnimationLODs&) = delete;
    KF_VertexAnimationLODs& operator=(const KF_VertexAnimationLODs&) = delete;

    // Level 0 from the current block's blockIndices[0]-th block with a clone of skeleton, every further level
    // i from blockIndices[i] sharing level 0's skeleton; each block's "geometry" "distance" is its range (0
    // meaning always). Failures leave the wrapper cleared and pass the exception on.
    void load(const KF_ObjectAnimation* skeleton, int levelCount, O_Script* script, const int* blockIndices);
    // Copies of the source's levels with its ranges, sharing the new level 0's skeleton; nothing when the
    // source is this wrapper. duplicateNodes goes to the copies of the skins.
    void copyFrom(const KF_VertexAnimationLODs& source, bool duplicateNodes = false);

    // The level the engine drew last, or null.
    using KF_AnimationLODs::getUsedLOD;
    // Level 0's skeleton, null when empty.
    KF_ObjectAnimation* getSkeleton() const;
    // Every level's skin takes its own copy of the materials (a texture set).
    void applyToSkins(KF_MemoryContainer* materials);

    const char* getObjectType() const override { return "KF_VertexAnimationLODs"; }
};

} // namespace KF2
