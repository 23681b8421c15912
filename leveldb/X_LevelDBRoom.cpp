/*
 * Reads and writes a room as lists of keys, and turns those keys into pointers to records held in
 * the level's containers. Reading takes in the keys and the name, looks the keys up, and then
 * reads the properties object. Writing uses the keys, the name and the properties, so the pointers
 * never reach the file. The key lists and the pointer lists match position by position once
 * resolved. The getFirst and getNext pairs walk the pointer lists with cursors kept in the room
 * itself.
 */
#include "leveldb/X_LevelDBRoom.h"

#include "leveldb/X_LevelDBCharacter.h"
#include "leveldb/X_LevelDBDynamicMesh.h"
#include "leveldb/X_LevelDBExit.h"
#include "leveldb/X_LevelDBFSM.h"
#include "leveldb/X_LevelDBLevel.h"
#include "leveldb/X_LevelDBLevelItem.h"
#include "leveldb/X_LevelDBStartpoint.h"
#include "leveldb/X_LevelDBStaticLight.h"
#include "leveldb/X_LevelDBStaticMesh.h"
#include "leveldb/X_LevelDBStaticPointLight.h"
#include "leveldb/X_LevelDBTrigger.h"

#include "O_MemoryFile.h"
#include "O_String.h"
#include "O_System.h"

#include <type_traits>

namespace {
// A null result stands for an empty list and for a first key that was not found alike.
template <class R> R* firstOf(const std::vector<R*>& list, std::size_t& cursor)
{
    cursor = 0;
    return list.empty() ? nullptr : list[0];
}

// The cursor stops at the list's size, so calls past the end keep returning null. With two records
// the cursor goes 0, 1, 2: the first call returns list[1], the second null, and later calls leave
// it at 2.
template <class R> R* nextOf(const std::vector<R*>& list, std::size_t& cursor)
{
    if (cursor < list.size()) {
        ++cursor;
    }
    return cursor < list.size() ? list[cursor] : nullptr;
}

void readIndexList(O_MemoryFile& f, std::ov<int>& list, const char* what)
{
    f.readTag(O_MemoryFile::kTagList);
    const int count = X_LevelDBFileCheck::readCount(f, 4, "room", what);
    // The cast would turn a negative count into a huge size, so the count has to be checked before
    // it gets here.
    list.resize(static_cast<std::size_t>(count));
    for (int& key : list) {
        f >> key;
    }
}

void writeIndexList(O_MemoryFile& f, const std::ov<int>& list)
{
    f.writeTag(O_MemoryFile::kTagList);
    f << static_cast<int>(list.size());
    for (const int key : list) {
        f << key;
    }
}

// Unresolved keys are no error, but a misspelt name would otherwise vanish without a trace.
template <class Container, class Key, class R>
void resolveList(const X_LevelDBRoom& room, const Container* container, const std::ov<Key>& keys,
                 std::vector<R*>& records, const char* what)
{
    // Dropping the old pointers first lets a room be resolved again without its lists growing.
    records.clear();
    records.reserve(keys.size());
    for (const Key& key : keys) {
        // Without a container every key counts as not found, and each one is reported.
        R* record = container ? container->find(key) : nullptr;
        if (!record) {
            // Chosen at compile time, since an int key fits %d while a name must first become a
            // character pointer for %s.
            if constexpr (std::is_same_v<Key, int>) {
                Sys.verbose("X_LevelDBRoom '%s': %s %d not found\n", o_printable(room.getName()).c_str(), what, key);
            } else {
                Sys.verbose("X_LevelDBRoom '%s': %s '%s' not found\n", o_printable(room.getName()).c_str(), what,
                            o_printable(key).c_str());
            }
        }
        // Null is stored too, to keep positions aligned with the keys: if the second of three keys
        // is missing, the list holds record, null, record. The exit listing in dump relies on
        // this.
        records.push_back(record);
    }
}

void dumpNames(const char* head, const std::ov<std::os>& names)
{
    Sys.verbose("%s", head);
    for (const std::os& name : names) {
        Sys.verbose("        %s\n", o_printable(name).c_str());
    }
}

void dumpIndices(const char* head, const std::ov<int>& keys)
{
    Sys.verbose("%s", head);
    for (const int key : keys) {
        Sys.verbose("        %d\n", key);
    }
}
} // namespace

void X_LevelDBRoomProperties::read(O_MemoryFile& f)
{
    f >> m_value;
}

void X_LevelDBRoomProperties::write(O_MemoryFile& f)
{
    f << m_value;
}

X_LevelDBRoom::X_LevelDBRoom()
{
    // The properties exist from construction on, which is why read, load, write and save use the
    // pointer without a check. A call made from a constructor reaches this class's
    // createProperties, not one in a derived class.
    replaceProperties();
}

X_LevelDBRoom::~X_LevelDBRoom()
{
    // By now any derived part is gone, so this runs this class's own deleteProperties.
    deleteProperties(m_properties);
    m_properties = nullptr;
}

X_LevelDBRoomProperties* X_LevelDBRoom::createProperties()
{
    return new X_LevelDBRoomProperties();
}

void X_LevelDBRoom::deleteProperties(X_LevelDBRoomProperties* properties)
{
    delete properties;
}

void X_LevelDBRoom::replaceProperties()
{
    if (m_properties) {
        deleteProperties(m_properties);
        // Cleared before the new object is made: if createProperties throws, the destructor finds
        // null instead of deleting the old object twice.
        m_properties = nullptr;
    }
    m_properties = createProperties();
}

// The order here is the file layout, and write and save must repeat it exactly. The two int lists
// go through readIndexList, which expects a tag before the count.
void X_LevelDBRoom::readKeys(O_MemoryFile& f)
{
    readIndexList(f, m_staticMeshKeys, "static-mesh index");
    f >> m_staticLightKeys >> m_exitKeys >> m_startpointKeys >> m_fsmKeys >> m_characterKeys >> m_triggerKeys >>
        m_dynamicMeshKeys >> m_levelItemKeys;
    readIndexList(f, m_pointLightKeys, "point-light index");
    f >> m_name;
}

// Finds only what the containers hold at this moment, so they must be filled first. The pointers
// last until a container is read again or cleared; after that the room must be resolved anew.
void X_LevelDBRoom::resolve()
{
    X_LevelDBLevel* level = getLevel();
    // A room without a level gets null for each container, which leaves its lists full of nulls
    // rather than failing.
    auto container = [level](auto getter) { return level ? (level->*getter)() : nullptr; };
    resolveList(*this, container(&X_LevelDBLevel::getStaticMeshContainer), m_staticMeshKeys, m_staticMeshes,
                "static mesh");
    resolveList(*this, container(&X_LevelDBLevel::getStaticLightContainer), m_staticLightKeys, m_staticLights,
                "static light");
    resolveList(*this, container(&X_LevelDBLevel::getExitContainer), m_exitKeys, m_exits, "exit");
    resolveList(*this, container(&X_LevelDBLevel::getStartpointContainer), m_startpointKeys, m_startpoints,
                "start point");
    resolveList(*this, container(&X_LevelDBLevel::getFSMContainer), m_fsmKeys, m_fsms, "FSM");
    resolveList(*this, container(&X_LevelDBLevel::getCharacterContainer), m_characterKeys, m_characters, "character");
    resolveList(*this, container(&X_LevelDBLevel::getTriggerContainer), m_triggerKeys, m_triggers, "trigger");
    resolveList(*this, container(&X_LevelDBLevel::getDynamicMeshContainer), m_dynamicMeshKeys, m_dynamicMeshes,
                "dynamic mesh");
    resolveList(*this, container(&X_LevelDBLevel::getLevelItemContainer), m_levelItemKeys, m_levelItems, "level item");
    resolveList(*this, container(&X_LevelDBLevel::getStaticPointLightContainer), m_pointLightKeys, m_pointLights,
                "point light");
    // Cursors start at the end, so a getNext call before getFirst returns null instead of the
    // second record.
    m_staticMeshCursor = m_staticMeshes.size();
    m_exitCursor = m_exits.size();
    m_startpointCursor = m_startpoints.size();
    m_characterCursor = m_characters.size();
}

void X_LevelDBRoom::read(O_MemoryFile& f)
{
    readKeys(f);
    // Resolving takes no bytes from the file, so the properties still follow directly after the
    // name.
    resolve();
    m_properties->read(f);
}

void X_LevelDBRoom::load(O_MemoryFile& f)
{
    readKeys(f);
    resolve();
    m_properties->load(f);
}

// Keys that were not found are written back unchanged, so a missing record does not cost the room
// its reference.
void X_LevelDBRoom::write(O_MemoryFile& f)
{
    writeIndexList(f, m_staticMeshKeys);
    f << m_staticLightKeys << m_exitKeys << m_startpointKeys << m_fsmKeys << m_characterKeys << m_triggerKeys
      << m_dynamicMeshKeys << m_levelItemKeys;
    writeIndexList(f, m_pointLightKeys);
    f << m_name;
    m_properties->write(f);
}

// Same layout as write up to the name; only the call on the properties differs.
void X_LevelDBRoom::save(O_MemoryFile& f)
{
    writeIndexList(f, m_staticMeshKeys);
    f << m_staticLightKeys << m_exitKeys << m_startpointKeys << m_fsmKeys << m_characterKeys << m_triggerKeys
      << m_dynamicMeshKeys << m_levelItemKeys;
    writeIndexList(f, m_pointLightKeys);
    f << m_name;
    m_properties->save(f);
}

void X_LevelDBRoom::dump()
{
    dumpIndices("\n      Meshes\n      ------\n", m_staticMeshKeys);
    dumpNames("\n      Lights\n      ------\n", m_staticLightKeys);
    dumpNames("\n      Startpoints\n      ------\n", m_startpointKeys);
    dumpNames("\n      FSMs\n      ------\n", m_fsmKeys);
    dumpNames("\n      Characters\n      ------\n", m_characterKeys);
    dumpNames("\n      Triggers\n      ------\n", m_triggerKeys);
    dumpNames("\n      Dynamic meshes\n      ------\n", m_dynamicMeshKeys);
    dumpNames("\n      Level items\n      ------\n", m_levelItemKeys);
    dumpIndices("\n      Pointlights\n      ------\n", m_pointLightKeys);

    Sys.verbose("\n      Exits\n      -----\n");
    const X_LevelDBLevel* level = getLevel();
    for (std::size_t i = 0; i < m_exitKeys.size(); ++i) {
        // The pointer list can be shorter than the key list if the room has not been resolved
        // since its keys were read.
        const X_LevelDBExit* exit = i < m_exits.size() ? m_exits[i] : nullptr;
        const std::os* pairedKey = nullptr;
        const int* roomKey = nullptr;
        if (exit && level) {
            // An exit gives its partner and destination as pointers, so their keys are found by
            // searching the containers for the record. A pointer held by no entry yields null.
            pairedKey = level->getExitContainer()->findKeyOf(exit->getPairedExit());
            roomKey = level->getRoomContainer()->findKeyOf(exit->getDestinationRoom());
        }
        // An exit that was not found prints an empty partner name and room -1. The temporary
        // strings live until the call returns, so their c_str pointers stay valid throughout it.
        Sys.verbose("        %s -> %s in room %d\n", o_printable(m_exitKeys[i]).c_str(),
                    o_printable(pairedKey ? *pairedKey : std::os()).c_str(), roomKey ? *roomKey : -1);
    }
}

X_LevelDBStaticMesh* X_LevelDBRoom::getFirstStaticMesh()
{
    return firstOf(m_staticMeshes, m_staticMeshCursor);
}

X_LevelDBStaticMesh* X_LevelDBRoom::getNextStaticMesh()
{
    return nextOf(m_staticMeshes, m_staticMeshCursor);
}

X_LevelDBExit* X_LevelDBRoom::getFirstExit()
{
    return firstOf(m_exits, m_exitCursor);
}

X_LevelDBExit* X_LevelDBRoom::getNextExit()
{
    return nextOf(m_exits, m_exitCursor);
}

X_LevelDBStartpoint* X_LevelDBRoom::getFirstStartpoint()
{
    return firstOf(m_startpoints, m_startpointCursor);
}

X_LevelDBStartpoint* X_LevelDBRoom::getNextStartpoint()
{
    return nextOf(m_startpoints, m_startpointCursor);
}

// Characters have their own cursor, so this walk may run inside one over exits or start points,
// but a second character walk inside the first would move the first one's position.
X_LevelDBCharacter* X_LevelDBRoom::getFirstCharacter()
{
    return firstOf(m_characters, m_characterCursor);
}

X_LevelDBCharacter* X_LevelDBRoom::getNextCharacter()
{
    return nextOf(m_characters, m_characterCursor);
}
