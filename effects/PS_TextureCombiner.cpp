#include "effects/PS_TextureCombiner.h"

namespace {
int sClears = 0;
} // namespace

void PS_TextureCombiner::clearCache()
{
    ++sClears;
}

int PS_TextureCombiner::getClearCount()
{
    return sClears;
}
