#pragma once

// The meshes of one projectile description. A projectile borrows one only while it checks its description,
// selects an animation or is drawn, so a pool needs only as many meshes as projectiles are drawn at once. The
// first mesh is loaded from the description's "LOD" and "AnimationSet" blocks, every further one cloned from a
// lent one. Main thread only.

#include "weapons/X_ObjectFactory.h"

namespace KF2 {
class KF_ObjectAnimationLODs;
}
class X_SharedDBProjectile;

class X_ProjectileMeshFactory
{
public:
    X_ProjectileMeshFactory();
    ~X_ProjectileMeshFactory();
    X_ProjectileMeshFactory(const X_ProjectileMeshFactory&) = delete;
    X_ProjectileMeshFactory& operator=(const X_ProjectileMeshFactory&) = delete;

    // Loads the precache count of meshes and frees them. A mesh that does not load leaves the factory empty and
    // passes its exception on. m: the projectile-limit multiplier.
    void init(const X_SharedDBProjectile* description, float multiplier);
    void reset();

    // The precache count: "MeshesToCache", for debris and blood scaled by m (rounded half to even), at least 1.
    static int getPrecacheCount(const X_SharedDBProjectile& description, float multiplier);
    // A cache count of the description as its pools and factories take it: debris and blood scaled by m.
    static int scaleCacheCount(int count, const X_SharedDBProjectile& description, float multiplier);
    int getPrecacheCount() const { return m_precacheCount; }

    // A lent mesh: a free one, else a clone of a lent one, else the first one loaded.
    KF2::KF_ObjectAnimationLODs* allocate();
    // A lent mesh back among the free ones; anything else is ignored.
    void release(KF2::KF_ObjectAnimationLODs* mesh);
    // Deletes free meshes while more than keep wait; the peak starts again.
    void trim(int keep);

    int getLiveCount() const { return m_meshes.getInUseCount(); }
    int getFreeCount() const { return m_meshes.getFreeCount(); }
    int getPeakLive() const { return m_peakLive; }
    bool isInitialised() const { return m_initialised; }

private:
    X_MeshPool<KF2::KF_ObjectAnimationLODs> m_meshes;
    const X_SharedDBProjectile* m_description = nullptr;
    int m_precacheCount = 1;
    int m_peakLive = 0;
    bool m_initialised = false;
};
