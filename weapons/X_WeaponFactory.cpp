/*
 * Lends weapon and crosshair meshes by container index from pools shared between the factory
 * objects, loading from the weapon's script or cloning when a pool needs another mesh. The first
 * factory to join sizes the pools and fills them through precache; later ones only join. Each get
 * also records that this factory used the weapon, and that record outlives the release of the
 * mesh: only trimPools takes it back and deletes spare meshes. So the order is init, get and
 * release in pairs, then trimPools at a level's end and deinit last.
 */
#include "weapons/X_WeaponFactory.h"

#include "shareddb/X_SharedDBWeapon.h"
#include "weapons/X_ObjectFactory.h"

#include "kf2/KF_Material.h"
#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_ObjectAnimationLODs.h"
#include "kf2/KF_Texture.h"

#include "O_File.h"
#include "O_Script.h"
#include "O_String.h"
#include "P_Material.h"

namespace {
// Both counters move only after init has succeeded, so a constructor that throws leaves them
// unchanged; calling init or deinit again on a living factory does not touch them.
int sCreated = 0;
int sLive = 0;

using TextureHook = X_LoaderHookScope<KF2::KF_TextureCallback, &KF2::setTextureCallback, &KF2::getTextureCallback>;
using MaterialHook = X_LoaderHookScope<KF2::KF_MaterialCallback, &KF2::setMaterialCallback, &KF2::getMaterialCallback>;
using KeyframeHook =
    X_LoaderHookScope<KF2::KF_ObjectKeyframeAnimationCallback, &KF2::setObjectKeyframeAnimationCallback,
                      &KF2::getObjectKeyframeAnimationCallback>;

// Crosshairs are drawn over the view, through whatever fog the level has.
class CrosshairMaterials final : public KF2::KF_MaterialCallback
{
public:
    void onMaterial(P_Material* material, const KF2::KF_MaterialData*) override { material->enableFogging(false); }
    // Nothing to change here: the layer counts stay as the loader passes them.
    void onLayerCounts(int*, int*, const KF2::KF_MaterialData*) override {}
};

void loadWeaponMesh(KF2::KF_ObjectAnimationLODs& mesh, const X_SharedDBWeapon& weapon)
{
    O_Script& script = *weapon.getScript();
    // The directory change and both hooks are scope objects, so they are undone on return and also
    // when loading throws.
    const O_FileDirectoryChange into(weapon.getDataDirectory().c_str());
    const TextureHook textures(X_ObjectFactory::getCharacterTextures());
    std::vector<int> blocks = X_ObjectFactory::chooseLODBlocks(script, X_SharedDBWeapon::getLODBlockName());
    mesh.load(&script, static_cast<int>(blocks.size()), blocks.data());
    // Installed after the mesh load and before the animation sets are read, so it covers the
    // reading of the parameters for every LOD.
    const KeyframeHook bones(X_ObjectFactory::getIgnoreUnknownBones());
    for (int i = 0; i < mesh.getLODCount(); ++i) {
        mesh.getLOD(i)->readScriptParameters(&script, X_SharedDBWeapon::getAnimationSetBlockName().c_str());
    }
}

void loadCrosshairMesh(KF2::KF_ObjectAnimation& mesh, const X_SharedDBWeapon& weapon)
{
    // Declared before the hook that points to it: locals are destroyed in reverse order, so the
    // hook is gone before the callback object is.
    CrosshairMaterials materials; // installed only while the mesh loads
    const O_FileDirectoryChange into(weapon.getDataDirectory().c_str());
    const MaterialHook hook(&materials);
    O_Script& script = *weapon.getScript();
    // By its index: the weapon's other blocks are no concern of the crosshair's.
    mesh.loadByIndex(&script,
                     static_cast<unsigned>(script.getBlockIndex(X_SharedDBWeapon::getCrosshairBlockName().c_str(), 0)));
}

void cloneWeaponMesh(KF2::KF_ObjectAnimationLODs& copy, const KF2::KF_ObjectAnimationLODs& source)
{
    copy.copyFrom(source);
}

void cloneCrosshairMesh(KF2::KF_ObjectAnimation& copy, const KF2::KF_ObjectAnimation& source)
{
    copy.copyFrom(source, false);
}
} // namespace

struct X_WeaponFactory::Shared
{
    // All four vectors are indexed by the weapon's place in the container and have the same
    // length. The reference vectors count factories that have used a weapon, not meshes lent.
    std::vector<X_MeshPool<KF2::KF_ObjectAnimationLODs>> meshes;
    std::vector<X_MeshPool<KF2::KF_ObjectAnimation>> crosshairs;
    std::vector<int> meshReferences;
    std::vector<int> crosshairReferences;
};

X_WeaponFactory::Shared& X_WeaponFactory::shared()
{
    return X_FactoryShare<Shared>::get();
}

X_WeaponFactory::X_WeaponFactory(const X_SharedDBWeaponContainer* weapons, X_AudioImplementation* audio)
{
    init(weapons, audio);
    ++sCreated;
    ++sLive;
}

X_WeaponFactory::~X_WeaponFactory()
{
    deinit();
    --sLive;
}

// The pools keep the size the first factory gave them and are found by position, so factories
// alive together need containers with the same weapons in the same order.
void X_WeaponFactory::init(const X_SharedDBWeaponContainer* weapons, X_AudioImplementation* audio)
{
    deinit();
    const auto count = static_cast<std::size_t>(weapons->getCount());
    // Sized before joining, so a failed allocation here leaves no membership of the shared pools
    // to undo.
    m_referencedMeshes.assign(count, false);
    m_referencedCrosshairs.assign(count, false);
    const bool first = X_FactoryShare<Shared>::join();
    Shared& s = shared();
    m_weapons = weapons;
    m_audio = audio;
    // Set before anything is loaded, because deinit returns at once when it is false and the catch
    // below relies on it to leave the pools.
    m_initialised = true;
    if (!first) {
        return;
    }
    try {
        s.meshes.resize(count);
        s.crosshairs.resize(count);
        s.meshReferences.assign(count, 0);
        s.crosshairReferences.assign(count, 0);
        precache();
    } catch (...) {
        deinit();
        throw;
    }
}

void X_WeaponFactory::precache()
{
    Shared& s = shared();
    for (int i = 0; i < m_weapons->getCount(); ++i) {
        const X_SharedDBWeapon& weapon = *m_weapons->getItem(i);
        const auto at = static_cast<std::size_t>(i);
        if (s.meshes[at].isEmpty()) {
            // Lending and giving back at once leaves the pool with one free mesh and none in use.
            // No reference is noted, so trimPools passes over a weapon that was only precached and
            // its mesh stays.
            s.meshes[at].giveBack(
                s.meshes[at].lend([&](auto& mesh) { loadWeaponMesh(mesh, weapon); }, &cloneWeaponMesh));
        }
        if (s.crosshairs[at].isEmpty()) {
            s.crosshairs[at].giveBack(
                s.crosshairs[at].lend([&](auto& mesh) { loadCrosshairMesh(mesh, weapon); }, &cloneCrosshairMesh));
        }
    }
}

void X_WeaponFactory::deinit()
{
    if (!m_initialised) {
        return;
    }
    X_FactoryShare<Shared>::leave();
    m_weapons = nullptr;
    m_audio = nullptr;
    m_referencedMeshes.clear();
    m_referencedCrosshairs.clear();
    m_initialised = false;
}

void X_WeaponFactory::checkIndex(int weaponIndex) const
{
    // An uninitialised factory counts as holding 0 weapons, so every index is refused before the
    // callers touch the pools or the container pointer, which is null then.
    const int count = m_initialised ? static_cast<int>(m_referencedMeshes.size()) : 0;
    if (weaponIndex < 0 || weaponIndex >= count) {
        O_Exception::raise<X_WeaponFactoryException_BadIndex>(
            "X_WeaponFactory: no weapon %d (the weapon container holds %d)", weaponIndex, count);
    }
}

KF2::KF_ObjectAnimationLODs* X_WeaponFactory::getMesh(int weaponIndex)
{
    checkIndex(weaponIndex);
    Shared& s = shared();
    const X_SharedDBWeapon& weapon = *m_weapons->getItem(weaponIndex);
    const auto at = static_cast<std::size_t>(weaponIndex);
    KF2::KF_ObjectAnimationLODs* mesh =
        s.meshes[at].lend([&](auto& m) { loadWeaponMesh(m, weapon); }, &cloneWeaponMesh);
    // Noted only once the loan has succeeded; a load that throws leaves the reference count as it
    // was.
    X_ObjectFactory::noteReference(m_referencedMeshes, s.meshReferences, weaponIndex);
    return mesh;
}

void X_WeaponFactory::releaseMesh(int weaponIndex, KF2::KF_ObjectAnimationLODs* mesh)
{
    checkIndex(weaponIndex);
    // The reference is left standing on purpose of the count: it drops in trimPools, not when the
    // mesh comes back.
    if (!shared().meshes[static_cast<std::size_t>(weaponIndex)].giveBack(mesh)) {
        O_Exception::raise<X_WeaponFactoryException_MeshNotLent>(
            "X_WeaponFactory: a mesh of weapon \"%s\" was given back that it had not lent",
            o_printable(m_weapons->getItem(weaponIndex)->getName()).c_str());
    }
}

KF2::KF_ObjectAnimation* X_WeaponFactory::getCrosshairMesh(int weaponIndex)
{
    checkIndex(weaponIndex);
    Shared& s = shared();
    const X_SharedDBWeapon& weapon = *m_weapons->getItem(weaponIndex);
    const auto at = static_cast<std::size_t>(weaponIndex);
    KF2::KF_ObjectAnimation* mesh =
        s.crosshairs[at].lend([&](auto& m) { loadCrosshairMesh(m, weapon); }, &cloneCrosshairMesh);
    X_ObjectFactory::noteReference(m_referencedCrosshairs, s.crosshairReferences, weaponIndex);
    return mesh;
}

void X_WeaponFactory::releaseCrosshairMesh(int weaponIndex, KF2::KF_ObjectAnimation* mesh)
{
    checkIndex(weaponIndex);
    if (!shared().crosshairs[static_cast<std::size_t>(weaponIndex)].giveBack(mesh)) {
        O_Exception::raise<X_WeaponFactoryException_MeshNotLent>(
            "X_WeaponFactory: a crosshair mesh of weapon \"%s\" was given back that it had not lent",
            o_printable(m_weapons->getItem(weaponIndex)->getName()).c_str());
    }
}

void X_WeaponFactory::trimPools()
{
    if (!m_initialised) {
        return;
    }
    Shared& s = shared();
    // Works on one kind of mesh at a time, pairing this factory's flags with the shared counts.
    // Only flagged weapons are trimmed, and each flag takes back exactly one reference.
    const auto trim = [](auto& pools, std::vector<bool>& referenced, std::vector<int>& references) {
        for (std::size_t i = 0; i < referenced.size(); ++i) {
            if (!referenced[i]) {
                continue;
            }
            // Cleared together with the decrement, so a second trimPools without a new loan in
            // between changes nothing.
            referenced[i] = false;
            --references[i];
            // A weapon nobody holds keeps one mesh cached for the next level.
            pools[i].trimFree(pools[i].getInUseCount() == 0 ? 1 : 0);
        }
    };
    trim(s.meshes, m_referencedMeshes, s.meshReferences);
    trim(s.crosshairs, m_referencedCrosshairs, s.crosshairReferences);
}

void X_WeaponFactory::dump() const
{
    X_Dump::printf("X_WeaponFactory dump\n");
    X_Dump::printf("====================\n");
    // A factory that has not joined passes null instead of asking for the shared pools.
    X_ObjectFactory::dumpPools(m_initialised ? &shared().meshes : nullptr,
                               [this](int i) { return m_weapons->getItem(i)->getName(); });
}

X_WeaponFactory::PoolCounts X_WeaponFactory::getMeshCounts(int weaponIndex) const
{
    checkIndex(weaponIndex);
    const auto at = static_cast<std::size_t>(weaponIndex);
    const Shared& s = shared();
    return {s.meshes[at].getInUseCount(), s.meshes[at].getFreeCount(), s.meshReferences[at]};
}

X_WeaponFactory::PoolCounts X_WeaponFactory::getCrosshairCounts(int weaponIndex) const
{
    checkIndex(weaponIndex);
    const auto at = static_cast<std::size_t>(weaponIndex);
    const Shared& s = shared();
    return {s.crosshairs[at].getInUseCount(), s.crosshairs[at].getFreeCount(), s.crosshairReferences[at]};
}

int X_WeaponFactory::getCreatedCount()
{
    return sCreated;
}

int X_WeaponFactory::getLiveCount()
{
    return sLive;
}
