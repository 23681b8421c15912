/*
 * Keeps the projectiles of one description in two lists, live and waiting, and moves them between
 * the lists instead of creating and deleting them. init creates the precache count and lets it
 * wait; allocate and release then shift list nodes, so a projectile keeps its address until trim
 * or reset deletes it. The projectiles hold a pointer to the pool's mesh factory, which is
 * therefore set up before them and reset after them.
 */
#include "projectiles/X_ProjectilePool.h"

#include "projectiles/X_Projectile.h"

#include "shareddb/X_SharedDBProjectile.h"

#include <algorithm>

X_ProjectilePool::X_ProjectilePool() = default;

X_ProjectilePool::~X_ProjectilePool()
{
    reset();
}

void X_ProjectilePool::reset()
{
    // Live projectiles go through their own release before they are deleted, while the mesh
    // factory and the services are still in place.
    releaseAll();
    m_free.clear();
    m_live.clear();
    m_meshFactory.reset();
    m_description = nullptr;
    m_services = X_ProjectileServices();
    m_precacheCount = 1;
    m_peakLive = 0;
    m_initialised = false;
}

int X_ProjectilePool::getPrecacheCount(const X_SharedDBProjectile& description, float multiplier)
{
    return X_ProjectileMeshFactory::scaleCacheCount(description.getItemsToCache(), description, multiplier);
}

void X_ProjectilePool::init(const X_SharedDBProjectile* description, X_ProjectileInterface* projectiles,
                            X_DecalInterface* decals, float multiplier)
{
    X_ProjectileServices services;
    services.projectiles = projectiles;
    services.decals = decals;
    init(description, services, multiplier);
}

void X_ProjectilePool::init(const X_SharedDBProjectile* description, const X_ProjectileServices& services,
                            float multiplier)
{
    reset();
    try {
        m_description = description;
        m_services = services;
        m_initialised = true;
        m_precacheCount = getPrecacheCount(*description, multiplier);
        m_meshFactory.init(description, multiplier);
        // Nothing is released inside the loop, so each pass makes another projectile: the first
        // from the description, the others from the front live one.
        for (int i = 0; i < m_precacheCount; ++i) {
            allocate();
        }
        releaseAll();
        m_peakLive = 0;
    } catch (...) {
        reset();
        throw;
    }
}

X_Projectile* X_ProjectilePool::allocate()
{
    // This holds for the first projectile, and again once all have been released and trim has
    // deleted the waiting ones.
    if (m_live.empty() && m_free.empty()) {
        auto p = std::make_unique<X_Projectile>();
        // Set up before it joins the list, so an exception destroys it and leaves both lists
        // unchanged.
        p->init(m_services, m_description, &m_meshFactory);
        m_live.push_back(std::move(p));
    } else if (!m_free.empty()) {
        // Takes the one that has waited longest, since release appends at the end. splice moves
        // the node, so pointers to the projectile stay valid.
        m_live.splice(m_live.end(), m_free, m_free.begin());
    } else {
        auto p = std::make_unique<X_Projectile>();
        // The free list is empty here and the live list is not, so front is valid.
        p->initLike(*m_live.front());
        m_live.push_back(std::move(p));
    }
    m_peakLive = std::max(m_peakLive, static_cast<int>(m_live.size()));
    return m_live.back().get();
}

void X_ProjectilePool::release(X_Projectile* p)
{
    // A pointer that is not live, such as null or a projectile already released, is not found and
    // nothing happens.
    const auto at = std::find_if(m_live.begin(), m_live.end(), [p](const auto& entry) { return entry.get() == p; });
    if (at != m_live.end()) {
        p->release();
        m_free.splice(m_free.end(), m_live, at);
    }
}

void X_ProjectilePool::releaseAll()
{
    while (!m_live.empty()) {
        // release moves the front entry out of the live list, which is what ends this loop.
        release(m_live.front().get());
    }
}

void X_ProjectilePool::trim(int keep, int keepMeshes)
{
    while (static_cast<int>(m_free.size()) > keep) {
        m_free.pop_back();
    }
    m_peakLive = 0;
    m_meshFactory.trim(keepMeshes);
}

X_Projectile* X_ProjectilePool::firstLive()
{
    return m_live.empty() ? nullptr : m_live.front().get();
}

// Searches from the front on each call. Fetch the next one before releasing p: once released, p is
// no longer in the live list and the answer is null.
X_Projectile* X_ProjectilePool::nextLive(X_Projectile* p)
{
    const auto at = std::find_if(m_live.begin(), m_live.end(), [p](const auto& entry) { return entry.get() == p; });
    if (at == m_live.end() || std::next(at) == m_live.end()) {
        return nullptr;
    }
    return std::next(at)->get();
}
