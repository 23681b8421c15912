/*
 * Hands out particle systems by name, through factories in one map that the services share. The
 * first service built sets up the shared state and the last one released empties it. loadFactory
 * must have run for a name before getParticleSystem can answer it: the latter only looks the
 * factory up and otherwise gives null. cleanUpFactories later drops the factories that
 * keepLoadedFactories did not mark. Each lookup folds the name into a string its caller picks, and
 * some methods go on to use that folded copy.
 */
#include "effects/X_ParticleSystemImplementation.h"

#include "effects/PSFactory.h"
#include "effects/PS_TextureCombiner.h"
#include "effects/X_ParticleSystem.h"
#include "effects/X_ParticleSystemException.h"
#include "effects/X_ParticleSystemMessage.h"
#include "messages/X_Dump.h"
#include "messages/X_MaterialDependentMessageBase.h"
#include "messages/X_ObjectIDImplementation.h"
#include "shareddb/X_SharedDBParticle.h"
#include "shareddb/X_SharedDBSurfaceMaterial.h"

#include "O_File.h"
#include "O_Profile.h"
#include "O_String.h"
#include "O_System.h"

#include <filesystem>
#include <limits>
#include <system_error>

namespace {
// Counts of completed constructions; the created one never falls, the live one falls in release.
// sm_instanceCount is separate because it rises before the shared set-up, which may still fail.
int sServicesCreated = 0;
int sServicesLive = 0;

// The folder under the content root; a failure shows later, when a page cannot be written there.
void makeCombinationFolder(const char* name)
{
    if (!File.isDirectory(name)) {
        std::error_code ignored;
        std::filesystem::create_directories(File.getFullPathName(name).c_str(), ignored);
    }
}

// The ASCII fold, byte by byte, into a string kept by the caller.
const std::os& foldInto(std::os& scratch, const char* name)
{
    scratch.assign(name ? name : "");
    // Bytes outside A to Z, such as those above 127, pass unchanged. 'S' is 83, so 83 - 65 + 97
    // gives 115, 's'; "Smoke" and "SMOKE" both become "smoke".
    for (char& c : scratch) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return scratch;
}
} // namespace

int X_ParticleSystemImplementation::sm_instanceCount = 0;
const X_SharedDBParticleContainer* X_ParticleSystemImplementation::sm_particles = nullptr;
std::unique_ptr<X_ParticleSystem> X_ParticleSystemImplementation::sm_combinationSystem;
X_ParticleSystemImplementation::FactoryMap X_ParticleSystemImplementation::sm_factories;

X_ParticleSystemImplementation::X_ParticleSystemImplementation(const X_SharedDBParticleContainer* particles,
                                                               const std::os& combinationName, bool saveCombinationMaps)
    : m_combinationName(combinationName), m_saveCombinationMaps(saveCombinationMaps)
{
    // Only the service that finds 0 runs the set-up. A second one finds 1 and uses what exists;
    // its container and combination settings do not affect the shared state.
    if (sm_instanceCount++ == 0) {
        try {
            startShared(particles);
        } catch (...) {
            // The destructor does not run for an object whose constructor throws, so the count and
            // whatever startShared had set are undone here.
            --sm_instanceCount;
            stopShared();
            throw;
        }
    }
    m_id = X_ObjectIDImplementation<X_ParticleSystemImplementation>::instance().allocateID(this);
    m_initialised = true;
    ++sServicesCreated;
    ++sServicesLive;
}

X_ParticleSystemImplementation::~X_ParticleSystemImplementation()
{
    release();
}

void X_ParticleSystemImplementation::release()
{
    if (!m_initialised) {
        return;
    }
    X_ObjectIDImplementation<X_ParticleSystemImplementation>::instance().freeID(m_id);
    m_id.invalidate();
    m_initialised = false;
    --sServicesLive;
    if (--sm_instanceCount == 0) {
        stopShared();
    }
}

void X_ParticleSystemImplementation::startShared(const X_SharedDBParticleContainer* particles)
{
    sm_particles = particles;
    PS_TextureCombiner::setSavePages(m_saveCombinationMaps);
    if (m_saveCombinationMaps) {
        makeCombinationFolder("\\CombinationMaps");
        makeCombinationFolder("\\CombinationMaps\\CombinedPS");
        PS_TextureCombiner::setOutputDirectory("\\CombinationMaps\\CombinedPS\\");
    }
    sm_combinationSystem = std::make_unique<X_ParticleSystem>(m_combinationName.c_str(), false, false, 0.0f,
                                                              std::numeric_limits<float>::max());
    // Pages combined from now on are the level's; the combination's own stay apart in CombinedPS.
    if (m_saveCombinationMaps) {
        PS_TextureCombiner::setOutputDirectory("\\CombinationMaps\\");
    }
}

void X_ParticleSystemImplementation::stopShared()
{
    sm_combinationSystem.reset();
    sm_particles = nullptr;
    sm_factories.clear();
}

const PS_ParticleSystem* X_ParticleSystemImplementation::getCombinationSystem()
{
    return sm_combinationSystem.get();
}

// The result is null or a pointer the map still owns, good until cleanUpFactories or stopShared
// drops the entry. Found or not, scratch is left holding the folded name, which getParticleSystem
// and loadFactory rely on. A null name is looked up as the empty string.
PSFactory* X_ParticleSystemImplementation::factoryOf(std::os& scratch, const char* name)
{
    const auto found = sm_factories.find(foldInto(scratch, name));
    return found == sm_factories.end() ? nullptr : found->second.get();
}

const PSFactory* X_ParticleSystemImplementation::findFactory(const char* name) const
{
    std::os scratch;
    return factoryOf(scratch, name);
}

X_ParticleSystem*
X_ParticleSystemImplementation::getParticleSystemForMessage(const X_ParticleSystemMessage_PlayAnimation& message)
{
    return getParticleSystem(message.getSystemName().c_str(), message.getMaterialName());
}

X_ParticleSystem* X_ParticleSystemImplementation::getParticleSystem(const char* name, const char* material)
{
    const O_Profile section("getParticleSystem");
    PSFactory* factory = factoryOf(m_getName, name);
    X_ParticleSystem* system = factory ? factory->getInstance(material) : nullptr;
    if (system) {
        // m_getName still holds this call's folded name from factoryOf, so a system asked for as
        // "Smoke" is named "smoke". Both names are set at every hand-out, not just when a system
        // is first made.
        system->P_UserData::setName(m_getName.c_str());
        system->setMaterialName(material);
    }
    return system;
}

void X_ParticleSystemImplementation::releaseParticleSystem(X_ParticleSystem* system)
{
    // The system's own pool takes it back, also when its factory went.
    PSFactory::releaseSystem(system);
}

bool X_ParticleSystemImplementation::isStartedMaterial(const char* material) const
{
    // Null counts as no material and is accepted. The tests below run left to right, so
    // sm_particles is known to be non-null when the surface materials are searched.
    const std::string_view name = material ? material : "";
    // Without a database nothing can be looked up.
    return name.empty() || o_striequal(name, "default") || name == X_MaterialDependentMessageBase::kCharacterMaterial ||
           name.size() == X_ParticleSystem::kMaterialNameLength || !sm_particles ||
           sm_particles->getSurfaceMaterials().find(name);
}

void X_ParticleSystemImplementation::loadFactory(const char* name)
{
    // If the factory exists, nothing changes. If not, the call has left the folded name in
    // m_loadName, which the lookup, the error text and the map key below all use.
    if (factoryOf(m_loadName, name)) {
        return;
    }
    const X_SharedDBParticle* definition = sm_particles ? sm_particles->find(m_loadName) : nullptr;
    if (!definition) {
        O_Exception::raise<X_ParticleSystemException_ParticleSystemNotFound>("Particle system \"%s\" not found.",
                                                                             o_printable(m_loadName).c_str());
    }
    // Built before the map is touched: if the constructor throws, no entry with a null factory
    // stays behind.
    auto factory = std::make_unique<PSFactory>(definition);
    sm_factories.emplace(m_loadName, std::move(factory));
}

void X_ParticleSystemImplementation::preloadForMessage(const X_ParticleSystemMessage_PlayAnimation& message)
{
    loadFactory(message.getSystemName().c_str());
}

void X_ParticleSystemImplementation::checkStopMessage(const X_ParticleSystemMessage_StopEmission&)
{}

void X_ParticleSystemImplementation::keepLoadedFactories()
{
    for (auto& [name, factory] : sm_factories) {
        factory->setKeep(true);
    }
}

void X_ParticleSystemImplementation::cleanUpFactories()
{
    // erase returns the entry after the removed one, so the iterator moves on in both branches;
    // incrementing an erased iterator would be undefined.
    for (auto it = sm_factories.begin(); it != sm_factories.end();) {
        if (it->second->isKept()) {
            it->second->trim();
            ++it;
        } else {
            it = sm_factories.erase(it);
        }
    }
}

bool X_ParticleSystemImplementation::isAdultContent(const char* name)
{
    // Folds into m_flagName, so asking for a flag leaves the names in m_getName and m_loadName
    // alone.
    const PSFactory* factory = factoryOf(m_flagName, name);
    return factory && factory->isAdultContent();
}

bool X_ParticleSystemImplementation::isEnabledAtDetailLevel(const char* name)
{
    const PSFactory* factory = factoryOf(m_flagName, name);
    return factory && factory->isEnabledAtDetailLevel();
}

void X_ParticleSystemImplementation::dump()
{
    X_Dump::printf("X_ParticleSystemFactory dump\n");
    X_Dump::printf("============================\n");
    Sys.verbose("X_ParticleSystemFactory dump\n");
    Sys.verbose("============================\n");
    Sys.verbose("Sort,Name,Material,Alloc,Total,PreCacheDelta,Filename\n");
    int used = 0;
    int total = 0;
    int entries = 0;
    for (const auto& [name, factory] : sm_factories) {
        int factoryUsed = 0;
        int factoryTotal = 0;
        int factoryEntries = 0;
        factory->dump(factoryUsed, factoryTotal, factoryEntries);
        used += factoryUsed;
        total += factoryTotal;
        entries += factoryEntries;
    }
    X_Dump::printf("    %3i/%3i - Total %i entries\n", used, total, entries);
    X_Dump::printf("\n");
}

int X_ParticleSystemImplementation::getCreatedCount()
{
    return sServicesCreated;
}

int X_ParticleSystemImplementation::getLiveCount()
{
    return sServicesLive;
}
