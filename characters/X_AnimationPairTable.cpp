/*
 * Builds the playback rules and sync pairs for animation indices and classifies indices by state
 * or weapon range. The constructor writes the one-handed states, then the weapon entries, copies
 * the finished first group over the other three, and last mirrors the sync pairs into each group.
 * The first indices and the weapon count are static and shared: they have to be set before a table
 * is constructed, because the constructor reads them once, while the static tests read them anew
 * at each call. checkRanges guards the subscripts that the constructor derives from them.
 */
#include "characters/X_AnimationPairTable.h"

#include "shareddb/X_SharedDBObligatoryIndices.h"
#include "shareddb/X_SharedDBWeapon.h"

#include "O_String.h"

#include <algorithm>
#include <cstdint>

namespace {
// Null until set. The getters then answer kNone, so code using them as a range or subscript has to
// test this pointer first.
const X_SharedDBObligatoryIndices* s_obligatoryIndices = nullptr;
int s_weaponCount = 0;

// The movement states, in the order their phase-sync pairs are made.
constexpr int kMovementStates[] = {1, 2, 6, 8, 4, 9, 3, 7, 5};
// Each dodge start with the shoot dodge of its direction.
constexpr std::pair<int, int> kTimeSyncStates[] = {{18, 26}, {19, 27}, {21, 29}, {20, 28},
                                                   {24, 32}, {25, 33}, {22, 30}, {23, 31}};

// [first, first + count) compared as unsigned numbers, so that nothing below first (a negative index among
// them) lies inside; 64 bits keep first + count from wrapping.
bool inRange(int index, int first, int count)
{
    // The cast turns -1 into 4294967295, which lies above a range such as 300 to 311 and is
    // refused without a separate sign test.
    const std::uint64_t i = static_cast<std::uint32_t>(index);
    const std::uint64_t f = static_cast<std::uint32_t>(first);
    // A negative count is taken as 0, giving an empty range; cast directly it would become a huge
    // one.
    return i >= f && i < f + static_cast<std::uint32_t>(std::max(count, 0));
}

bool inWeaponRange(int index, int (*first)())
{
    // The pointer test comes first because first() would otherwise answer kNone, and an index of
    // kNone, meaning no animation, would then count as inside the range.
    return s_obligatoryIndices && inRange(index, first(), s_weaponCount);
}

// The group-0 state of an index of the four groups; -1 outside them.
int stateOf(int index)
{
    if (index < 0 || index >= X_AnimationPairTable::kGroupSize * X_AnimationPairTable::kGroupCount) {
        return -1;
    }
    // Index 88 gives 18, the same state one group higher; 279 gives 69.
    return index % X_AnimationPairTable::kGroupSize;
}

const X_AnimationPairTableEntry& defaultEntry()
{
    static const X_AnimationPairTableEntry entry;
    return entry;
}
} // namespace

X_AnimationPairTable::X_AnimationPairTable()
{
    // Has to run before the weapon loop, which writes to m_entries without a bounds check of its
    // own.
    checkRanges();
    X_AnimationPairTableEntry* const e = m_entries;
    e[0].crossfadeTime = 0.01f;
    for (int i = 1; i <= 9; ++i) {
        e[i].blendRootMotion = true;
        e[i].crossfadeTime = 0.3f;
    }
    for (int i = 1; i <= 17; ++i) {
        e[i].allowLookAt = true;
    }
    for (int i = 18; i <= 21; ++i) {
        e[i].blendRootMotion = true;
        e[i].movementFactor = 0.0f;
    }
    // Set after the loop over 18 to 21, which leaves the crossfade time at its default of 0.25.
    e[20].crossfadeTime = 0.05f;
    for (int i = 26; i <= 33; ++i) {
        e[i].blendRootMotion = true;
        e[i].movementFactor = 0.0f;
        e[i].crossfadeTime = 0.1f;
    }
    for (int i = 34; i <= 37; ++i) {
        e[i].crossfadeTime = 0.3f;
    }
    for (int i = 38; i <= 41; ++i) {
        e[i].twoHandedBoneGroups = true;
        e[i].crossfadeTime = 0.02f;
        e[i].allowLookAt = true;
    }
    e[42].allowLookAt = true;
    e[43].blendRootMotion = true;
    e[43].crossfadeTime = 0.1f;
    e[44].crossfadeTime = 0.1f;
    for (int i = 45; i <= 46; ++i) {
        e[i].crossfadeTime = 0.2f;
        e[i].syncFlag = true;
        e[i].twoHandedBoneGroups = true;
    }
    for (int i = 47; i <= 48; ++i) {
        e[i].twoHandedBoneGroups = true;
        e[i].crossfadeTime = 0.02f;
    }
    for (int i = 49; i <= 60; ++i) {
        e[i].crossfadeTime = 0.0f;
    }
    // Without indices both first values are kNone, far outside m_entries, so the weapon entries
    // are left as they are.
    if (s_obligatoryIndices) {
        for (int w = 0; w < s_weaponCount; ++w) {
            X_AnimationPairTableEntry& shoot = e[getFirstShootIndex() + w];
            shoot.blendMode = 0;
            shoot.crossfadeTime = 0.08f;
            shoot.syncFlag = true;
            X_AnimationPairTableEntry& reload = e[getFirstReloadIndex() + w];
            reload.syncFlag = true;
            reload.twoHandedBoneGroups = true;
        }
    }
    // The wounded and two-handed groups start from the one-handed group whole, weapon entries below 70 with it.
    for (int group = 1; group < kGroupCount; ++group) {
        // Replaces everything at 70 to 279: entry 5 lands at 75, 145 and 215. A rule meant to
        // differ in one of those groups has to be set after this loop.
        std::copy_n(e, kGroupSize, e + group * kGroupSize);
    }
    for (std::size_t a = 0; a < std::size(kMovementStates); ++a) {
        // Starting at a + 1 takes each unordered pair once and no state with itself: 9 states give
        // 36 pairs, 144 over the four groups.
        for (std::size_t b = a + 1; b < std::size(kMovementStates); ++b) {
            addInAllGroups(m_phaseSyncPairs, kMovementStates[a], kMovementStates[b]);
        }
    }
    for (const auto& [dodge, shootDodge] : kTimeSyncStates) {
        addInAllGroups(m_timeSyncPairs, dodge, shootDodge);
    }
}

void X_AnimationPairTable::addInAllGroups(Pairs& pairs, int a, int b)
{
    for (int group = 0; group < kGroupCount; ++group) {
        const int offset = group * kGroupSize;
        // Stored lower index first, as the lookups expect: 8 and 4 in group 1 become (74, 78).
        // std::minmax returns references to the two temporary sums, so its result must be used
        // within this statement and not kept in an auto variable.
        pairs.insert(std::minmax(a + offset, b + offset));
    }
}

const X_AnimationPairTableEntry& X_AnimationPairTable::getEntry(int animation) const
{
    // Saved states and "none" reach here too: they read as an animation without rules of its own.
    if (animation < 0 || animation >= kAnimationCount) {
        return defaultEntry();
    }
    return m_entries[animation];
}

bool X_AnimationPairTable::isTimeSyncPair(int a, int b) const
{
    // Both indices must lie in the same group: 18 and 26 match, 18 and 96 do not. An index paired
    // with itself is not found.
    return m_timeSyncPairs.count(std::minmax(a, b)) != 0;
}

bool X_AnimationPairTable::isPhaseSyncPair(int a, int b) const
{
    return m_phaseSyncPairs.count(std::minmax(a, b)) != 0;
}

bool X_AnimationPairTable::isWeaponSpecificState(int index)
{
    // Matches only the first index of a range, not first + 1. The pointer test keeps kNone from
    // equalling the getters' kNone.
    return s_obligatoryIndices && (index == getFirstShootIndex() || index == getFirstReloadIndex() ||
                                   index == getFirstDiscardIndex() || index == getFirstModeSwitchIndex());
}

bool X_AnimationPairTable::isShootAnimation(int index)
{
    return inWeaponRange(index, &getFirstShootIndex) || inWeaponRange(index, &getFirstShootHighIndex) ||
           inWeaponRange(index, &getFirstShootLowIndex);
}

bool X_AnimationPairTable::isReloadAnimation(int index)
{
    return inWeaponRange(index, &getFirstReloadIndex);
}

bool X_AnimationPairTable::isDodgeAnimation(int index)
{
    const int state = stateOf(index);
    // Includes the shoot dodges at 26 to 33, so a caller that needs to tell them apart must also
    // ask isShootDodgeAnimation.
    return state >= 18 && state <= 33;
}

bool X_AnimationPairTable::isShootDodgeAnimation(int index)
{
    const int state = stateOf(index);
    return state >= 26 && state <= 33;
}

bool X_AnimationPairTable::isFallAnimation(int index)
{
    return stateOf(index) == 42;
}

bool X_AnimationPairTable::isLandAnimation(int index)
{
    return stateOf(index) == 43;
}

bool X_AnimationPairTable::isRunLeanAnimation(int index)
{
    return stateOf(index) == 2;
}

bool X_AnimationPairTable::isActivationGroup1State(int)
{
    return false;
}

bool X_AnimationPairTable::isActivationGroup2State(int index)
{
    return index == 43 || isDodgeAnimation(index) || isReloadAnimation(index) || isShootDodgeAnimation(index);
}

bool X_AnimationPairTable::isActivationGroup3State(int index)
{
    // Compares the plain index without folding the groups: 2 matches but 72 does not, unlike in
    // isRunLeanAnimation.
    return index == 2 || index == 3 || index == 4 || index == 8 || index == 9;
}

void X_AnimationPairTable::setObligatoryIndices(const X_SharedDBObligatoryIndices* indices)
{
    // Changes the answers of the static tests at once, but the entries of a table already built
    // stay as they were.
    s_obligatoryIndices = indices;
}

void X_AnimationPairTable::setWeaponCount(int count)
{
    s_weaponCount = count;
}

const X_SharedDBObligatoryIndices* X_AnimationPairTable::getObligatoryIndices()
{
    return s_obligatoryIndices;
}

int X_AnimationPairTable::getWeaponCount()
{
    return s_weaponCount;
}

int X_AnimationPairTable::getFirstShootIndex()
{
    return s_obligatoryIndices ? s_obligatoryIndices->getFirstShootIndex() : kNone;
}

int X_AnimationPairTable::getFirstShootHighIndex()
{
    return s_obligatoryIndices ? s_obligatoryIndices->getFirstShootHighIndex() : kNone;
}

int X_AnimationPairTable::getFirstShootLowIndex()
{
    return s_obligatoryIndices ? s_obligatoryIndices->getFirstShootLowIndex() : kNone;
}

int X_AnimationPairTable::getFirstReloadIndex()
{
    return s_obligatoryIndices ? s_obligatoryIndices->getFirstReloadIndex() : kNone;
}

int X_AnimationPairTable::getFirstDiscardIndex()
{
    return s_obligatoryIndices ? s_obligatoryIndices->getFirstDiscardIndex() : kNone;
}

int X_AnimationPairTable::getFirstModeSwitchIndex()
{
    return s_obligatoryIndices ? s_obligatoryIndices->getFirstModeSwitchIndex() : kNone;
}

void X_AnimationPairTable::checkRanges()
{
    if (!s_obligatoryIndices || s_weaponCount <= 0) {
        return;
    }
    // Only these two ranges set entries; the others are only tested against.
    const std::pair<const char*, int> ranges[] = {{"FirstShootIndex", getFirstShootIndex()},
                                                  {"FirstReloadIndex", getFirstReloadIndex()}};
    for (const auto& [key, first] : ranges) {
        // Computed in 64 bits because first may be close to the int limit. With first 440, 10
        // weapons end at 449 and pass; 11 reach 450 and raise.
        const long long last = static_cast<long long>(first) + s_weaponCount - 1;
        if (first < 0 || last >= kAnimationCount) {
            O_Exception::raise<X_AnimationPairTableException_Range>(
                "ObligatoryIndices.txt: %s %d with %d weapons reaches animation index %lld, outside 0 to %d", key,
                first, s_weaponCount, first < 0 ? static_cast<long long>(first) : last, kAnimationCount - 1);
        }
    }
}

void X_AnimationPairTable::checkWeapons(const X_SharedDBWeaponContainer& weapons)
{
    for (int i = 0; i < weapons.getCount(); ++i) {
        const X_SharedDBWeapon& weapon = *weapons.getItem(i);
        // Compares with the count handed over, not with the container's size, so setWeaponCount
        // has to come first; at a count of 0 even WeaponID 0 raises.
        if (weapon.getWeaponID() >= s_weaponCount) {
            O_Exception::raise<X_AnimationPairTableException_WeaponID>(
                "Weapon \"%s\" has WeaponID %d; with %d weapons the WeaponIDs must be 0 to %d, one per weapon",
                o_printable(weapon.getName()).c_str(), weapon.getWeaponID(), s_weaponCount, s_weaponCount - 1);
        }
    }
    checkRanges();
}
