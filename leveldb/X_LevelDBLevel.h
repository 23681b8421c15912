#pragma once

// The level database of one level: the thirteen containers of its records, the shared content database they
// are checked against (may be null: then nothing is checked), the top of the level file, the link pass that
// turns keys into pointers, and the debug dump. The importer derives from it and replaces the containers by
// their import forms through the factories.

#include "leveldb/X_LevelDBBSP.h"
#include "leveldb/X_LevelDBObjectBase.h"

#include <memory>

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

    X_LevelDBMaterialContainer* getMaterialContainer() const { return m_containers.materials.get(); }
    X_LevelDBLightmapContainer* getLightmapContainer() const { return m_containers.lightmaps.get(); }
    X_LevelDBExitContainer* getExitContainer() const { return m_containers.exits.get(); }
    X_LevelDBRoomContainer* getRoomContainer() const { return m_containers.rooms.get(); }
    X_LevelDBStaticMeshContainer* getStaticMeshContainer() const { return m_containers.staticMeshes.get(); }
    X_LevelDBStaticLightContainer* getStaticLightContainer() const { return m_containers.staticLights.get(); }
    X_LevelDBStartpointContainer* getStartpointContainer() const { return m_containers.startpoints.get(); }
    X_LevelDBFSMContainer* getFSMContainer() const { return m_containers.fsms.get(); }
    X_LevelDBCharacterContainer* getCharacterContainer() const { return m_containers.characters.get(); }
    X_LevelDBTriggerContainer* getTriggerContainer() const { return m_containers.triggers.get(); }
    X_LevelDBDynamicMeshContainer* getDynamicMeshContainer() const { return m_containers.dynamicMeshes.get(); }
    X_LevelDBLevelItemContainer* getLevelItemContainer() const { return m_containers.levelItems.get(); }
    X_LevelDBStaticPointLightContainer* getStaticPointLightContainer() const { return m_containers.pointLights.get(); }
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
    // Gives a container back through the level's delete operation of its kind, the one that matches the factory
    // that made it.
    template <class Container> class ContainerDeleter
    {
    public:
        using Delete = void (X_LevelDBLevel::*)(Container*);
        ContainerDeleter() : m_level(nullptr), m_delete(nullptr) {}
        ContainerDeleter(X_LevelDBLevel* level, Delete remove) : m_level(level), m_delete(remove) {}
        void operator()(Container* container) const { (m_level->*m_delete)(container); }

    private:
        X_LevelDBLevel* m_level;
        Delete m_delete;
    };
    template <class Container> using Owned = std::unique_ptr<Container, ContainerDeleter<Container>>;

    // Counts the level among the living from the start of its construction to the end of its destruction, also
    // when its construction fails.
    class LiveCount
    {
    public:
        LiveCount();
        ~LiveCount();
        LiveCount(const LiveCount&) = delete;
        LiveCount& operator=(const LiveCount&) = delete;
    };

    template <class Container> Owned<Container> own(Container* container, void (X_LevelDBLevel::*remove)(Container*));
    void makeContainers();
    void readContainers(O_MemoryFile& f, bool loading);
    void readEveryContainer(O_MemoryFile& f, bool loading);
    void writeContainers(O_MemoryFile& f, bool saving);

    LiveCount m_live;
    X_SharedDB* m_sharedDB = nullptr;
    X_LevelDBGeometry m_geometry;
    // The thirteen together, declared in the reverse of the order they go in: the rooms first, which point into
    // the others.
    struct Containers
    {
        Owned<X_LevelDBStaticPointLightContainer> pointLights;
        Owned<X_LevelDBLevelItemContainer> levelItems;
        Owned<X_LevelDBTriggerContainer> triggers;
        Owned<X_LevelDBCharacterContainer> characters;
        Owned<X_LevelDBFSMContainer> fsms;
        Owned<X_LevelDBStartpointContainer> startpoints;
        Owned<X_LevelDBLightmapContainer> lightmaps;
        Owned<X_LevelDBMaterialContainer> materials;
        Owned<X_LevelDBExitContainer> exits;
        Owned<X_LevelDBDynamicMeshContainer> dynamicMeshes;
        Owned<X_LevelDBStaticMeshContainer> staticMeshes;
        Owned<X_LevelDBStaticLightContainer> staticLights;
        Owned<X_LevelDBRoomContainer> rooms;
    };
    Containers m_containers;

    static int sm_liveLevels;
};
