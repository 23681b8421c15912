#pragma once

// The character factory of the game world: the skinned meshes of the characters, pooled per skin for the whole
// run and trimmed back at the end of every level. It loads no mesh yet, so every pool is empty; what exists is the
// life of the service as the game-mode base drives it, with counts of its constructions and trims. Main thread
// only.

class X_SharedDBSkeletonContainer;
class X_SharedDBSkinContainer;

class X_CharacterFactory
{
public:
    // The containers are observed and outlive the factory.
    X_CharacterFactory(const X_SharedDBSkeletonContainer* skeletons, const X_SharedDBSkinContainer* skins);
    virtual ~X_CharacterFactory();
    X_CharacterFactory(const X_CharacterFactory&) = delete;
    X_CharacterFactory& operator=(const X_CharacterFactory&) = delete;

    // The end of a level: the meshes the level lent are returned and the unused ones freed.
    void trimPools();
    // "X_CharacterFactory dump" with its pools and their totals, through the debug dump printer.
    virtual void dump();

    const X_SharedDBSkeletonContainer* getSkeletons() const { return m_skeletons; }
    const X_SharedDBSkinContainer* getSkins() const { return m_skins; }
    int getTrimCount() const { return m_trims; }

    // Factories made since the program started, and those alive now.
    static int getCreatedCount();
    static int getLiveCount();

private:
    const X_SharedDBSkeletonContainer* m_skeletons;
    const X_SharedDBSkinContainer* m_skins;
    int m_trims = 0;
};
