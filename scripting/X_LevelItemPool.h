#pragma once

// Reusable level items, per definition of the shared database: the items in use and the free ones, kept for
// the whole run and shared by every pool instance (each instance marks the definitions it took items of since
// its last trim, and the last instance to go deletes every item). An item made anew for a definition that has
// items already is a copy of the first one in use, sharing its parsed messages. Main thread only.

#include "O_Exception.h"

#include <list>
#include <memory>
#include <vector>

class X_LevelItem;
class X_LevelRuntimeObjectBase;
class X_SharedDBLevelItemContainer;

class X_LevelItemPoolException : public O_Exception
{
};
// A definition index that the shared database's level items do not have.
class X_LevelItemPoolException_BadIndex final : public X_LevelItemPoolException
{
};

class X_LevelItemPool
{
public:
    X_LevelItemPool();
    ~X_LevelItemPool();
    X_LevelItemPool(const X_LevelItemPool&) = delete;
    X_LevelItemPool& operator=(const X_LevelItemPool&) = delete;

    // Sizes the per-definition lists once, for the first instance; the container (observed) outlives the pools.
    void setDefinitions(const X_SharedDBLevelItemContainer* container);
    // An item of definition index in use (X_LevelItemPoolException_BadIndex outside the container's count). A
    // failure to make one leaves nothing behind and passes on.
    X_LevelItem* allocate(int index);
    // Gives the item's object ID back and keeps the item as a free one.
    void release(int index, X_LevelItem* item);
    // Delete free items: trim keeps one of a definition still counted by another instance and not in use;
    // trimUsed keeps one of every definition this instance took items of and that is not in use.
    void trim();
    void trimUsed();
    // Remembers the character (null for none) and parses every definition's lists for it.
    void setActivator(X_LevelRuntimeObjectBase* character);
    // The used and total counts per definition that has items, to the debug dump.
    void dump() const;

    int getUsedCount(int index) const;
    int getFreeCount(int index) const;
    // The number of pool instances that took items of the definition since their last trim.
    int getUseCount(int index) const;
    static int getInstanceCount();

private:
    struct Definition
    {
        std::list<std::unique_ptr<X_LevelItem>> used;
        std::list<std::unique_ptr<X_LevelItem>> free;
        int useCount = 0;
    };
    struct Shared
    {
        const X_SharedDBLevelItemContainer* container = nullptr;
        std::vector<Definition> definitions;
        int instances = 0;
    };
    // Class-wide: every pool hands out from the same lists. Made by the first pool, deleted by the last; a plain
    // pointer, so nothing of it is destroyed at exit behind a pool still alive.
    static Shared*& shared();
    Definition& definition(int index) const;
    void trimFree(Definition& d, std::size_t keep);

    std::vector<bool> m_taken;
    X_LevelRuntimeObjectBase* m_activator = nullptr;
};
