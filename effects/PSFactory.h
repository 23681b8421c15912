#pragma once

// Ready-made particle systems for one particle definition of the content database. The definition names a file
// per surface material (with a "default" entry) and how many systems of it to keep ready; the factory keeps one
// pool per distinct file. A pool's first system is loaded from the file and checked; the later ones share its
// description, and systems given back are reused. Main thread only.

#include "O_String.h"

#include <list>
#include <map>
#include <memory>

class X_ParticleSystem;
class X_SharedDBParticle;

// The systems of one particle file: handed out (in the order they went out) and free (a stack: given back to
// the front, taken from the front, trimmed from the back).
class X_ParticleSystemPool
{
public:
    using List = std::list<std::unique_ptr<X_ParticleSystem>>;

    X_ParticleSystemPool();
    ~X_ParticleSystemPool();
    X_ParticleSystemPool(const X_ParticleSystemPool&) = delete;
    X_ParticleSystemPool& operator=(const X_ParticleSystemPool&) = delete;

    const List& getUsed() const { return m_used; }
    const List& getFree() const { return m_free; }
    int getUsedCount() const { return static_cast<int>(m_used.size()); }
    int getFreeCount() const { return static_cast<int>(m_free.size()); }

    // The system goes to the front of the free list; false when it was not handed out by this pool.
    bool giveBack(X_ParticleSystem* system);
    // Every used system, first to last, to the front of the free list.
    void takeBackAll();
    // Deletes free systems from the back until at most count are left.
    void trimFree(int count);

private:
    friend class PSFactory;

    List m_used;
    List m_free;
};

class PSFactory
{
public:
    // Nothing made below; the whole set lasts as long as it stands in a pool.
    static constexpr float kMinimumLoopingLength = 5.0f;
    static constexpr float kMaximumLength = 30.0f;
    static constexpr float kMaximumInitialUpdate = 4.0f;

    struct PoolRecord
    {
        int peakUsed = 0; // the most systems out at once since the last reset
        std::unique_ptr<X_ParticleSystemPool> pool;
    };

    // Builds at once; throws as build, with nothing left.
    explicit PSFactory(const X_SharedDBParticle* definition);
    ~PSFactory();
    PSFactory(const PSFactory&) = delete;
    PSFactory& operator=(const PSFactory&) = delete;

    // A pool per file, and, when the definition shows at the current detail level, each entry's ItemsToCache
    // systems made and given back. On failure the factory is emptied and the exception passes on.
    void build(const X_SharedDBParticle* definition);
    // A system of the material's entry (else the "default" entry's).
    X_ParticleSystem* getInstance(const char* material);
    // A system of the file, free or new, restarted and due to be updated in the next frame. The first system of
    // a file throws what loading it throws, or X_ParticleSystemException_LoopingParticleSystemTooShort,
    // _LoopingParticleSystemTooLong or _ParticleSystemInitialUpdateTooLong; the failed system is deleted, so the
    // next request fails the same way. A file the definition does not name throws
    // X_ParticleSystemException_ParticleSystemNotFound.
    X_ParticleSystem* createSystem(const std::os& fileName);
    // Out of the scene and onto its pool's free list; the pool.
    static X_ParticleSystemPool* releaseSystem(X_ParticleSystem* system);
    // For each material entry in the definition's order, on its file's pool: every handed-out system back onto the
    // free list, free systems deleted from the back until at most the entry's ItemsToCache are left, the peak
    // forgotten. A file shared by entries is cut once for each of them, so it keeps no more than the smallest of
    // their counts.
    void trim();
    void destroyAll();

    void setKeep(bool keep) { m_keep = keep; }
    bool isKept() const { return m_keep; }
    bool isAdultContent() const;
    bool isEnabledAtDetailLevel() const;
    // The title and a line per material entry through the debug dump printer, comma-separated lines through
    // the verbose output; the sums of the used and all systems and the number of entries.
    void dump(int& usedSum, int& totalSum, int& entryCount) const;

    const X_SharedDBParticle* getDefinition() const { return m_definition; }
    bool isBuilt() const { return m_built; }
    const std::map<std::os, PoolRecord>& getPools() const { return m_pools; }

private:
    X_ParticleSystem* loadFirst(X_ParticleSystemPool& pool, const std::os& fileName);

    const X_SharedDBParticle* m_definition = nullptr;
    std::map<std::os, PoolRecord> m_pools;
    bool m_built = false;
    bool m_keep = false;
};
