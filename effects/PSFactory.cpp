/*
 * Hands out particle systems by material name and recycles them through one pool per particle
 * file. A pool's first system is loaded from its file and checked; later ones are reused from the
 * free list or copied from a system in use. build must set the definition before anything can be
 * requested, and the factory keeps only a pointer to it, so the definition has to outlive its use
 * here. The pools own the systems: pointers given to callers end with trim, a rebuild or
 * destruction.
 */
#include "effects/PSFactory.h"

#include "effects/X_ParticleSystem.h"
#include "effects/X_ParticleSystemException.h"
#include "messages/X_Dump.h"
#include "runtime/X_LevelRuntimeObjectBase.h"
#include "shareddb/X_SharedDBParticle.h"

#include "O_Profile.h"
#include "O_String.h"
#include "O_System.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

X_ParticleSystemPool::X_ParticleSystemPool() = default;

X_ParticleSystemPool::~X_ParticleSystemPool()
{
    takeBackAll();
    m_free.clear();
}

// Moves the list node, not the system, so its address stays the same. It goes to the front of the
// free list, where createSystem looks first. A system that is not in this pool's used list, such
// as one already given back, changes nothing and returns false.
bool X_ParticleSystemPool::giveBack(X_ParticleSystem* system)
{
    const auto it = std::find_if(m_used.begin(), m_used.end(),
                                 [system](const std::unique_ptr<X_ParticleSystem>& s) { return s.get() == system; });
    if (it == m_used.end()) {
        return false;
    }
    m_free.splice(m_free.begin(), m_used, it);
    return true;
}

// Callers may still hold pointers to these systems, which can now be handed out again or trimmed,
// so they must stop using them first.
void X_ParticleSystemPool::takeBackAll()
{
    while (!m_used.empty()) {
        m_free.splice(m_free.begin(), m_used, m_used.begin());
    }
}

// Drops from the back, where the systems returned longest ago lie. A negative count empties the
// list like zero.
void X_ParticleSystemPool::trimFree(int count)
{
    while (static_cast<int>(m_free.size()) > std::max(count, 0)) {
        m_free.pop_back();
    }
}

PSFactory::PSFactory(const X_SharedDBParticle* definition)
{
    build(definition);
}

PSFactory::~PSFactory()
{
    destroyAll();
}

void PSFactory::build(const X_SharedDBParticle* definition)
{
    destroyAll();
    const O_Profile section("PSFactory::construct");
    try {
        // Set before anything that can throw: destroyAll returns at once while this is false, and
        // the handler below would then leave half-built pools behind.
        m_built = true;
        m_definition = definition;
        const int entries = definition->getEntryCount();
        for (int i = 0; i < entries; ++i) {
            // Entries naming the same file share one record, and only the first of them creates
            // the pool.
            PoolRecord& record = m_pools[definition->getEntryByIndex(i)->getFileName()];
            if (!record.pool) {
                record.pool = std::make_unique<X_ParticleSystemPool>();
            }
        }
        if (definition->isEnabledAtDetailLevel()) {
            std::vector<X_ParticleSystem*> made;
            for (int i = 0; i < entries; ++i) {
                const X_SharedDBParticleEntry* entry = definition->getEntryByIndex(i);
                made.clear();
                // All systems are made before any is released. Releasing each at once would let
                // the next createSystem take the same one from the free list, and the pool would
                // never grow past one. If two entries share a file and cache 3 and 5, the second
                // reuses the 3 and adds 2, leaving 5.
                for (int k = 0; k < entry->getItemsToCache(); ++k) {
                    made.push_back(createSystem(entry->getFileName()));
                }
                for (X_ParticleSystem* system : made) {
                    releaseSystem(system);
                }
            }
        }
        // Preloading has raised the peaks through createSystem; they should count real requests
        // only.
        for (auto& [file, record] : m_pools) {
            record.peakUsed = 0;
        }
    } catch (...) {
        destroyAll();
        throw;
    }
}

// Returns null when there is no definition or it has no such entry; a null name is looked up as
// the empty string. Failures to load or copy a system still leave as exceptions.
X_ParticleSystem* PSFactory::getInstance(const char* material)
{
    const X_SharedDBParticleEntry* entry = m_definition ? m_definition->getEntry(material ? material : "") : nullptr;
    return entry ? createSystem(entry->getFileName()) : nullptr;
}

X_ParticleSystem* PSFactory::createSystem(const std::os& fileName)
{
    const auto found = m_pools.find(fileName);
    if (found == m_pools.end()) {
        O_Exception::raise<X_ParticleSystemException_ParticleSystemNotFound>(
            "Particle system \"%s\" has no file \"%s\".",
            o_printable(m_definition ? m_definition->getName() : "").c_str(), o_printable(fileName).c_str());
    }
    PoolRecord& record = found->second;
    X_ParticleSystemPool& pool = *record.pool;
    X_ParticleSystem* system = nullptr;
    if (pool.getUsedCount() + pool.getFreeCount() > 0) {
        if (!pool.m_free.empty()) {
            pool.m_used.splice(pool.m_used.end(), pool.m_free, pool.m_free.begin());
            system = pool.m_used.back().get();
        } else {
            // The free list is empty but the pool is not, so a used system must exist to copy
            // from. The new one is appended behind it, which makes pop_back in the handler remove
            // exactly the failed copy.
            X_ParticleSystem& first = *pool.m_used.front();
            pool.m_used.push_back(std::make_unique<X_ParticleSystem>());
            system = pool.m_used.back().get();
            try {
                system->makeInstanceOf(first);
            } catch (...) {
                pool.m_used.pop_back();
                throw;
            }
            system->setPool(&pool);
        }
    } else {
        system = loadFirst(pool, fileName);
    }
    // Taken once the system is in the used list, so the peak includes it.
    record.peakUsed = std::max(record.peakUsed, pool.getUsedCount());
    // Runs for reused, copied and loaded systems alike, so whatever an earlier user set for these
    // values does not carry over.
    system->restart();
    system->setLightGroup(1);
    system->setLightFalloffCurve(0.01f, 0.0f, 20.0f);
    // Counted as drawn this frame, so that its owner simulates it in the next one.
    system->setLastRenderedFrame(getGameFrameNumber());
    return system;
}

// Only an empty pool comes here, so the length checks run once and later copies rely on them. The
// minimum length and the initial update limit apply to looping systems only, the maximum length to
// both kinds.
X_ParticleSystem* PSFactory::loadFirst(X_ParticleSystemPool& pool, const std::os& fileName)
{
    pool.m_used.push_back(std::make_unique<X_ParticleSystem>());
    X_ParticleSystem* system = pool.m_used.back().get();
    try {
        const std::os path = m_definition->getDirectory() + "/" + fileName;
        system->loadDescription(path.c_str(), m_definition->isSorting(), m_definition->isLooping(),
                                m_definition->getInitialUpdateLength(), m_definition->getInvisibleTimeout());
        system->setPool(&pool);
        const float length = system->getLength();
        const bool looping = m_definition->isLooping();
        if (looping && length < kMinimumLoopingLength) {
            O_Exception::raise<X_ParticleSystemException_LoopingParticleSystemTooShort>(
                "Looping particle system \"%s\" length is only %.2f seconds - it should be atleast %.2f seconds",
                o_printable(fileName).c_str(), static_cast<double>(length), static_cast<double>(kMinimumLoopingLength));
        }
        if (length > kMaximumLength) {
            O_Exception::raise<X_ParticleSystemException_LoopingParticleSystemTooLong>(
                "Particle system \"%s\"'s length is %.2f seconds - it should at maximum be %.2f seconds long",
                o_printable(fileName).c_str(), static_cast<double>(length), static_cast<double>(kMaximumLength));
        }
        const float initial = m_definition->getInitialUpdateLength();
        if (looping && initial > kMaximumInitialUpdate) {
            O_Exception::raise<X_ParticleSystemException_ParticleSystemInitialUpdateTooLong>(
                "Particle system \"%s\"'s initial update length is %.2fs, but should at maximum be only %.2fs",
                o_printable(fileName).c_str(), static_cast<double>(initial),
                static_cast<double>(kMaximumInitialUpdate));
        }
    } catch (...) {
        // A system left in the pool would let the next request copy it without the checks.
        pool.m_used.pop_back();
        throw;
    }
    return system;
}

// The pool is read before remove is called and is returned to the caller, null if the system had
// none. The system itself must not be null.
X_ParticleSystemPool* PSFactory::releaseSystem(X_ParticleSystem* system)
{
    X_ParticleSystemPool* pool = system->getPool();
    static_cast<PS_ParticleSystem*>(system)->remove();
    if (pool) {
        pool->giveBack(system);
    }
    return pool;
}

// Takes back even the systems still in use, then cuts each pool to the number its entry caches and
// starts a new peak count.
void PSFactory::trim()
{
    if (!m_definition) {
        return;
    }
    for (int i = 0; i < m_definition->getEntryCount(); ++i) {
        const X_SharedDBParticleEntry* entry = m_definition->getEntryByIndex(i);
        const auto found = m_pools.find(entry->getFileName());
        if (found == m_pools.end()) {
            continue;
        }
        found->second.pool->takeBackAll();
        found->second.pool->trimFree(entry->getItemsToCache());
        found->second.peakUsed = 0;
    }
}

// Also clears the definition, so getInstance returns null until the next build. Calling it again
// does nothing.
void PSFactory::destroyAll()
{
    if (!m_built) {
        return;
    }
    for (auto& [file, record] : m_pools) {
        record.pool.reset();
    }
    m_pools.clear();
    m_built = false;
    m_definition = nullptr;
    m_keep = false;
}

bool PSFactory::isAdultContent() const
{
    return m_definition && m_definition->isAdultContent();
}

bool PSFactory::isEnabledAtDetailLevel() const
{
    return m_definition && m_definition->isEnabledAtDetailLevel();
}

// The sums are cleared first, so a factory without a definition reports zeros. Only entries whose
// file has a pool are counted.
void PSFactory::dump(int& usedSum, int& totalSum, int& entryCount) const
{
    usedSum = 0;
    totalSum = 0;
    entryCount = 0;
    if (!m_definition) {
        return;
    }
    const int entries = m_definition->getEntryCount();
    const std::os name = o_printable(m_definition->getName());
    X_Dump::printf("%s (%i materials, %i files)\n", name.c_str(), entries, static_cast<int>(m_pools.size()));
    for (int i = 0; i < entries; ++i) {
        const X_SharedDBParticleEntry* entry = m_definition->getEntryByIndex(i);
        const auto found = m_pools.find(entry->getFileName());
        if (found == m_pools.end()) {
            continue;
        }
        const int used = found->second.pool->getUsedCount();
        const int total = used + found->second.pool->getFreeCount();
        // Shows how far the peak since the last build or trim went beyond the cached number: a
        // peak of 7 with 5 cached prints +2, a peak of 3 prints -2.
        const int delta = found->second.peakUsed - entry->getItemsToCache();
        const std::os entryName = o_printable(entry->getName());
        const std::os fileName = o_printable(entry->getFileName());
        X_Dump::printf("  %3i/%3i/%+3i [%s] %s\n", used, total, delta, entryName.c_str(), fileName.c_str());
        Sys.verbose("%3i,%s,%s,%3i,%3i,%+3i,%s\n", std::abs(delta), name.c_str(), entryName.c_str(), used, total, delta,
                    fileName.c_str());
        usedSum += used;
        totalSum += total;
        ++entryCount;
    }
}
