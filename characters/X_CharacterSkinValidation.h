#pragma once

// The checks a skin, its skeleton and its animations pass before a character is set up from them. A finding
// stops the set-up with an X_CharacterException_* (or the texture animation's TextureNotFound) whose text names
// the skin or skeleton and what is wrong. The skin's own checks need run only while no mesh of the skin is lent
// and the skeleton's only while the skeleton is not loaded, so that a level of many enemies of one skin checks
// it once; the shoot-dodge checks concern the character's animator and run for every character.

#include "O_String.h"

class X_AnimationPairTable;
class X_CharacterAnimator;
class X_CharacterFactory;
class X_SharedDBObligatoryIndices;
class X_SharedDBSkeleton;
class X_SharedDBSkin;

namespace KF2 {
class KF_VertexAnimationLODs;
}

class X_CharacterSkinValidation
{
public:
    // Bones of the one-handed bone groups are looked up by identifiers of at most this many characters.
    static constexpr int kBoneGroupNameLimit = 11;

    // The limits of the character block of the settings; equality passes.
    struct CapsuleLimits
    {
        float top = 0.0f;
        float bottom = 0.0f;
        float radius = 0.0f;
    };
    static void checkCapsule(const X_SharedDBSkin& skin, const CapsuleLimits& limits);
    // Every texture set of the skin once: a mesh dressed in it must animate every texture the skin's texture
    // animations name. The mesh goes back to the factory whatever the outcome.
    static void checkTextureAnimations(X_CharacterFactory& factory, int skinIndex, const X_SharedDBSkin& skin);
    // Every item of the skin hangs from a bone of the mesh's skeleton.
    static void checkItemAttachBones(const X_SharedDBSkin& skin, KF2::KF_VertexAnimationLODs& mesh);
    // Every obligatory index and the six weapon ranges' index of every weapon plays an animation of the mesh
    // longer than 0 (reverts followed; named as listed when not), and every index the skin's set defines, by an
    // animation or a revert, is one of those.
    static void checkAnimationDefinitions(const X_SharedDBSkin& skin, KF2::KF_VertexAnimationLODs& mesh,
                                          const X_SharedDBObligatoryIndices& indices, int weaponCount);
    // Through the skin's animation set: every animation of the skeleton moves every node, no animation is as
    // short as the blend into it, and each weapon's three shooting animations exist and last alike. All
    // findings go into one text.
    static void checkAnimationContent(const X_SharedDBSkin& skin, KF2::KF_VertexAnimationLODs& mesh,
                                      const X_AnimationPairTable& pairTable);
    // Every bone the skeleton record names, in the record's order; the auto-aim target is not required.
    static void checkSkeletonBones(const X_SharedDBSkeleton& skeleton, KF2::KF_VertexAnimationLODs& mesh);
    // Only the forward dodge of each group may carry frame messages, and the dodges of a group last alike
    // (within 0.01 seconds), so that the dodge can swap headings while it plays.
    static void checkShootDodges(const X_SharedDBSkin& skin, KF2::KF_VertexAnimationLODs& mesh,
                                 const X_CharacterAnimator& animator);
};
