#pragma once

// The character factory of the game world: the skinned meshes of the characters, lent per skin. The pools are
// shared by every factory object and kept for the whole run: a request takes a free mesh, clones one already
// loaded, or loads the skin with its skeleton when it has none, and dresses the mesh in one of the skin's texture
// sets. The end of every level deletes the meshes of the skins no factory counts on any more, and the skeletons.
// Main thread only.

#include "O_Exception.h"

#include <cstdint>
#include <vector>

class X_SharedDBSkeletonContainer;
class X_SharedDBSkinContainer;

namespace KF2 {
class KF_VertexAnimationLODs;
}

class X_CharacterFactoryException : public O_Exception
{
};
// "Skeleton \"%s\" not found from the database".
class X_CharacterFactoryException_SkeletonNotFound final : public X_CharacterFactoryException
{
};
// A skin index outside the skin container.
class X_CharacterFactoryException_BadIndex final : public X_CharacterFactoryException
{
};
// A mesh given back that the skin's pool has not lent, or a clean-up that would delete a mesh still lent: the
// pools stay as they were.
class X_CharacterFactoryException_MeshNotLent final : public X_CharacterFactoryException
{
};
class X_CharacterFactoryException_MeshStillLent final : public X_CharacterFactoryException
{
};

class X_CharacterFactory
{
public:
    // The meshes of one skin: lent, free, and the factory objects that took one since their last clean-up.
    struct PoolCounts
    {
        int inUse = 0;
        int free = 0;
        int references = 0;
    };

    // The containers are observed and outlive the factory.
    X_CharacterFactory(const X_SharedDBSkeletonContainer* skeletons, const X_SharedDBSkinContainer* skins);
    ~X_CharacterFactory();
    X_CharacterFactory(const X_CharacterFactory&) = delete;
    X_CharacterFactory& operator=(const X_CharacterFactory&) = delete;

    // deinit, then joins the shared pools (the first factory creates them, empty).
    void init(const X_SharedDBSkeletonContainer* skeletons, const X_SharedDBSkinContainer* skins);
    // Leaves the shared pools; the last factory deletes them with every mesh, skeleton and texture set.
    void deinit();

    // A mesh of the skin in texture set min(textureSet, sets - 1), at the identity, owned by the factory and lent
    // until given back. Throws X_CharacterFactoryException_BadIndex, _SkeletonNotFound and the keyframe loader's
    // exceptions (a failed load leaves the skin without meshes and texture sets).
    KF2::KF_VertexAnimationLODs* getMesh(int skinIndex, std::uint32_t textureSet);
    // Throws X_CharacterFactoryException_MeshNotLent.
    void releaseMesh(int skinIndex, KF2::KF_VertexAnimationLODs* mesh);
    bool isSkinInUse(int skinIndex) const;
    // Whether the skin's skeleton is loaded now; throws _SkeletonNotFound when the database lacks it.
    bool isSkeletonLoaded(int skinIndex) const;
    // The skin's texture sets plus its own materials.
    int getTextureSetCount(int skinIndex) const;
    // The texture set of a new character: 0 for a skin of one set; else drawn at random for a skin that asks
    // for it, or the skin's sets in turn. With two or more sets it draws one random number either way.
    int chooseTextureSet(int skinIndex);
    // The material sets built for the skin (its own materials, then one per texture set); 0 before its first
    // mesh.
    int getMaterialSetCount(int skinIndex) const;

    // The end of a level: for every skin this factory lent since the last clean-up, its free meshes go, and when
    // no factory counts on it any more it must have none lent (else _MeshStillLent, nothing changed); then the
    // skeletons go, loaded again on demand.
    void trimPools();
    // "X_CharacterFactory dump": lent and total meshes per skin that has any, and the totals.
    void dump() const;

    PoolCounts getCounts(int skinIndex) const;
    const X_SharedDBSkeletonContainer* getSkeletons() const { return m_skeletons; }
    const X_SharedDBSkinContainer* getSkins() const { return m_skins; }
    bool isInitialised() const { return m_initialised; }

    // Factories made since the program started, and those alive now.
    static int getCreatedCount();
    static int getLiveCount();

private:
    struct Shared;
    static Shared& shared();
    void checkIndex(int skinIndex) const;
    int findSkeleton(int skinIndex) const;
    void load(KF2::KF_VertexAnimationLODs& mesh, int skinIndex);

    bool m_initialised = false;
    const X_SharedDBSkeletonContainer* m_skeletons = nullptr;
    const X_SharedDBSkinContainer* m_skins = nullptr;
    std::vector<int> m_nextTextureSet;
    std::vector<bool> m_referenced;
};
