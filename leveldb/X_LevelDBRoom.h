#pragma once

// A room of the level: its name, the static meshes of its geometry and the lists of what lies in it. The
// file lists these by key; the room resolves each key while it reads, which works because rooms are the last
// container of the level file. The runtime rooms are built from these records.

#include "leveldb/X_LevelDBObjectContainer.h"

#include "O_String.h"

#include <cstddef>
#include <vector>

class X_LevelDBCharacter;
class X_LevelDBDynamicMesh;
class X_LevelDBExit;
class X_LevelDBFSM;
class X_LevelDBLevelItem;
class X_LevelDBStartpoint;
class X_LevelDBStaticLight;
class X_LevelDBStaticMesh;
class X_LevelDBStaticPointLight;
class X_LevelDBTrigger;

class X_LevelDBRoomProperties : public X_LevelDBObjectBase
{
public:
    X_LevelDBRoomProperties() = default;

    void read(O_MemoryFile& f) override;
    void write(O_MemoryFile& f) override;

    // Read by the AI movement network calculation.
    float getValue() const { return m_value; }

private:
    float m_value = 1.0f;
};

class X_LevelDBRoom : public X_LevelDBObjectBase, public X_LevelDBLevelPointerImplementation
{
public:
    // ten empty lists, the name and the properties float
    static constexpr unsigned kMinimumFileSize = 10 * 8 + 4 + 4;

    X_LevelDBRoom();
    ~X_LevelDBRoom() override;

    void read(O_MemoryFile& f) override;
    void write(O_MemoryFile& f) override;
    void load(O_MemoryFile& f) override;
    void save(O_MemoryFile& f) override;
    // The room's lists; the level prints the header line.
    void dump() override;

    // first/next walk one cursor per list and answer null at the end, and also for a key that was not found,
    // which ends a caller's loop early; the list getters below see every entry.
    X_LevelDBStaticMesh* getFirstStaticMesh();
    X_LevelDBStaticMesh* getNextStaticMesh();
    X_LevelDBExit* getFirstExit();
    X_LevelDBExit* getNextExit();
    X_LevelDBStartpoint* getFirstStartpoint();
    X_LevelDBStartpoint* getNextStartpoint();
    X_LevelDBCharacter* getFirstCharacter();
    X_LevelDBCharacter* getNextCharacter();

    // The resolved lists in file order; an entry is null where its key was not found.
    const std::vector<X_LevelDBStaticMesh*>& getStaticMeshes() const { return m_staticMeshes; }
    const std::vector<X_LevelDBStaticLight*>& getStaticLights() const { return m_staticLights; }
    const std::vector<X_LevelDBExit*>& getExits() const { return m_exits; }
    const std::vector<X_LevelDBStartpoint*>& getStartpoints() const { return m_startpoints; }
    const std::vector<X_LevelDBFSM*>& getFSMs() const { return m_fsms; }
    const std::vector<X_LevelDBCharacter*>& getCharacters() const { return m_characters; }
    const std::vector<X_LevelDBTrigger*>& getTriggers() const { return m_triggers; }
    const std::vector<X_LevelDBDynamicMesh*>& getDynamicMeshes() const { return m_dynamicMeshes; }
    const std::vector<X_LevelDBLevelItem*>& getLevelItems() const { return m_levelItems; }
    const std::vector<X_LevelDBStaticPointLight*>& getStaticPointLights() const { return m_pointLights; }

    // The key lists as read, unresolved keys included.
    const std::ov<int>& getStaticMeshKeys() const { return m_staticMeshKeys; }
    const std::ov<std::os>& getExitKeys() const { return m_exitKeys; }

    const std::os& getName() const { return m_name; }
    X_LevelDBRoomProperties* getProperties() const { return m_properties; }

protected:
    virtual X_LevelDBRoomProperties* createProperties(); // caller owns the result
    virtual void deleteProperties(X_LevelDBRoomProperties* properties);
    // Replaces the properties with a new one from createProperties; a derived room calls it again in its
    // own constructor so that its own factory takes effect.
    void replaceProperties();

private:
    void readKeys(O_MemoryFile& f);
    void resolve();

    std::vector<X_LevelDBStaticMesh*> m_staticMeshes;
    std::vector<X_LevelDBStaticLight*> m_staticLights;
    std::vector<X_LevelDBExit*> m_exits;
    std::vector<X_LevelDBStartpoint*> m_startpoints;
    std::vector<X_LevelDBFSM*> m_fsms;
    std::vector<X_LevelDBCharacter*> m_characters;
    std::vector<X_LevelDBTrigger*> m_triggers;
    std::vector<X_LevelDBDynamicMesh*> m_dynamicMeshes;
    std::vector<X_LevelDBLevelItem*> m_levelItems;
    std::vector<X_LevelDBStaticPointLight*> m_pointLights;

    std::ov<int> m_staticMeshKeys;
    std::ov<std::os> m_staticLightKeys;
    std::ov<std::os> m_exitKeys;
    std::ov<std::os> m_startpointKeys;
    std::ov<std::os> m_fsmKeys;
    std::ov<std::os> m_characterKeys;
    std::ov<std::os> m_triggerKeys;
    std::ov<std::os> m_dynamicMeshKeys;
    std::ov<std::os> m_levelItemKeys;
    std::ov<int> m_pointLightKeys;

    std::os m_name;

    // Positions in the walked lists; each starts at its list's end.
    std::size_t m_staticMeshCursor = 0;
    std::size_t m_exitCursor = 0;
    std::size_t m_startpointCursor = 0;
    std::size_t m_characterCursor = 0;

    X_LevelDBRoomProperties* m_properties = nullptr; // owned, through createProperties/deleteProperties
};

class X_LevelDBRoomContainer
    : public X_LevelDBLevelRecordContainer<X_LevelDBIndexedObjectContainer<X_LevelDBRoom>, X_LevelDBRoom>
{
public:
    explicit X_LevelDBRoomContainer(X_LevelDBLevel* level)
        : X_LevelDBLevelRecordContainer("X_LevelDBRoomContainer", level)
    {}
};
