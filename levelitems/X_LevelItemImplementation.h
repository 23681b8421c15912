#pragma once

// The level-item service of the game: it owns the pool of level items and the map of live ones, makes the items
// a level places (named by their placement) and those LI_CreateLevelItem asks for (unnamed), gives back the
// spawned items that left the rooms, releases everything at level end, and writes and reads the live items and
// the pickup history in save games. Created once with the game mode. Main thread only.

#include "weapons/X_LevelItemInterface.h"

#include <map>
#include <memory>

class X_LevelItem;
class X_LevelItemPool;
class X_SharedDBLevelItemContainer;

class X_LevelItemImplementation final : public X_LevelItemInterface
{
public:
    static constexpr unsigned kChunk = 0;
    static constexpr unsigned kChunkVersion = 1;

    // The container (observed) outlives the service.
    explicit X_LevelItemImplementation(const X_SharedDBLevelItemContainer* container);
    ~X_LevelItemImplementation() override;
    X_LevelItemImplementation(const X_LevelItemImplementation&) = delete;
    X_LevelItemImplementation& operator=(const X_LevelItemImplementation&) = delete;

    void init(const X_SharedDBLevelItemContainer* container);
    // Also empties the class-wide pickup history, which names the container's definitions.
    void deinit();

    // Chunk 0, version 1. load refuses another version with O_MemoryFileException_WrongChunk and reads the whole
    // chunk, every item chunk included, before it changes anything: spawned items are replaced, placed items
    // take their stored state by name, the pickup history is replaced; names the level or the database lacks
    // are skipped.
    void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms) override;
    void save(O_MemoryFile& file) override;
    void setFirstRoom(X_LevelRuntimeRoom* room) override { m_firstRoom = room; }
    void releaseAll() override;
    void removeLostItems() override;
    void setActivator(X_LevelRuntimeObjectBase* character) override;
    void trimAllPools() override;
    void trimPools() override;
    void createPlacedItem(const std::os& definitionName, X_LevelRuntimeRoom* room,
                          const M_Matrix4x3Template<float>& transform, const std::os& placementName) override;
    const X_SharedDBLevelItem* checkCreateLevelItem(const X_LevelItemMessage_CreateLevelItem& message) override;
    void createLevelItem(const X_LevelItemMessage_CreateLevelItem& message, X_LevelRuntimeRoom* room,
                         const M_Vector3Template<float>& position,
                         const M_Matrix4x3Template<float>& transform) override;
    void dump() override;

    // The first live item, in map order, whose object name is name (letter case ignored); null when none.
    X_LevelItem* findPlacedItem(const std::os& name) const;
    // Every live item without an object ID leaves the level and goes back to the pool.
    void removeSpawnedItems();

    const std::map<X_LevelItem*, int>& getLiveItems() const { return m_items; }
    X_LevelItemPool* getPool() const { return m_pool.get(); }
    X_LevelRuntimeRoom* getFirstRoom() const { return m_firstRoom; }

private:
    void reset();
    // The definition's index; throws X_LevelItemException_MissingLevelItem.
    int definitionIndex(const std::os& name) const;
    // An item of the definition from the pool, put in the level; given back when the placement fails.
    X_LevelItem* placeNew(int index, X_LevelRuntimeRoom* room, const M_Vector3Template<float>& start,
                          const M_Matrix4x3Template<float>& transform);

    const X_SharedDBLevelItemContainer* m_container = nullptr;
    std::unique_ptr<X_LevelItemPool> m_pool;
    std::map<X_LevelItem*, int> m_items;
    X_LevelRuntimeRoom* m_firstRoom = nullptr;
    bool m_initialised = false;
};
