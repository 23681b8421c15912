/*
 * Takes one level through its life as import records: the constructor puts in the containers made
 * by the create functions, load fills them and works over the result, flush drops the bulky build
 * data and the destructor takes down the rest. The passes after the read build on one another,
 * since the material pass relies on keys that checkCollisionKeys has already accepted. The
 * static_casts to import rooms and dynamic meshes hold because the factories at the end make the
 * import containers. Engine materials live in a process-wide store outside this object, so load
 * and the destructor release them explicitly.
 */
#include "levelimport/X_LevelDBImportLevel.h"

#include "levelimport/X_LevelDBImportDynamicMesh.h"
#include "levelimport/X_LevelDBImportExit.h"
#include "levelimport/X_LevelDBImportLevelObjects.h"
#include "levelimport/X_LevelDBImportMaterial.h"
#include "levelimport/X_LevelDBImportMeshPolygon.h"
#include "levelimport/X_LevelDBImportRoom.h"
#include "levelimport/X_LevelDBImportStaticMesh.h"

#include "shareddb/X_SharedDB.h"

#include "O_Memory.h"
#include "O_MemoryFile.h"
#include "O_String.h"

X_LevelDBImportLevel::X_LevelDBImportLevel(X_SharedDB* sharedDB) : X_LevelDBLevel(sharedDB)
{
    O_MemoryScope scope("Level Database Importer");
    // The base constructor made the plain containers: its factories were the ones in effect then.
    createContainers();
}

X_LevelDBImportLevel::~X_LevelDBImportLevel()
{
    // flush walks the containers, so it has to come before destroyContainers. The engine materials
    // were given maps obtained from the level's material and lightmap records, so they go while
    // those records still exist.
    flush();
    X_LevelDBImportMeshPolygon::releaseEngineMaterials();
    destroyContainers();
}

void X_LevelDBImportLevel::load(O_MemoryFile& f)
{
    O_MemoryScope scope("Level Database Importer");
    if (m_loaded) {
        // The cached engine materials are keyed by the maps of the records this load replaces.
        X_LevelDBImportMeshPolygon::releaseEngineMaterials();
    }
    // Set before anything is read, so that a load that throws still counts and the next one
    // releases the cached materials.
    m_loaded = true;
    // The geometry lies in front of the level record in the stream, so this read cannot be moved
    // behind the base load.
    getGeometry().read(f);
    try {
        X_LevelDBLevel::load(f);
    } catch (...) {
        // The catch takes any type, because some exceptions in this code are thrown as pointers;
        // the bare throw keeps the object and its type.
        flush();
        throw;
    }
    checkCollisionKeys(f);
    // assignMaterials dereferences the shared database without a test of its own.
    if (getSharedDB()) {
        assignMaterials();
    }
}

void X_LevelDBImportLevel::save(O_MemoryFile& f)
{
    X_LevelDBLevel::save(f);
}

void X_LevelDBImportLevel::link()
{
    int roomNumber = 0;
    // The number is the position, not the key: rooms with keys 2, 5 and 9 get 0, 1 and 2. It is
    // set before the base link, so whatever runs there already finds it.
    for (const auto& entry : getRoomContainer()->getEntries()) {
        static_cast<X_LevelDBImportRoom*>(entry.second)->setRoomNumber(roomNumber++);
    }
    X_LevelDBLevel::link();
}

// A collision polygon whose keys find no mesh polygon would be a null mesh or polygon in the material pass
// and in the build of the plane quadtrees; refused here, with or without a shared database.
void X_LevelDBImportLevel::checkCollisionKeys(const O_MemoryFile& f) const
{
    const X_LevelDBStaticMeshContainer& staticMeshes = *getStaticMeshContainer();
    for (const auto& [key, room] : getRoomContainer()->getEntries()) {
        const std::os owner =
            O_STR("X_LevelDBRoomContainer, room %d ('%s')", key, o_printable(room->getName()).c_str());
        // A room's polygons are looked up across all static meshes, whereas those of a dynamic
        // mesh are checked against that one mesh. The owner text is a named local so that the
        // pointer passed here stays valid during the call.
        static_cast<const X_LevelDBImportRoom*>(room)->getCollisionTree()->checkRoomKeys(f, staticMeshes,
                                                                                         owner.c_str());
    }
    for (const auto& [name, mesh] : getDynamicMeshContainer()->getEntries()) {
        const std::os owner = O_STR("X_LevelDBDynamicMeshContainer, dynamic mesh '%s'", o_printable(name).c_str());
        static_cast<const X_LevelDBImportDynamicMesh*>(mesh)->getCollisionTree()->checkDynamicMeshKeys(f, *mesh,
                                                                                                       owner.c_str());
    }
}

void X_LevelDBImportLevel::assignMaterials()
{
    const X_SharedDBSurfaceMaterialContainer& surfaceMaterials = *getSharedDB()->getSurfaceMaterials();
    const X_LevelDBStaticMeshContainer& staticMeshes = *getStaticMeshContainer();
    // Every room of the import room container is an import room; any other container is a programming error.
    const auto& rooms = dynamic_cast<const X_LevelDBImportRoomContainer&>(*getRoomContainer());
    // A foreign container makes the reference cast above throw std::bad_cast, so the static_cast
    // in this loop is reached only with the import container.
    for (const auto& entry : rooms.getEntries()) {
        static_cast<X_LevelDBImportRoom*>(entry.second)
            ->getCollisionTree()
            ->assignRoomMaterials(staticMeshes, surfaceMaterials);
    }
    for (const auto& entry : getDynamicMeshContainer()->getEntries()) {
        static_cast<X_LevelDBImportDynamicMesh*>(entry.second)
            ->getCollisionTree()
            ->assignDynamicMeshMaterials(*entry.second, surfaceMaterials);
    }
}

// Can run several times for one level: after a failed load, when the runtime has finished
// building, and again from the destructor. Each step therefore has to bear being repeated on data
// already released.
void X_LevelDBImportLevel::flush()
{
    // The material container stands for all of them here: when it is null, the others are not
    // touched either.
    if (!getMaterialContainer()) {
        return;
    }
    getLightmapContainer()->releaseImageData();
    if (X_LevelDBTextureImageContainer* images = getMaterialContainer()->getTextureImageContainer()) {
        images->releaseImageData();
    }
    for (const auto& entry : getStaticMeshContainer()->getEntries()) {
        entry.second->releaseGeometry();
        entry.second->getPolygons()->clearVectorMap();
    }
    for (const auto& entry : getDynamicMeshContainer()->getEntries()) {
        // A dynamic mesh carries its own static mesh, which the loop over the static mesh
        // container does not reach.
        X_LevelDBStaticMesh* mesh = entry.second->getStaticMesh();
        mesh->releaseGeometry();
        mesh->getPolygons()->clearVectorMap();
    }
    // Swapping with an empty temporary hands it the old contents, which are freed at the end of
    // the statement; a mere clear could keep the memory reserved.
    X_LevelDBCornerStore().swap(getStaticMeshContainer()->getCornerStore());
}

// Like the factories below, reached through createContainers in the constructor, where virtual
// calls stop at this class. A derived class with factories of its own would have to create the
// containers again in its own constructor.
X_LevelDBMaterialContainer* X_LevelDBImportLevel::createMaterialContainer()
{
    return new X_LevelDBImportMaterialContainer(this);
}

X_LevelDBLightmapContainer* X_LevelDBImportLevel::createLightmapContainer()
{
    return new X_LevelDBImportLightmapContainer(this);
}

X_LevelDBExitContainer* X_LevelDBImportLevel::createExitContainer()
{
    return new X_LevelDBImportExitContainer(this);
}

X_LevelDBRoomContainer* X_LevelDBImportLevel::createRoomContainer()
{
    return new X_LevelDBImportRoomContainer(this);
}

X_LevelDBStaticMeshContainer* X_LevelDBImportLevel::createStaticMeshContainer()
{
    return new X_LevelDBImportStaticMeshContainer(this);
}

X_LevelDBStaticLightContainer* X_LevelDBImportLevel::createStaticLightContainer()
{
    return new X_LevelDBImportStaticLightContainer(this);
}

X_LevelDBStartpointContainer* X_LevelDBImportLevel::createStartpointContainer()
{
    return new X_LevelDBImportStartpointContainer(this);
}

X_LevelDBFSMContainer* X_LevelDBImportLevel::createFSMContainer()
{
    return new X_LevelDBImportFSMContainer(this);
}

X_LevelDBCharacterContainer* X_LevelDBImportLevel::createCharacterContainer()
{
    return new X_LevelDBImportCharacterContainer(this);
}

X_LevelDBTriggerContainer* X_LevelDBImportLevel::createTriggerContainer()
{
    return new X_LevelDBImportTriggerContainer(this);
}

X_LevelDBDynamicMeshContainer* X_LevelDBImportLevel::createDynamicMeshContainer()
{
    return new X_LevelDBImportDynamicMeshContainer(this);
}

X_LevelDBLevelItemContainer* X_LevelDBImportLevel::createLevelItemContainer()
{
    return new X_LevelDBImportLevelItemContainer(this);
}

X_LevelDBStaticPointLightContainer* X_LevelDBImportLevel::createStaticPointLightContainer()
{
    return new X_LevelDBImportStaticPointLightContainer(this);
}
