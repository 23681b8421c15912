/*
 * Owns the record containers of one level and moves them as a set: creation, reading, linking,
 * writing and destruction each handle the whole group. Containers come from virtual factories and
 * go back through the matching virtual delete operations, so a derived level can swap in its own
 * kinds. A read checks the version, fills the containers in a fixed file order and then links the
 * records, which needs the containers it looks into to be filled. A static count of living levels
 * guards reading. After destroyContainers the getters return null, and createContainers must run
 * before the level is read, written or dumped again.
 */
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
#include "O_String.h"
#include "O_System.h"

#include <utility>

namespace {
// The FSM named like key up to the first suffix (case-sensitive search, case-insensitive lookup). A key
// without the suffix has no name part to look up: no FSM, and a note, since such a level is likely a typo.
X_LevelDBFSM* findFSMFor(const X_LevelDBFSMContainer& fsms, const std::os& key, const char* suffix, const char* kind)
{
    // The search takes the first match, so "gate.TRIGGER" gives cut = 4 and the name "gate". A key
    // that begins with the suffix gives cut = 0 and looks up an empty name, without the note
    // below.
    const std::os::size_type cut = key.find(suffix);
    if (cut == std::os::npos) {
        Sys.verbose("X_LevelDBLevel: %s '%s' has no \"%s\" in its name, so it has no FSM\n", kind,
                    o_printable(key).c_str(), suffix);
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
        Sys.verbose("  %s\n", o_printable(e.first).c_str());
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

X_LevelDBLevel::LiveCount::LiveCount()
{
    ++sm_liveLevels;
}

X_LevelDBLevel::LiveCount::~LiveCount()
{
    --sm_liveLevels;
}

X_LevelDBLevel::X_LevelDBLevel(X_SharedDB* sharedDB) : m_sharedDB(sharedDB)
{
    // During this constructor the virtual factories resolve to this class's versions even when a
    // derived level is being built. That is why a derived level has to call createContainers again
    // once its own part exists.
    createContainers();
}

// Members go in reverse order of declaration: the containers first, then the geometry, and the
// live count last, so the level still counts as alive while its records are destroyed. The delete
// operations reached from here are this class's own; a derived level that overrides them has to
// call destroyContainers in its own destructor.
X_LevelDBLevel::~X_LevelDBLevel() = default;

void X_LevelDBLevel::createContainers()
{
    // Kept in a local because destroyContainers sets the member to null, and makeContainers needs
    // it for the surface materials.
    X_SharedDB* const sharedDB = m_sharedDB;
    destroyContainers();
    m_sharedDB = sharedDB;
    makeContainers();
}

template <class Container>
X_LevelDBLevel::Owned<Container> X_LevelDBLevel::own(Container* container, void (X_LevelDBLevel::*remove)(Container*))
{
    return Owned<Container>(container, ContainerDeleter<Container>(this, remove));
}

void X_LevelDBLevel::makeContainers()
{
    // The whole set is made before the level takes it: a factory that fails leaves the level without containers.
    Containers made;
    made.materials = own(createMaterialContainer(), &X_LevelDBLevel::deleteMaterialContainer);
    made.lightmaps = own(createLightmapContainer(), &X_LevelDBLevel::deleteLightmapContainer);
    made.staticMeshes = own(createStaticMeshContainer(), &X_LevelDBLevel::deleteStaticMeshContainer);
    made.staticLights = own(createStaticLightContainer(), &X_LevelDBLevel::deleteStaticLightContainer);
    made.exits = own(createExitContainer(), &X_LevelDBLevel::deleteExitContainer);
    made.rooms = own(createRoomContainer(), &X_LevelDBLevel::deleteRoomContainer);
    made.startpoints = own(createStartpointContainer(), &X_LevelDBLevel::deleteStartpointContainer);
    made.fsms = own(createFSMContainer(), &X_LevelDBLevel::deleteFSMContainer);
    made.characters = own(createCharacterContainer(), &X_LevelDBLevel::deleteCharacterContainer);
    made.triggers = own(createTriggerContainer(), &X_LevelDBLevel::deleteTriggerContainer);
    made.dynamicMeshes = own(createDynamicMeshContainer(), &X_LevelDBLevel::deleteDynamicMeshContainer);
    made.levelItems = own(createLevelItemContainer(), &X_LevelDBLevel::deleteLevelItemContainer);
    made.pointLights = own(createStaticPointLightContainer(), &X_LevelDBLevel::deleteStaticPointLightContainer);
    if (m_sharedDB) {
        made.materials->setSurfaceMaterialContainer(m_sharedDB->getSurfaceMaterials());
    }
    // Move assignment works member by member in declaration order, which would delete old
    // containers with the rooms last instead of first. createContainers has emptied m_containers
    // beforehand, so nothing is deleted here. If a factory throws earlier, the containers already
    // in made go back through their delete operations.
    m_containers = std::move(made);
}

// Moving the set into a local empties m_containers at once, so the getters already return null
// while the containers are being destroyed. The shared database pointer is cleared after that
// scope and can still be read during the destruction. Calling this on a level without containers
// is harmless, as null owners delete nothing.
void X_LevelDBLevel::destroyContainers()
{
    {
        // Goes at the end of this scope, the rooms first.
        const Containers gone = std::move(m_containers);
    }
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
    // This level counts itself, so 1 means that it is alone. The check stands outside the try
    // block: a refused read keeps the records the level already has, while a failure inside the
    // block loses them.
    if (sm_liveLevels != 1) {
        X_LevelDBFileCheck::raise<X_LevelDBException_AnotherLevelAlive>(
            f, "%d levels are alive; the previous level must be destroyed before the next one is read", sm_liveLevels);
    }
    try {
        // The handler catches everything, not just the exceptions of the file classes, so a failed
        // allocation also ends in an empty level. The containers it recreates come from the
        // virtual factories, so a derived level gets its own kinds back. The geometry is not part
        // of this and stays as it was.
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
    // The version comes before any container is touched, yet a mismatch still empties the level,
    // because the throw passes through the handler in readContainers.
    f >> version;
    if (version != kVersion) {
        X_LevelDBFileCheck::raise<X_LevelDBException_WrongVersion>(f, "X_LevelDB Wrong version, expected %d, found %d!",
                                                                   kVersion, version);
    }
    // This sequence is the file format. It differs from the declaration order in Containers, which
    // governs destruction, and it must match the list in writeContainers entry for entry;
    // otherwise a container would read another one's records. A change to it makes existing files
    // unreadable and calls for a new kVersion.
    X_LevelDBObjectBase* const containers[] = {
        m_containers.materials.get(),     m_containers.lightmaps.get(),    m_containers.exits.get(),
        m_containers.staticMeshes.get(),  m_containers.staticLights.get(), m_containers.startpoints.get(),
        m_containers.fsms.get(),          m_containers.characters.get(),   m_containers.triggers.get(),
        m_containers.dynamicMeshes.get(), m_containers.levelItems.get(),   m_containers.pointLights.get(),
        m_containers.rooms.get()};
    for (X_LevelDBObjectBase* container : containers) {
        if (loading) {
            container->load(f);
        } else {
            container->read(f);
        }
    }
    // Linking waits for the whole set, since a record may refer to a container that comes later in
    // the file: the exits are read third, but the rooms they lead to come last.
    link();
}

void X_LevelDBLevel::writeContainers(O_MemoryFile& f, bool saving)
{
    // Written first because readEveryContainer takes the version as the first int. The list below
    // has to stay in step with the one there.
    f << kVersion;
    X_LevelDBObjectBase* const containers[] = {
        m_containers.materials.get(),     m_containers.lightmaps.get(),    m_containers.exits.get(),
        m_containers.staticMeshes.get(),  m_containers.staticLights.get(), m_containers.startpoints.get(),
        m_containers.fsms.get(),          m_containers.characters.get(),   m_containers.triggers.get(),
        m_containers.dynamicMeshes.get(), m_containers.levelItems.get(),   m_containers.pointLights.get(),
        m_containers.rooms.get()};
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
    // Exits are linked before the other records, so those can rely on linked exits. Materials,
    // lightmaps, static meshes and rooms are not visited by this pass. A missing destination room
    // is reported and does not stop the linking.
    for (const auto& [name, exit] : m_containers.exits->getEntries()) {
        exit->link();
        // Users skip such exits; the note points at the broken level.
        if (!exit->getDestinationRoom()) {
            Sys.verbose("X_LevelDBLevel: exit '%s' leads to room %d, which does not exist\n", o_printable(name).c_str(),
                        exit->getDestinationRoomIndex());
        }
    }
    linkLevelObjects(*m_containers.startpoints);
    linkLevelObjects(*m_containers.staticLights);
    linkLevelObjects(*m_containers.fsms);
    linkLevelObjects(*m_containers.characters);
    for (const auto& [name, trigger] : m_containers.triggers->getEntries()) {
        trigger->link();
        // The FSM is set after the trigger's own link, from its key: "gate.TRIGGER" gets the FSM
        // named "gate".
        trigger->setFSM(findFSMFor(*m_containers.fsms, name, ".TRIGGER", "trigger"));
    }
    for (const auto& [name, mesh] : m_containers.dynamicMeshes->getEntries()) {
        mesh->link();
        // The first ".DO" counts, even inside a longer word: "lift.DO" looks up "lift", but
        // "hall.DOOR.DO" is cut at position 4 and looks up "hall", not "hall.DOOR". Object names
        // must therefore not contain ".DO" before the suffix.
        mesh->setStateMachine(findFSMFor(*m_containers.fsms, name, ".DO", "dynamic mesh"));
    }
    linkLevelObjects(*m_containers.levelItems);
    linkLevelObjects(*m_containers.pointLights);
}

void X_LevelDBLevel::dump()
{
    dumpNames("Material categories\n-------------------\n", *m_containers.materials);
    Sys.verbose("\nExits\n-----\n");
    for (const auto& [name, exit] : m_containers.exits->getEntries()) {
        // Records do not carry their key, so the partner's name is found by searching the
        // container for its pointer. An exit without a known partner prints nothing after the
        // arrow.
        const std::os* paired = m_containers.exits->findKeyOf(exit->getPairedExit());
        Sys.verbose("  %s -> %s\n", o_printable(name).c_str(), o_printable(paired ? *paired : std::os()).c_str());
    }
    dumpNames("\nLights\n------\n", *m_containers.staticLights);
    dumpIndices("\nMeshes\n------\n", *m_containers.staticMeshes);
    dumpNames("\nStartpoints\n------\n", *m_containers.startpoints);
    dumpNames("\nFSMs\n------\n", *m_containers.fsms);
    dumpNames("\nCharacters\n------\n", *m_containers.characters);
    dumpNames("\nTriggers\n------\n", *m_containers.triggers);
    dumpNames("\nDynamic meshes\n------\n", *m_containers.dynamicMeshes);
    dumpNames("\nLevel items\n------\n", *m_containers.levelItems);
    dumpIndices("\nPointlights\n------\n", *m_containers.pointLights);
    Sys.verbose("\nRooms\n-----\n");
    for (const auto& [index, room] : m_containers.rooms->getEntries()) {
        Sys.verbose("  %d ('%s'), contains\n", index, o_printable(room->getName()).c_str());
        room->dump();
        Sys.verbose("\n");
    }
    Sys.verbose("\n");
}

// Each factory hands this level to its container, so a container must not outlive the level that
// made it. An override that allocates in another way than plain new needs the delete operation of
// the same kind overridden too.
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

// The delete operations run through ContainerDeleter, not by direct calls, and need the full
// container classes included above, because deleting through an incomplete type would skip the
// destructor.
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

// Runs first when the set is destroyed, since rooms is the last member of Containers.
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

// Runs last when the set is destroyed, since pointLights is the first member of Containers.
void X_LevelDBLevel::deleteStaticPointLightContainer(X_LevelDBStaticPointLightContainer* c)
{
    delete c;
}
