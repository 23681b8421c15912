#pragma once

// A level item placement: one item of the shared database's level items at a point of a room.

#include "leveldb/X_LevelDBLevelObject.h"
#include "leveldb/X_LevelDBObjectContainer.h"

class X_LevelDBLevelItem : public X_LevelDBLevelObject
{
public:
    static constexpr unsigned kMinimumFileSize = X_LevelDBLevelObject::kMinimumFileSize + 4;

    X_LevelDBLevelItem() = default;

    void read(O_MemoryFile& f) override;
    void write(O_MemoryFile& f) override;

    const std::os& getItemName() const { return m_itemName; }

private:
    std::os m_itemName;
};

// After reading, every item name is looked up (regardless of letter case) in the shared database's level
// items; the first missing one in key order stops the load with X_LevelDBException_InvalidLevelItem.
class X_LevelDBLevelItemContainer
    : public X_LevelDBLevelRecordContainer<X_LevelDBNamedObjectContainer<X_LevelDBLevelItem>, X_LevelDBLevelItem>
{
public:
    explicit X_LevelDBLevelItemContainer(X_LevelDBLevel* level)
        : X_LevelDBLevelRecordContainer("X_LevelDBLevelItemContainer", level)
    {}

    void read(O_MemoryFile& f) override;
    void load(O_MemoryFile& f) override;

private:
    void checkItems(const O_MemoryFile& f) const;
};
