/*
 * Makes a level's items from a container of definitions, tracks the live ones and writes them to
 * and restores them from a memory file. The pool owns the items; m_items maps each live one to the
 * definition index it was allocated under, which must be handed back on release. An item with a
 * valid object ID counts as placed and is found again by name, while one without counts as spawned
 * and is made anew on load. Creation therefore runs from definition name to index, to pool, to
 * room and finally into the map, and the removal methods walk that map.
 */
#include "levelitems/X_LevelItemImplementation.h"

#include "runtime/X_LevelRuntimeRoom.h"
#include "scripting/X_LevelItem.h"
#include "scripting/X_LevelItemMessage.h"
#include "scripting/X_LevelItemPool.h"
#include "shareddb/X_SharedDBLevelItem.h"

#include "O_ChunkVersions.h"
#include "O_MemoryFile.h"
#include "O_String.h"

#include <string_view>
#include <vector>

namespace {

// The smallest stored entry: a string's length.
constexpr unsigned kSmallestEntry = 4;

// One stored entry during load. For a placed item the name is the object's own; for a spawned one
// it is the definition's.
struct StoredItem
{
    std::os name;
    unsigned at = 0; // the item's chunk
};

// The seek is relative, and both positions become signed before the subtraction so that it can go
// backwards: from byte 500 to byte 120 the offset is -380.
void seekTo(O_MemoryFile& file, unsigned position)
{
    file.seek(static_cast<int>(position) - static_cast<int>(file.getPosition()), O_MemoryFile::kSeekCurrent);
}

// Each name with where its item's chunk lies; every chunk is read through once, so that a broken one stops the
// load before anything changed.
std::vector<StoredItem> readItems(O_MemoryFile& file, const char* what, X_LevelRuntimeRoomContainer& rooms)
{
    const unsigned count = file.readCount(kSmallestEntry, what);
    std::vector<StoredItem> items;
    for (unsigned i = 0; i < count; ++i) {
        StoredItem item;
        file >> item.name;
        // Taken after the name and before the check moves the file on, so load can later jump
        // straight to the chunk.
        item.at = file.getPosition();
        X_LevelItem::checkChunk(file, rooms);
        items.push_back(item);
    }
    return items;
}

} // namespace

X_LevelItemImplementation::X_LevelItemImplementation(const X_SharedDBLevelItemContainer* container)
{
    reset();
    init(container);
}

X_LevelItemImplementation::~X_LevelItemImplementation()
{
    deinit();
}

void X_LevelItemImplementation::init(const X_SharedDBLevelItemContainer* container)
{
    // The flag is set before anything that can throw, because deinit does nothing without it. When
    // the constructor is the caller, its failure means the destructor never runs, so the cleanup
    // has to happen here.
    try {
        m_initialised = true;
        m_container = container;
        m_pool = std::make_unique<X_LevelItemPool>();
        m_pool->setDefinitions(container);
    } catch (...) {
        deinit();
        throw;
    }
}

void X_LevelItemImplementation::deinit()
{
    // reset clears the flag, so a second call, such as the destructor's after an explicit deinit,
    // does nothing.
    if (m_initialised) {
        // The pool's items are its own; the live map only observes them.
        m_items.clear();
        m_pool.reset();
        // The class-wide pickup history points into the definitions this service was made with, which may go
        // with it: a later save would otherwise write the names of definitions long freed.
        X_LevelItem::clearPickupHistory();
        reset();
    }
}

void X_LevelItemImplementation::reset()
{
    m_initialised = false;
    m_container = nullptr;
    m_items.clear();
    m_firstRoom = nullptr;
}

// A missing container is reported the same way as an unknown name.
int X_LevelItemImplementation::definitionIndex(const std::os& name) const
{
    int index = -1;
    if (!m_container || !m_container->findIndex(name, index)) {
        O_Exception::raise<X_LevelItemException_MissingLevelItem>(
            "X_LevelItem: Level item \"%s\" not defined in sharedDB", o_printable(name).c_str());
    }
    return index;
}

// The new item is not yet in m_items; the caller enters it under the same index. If placing fails,
// the item is taken out of the level and given back to the pool, so the caller has nothing to
// undo.
X_LevelItem* X_LevelItemImplementation::placeNew(int index, X_LevelRuntimeRoom* room,
                                                 const M_Vector3Template<float>& start,
                                                 const M_Matrix4x3Template<float>& transform)
{
    X_LevelItem* item = m_pool->allocate(index);
    try {
        item->place(room, start, transform);
    } catch (...) {
        item->removeFromLevel();
        m_pool->release(index, item);
        throw;
    }
    return item;
}

void X_LevelItemImplementation::createPlacedItem(const std::os& definitionName, X_LevelRuntimeRoom* room,
                                                 const M_Matrix4x3Template<float>& transform,
                                                 const std::os& placementName)
{
    const int index = definitionIndex(definitionName);
    X_LevelItem* item = placeNew(index, room, transform.t, transform);
    // The object ID makes this a placed item: removeLostItems and removeSpawnedItems leave it
    // alone, and save stores it under its object name.
    item->assignObjectID(placementName);
    m_items[item] = index;
}

// Looks the definition up without making an item; an unknown name raises the same exception as in
// createLevelItem.
const X_SharedDBLevelItem*
X_LevelItemImplementation::checkCreateLevelItem(const X_LevelItemMessage_CreateLevelItem& message)
{
    return m_container->getItem(definitionIndex(message.getLevelItemName()));
}

void X_LevelItemImplementation::createLevelItem(const X_LevelItemMessage_CreateLevelItem& message,
                                                X_LevelRuntimeRoom* room, const M_Vector3Template<float>& position,
                                                const M_Matrix4x3Template<float>& transform)
{
    const int index = definitionIndex(message.getLevelItemName());
    X_LevelItem* item = placeNew(index, room, position, transform);
    // No object ID is assigned here, which is what makes the item count as spawned.
    m_items[item] = index;
}

void X_LevelItemImplementation::removeLostItems()
{
    for (auto it = m_items.begin(); it != m_items.end();) {
        X_LevelItem* item = it->first;
        // A placed item that is in no room stays in the map, so that findPlacedItem and save still
        // reach it.
        if (!item->isInRoom() && !item->getObjectID()->isValid()) {
            m_pool->release(it->second, item);
            it = m_items.erase(it);
        } else {
            ++it;
        }
    }
}

void X_LevelItemImplementation::removeSpawnedItems()
{
    for (auto it = m_items.begin(); it != m_items.end();) {
        X_LevelItem* item = it->first;
        if (!item->getObjectID()->isValid()) {
            item->removeFromLevel();
            m_pool->release(it->second, item);
            it = m_items.erase(it);
        } else {
            ++it;
        }
    }
}

void X_LevelItemImplementation::releaseAll()
{
    for (const auto& [item, index] : m_items) {
        item->removeFromLevel();
        m_pool->release(index, item);
    }
    m_pool->setActivator(nullptr);
    // Cleared only after the loop, as erasing inside it would invalidate the iteration. The pool
    // itself stays, so new items can still be made.
    m_items.clear();
}

void X_LevelItemImplementation::setActivator(X_LevelRuntimeObjectBase* character)
{
    m_pool->setActivator(character);
}

void X_LevelItemImplementation::trimAllPools()
{
    m_pool->trim();
}

void X_LevelItemImplementation::trimPools()
{
    m_pool->trimUsed();
}

void X_LevelItemImplementation::dump()
{
    m_pool->dump();
}

// Spawned items are never matched. If names repeat, the first in map order wins; null means no
// match, and load then skips the stored entry.
X_LevelItem* X_LevelItemImplementation::findPlacedItem(const std::os& name) const
{
    for (const auto& [item, index] : m_items) {
        if (item->getObjectID()->isValid() && o_striequal(item->getObjectName(), name)) {
            return item;
        }
    }
    return nullptr;
}

// The order must match what load reads. Two placed items, one spawned and no pick-ups give: 2,
// name, chunk, name, chunk, 1, definition name, chunk, 0. Items are sorted into two lists first
// because each count precedes its entries.
void X_LevelItemImplementation::save(O_MemoryFile& file)
{
    std::vector<X_LevelItem*> placed;
    std::vector<X_LevelItem*> spawned;
    for (const auto& [item, index] : m_items) {
        (item->getObjectID()->isValid() ? placed : spawned).push_back(item);
    }
    file.createChunk(kChunk, kChunkVersion);
    file << static_cast<int>(placed.size());
    for (X_LevelItem* item : placed) {
        file << item->getObjectName();
        item->save(file);
    }
    file << static_cast<int>(spawned.size());
    for (X_LevelItem* item : spawned) {
        file << item->getDefinitionName();
        item->save(file);
    }
    const std::set<const X_SharedDBLevelItem*>& history = X_LevelItem::getPickedUpDefinitions();
    file << static_cast<int>(history.size());
    for (const X_SharedDBLevelItem* definition : history) {
        file << definition->getName();
    }
    file.closeChunk();
}

void X_LevelItemImplementation::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms)
{
    // Remembered before the chunk is opened, so that the error message gives its start.
    const unsigned at = file.getPosition();
    // Another layout read as this one would put wrong items in the level without a word.
    const unsigned version = O_ChunkVersions::only(kChunkVersion)
                                 .open<O_MemoryFileException_WrongChunk>(file, kChunk, "level-item service chunk");
    try {
        // A placed item the level no longer has, a spawned one or a pick-up of a definition the database no longer
        // has, is stepped over: the names are found below, or not.
        const std::vector<StoredItem> placed = readItems(file, "placed level items", rooms);
        const std::vector<StoredItem> spawned = readItems(file, "spawned level items", rooms);
        const unsigned historyCount = file.readCount(kSmallestEntry, "picked-up level items");
        std::vector<std::os> history(historyCount);
        for (std::os& name : history) {
            file >> name;
        }
        // The item loads below jump about in the file, so the position behind the last name is
        // kept for returning to.
        const unsigned end = file.getPosition();

        // The stored spawned items' objects first: making one (its mesh loads) may fail, and then nothing has
        // changed yet.
        struct Restored
        {
            X_LevelItem* item;
            int index;
            unsigned at;
        };
        std::vector<Restored> restored;
        // With the room reserved, push_back cannot fail for lack of memory after allocate has
        // handed out an item, which would leave that item out of the list released below.
        restored.reserve(spawned.size());
        try {
            for (const StoredItem& stored : spawned) {
                int index = -1;
                if (m_container->findIndex(stored.name, index)) {
                    restored.push_back({m_pool->allocate(index), index, stored.at});
                }
            }
        } catch (...) {
            for (const Restored& r : restored) {
                m_pool->release(r.index, r.item);
            }
            throw;
        }

        // The restored items have no object ID either and escape this removal only because they
        // are not in m_items yet. Entering them earlier would release them here.
        removeSpawnedItems();
        // Placed items of the level that the file does not name keep their present state.
        for (const StoredItem& stored : placed) {
            if (X_LevelItem* item = findPlacedItem(stored.name)) {
                seekTo(file, stored.at);
                item->load(file, rooms);
            }
        }
        // Every chunk was read through once already, so these loads read what was proved whole.
        for (const Restored& r : restored) {
            seekTo(file, r.at);
            r.item->load(file, rooms);
            m_items[r.item] = r.index;
        }
        X_LevelItem::clearPickupHistory();
        for (const std::os& name : history) {
            if (const X_SharedDBLevelItem* definition = m_container->find(name)) {
                X_LevelItem::addPickedUpDefinition(definition);
            }
        }
        seekTo(file, end);
        file.skipChunk();
    } catch (O_MemoryFileException* e) {
        // Only file exceptions are wrapped with the chunk's place and version; an exception of
        // another type, say from allocate, passes through unchanged.
        O_Exception::raiseWrapping<O_MemoryFileException_WrongChunk>(
            *e, "%s: level-item service chunk at byte %u, version %u, cannot be read: %s", file.getFilename(), at,
            version, e->getErrorMessage());
    }
}
