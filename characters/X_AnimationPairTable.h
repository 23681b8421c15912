#pragma once

// The fixed rule book of the characters' animation playback, shared by every character input: for each of the
// 450 animation indices how it starts (blend mode, crossfade time), whether its root motion blends during the
// crossfade, whether it takes the two-handed bone groups, how fast the input may move meanwhile and whether
// look-at is allowed; the classes of indices the character input tests; and the pairs of indices between which
// a crossfade keeps the playback time or phase.
//
// Indices 0 to 279 are four groups of 70 (one-handed, one-handed wounded, two-handed, two-handed wounded; the
// same state is state + 70 x group). Above them lie the weapon-specific ranges: the first indices of the
// database's ObligatoryIndices.txt plus a WeaponID from 0 to the weapon count - 1. The game mode hands both
// over once at its construction; they are observed, the database outlives every character. Main thread only.

#include "O_Exception.h"

#include <set>
#include <utility>

class X_SharedDBObligatoryIndices;
class X_SharedDBWeaponContainer;

class X_AnimationPairTableException : public O_Exception
{
};
// A weapon-specific range that would leave the animation indices 0 to 449.
class X_AnimationPairTableException_Range final : public X_AnimationPairTableException
{
};
// A weapon whose WeaponID is not below the weapon count: its animations would fall into another range.
class X_AnimationPairTableException_WeaponID final : public X_AnimationPairTableException
{
};

struct X_AnimationPairTableEntry
{
    bool blendRootMotion = false;
    int blendMode = 1;
    float crossfadeTime = 0.25f; // seconds
    bool syncFlag = false;
    bool twoHandedBoneGroups = false;
    float movementFactor = 1.0f;
    bool allowLookAt = false;
};

class X_AnimationPairTable
{
public:
    static constexpr int kAnimationCount = 450;
    static constexpr int kGroupSize = 70;
    static constexpr int kGroupCount = 4;
    static constexpr int kNone = 2147483647;

    // Builds the entries and pairs from the obligatory indices and the weapon count handed over now; throws
    // X_AnimationPairTableException_Range when a weapon range that sets entries leaves 0 to 449.
    X_AnimationPairTable();

    // An index outside 0 to 449 answers the default entry.
    const X_AnimationPairTableEntry& getEntry(int animation) const;
    bool getBlendRootMotion(int animation) const { return getEntry(animation).blendRootMotion; }
    int getBlendMode(int animation) const { return getEntry(animation).blendMode; }
    float getCrossfadeTime(int animation) const { return getEntry(animation).crossfadeTime; }
    bool getSyncFlag(int animation) const { return getEntry(animation).syncFlag; }
    bool usesTwoHandedBoneGroups(int animation) const { return getEntry(animation).twoHandedBoneGroups; }
    float getMovementFactor(int animation) const { return getEntry(animation).movementFactor; }
    bool allowsLookAt(int animation) const { return getEntry(animation).allowLookAt; }

    // In either order.
    bool isTimeSyncPair(int a, int b) const;
    bool isPhaseSyncPair(int a, int b) const;

    // The classes of indices; the weapon ranges are read from the handed-over values at each call, so without
    // obligatory indices no index is weapon-specific.
    static bool isWeaponSpecificState(int index);
    static bool isShootAnimation(int index);
    static bool isReloadAnimation(int index);
    static bool isDodgeAnimation(int index);
    static bool isShootDodgeAnimation(int index);
    static bool isFallAnimation(int index);
    static bool isLandAnimation(int index);
    static bool isRunLeanAnimation(int index);
    static bool isActivationGroup1State(int index);
    static bool isActivationGroup2State(int index);
    static bool isActivationGroup3State(int index);

    static void setObligatoryIndices(const X_SharedDBObligatoryIndices* indices);
    static void setWeaponCount(int count);
    static const X_SharedDBObligatoryIndices* getObligatoryIndices();
    static int getWeaponCount();
    // The first indices of the weapon ranges; kNone without obligatory indices.
    static int getFirstShootIndex();
    static int getFirstShootHighIndex();
    static int getFirstShootLowIndex();
    static int getFirstReloadIndex();
    static int getFirstDiscardIndex();
    static int getFirstModeSwitchIndex();
    // What the game mode checks once both are handed over: every weapon's WeaponID below the count
    // (X_AnimationPairTableException_WeaponID naming the weapon) and the ranges that set entries inside 0 to
    // 449 (X_AnimationPairTableException_Range naming the key and the count).
    static void checkWeapons(const X_SharedDBWeaponContainer& weapons);

private:
    using Pairs = std::set<std::pair<int, int>>;
    static void checkRanges();
    static void addInAllGroups(Pairs& pairs, int a, int b);

    X_AnimationPairTableEntry m_entries[kAnimationCount];
    Pairs m_timeSyncPairs;
    Pairs m_phaseSyncPairs;
};
