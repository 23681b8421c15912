#include "effects/X_ParticleSystemImplementation.h"

#include "messages/X_Dump.h"

namespace {
int sCreated = 0;
int sLive = 0;
} // namespace

X_ParticleSystemImplementation::X_ParticleSystemImplementation(const X_SharedDBParticleContainer* particles,
                                                               const std::os& combinationName, bool saveCombinationMaps)
    : m_particles(particles), m_combinationName(combinationName), m_saveCombinationMaps(saveCombinationMaps)
{
    ++sCreated;
    ++sLive;
}

X_ParticleSystemImplementation::~X_ParticleSystemImplementation()
{
    --sLive;
}

void X_ParticleSystemImplementation::keepLoadedFactories()
{
    m_kept = true;
}

void X_ParticleSystemImplementation::cleanUpFactories()
{
    ++m_cleanUps;
}

void X_ParticleSystemImplementation::dump()
{
    X_Dump::printf("X_ParticleSystemFactory dump\n");
    X_Dump::printf("============================\n");
    X_Dump::printf("    %3i/%3i - Total %i entries\n", 0, 0, 0);
    X_Dump::printf("\n");
}

int X_ParticleSystemImplementation::getCreatedCount()
{
    return sCreated;
}

int X_ParticleSystemImplementation::getLiveCount()
{
    return sLive;
}
