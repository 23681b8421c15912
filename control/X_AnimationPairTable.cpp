/*
 * Holds one pointer and one count for all users; a setter replaces the earlier value, and until it
 * is called the getters return null and 0.
 */
#include "control/X_AnimationPairTable.h"

namespace {
const X_SharedDBObligatoryIndices* s_obligatoryIndices = nullptr;
int s_weaponCount = 0;
} // namespace

void X_AnimationPairTable::setObligatoryIndices(const X_SharedDBObligatoryIndices* indices)
{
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
