#pragma once

// One keyframe object made of several, one per level of detail: the engine's LOD object draws the level
// that the camera's distance chooses, while every level is posed and animated alike so that a switch shows
// no jump. Queries answer from the level in use (or the last level when none is), so that what the game
// reads matches what is on screen. Weapons, skin items, projectile meshes and level items are such objects.

#include "kf2/KF_AnimationLODs.h"

class O_Script;

namespace KF2 {

class KF_ObjectAnimation;

class KF_ObjectAnimationLODs final : public KF_AnimationLODs<KF_ObjectAnimation>
{
public:
    KF_ObjectAnimationLODs() = default;
    KF_ObjectAnimationLODs(const KF_ObjectAnimationLODs& source);
    KF_ObjectAnimationLODs& operator=(const KF_ObjectAnimationLODs&) = delete;

    // Loads level i from the script's blockIndices[i]-th block (of the current block): its "geometry"
    // "distance" is the range up to which it is drawn, 0 meaning always. Failures leave the wrapper cleared
    // and pass the exception on.
    void load(O_Script* script, int levelCount, const int* blockIndices, bool withFloatKeys = false);
    // Clones of the source's levels with its ranges; nothing when the source is this wrapper. A failure
    // leaves the wrapper cleared.
    void copyFrom(const KF_ObjectAnimationLODs& source);

    const char* getObjectType() const override { return "KF_ObjectAnimationLODs"; }
};

} // namespace KF2
