#include "effects/X_ParticleSystemImplementation.h"

#include "effects/PS_ParticleSystem.h"
#include "effects/PS_TextureCombiner.h"
#include "messages/X_Dump.h"

#include "O_File.h"

#include <filesystem>
#include <system_error>

namespace {
int sCreated = 0;
int sLive = 0;

// The folder under the content root; a failure shows later, when a page cannot be written there.
void makeFolder(const char* name)
{
    if (!File.isDirectory(name)) {
        std::error_code ignored;
        std::filesystem::create_directories(File.getFullPathName(name).c_str(), ignored);
    }
}
} // namespace

int X_ParticleSystemImplementation::sm_instanceCount = 0;
std::unique_ptr<PS_ParticleSystem> X_ParticleSystemImplementation::sm_combinationSystem;

X_ParticleSystemImplementation::X_ParticleSystemImplementation(const X_SharedDBParticleContainer* particles,
                                                               const std::os& combinationName, bool saveCombinationMaps)
    : m_particles(particles), m_combinationName(combinationName), m_saveCombinationMaps(saveCombinationMaps)
{
    if (sm_instanceCount++ == 0) {
        try {
            startShared();
        } catch (...) {
            --sm_instanceCount;
            throw;
        }
    }
    ++sCreated;
    ++sLive;
}

X_ParticleSystemImplementation::~X_ParticleSystemImplementation()
{
    --sLive;
    if (--sm_instanceCount == 0) {
        sm_combinationSystem.reset();
    }
}

void X_ParticleSystemImplementation::startShared()
{
    PS_TextureCombiner::setSavePages(m_saveCombinationMaps);
    if (m_saveCombinationMaps) {
        makeFolder("\\CombinationMaps");
        makeFolder("\\CombinationMaps\\CombinedPS");
        PS_TextureCombiner::setOutputDirectory("\\CombinationMaps\\CombinedPS\\");
    }
    sm_combinationSystem = std::make_unique<PS_ParticleSystem>(m_combinationName.c_str(), PS_ParticleSystem::kGravity);
    // Pages combined from now on are the level's; the combination's own stay apart in CombinedPS.
    if (m_saveCombinationMaps) {
        PS_TextureCombiner::setOutputDirectory("\\CombinationMaps\\");
    }
}

const PS_ParticleSystem* X_ParticleSystemImplementation::getCombinationSystem()
{
    return sm_combinationSystem.get();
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
