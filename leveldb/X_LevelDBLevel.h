#pragma once

// The level database of one level: the thirteen containers of its records, the shared content database they
// are checked against (may be null: then nothing is checked), the top of the level file, the link pass that
// turns keys into pointers, and the debug dump. The importer derives from it and replaces the containers by
// their import forms through the factories.

#include "leveldb/X_LevelDBBSP.h"
#include "leveldb/X_LevelDBObjectBase.h"

class X_LevelDBCharacterContainer;
class X_LevelDBDynamicMeshContainer;
class X_LevelDBExitContainer;
class X_LevelDBFSMContainer;
class X_LevelDBLevelItemContainer;
class X_LevelDBLightmapContainer;
class X_LevelDBMaterialContainer;
class X_LevelDBRoomContainer;
class X_LevelDBStartpointContainer;
class X_LevelDBStaticLightContainer;
class X_LevelDBStaticMeshContainer;
class X_LevelDBStaticPointLightContainer;
class X_LevelDBTriggerContainer;
class X_SharedDB;

class X_LevelDBLevel : public X_LevelDBObjectBase
{
public:
    static constexpr int kVersion = 32;

    // Levels share engine maps through a process-wide cache whose entries their materials own, so the old
    // level is destroyed before the next one reads; a read while another level lives throws
    // X_LevelDBException_AnotherLevelAlive and changes nothing.
    explicit X_LevelDBLevel(X_SharedDB* sharedDB = nullptr);
    ~X_LevelDBLevel() override;

    // Version check, the thirteen containers in file order, then link. Failures: X_LevelDBException_* and
    // the memory file's exceptions, naming the file, container and record; the level is then empty (records of
    // an earlier read are gone too), safe to destroy or to read again.
    void read(O_MemoryFile& f) override;
    void write(O_MemoryFile& f) override;
    void load(O_MemoryFile& f) override;
    void save(O_MemoryFile& f) override;
    void dump() override;

    // Exits first, then the placed objects; triggers and dynamic meshes find their FSM by name.
    virtual void link();

    // Recreates the containers through the factories (a derived level calls it after its own construction).
    // A factory's failure leaves the level without containers and propagates.
    void createContainers();
    void destroyContainers();

    X_LevelDBMaterialContainer* getMaterialContainer() const { return m_materials; }
    X_LevelDBLightmapContainer* getLightmapContainer() const { return m_lightmaps; }
    X_LevelDBExitContainer* getExitContainer() const { return m_exits; }
    X_LevelDBRoomContainer* getRoomContainer() const { return m_rooms; }
    X_LevelDBStaticMeshContainer* getStaticMeshContainer() const { return m_staticMeshes; }
    X_LevelDBStaticLightContainer* getStaticLightContainer() const { return m_staticLights; }
    X_LevelDBStartpointContainer* getStartpointContainer() const { return m_startpoints; }
    X_LevelDBFSMContainer* getFSMContainer() const { return m_fsms; }
    X_LevelDBCharacterContainer* getCharacterContainer() const { return m_characters; }
    X_LevelDBTriggerContainer* getTriggerContainer() const { return m_triggers; }
    X_LevelDBDynamicMeshContainer* getDynamicMeshContainer() const { return m_dynamicMeshes; }
    X_LevelDBLevelItemContainer* getLevelItemContainer() const { return m_levelItems; }
    X_LevelDBStaticPointLightContainer* getStaticPointLightContainer() const { return m_pointLights; }
    X_SharedDB* getSharedDB() const { return m_sharedDB; }
    // The collision geometry of the level; the importer reads it in front of the level record.
    const X_LevelDBGeometry& getGeometry() const { return m_geometry; }
    X_LevelDBGeometry& getGeometry() { return m_geometry; }

protected:
    // Each factory returns a new container of the plain class with this level (caller owns the result); each
    // delete operation deletes what its factory made.
    virtual X_LevelDBMaterialContainer* createMaterialContainer();
    virtual X_LevelDBLightmapContainer* createLightmapContainer();
    virtual X_LevelDBExitContainer* createExitContainer();
    virtual X_LevelDBRoomContainer* createRoomContainer();
    virtual X_LevelDBStaticMeshContainer* createStaticMeshContainer();
    virtual X_LevelDBStaticLightContainer* createStaticLightContainer();
    virtual X_LevelDBStartpointContainer* createStartpointContainer();
    virtual X_LevelDBFSMContainer* createFSMContainer();
    virtual X_LevelDBCharacterContainer* createCharacterContainer();
    virtual X_LevelDBTriggerContainer* createTriggerContainer();
    virtual X_LevelDBDynamicMeshContainer* createDynamicMeshContainer();
    virtual X_LevelDBLevelItemContainer* createLevelItemContainer();
    virtual X_LevelDBStaticPointLightContainer* createStaticPointLightContainer();

    virtual void deleteMaterialContainer(X_LevelDBMaterialContainer* c);
    virtual void deleteLightmapContainer(X_LevelDBLightmapContainer* c);
    virtual void deleteExitContainer(X_LevelDBExitContainer* c);
    virtual void deleteRoomContainer(X_LevelDBRoomContainer* c);
    virtual void deleteStaticMeshContainer(X_LevelDBStaticMeshContainer* c);
    virtual void deleteStaticLightContainer(X_LevelDBStaticLightContainer* c);
    virtual void deleteStartpointContainer(X_LevelDBStartpointContainer* c);
    virtual void deleteFSMContainer(X_LevelDBFSMContainer* c);
    virtual void deleteCharacterContainer(X_LevelDBCharacterContainer* c);
    virtual void deleteTriggerContainer(X_LevelDBTriggerContainer* c);
    virtual void deleteDynamicMeshContainer(X_LevelDBDynamicMeshContainer* c);
    virtual void deleteLevelItemContainer(X_LevelDBLevelItemContainer* c);
    virtual void deleteStaticPointLightContainer(X_LevelDBStaticPointLightContainer* c);

private:
    void makeContainers();
    void readContainers(O_MemoryFile& f, bool loading);
    void readEveryContainer(O_MemoryFile& f, bool loading);
    void writeContainers(O_MemoryFile& f, bool saving);

    // Owned, through the factory and delete operations.
    X_LevelDBMaterialContainer* m_materials = nullptr;
    X_LevelDBLightmapContainer* m_lightmaps = nullptr;
    X_LevelDBExitContainer* m_exits = nullptr;
    X_LevelDBRoomContainer* m_rooms = nullptr;
    X_LevelDBStaticMeshContainer* m_staticMeshes = nullptr;
    X_LevelDBStaticLightContainer* m_staticLights = nullptr;
    X_LevelDBStartpointContainer* m_startpoints = nullptr;
    X_LevelDBFSMContainer* m_fsms = nullptr;
    X_LevelDBCharacterContainer* m_characters = nullptr;
    X_LevelDBTriggerContainer* m_triggers = nullptr;
    X_LevelDBDynamicMeshContainer* m_dynamicMeshes = nullptr;
    X_LevelDBLevelItemContainer* m_levelItems = nullptr;
    X_LevelDBStaticPointLightContainer* m_pointLights = nullptr;
    X_SharedDB* m_sharedDB = nullptr;
    X_LevelDBGeometry m_geometry;

    static int sm_liveLevels;
};
