#pragma once

// The table of animation pairs that every character input shares: which of a skin's animations play together
// for each weapon. It is made from the skins' obligatory animation indices and the number of weapons of the
// shared database, which the game mode hands over once at its construction; the pairs themselves are made when
// the character inputs ask for them. Both are observed: the database outlives every character. Main thread only.

class X_SharedDBObligatoryIndices;

class X_AnimationPairTable
{
public:
    X_AnimationPairTable() = delete;

    static void setObligatoryIndices(const X_SharedDBObligatoryIndices* indices);
    static void setWeaponCount(int count);
    static const X_SharedDBObligatoryIndices* getObligatoryIndices();
    static int getWeaponCount();
};
