#pragma once

// The particle-system service of the game world, handed to every object that runs effects: one factory of
// systems per particle name asked for, keyed by the name in lower case. Factories that exist when the game has
// started are kept for the whole run (trimmed at each level's end); those first loaded during a level go at its
// end. The services share their factories, the texture combiner's page saving and the combination system,
// whose file holds every particle texture the game uses so that they are packed into pages once; the first
// service sets them up and the last one tears them down. Main thread only.

#include "effects/X_ParticleSystemInterface.h"

#include "messages/X_ObjectID.h"

#include "O_String.h"

#include <map>
#include <memory>

class PSFactory;
class PS_ParticleSystem;
class X_SharedDBParticleContainer;

class X_ParticleSystemImplementation : public X_ParticleSystemInterface
{
public:
    using FactoryMap = std::map<std::os, std::unique_ptr<PSFactory>>;

    // The container is observed and outlives the service. combinationName: the particle file of the combination
    // system, read (from the current directory) by the first service; saveCombinationMaps: whether combined pages
    // are also written as pictures, under "CombinationMaps" of the content root. Throws what loading the
    // combination system throws, with nothing taken.
    X_ParticleSystemImplementation(const X_SharedDBParticleContainer* particles, const std::os& combinationName,
                                   bool saveCombinationMaps);
    ~X_ParticleSystemImplementation() override;
    X_ParticleSystemImplementation(const X_ParticleSystemImplementation&) = delete;
    X_ParticleSystemImplementation& operator=(const X_ParticleSystemImplementation&) = delete;

    X_ParticleSystem* getParticleSystemForMessage(const X_ParticleSystemMessage_PlayAnimation& message) override;
    X_ParticleSystem* getParticleSystem(const char* name, const char* material) override;
    void releaseParticleSystem(X_ParticleSystem* system) override;
    void loadFactory(const char* name) override;
    bool isStartedMaterial(const char* material) const override;
    void preloadForMessage(const X_ParticleSystemMessage_PlayAnimation& message) override;
    void checkStopMessage(const X_ParticleSystemMessage_StopEmission& message) override;
    void keepLoadedFactories() override;
    void cleanUpFactories() override;
    bool isAdultContent(const char* name) override;
    bool isEnabledAtDetailLevel(const char* name) override;
    // "X_ParticleSystemFactory dump" with every factory's lines and the totals, through the debug dump printer;
    // the comma-separated table through the verbose output.
    void dump() override;

    // The factory of the name (any case), or null.
    const PSFactory* findFactory(const char* name) const;
    const X_SharedDBParticleContainer* getParticles() const { return sm_particles; }
    const std::os& getCombinationName() const { return m_combinationName; }
    bool isSavingCombinationMaps() const { return m_saveCombinationMaps; }
    const X_ObjectID& getObjectID() const { return m_id; }

    // Services made since the program started, and those alive now.
    static int getCreatedCount();
    static int getLiveCount();
    // The factories the services share.
    static const FactoryMap& getFactories() { return sm_factories; }
    // The combination system the services share, or null while none exists.
    static const PS_ParticleSystem* getCombinationSystem();

private:
    void startShared(const X_SharedDBParticleContainer* particles);
    void release();
    static void stopShared();
    // The factory of the name, or null.
    static PSFactory* factoryOf(std::os& scratch, const char* name);

    static int sm_instanceCount;
    static const X_SharedDBParticleContainer* sm_particles;
    static std::unique_ptr<X_ParticleSystem> sm_combinationSystem;
    static FactoryMap sm_factories;

    X_ObjectID m_id;
    bool m_initialised = false;
    std::os m_combinationName;
    bool m_saveCombinationMaps;
    // Lower-cased names, kept so that folding a name allocates only while names still grow.
    std::os m_getName;
    std::os m_loadName;
    std::os m_flagName;
};
