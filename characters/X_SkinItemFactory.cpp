/*
 * Lends the meshes of skin items from pools, one per item, that the factories alive together
 * share. init joins the shared state and deinit leaves it; in between, getMesh lends a mesh and
 * releaseMesh takes it back with its placement cleared. Each factory flags the items it asked for,
 * and trimPools uses these flags with the shared reference counts to decide which free meshes stay
 * loaded.
 */
#include "characters/X_SkinItemFactory.h"

#include "messages/X_Dump.h"
#include "shareddb/X_SharedDBSkinItem.h"
#include "weapons/X_ObjectFactory.h"

#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_ObjectAnimationLODs.h"

#include "O_File.h"
#include "O_Script.h"
#include "O_String.h"

namespace {
// Only grows, while sLive falls again in the destructor.
int sCreated = 0;
int sLive = 0;

using KeyframeHook =
    X_LoaderHookScope<KF2::KF_ObjectKeyframeAnimationCallback, &KF2::setObjectKeyframeAnimationCallback,
                      &KF2::getObjectKeyframeAnimationCallback>;

void loadItemMesh(KF2::KF_ObjectAnimationLODs& mesh, const X_SharedDBSkinItem& item)
{
    O_Script& script = *item.getScript();
    // A named object, because a temporary would end at this line; the item's files are to be found
    // from its data directory until the function returns.
    const O_FileDirectoryChange into(item.getDataDirectory().c_str());
    std::vector<int> blocks = X_ObjectFactory::chooseLODBlocks(script, X_SharedDBSkinItem::getLODBlockName());
    mesh.load(&script, static_cast<int>(blocks.size()), blocks.data());
    // Installed after the mesh is loaded, so it covers just the animation sets read below.
    const KeyframeHook bones(X_ObjectFactory::getIgnoreUnknownBones());
    for (int i = 0; i < mesh.getLODCount(); ++i) {
        mesh.getLOD(i)->readScriptParameters(&script, X_SharedDBSkinItem::getAnimationSetBlockName().c_str());
    }
}

// Given to the pool beside loadItemMesh, so a mesh can be made from a loaded one without reading
// the item's files.
void cloneItemMesh(KF2::KF_ObjectAnimationLODs& copy, const KF2::KF_ObjectAnimationLODs& source)
{
    copy.copyFrom(source);
}
} // namespace

// Both vectors are indexed by skin-item index and sized by the first factory to join. Factories
// alive together therefore need containers with the same items in the same order, since checkIndex
// goes by each factory's own count.
struct X_SkinItemFactory::Shared
{
    std::vector<X_MeshPool<KF2::KF_ObjectAnimationLODs>> pools;
    std::vector<int> references;
};

X_SkinItemFactory::Shared& X_SkinItemFactory::shared()
{
    return X_FactoryShare<Shared>::get();
}

X_SkinItemFactory::X_SkinItemFactory(const X_SharedDBSkinItemContainer* skinItems, X_AudioImplementation* audio,
                                     X_ParticleSystemImplementation* particleSystems)
{
    init(skinItems, audio, particleSystems);
    // Counted after init: if that throws, no destructor runs to lower sLive again.
    ++sCreated;
    ++sLive;
}

X_SkinItemFactory::~X_SkinItemFactory()
{
    deinit();
    --sLive;
}

void X_SkinItemFactory::init(const X_SharedDBSkinItemContainer* skinItems, X_AudioImplementation* audio,
                             X_ParticleSystemImplementation* particleSystems)
{
    // A second init leaves the share before joining again, so one factory is not counted twice.
    deinit();
    const auto count = static_cast<std::size_t>(skinItems->getCount());
    m_referenced.assign(count, false);
    const bool first = X_FactoryShare<Shared>::join();
    Shared& s = shared();
    m_skinItems = skinItems;
    m_audio = audio;
    m_particleSystems = particleSystems;
    // Set once joined, so that deinit in the catch block really leaves; a throw before the join
    // leaves it false and there is nothing to undo.
    m_initialised = true;
    if (!first) {
        return;
    }
    try {
        s.pools.resize(count);
        s.references.assign(count, 0);
    } catch (...) {
        deinit();
        throw;
    }
}

void X_SkinItemFactory::deinit()
{
    if (!m_initialised) {
        return;
    }
    X_FactoryShare<Shared>::leave();
    m_skinItems = nullptr;
    m_audio = nullptr;
    m_particleSystems = nullptr;
    m_referenced.clear();
    m_initialised = false;
}

void X_SkinItemFactory::checkIndex(int skinItemIndex) const
{
    // An uninitialised factory counts 0 items and so refuses every index. With 3 items, 0 to 2
    // pass while -1 and 3 raise, which also keeps negative values out of the casts to size_t.
    const int count = m_initialised ? static_cast<int>(m_referenced.size()) : 0;
    if (skinItemIndex < 0 || skinItemIndex >= count) {
        O_Exception::raise<X_SkinItemFactoryException_BadIndex>(
            "X_SkinItemFactory: no skin item %d (the skin-item container holds %d)", skinItemIndex, count);
    }
}

KF2::KF_ObjectAnimationLODs* X_SkinItemFactory::getMesh(int skinItemIndex)
{
    checkIndex(skinItemIndex);
    Shared& s = shared();
    const X_SharedDBSkinItem& item = *m_skinItems->getItem(skinItemIndex);
    KF2::KF_ObjectAnimationLODs* mesh =
        s.pools[static_cast<std::size_t>(skinItemIndex)].lend([&](auto& m) { loadItemMesh(m, item); }, &cloneItemMesh);
    // Noted after lending, so a mesh that fails to load leaves no reference behind.
    X_ObjectFactory::noteReference(m_referenced, s.references, skinItemIndex);
    return mesh;
}

void X_SkinItemFactory::releaseMesh(int skinItemIndex, KF2::KF_ObjectAnimationLODs* mesh)
{
    checkIndex(skinItemIndex);
    X_MeshPool<KF2::KF_ObjectAnimationLODs>& pool = shared().pools[static_cast<std::size_t>(skinItemIndex)];
    // Checked before the mesh is touched, so one lent for another item, or already given back, is
    // not moved.
    if (!pool.isInUse(mesh)) {
        O_Exception::raise<X_SkinItemFactoryException_MeshNotLent>(
            "X_SkinItemFactory: a mesh of skin item \"%s\" was given back that it had not lent",
            o_printable(m_skinItems->getItem(skinItemIndex)->getName()).c_str());
    }
    // The next wearer places it afresh.
    mesh->setPosition(0.0f, 0.0f, 0.0f);
    mesh->setRotation(M_Matrix3Template<float>());
    // Follows both setters, so that matrices worked out for the old placement are not used again.
    mesh->invalidateMatrices();
    pool.giveBack(mesh);
}

void X_SkinItemFactory::trimPools()
{
    if (!m_initialised) {
        return;
    }
    Shared& s = shared();
    for (std::size_t i = 0; i < m_referenced.size(); ++i) {
        // Clearing the flag makes this factory give up its reference once, until getMesh notes a
        // new one.
        if (m_referenced[i]) {
            m_referenced[i] = false;
            --s.references[i];
        }
        // One free mesh stays while another factory still refers to the item and none is in use.
        // If references is 2, one of them ours, it drops to 1 and a free mesh is kept; when the
        // other factory trims, it drops to 0 and none is.
        s.pools[i].trimFree(s.references[i] > 0 && s.pools[i].getInUseCount() == 0 ? 1 : 0);
    }
}

void X_SkinItemFactory::dump() const
{
    X_Dump::printf("X_SkinItemFactory dump\n");
    X_Dump::printf("======================\n");
    // Null pools stand for an uninitialised factory, whose m_skinItems is null as well.
    X_ObjectFactory::dumpPools(m_initialised ? &shared().pools : nullptr,
                               [this](int i) { return m_skinItems->getItem(i)->getName(); });
}

X_SkinItemFactory::PoolCounts X_SkinItemFactory::getCounts(int skinItemIndex) const
{
    checkIndex(skinItemIndex);
    const auto at = static_cast<std::size_t>(skinItemIndex);
    const Shared& s = shared();
    // These are shared figures, so they include meshes lent through other factories.
    return {s.pools[at].getInUseCount(), s.pools[at].getFreeCount(), s.references[at]};
}

int X_SkinItemFactory::getCreatedCount()
{
    return sCreated;
}

int X_SkinItemFactory::getLiveCount()
{
    return sLive;
}
