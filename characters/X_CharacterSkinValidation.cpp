/*
 * Holds a skin, its skeleton and its animations against the mesh that is to play them. The checks
 * share no state: each reads its arguments, returns quietly when all is well and raises at its
 * first finding, except the animation content check, which gathers its findings into one text and
 * raises at the end. Bones are looked up by name through small local helpers. Animation indices go
 * through the skin's animation set, which turns an index into the animation played for it; the
 * shoot-dodge check uses plain indices instead.
 */
#include "characters/X_CharacterSkinValidation.h"

#include "characters/X_AnimationPairTable.h"
#include "characters/X_CharacterAnimator.h"
#include "characters/X_CharacterException.h"
#include "characters/X_CharacterFactory.h"
#include "characters/X_CharacterTextureAnimation.h"

#include "shareddb/X_SharedDBAnimationSet.h"
#include "shareddb/X_SharedDBObligatoryIndices.h"
#include "shareddb/X_SharedDBSkeleton.h"
#include "shareddb/X_SharedDBSkin.h"

#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_VertexAnimationLODs.h"

#include "O_String.h"
#include "P_VirtualObject.h"

#include <cmath>
#include <cstdio>
#include <set>

namespace {

// The shoot-dodges of one group in heading-sector order; the first is the forward dodge. The four groups
// (standing, and the three weapon stances) repeat them 70 indices apart.
constexpr int kSkinCheckDodges[8] = {28, 30, 26, 32, 29, 33, 27, 31};
// Two lengths may differ by this much and still count as alike: a difference of 0.005 passes, one
// of 0.02 raises.
constexpr float kSkinCheckDodgeLengthTolerance = 0.01f;

// The mesh must have a skeleton: the pointer is dereferenced untested, and the bone and content
// checks all come through here.
KF2::KF_ObjectAnimation& skinCheckSkeletonOf(KF2::KF_VertexAnimationLODs& mesh)
{
    return *mesh.getSkeleton();
}

bool skinCheckHasBone(KF2::KF_VertexAnimationLODs& mesh, const std::os& name)
{
    return skinCheckSkeletonOf(mesh).findNode(name) != nullptr;
}

// The exception type cannot be deduced, so each call names it. That lets every kind of bone raise
// its own type while the lookup and the wording stay in one place; what opens the message.
template <class E>
void skinCheckRequireBone(KF2::KF_VertexAnimationLODs& mesh, const X_SharedDBSkeleton& skeleton, const char* what,
                          const std::os& bone)
{
    if (!skinCheckHasBone(mesh, bone)) {
        O_Exception::raise<E>("%s \"%s\" in Skeleton \"%s\" not found from KFObject", what, o_printable(bone).c_str(),
                              o_printable(skeleton.getName()).c_str());
    }
}

void skinCheckAppend(std::os& text, const char* format, auto... values)
{
    // snprintf stops at 255 characters and the terminator, so a very long node name shortens its
    // line instead of overrunning the buffer.
    char line[256];
    std::snprintf(line, sizeof line, format, values...);
    text += line;
}

} // namespace

void X_CharacterSkinValidation::checkCapsule(const X_SharedDBSkin& skin, const CapsuleLimits& limits)
{
    // The bottom is a lower limit and so is compared the other way round: with a limit of -1.0, a
    // bottom of -1.1 raises and one of -0.9 passes.
    if (skin.getCapsuleBottom() < limits.bottom || skin.getCapsuleTop() > limits.top ||
        skin.getCapsuleRadius() > limits.radius) {
        // The text has always ended without its closing parenthesis; kept as the artists know it.
        O_Exception::raise<X_CharacterException_CharacterCapsuleTooLarge>(
            "Capsule for skin \"%s\" too large(bottom %.4f, top %.4f, radius %.4f -- max bottom %.4f, top %.4f, "
            "radius %.4f",
            o_printable(skin.getName()).c_str(), skin.getCapsuleBottom(), skin.getCapsuleTop(), skin.getCapsuleRadius(),
            limits.bottom, limits.top, limits.radius);
    }
}

void X_CharacterSkinValidation::checkTextureAnimations(X_CharacterFactory& factory, int skinIndex,
                                                       const X_SharedDBSkin& skin)
{
    // Each set once: drawing sets as a new character would could miss the one whose textures are wrong.
    const int sets = factory.getTextureSetCount(skinIndex);
    // One mesh is borrowed and returned per round, so at most one is on loan from this loop at a
    // time. A skin without texture sets passes unchecked.
    for (int set = 0; set < sets; ++set) {
        KF2::KF_VertexAnimationLODs* mesh = factory.getMesh(skinIndex, static_cast<std::uint32_t>(set));
        try {
            for (int i = 0; i < skin.getTextureAnimationCount(); ++i) {
                X_CharacterTextureAnimation::checkTexture(mesh, skin.getTextureAnimationTexture(i));
            }
        } catch (...) {
            // The mesh must go back before the exception travels on: one left on loan would make
            // the skin look in use, and its checks need run only while no mesh is lent. The bare
            // throw keeps the exception's own type.
            factory.releaseMesh(skinIndex, mesh);
            throw;
        }
        factory.releaseMesh(skinIndex, mesh);
    }
}

void X_CharacterSkinValidation::checkItemAttachBones(const X_SharedDBSkin& skin, KF2::KF_VertexAnimationLODs& mesh)
{
    // The first item whose bone is missing ends the check; a skin without items passes.
    for (int i = 0; i < skin.getItemCount(); ++i) {
        const X_SharedDBSkinItemAttachment& item = *skin.getItem(i);
        if (!skinCheckHasBone(mesh, item.getAttachBone())) {
            O_Exception::raise<X_CharacterException_InvalidSkinItemAttachBone>(
                "Attach bone \"%s\" for item \"%s\" in Skin \"%s\" not found from KFObject",
                o_printable(item.getAttachBone()).c_str(), o_printable(item.getName()).c_str(),
                o_printable(skin.getName()).c_str());
        }
    }
}

void X_CharacterSkinValidation::checkAnimationDefinitions(const X_SharedDBSkin& skin, KF2::KF_VertexAnimationLODs& mesh,
                                                          const X_SharedDBObligatoryIndices& indices, int weaponCount)
{
    const X_SharedDBAnimationSet& set = *skin.getAnimationSet();
    // Holds the indices as listed, not the animations they resolve to, because the second half
    // compares them with the indices the set defines. If 12 reverts to 5, animation 5 must exist
    // in the mesh, but 12 is what is entered here.
    std::set<int> expected;
    const auto require = [&](int index) {
        const int animation = set.resolveRevert(index);
        // Existence is tested first, so a length is asked for only when there is an animation. The
        // negated comparison also turns away a length that is not a number, which a test for <= 0
        // would let through.
        if (!mesh.hasAnimation(animation) || !(mesh.getAnimationLength(animation) > 0.0f)) {
            O_Exception::raise<X_CharacterException_MissingAnimationDefinition>(
                "Animation/revert for index %d is not defined in character \"%s\"", index,
                o_printable(skin.getName()).c_str());
        }
        expected.insert(index);
    };
    for (int i = 0; i < indices.getCount(); ++i) {
        require(indices.getObligatoryIndex(i));
    }
    // Each range holds one index per weapon, counted from its first: with three weapons, a range
    // starting at 100 requires 100, 101 and 102. These indices also enter the expected set, so a
    // weapon count that is too small makes the remaining weapons' animations fail the check below.
    for (int weapon = 0; weapon < weaponCount; ++weapon) {
        for (const int first :
             {indices.getFirstShootIndex(), indices.getFirstShootLowIndex(), indices.getFirstShootHighIndex(),
              indices.getFirstReloadIndex(), indices.getFirstDiscardIndex(), indices.getFirstModeSwitchIndex()}) {
            require(first + weapon);
        }
    }

    // Being a sorted set, it merges an index that has both an animation and a revert, and makes
    // the lowest unexpected index the one reported.
    std::set<int> defined;
    for (int position = 0; position < set.getAnimationCount(); ++position) {
        defined.insert(set.getAnimation(position)->getIndex());
    }
    // The key is the index being reverted. The target is not entered on its account; it counts
    // only if the set defines it too.
    for (const auto& revert : set.getRevertMap()) {
        defined.insert(revert.first);
    }
    for (const int index : defined) {
        if (!expected.count(index)) {
            O_Exception::raise<X_CharacterException_BadAnimationIndex>(
                "Animation index %d defined in character \"%s\" is not obligatory (in list or in weapon specific "
                "range)",
                index, o_printable(skin.getName()).c_str());
        }
    }
}

void X_CharacterSkinValidation::checkAnimationContent(const X_SharedDBSkin& skin, KF2::KF_VertexAnimationLODs& mesh,
                                                      const X_AnimationPairTable& pairTable)
{
    KF2::KF_ObjectAnimation& object = skinCheckSkeletonOf(mesh);
    const X_SharedDBAnimationSet& set = *skin.getAnimationSet();
    constexpr int count = X_AnimationPairTable::kAnimationCount;
    std::os errors;

    // A node an animation leaves alone keeps whatever pose the last one gave it: only reported for animations
    // some index plays, named by the first such index.
    for (int animation = 0; animation <= object.getLastAnimationIndex(); ++animation) {
        // Animation numbers may have gaps; a number without a record is passed over.
        const KF2::KF_AnimationRecord* record = object.getAnimationRecord(animation);
        if (!record) {
            continue;
        }
        int index = 0;
        // Searches upwards for the lowest index that plays this animation. If indices 4 and 9 both
        // resolve to it, the report names 4. Testing the bound first keeps the lookup within the
        // table's indices.
        while (index < count && set.resolveRevert(index) != animation) {
            ++index;
        }
        if (index == count) {
            continue;
        }
        std::set<std::os> animated;
        // Tracks and nodes share their numbering: slot n belongs to node n, and an empty slot
        // means the animation leaves that node alone.
        for (std::size_t node = 0; node < record->tracks.size(); ++node) {
            if (record->tracks[node]) {
                animated.insert(object.getNode(static_cast<int>(node))->getName());
            }
        }
        for (int node = 0; node < object.getNodeCount(); ++node) {
            const std::os name = object.getNode(node)->getName();
            // Compared by name rather than by number, so of two nodes with the same name one track
            // is enough for both.
            if (!animated.count(name)) {
                skinCheckAppend(errors, "Animation %3d misses subobject %s\n", index, o_printable(name).c_str());
            }
        }
    }

    for (int index = 0; index < count; ++index) {
        const int animation = set.resolveRevert(index);
        // An absent animation is no finding here; checkAnimationDefinitions reports the missing
        // ones among the required indices.
        if (!object.hasAnimation(animation)) {
            continue;
        }
        const float length = object.getAnimationLength(animation);
        const float blend = pairTable.getCrossfadeTime(index);
        // An animation must outlast its crossfade: with a blend of 0.20, a length of 0.20 is
        // reported and one of 0.25 passes.
        if (length <= blend) {
            skinCheckAppend(errors, "Animation %3d length %4.2f <= blend of %4.2f\n", index, length, blend);
        }
    }

    for (int weapon = 0; weapon < X_AnimationPairTable::getWeaponCount(); ++weapon) {
        const int shoot = X_AnimationPairTable::getFirstShootIndex() + weapon;
        const int high = X_AnimationPairTable::getFirstShootHighIndex() + weapon;
        const int low = X_AnimationPairTable::getFirstShootLowIndex() + weapon;
        bool valid = true;
        // The break leaves only this inner loop, so a weapon gets one line, for the first of its
        // three shots that is missing, and the next weapon is still checked.
        for (const int index : {shoot, high, low}) {
            if (!object.hasAnimation(set.resolveRevert(index))) {
                skinCheckAppend(errors, "Shooting Animation %3d is invalid\n", index);
                valid = false;
                break;
            }
        }
        // The lengths below are compared only when all three animations exist.
        if (!valid) {
            continue;
        }
        // Exact: the high and low variants blend frame for frame against the level shot.
        const float shootLength = object.getAnimationLength(set.resolveRevert(shoot));
        // Low and high are each held against the level shot, so one weapon can add two lines; when
        // both match, all three are alike.
        if (shootLength != object.getAnimationLength(set.resolveRevert(low))) {
            skinCheckAppend(errors, "Shooting Animations %3d and %3d must be of the same length\n", shoot, low);
        }
        if (shootLength != object.getAnimationLength(set.resolveRevert(high))) {
            skinCheckAppend(errors, "Shooting Animations %3d and %3d must be of the same length\n", shoot, high);
        }
    }

    // Raised once, after every loop has run, so that one attempt shows all the findings.
    if (!errors.empty()) {
        O_Exception::raise<X_CharacterException_InvalidAnimations>(
            "Character \"%s\" has the following invalid animation(s):\n\n%s", o_printable(skin.getName()).c_str(),
            errors.c_str());
    }
}

void X_CharacterSkinValidation::checkSkeletonBones(const X_SharedDBSkeleton& skeleton,
                                                   KF2::KF_VertexAnimationLODs& mesh)
{
    // The one-handed groups' bones are looked up by short identifiers; the two-handed ones by name.
    const auto boneGroup = [&](int count, const std::os& (X_SharedDBSkeleton::*boneAt)(int) const, bool limited) {
        for (int i = 0; i < count; ++i) {
            const std::os& bone = (skeleton.*boneAt)(i);
            // Existence comes before length: a bone that is both missing and too long is reported
            // as missing.
            skinCheckRequireBone<X_CharacterException_BonegroupBoneNotFound>(mesh, skeleton, "Bonegroup bone", bone);
            // A name of 11 characters passes and one of 12 raises.
            if (limited && static_cast<int>(bone.size()) > kBoneGroupNameLimit) {
                O_Exception::raise<X_CharacterException_BoneNameTooLong>(
                    "Character \"%s\"'s bone identifier '%s' is too long. The limit is %d characters\n",
                    o_printable(skeleton.getName()).c_str(), o_printable(bone).c_str(), kBoneGroupNameLimit);
            }
        }
    };
    // The member pointers let one lambda walk all four lists; the last argument turns the length
    // limit on for the one-handed groups alone.
    boneGroup(skeleton.getOneHandedLowerBodyBoneCount(), &X_SharedDBSkeleton::getOneHandedLowerBodyBone, true);
    boneGroup(skeleton.getOneHandedUpperBodyBoneCount(), &X_SharedDBSkeleton::getOneHandedUpperBodyBone, true);
    boneGroup(skeleton.getTwoHandedLowerBodyBoneCount(), &X_SharedDBSkeleton::getTwoHandedLowerBodyBone, false);
    boneGroup(skeleton.getTwoHandedUpperBodyBoneCount(), &X_SharedDBSkeleton::getTwoHandedUpperBodyBone, false);
    using GunBone = X_CharacterException_GunBoneNotFound;
    skinCheckRequireBone<GunBone>(mesh, skeleton, "Gun bone", skeleton.getRightHandGunBone());
    skinCheckRequireBone<GunBone>(mesh, skeleton, "Gun bone", skeleton.getLeftHandGunBone());
    using PivotBone = X_CharacterException_AimingPivotBoneNotFound;
    skinCheckRequireBone<PivotBone>(mesh, skeleton, "Aiming pivot bone", skeleton.getOneHandedAimingPivotBone());
    skinCheckRequireBone<PivotBone>(mesh, skeleton, "Aiming pivot bone", skeleton.getTwoHandedAimingPivotBone());
    using LookAtBone = X_CharacterException_LookAtBoneNotFound;
    skinCheckRequireBone<LookAtBone>(mesh, skeleton, "LookAt bone", skeleton.getLookAtBoneName());
    skinCheckRequireBone<LookAtBone>(mesh, skeleton, "LookAt bone", skeleton.getLookAtPivotBoneName());
    using ShadowBone = X_CharacterException_ShadowBoneNotFound;
    // updateShadows lays one shadow under each of these bones when the shadow detail is 2, and
    // hides a shadow whose bone it cannot find.
    skinCheckRequireBone<ShadowBone>(mesh, skeleton, "Shadow bone", skeleton.getRightShadowBoneName());
    skinCheckRequireBone<ShadowBone>(mesh, skeleton, "Shadow bone", skeleton.getLeftShadowBoneName());
    skinCheckRequireBone<X_CharacterException_AIAimingTargetBoneNotFound>(mesh, skeleton, "AI aiming target bone",
                                                                          skeleton.getAIAimingTargetBoneName());
    skinCheckRequireBone<X_CharacterException_DeadBodyMidpointBoneNotFound>(mesh, skeleton, "DeadBodyMidpointBone",
                                                                            skeleton.getDeadBodyMidpointBoneName());
    // Required even while death-angle adjusting is off: the option may be switched on without a new check.
    skinCheckRequireBone<X_CharacterException_DeathAngleHeadBoneNotFound>(mesh, skeleton, "DeathAngleHeadBone",
                                                                          skeleton.getDeathAngleHeadBoneName());
    skinCheckRequireBone<X_CharacterException_DeathAngleLeftFootBoneNotFound>(mesh, skeleton, "DeathAngleLeftFootBone",
                                                                              skeleton.getDeathAngleLeftFootBoneName());
    skinCheckRequireBone<X_CharacterException_DeathAngleRightFootBoneNotFound>(
        mesh, skeleton, "DeathAngleRightFootBone", skeleton.getDeathAngleRightFootBoneName());
}

void X_CharacterSkinValidation::checkShootDodges(const X_SharedDBSkin& skin, KF2::KF_VertexAnimationLODs& mesh,
                                                 const X_CharacterAnimator& animator)
{
    // Messages are checked in all groups before any length, so a message finding in the last group
    // is reported ahead of a length finding in the first.
    for (int group = 0; group < X_AnimationPairTable::kGroupCount; ++group) {
        // With groups 70 apart, group 2 has offset 140: its forward dodge is 28 + 140 = 168 and
        // the next in sector order is 170.
        const int offset = group * X_AnimationPairTable::kGroupSize;
        // Starts at 1 because entry 0 is the forward dodge, which may carry messages.
        for (int i = 1; i < 8; ++i) {
            const int animation = kSkinCheckDodges[i] + offset;
            if (animator.hasMessagesFor(animation)) {
                O_Exception::raise<X_CharacterException_ShootDodgeMessages>(
                    "Character \"%s\" has shoot dodge messages defined in animations other than the forward dodges "
                    "(see animation %d)",
                    o_printable(skin.getName()).c_str(), animation);
            }
        }
    }
    for (int group = 0; group < X_AnimationPairTable::kGroupCount; ++group) {
        const int offset = group * X_AnimationPairTable::kGroupSize;
        // By the plain index: the dodges of the mesh itself, whatever the skin's set reverts them to.
        const float forward = mesh.getAnimationLength(kSkinCheckDodges[0] + offset);
        for (int i = 1; i < 8; ++i) {
            const int animation = kSkinCheckDodges[i] + offset;
            // Every dodge is measured against the forward one and not against its neighbours, so
            // two others may lie up to twice the tolerance apart: with forward at 0.800, both
            // 0.792 and 0.808 pass.
            if (std::fabs(mesh.getAnimationLength(animation) - forward) > kSkinCheckDodgeLengthTolerance) {
                O_Exception::raise<X_CharacterException_ShootDodgeSameLength>(
                    "Character \"%s\"'s shoot dodges are not all of the same length (see animation %d)",
                    o_printable(skin.getName()).c_str(), animation);
            }
        }
    }
}
