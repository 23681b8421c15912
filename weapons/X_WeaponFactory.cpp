#include "weapons/X_WeaponFactory.h"

#include "messages/X_Dump.h"

namespace {
int sCreated = 0;
int sLive = 0;
} // namespace

X_WeaponFactory::X_WeaponFactory(const X_SharedDBWeaponContainer* weapons, X_AudioImplementation* audio)
    : m_weapons(weapons), m_audio(audio)
{
    ++sCreated;
    ++sLive;
}

X_WeaponFactory::~X_WeaponFactory()
{
    --sLive;
}

void X_WeaponFactory::trimPools()
{
    ++m_trims;
}

void X_WeaponFactory::dump()
{
    X_Dump::printf("X_WeaponFactory dump\n");
    X_Dump::printf("====================\n");
    X_Dump::printf("  %2i/%2i - Total %i entries\n", 0, 0, 0);
    X_Dump::printf("\n");
}

int X_WeaponFactory::getCreatedCount()
{
    return sCreated;
}

int X_WeaponFactory::getLiveCount()
{
    return sLive;
}
