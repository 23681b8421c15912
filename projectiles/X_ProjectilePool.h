#pragma once

// The projectiles of one description: those in flight and those set up and waiting. The first object is set up
// from the description, every further one copied from a live one, so a description is checked once. Main thread
// only.

#include "projectiles/X_Projectile.h"
#include "projectiles/X_ProjectileMeshFactory.h"

#include <list>
#include <memory>

class X_SharedDBProjectile;

class X_ProjectilePool
{
public:
    X_ProjectilePool();
    ~X_ProjectilePool();
    X_ProjectilePool(const X_ProjectilePool&) = delete;
    X_ProjectilePool& operator=(const X_ProjectilePool&) = delete;

    // Sets up the precache count of projectiles and lets them wait. On an exception (a description the projectile
    // refuses) the pool is empty again and the exception passes on. m: the projectile-limit multiplier. The
    // services go to every projectile of the pool.
    void init(const X_SharedDBProjectile* description, const X_ProjectileServices& services, float multiplier);
    // With only the projectile and decal services.
    void init(const X_SharedDBProjectile* description, X_ProjectileInterface* projectiles, X_DecalInterface* decals,
              float multiplier);
    void reset();

    // The precache count: for debris and blood scaled by m (rounded half to even), at least 1.
    static int getPrecacheCount(const X_SharedDBProjectile& description, float multiplier);
    int getPrecacheCount() const { return m_precacheCount; }

    X_Projectile* allocate();
    void release(X_Projectile* p);
    // Gives back every live projectile.
    void releaseAll();
    // Deletes waiting projectiles while more than keep wait and free meshes while more than keepMeshes wait; the
    // peaks start again.
    void trim(int keep, int keepMeshes);

    X_Projectile* firstLive();
    X_Projectile* nextLive(X_Projectile* p);
    const X_SharedDBProjectile* getDescription() const { return m_description; }
    int getLiveCount() const { return static_cast<int>(m_live.size()); }
    int getFreeCount() const { return static_cast<int>(m_free.size()); }
    int getPeakLive() const { return m_peakLive; }
    bool isInitialised() const { return m_initialised; }
    const X_ProjectileMeshFactory& getMeshFactory() const { return m_meshFactory; }

private:
    using List = std::list<std::unique_ptr<X_Projectile>>;

    List m_live;
    List m_free;
    X_ProjectileMeshFactory m_meshFactory;
    const X_SharedDBProjectile* m_description = nullptr;
    X_ProjectileServices m_services;
    int m_precacheCount = 1;
    int m_peakLive = 0;
    bool m_initialised = false;
};
