#include "leveldb/X_LevelDBLevel.h"

#include "leveldb/X_LevelDBCharacter.h"
#include "leveldb/X_LevelDBDynamicMesh.h"
#include "leveldb/X_LevelDBExit.h"
#include "leveldb/X_LevelDBFSM.h"
#include "leveldb/X_LevelDBImage.h"
#include "leveldb/X_LevelDBLevelItem.h"
#include "leveldb/X_LevelDBMaterial.h"
#include "leveldb/X_LevelDBRoom.h"
#include "leveldb/X_LevelDBStartpoint.h"
#include "leveldb/X_LevelDBStaticLight.h"
#include "leveldb/X_LevelDBStaticMesh.h"
#include "leveldb/X_LevelDBStaticPointLight.h"
#include "leveldb/X_LevelDBTrigger.h"

#include "shareddb/X_SharedDB.h"

#include "O_MemoryFile.h"
#include "O_System.h"

namespace {
// The FSM named like key up to the first suffix (case-sensitive search, case-insensitive lookup). A key
// without the suffix has no name part to look up: no FSM, and a note, since such a level is likely a typo.
X_LevelDBFSM* findFSMFor(const X_LevelDBFSMContainer& fsms, const std::os& key, const char* suffix, const char* kind)
{
    const std::os::size_type cut = key.find(suffix);
    if (cut == std::os::npos) {
        Sys.verbose("X_LevelDBLevel: %s '%s' has no \"%s\" in its name, so it has no FSM\n", kind, key.c_str(), suffix);
        return nullptr;
    }
    return fsms.find(key.substr(0, cut));
}

template <class Container> void linkLevelObjects(const Container& container)
{
    for (const auto& e : container.getEntries()) {
        e.second->link();
    }
}

template <class Container> void dumpNames(const char* head, const Container& container)
{
    Sys.verbose("%s", head);
    for (const auto& e : container.getEntries()) {
        Sys.verbose("  %s\n", e.first.c_str());
    }
}

template <class Container> void dumpIndices(const char* head, const Container& container)
{
    Sys.verbose("%s", head);
    for (const auto& e : container.getEntries()) {
        Sys.verbose("  %d\n", e.first);
    }
}
} // namespace

int X_LevelDBLevel::sm_liveLevels = 0;

X_LevelDBLevel::X_LevelDBLevel(X_SharedDB* sharedDB) : m_sharedDB(sharedDB)
{
    ++sm_liveLevels;
    try {
        createContainers();
    } catch (...) {
        // No destructor runs for a level whose construction failed; createContainers released its part.
        --sm_liveLevels;
        throw;
    }
}

X_LevelDBLevel::~X_LevelDBLevel()
{
    destroyContainers();
    --sm_liveLevels;
}

void X_LevelDBLevel::createContainers()
{
    X_SharedDB* const sharedDB = m_sharedDB;
    destroyContainers();
    m_sharedDB = sharedDB;
    try {
        makeContainers();
    } catch (...) {
        destroyContainers();
        m_sharedDB = sharedDB;
        throw;
    }
}

void X_LevelDBLevel::makeContainers()
{
    m_materials = createMaterialContainer();
    m_lightmaps = createLightmapContainer();
    m_staticMeshes = createStaticMeshContainer();
    m_staticLights = createStaticLightContainer();
    m_exits = createExitContainer();
    m_rooms = createRoomContainer();
    m_startpoints = createStartpointContainer();
    m_fsms = createFSMContainer();
    m_characters = createCharacterContainer();
    m_triggers = createTriggerContainer();
    m_dynamicMeshes = createDynamicMeshContainer();
    m_levelItems = createLevelItemContainer();
    m_pointLights = createStaticPointLightContainer();
    if (m_sharedDB) {
        m_materials->setSurfaceMaterialContainer(m_sharedDB->getSurfaceMaterials());
    }
}

void X_LevelDBLevel::destroyContainers()
{
    deleteRoomContainer(m_rooms);
    deleteStaticLightContainer(m_staticLights);
    deleteStaticMeshContainer(m_staticMeshes);
    deleteDynamicMeshContainer(m_dynamicMeshes);
    deleteExitContainer(m_exits);
    deleteMaterialContainer(m_materials);
    deleteLightmapContainer(m_lightmaps);
    deleteStartpointContainer(m_startpoints);
    deleteFSMContainer(m_fsms);
    deleteCharacterContainer(m_characters);
    deleteTriggerContainer(m_triggers);
    deleteLevelItemContainer(m_levelItems);
    deleteStaticPointLightContainer(m_pointLights);
    m_rooms = nullptr;
    m_staticLights = nullptr;
    m_staticMeshes = nullptr;
    m_dynamicMeshes = nullptr;
    m_exits = nullptr;
    m_materials = nullptr;
    m_lightmaps = nullptr;
    m_startpoints = nullptr;
    m_fsms = nullptr;
    m_characters = nullptr;
    m_triggers = nullptr;
    m_levelItems = nullptr;
    m_pointLights = nullptr;
    m_sharedDB = nullptr;
}

void X_LevelDBLevel::read(O_MemoryFile& f)
{
    readContainers(f, false);
}

void X_LevelDBLevel::load(O_MemoryFile& f)
{
    readContainers(f, true);
}

void X_LevelDBLevel::write(O_MemoryFile& f)
{
    writeContainers(f, false);
}

void X_LevelDBLevel::save(O_MemoryFile& f)
{
    writeContainers(f, true);
}

void X_LevelDBLevel::readContainers(O_MemoryFile& f, bool loading)
{
    if (sm_liveLevels != 1) {
        X_LevelDBFileCheck::raise<X_LevelDBException_AnotherLevelAlive>(
            f, "%d levels are alive; the previous level must be destroyed before the next one is read", sm_liveLevels);
    }
    try {
        readEveryContainer(f, loading);
    } catch (...) {
        // Containers read before the failure would point into records of those not yet replaced (and the other
        // way round): the level is left empty, never half old and half new.
        createContainers();
        throw;
    }
}

void X_LevelDBLevel::readEveryContainer(O_MemoryFile& f, bool loading)
{
    int version = 0;
    f >> version;
    if (version != kVersion) {
        X_LevelDBFileCheck::raise<X_LevelDBException_WrongVersion>(f, "X_LevelDB Wrong version, expected %d, found %d!",
                                                                   kVersion, version);
    }
    X_LevelDBObjectBase* const containers[] = {
        m_materials,  m_lightmaps, m_exits,         m_staticMeshes, m_staticLights, m_startpoints, m_fsms,
        m_characters, m_triggers,  m_dynamicMeshes, m_levelItems,   m_pointLights,  m_rooms};
    for (X_LevelDBObjectBase* container : containers) {
        if (loading) {
            container->load(f);
        } else {
            container->read(f);
        }
    }
    link();
}

void X_LevelDBLevel::writeContainers(O_MemoryFile& f, bool saving)
{
    f << kVersion;
    X_LevelDBObjectBase* const containers[] = {
        m_materials,  m_lightmaps, m_exits,         m_staticMeshes, m_staticLights, m_startpoints, m_fsms,
        m_characters, m_triggers,  m_dynamicMeshes, m_levelItems,   m_pointLights,  m_rooms};
    for (X_LevelDBObjectBase* container : containers) {
        if (saving) {
            container->save(f);
        } else {
            container->write(f);
        }
    }
}

void X_LevelDBLevel::link()
{
    for (const auto& [name, exit] : m_exits->getEntries()) {
        exit->link();
        // Users skip such exits; the note points at the broken level.
        if (!exit->getDestinationRoom()) {
            Sys.verbose("X_LevelDBLevel: exit '%s' leads to room %d, which does not exist\n", name.c_str(),
                        exit->getDestinationRoomIndex());
        }
    }
    linkLevelObjects(*m_startpoints);
    linkLevelObjects(*m_staticLights);
    linkLevelObjects(*m_fsms);
    linkLevelObjects(*m_characters);
    for (const auto& [name, trigger] : m_triggers->getEntries()) {
        trigger->link();
        trigger->setFSM(findFSMFor(*m_fsms, name, ".TRIGGER", "trigger"));
    }
    for (const auto& [name, mesh] : m_dynamicMeshes->getEntries()) {
        mesh->link();
        mesh->setStateMachine(findFSMFor(*m_fsms, name, ".DO", "dynamic mesh"));
    }
    linkLevelObjects(*m_levelItems);
    linkLevelObjects(*m_pointLights);
}

void X_LevelDBLevel::dump()
{
    dumpNames("Material categories\n-------------------\n", *m_materials);
    Sys.verbose("\nExits\n-----\n");
    for (const auto& [name, exit] : m_exits->getEntries()) {
        const std::os* paired = m_exits->findKeyOf(exit->getPairedExit());
        Sys.verbose("  %s -> %s\n", name.c_str(), paired ? paired->c_str() : "");
    }
    dumpNames("\nLights\n------\n", *m_staticLights);
    dumpIndices("\nMeshes\n------\n", *m_staticMeshes);
    dumpNames("\nStartpoints\n------\n", *m_startpoints);
    dumpNames("\nFSMs\n------\n", *m_fsms);
    dumpNames("\nCharacters\n------\n", *m_characters);
    dumpNames("\nTriggers\n------\n", *m_triggers);
    dumpNames("\nDynamic meshes\n------\n", *m_dynamicMeshes);
    dumpNames("\nLevel items\n------\n", *m_levelItems);
    dumpIndices("\nPointlights\n------\n", *m_pointLights);
    Sys.verbose("\nRooms\n-----\n");
    for (const auto& [index, room] : m_rooms->getEntries()) {
        Sys.verbose("  %d ('%s'), contains\n", index, room->getName().c_str());
        room->dump();
        Sys.verbose("\n");
    }
    Sys.verbose("\n");
}

X_LevelDBMaterialContainer* X_LevelDBLevel::createMaterialContainer()
{
    return new X_LevelDBMaterialContainer(this);
}

X_LevelDBLightmapContainer* X_LevelDBLevel::createLightmapContainer()
{
    return new X_LevelDBLightmapContainer(this);
}

X_LevelDBExitContainer* X_LevelDBLevel::createExitContainer()
{
    return new X_LevelDBExitContainer(this);
}

X_LevelDBRoomContainer* X_LevelDBLevel::createRoomContainer()
{
    return new X_LevelDBRoomContainer(this);
}

X_LevelDBStaticMeshContainer* X_LevelDBLevel::createStaticMeshContainer()
{
    return new X_LevelDBStaticMeshContainer(this);
}

X_LevelDBStaticLightContainer* X_LevelDBLevel::createStaticLightContainer()
{
    return new X_LevelDBStaticLightContainer(this);
}

X_LevelDBStartpointContainer* X_LevelDBLevel::createStartpointContainer()
{
    return new X_LevelDBStartpointContainer(this);
}

X_LevelDBFSMContainer* X_LevelDBLevel::createFSMContainer()
{
    return new X_LevelDBFSMContainer(this);
}

X_LevelDBCharacterContainer* X_LevelDBLevel::createCharacterContainer()
{
    return new X_LevelDBCharacterContainer(this);
}

X_LevelDBTriggerContainer* X_LevelDBLevel::createTriggerContainer()
{
    return new X_LevelDBTriggerContainer(this);
}

X_LevelDBDynamicMeshContainer* X_LevelDBLevel::createDynamicMeshContainer()
{
    return new X_LevelDBDynamicMeshContainer(this);
}

X_LevelDBLevelItemContainer* X_LevelDBLevel::createLevelItemContainer()
{
    return new X_LevelDBLevelItemContainer(this);
}

X_LevelDBStaticPointLightContainer* X_LevelDBLevel::createStaticPointLightContainer()
{
    return new X_LevelDBStaticPointLightContainer(this);
}

void X_LevelDBLevel::deleteMaterialContainer(X_LevelDBMaterialContainer* c)
{
    delete c;
}

void X_LevelDBLevel::deleteLightmapContainer(X_LevelDBLightmapContainer* c)
{
    delete c;
}

void X_LevelDBLevel::deleteExitContainer(X_LevelDBExitContainer* c)
{
    delete c;
}

void X_LevelDBLevel::deleteRoomContainer(X_LevelDBRoomContainer* c)
{
    delete c;
}

void X_LevelDBLevel::deleteStaticMeshContainer(X_LevelDBStaticMeshContainer* c)
{
    delete c;
}

void X_LevelDBLevel::deleteStaticLightContainer(X_LevelDBStaticLightContainer* c)
{
    delete c;
}

void X_LevelDBLevel::deleteStartpointContainer(X_LevelDBStartpointContainer* c)
{
    delete c;
}

void X_LevelDBLevel::deleteFSMContainer(X_LevelDBFSMContainer* c)
{
    delete c;
}

void X_LevelDBLevel::deleteCharacterContainer(X_LevelDBCharacterContainer* c)
{
    delete c;
}

void X_LevelDBLevel::deleteTriggerContainer(X_LevelDBTriggerContainer* c)
{
    delete c;
}

void X_LevelDBLevel::deleteDynamicMeshContainer(X_LevelDBDynamicMeshContainer* c)
{
    delete c;
}

void X_LevelDBLevel::deleteLevelItemContainer(X_LevelDBLevelItemContainer* c)
{
    delete c;
}

void X_LevelDBLevel::deleteStaticPointLightContainer(X_LevelDBStaticPointLightContainer* c)
{
    delete c;
}
