/*
 * Lends skinned meshes per skin out of tables that all factory objects share. A request checks the
 * skin index, takes a mesh from that skin's pool, which calls back into the loader when it has
 * nothing to reuse, and then applies one material set to it. Skin indices address the pools,
 * material sets and reference counts, while skeletons have indices of their own, found by the name
 * in the skin's record. Each object keeps only its own turn counters and a flag per skin it has
 * lent. Joining must come before any request, and the end-of-level trim turns those flags back
 * into lower reference counts.
 */
#include "characters/X_CharacterFactory.h"

#include "messages/X_Dump.h"
#include "shareddb/X_SharedDBSkeleton.h"
#include "shareddb/X_SharedDBSkin.h"
#include "weapons/X_ObjectFactory.h"

#include "kf2/KF_MemoryContainer.h"
#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_Texture.h"
#include "kf2/KF_VertexAnimation.h"
#include "kf2/KF_VertexAnimationLODs.h"

#include "O_File.h"
#include "O_Memory.h"
#include "O_Random.h"
#include "O_Script.h"
#include "O_String.h"

#include <algorithm>
#include <memory>

namespace {
// Counted only after init succeeds, so a constructor that throws changes neither number; sCreated
// never goes down.
int sCreated = 0;
int sLive = 0;

constexpr const char* kMemoryScope = "X_CharacterFactory";
constexpr const char* kSkeletonBlock = "Skeleton";

using TextureHook = X_LoaderHookScope<KF2::KF_TextureCallback, &KF2::setTextureCallback, &KF2::getTextureCallback>;

void cloneCharacterMesh(KF2::KF_VertexAnimationLODs& copy, const KF2::KF_VertexAnimationLODs& source)
{
    copy.copyFrom(source);
}
} // namespace

struct X_CharacterFactory::Shared
{
    // One pool per skin, at the skin's index in the container.
    std::vector<X_MeshPool<KF2::KF_VertexAnimationLODs>> pools;
    // Per skin: its own materials, then one set per texture set; empty until the skin first loads.
    std::vector<std::vector<std::unique_ptr<KF2::KF_MemoryContainer>>> materialSets;
    // Per skeleton: loaded once for every skin of it, null until a skin needs it.
    std::vector<std::unique_ptr<KF2::KF_ObjectAnimation>> skeletons;
    // Per skin: how many factories have lent it since their last trim, not how many meshes are
    // out. It is the shared counterpart of m_referenced.
    std::vector<int> references;
};

X_CharacterFactory::Shared& X_CharacterFactory::shared()
{
    return X_FactoryShare<Shared>::get();
}

X_CharacterFactory::X_CharacterFactory(const X_SharedDBSkeletonContainer* skeletons,
                                       const X_SharedDBSkinContainer* skins)
{
    init(skeletons, skins);
    ++sCreated;
    ++sLive;
}

X_CharacterFactory::~X_CharacterFactory()
{
    deinit();
    --sLive;
}

// Can be called again on a joined factory, because it leaves first. Only the first factory to join
// sizes the shared tables; a later one uses them as they are, so its containers must match the
// first one's in size and order.
void X_CharacterFactory::init(const X_SharedDBSkeletonContainer* skeletons, const X_SharedDBSkinContainer* skins)
{
    const O_MemoryScope scope(kMemoryScope);
    deinit();
    // The factory's own tables are sized before joining, so a failed allocation here leaves no
    // membership to undo.
    const auto count = static_cast<std::size_t>(skins->getCount());
    m_referenced.assign(count, false);
    m_nextTextureSet.assign(count, 0);
    const bool first = X_FactoryShare<Shared>::join();
    Shared& s = shared();
    m_skeletons = skeletons;
    m_skins = skins;
    // Set before the tables are sized: deinit in the handler below does nothing without it, and
    // the join would never be undone.
    m_initialised = true;
    if (!first) {
        return;
    }
    try {
        s.pools.resize(count);
        s.materialSets.resize(count);
        s.skeletons.resize(static_cast<std::size_t>(skeletons->getCount()));
        s.references.assign(count, 0);
    } catch (...) {
        deinit();
        throw;
    }
}

// A second call, or one before init, returns at once, so each join is matched by one leave.
void X_CharacterFactory::deinit()
{
    if (!m_initialised) {
        return;
    }
    X_FactoryShare<Shared>::leave();
    m_skeletons = nullptr;
    m_skins = nullptr;
    m_nextTextureSet.clear();
    m_referenced.clear();
    m_initialised = false;
}

void X_CharacterFactory::checkIndex(int skinIndex) const
{
    // Before init the count is 0, so every index is refused before the shared tables are touched.
    const int count = m_initialised ? static_cast<int>(m_referenced.size()) : 0;
    if (skinIndex < 0 || skinIndex >= count) {
        O_Exception::raise<X_CharacterFactoryException_BadIndex>(
            "X_CharacterFactory: no skin %d (the skin container holds %d)", skinIndex, count);
    }
}

int X_CharacterFactory::findSkeleton(int skinIndex) const
{
    checkIndex(skinIndex);
    const std::os& name = m_skins->getItem(skinIndex)->getSkeletonName();
    int index = 0;
    if (!m_skeletons->findIndex(name, index)) {
        O_Exception::raise<X_CharacterFactoryException_SkeletonNotFound>("Skeleton \"%s\" not found from the database",
                                                                         o_printable(name).c_str());
    }
    return index;
}

// Fills an empty mesh from the skin's record and, on the way, whatever the skin still lacks in the
// shared tables: its skeleton and its material sets.
void X_CharacterFactory::load(KF2::KF_VertexAnimationLODs& mesh, int skinIndex)
{
    Shared& s = shared();
    const int skeletonIndex = findSkeleton(skinIndex);
    const X_SharedDBSkin& skin = *m_skins->getItem(skinIndex);
    const X_SharedDBSkeleton& skeleton = *m_skeletons->getItem(skeletonIndex);
    std::vector<std::unique_ptr<KF2::KF_MemoryContainer>>& sets = s.materialSets[static_cast<std::size_t>(skinIndex)];
    const TextureHook textures(X_ObjectFactory::getCharacterTextures());
    try {
        O_Script& script = *skin.getScript();
        std::vector<int> blocks = X_ObjectFactory::chooseLODBlocks(script, X_SharedDBSkin::getLODBlockName());
        std::unique_ptr<KF2::KF_ObjectAnimation>& bones = s.skeletons[static_cast<std::size_t>(skeletonIndex)];
        if (!bones) {
            const O_FileDirectoryChange into(skeleton.getDataDirectory().c_str());
            auto loaded = std::make_unique<KF2::KF_ObjectAnimation>();
            O_Script& bonesScript = *skeleton.getScript();
            // By its index: the record's other blocks are the skeleton record's, no concern of the object's.
            loaded->loadByIndex(&bonesScript, static_cast<unsigned>(bonesScript.getBlockIndex(kSkeletonBlock, 0)));
            // Stored only once it is fully loaded: if the load throws, the slot stays null and the
            // next request tries again.
            bones = std::move(loaded);
        }
        {
            const O_FileDirectoryChange into(skin.getDataDirectory().c_str());
            mesh.load(bones.get(), static_cast<int>(blocks.size()), &script, blocks.data());
        }
        if (script.count(X_SharedDBSkin::getModifiersBlockName().c_str()) > 0) {
            // The skin's own animations are files of its skeleton.
            const O_FileDirectoryChange into(skeleton.getDataDirectory().c_str());
            mesh.getSkeleton()->readScriptParameters(&script, X_SharedDBSkin::getModifiersBlockName().c_str());
        }
        // A skin without texture sets keeps an empty list. The sets outlive the meshes that
        // trimPools deletes, so a later reload finds them here and does not build them twice.
        if (skin.getTextureSetCount() > 0 && sets.empty()) {
            const O_FileDirectoryChange into(skin.getDataDirectory().c_str());
            // The skin's own materials come first, copied from LOD 0, which shifts the texture
            // sets by one: a skin with 2 of them gets 3 entries, and entry 2 holds texture set 1.
            sets.push_back(
                std::make_unique<KF2::KF_MemoryContainer>(*mesh.getLOD(0)->getSkinObject()->getSharedData()));
            for (int i = 0; i < skin.getTextureSetCount(); ++i) {
                sets.push_back(std::make_unique<KF2::KF_MemoryContainer>());
                KF2::KF_ObjectAnimation::loadMaterials(sets.back().get(), skin.getTextureSet(i).c_str());
            }
        }
    } catch (...) {
        // The pool loads only when it is empty: nothing of the skin is left half-built.
        sets.clear();
        throw;
    }
}

KF2::KF_VertexAnimationLODs* X_CharacterFactory::getMesh(int skinIndex, std::uint32_t textureSet)
{
    const O_MemoryScope scope(kMemoryScope);
    checkIndex(skinIndex);
    Shared& s = shared();
    const auto at = static_cast<std::size_t>(skinIndex);
    KF2::KF_VertexAnimationLODs* mesh =
        s.pools[at].lend([&](KF2::KF_VertexAnimationLODs& m) { load(m, skinIndex); }, &cloneCharacterMesh);
    const std::vector<std::unique_ptr<KF2::KF_MemoryContainer>>& sets = s.materialSets[at];
    if (!sets.empty()) {
        // Too high a number falls back to the last set: with 3 sets, 7 becomes 2. The check for an
        // empty list above keeps size() - 1 from wrapping round.
        const std::size_t chosen = std::min<std::size_t>(textureSet, sets.size() - 1);
        try {
            // Applied for set 0 too, since a mesh reused from the pool may still wear the set of
            // its last user.
            mesh->applyToSkins(sets[chosen].get());
        } catch (...) {
            // The caller never receives the mesh when this fails, so it has to return to the pool
            // here or it would count as lent for good.
            s.pools[at].giveBack(mesh);
            throw;
        }
    }
    // Noted only when nothing can fail in the dressing any more, so a failed request does not make
    // this factory count on the skin.
    X_ObjectFactory::noteReference(m_referenced, s.references, skinIndex);
    // A reused mesh may still stand where its last user left it.
    mesh->setLocalTransform(M_Matrix4x3Template<float>());
    mesh->invalidateMatrices();
    return mesh;
}

// Giving a mesh back leaves the reference count alone; only trimPools lowers it.
void X_CharacterFactory::releaseMesh(int skinIndex, KF2::KF_VertexAnimationLODs* mesh)
{
    checkIndex(skinIndex);
    if (!shared().pools[static_cast<std::size_t>(skinIndex)].giveBack(mesh)) {
        O_Exception::raise<X_CharacterFactoryException_MeshNotLent>(
            "X_CharacterFactory: a mesh of skin \"%s\" was given back that it had not lent",
            o_printable(m_skins->getItem(skinIndex)->getName()).c_str());
    }
}

bool X_CharacterFactory::isSkinInUse(int skinIndex) const
{
    checkIndex(skinIndex);
    return shared().pools[static_cast<std::size_t>(skinIndex)].getInUseCount() > 0;
}

bool X_CharacterFactory::isSkeletonLoaded(int skinIndex) const
{
    return shared().skeletons[static_cast<std::size_t>(findSkeleton(skinIndex))] != nullptr;
}

int X_CharacterFactory::getTextureSetCount(int skinIndex) const
{
    checkIndex(skinIndex);
    // One more for the skin's own materials, so the answer is at least 1, even for a skin whose
    // material set list stays empty.
    return m_skins->getItem(skinIndex)->getTextureSetCount() + 1;
}

int X_CharacterFactory::chooseTextureSet(int skinIndex)
{
    const int n = getTextureSetCount(skinIndex);
    // A skin with one set draws no random number.
    if (n < 2) {
        return 0;
    }
    // Drawn whichever rule applies, so that the random sequence does not depend on the skin's flag.
    const int r = O_Random::rand();
    if (m_skins->getItem(skinIndex)->isRandomizeTextureSet()) {
        return r % n;
    }
    // The turn belongs to this factory and starts again at 0 with init. With n = 3 successive
    // calls give 0, 1, 2, 0.
    int& next = m_nextTextureSet[static_cast<std::size_t>(skinIndex)];
    const int chosen = next;
    next = (next + 1) % n;
    return chosen;
}

int X_CharacterFactory::getMaterialSetCount(int skinIndex) const
{
    checkIndex(skinIndex);
    return static_cast<int>(shared().materialSets[static_cast<std::size_t>(skinIndex)].size());
}

void X_CharacterFactory::trimPools()
{
    if (!m_initialised) {
        return;
    }
    Shared& s = shared();
    // The whole check runs before anything is changed, so a throw leaves all pools and counts as
    // they were. A count of 1 on a skin this factory has flagged means no other factory counts on
    // it.
    for (std::size_t i = 0; i < m_referenced.size(); ++i) {
        if (m_referenced[i] && s.references[i] == 1 && s.pools[i].getInUseCount() > 0) {
            // Deleting it would leave its character drawing a mesh that is gone.
            O_Exception::raise<X_CharacterFactoryException_MeshStillLent>(
                "X_CharacterFactory: skin \"%s\" still has %d meshes lent at the end of the level",
                o_printable(m_skins->getItem(static_cast<int>(i))->getName()).c_str(), s.pools[i].getInUseCount());
        }
    }
    for (std::size_t i = 0; i < m_referenced.size(); ++i) {
        if (m_referenced[i]) {
            // Flag and count go down together, so a second trim without a new request in between
            // does not lower the count again.
            m_referenced[i] = false;
            --s.references[i];
            s.pools[i].trimFree(0);
        }
    }
    for (std::unique_ptr<KF2::KF_ObjectAnimation>& skeleton : s.skeletons) {
        // Only the pointers are emptied; the table keeps its size, so skeleton indices stay valid
        // and load reads the skeleton again when it finds null.
        skeleton.reset();
    }
}

void X_CharacterFactory::dump() const
{
    X_Dump::printf("X_CharacterFactory dump\n");
    X_Dump::printf("=======================\n");
    X_Dump::printf("(#allocated/#free - skin name; first two numbers should match)\n");
    // A factory that has not joined passes null rather than reaching for the shared pools.
    X_ObjectFactory::dumpPools(m_initialised ? &shared().pools : nullptr,
                               [this](int i) { return m_skins->getItem(i)->getName(); });
}

X_CharacterFactory::PoolCounts X_CharacterFactory::getCounts(int skinIndex) const
{
    checkIndex(skinIndex);
    const auto at = static_cast<std::size_t>(skinIndex);
    const Shared& s = shared();
    // The numbers come from the shared tables, so they cover the meshes and references of all
    // factories together.
    return {s.pools[at].getInUseCount(), s.pools[at].getFreeCount(), s.references[at]};
}

int X_CharacterFactory::getCreatedCount()
{
    return sCreated;
}

int X_CharacterFactory::getLiveCount()
{
    return sLive;
}
