#include "characters/X_SkinItemFactory.h"

#include "messages/X_Dump.h"

namespace {
int sCreated = 0;
int sLive = 0;
} // namespace

X_SkinItemFactory::X_SkinItemFactory(const X_SharedDBSkinItemContainer* skinItems) : m_skinItems(skinItems)
{
    ++sCreated;
    ++sLive;
}

X_SkinItemFactory::~X_SkinItemFactory()
{
    --sLive;
}

void X_SkinItemFactory::trimPools()
{
    ++m_trims;
}

void X_SkinItemFactory::dump()
{
    X_Dump::printf("X_SkinItemFactory dump\n");
    X_Dump::printf("======================\n");
    X_Dump::printf("  %2i/%2i - Total %i entries\n", 0, 0, 0);
    X_Dump::printf("\n");
}

int X_SkinItemFactory::getCreatedCount()
{
    return sCreated;
}

int X_SkinItemFactory::getLiveCount()
{
    return sLive;
}
