#pragma once

// The skin-item factory of the game world: the meshes of the items characters wear, pooled per item for the whole
// run and trimmed back at the end of every level. It loads no mesh yet, so every pool is empty; what exists is the
// life of the service as the game-mode base drives it, with counts of its constructions and trims. Main thread
// only.

class X_SharedDBSkinItemContainer;

class X_SkinItemFactory
{
public:
    // The container is observed and outlives the factory.
    explicit X_SkinItemFactory(const X_SharedDBSkinItemContainer* skinItems);
    virtual ~X_SkinItemFactory();
    X_SkinItemFactory(const X_SkinItemFactory&) = delete;
    X_SkinItemFactory& operator=(const X_SkinItemFactory&) = delete;

    // The end of a level: the free meshes beyond what the next level may want are deleted.
    void trimPools();
    // "X_SkinItemFactory dump" with its pools and their totals, through the debug dump printer.
    virtual void dump();

    const X_SharedDBSkinItemContainer* getSkinItems() const { return m_skinItems; }
    int getTrimCount() const { return m_trims; }

    // Factories made since the program started, and those alive now.
    static int getCreatedCount();
    static int getLiveCount();

private:
    const X_SharedDBSkinItemContainer* m_skinItems;
    int m_trims = 0;
};
