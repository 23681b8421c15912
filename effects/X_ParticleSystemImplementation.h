#pragma once

// The particle-system service of the game world, handed to every object that runs effects: one factory of
// systems per particle effect, loaded on first use. The factories loaded while the game starts are kept for the
// whole run; those first loaded during a level go at its end. It loads no factory yet; what exists is the life of
// the service as the game-mode base drives it, with counts of its constructions and clean-ups, and the start-up
// the services share: the texture combiner's page saving and the combination system, whose file holds every
// particle texture the game uses so that they are packed into pages once. Main thread only.

#include "O_String.h"

#include <memory>

class PS_ParticleSystem;
class X_SharedDBParticleContainer;

class X_ParticleSystemImplementation
{
public:
    // The container is observed and outlives the service. combinationName: the particle file of the combination
    // system, read (from the current directory) by the first service; saveCombinationMaps: whether combined pages
    // are also written as pictures, under "CombinationMaps" of the content root. Throws what loading the
    // combination system throws (PS_ParticleSystem::loadFromFile), with nothing taken.
    X_ParticleSystemImplementation(const X_SharedDBParticleContainer* particles, const std::os& combinationName,
                                   bool saveCombinationMaps);
    virtual ~X_ParticleSystemImplementation();
    X_ParticleSystemImplementation(const X_ParticleSystemImplementation&) = delete;
    X_ParticleSystemImplementation& operator=(const X_ParticleSystemImplementation&) = delete;

    // Once, when every mode exists: what is loaded by then stays for the whole run.
    void keepLoadedFactories();
    // The end of a level: kept factories are trimmed, the others released.
    void cleanUpFactories();
    // "X_ParticleSystemFactory dump" with its factories and their totals, through the debug dump printer.
    virtual void dump();

    const X_SharedDBParticleContainer* getParticles() const { return m_particles; }
    const std::os& getCombinationName() const { return m_combinationName; }
    bool isSavingCombinationMaps() const { return m_saveCombinationMaps; }
    bool areLoadedFactoriesKept() const { return m_kept; }
    int getCleanUpCount() const { return m_cleanUps; }

    // Services made since the program started, and those alive now.
    static int getCreatedCount();
    static int getLiveCount();
    // The combination system the services share, or null while none exists.
    static const PS_ParticleSystem* getCombinationSystem();

private:
    // The first service's start-up of what the services share.
    void startShared();

    static int sm_instanceCount;
    static std::unique_ptr<PS_ParticleSystem> sm_combinationSystem;

    const X_SharedDBParticleContainer* m_particles;
    std::os m_combinationName;
    bool m_saveCombinationMaps;
    bool m_kept = false;
    int m_cleanUps = 0;
};
