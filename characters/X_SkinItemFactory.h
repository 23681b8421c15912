#pragma once

// The skin-item factory of the game world: the meshes of the items characters wear on their bones, lent to the
// skin items. The pools are shared by every factory object and kept for the whole run: a request takes a free
// mesh, clones one already loaded, or loads the item when it has none; the end of every level deletes the free
// meshes no level still counts on. Main thread only.

#include "O_Exception.h"

#include <vector>

class X_AudioImplementation;
class X_ParticleSystemImplementation;
class X_SharedDBSkinItemContainer;

namespace KF2 {
class KF_ObjectAnimationLODs;
}

class X_SkinItemFactoryException : public O_Exception
{
};
// A skin-item index outside the container.
class X_SkinItemFactoryException_BadIndex final : public X_SkinItemFactoryException
{
};
// A mesh given back that the item's pool has not lent: the pools stay as they were.
class X_SkinItemFactoryException_MeshNotLent final : public X_SkinItemFactoryException
{
};

class X_SkinItemFactory
{
public:
    // The meshes of one item: lent, free, and the factory objects that took one since their last clean-up.
    struct PoolCounts
    {
        int inUse = 0;
        int free = 0;
        int references = 0;
    };

    // Everything is observed and outlives the factory: the container, and the audio and particle-system service
    // that the skin items it serves play their sounds and effects through.
    X_SkinItemFactory(const X_SharedDBSkinItemContainer* skinItems, X_AudioImplementation* audio,
                      X_ParticleSystemImplementation* particleSystems);
    ~X_SkinItemFactory();
    X_SkinItemFactory(const X_SkinItemFactory&) = delete;
    X_SkinItemFactory& operator=(const X_SkinItemFactory&) = delete;

    // deinit, then joins the shared pools (the first factory creates them, empty).
    void init(const X_SharedDBSkinItemContainer* skinItems, X_AudioImplementation* audio,
              X_ParticleSystemImplementation* particleSystems);
    // Leaves the shared pools; the last factory deletes them with every mesh.
    void deinit();

    // A mesh of the item, owned by the factory and lent until given back. Throws
    // X_SkinItemFactoryException_BadIndex and the keyframe loader's exceptions.
    KF2::KF_ObjectAnimationLODs* getMesh(int skinItemIndex);
    // Back at the origin, unturned, among the free meshes. Throws X_SkinItemFactoryException_MeshNotLent.
    void releaseMesh(int skinItemIndex, KF2::KF_ObjectAnimationLODs* mesh);
    // The end of a level: an item keeps one free mesh while another factory still counts on it and none of its
    // meshes is lent; the other free meshes go.
    void trimPools();
    // "X_SkinItemFactory dump": lent and total meshes per item that has any, and the totals.
    void dump() const;

    PoolCounts getCounts(int skinItemIndex) const;
    const X_SharedDBSkinItemContainer* getSkinItems() const { return m_skinItems; }
    X_AudioImplementation* getAudio() const { return m_audio; }
    X_ParticleSystemImplementation* getParticleSystems() const { return m_particleSystems; }
    bool isInitialised() const { return m_initialised; }

    // Factories made since the program started, and those alive now.
    static int getCreatedCount();
    static int getLiveCount();

private:
    struct Shared;
    static Shared& shared();
    void checkIndex(int skinItemIndex) const;

    const X_SharedDBSkinItemContainer* m_skinItems = nullptr;
    X_AudioImplementation* m_audio = nullptr;
    X_ParticleSystemImplementation* m_particleSystems = nullptr;
    std::vector<bool> m_referenced;
    bool m_initialised = false;
};
