/*
 * Turns one skeleton script into an X_SharedDBSkeleton and loads a directory of such scripts into
 * a container. The constructor checks the block counts first, then builds the animation set under
 * a script lock, copies the four bone lists and the four single bone names, and leaves the
 * "Attributes" block to readAttributes. Text passes through fixed, zeroed char buffers that the
 * script parser fills, and is copied from there into the strings the class keeps.
 */
#include "shareddb/X_SharedDBSkeleton.h"

#include "shareddb/X_SharedDBAnimationSet.h"

#include "O_Script.h"

namespace {
// Size of each name buffer in this file. The table rows pass it along with the buffer address, so
// a buffer of another size needs its own number in its row.
constexpr unsigned kSkeletonNameBuffer = 256;
// Pi / 180. A look-at limit of 90 in the file becomes 90 * 0.017453292, about 1.5708 radians.
constexpr float kSkeletonDegreesToRadians = 0.017453292f;
constexpr int kMaximumBones = 31;

// Block names indexed by X_SharedDBSkeleton::BoneList, so the order must match that enum. Swapping
// two names here would silently fill the wrong lists.
const char* const kBoneListBlocks[] = {
    "OneHandedUpperBodyBone",
    "TwoHandedUpperBodyBone",
    "OneHandedLowerBodyBone",
    "TwoHandedLowerBodyBone",
};

// Reads the "name" value of the index-th block called block. The result is a string of its own, so
// it outlives the local buffer.
std::os readName(O_Script& script, const char* block, int index)
{
    char name[kSkeletonNameBuffer] = {};
    const O_Script::Variables table[] = {
        {"name", name, nullptr, O_Script::t_string, kSkeletonNameBuffer},
        {},
    };
    script.parse(table, block, index, true);
    return name;
}
} // namespace

X_SharedDBSkeleton::X_SharedDBSkeleton(const std::os& fileName) : X_SharedDBFileDefinition(fileName)
{
    O_Script& script = *getScript();
    const O_Script::Blocks blocks[] = {
        {"Skeleton", 1, 1},
        {kBoneListBlocks[0], 1, kMaximumBones},
        {kBoneListBlocks[1], 1, kMaximumBones},
        {kBoneListBlocks[2], 1, kMaximumBones},
        {kBoneListBlocks[3], 1, kMaximumBones},
        {"RightHandGunBone", 1, 1},
        {"LeftHandGunBone", 1, 1},
        {"OneHandedAimingPivotBone", 1, 1},
        {"TwoHandedAimingPivotBone", 1, 1},
        {"Attributes", 1, 1},
        {},
    };
    // Runs before anything is read: the minimum of 1 is what allows the code below to ask for
    // block 0 of the single-bone blocks without counting them first.
    script.blockCheck(blocks, false);
    {
        // The lock confines the animation set to the inside of the skeleton block. The braces end
        // it before the bone lists are counted, because those blocks lie beside that block, not in
        // it.
        O_ScriptLock lock(script, "skeleton");
        m_animationSet = std::make_unique<X_SharedDBAnimationSet>(&script);
    }
    // list selects both the block name and the destination vector. Three "OneHandedUpperBodyBone"
    // blocks give m_boneLists[0] three names, in file order.
    for (int list = 0; list < kBoneListCount; ++list) {
        const int n = script.count(kBoneListBlocks[list]);
        m_boneLists[list].reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            m_boneLists[list].push_back(readName(script, kBoneListBlocks[list], i));
        }
    }
    m_rightHandGunBone = readName(script, "RightHandGunBone", 0);
    m_leftHandGunBone = readName(script, "LeftHandGunBone", 0);
    m_oneHandedAimingPivotBone = readName(script, "OneHandedAimingPivotBone", 0);
    m_twoHandedAimingPivotBone = readName(script, "TwoHandedAimingPivotBone", 0);
    readAttributes(script);
}

// Defined here because destroying the unique_ptr needs the complete X_SharedDBAnimationSet, which
// the header only declares.
X_SharedDBSkeleton::~X_SharedDBSkeleton() = default;

// Numbers and vectors are parsed straight into the members; names, the two look-at limits and the
// flag go through locals, since they need converting afterwards.
void X_SharedDBSkeleton::readAttributes(O_Script& script)
{
    struct Names
    {
        char autoAimTarget[kSkeletonNameBuffer] = {};
        char lookAt[kSkeletonNameBuffer] = {};
        char lookAtPivot[kSkeletonNameBuffer] = {};
        char rightShadow[kSkeletonNameBuffer] = {};
        char leftShadow[kSkeletonNameBuffer] = {};
        char aiAimingTarget[kSkeletonNameBuffer] = {};
        char deadBodyMidpoint[kSkeletonNameBuffer] = {};
        char deathAngleHead[kSkeletonNameBuffer] = {};
        char deathAngleLeftFoot[kSkeletonNameBuffer] = {};
        char deathAngleRightFoot[kSkeletonNameBuffer] = {};
    } n;
    float horizontalLimit = 0;
    float verticalLimit = 0;
    int deathAngleAdjustingEnabled = 0;
    // A t_float3 row receives the address of x and fills y and z through it, so the vector's
    // components must lie next to each other. LeftHandWeaponOffset is the one row with a fallback
    // text, "(0,0,0)".
    const O_Script::Variables table[] = {
        {"LeaningAngleWhileRunning", &m_leaningAngleWhileRunning, nullptr, O_Script::t_float},
        {"LeaningSpeedWhileRunning", &m_leaningSpeedWhileRunning, nullptr, O_Script::t_float},
        {"DefaultAimingPointOffset", &m_defaultAimingPointOffset.x, nullptr, O_Script::t_float3},
        {"CrouchingAimingPointOffset", &m_crouchingAimingPointOffset.x, nullptr, O_Script::t_float3},
        {"ShootDodgingAimingPointOffset", &m_shootDodgingAimingPointOffset.x, nullptr, O_Script::t_float3},
        {"DefaultCameraPointOffset", &m_defaultCameraPointOffset.x, nullptr, O_Script::t_float3},
        {"CrouchingCameraPointOffset", &m_crouchingCameraPointOffset.x, nullptr, O_Script::t_float3},
        {"ShootDodgingCameraPointOffset", &m_shootDodgingCameraPointOffset.x, nullptr, O_Script::t_float3},
        {"SoundListenerPointOffset", &m_soundListenerPointOffset.x, nullptr, O_Script::t_float3},
        {"LeftHandWeaponOffset", &m_leftHandWeaponOffset.x, "(0,0,0)", O_Script::t_float3},
        {"AutoAimTargetBoneName", n.autoAimTarget, nullptr, O_Script::t_string, kSkeletonNameBuffer},
        {"LookAtBoneName", n.lookAt, nullptr, O_Script::t_string, kSkeletonNameBuffer},
        {"LookAtPivotBoneName", n.lookAtPivot, nullptr, O_Script::t_string, kSkeletonNameBuffer},
        {"LookAtHorizontalLimit", &horizontalLimit, nullptr, O_Script::t_float},
        {"LookAtVerticalLimit", &verticalLimit, nullptr, O_Script::t_float},
        {"LookAtBlendTime", &m_lookAtBlendTime, nullptr, O_Script::t_float},
        {"RightShadowBoneName", n.rightShadow, nullptr, O_Script::t_string, kSkeletonNameBuffer},
        {"LeftShadowBoneName", n.leftShadow, nullptr, O_Script::t_string, kSkeletonNameBuffer},
        {"AIAimingTargetBoneName", n.aiAimingTarget, nullptr, O_Script::t_string, kSkeletonNameBuffer},
        {"DeadBodyMidpointBoneName", n.deadBodyMidpoint, nullptr, O_Script::t_string, kSkeletonNameBuffer},
        {"DeadBodyCapsuleRadiusMultiplier", &m_deadBodyCapsuleRadiusMultiplier, nullptr, O_Script::t_float},
        {"DeadBodyCapsuleHeightMultiplier", &m_deadBodyCapsuleHeightMultiplier, nullptr, O_Script::t_float},
        {"DeathAngleAdjustingEnabled", &deathAngleAdjustingEnabled, nullptr, O_Script::t_int},
        {"DeathAngleHeadBoneName", n.deathAngleHead, nullptr, O_Script::t_string, kSkeletonNameBuffer},
        {"DeathAngleLeftFootBoneName", n.deathAngleLeftFoot, nullptr, O_Script::t_string, kSkeletonNameBuffer},
        {"DeathAngleRightFootBoneName", n.deathAngleRightFoot, nullptr, O_Script::t_string, kSkeletonNameBuffer},
        {},
    };
    // The locals hold their file values only from here on, so the copies and conversions must stay
    // below this call.
    script.parse(table, "Attributes", 0, true);
    m_autoAimTargetBoneName = n.autoAimTarget;
    m_lookAtBoneName = n.lookAt;
    m_lookAtPivotBoneName = n.lookAtPivot;
    m_lookAtHorizontalLimit = horizontalLimit * kSkeletonDegreesToRadians;
    m_lookAtVerticalLimit = verticalLimit * kSkeletonDegreesToRadians;
    m_rightShadowBoneName = n.rightShadow;
    m_leftShadowBoneName = n.leftShadow;
    m_aiAimingTargetBoneName = n.aiAimingTarget;
    m_deadBodyMidpointBoneName = n.deadBodyMidpoint;
    // The parser writes a whole int, which a bool member could not take; any nonzero number turns
    // the flag on.
    m_deathAngleAdjustingEnabled = deathAngleAdjustingEnabled != 0;
    m_deathAngleHeadBoneName = n.deathAngleHead;
    m_deathAngleLeftFootBoneName = n.deathAngleLeftFoot;
    m_deathAngleRightFootBoneName = n.deathAngleRightFoot;
}

X_SharedDBSkeletonContainer::X_SharedDBSkeletonContainer(const std::os& directory)
{
    // Skeletons are not checked against another container here, so loading alone makes this one
    // resolved.
    loadFromDirectory(directory);
    m_resolved = true;
}

void X_SharedDBSkeletonContainer::unload()
{
    // The flag drops before the skeletons go. The qualified call below reaches the base version,
    // which this method hides.
    m_resolved = false;
    X_SharedDBTemplate::unload();
}
