#include "characters/X_CharacterFactory.h"

#include "messages/X_Dump.h"

namespace {
int sCreated = 0;
int sLive = 0;
} // namespace

X_CharacterFactory::X_CharacterFactory(const X_SharedDBSkeletonContainer* skeletons,
                                       const X_SharedDBSkinContainer* skins)
    : m_skeletons(skeletons), m_skins(skins)
{
    ++sCreated;
    ++sLive;
}

X_CharacterFactory::~X_CharacterFactory()
{
    --sLive;
}

void X_CharacterFactory::trimPools()
{
    ++m_trims;
}

void X_CharacterFactory::dump()
{
    X_Dump::printf("X_CharacterFactory dump\n");
    X_Dump::printf("=======================\n");
    X_Dump::printf("(#allocated/#free - skin name; first two numbers should match)\n");
    X_Dump::printf("  %2i/%2i - Total %i entries\n", 0, 0, 0);
    X_Dump::printf("\n");
}

int X_CharacterFactory::getCreatedCount()
{
    return sCreated;
}

int X_CharacterFactory::getLiveCount()
{
    return sLive;
}
