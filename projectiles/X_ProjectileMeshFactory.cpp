/*
 * Loads, clones, lends and takes back the meshes of one projectile description. init fills the
 * store by borrowing the precache count and returning it all; afterwards allocate and release move
 * meshes between lent and free, trim deletes surplus free ones, and the peak records how many were
 * lent at once. allocate loads from the description that init stored, so init has to run first.
 */
#include "projectiles/X_ProjectileMeshFactory.h"

#include "shareddb/X_SharedDBProjectile.h"

#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_ObjectAnimationLODs.h"

#include "O_File.h"
#include "O_Script.h"

#include <algorithm>
#include <cmath>

namespace {
using ProjectileKeyframeHook =
    X_LoaderHookScope<KF2::KF_ObjectKeyframeAnimationCallback, &KF2::setObjectKeyframeAnimationCallback,
                      &KF2::getObjectKeyframeAnimationCallback>;

void loadProjectileMesh(KF2::KF_ObjectAnimationLODs& mesh, const X_SharedDBProjectile& description)
{
    O_Script& script = *description.getScript();
    const O_FileDirectoryChange into(description.getDataDirectory().c_str());
    std::vector<int> blocks = X_ObjectFactory::chooseLODBlocks(script, X_SharedDBProjectile::getLODBlockName());
    mesh.load(&script, static_cast<int>(blocks.size()), blocks.data());
    // Projectile animations may be shared with meshes that have more nodes.
    const ProjectileKeyframeHook bones(X_ObjectFactory::getIgnoreUnknownBones());
    // Each LOD reads the same animation block, and the hook declared above stays in force until
    // the function returns, so it covers all these reads.
    for (int i = 0; i < mesh.getLODCount(); ++i) {
        mesh.getLOD(i)->readScriptParameters(&script, X_SharedDBProjectile::getAnimationSetBlockName().c_str());
    }
}
} // namespace

X_ProjectileMeshFactory::X_ProjectileMeshFactory() = default;

X_ProjectileMeshFactory::~X_ProjectileMeshFactory() = default;

void X_ProjectileMeshFactory::reset()
{
    m_meshes.clear();
    m_description = nullptr;
    m_precacheCount = 1;
    m_peakLive = 0;
    m_initialised = false;
}

int X_ProjectileMeshFactory::getPrecacheCount(const X_SharedDBProjectile& description, float multiplier)
{
    return scaleCacheCount(description.getMeshesToCache(), description, multiplier);
}

int X_ProjectileMeshFactory::scaleCacheCount(int count, const X_SharedDBProjectile& description, float multiplier)
{
    // With a multiplier of 0.5, a debris count of 5 gives 2.5 and becomes 2, while 7 gives 3.5 and
    // becomes 4. Other projectiles keep their count whatever the multiplier.
    if (description.isDebris() || description.isBloodProjectile()) {
        // std::nearbyint under the default rounding mode: half to even.
        count = static_cast<int>(std::nearbyint(static_cast<float>(count) * multiplier));
    }
    // A debris count of 1 at 0.5 rounds down to 0 and is raised to 1 here.
    return std::max(1, count);
}

void X_ProjectileMeshFactory::init(const X_SharedDBProjectile* description, float multiplier)
{
    reset();
    try {
        m_description = description;
        m_initialised = true;
        m_precacheCount = getPrecacheCount(*description, multiplier);
        // The meshes are held until all are made. Returned one by one, the same free mesh would be
        // lent again on each pass and only one would ever be loaded.
        std::vector<KF2::KF_ObjectAnimationLODs*> lent;
        for (int i = 0; i < m_precacheCount; ++i) {
            lent.push_back(allocate());
        }
        for (KF2::KF_ObjectAnimationLODs* mesh : lent) {
            release(mesh);
        }
        // The filling above pushed the peak up to the precache count; from here it measures real
        // use.
        m_peakLive = 0;
    } catch (...) {
        // The description and the initialised flag were set before loading began, so a failure has
        // to undo them too.
        reset();
        throw;
    }
}

KF2::KF_ObjectAnimationLODs* X_ProjectileMeshFactory::allocate()
{
    const X_SharedDBProjectile& description = *m_description;
    KF2::KF_ObjectAnimationLODs* mesh = m_meshes.lend(
        [&description](KF2::KF_ObjectAnimationLODs& loaded) { loadProjectileMesh(loaded, description); },
        [](KF2::KF_ObjectAnimationLODs& copy, const KF2::KF_ObjectAnimationLODs& source) { copy.copyFrom(source); });
    m_peakLive = std::max(m_peakLive, m_meshes.getInUseCount());
    return mesh;
}

void X_ProjectileMeshFactory::release(KF2::KF_ObjectAnimationLODs* mesh)
{
    m_meshes.giveBack(mesh);
}

void X_ProjectileMeshFactory::trim(int keep)
{
    m_meshes.trimFree(keep);
    m_peakLive = 0;
}
